// An XFA form's data through the engine: a filled field reaches the
// datasets in the same undo step, typed passwords never leave in a written
// copy, and XML data files are imported into the datasets.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/write.hpp"
#include "quarn_xfa/data_import.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;
using doc_state::DocId;
using error::EditError;

namespace {

namespace txfa = quarn_testkit::xfa;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

const std::string kTemplate =
    "<subform name=\"form1\"><field name=\"Name\"/><field name=\"Pw\"><ui><passwordEdit/></ui></field></subform>";

// A static XFA form whose AcroForm fields Name and Pw are linked to the
// template's fields; `data` goes inside the data element. With `password`
// the AcroForm's Pw is a password field holding it. `bare` leaves out the
// XDP preamble and postamble; `one_stream` keeps the packets in one stream.
SharedBytes xfa_pdf(const std::string& data, std::optional<std::string> password = std::nullopt, bool bare = false,
                    bool one_stream = false) {
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(kTemplate)}, {"datasets", txfa::datasets_packet(data)}};
  form.fields = {"Name", "Pw"};
  form.bare = bare;
  form.one_stream = one_stream;
  auto doc = txfa::open(form);
  auto fields = quarn_forms::read::enumerate(doc);
  EXPECT_TRUE(fields);
  for (const auto& field : fields->fields) {
    auto held = doc.get(field.object);
    auto dict = *held->dict_or_stream_dict();
    dict.set("TQSom", Object(PdfString::text("form1[0]." + field.name + "[0]")));
    if (password && field.name == "Pw") {
      dict.set("Ff", Object(std::int64_t{8192}));
      dict.set("V", Object(PdfString::text(*password)));
    }
    doc.set(field.object.num, field.object.generation, Object(std::move(dict)));
  }
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  return shared(std::move(*bytes));
}

std::string datasets_of(const quarn_cos::document::Document& doc) {
  auto text = quarn_xfa::data::import::datasets_packet(doc);
  if (!text || !*text) return "(none)";
  return **text;
}

std::string datasets_of(const Session& s, DocId id) { return datasets_of(TestHook::editor(*s.get(id))->doc); }

std::string datasets_of(const SharedBytes& bytes) { return datasets_of(quarn_testkit::open_document(*bytes)); }

std::vector<std::string> value_of(const Session& s, DocId id, std::string_view name) {
  for (const auto& f : *s.get(id)->fields())
    if (f.name == name) return f.values;
  return {"(no field)"};
}

edit::Edit fill(std::string name, std::string value) {
  return edit::FillField{std::move(name), quarn_forms::FieldValue::text(std::move(value))};
}

edit::Edit import(std::string text) {
  return edit::ImportData{"data.xml", shared(std::vector<std::uint8_t>(text.begin(), text.end()))};
}

TEST(XfaDataFill, TheFilledValueReachesTheDataAndUndoTakesBothBack) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>a</Name></form1>")).value();
  ASSERT_TRUE(s.get(id)->info().xfa_dynamic.has_value());
  const auto empty = value_of(s, id, "Name");
  ASSERT_TRUE(s.apply(id, fill("Name", "Zoë & <b>")));
  EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"Zoë & <b>"});
  EXPECT_NE(datasets_of(s, id).find("<Name>Zoë &amp; &lt;b&gt;</Name>"), std::string::npos) << datasets_of(s, id);
  const auto written = quarn_xfa::data::write::datasets_stream_ref(TestHook::editor(*s.get(id))->doc);

  // A second fill replaces the stream the first one wrote.
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));
  EXPECT_NE(datasets_of(s, id).find("<Name>Ann</Name>"), std::string::npos);
  EXPECT_EQ(quarn_xfa::data::write::datasets_stream_ref(TestHook::editor(*s.get(id))->doc), written);

  ASSERT_TRUE(s.undo(id));
  ASSERT_TRUE(s.undo(id));
  EXPECT_EQ(value_of(s, id, "Name"), empty);
  EXPECT_NE(datasets_of(s, id).find("<Name>a</Name>"), std::string::npos) << datasets_of(s, id);
}

TEST(XfaDataFill, DataThatCannotBeReEncodedIsLeftAloneAndSaysSo) {
  Session s;
  // A byte that is neither UTF-8 nor UTF-16 keeps the packet from being re-encoded.
  auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>\xFF</Name></form1>")).value();
  const auto before = datasets_of(s, id);
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));
  EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"Ann"});
  EXPECT_EQ(datasets_of(s, id), before);
  const auto& warnings = s.get(id)->info().warnings;
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [](const std::string& w) {
    return w.find("neither UTF-8 nor UTF-16") != std::string::npos;
  }));
}

