/*
 * Lays out whole templates and checks what lands on which page. laid() parses a body inside a root
 * subform and lays it out, with data from data() where rows must repeat. draw() and kTwoColumns
 * supply blocks of known height and columns small enough to overflow, so the expected counts can
 * be worked out by hand. The tests then read the items on the pages, or the form's field count and
 * warnings.
 */
#include <gtest/gtest.h>

#include <string>

#include "fixtures.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/layout/layout.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace items = quarn_xfa::layout::items;
using quarn_xfa::text::Span;

// The body goes directly inside xfa:data; the tests pass a form1 element there, matching the name
// of the root subform.
std::optional<quarn_xfa::data::DataNode> data(const std::string& body) {
  return quarn_xfa::data::path::parse_datasets(
      "<xfa:datasets xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"><xfa:data>" + body +
      "</xfa:data></xfa:datasets>");
}

// When layout fails, the failure is recorded and a default Form is returned, so the test carries
// on with that.
items::Form laid(std::string_view body, std::string_view root = "name=\"form1\" layout=\"tb\"",
                 const std::optional<quarn_xfa::data::DataNode>& d = std::nullopt) {
  auto parsed = xfa_test::parse_root(body, root);
  auto form = quarn_xfa::layout::layout(parsed.form, d);
  EXPECT_TRUE(form.has_value()) << (form ? "" : form.error().message());
  return form ? std::move(*form) : items::Form{};
}

// Only spans at the top level of the page are collected, in item order. Lines, widgets and text
// inside a turned group are passed over.
std::vector<std::string> texts(const items::Page& page) {
  std::vector<std::string> out;
  for (const auto& item : page.items)
    if (const auto* s = std::get_if<Span>(&item.value)) out.push_back(s->text);
  return out;
}

std::string draw(std::string_view text, double h = 20) {
  return "<draw w=\"200pt\" h=\"" + std::to_string(h) + "pt\"><value><text>" + std::string(text) +
         "</text></value></draw>";
}

// Content fills the left column, then the right one from x = 300, and only then opens a new page.
// Each column is 100 points high, far less than the 792-point page.
const std::string kTwoColumns =
    "<pageSet><pageArea name=\"P\"><contentArea x=\"0\" y=\"0\" w=\"300pt\" h=\"100pt\"/>"
    "<contentArea x=\"300pt\" y=\"0\" w=\"300pt\" h=\"100pt\"/><medium short=\"612pt\" long=\"792pt\"/>"
    "</pageArea></pageSet>";

TEST(XfaFlow, DefaultPagesAndMinimumOccurrences) {
  auto form = laid(draw("hello"));
  ASSERT_EQ(form.pages.size(), 1u);
  EXPECT_EQ(std::pair(form.pages[0].width, form.pages[0].height), std::pair(612.0, 792.0));
  const auto& span = std::get<Span>(form.pages[0].items.at(0).value);
  EXPECT_EQ(span.x, 36);
  EXPECT_GT(span.y, 36);

  // A hidden root puts nothing on the page, yet the form still has one page.
  auto hidden = laid(draw("x"), "name=\"form1\" layout=\"tb\" presence=\"hidden\"");
  EXPECT_EQ(hidden.pages.size(), 1u);
  EXPECT_TRUE(hidden.pages[0].items.empty());

  // The single block fits on one page; the minimum occurrence of 3 adds the other two, which stay
  // without content.
  auto three = laid("<pageSet><pageArea name=\"P\"><occur min=\"3\"/><contentArea x=\"0\" y=\"0\" w=\"612pt\" "
                    "h=\"792pt\"/><medium short=\"612pt\" long=\"792pt\"/></pageArea></pageSet>" +
                    draw("x"));
  EXPECT_EQ(three.pages.size(), 3u);
}

TEST(XfaFlow, BlocksFillColumnsThenPages) {
  std::string body = kTwoColumns;
  for (int i = 0; i < 12; ++i) body += draw("b" + std::to_string(i), 30);
  auto form = laid(body);
  // Three 30-point blocks fit in a 100-point column; two columns a page.
  ASSERT_EQ(form.pages.size(), 2u);
  EXPECT_EQ(texts(form.pages[0]).size(), 6u);
  EXPECT_EQ(texts(form.pages[1]).size(), 6u);
  // Index 3 is the first block that no longer fits on the left, since 4 × 30 = 120 is more than
  // 100.
  const auto& fourth = std::get<Span>(form.pages[0].items[3].value);
  EXPECT_GE(fourth.x, 300);
}

