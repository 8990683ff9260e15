/*
 * These tests open small generated PDFs in a session and ask the open document what its text,
 * form, tag, redaction, audit and accessibility components find in it. A document holds an editor
 * while it can be edited. The tests drop that editor through TestHook to get the read-only
 * answers, and damage bytes or the trailer to get the partial and failed ones. Accessibility fixes
 * come back as edits that change nothing until the session applies them. Documents are looked up
 * by id again after a session call that may move them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// Holds one session with an editable and a read-only document in it. Both accessors look the id up
// on each call, so a reference taken from them should not be kept across a later open.
struct Opened {
  Session session;
  doc_state::DocId id;
  doc_state::DocId read_only;
  const document::Document& doc() { return *session.get(id); }
  const document::Document& ro() { return *session.get(read_only); }
};

// Opens the same two-page PDF twice under one name, so that the pair differs only in whether it
// has an editor.
std::unique_ptr<Opened> open_pair(const std::string& name = "report.pdf.pdf") {
  auto o = std::make_unique<Opened>();
  o->id = o->session.open(name, std::nullopt, simple_pdf(2)).value();
  o->read_only = o->session.open(name, std::nullopt, simple_pdf(2)).value();
  // Dropping the editor is what makes this document read-only. Its bytes and page list are left as
  // they were.
  TestHook::editor(*o->session.get_mut(o->read_only)).reset();
  return o;
}

// A read-only document has nothing the components could read: every query
// says so, with the document's reason, rather than answering an empty list.
TEST(ComponentQueries, ReadOnlyDocumentsSayTheyCantBeRead) {
  auto o = open_pair();
  auto& ro = *o->session.get_mut(o->read_only);
  // The file itself is sound, so the reason is put in by hand. The exact messages expected below
  // end in this sentence.
  TestHook::read_only_reason(ro) = "the cross-reference table is damaged";
  // All the queries run while this table is built, and the name beside each error only labels a
  // failure. page_backdrops is asked for page index 7 of a two-page document and must still give
  // the read-only error, not a missing page.
  const std::pair<const char*, std::optional<error::EditError>> cases[] = {
      {"text_lines", ro.text_lines(0).error()},
      {"text_blocks", ro.text_blocks(0).error()},
      {"text_styles", ro.text_styles().error()},
      {"page_backdrops", ro.page_backdrops({0, 1, 7}).error()},
      {"page_images", ro.page_images(0).error()},
      {"page_boxes", ro.page_boxes().error()},
      {"custom_info", ro.custom_info().error()},
      {"tab_orders", ro.tab_orders().error()},
      {"calculation_order", ro.calculation_order().error()},
      {"audit_space", ro.audit_space().error()},
      {"accessibility_check", ro.accessibility_check(quarn_a11y::Options::defaults()).error()},
      {"tags", ro.tags().error()},
      {"tag_content", ro.tag_content(1, 0).error()},
      {"figures", ro.figures().error()},
  };
  for (const auto& [name, e] : cases) {
    EXPECT_EQ(e->kind(), error::EditError::Kind::ReadOnly) << name;
    EXPECT_EQ(e->message(), "this document can't be edited: the cross-reference table is damaged") << name;
  }
  // The hidden-information scan reports every kind as not checked.
  auto hidden = ro.hidden_info();
  // The count is asserted first because the loop below would pass without checking anything on an
  // empty list.
  ASSERT_EQ(hidden.kinds.size(), 10u);
  for (const auto& k : hidden.kinds) {
    EXPECT_EQ(k.count, 0u);
    EXPECT_EQ(k.unchecked, std::vector<std::string>{
                               "the document could not be read: the cross-reference table is damaged"});
  }
  // From here the error is compared with the fixed kCantRead text, which leaves out the document's
  // own reason. comment_props has only an empty answer to give.
  EXPECT_EQ(ro.editable_objects(0).error(), document::kCantRead);
  EXPECT_FALSE(ro.comment_props(0, 0));
  EXPECT_EQ(ro.measurements().error(), document::kCantRead);
  EXPECT_EQ(ro.measurement_paths(0).error(), document::kCantRead);
  EXPECT_EQ(ro.measurement_to_user(0, {1, 1}).error(), document::kCantRead);
  EXPECT_EQ(ro.measurement_to_view(0, {1, 1}).error(), document::kCantRead);
  EXPECT_EQ(ro.measurement_scale_or(0, {1, 1}, 1, "in").error(), document::kCantRead);
}

TEST(ComponentQueries, EditableDocumentsAskTheComponents) {
  auto o = open_pair();
  const auto& doc = o->doc();
  auto lines = doc.text_lines(0);
  ASSERT_TRUE(lines) << lines.error().message();
  ASSERT_EQ(lines->size(), 1u);
  EXPECT_EQ((*lines)[0].text, "Hello");
  auto styles = doc.text_styles();
  ASSERT_TRUE(styles) << styles.error().message();
  ASSERT_EQ(styles->size(), 1u);
  // Styles are gathered over the whole document: one line on each of the two pages makes 2,
  // although text_lines(0) returned a single line.
  EXPECT_EQ((*styles)[0].lines, 2u);
  EXPECT_EQ(doc.page_backdrops({0})->size(), 1u);
  // Page indexes start at 0 and messages count from 1, so index 2 is reported as page 3.
  EXPECT_EQ(doc.editable_objects(2).error(), "page 3 does not exist");
  // The largest index has no successor: adding 1 would wrap to 0 and name page 0. The message must
  // therefore show the index itself.
  EXPECT_EQ(doc.editable_objects(std::numeric_limits<std::size_t>::max()).error(),
            fmt::format("page {} does not exist", std::numeric_limits<std::size_t>::max()));
  auto objects = doc.editable_objects(0);
  ASSERT_TRUE(objects) << objects.error();
  auto hidden = doc.hidden_info();
  EXPECT_EQ(hidden.kinds.size(), 10u);
  EXPECT_TRUE(hidden.complete());
  auto audit = doc.audit_space();
  ASSERT_TRUE(audit && !audit->empty());
  // accumulate sums in the type of its start value, so the start is a 64-bit zero; a plain 0 would
  // add up in int. The categories together must come to the exact length of the file.
  auto total = std::accumulate(audit->begin(), audit->end(), std::uint64_t{0},
                               [](std::uint64_t sum, const auto& use) { return sum + use.bytes; });
  EXPECT_EQ(total, doc.current_bytes()->size());
  EXPECT_TRUE(doc.accessibility_check(quarn_a11y::Options::defaults()).has_value());
  EXPECT_TRUE(doc.measurements().has_value());
  EXPECT_FALSE(doc.measurement_to_user(9, {1, 1}));
}

// A component's failure reaches the caller whole: its kind and its own
// sentence, so that "no such page" can be told from "could not be read"; a
// tag refusal keeps its own sentence.
TEST(ComponentQueries, ComponentFailuresKeepTheirKind) {
  auto o = open_pair();
  const auto& doc = o->doc();

  auto missing_page = doc.text_lines(2);
  ASSERT_FALSE(missing_page);
  EXPECT_EQ(missing_page.error().kind(), error::EditError::Kind::Edit);
  // component() returns the wrapped component error, or null when the engine error does not hold
  // one of that type. Callers can thus reach the editor's own error and not only its text.
  ASSERT_NE(missing_page.error().component<quarn_edit::EditError>(), nullptr);
  EXPECT_EQ(missing_page.error().message(), "page 3 does not exist");
  EXPECT_EQ(doc.text_blocks(2).error().message(), "page 3 does not exist");

  auto no_tag = doc.tag_content(999, 0);
  ASSERT_FALSE(no_tag);
  // A tag error reaches the engine as its own sentence.
  EXPECT_EQ(no_tag.error().kind(), error::EditError::Kind::Failed);
  EXPECT_EQ(no_tag.error().message(), "object 999 0 R is not a reachable indirect structure tag");
  // The tag error was turned into a sentence on the way, so there is no component object left to
  // find.
  EXPECT_EQ(no_tag.error().component<quarn_edit::EditError>(), nullptr);
}

// What the components could not read reaches the answer: a page the page
// tree can't read leaves the hidden-information scan and the space audit
// incomplete, and a catalog that can't be read fails the audit with the
// optimiser's error and the object layer's reason.
TEST(ComponentQueries, WhatCantBeReadReachesTheAnswer) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  auto lost = b.add_page("BT /F1 12 Tf 72 720 Td (Lost) Tj ET");
  std::string text = quarn_testkit::to_string(b.build());
  // The inner find locates the object's header and the outer one the word obj after it, so that "7
  // 0 obj" becomes "7 0 xbj". One byte replaces another, which keeps the offsets in the
  // cross-reference table right and damages this object alone. The leading line break stops 7 from
  // matching inside "17 0 obj".
  text[text.find("obj", text.find("\n" + std::to_string(lost) + " 0 obj"))] = 'x';
  Session s;
  auto id = s.open("damaged.pdf", std::nullopt, shared(quarn_testkit::to_bytes(text)));
  ASSERT_TRUE(id) << id.error().message();
  const auto& doc = *s.get(*id);
  // Without an editor the queries below would give read-only errors and never reach the damaged
  // page.
  ASSERT_TRUE(TestHook::editor(doc));
  const std::string sentence =
      fmt::format("page tree object {} 0 could not be read: object {} is missing", lost, lost);

  auto hidden = doc.hidden_info();
  // A kind can list several reasons for being unchecked, so the sentence is searched for among
  // them.
  for (auto kind : {quarn_redact::sanitize::Hidden::Comments, quarn_redact::sanitize::Hidden::HiddenText}) {
    const auto& unchecked = hidden.of(kind).unchecked;
    EXPECT_NE(std::find(unchecked.begin(), unchecked.end(), sentence), unchecked.end())
        << quarn_redact::sanitize::id(kind);
  }

  auto audit = doc.audit_space();
  ASSERT_TRUE(audit) << audit.error().message();
  // The audit list is indexed by the category's enum value. The audit as a whole succeeds, and the
  // lost page shows up as a reason in the content stream entry.
  const auto& contents =
      (*audit)[static_cast<std::size_t>(quarn_optimize::audit::SpaceCategory::ContentStreams)];
  EXPECT_EQ(contents.unmeasured, std::vector<std::string>{sentence});

  // Pointing the trailer's Root at the lost object makes the catalog unreadable too. Only the
  // editor's object tree in memory changes, not the file's bytes, and the audit now fails outright
  // instead of returning a partial answer.
  TestHook::editor(*s.get_mut(*id))->doc.trailer.set("Root",
                                          quarn_cos::object::Object(quarn_cos::object::ObjRef{lost, 0}));
  auto failed = s.get(*id)->audit_space();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), error::EditError::Kind::Optimize);
  // The failure is nested: an engine error of kind Optimize holds an optimiser error of kind Cos,
  // while the message stays the object layer's sentence with no prefix.
  const auto* optimize_error = failed.error().component<quarn_optimize::OptimizeError>();
  ASSERT_NE(optimize_error, nullptr);
  EXPECT_EQ(optimize_error->kind(), quarn_optimize::OptimizeError::Kind::Cos);
  EXPECT_EQ(failed.error().message(), fmt::format("object {} is missing", lost));
}

TEST(ComponentQueries, AccessibilityFixes) {
  auto o = open_pair();
  const auto& doc = o->doc();
  using quarn_a11y::Rule;

  // Text is trimmed before it is judged, so two spaces count as no language, and " de-CH " below
  // is stored as "de-CH".
  EXPECT_EQ(doc.accessibility_fix(Rule::PrimaryLanguage, "  ").error(), "give the document language (for example en-US)");
  auto lang = doc.accessibility_fix(Rule::PrimaryLanguage, " de-CH ");
  ASSERT_TRUE(lang);
  EXPECT_EQ(lang->label().text, "Change initial view");
  EXPECT_EQ(std::get<edit::SetInitialView>(lang->value).view.lang, "de-CH");

  // With no text and a stored title, the stored title is kept.
  auto titled = doc.accessibility_fix(Rule::Title, std::nullopt);
  ASSERT_TRUE(titled);
  const auto& batch = std::get<edit::Batch>(titled->value);
  EXPECT_EQ(titled->label().text, "Set document title");
  // The title takes two edits in a fixed order: first the document information value, then the
  // view flag that has the title displayed.
  ASSERT_EQ(batch.edits.size(), 2u);
  EXPECT_EQ(std::get<edit::SetDocumentInfo>(batch.edits[0].value).value, "Start");
  EXPECT_TRUE(std::get<edit::SetInitialView>(batch.edits[1].value).view.display_doc_title);

  // Without one, the name without its .pdf endings.
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // The new document has no stored title, so the fix falls back on its name. Both endings go:
  // "report.pdf.pdf" becomes "report".
  auto untitled = o->session.open("report.pdf.pdf", std::nullopt, shared(b.build())).value();
  auto from_name = o->session.get(untitled)->accessibility_fix(Rule::Title, std::nullopt);
  ASSERT_TRUE(from_name);
  EXPECT_EQ(std::get<edit::SetDocumentInfo>(std::get<edit::Batch>(from_name->value).edits[0].value).value, "report");
  // Applying the fix shows the title in the tab.
  ASSERT_TRUE(o->session.apply(untitled, *from_name));
  EXPECT_EQ(o->session.get(untitled)->display_name(), "report");

  // Opening a document may move the others: look this one up again.
  const auto& first = o->doc();
  auto tabs = first.accessibility_fix(Rule::TabOrder, std::nullopt);
  ASSERT_TRUE(tabs);
  // With no text given, the fix lists every page of the document by its index, here 0 and 1.
  EXPECT_EQ(std::get<edit::SetTabOrder>(tabs->value).pages, (std::vector<std::size_t>{0, 1}));
  ASSERT_TRUE(o->session.apply(o->id, *tabs));
  EXPECT_EQ(o->doc().tab_orders().value()[1], quarn_forms::tab_order::TabOrder::Structure);

  EXPECT_EQ(o->doc().accessibility_fix(Rule::Bookmarks, std::nullopt).error(), "\"Bookmarks\" has no automatic fix");

  // A document that can't be read starts from the default view.
  auto unread = o->ro().accessibility_fix(Rule::PrimaryLanguage, "fr");
  ASSERT_TRUE(unread) << unread.error();
  // Starts as a default view, and each check sets only what its fix should change. Building a fix
  // needs no editor, so the read-only document still gets one.
  quarn_organize::view::InitialView expected;
  expected.lang = "fr";
  EXPECT_EQ(std::get<edit::SetInitialView>(unread->value).view, expected);
  auto unread_title = o->ro().accessibility_fix(Rule::Title, std::nullopt);
  ASSERT_TRUE(unread_title) << unread_title.error();
  const auto& unread_batch = std::get<edit::Batch>(unread_title->value);
  // Cleared because the title fix must leave the language unset and turn on only the title flag.
  expected.lang.reset();
  expected.display_doc_title = true;
  EXPECT_EQ(std::get<edit::SetInitialView>(unread_batch.edits[1].value).view, expected);
}

}  // namespace

namespace {

// A text field "name" (red text, Courier), a check box "agree" drawn with a
// cross, and "total", calculated from "name".
SharedBytes form_pdf() {
  // Object numbers are reserved first because the page's /Annots and the form's /Fields name the
  // widgets. The same dictionary serves as both field and widget.
  quarn_testkit::PdfBuilder b;
  auto name = b.reserve();
  auto agree = b.reserve();
  auto total = b.reserve();
  // Parentheses delimit a PDF string, so those of the script are escaped with a backslash, itself
  // doubled for C++.
  auto js = b.add("<< /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array \\(\"name\"\\)\\);) >>");
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(name) + " 0 R " + std::to_string(agree) + " 0 R " + std::to_string(total) +
                 " 0 R]");
  b.set(name, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 272 720] /DA (/Cour 10 Tf 1 0 0 rg) >>");
  b.set(agree, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [72 650 90 668] /MK << /CA (8) >> >>");
  b.set(total, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (total) /Rect [72 600 272 620] /AA << /C " +
                   std::to_string(js) + " 0 R >> >>");
  // /CO gives the calculation order and lists "total" alone. The form's own /DA is black
  // Helvetica, so red Courier for "name" can only come from the field.
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(name) + " 0 R " + std::to_string(agree) + " 0 R " +
                      std::to_string(total) + " 0 R] /CO [" + std::to_string(total) + " 0 R] /DA (/Helv 0 Tf 0 g) >>");
  return shared(b.build());
}

TEST(ComponentQueries, FieldLooksBoxesAndCalculationOrder) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, form_pdf()).value();
  const auto* doc = s.get(id);

  auto look = doc->field_look("name");
  ASSERT_TRUE(look);
  EXPECT_EQ(look->font, quarn_forms::author::look::FieldFont::Courier);
  EXPECT_EQ(look->text_color, (quarn_forms::author::look::Rgb{1, 0, 0}));
  EXPECT_TRUE(doc->field_text_box("name", 0).has_value());
  // The second argument counts the field's widgets from 0; "name" has one, so index 1 finds
  // nothing.
  EXPECT_FALSE(doc->field_text_box("name", 1).has_value());
  EXPECT_FALSE(doc->field_check_style("name").has_value());
  EXPECT_EQ(doc->field_check_style("agree"), quarn_forms::author::look::CheckStyle::Cross);
  EXPECT_FALSE(doc->field_look("Name").has_value());  // names match byte for byte

  auto order = doc->calculation_order();
  ASSERT_TRUE(order);
  ASSERT_EQ(order->fields.size(), 1u);
  EXPECT_EQ(order->fields[0].name, "total");
  // The field names come from the array inside the calculation script, as /CO says only which
  // fields are calculated.
  EXPECT_EQ(order->fields[0].reads, std::vector<std::string>{"name"});

  // Once the editor is gone, field_look just comes back empty, whereas calculation_order also says
  // why.
  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_FALSE(s.get(id)->field_look("name").has_value());
  EXPECT_EQ(s.get(id)->calculation_order().error().kind(), error::EditError::Kind::ReadOnly);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
