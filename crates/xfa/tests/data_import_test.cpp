// Form data files: export as XML and XDP, import of either or of a bare
// data file, imported nodes written as XML, and pictures in the data; and
// password values kept out of the data before a document is written.

#include "quarn_xfa/data_import.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/passwords.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace xfa = quarn_testkit::xfa;
namespace import = quarn_xfa::data::import;
namespace passwords = quarn_xfa::data::passwords;
namespace write = quarn_xfa::data::write;
using import::ImportNode;
using quarn_cos::document::Document;
using quarn_cos::object::Object;

const std::string kNs = std::string(xfa::kDataNs);
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
const std::string kXdpOpen = "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\">\n";

// The data is the packet text as given, wrapper included, so a test can leave out declarations or
// hold bytes that do not decode. With nullopt the form has no datasets packet at all.
xfa::Form form_with(std::string tmpl, std::optional<std::string> data) {
  xfa::Form form;
  form.packets = {{"template", xfa::template_packet(tmpl)}};
  if (data) form.packets.push_back({"datasets", *data});
  return form;
}

// Reads the datasets as the document holds them now, changes included. The document must have a
// datasets stream. Text that cannot be read gives a fixed string, so the caller's comparison fails
// and shows it.
std::string packet_text(const Document& doc) {
  std::vector<std::string> warnings;
  auto text = write::packet_text(doc, Object(*write::datasets_stream_ref(doc)), warnings);
  return text ? text->first : "(unreadable)";
}

TEST(XfaExport, WritesTheDataAsXmlAndXdp) {
  // Without a datasets packet the export is an empty shell, not an error.
  Document empty = xfa::open(form_with("<subform name=\"form1\"/>", std::nullopt));
  const std::string blank = "<xfa:datasets xmlns:xfa=\"" + kNs + "\"><xfa:data></xfa:data></xfa:datasets>";
  EXPECT_EQ(import::export_data(empty, false, "a.pdf"), kDecl + blank + "\n");
  EXPECT_EQ(import::export_data(empty, true, "a&b.pdf"),
            kDecl + kXdpOpen + blank +
                "\n<pdf href=\"a&amp;b.pdf\" xmlns=\"http://ns.adobe.com/xdp/pdf/\"/>\n</xdp:xdp>\n");

  Document doc = xfa::open(
      form_with("<subform name=\"form1\"/>", xfa::datasets_packet("<form1 a='1'><n>x &amp; y</n></form1>")));
  // Only the data root is written, without the elements around it, so the xfa declaration made on
  // them moves onto form1. The single quotes of a='1' show that the rest is copied as text.
  EXPECT_EQ(import::export_data(doc, false, "a.pdf"),
            kDecl + "<form1 xmlns:xfa=\"" + kNs + "\" a='1'><n>x &amp; y</n></form1>\n");

  Document bare = xfa::open(
      form_with("<subform name=\"form1\"/>", "<xfa:datasets><xfa:data><form1/></xfa:data></xfa:datasets>"));
  // The packet declares no prefix itself; reading it puts both xfa and xdp in scope, and the
  // written root carries both.
  EXPECT_EQ(import::export_data(bare, false, "a.pdf"),
            kDecl + "<form1 xmlns:xfa=\"" + kNs + "\" xmlns:xdp=\"http://ns.adobe.com/xdp/\"/>\n");

  xfa::Form plain;
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  Document none = quarn_testkit::open_document(builder);
  // A document without an XFA form is an error of its own kind, unlike a form without data.
  EXPECT_EQ(import::export_data(none, false, "a.pdf").error().kind(), quarn_xfa::XfaErrorKind::NotXfa);
}

