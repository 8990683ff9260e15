#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_organize/boxes.hpp"

using namespace quarn_engine;
using namespace engine_test;
using session::Session;
using session::SplitRule;

namespace {

// One page per width, so that a page of the result names its source page.
SharedBytes pages_of_widths(const std::vector<int>& widths) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int w : widths) b.add_page("BT /F1 12 Tf 10 10 Td (x) Tj ET", w, 400);
  return shared(b.build());
}

SharedBytes numbered_pages(int count) {
  std::vector<int> widths;
  for (int i = 1; i <= count; ++i) widths.push_back(100 + i);
  return pages_of_widths(widths);
}

// The page widths of a written file, in page order.
std::vector<int> widths_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return {};
  auto boxes = quarn_organize::boxes::page_boxes(*doc);
  EXPECT_TRUE(boxes) << boxes.error().message();
  if (!boxes) return {};
  std::vector<int> out;
  for (const auto& b : *boxes) out.push_back(static_cast<int>(b.media.x1 - b.media.x0));
  return out;
}

std::vector<std::string> field_names_of(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit);
  EXPECT_TRUE(doc) << doc.error().message();
  if (!doc) return {};
  auto fields = quarn_forms::read::enumerate(*doc);
  EXPECT_TRUE(fields) << fields.error().message();
  if (!fields) return {};
  std::vector<std::string> out;
  for (const auto& f : fields->fields) out.push_back(f.full_name);
  return out;
}

// One page (of the given width) with one text field.
SharedBytes form_with(const std::string& field, int width) {
  quarn_testkit::PdfBuilder b;
  auto widget = b.reserve();
  b.add_page("", width, 400, "/Annots [" + std::to_string(widget) + " 0 R]");
  b.set(widget, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (" + field + ") /Rect [10 10 100 30] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(widget) + " 0 R] >>");
  return shared(b.build());
}

TEST(Extract, CopiesThePagesInTheOrderAskedAndLeavesTheDocumentAlone) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, pages_of_widths({101, 102, 103})).value();
  auto changes = s.get(id)->changes;
  auto bytes = s.extract(id, {2, 0, 2});
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(widths_of(*bytes), (std::vector<int>{103, 101, 103}));
  const auto* doc = s.get(id);
  EXPECT_EQ(doc->changes, changes);
  EXPECT_FALSE(doc->modified);
  EXPECT_TRUE(doc->editor->undo.empty());
  EXPECT_EQ(s.documents.size(), 1u);
}

TEST(Extract, RefusesUnknownDocumentsAndMissingPages) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, numbered_pages(2)).value();
  EXPECT_EQ(s.extract(session::DocId{9}, {0}).error().message(), "no such document");
  auto past = s.extract(id, {0, 2});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().kind(), error::EditErrorKind::Organize) << past.error().message();
}

TEST(Split, CutsTheDocumentIntoConsecutiveParts) {
  using Every = SplitRule::Every;
  using Before = SplitRule::Before;
  struct Case {
    const char* what;
    SplitRule rule;
    std::vector<std::pair<std::size_t, std::size_t>> parts;
  };
  const Case cases[] = {
      {"every 0 counts as 1", {Every{0}},
       {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}, {8, 8}, {9, 9}, {10, 10}}},
      {"every 4", {Every{4}}, {{1, 4}, {5, 8}, {9, 10}}},
      {"every page count or more", {Every{20}}, {{1, 10}}},
      {"before 0, 3, 3 and 99", {Before{{0, 3, 3, 99}}}, {{1, 3}, {4, 10}}},
      {"before unsorted", {Before{{7, 2}}}, {{1, 2}, {3, 7}, {8, 10}}},
  };
  Session s;
  auto id = s.open("ten.pdf", std::nullopt, numbered_pages(10)).value();
  for (const auto& c : cases) {
    auto parts = s.split(id, c.rule);
    ASSERT_TRUE(parts) << c.what << ": " << parts.error().message();
    ASSERT_EQ(parts->size(), c.parts.size()) << c.what;
    for (std::size_t i = 0; i < parts->size(); ++i) {
      const auto& part = (*parts)[i];
      EXPECT_EQ(std::make_pair(part.first, part.last), c.parts[i]) << c.what << " part " << i;
      std::vector<int> expected;
      for (auto p = part.first; p <= part.last; ++p) expected.push_back(100 + static_cast<int>(p));
      EXPECT_EQ(widths_of(part.bytes), expected) << c.what << " part " << i;
    }
  }
  EXPECT_FALSE(s.get(id)->modified);
  EXPECT_EQ(s.split(session::DocId{9}, SplitRule{Every{1}}).error().message(), "no such document");
}

