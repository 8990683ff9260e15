// The limits and grouping rules of bookmarks from text styles.

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/text_style_bookmarks.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine::text_style_bookmarks;

namespace {

// Copies the built bytes into a shared buffer, so the document does not depend on the builder.
// value() throws if the bytes don't open, which fails the test at that point.
quarn_cos::document::Document open(quarn_testkit::PdfBuilder& b) {
  auto bytes = b.build();
  return quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()))
      .value();
}

// Writes one line as its own text object. Td counts from the origin after a new BT, so x and y are
// page positions and not offsets from the line before. The string goes in unescaped, so it must
// not hold backslashes or unbalanced parentheses.
std::string text(const char* font, double size, double x, double y, const std::string& s) {
  return fmt::format("BT /{} {} Tf {} {} Td ({}) Tj ET\n", font, size, x, y, s);
}

// Keeps title and level for comparison; the page and position of an entry are not checked through
// this.
std::vector<std::pair<std::string, int>> titles(const std::vector<quarn_organize::outline::OutlineEntry>& entries) {
  std::vector<std::pair<std::string, int>> out;
  for (const auto& e : entries) out.emplace_back(e.title, e.level);
  return out;
}

TEST(TextStyleEdges, SizesGroupWithinAQuarterPointOfTheFirstLine) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Times-Roman");
  // 11.9 and 12.1 join across neighbouring buckets; 11.7 and 12.0 stay apart.
  b.add_page(text("F1", 11.9, 72, 700, "a") + text("F1", 12.1, 72, 680, "b") + text("F2", 11.7, 72, 660, "c") +
             text("F2", 12.0, 72, 640, "d"));
  // Largest size first: 12.0, 11.9, 11.7. The Helvetica group keeps the 11.9 of its first line, so
  // the 12.1 line that joins it does not lift it above Times at 12.0. The two Times sizes are 0.3
  // apart, more than a quarter point.
  auto found = styles(open(b)).value();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].style.font, "Times-Roman");
  EXPECT_EQ(found[0].style.size, 12.0);
  EXPECT_EQ(found[1].style.font, "Helvetica");
  EXPECT_EQ(found[1].style.size, 11.9);
  EXPECT_EQ(found[1].lines, 2u);
  EXPECT_EQ(found[2].style.size, 11.7);
}

TEST(TextStyleEdges, PagesCountOncePerPageAndEqualSizesOrderByLines) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Courier");
  b.add_font("F3", "Times-Roman");
  // Times (met first) and Courier tie on size and count; Helvetica has the most lines.
  b.add_page(text("F3", 10, 72, 740, "t1") + text("F2", 10, 72, 720, "c1") + text("F1", 10, 72, 700, "h1") +
             text("F1", 10, 72, 680, "h2") + text("F1", 10, 72, 660, "h3"));
  b.add_page(text("F1", 10, 72, 700, "h4"));
  b.add_page(text("F1", 10, 72, 700, "h5") + text("F1", 10, 72, 680, "h6"));
  // Helvetica has 3 + 1 + 2 = 6 lines on 3 pages: several lines on one page count that page once.
  auto found = styles(open(b)).value();
  ASSERT_EQ(found.size(), 3u);
  EXPECT_EQ(found[0].style.font, "Helvetica");
  EXPECT_EQ(found[0].lines, 6u);
  EXPECT_EQ(found[0].pages, 3u);
  EXPECT_EQ(found[0].sample, "h1");
  // With size and line count equal, the style met first comes first; sorting by name would put
  // Courier ahead.
  EXPECT_EQ(found[1].style.font, "Times-Roman");
  EXPECT_EQ(found[2].style.font, "Courier");
}

TEST(TextStyleEdges, OnlyTheFirst5000PagesAreRead) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Courier");
  for (int i = 0; i < 5000; ++i) b.add_page(text("F1", 10, 72, 700, "body"));
  b.add_page(text("F2", 30, 72, 700, "Past the limit"));
  auto doc = open(b);
  auto read = lines(doc).value();
  EXPECT_EQ(read.size(), 5000u);
  // Page numbers count from 0, so the 5000th page is 4999.
  EXPECT_EQ(read.back().page, 4999u);
  auto found = styles(doc).value();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].pages, 5000u);
  // The style matches the text on the page after the limit exactly, so an empty result shows that
  // headings stops at the same page as styles.
  EXPECT_TRUE(headings(doc, {TextStyle{"Courier", 30, false, false}}).value().empty());
}

