/*
 * Builds small PDFs with hand-written tag trees and checks what the structure pass reports for
 * them. walk() turns a list of dictionary bodies into indirect objects, hangs the first under the
 * tree root and runs the pass with the structure rules; texts() then pulls one rule's messages out
 * of the result. Each map entry pairs the findings kept with a total count, which can be higher.
 * Messages are compared in tree order, so the order of the kids matters.
 */
#include "quarn_a11y/structure.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::structure {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

std::set<Rule> structure_rules() {
  std::set<Rule> rules;
  for (Rule r : all_rules())
    if (is_structure_rule(r)) rules.insert(r);
  return rules;
}

// A document whose tag tree root holds the given kids ("%PG" stands for the
// page's reference, "%ANNOT" for a link annotation's).
std::map<Rule, RuleFindings> walk(const std::vector<std::string>& bodies, std::string role_map = "") {
  PdfBuilder b;
  auto annot = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] >>");
  auto page = b.add_page("");
  auto root = b.reserve();
  std::string kids;
  std::vector<std::uint32_t> nums;
  // All numbers are reserved before a body is written, so a body can refer to a later one, to
  // itself or to an ancestor, as the cycle test does.
  for (std::size_t i = 0; i < bodies.size(); ++i) nums.push_back(b.reserve());
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    std::string body = bodies[i];
    // These names go first: the loop below treats any % left as the start of a number, and
    // std::stoul throws on the empty digits of %PG.
    for (std::string key : {"%PG", "%ANNOT"}) {
      for (auto at = body.find(key); at != std::string::npos; at = body.find(key))
        body.replace(at, key.size(), ref(key == "%PG" ? page : annot));
    }
    // "%N" names the N-th body, so trees can nest by reference.
    for (auto at = body.find('%'); at != std::string::npos; at = body.find('%')) {
      // Takes all the digits, so %11 names body 11 and not body 1 followed by a 1. Indexes count
      // from 0 and must stay below the number of bodies.
      std::size_t end = at + 1;
      while (end < body.size() && isdigit(static_cast<unsigned char>(body[end]))) ++end;
      body.replace(at, end - at, ref(nums[std::stoul(body.substr(at + 1, end - at - 1))]));
    }
    b.set(nums[i], body);
  }
  // Only body 0 is a kid of the root; the others are reached through %N alone. role_map is pasted
  // in as a further key of the root dictionary.
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(nums[0]) + role_map + " >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  return run(doc, quarn_model::pages(doc), structure_rules());
}

std::vector<std::string> texts(const std::map<Rule, RuleFindings>& found, Rule rule) {
  std::vector<std::string> out;
  for (const auto& f : found.at(rule).first) out.push_back(f.text);
  return out;
}

using V = std::vector<std::string>;

TEST(StructurePass, NoTreeGivesEmptyEntries) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open(b);
  // Title gets no entry, as this pass doesn't answer it, while FiguresAltText has one with a count
  // of 0 even without a tag tree.
  auto found = run(doc, quarn_model::pages(doc), {Rule::FiguresAltText, Rule::Title});
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found.at(Rule::FiguresAltText).second, 0u);
}