TEST(XfaImport, ReadsDataFiles) {
  struct Case {
    std::string text;
    std::optional<std::string> root;
    std::string error;  // empty: imports
  };
  const std::string deep = [] {
    std::string s;
    for (int i = 0; i < 66; ++i) s += "<a>";
    for (int i = 0; i < 66; ++i) s += "</a>";
    return "<xfa:data xmlns:xfa=\"" + kNs + "\">" + s + "</xfa:data>";
  }();
  // The second column is the data root the form expects, or nullopt when none is given. A byte
  // order mark is skipped, a root in a foreign namespace is refused even without an expected name,
  // and a document type declaration makes the file count as no XML.
  const std::vector<Case> cases = {
      {"<form1><a>1</a></form1>", "form1", ""},
      {"\xEF\xBB\xBF<form1/>", "form1", ""},
      {"<form1/>", "order", "the data file's root is <form1>; this form's data root is <order>"},
      {"<form1 xmlns=\"urn:x\"/>", std::nullopt, "<form1> is not XFA form data"},
      {"<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"><config/></xdp:xdp>", std::nullopt,
       "the XDP holds no datasets"},
      {"<xfa:datasets xmlns:xfa=\"" + kNs + "\"/>", std::nullopt, "the datasets hold no data element"},
      {deep, std::nullopt, "the data file nests more than 64 levels deep"},
      {"<form1>", std::nullopt, "the data file is not XML: "},
      {"<!DOCTYPE x><x/>", std::nullopt, "the data file is not XML: "},
  };
  for (const auto& c : cases) {
    auto nodes = import::parse_data_file(c.text, c.root);
    if (c.error.empty()) {
      EXPECT_TRUE(nodes) << c.text << ": " << nodes.error().message();
    } else {
      ASSERT_FALSE(nodes) << c.text;
      // Errors are matched by their beginning, as the XML reader's own words follow the colon.
      EXPECT_TRUE(nodes.error().message().starts_with(c.error)) << nodes.error().message();
    }
  }
  auto nodes =
      import::parse_data_file("<form1>\n <a x=\"1\" xmlns:p=\"urn:p\">t<!--c-->u</a>\n</form1>", "form1");
  ASSERT_TRUE(nodes);
  // Line breaks around the child leave form1 with empty text, and the xmlns:p declaration is not
  // listed among the attributes.
  const ImportNode expected{
      "form1", {}, "", {{"a", {{"x", std::nullopt, "1"}}, "tcu", {}, std::nullopt}}, std::nullopt};
  EXPECT_EQ(*nodes, std::vector<ImportNode>{expected});
}

TEST(XfaImport, NodesAreWrittenAsXml) {
  std::string out;
  const ImportNode foreign{"a", {{"k", "urn:f", "v\""}}, "", {{"b", {}, "", {}, "urn:f"}}, "urn:f"};
  import::serialize_node(foreign, "xfa", out, 0);
  // An element outside the data namespace declares its own prefix. b repeats the n0 declaration
  // although a's is still in scope, and the attribute k shares n0 with its element because both
  // have the namespace urn:f.
  EXPECT_EQ(out, "<n0:a xmlns:n0=\"urn:f\" n0:k=\"v&quot;\"><n0:b xmlns:n0=\"urn:f\"/></n0:a>");
  out.clear();
  import::serialize_node({"c",
                          {{"contentType", kNs, "x"},
                           { "lang",
                             "http://www.w3.org/XML/1998/namespace",
                             "en" }},
                          "t",
                          {},
                          kNs},
                         "q", out, 0);
  // The data namespace takes the prefix passed in and gets no declaration, so the text around the
  // node must declare q. The xml prefix is bound by the XML standard itself.
  EXPECT_EQ(out, "<q:c q:contentType=\"x\" xml:lang=\"en\">t</q:c>");
  // Nested nodes count too: a, its three children and e.
  EXPECT_EQ(import::count({{"a", {}, "", {{"b"}, {"c"}, {"d"}}, {}}, {"e"}}), 5u);
}

TEST(XfaImport, RoundTripsThroughExport) {
  const std::string tmpl = "<subform name=\"form1\"><field name=\"Имя\"/></subform>";
  // The four modes combine two choices: odd ones export XDP, and from 2 on the packets sit in one
  // stream.
  for (int mode = 0; mode < 4; ++mode) {
    const bool xdp = mode % 2 == 1;
    // In one XDP stream the data also carries the XDP element's declarations.
    xfa::Form from =
        form_with(tmpl, xfa::datasets_packet("<form1><Имя>Анна</Имя><n a=\"&lt;\">1</n></form1>"));
    from.one_stream = mode >= 2;
    Document source = xfa::open(from);
    auto exported = import::export_data(source, xdp, "s.pdf");
    ASSERT_TRUE(exported);
    xfa::Form target = form_with(tmpl, xfa::datasets_packet("<form1/>"));
    target.one_stream = mode >= 2;
    Document copy = xfa::open(target);
    auto imported = import::import_data(copy, *exported, "form1", std::nullopt);
    ASSERT_TRUE(imported) << imported.error().message();
    // The three are form1, Имя and n; attributes are not counted.
    EXPECT_EQ(imported->nodes, 3u);
    EXPECT_EQ(import::export_data(copy, xdp, "s.pdf"), exported);
  }
}