TEST(XfaDataPasswords, NoWrittenCopyHoldsTheXfaPassword) {
  Session s;
  auto id =
      s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>Bob</Name><Pw>secret</Pw></form1>", "secret")).value();
  struct Case {
    const char* what;
    std::function<std::expected<SharedBytes, EditError>()> write;
  };
  const Case cases[] = {
      {"save", [&] { return s.save_bytes(id); }},
      {"full save", [&] { return s.save_full_bytes(id); }},
      {"optimize", [&]() -> std::expected<SharedBytes, EditError> {
         auto r = s.optimized_bytes(id, {}, {});
         if (!r) return std::unexpected(r.error());
         return r->first;
       }},
  };
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));  // so that a save writes a new copy
  for (const auto& c : cases) {
    auto bytes = c.write();
    ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message();
    const auto data = datasets_of(*bytes);
    EXPECT_EQ(data.find("secret"), std::string::npos) << c.what << ": " << data;
    EXPECT_NE(data.find("<Name>Ann</Name>"), std::string::npos) << c.what << ": " << data;
  }
  // The open document keeps what was typed, in the data and in the field.
  EXPECT_NE(datasets_of(s, id).find("<Pw>secret</Pw>"), std::string::npos) << datasets_of(s, id);
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"secret"});

  // Once saved, the reopened form takes its password back into the data too.
  auto saved = s.save_bytes(id);
  ASSERT_TRUE(saved);
  ASSERT_TRUE(s.mark_saved(id, *saved, std::nullopt));
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"secret"});
  EXPECT_NE(datasets_of(s, id).find("<Pw>secret</Pw>"), std::string::npos) << datasets_of(s, id);
}

// A dynamic form laid out on opening copies its data into the laid-out
// fields. A save of the unchanged form writes that layout too, and no
// revision it adds may carry the password: not in a field, not in the data,
// where the field's template value takes its place.
TEST(XfaDataPasswords, ASaveRightAfterOpeningALaidOutFormAddsNoRevisionWithThePassword) {
  txfa::Form form;
  form.packets = {
      {"template",
       txfa::template_packet(
           "<subform name=\"form1\" layout=\"tb\"><pageSet><pageArea name=\"Page1\">"
           "<contentArea x=\"0.25in\" y=\"0.25in\" w=\"8in\" h=\"10in\"/><medium stock=\"letter\" short=\"8.5in\" "
           "long=\"11in\"/></pageArea></pageSet><subform name=\"s\" layout=\"tb\" w=\"8in\">"
           "<field name=\"Pw\" w=\"2in\" h=\"0.3in\"><ui><passwordEdit/></ui><value><text>tv</text></value></field>"
           "<field name=\"Name\" w=\"2in\" h=\"0.3in\"><ui><textEdit/></ui></field></subform></subform>")},
      {"datasets", txfa::datasets_packet("<form1><s><Pw>secret</Pw><Name>Bob</Name></s></form1>")}};
  form.needs_rendering = true;
  const auto original = txfa::build(form);
  Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(original)).value();
  ASSERT_GT(TestHook::editor(*s.get(id))->doc.source->size(), original.size()) << "the form was not laid out";
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"secret"});

  struct Case {
    const char* what;
    std::function<std::expected<SharedBytes, EditError>()> write;
  };
  const Case cases[] = {
      {"save in place", [&] { return s.save_bytes(id); }},
      {"full save", [&] { return s.save_full_bytes(id); }},
  };
  for (const auto& c : cases) {
    auto bytes = c.write();
    ASSERT_TRUE(bytes) << c.what << ": " << bytes.error().message();
    const std::string_view text(reinterpret_cast<const char*>((*bytes)->data()), (*bytes)->size());
    int revisions = 0;
    // Every revision the write added, read as the file up to its end.
    for (auto at = text.find("%%EOF", original.size()); at != std::string_view::npos;
         at = text.find("%%EOF", at + 1)) {
      ++revisions;
      const auto upto = std::span<const std::uint8_t>((*bytes)->data(), at + 5);
      const auto doc = quarn_testkit::open_document(upto);
      const auto data = datasets_of(doc);
      EXPECT_EQ(data.find("secret"), std::string::npos) << c.what << " @" << at << ": " << data;
      EXPECT_NE(data.find("<Pw>tv</Pw>"), std::string::npos) << c.what << " @" << at << ": " << data;
      auto fields = quarn_forms::read::enumerate(doc);
      ASSERT_TRUE(fields) << c.what;
      for (const auto& f : fields->fields)
        for (const auto& v : f.values) EXPECT_NE(v, "secret") << c.what << " @" << at << ": " << f.name;
    }
    EXPECT_GT(revisions, 0) << c.what;
  }
  // The open document keeps the value, in the field and in the data; taking
  // it back was no change, and reverting returns to it.
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"secret"});
  EXPECT_NE(datasets_of(s, id).find("<Pw>secret</Pw>"), std::string::npos) << datasets_of(s, id);
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));
  ASSERT_TRUE(s.undo(id));
  EXPECT_FALSE(s.get(id)->is_modified());
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));
  ASSERT_TRUE(s.revert(id));
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"secret"});
  EXPECT_NE(datasets_of(s, id).find("<Pw>secret</Pw>"), std::string::npos) << datasets_of(s, id);
}