TEST(StructurePass, AlternateText) {
  auto found = walk(
      {
          "<< /S /Document /Pg %PG /K [%1 %2 %3 %4 %5 %7 %8] >>",
          "<< /S /Figure /K 0 >>",                    // 1: no alt
          "<< /S /Figure /ActualText (fig) /K 1 >>",  // 2: actual text counts
          "<< /S /Figure /Alt (   ) /K 2 >>",         // 3: blank alt
          "<< /S /Figure /Alt (outer) /K [%6 3] >>",  // 4: holds 6
          "<< /S /Formula >>",                        // 5: no alt, no content
          "<< /S /Figure /Alt (inner) /K 4 >>",       // 6: nested alt
          "<< /S /Div /Alt (link) /K << /S /Link /K [<< /Type /OBJR /Obj %ANNOT >>] >> >>",  // 7
          "<< /S /Fig2 /Alt (empty) >>",  // 8: mapped, no content
      },
      " /RoleMap << /Fig2 /Fig1 /Fig1 /Figure >>");
  // The two are bodies 1 and 3: an alt of spaces counts as none, while ActualText spares body 2.
  // All inherit page 1 from the Document's /Pg.
  EXPECT_EQ(texts(found, Rule::FiguresAltText), (V{"Figure element on page 1: no alternate text",
                                                   "Figure element on page 1: no alternate text"}));
  EXPECT_EQ(
      texts(found, Rule::NestedAltText),
      (V{"Figure element on page 1: its alternate text is inside another element's and will never be read"}));
  EXPECT_EQ(texts(found, Rule::OtherElementsAltText), (V{"Formula element on page 1: no alternate text"}));
  // Body 8 is reported as a Figure because the role map is followed through two steps, Fig2 to
  // Fig1 to Figure. Body 5 has no content either, but it has no alternate text to report.
  EXPECT_EQ(texts(found, Rule::AltTextAssociated),
            (V{"Figure element on page 1: alternate text on an element with no page content"}));
  EXPECT_EQ(texts(found, Rule::AltTextHidesAnnotation),
            (V{"Div element on page 1: alternate text hides an annotation inside it"}));
  ASSERT_EQ(found.at(Rule::FiguresAltText).first.size(), 2u);
  EXPECT_TRUE(found.at(Rule::FiguresAltText).first[0].element.has_value());
}

TEST(StructurePass, Tables) {
  auto found = walk({
      "<< /S /Document /K [%1 %5 %8 %11] >>",
      // 1: header in THead; rows of 3, 3 and 2 cells
      "<< /S /Table /A << /O /Table /Summary (s) >> /K [<< /S /THead /K %2 >> %3 %4] >>",
      "<< /S /TR /K [<< /S /TH >> << /S /TH >> << /S /TH >>] >>",
      "<< /S /TR /K [<< /S /TD >> << /S /TD >> << /S /TD >>] >>",
      "<< /S /TR /K [<< /S /TD >> << /S /TD >>] >>",
      // 5: a row span covers the second row's first column; its TH sits in a Div
      "<< /S /Table /Pg %PG /K [%6 << /S /Div /K %7 >>] >>",
      "<< /S /TR /K [<< /S /TD /A << /O /Table /RowSpan 2 >> >> << /S /TD >> << /S /TD >>] >>",
      "<< /S /TR /K [<< /S /TH >> << /S /TD >>] >>",
      // 8: spans clamp: 0, -1 and 2.5 count 1, 20000 counts 10000
      "<< /S /Table /K [%9 %10] >>",
      "<< /S /TR /K [<< /S /TD /A << /ColSpan 0 >> >> << /S /TD /A << /ColSpan -1 >> >> "
      "<< /S /TD /A << /ColSpan 2.5 >> >>] >>",
      "<< /S /TR /K [<< /S /TD /A << /ColSpan 20000 >> >>] >>",
      // 11: a cell outside a row
      "<< /S /TD >>",
  });
  // The first table has rows of 3, 3 and 2 cells. In the last one the clamped spans make 1 + 1 + 1
  // = 3 columns against 10000.
  EXPECT_EQ(texts(found, Rule::TableRegularity), (V{"Table element: rows have between 2 and 3 columns",
                                                    "Table element: rows have between 3 and 10000 columns"}));
  // The table on page 1 does hold a TH, but in a row inside a Div, where it doesn't count for the
  // table. That row is the one reported under TableRows.
  EXPECT_EQ(texts(found, Rule::TableHeaders),
            (V{"Table element on page 1: no header cells (TH)", "Table element: no header cells (TH)"}));
  EXPECT_EQ(texts(found, Rule::TableSummary),
            (V{"Table element on page 1: no summary", "Table element: no summary"}));
  EXPECT_EQ(texts(found, Rule::TableRows),
            (V{"TR element on page 1: not in a Table, THead, TBody or TFoot"}));
  EXPECT_EQ(texts(found, Rule::TableCells), (V{"TD element: not in a TR"}));
}