TEST(XfaImport, AMalformedFileLeavesTheDocumentAsItWas) {
  Document doc = xfa::open(form_with("<subform name=\"form1\"/>", xfa::datasets_packet("<form1/>")));
  // Both the list of changed objects and the packet text are compared, because a file refused in
  // parsing must not have started a write.
  const auto before = doc.modified_objects();
  auto imported = import::import_data(doc, "<form1><a></form1>", "form1", std::nullopt);
  ASSERT_FALSE(imported);
  EXPECT_TRUE(imported.error().message().starts_with("the data file is not XML: "));
  EXPECT_EQ(doc.modified_objects(), before);
  EXPECT_EQ(packet_text(doc), xfa::datasets_packet("<form1/>"));
}

TEST(XfaImport, PicturesGoIntoTheData) {
  Document doc = xfa::open(form_with("<subform name=\"form1\"/>", xfa::datasets_packet("<form1/>")));
  const quarn_xfa::data::DataPath path = {{"form1", 0}, {"pic", 0}};
  auto written = import::write_data_image(doc, path, "image/png; charset", {1, 2, 3}, std::nullopt);
  ASSERT_TRUE(written);
  // The pic element did not exist and is created. The semicolon and the space are dropped from the
  // content type, and the bytes 1, 2, 3 are AQID in Base64.
  EXPECT_EQ(packet_text(doc),
            xfa::datasets_packet("<form1><pic xfa:contentType=\"image/pngcharset\">AQID</pic></form1>"));
  EXPECT_EQ(import::write_data_image(doc, {}, "image/png", {1}, std::nullopt).error().message(),
            "a picture needs a data path");
  // The limit is 8 * 1024 * 1024 = 8388608 bytes, that size included.
  EXPECT_TRUE(
      import::write_data_image(doc, path, "image/png", std::vector<std::uint8_t>(8'388'608), std::nullopt));
  EXPECT_EQ(
      import::write_data_image(doc, path, "image/png", std::vector<std::uint8_t>(8'388'609), std::nullopt)
          .error()
          .message(),
      "the picture is larger than 8 MB");
}

// Three password fields at different places: Pin in a page area, Pw with a default value, Code in
// a repeating row. Name is a plain field that must keep its value.
const std::string kPasswordTemplate =
    "<subform name=\"form1\"><pageSet><pageArea name=\"Page1\"><contentArea w=\"1in\" h=\"1in\"/>"
    "<field name=\"Pin\"><ui><passwordEdit/></ui></field></pageArea></pageSet>"
    "<field name=\"Pw\"><ui><passwordEdit/></ui><value><text>default</text></value></field>"
    "<field name=\"Name\"/>"
    "<subform name=\"row\"><occur max=\"3\"/><field name=\"Code\"><ui><passwordEdit/></ui></field></subform>"
    "</subform>";

TEST(XfaPasswords, FindsAndClearsPasswordValues) {
  std::string rows;
  for (int i = 0; i < 120; ++i) rows += "<row><Code>c" + std::to_string(i) + "</Code></row>";
  Document doc = xfa::open(
      form_with(kPasswordTemplate, xfa::datasets_packet("<form1><Pw>secret</Pw><Name>Bob</Name>" + rows +
                                                        "</form1><Page1><Pin>1234</Pin></Page1>")));
  const auto wants = passwords::password_dataset_wants(doc);
  // One Pw, 120 Code and one Pin make 122. The rows are found as the data holds them, past the max
  // of 3 in the template. Pw takes index 0, the rows 1 to 120, and the page's field comes last.
  ASSERT_EQ(wants.size(), 122u);
  EXPECT_EQ(wants[0].key, "form1[0].Pw[0]");
  // A want holds the template's default, not the secret found in the data.
  EXPECT_EQ(wants[0].value, "default");
  EXPECT_EQ(wants[120].key, "form1[0].row[119].Code[0]");
  EXPECT_EQ(wants[121].key, "Page1[0].Pin[0]");

  // An export holds no password either.
  auto exported = import::export_data(doc, true, "s.pdf");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->find("secret"), std::string::npos);
  EXPECT_EQ(exported->find("c119"), std::string::npos);
  EXPECT_NE(exported->find("Bob"), std::string::npos);

  auto cleared = passwords::clear_password_values(doc);
  ASSERT_TRUE(cleared) << cleared.error().message();
  // All 122 are still there to clear after the export, so the export leaves them out of its own
  // text only.
  EXPECT_EQ(*cleared, 122u);
  EXPECT_FALSE(passwords::has_password_values(doc));
  EXPECT_EQ(packet_text(doc).find("secret"), std::string::npos);
  EXPECT_EQ(passwords::clear_password_values(doc), 0u);
}

TEST(XfaPasswords, ValuesThatNeedNoClearing) {
  Document doc = xfa::open(
      form_with(kPasswordTemplate, xfa::datasets_packet("<form1><Pw>default</Pw><Name>x</Name></form1>")));
  // A value equal to the template's default is nothing to clear, and the rows and the page field
  // have no data here.
  EXPECT_FALSE(passwords::has_password_values(doc));
  const auto before = doc.modified_objects();
  EXPECT_EQ(passwords::clear_password_values(doc), 0u);
  EXPECT_EQ(doc.modified_objects(), before);
}