TEST(XfaDataPasswords, APasswordThatCannotBeClearedStopsTheWrite) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>\xFF</Name><Pw>secret</Pw></form1>")).value();
  ASSERT_TRUE(s.apply(id, fill("Name", "Ann")));
  std::vector<EditError> errors;
  auto saved = s.save_full_bytes(id);
  ASSERT_FALSE(saved);
  errors.push_back(saved.error());
  auto optimized = s.optimized_bytes(id, {}, {});
  ASSERT_FALSE(optimized);
  errors.push_back(optimized.error());
  for (const auto& e : errors)
    EXPECT_NE(e.message().find("neither UTF-8 nor UTF-16"), std::string::npos) << e.message();

  // The recovery snapshot is not written with the password in it; its
  // failure is handed back with the reason, and the next autosave tries
  // again.
  for (int round = 0; round < 2; ++round) {
    std::vector<std::string> failures;
    EXPECT_TRUE(s.autosave_snapshots(failures).empty()) << round;
    ASSERT_EQ(failures.size(), 1u) << round;
    EXPECT_TRUE(failures[0].starts_with("form.pdf: ")) << failures[0];
    EXPECT_NE(failures[0].find("neither UTF-8 nor UTF-16"), std::string::npos) << failures[0];
    EXPECT_TRUE(s.has_pending_autosave());
  }
}

TEST(XfaDataImport, XmlDataGoesIntoTheDatasetsAndTheFieldsAsOneStep) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>a</Name></form1>")).value();
  const auto changes = s.get(id)->changes();
  const auto empty = value_of(s, id, "Name");
  ASSERT_TRUE(s.apply(id, import("<?xml version=\"1.0\"?><form1><Name>Imported</Name></form1>")));
  EXPECT_NE(datasets_of(s, id).find("<Name>Imported</Name>"), std::string::npos) << datasets_of(s, id);
  EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"Imported"});
  const auto& console = s.get(id)->js_output().console;
  EXPECT_NE(std::find_if(console.begin(), console.end(),
                         [](const std::string& l) { return l.starts_with("Imported XFA data: "); }),
            console.end());
  EXPECT_EQ(s.get(id)->changes(), changes + 1);
  ASSERT_TRUE(s.undo(id));
  EXPECT_NE(datasets_of(s, id).find("<Name>a</Name>"), std::string::npos);
  EXPECT_EQ(value_of(s, id, "Name"), empty);
}

TEST(XfaDataImport, FieldsTheImportedDataLeavesOutAreEmptied) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>a</Name></form1>")).value();
  ASSERT_TRUE(s.apply(id, fill("Pw", "old")));
  ASSERT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{"old"});
  ASSERT_TRUE(s.apply(id, import("<form1><Name>X</Name></form1>")));
  EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"X"});
  EXPECT_EQ(value_of(s, id, "Pw"), std::vector<std::string>{}) << datasets_of(s, id);
}

// Packets kept without the XDP preamble and postamble stand side by side
// with nothing enclosing them; the form's data is still read, and an import
// replaces it or fails saying why.
TEST(XfaDataImport, PacketsWithoutTheXdpElement) {
  struct Case {
    bool one_stream;
    const char* file;
    const char* error;  // the start of the sentence read; empty when the import succeeds
  };
  const Case cases[] = {
      {false,
       "<?xml version=\"1.0\"?><xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><xfa:datasets "
       "xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data><form1><Name>Zed</Name></form1>"
       "</xfa:data></xfa:datasets></xdp:xdp>",
       ""},
      {false, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<form1><Name>Zed</Name></form1>", ""},
      // One stream is rewritten as a whole XDP, which this text is not.
      {true, "<form1><Name>Zed</Name></form1>", "The XFA data could not be read ("},
  };
  for (const auto& [one_stream, file, error] : cases) {
    Session s;
    auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>Alice</Name></form1>", std::nullopt, true,
                                                       one_stream))
                  .value();
    EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"Alice"}) << file;
    const auto before = datasets_of(s, id);
    auto r = s.apply(id, import(file));
    if (*error) {
      ASSERT_FALSE(r) << file;
      EXPECT_TRUE(r.error().message().starts_with(error)) << r.error().message();
      EXPECT_EQ(datasets_of(s, id), before);
      EXPECT_FALSE(s.get(id)->is_modified());
      continue;
    }
    ASSERT_TRUE(r) << file << ": " << r.error().message();
    EXPECT_NE(datasets_of(s, id).find("<Name>Zed</Name>"), std::string::npos) << datasets_of(s, id);
    EXPECT_EQ(value_of(s, id, "Name"), std::vector<std::string>{"Zed"}) << file;
  }
}