TEST(Combine, JoinsEveryPageInOrderAndRenamesClashingFields) {
  Session s;
  auto bytes = s.combine({{"one.pdf", form_with("Text1", 201)},
                          {"two.pdf", pages_of_widths({301, 302})},
                          {"three.pdf", form_with("Text1", 401)}});
  ASSERT_TRUE(bytes) << bytes.error().message();
  EXPECT_EQ(widths_of(*bytes), (std::vector<int>{201, 301, 302, 401}));
  EXPECT_EQ(field_names_of(*bytes), (std::vector<std::string>{"Text1", "Text1-1"}));
  EXPECT_TRUE(s.documents.empty());
}

TEST(Combine, TheFirstUnusableFileIsNamed) {
  Session s;
  auto junk = shared(quarn_testkit::to_bytes("not a pdf"));
  auto result = s.combine({{"good.pdf", numbered_pages(1)}, {"bad.pdf", junk}, {"worse.pdf", junk}});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), error::EditErrorKind::CouldntUse);
  EXPECT_EQ(result.error().message().rfind("couldn't use bad.pdf: ", 0), 0u) << result.error().message();
}

TEST(Combine, FieldConflictsKeepTheirPlaceBesideUnreadableInputs) {
  Session s;
  auto junk = shared(quarn_testkit::to_bytes("not a pdf"));
  auto conflicts = s.combine_field_conflicts({{"one.pdf", form_with("Text1", 201), std::nullopt},
                                              {"bad.pdf", junk, std::nullopt},
                                              {"two.pdf", form_with("Text1", 202), std::nullopt}});
  ASSERT_EQ(conflicts.size(), 3u);
  EXPECT_TRUE(conflicts[0].empty());
  EXPECT_TRUE(conflicts[1].empty());
  EXPECT_EQ(conflicts[2], (session::FieldRenames{{"Text1", "Text1-1"}}));
}

TEST(Combine, ReportingRenamesOrMergesAndTakesPageRanges) {
  Session s;
  const std::vector<session::CombineInput> forms = {{"one.pdf", form_with("Text1", 201), std::nullopt},
                                                    {"two.pdf", form_with("Text1", 202), std::nullopt}};
  auto renamed = s.combine_unlocked_reporting(forms, false);
  ASSERT_TRUE(renamed) << renamed.error().message();
  EXPECT_EQ(renamed->first, (session::FieldRenames{{"Text1", "Text1-1"}}));
  EXPECT_EQ(field_names_of(renamed->second), (std::vector<std::string>{"Text1", "Text1-1"}));
  auto merged = s.combine_unlocked_reporting(forms, true);
  ASSERT_TRUE(merged) << merged.error().message();
  EXPECT_TRUE(merged->first.empty());
  EXPECT_EQ(field_names_of(merged->second), (std::vector<std::string>{"Text1"}));

  // A blank range is every page; a range out of order copies that order.
  auto ranged = s.combine_unlocked_reporting({{"a.pdf", numbered_pages(3), std::string("   ")},
                                              {"b.pdf", pages_of_widths({301, 302, 303}), std::string(" 3,1 ")}},
                                             false);
  ASSERT_TRUE(ranged) << ranged.error().message();
  EXPECT_EQ(widths_of(ranged->second), (std::vector<int>{101, 102, 103, 303, 301}));

  auto bad = s.combine_unlocked_reporting({{"a.pdf", numbered_pages(3), std::string("2-9")}}, false);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("a.pdf: ")) << bad.error().message();
  EXPECT_TRUE(s.documents.empty());
}

}  // namespace