TEST(XfaFlow, TallBlocksAreCutLineByLine) {
  std::string lines;
  for (int i = 0; i < 20; ++i) lines += "line" + std::to_string(i) + "\n";
  // The draw is taller than any column, so it cannot be moved whole to the next one. Its 240
  // points also exceed the 200 that one page offers, so a third column, on page two, is needed.
  auto form = laid(kTwoColumns + "<draw w=\"200pt\" h=\"240pt\"><font size=\"10pt\"/><value><text>" + lines +
                   "</text></value></draw>");
  std::size_t total = 0;
  for (const auto& page : form.pages)
    for (const auto& item : page.items)
      if (const auto* s = std::get_if<Span>(&item.value)) {
        ++total;
        // The extra 0.01 leaves room for rounding when line positions are summed.
        EXPECT_LT(s->y, 100.01) << s->text;  // every line lands inside a column
      }
  // No line may be lost or doubled at a cut, and the newline after line19 must not add a
  // twenty-first span.
  EXPECT_EQ(total, 20u);
  EXPECT_EQ(form.pages.size(), 2u);
}

TEST(XfaFlow, RepeatsFollowTheData) {
  std::string rows;
  for (int i = 0; i < 120; ++i) rows += "<row><v>" + std::to_string(i) + "</v></row>";
  const std::string body =
      "<subform name=\"row\" layout=\"tb\"><occur min=\"0\" max=\"-1\"/><field name=\"v\" w=\"100pt\" "
      "h=\"10pt\"/></subform>";
  auto form = laid(body, "name=\"form1\" layout=\"tb\"", data("<form1>" + rows + "</form1>"));
  // Each row holds one field, so the field count is the number of rows laid out.
  EXPECT_EQ(form.fields, 50u);
  EXPECT_EQ(form.warnings,
            (std::vector<std::string>{
                "row: the data holds 120 rows; only the first 50 are laid out (calculations see those)"}));

  // With no row in the data, the row is still laid out once, although its minimum is 0.
  auto none = laid(body, "name=\"form1\" layout=\"tb\"", data("<form1/>"));
  EXPECT_EQ(none.fields, 1u);

  // At most one occurrence: the data's count is never asked, so no warning.
  std::string single = body;
  // The 8 is the length of the replaced attribute, quotes and minus sign included. A different
  // text in body needs a different length here.
  single.replace(single.find("max=\"-1\""), 8, "max=\"1\"");
  auto once = laid(single, "name=\"form1\" layout=\"tb\"", data("<form1>" + rows + "</form1>"));
  EXPECT_EQ(once.fields, 1u);
  EXPECT_TRUE(once.warnings.empty());

  // A row whose own content wraps, or that has a fixed height, is placed as
  // a block: it repeats all the same.
  for (const std::string attrs : {"layout=\"lr-tb\"", "layout=\"tb\" h=\"12pt\"", "layout=\"position\""}) {
    const std::string block = "<subform name=\"row\" " + attrs +
                              "><occur min=\"0\" max=\"-1\"/><field name=\"v\" w=\"100pt\" h=\"10pt\"/></subform>";
    auto three = laid(block, "name=\"form1\" layout=\"tb\"", data("<form1><row><v>a</v></row><row><v>b</v></row><row><v>c</v></row></form1>"));
    EXPECT_EQ(three.fields, 3u) << attrs;
  }
}

TEST(XfaFlow, PageCountsAndBreaks) {
  // The break after the subform sends the count field to a second page. The embedded reference
  // names that field by its id and comes before it in the template.
  auto form = laid(
      "<subform layout=\"tb\"><breakAfter targetType=\"pageArea\"/><draw w=\"100pt\" h=\"20pt\"><value><exData "
      "contentType=\"text/html\"><body xmlns=\"http://www.w3.org/1999/xhtml\"><p>of <span "
      "xfa:embed=\"#count\" xmlns:xfa=\"http://www.xfa.org/schema/xfa-data/1.0/\"/></p></body></exData></value>"
      "</draw></subform><field name=\"count\" id=\"count\"/>",
      "name=\"form1\" layout=\"tb\"");
  EXPECT_EQ(form.pages.size(), 2u);
}

TEST(XfaFlow, TablesRepeatTheirHeader) {
  // The leader names the header row, which is also the table's first row. It must appear once at
  // the top of the first column, not twice.
  std::string body =
      "<subform name=\"t\" layout=\"table\" columnWidths=\"100pt 100pt\"><overflow leader=\"head\"/>"
      "<subform name=\"head\" layout=\"row\"><draw h=\"20pt\"><value><text>H</text></value></draw></subform>";
  for (int i = 0; i < 10; ++i)
    body += "<subform name=\"r\" layout=\"row\"><draw h=\"20pt\"><value><text>r" + std::to_string(i) +
            "</text></value></draw></subform>";
  body += "</subform>";
  auto form = laid(kTwoColumns + body);
  // 100-point columns: the header and four rows, then the header again and four rows, …
  ASSERT_GE(form.pages.size(), 1u);
  const auto first = texts(form.pages[0]);
  // Header and four rows take 20 + 4 × 20 = 100 points, exactly one column. Page one therefore
  // holds two groups of five spans, with the second header at index 5, and the last two of the ten
  // rows go to page two.
  ASSERT_GE(first.size(), 10u);
  EXPECT_EQ(first[0], "H");
  EXPECT_EQ(first[5], "H");
  EXPECT_EQ(std::count(first.begin(), first.end(), "H"), 2);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