TEST(XfaPasswords, FoundThroughALenientDecode) {
  // A stray byte that is no UTF-8 must not hide the packet's passwords.
  Document doc = xfa::open(
      form_with(kPasswordTemplate, xfa::datasets_packet("<form1><Pw>secret</Pw><Name>\xFF</Name></form1>")));
  EXPECT_TRUE(passwords::has_password_values(doc));
  auto exported = import::export_data(doc, false, "s.pdf");
  ASSERT_TRUE(exported);
  EXPECT_EQ(exported->find("secret"), std::string::npos);
  // Writing back needs a packet that decodes; clearing says why it could not.
  auto cleared = passwords::clear_password_values(doc);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().message(),
            "The XFA data is neither UTF-8 nor UTF-16; the field values were not written to it, so it stays "
            "as it was");
}

}  // namespace

namespace {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

// Replaces Fields in a copy of the AcroForm dictionary and stores it under the same object number
// and generation, so the catalog's reference still leads to it. AcroForm must be an indirect
// object. A failed assertion leaves only this helper, not the test that called it.
void set_fields(Document& doc, Array fields) {
  auto catalog = doc.get(*doc.root());
  const Object* acro = catalog->as_dict()->get("AcroForm");
  ASSERT_TRUE(acro && acro->as_ref());
  auto held = doc.get(*acro->as_ref());
  Dict copy = *held->as_dict();
  copy.set("Fields", Object(std::move(fields)));
  doc.set(acro->as_ref()->num, acro->as_ref()->generation, Object(std::move(copy)));
}

// An empty type leaves FT out, so that the field has to inherit it; T and Ff are left out when not
// given.
Dict field(std::string type, std::optional<std::string> name, std::optional<std::int64_t> flags = {}) {
  Dict d;
  if (!type.empty()) d.set("FT", Object::name(type));
  if (name) d.set("T", Object(PdfString::text(*name)));
  if (flags) d.set("Ff", Object(*flags));
  return d;
}

TEST(XfaPasswords, AcroFormPasswordFieldsAreFound) {
  Document doc =
      xfa::open(form_with("<subform name=\"form1\"><field name=\"A\"/><field name=\"B\"/><field name=\"C\"/>"
                          "<field name=\"Pw\"><ui><passwordEdit/></ui></field></subform>",
                          xfa::datasets_packet("<form1><A>a</A><B>b</B><C>c</C><Pw>p</Pw></form1>")));
  // form1 > A: the password flag inherited from the parent field.
  Dict a = field("", "A");
  a.set("DV", Object(PdfString::text("dv")));
  const ObjRef a_ref = doc.add(Object(std::move(a)));
  // 8192 is 1 << 13, bit 14 of Ff, which marks a text field as a password field. A has neither FT
  // nor Ff, so both must come from here.
  Dict form1 = field("Tx", "form1", 8192);
  form1.set("Kids", Object(Array{Object(a_ref)}));
  const ObjRef form1_ref = doc.add(Object(std::move(form1)));
  // A text field without the flag, and a choice field with bit 14 set.
  Dict b = field("Tx", std::nullopt);
  b.set("TQSom", Object(PdfString::text("form1[0].B[0]")));
  Dict c = field("Ch", std::nullopt, 8192);
  c.set("TQSom", Object(PdfString::text("form1[0].C[0]")));
  // The same data node as the XFA password field, and a kid pointing back up.
  Dict pw = field("Tx", std::nullopt, 8192);
  pw.set("TQSom", Object(PdfString::text("form1[0].Pw[0]")));
  // form1 is listed in Fields as well, so it can be reached twice; A must still be found only
  // once.
  pw.set("Kids", Object(Array{Object(form1_ref)}));
  set_fields(doc, Array{Object(form1_ref), Object(doc.add(Object(std::move(b)))),
                        Object(doc.add(Object(std::move(c)))), Object(doc.add(Object(std::move(pw))))});
  const auto wants = passwords::password_dataset_wants(doc);
  // The XFA fields come first. Pw is reached from both sides but listed once, and B and C do not
  // count. A has no TQSom, so its key is made of the T names: form1.A, without indices.
  ASSERT_EQ(wants.size(), 2u);
  EXPECT_EQ(wants[0].key, "form1[0].Pw[0]");
  EXPECT_EQ(wants[1].key, "form1.A");
  EXPECT_EQ(wants[1].value, "dv");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