TEST(StructurePass, ListsAndHeadings) {
  auto found = walk({
      "<< /S /Document /K [%1 %2 %3 %4 %5 %6 %7 %8] >>",
      "<< /S /L /K << /S /LI /K [<< /S /Lbl >> << /S /LBody >>] >> >>",
      "<< /S /LI >>",
      "<< /S /Note /K << /S /LBody >> >>",
      "<< /S /Div /K << /S /Lbl >> >>",
      "<< /S /H2 >>",
      "<< /S /H >>",
      "<< /S /H4 >>",
      "<< /S /H1 /K [<< /S /H2 >> << /S /H6 >>] >>",
  });
  EXPECT_EQ(texts(found, Rule::ListItems), (V{"LI element: not in an L (list)"}));
  EXPECT_EQ(texts(found, Rule::LblLBody), (V{"Lbl element: not in an LI (list item)"}));
  // The plain H neither raises a finding nor changes the level, so H4 is measured against the H2
  // before it. Going back from H4 to H1 is fine, and nested headings count in document order: H1,
  // H2, then H6, which skips levels.
  EXPECT_EQ(texts(found, Rule::HeadingNesting),
            (V{"H2 element: the first heading is an H2; headings should not skip levels",
               "H4 element: H4 follows an H2; headings should not skip levels",
               "H6 element: H6 follows an H2; headings should not skip levels"}));
}

TEST(StructurePass, CyclesAndSharedElements) {
  auto found = walk({
      "<< /S /Document /K [%1 %1 %2] >>",
      "<< /S /Figure /K [%0 %1] >>",  // refers to its ancestor and itself
      "<< /S /Sect /K [%1 %2 %0] >>",
  });
  // The Figure is referred to four times, once by itself, and still counts once. Following every
  // reference would never end, as the Document is its own descendant.
  EXPECT_EQ(found.at(Rule::FiguresAltText).second, 1u);
}

TEST(StructurePass, KeepsTheFirstTwoHundred) {
  std::string kids;
  for (int i = 0; i < 250; ++i) kids += "<< /S /Figure /Pg %PG /T (" + std::to_string(i) + ") >> ";
  PdfBuilder b;
  auto page = b.add_page("");
  auto root = b.reserve();
  // Every figure is written inline, so pages and order come from the walk alone.
  std::string body = kids;
  for (auto at = body.find("%PG"); at != std::string::npos; at = body.find("%PG"))
    body.replace(at, 3, ref(page));
  b.set(root, "<< /Type /StructTreeRoot /K << /S /Document /K [" + body + "] >> >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto found = run(doc, quarn_model::pages(doc), {Rule::FiguresAltText});
  EXPECT_EQ(found.at(Rule::FiguresAltText).second, 250u);
  EXPECT_EQ(found.at(Rule::FiguresAltText).first.size(), 200u);
  // An inline element has no object number to point at, unlike the indirect figures of the
  // AlternateText test.
  EXPECT_FALSE(found.at(Rule::FiguresAltText).first[0].element);
}

TEST(StructurePass, DeepTreesStop) {
  // A chain of Divs, one object each, with a Figure at the bottom: the walk
  // stops at depth 256.
  for (auto [levels, want] : {std::pair{200u, 1u}, std::pair{300u, 0u}}) {
    PdfBuilder b;
    b.add_page("");
    std::uint32_t below = b.add("<< /S /Figure >>");
    for (unsigned i = 0; i < levels; ++i) below = b.add("<< /S /Div /K " + ref(below) + " >>");
    auto root = b.add("<< /Type /StructTreeRoot /K " + ref(below) + " >>");
    b.add_catalog_entry("/StructTreeRoot " + ref(root));
    auto doc = open(b);
    auto found = run(doc, quarn_model::pages(doc), {Rule::FiguresAltText});
    // With 200 Divs the Figure is reached and counted; with 300 it isn't, and the pass still
    // returns an entry, with a count of 0.
    EXPECT_EQ(found.at(Rule::FiguresAltText).second, want) << levels;
  }
}

}  // namespace
}  // namespace quarn_a11y::structure
