/*
 * Builds small PDFs in memory and checks how text lines are grouped into styles and how chosen
 * styles become bookmark entries. The chapters document runs through both steps: styles lists the
 * fonts and sizes it finds, and headings takes styles from that list, whose order sets the
 * entries' levels. Another test damages the catalog to see both calls report the same error. The
 * last one checks how a subset tag is taken off a font name.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine::text_style_bookmarks;

namespace {

// The bytes are copied into shared storage, so the document outlives the builder, which is a local
// of chapters.
quarn_cos::document::Document open(quarn_testkit::PdfBuilder& b) {
  auto bytes = b.build();
  return quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()))
      .value();
}

std::string text(const char* font, double size, double x, double y, const char* s) {
  return fmt::format("BT /{} {} Tf {} {} Td ({}) Tj ET\n", font, size, x, y, s);
}

// Two chapters: the second heading wraps onto a second line; body text in
// between, and a second heading-sized line far below on the last page.
quarn_cos::document::Document chapters() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // The subset tag must not show in the style, which is expected as plain Helvetica-Bold.
  b.add_font("F2", "ABCDEF+Helvetica-Bold");
  b.add_page(text("F2", 18, 72, 720, "Chapter One") + text("F1", 12, 72, 690, "Body text here") +
             text("F1", 12, 72, 676, "More body"));
  b.add_page(text("F2", 18, 72, 720, "Chapter Two") + text("F2", 18, 72, 700, "continued") +
             text("F1", 11.9, 72, 600, "Body") + text("F2", 18, 72, 300, "Appendix"));
  return open(b);
}

TEST(TextStyles, StylesGroupLinesAndCountPages) {
  auto read = styles(chapters());
  ASSERT_TRUE(read) << read.error().message();
  const auto& found = *read;
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].style.font, "Helvetica-Bold");
  EXPECT_EQ(found[0].style.size, 18);
  // The four are Chapter One, Chapter Two, continued and Appendix: a wrapped heading still counts
  // as two lines here, since joining happens in headings.
  EXPECT_EQ(found[0].lines, 4u);
  EXPECT_EQ(found[0].pages, 2u);
  EXPECT_EQ(found[0].sample, "Chapter One");
  // 12 and 11.9 points fall into one style, which keeps its first size.
  EXPECT_EQ(found[1].style.font, "Helvetica");
  EXPECT_EQ(found[1].style.size, 12);
  EXPECT_EQ(found[1].lines, 3u);
  EXPECT_EQ(found[1].pages, 2u);
}

TEST(TextStyles, HeadingsJoinWrappedLinesAndRankByStyle) {
  auto doc = chapters();
  auto found = styles(doc).value();
  // The order of this list gives the levels: bold 18 points becomes level 1 and the body style
  // level 2.
  auto read = headings(doc, {found[0].style, found[1].style});
  ASSERT_TRUE(read) << read.error().message();
  const auto& entries = *read;
  std::vector<std::pair<std::string, int>> got;
  for (const auto& e : entries) got.emplace_back(e.title, e.level);
  // The body lines at 690 and 676 join just like the wrapped heading at 720 and 700. "Body" at
  // 11.9 points matches the chosen 12 point style, and "Appendix", 400 points below "continued",
  // stands alone.
  std::vector<std::pair<std::string, int>> want{{"Chapter One", 1}, {"Body text here More body", 2},
                                                {"Chapter Two continued", 1}, {"Body", 2}, {"Appendix", 1}};
  EXPECT_EQ(got, want);
  ASSERT_FALSE(entries.empty());
  EXPECT_EQ(entries[2].page, 1u);
  ASSERT_TRUE(entries[0].top.has_value());
  // The line's baseline is at 720; a target above it brings the whole heading into view.
  EXPECT_GT(*entries[0].top, 720);
}

// Pages that can't be walked leave no style list to show: an error, not an
// empty list that reads as a document without text.
TEST(TextStyles, PagesThatCantBeReadAreAnError) {
  auto doc = chapters();
  // An empty dictionary in place of the catalog leaves no way to reach the pages.
  doc.trailer.set("Root", quarn_cos::object::Object(quarn_cos::object::Dict{}));
  auto found = styles(doc);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().kind(), quarn_engine::error::EditError::Kind::Organize);
  ASSERT_NE(found.error().component<quarn_organize::OrganizeError>(), nullptr);
  EXPECT_EQ(found.error().component<quarn_organize::OrganizeError>()->kind(),
            quarn_organize::OrganizeError::Kind::NoPageTree);
  EXPECT_EQ(found.error().message(), "the document has no page tree");
  // With no styles chosen there is nothing to match, yet the pages are still read and the error
  // comes through.
  EXPECT_EQ(headings(doc, {}).error().message(), "the document has no page tree");
}

TEST(TextStyles, SubsetTags) {
  const std::pair<const char*, const char*> cases[] = {
      {"ABCDEF+Times", "Times"},  {"ABCDE+Times", "ABCDE+Times"}, {"ABCDEF+", "ABCDEF+"},
      {"abcdef+Times", "abcdef+Times"}, {"Times", "Times"},
  };
  // A tag is six capitals and a plus sign with a name after it. Five letters or small letters are
  // part of the name, and "ABCDEF+" stays whole because nothing would be left.
  for (const auto& [in, out] : cases) EXPECT_EQ(without_subset(in), out) << in;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
