#include <gtest/gtest.h>

#include <numeric>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

struct Opened {
  Session session;
  doc_state::DocId id;
  doc_state::DocId read_only;
  const document::Document& doc() { return *session.get(id); }
  const document::Document& ro() { return *session.get(read_only); }
};

std::unique_ptr<Opened> open_pair(const std::string& name = "report.pdf.pdf") {
  auto o = std::make_unique<Opened>();
  o->id = o->session.open(name, std::nullopt, simple_pdf(2)).value();
  o->read_only = o->session.open(name, std::nullopt, simple_pdf(2)).value();
  o->session.get_mut(o->read_only)->editor.reset();
  return o;
}

TEST(ComponentQueries, ReadOnlyDocumentsAnswerNeutrally) {
  auto o = open_pair();
  const auto& ro = o->ro();
  EXPECT_TRUE(ro.text_lines(0).empty());
  EXPECT_TRUE(ro.text_styles().empty());
  EXPECT_EQ(ro.page_backdrops({0, 1, 7}), (std::vector<std::uint8_t>{2, 2, 2}));
  EXPECT_EQ(ro.editable_objects(0).error(), document::kCantRead);
  EXPECT_TRUE(ro.hidden_info().empty());
  EXPECT_TRUE(ro.audit_space().empty());
  EXPECT_FALSE(ro.accessibility_check(quarn_a11y::Options::defaults()));
  EXPECT_TRUE(ro.tags().empty());
  EXPECT_FALSE(ro.tag_content(1, 0).present);
  EXPECT_TRUE(ro.figures().empty());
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
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "Hello");
  ASSERT_EQ(doc.text_styles().size(), 1u);
  EXPECT_EQ(doc.text_styles()[0].lines, 2u);
  EXPECT_EQ(doc.page_backdrops({0}).size(), 1u);
  EXPECT_EQ(doc.editable_objects(2).error(), "page 3 does not exist");
  EXPECT_EQ(doc.editable_objects(std::numeric_limits<std::size_t>::max()).error(),
            fmt::format("page {} does not exist", std::numeric_limits<std::size_t>::max()));
  auto objects = doc.editable_objects(0);
  ASSERT_TRUE(objects) << objects.error();
  auto hidden = doc.hidden_info();
  EXPECT_EQ(hidden.size(), 10u);
  auto audit = doc.audit_space();
  ASSERT_FALSE(audit.empty());
  auto total = std::accumulate(audit.begin(), audit.end(), std::uint64_t{0},
                               [](std::uint64_t sum, const auto& use) { return sum + use.bytes; });
  EXPECT_EQ(total, doc.current_bytes->size());
  EXPECT_TRUE(doc.accessibility_check(quarn_a11y::Options::defaults()).has_value());
  EXPECT_TRUE(doc.measurements().has_value());
  EXPECT_FALSE(doc.measurement_to_user(9, {1, 1}));
}

TEST(ComponentQueries, AccessibilityFixes) {
  auto o = open_pair();
  const auto& doc = o->doc();
  using quarn_a11y::Rule;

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
  ASSERT_EQ(batch.edits.size(), 2u);
  EXPECT_EQ(std::get<edit::SetInfo>(batch.edits[0].value).value, "Start");
  EXPECT_TRUE(std::get<edit::SetInitialView>(batch.edits[1].value).view.display_doc_title);

  // Without one, the name without its .pdf endings.
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  auto untitled = o->session.open("report.pdf.pdf", std::nullopt, shared(b.build())).value();
  auto from_name = o->session.get(untitled)->accessibility_fix(Rule::Title, std::nullopt);
  ASSERT_TRUE(from_name);
  EXPECT_EQ(std::get<edit::SetInfo>(std::get<edit::Batch>(from_name->value).edits[0].value).value, "report");
  // Applying the fix shows the title in the tab.
  ASSERT_TRUE(o->session.apply(untitled, *from_name));
  EXPECT_EQ(o->session.get(untitled)->display_name(), "report");

  // Opening a document may move the others: look this one up again.
  const auto& first = o->doc();
  auto tabs = first.accessibility_fix(Rule::TabOrder, std::nullopt);
  ASSERT_TRUE(tabs);
  EXPECT_EQ(std::get<edit::SetTabOrder>(tabs->value).pages, (std::vector<std::size_t>{0, 1}));
  ASSERT_TRUE(o->session.apply(o->id, *tabs));
  EXPECT_EQ(o->doc().tab_orders()[1], quarn_forms::tab_order::TabOrder::Structure);

  EXPECT_EQ(o->doc().accessibility_fix(Rule::Bookmarks, std::nullopt).error(), "\"Bookmarks\" has no automatic fix");
}

}  // namespace

namespace {

// A text field "name" (red text, Courier), a check box "agree" drawn with a
// cross, and "total", calculated from "name".
SharedBytes form_pdf() {
  quarn_testkit::PdfBuilder b;
  auto name = b.reserve();
  auto agree = b.reserve();
  auto total = b.reserve();
  auto js = b.add("<< /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", new Array \\(\"name\"\\)\\);) >>");
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(name) + " 0 R " + std::to_string(agree) + " 0 R " + std::to_string(total) +
                 " 0 R]");
  b.set(name, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 272 720] /DA (/Cour 10 Tf 1 0 0 rg) >>");
  b.set(agree, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /Rect [72 650 90 668] /MK << /CA (8) >> >>");
  b.set(total, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (total) /Rect [72 600 272 620] /AA << /C " +
                   std::to_string(js) + " 0 R >> >>");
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
  EXPECT_FALSE(doc->field_text_box("name", 1).has_value());
  EXPECT_FALSE(doc->field_check_style("name").has_value());
  EXPECT_EQ(doc->field_check_style("agree"), quarn_forms::author::look::CheckStyle::Cross);
  EXPECT_FALSE(doc->field_look("Name").has_value());  // names match byte for byte

  auto order = doc->calculation_order();
  ASSERT_EQ(order.fields.size(), 1u);
  EXPECT_EQ(order.fields[0].name, "total");
  EXPECT_EQ(order.fields[0].reads, std::vector<std::string>{"name"});

  s.get_mut(id)->editor.reset();
  EXPECT_FALSE(s.get(id)->field_look("name").has_value());
  EXPECT_TRUE(s.get(id)->calculation_order().fields.empty());
}

}  // namespace