TEST(XfaDataImport, AMalformedOrUndecodableFileLeavesTheDocumentAlone) {
  struct Case {
    const char* file;
    const char* error;  // the sentence read, empty when not checked here
  };
  const Case cases[] = {
      {"<form1><Name>x</form1>", ""},
      {"<?xml version=\"1.0\"?>\n<form1><Name>\xFF</Name></form1>", ""},
      {"<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config/></xdp:xdp>",
       "the XDP holds no datasets"},
      {"<order/>",
       "the data file's root is <order>; this form's data root is <form1>"},
  };
  for (const auto& [file, error] : cases) {
    Session s;
    auto id = s.open("form.pdf", std::nullopt, xfa_pdf("<form1><Name>a</Name></form1>")).value();
    const auto before = datasets_of(s, id);
    auto r = s.apply(id, import(file));
    ASSERT_FALSE(r) << file;
    if (*error) {
      // The data file's own sentence, as every reader of an imported file
      // fails the edit with its sentence.
      EXPECT_EQ(r.error().kind(), quarn_engine::error::EditError::Kind::Failed) << file;
      EXPECT_EQ(r.error().message(), error);
    }
    EXPECT_EQ(datasets_of(s, id), before);
    EXPECT_FALSE(s.get(id)->is_modified());
  }
}

TEST(XfaDataFiles, DecodingTable) {
  struct Case {
    std::string bytes;
    std::string text;  // "!" + message when refused, "FDF" for an FDF file
  };
  const Case cases[] = {
      {"<a>x</a>", "<a>x</a>"},
      {"%FDF-1.2", "FDF"},
      {"<?xml version='1.0' encoding=' UTF-8 '?><a/>", "<?xml version='1.0' encoding=' UTF-8 '?><a/>"},
      {"<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>é</a>"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80</a>", "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>€</a>"},
      // The Windows table for its own names, also where the bytes happen to
      // read as UTF-8; its five unassigned codes stay as they are.
      {"<?xml version=\"1.0\" encoding=\"CP1252\"?><a>\x93\x81\x94</a>",
       "<?xml version=\"1.0\" encoding=\"CP1252\"?><a>“\u0081”</a>"},
      {"<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\xC3\xA9</a>",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>Ã©</a>"},
      {"<?xml version=\"1.0\" encoding=\"latin1\"?><a>\x80</a>", "<?xml version=\"1.0\" encoding=\"latin1\"?><a>\u0080</a>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a/>",
       "!the data file's encoding \"iso-8859-1\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)"},
      {"<?xml version=\"1.0\" encoding=\"koi8-r\"?><a/>",
       "!the data file's encoding \"koi8-r\" is not supported (UTF-8, UTF-16 and ISO-8859-1 are)"},
      {"<a>\xFF</a>", "!the data file is not UTF-8, UTF-16 or ISO-8859-1 text"},
  };
  for (const auto& c : cases) {
    auto got = xfa_form::decode_data_file(
        std::span(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()));
    std::string shown;
    if (std::holds_alternative<xfa_form::DataFile::Fdf>(got.value)) shown = "FDF";
    if (auto* t = std::get_if<xfa_form::DataFile::Text>(&got.value)) shown = t->text;
    if (auto* r = std::get_if<xfa_form::DataFile::Refused>(&got.value)) shown = "!" + r->message;
    EXPECT_EQ(shown, c.text) << c.bytes;
  }
}

TEST(XfaDataFiles, WhatCountsAsXfaData) {
  const std::pair<const char*, bool> cases[] = {
      {"<?xml version=\"1.0\"?><!-- c --><!DOCTYPE x><xdp:xdp xmlns:xdp=\"x\"/>", true},
      {"\xEF\xBB\xBF  <form1><a/></form1>", true},
      {"<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"/>", false},
      {"<x:html/>", false},
      {"<body>", false},
      {"<fields/>", false},
      {"<XFDF/>", true},
      {"plain text", false},
      {"<?xml version=\"1.0\"?>", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(xfa_form::is_xfa_data_file(text), expected) << text;
  // At most 100 declarations and comments are passed over: what follows the
  // hundredth decides.
  std::string comments;
  for (int i = 0; i < 100; ++i) comments += "<!-- c -->\n";
  EXPECT_FALSE(xfa_form::is_xfa_data_file(comments + "<xfdf/>"));
  EXPECT_TRUE(xfa_form::is_xfa_data_file(comments + "<!-- one more --><xfdf/>"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