TEST(TextStyleEdges, WhatContinuesAHeading) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // Wrapped directly below: joined. Further down: its own entry. Beside,
  // not overlapping: its own entry. On the next page: its own entry.
  b.add_page(text("F1", 20, 72, 700, "Wrapped") + text("F1", 20, 72, 680, "heading") +
             text("F1", 20, 72, 500, "Far below") + text("F1", 20, 400, 482, "Beside"));
  b.add_page(text("F1", 20, 72, 780, "Next page"));
  // The first two lines are 20 points apart at size 20 and join. "Beside" is just 18 points below
  // "Far below", near enough to join, but it starts at x 400, well past that line's end, so
  // nearness alone does not decide.
  auto entries = headings(open(b), {TextStyle{"Helvetica", 20, false, false}}).value();
  std::vector<std::pair<std::string, int>> want{
      {"Wrapped heading", 1}, {"Far below", 1}, {"Beside", 1}, {"Next page", 1}};
  EXPECT_EQ(titles(entries), want);
}

TEST(TextStyleEdges, TitlesStopAt300Characters) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // The length is chosen so that one line fits in the limit and two do not.
  const std::string long_line(250, 'x');
  // Three wrapped lines: the second fills the title to 300, the third adds nothing.
  b.add_page(text("F1", 4, 10, 700, long_line) + text("F1", 4, 10, 696, long_line) +
             text("F1", 4, 10, 692, "tail"));
  auto entries = headings(open(b), {TextStyle{"Helvetica", 4, false, false}}).value();
  ASSERT_EQ(entries.size(), 1u);
  // 250 characters, the joining space and 49 more make 300. The second line is cut part way, and
  // "tail" must not start an entry of its own.
  EXPECT_EQ(entries[0].title, long_line + " " + std::string(49, 'x'));

  quarn_testkit::PdfBuilder single;
  single.add_font("F1", "Helvetica");
  // The limit also holds for a single line, where no joining takes place.
  single.add_page(text("F1", 4, 10, 700, std::string(400, 'y')));
  auto one = headings(open(single), {TextStyle{"Helvetica", 4, false, false}}).value();
  ASSERT_EQ(one.size(), 1u);
  EXPECT_EQ(one[0].title, std::string(300, 'y'));
}

TEST(TextStyleEdges, LevelsStopAt255) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Courier");
  b.add_font("F3", "Times-Roman");
  b.add_page(text("F1", 12, 72, 700, "rank 254") + text("F2", 12, 72, 600, "rank 255") +
             text("F3", 12, 72, 500, "rank 300"));
  std::vector<TextStyle> chosen;
  // A style's level is its place in this list plus one. The filler names match no font in the
  // document, so they take up ranks without making entries.
  for (int i = 0; i < 300; ++i) chosen.push_back(TextStyle{"Unused" + std::to_string(i), 12, false, false});
  // Index 253 gives level 254 and index 254 gives level 255. Index 299 would give 300 and is held
  // at 255, so the last two entries share a level.
  chosen[253].font = "Helvetica";
  chosen[254].font = "Courier";
  chosen[299].font = "Times-Roman";
  auto entries = headings(open(b), chosen).value();
  std::vector<std::pair<std::string, int>> want{{"rank 254", 254}, {"rank 255", 255}, {"rank 300", 255}};
  EXPECT_EQ(titles(entries), want);
}

TEST(TextStyleEdges, HeadingsBeyondTheTenThousandthAreDropped) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // 101 pages of 100 separate headings (gaps too wide to join).
  for (int page = 0; page < 101; ++page) {
    std::string content;
    // At size 4 the 7.5 point gap keeps the lines apart. The hundredth lies at 780 - 99 * 7.5 =
    // 37.5, still on the page.
    for (int i = 0; i < 100; ++i) content += text("F1", 4, 72, 780 - i * 7.5, "h" + std::to_string(page * 100 + i));
    b.add_page(content);
  }
  auto entries = headings(open(b), {TextStyle{"Helvetica", 4, false, false}}).value();
  // The pages hold 10100 headings, numbered from h0 in reading order. The first 10000 are kept, so
  // the last one is h9999 and the whole final page is lost.
  ASSERT_EQ(entries.size(), kMaxHeadings);
  EXPECT_EQ(entries.front().title, "h0");
  EXPECT_EQ(entries.back().title, "h9999");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
