// Field detection over an open document's pages.

#include "quarn_engine/detect_fields.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using detect_fields::DetectedField;
using quarn_forms::detect::Rect;

// A flat form page: a label before an underscore run, an empty ruled box
// with its label, a small square with the words after it, and an underline.
engine_test::SharedBytes flat_form(int pages = 1) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  const std::string content =
      "BT /F1 10 Tf 72 700 Td (Name:) Tj ET "
      "BT /F1 10 Tf 110 700 Td (______________) Tj ET "
      "BT /F1 10 Tf 72 600 Td (Address) Tj ET "
      "0.5 w 130 595 200 20 re S "
      "100 500 10 10 re S "
      "BT /F1 10 Tf 116 501 Td (I agree) Tj ET "
      "BT /F1 10 Tf 72 400 Td (City) Tj ET "
      "100 398 m 300 398 l S";
  for (int i = 0; i < pages; ++i) b.add_page(content);
  return engine_test::shared(b.build());
}

std::vector<std::string> names(const std::vector<DetectedField>& fields) {
  std::vector<std::string> out;
  for (const auto& f : fields) out.push_back(f.candidate.name);
  return out;
}

TEST(DetectFields, FlatPageGivesItsFieldsInReadingOrder) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto found = detect_fields::detect_fields_turned(s, id, {});
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->unexamined.empty());
  EXPECT_EQ(names(found->fields), (std::vector<std::string>{"Name", "Address", "I agree", "City"}));
  ASSERT_EQ(found->fields.size(), 4u);
  EXPECT_EQ(found->fields[1].candidate.rect, (Rect{131, 596, 329, 614}));
  EXPECT_TRUE(std::holds_alternative<quarn_forms::detect::CheckBoxKind>(found->fields[2].candidate.kind));
  EXPECT_EQ(found->fields[3].candidate.rect, (Rect{100, 399, 300, 415}));
  for (const auto& f : found->fields) EXPECT_EQ(f.turn, 0u);
}

TEST(DetectFields, NamesAvoidEarlierPagesAndPagesCountOnce) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form(2)).value();
  auto all = detect_fields::detect_fields_turned(s, id, {});
  ASSERT_TRUE(all);
  EXPECT_EQ(names(all->fields), (std::vector<std::string>{"Name", "Address", "I agree", "City", "Name2", "Address2",
                                                          "I agree2", "City2"}));
  auto twice = detect_fields::detect_fields_turned(s, id, {1, 1});
  ASSERT_TRUE(twice);
  ASSERT_EQ(twice->fields.size(), 4u);
  for (const auto& f : twice->fields) EXPECT_EQ(f.page, 1u);
}

TEST(DetectFields, UnknownDocumentAndMissingPageAreErrors) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto unknown = detect_fields::auto_detect_fields(s, doc_state::DocId{id.value + 1}, {});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "no such document");
  auto missing = detect_fields::auto_detect_fields(s, id, {0, 1});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
}

// A page that is one picture, of a ruled box: its rules are found in the
// rendered image, but with no text layer its words would have to be
// recognised, which this build can't do; the page says so instead of
// answering that it holds no fields.
TEST(DetectFields, ScannedPageWhoseWordsCantBeReadIsReported) {
  std::string pixels(100 * 100, '\xff');
  for (int x = 10; x < 60; ++x) pixels[10 * 100 + x] = pixels[25 * 100 + x] = 0;
  for (int y = 10; y < 26; ++y) pixels[y * 100 + 10] = pixels[y * 100 + 59] = 0;
  quarn_testkit::PdfBuilder b;
  auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 100 /Height 100 /ColorSpace /DeviceGray "
                            "/BitsPerComponent 8",
                            pixels);
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 612 0 0 792 0 0 cm /Im1 Do Q");
  session::Session s;
  auto id = s.open("scan.pdf", std::nullopt, engine_test::shared(b.build())).value();
  auto found = detect_fields::detect_fields_turned(s, id, {});
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->fields.empty());
  ASSERT_EQ(found->unexamined.size(), 1u);
  auto added = detect_fields::auto_detect_fields(s, id, {});
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error().message(),
            "page 1 couldn't be examined: its words couldn't be read: text recognition is not available in this build");
}

TEST(DetectFields, CombAndTurnedFieldEdits) {
  const DetectedField text{0, {quarn_forms::detect::TextKind{}, "Wide", {0, 0, 40, 20}}, 0};
  auto edits = detect_fields::field_edits(text);
  ASSERT_EQ(edits.size(), 2u);
  const auto* add = std::get_if<edit::AddField>(&edits[0].value);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add->name, "Wide");
  EXPECT_EQ(add->rect, (Rect{0, 0, 40, 20}));
  EXPECT_FALSE(std::get<quarn_forms::author::NewField::Text>(add->field.kind).multiline);
  // On a page shown turned by 90 degrees the 40 points run across the text.
  DetectedField turned = text;
  turned.turn = 90;
  edits = detect_fields::field_edits(turned);
  EXPECT_TRUE(std::get<quarn_forms::author::NewField::Text>(std::get<edit::AddField>(edits[0].value).field.kind).multiline);
  const auto& props = std::get<edit::SetFieldProps>(edits[1].value);
  EXPECT_EQ(props.name, "Wide");
  ASSERT_TRUE(props.props.rotation.has_value());
  EXPECT_EQ(props.props.rotation->degrees, 90u);
  // A row of comb cells is one text field limited to its cells.
  const DetectedField comb{0, {quarn_forms::detect::CombKind{6}, "Code", {0, 0, 60, 12}}, 0};
  edits = detect_fields::field_edits(comb);
  const auto& comb_props = std::get<edit::SetFieldProps>(edits[1].value).props;
  EXPECT_EQ(comb_props.max_length, (quarn_forms::author::Change<std::uint32_t>(6u)));
  EXPECT_EQ(comb_props.flags, (std::vector<std::pair<std::uint32_t, bool>>{{quarn_forms::kFlagComb, true}}));
  EXPECT_EQ(edits[0].key(), "Add field");
  EXPECT_EQ(edits[1].key(), "Change field properties");
}

}  // namespace

namespace {

// Adding what was found, then looking again: the new widgets occupy every
// place, so nothing more is added, and no undo step is made.
TEST(DetectFields, SecondRunAddsNothing) {
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, flat_form()).value();
  auto first = detect_fields::auto_detect_fields(s, id, {0, 0});
  if (!first && first.error().message().ends_with("is not available in this build"))
    GTEST_SKIP() << first.error().message();
  ASSERT_TRUE(first) << first.error().message();
  EXPECT_EQ(first->names, (std::vector<std::string>{"Name", "Address", "I agree", "City"}));
  const auto steps = s.get(id)->undo_steps();
  auto second = detect_fields::auto_detect_fields(s, id, {});
  ASSERT_TRUE(second) << second.error().message();
  EXPECT_TRUE(second->names.empty());
  EXPECT_TRUE(second->unexamined.empty());
  EXPECT_EQ(s.get(id)->undo_steps(), steps);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
