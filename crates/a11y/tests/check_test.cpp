/*
 * Runs check() end to end on PDFs that PdfBuilder assembles in memory, and at the end on the
 * corpus files. Most tests add pages and catalog entries, open the result, pass it to check() with
 * a set of rules and perhaps a page selection, and compare the statuses or finding texts in the
 * report. Page selections are zero-based, while the finding texts count pages from 1. The tests
 * share no state, since each builds its own document.
 */
#include "quarn_a11y/check.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/tags.hpp"
#include "quarn_testkit/corpus.hpp"

namespace quarn_a11y {
namespace {

using quarn_testkit::PdfBuilder;
using testing::open;
using testing::ref;

// Options::defaults() leaves colour contrast out, so a run in which no rule is skipped has to
// insert the entries of all_rules() one by one.
Options all_rules_on() {
  Options o;
  for (Rule r : all_rules()) o.rules.insert(r);
  return o;
}

// Finding texts keep the report's order, so comparing them with a V also checks the order. The
// result is dereferenced unchecked: the report must hold an entry for the rule.
std::vector<std::string> texts(const Report& report, Rule rule) {
  std::vector<std::string> out;
  for (const auto& f : report.result(rule)->findings) out.push_back(f.text);
  return out;
}

using V = std::vector<std::string>;

TEST(Check, OneResultPerRuleInOrder) {
  PdfBuilder b;
  b.add_page("f");
  auto doc = open(b);
  auto report = check(doc, Options::defaults());
  ASSERT_EQ(report.results.size(), 32u);
  // Results are compared with all_rules() by position, so adding or moving a rule has to keep both
  // sequences in step and change the 32 used here.
  for (std::size_t i = 0; i < 32; ++i) EXPECT_EQ(report.results[i].rule, all_rules()[i]);
  EXPECT_EQ(report.result(Rule::ColorContrast)->status, Status::Skipped);
  for (Rule r : {Rule::LogicalReadingOrder, Rule::ScreenFlicker, Rule::Scripts, Rule::TimedResponses,
                 Rule::NavigationLinks})
    EXPECT_EQ(report.result(r)->status, Status::Manual);
  // Once colour contrast is chosen, its status turns from Skipped to Manual.
  EXPECT_EQ(check(doc, all_rules_on()).result(Rule::ColorContrast)->status, Status::Manual);

  Options only;
  only.rules = {Rule::Title};
  auto narrow = check(doc, only);
  // A report keeps its full length when few rules are chosen: 32 rules less the one selected
  // leaves 31 skipped.
  EXPECT_EQ(narrow.count(Status::Skipped), 31u);
  EXPECT_EQ(narrow.result(Rule::TaggedPdf)->status, Status::Skipped);
  EXPECT_TRUE(narrow.result(Rule::TaggedPdf)->findings.empty());
  // A null document gives no report at all, rather than one with failed or skipped rules.
  EXPECT_EQ(check(nullptr, only), std::nullopt);
}

TEST(Check, DocumentRulesOnAnUntaggedFile) {
  PdfBuilder b;
  b.add_page("");
  // A /Lang of three spaces counts as no language, and /Marked false is reported in the same words
  // as a missing mark would be.
  b.add_catalog_entry("/Lang (   ) /MarkInfo << /Marked false >>");
  auto doc = open(b);
  auto report = check(doc, Options::defaults());
  EXPECT_EQ(texts(report, Rule::TaggedPdf), (V{"The document has no tags (structure tree)",
                                               "The document isn't marked as tagged (MarkInfo Marked)"}));
  EXPECT_EQ(texts(report, Rule::PrimaryLanguage), (V{"No document language is set"}));
  EXPECT_EQ(texts(report, Rule::Title),
            (V{"The document has no title",
               "The window shows the file name, not the title (Initial View > Show)"}));
  // The permission, image, figure and bookmark rules pass here: the blank page has no image, there
  // is no figure element, and one page is too few to need bookmarks.
  EXPECT_EQ(report.result(Rule::PermissionFlag)->status, Status::Passed);
  EXPECT_EQ(report.result(Rule::ImageOnly)->status, Status::Passed);
  EXPECT_EQ(report.result(Rule::FiguresAltText)->status, Status::Passed);
  EXPECT_EQ(report.result(Rule::Bookmarks)->status, Status::Passed);
}

TEST(Check, DocumentRulesPass) {
  PdfBuilder b;
  b.add_page("");
  auto info = b.add("<< /Title (Report) >>");
  // /Marked points at a separate object holding true, so the tagging rule passes only if the
  // reference is resolved.
  auto marked = b.add("true");
  auto root = b.add("<< /Type /StructTreeRoot >>");
  b.add_catalog_entry("/Lang (en) /MarkInfo << /Marked " + ref(marked) + " >> /StructTreeRoot " + ref(root) +
                      " /ViewerPreferences << /DisplayDocTitle true >>");
  quarn_testkit::BuildOptions options;
  // The title sits in the information dictionary, which the trailer names, so it can't be added as
  // a catalog entry.
  options.trailer_extra = "/Info " + ref(info);
  auto doc = open(b.build(options));
  auto report = check(doc, Options::defaults());
  for (Rule r : {Rule::TaggedPdf, Rule::PrimaryLanguage, Rule::Title})
    EXPECT_EQ(report.result(r)->status, Status::Passed) << name(r);
}

TEST(Check, Bookmarks) {
  struct Case {
    int pages;
    std::string outlines;
    V want;
  };
  // The limit lies between 20 and 21 pages. Above it an outline dictionary without /First counts
  // as no bookmarks, while the presence of the key is enough, even with a null value.
  const Case cases[] = {
      {20, "", {}},
      {21, "", {"21 pages and no bookmarks"}},
      {25, "/Outlines << /Type /Outlines >>", {"25 pages and no bookmarks"}},
      {25, "/Outlines << /First null >>", {}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    for (int i = 0; i < c.pages; ++i) b.add_page("");
    if (!c.outlines.empty()) b.add_catalog_entry(c.outlines);
    auto doc = open(b);
    Options o;
    o.rules = {Rule::Bookmarks};
    o.pages = std::vector<std::size_t>{};  // no page selected: the count is still the document's
    EXPECT_EQ(texts(check(doc, o), Rule::Bookmarks), c.want) << c.pages;
  }
}

TEST(Check, PageSelectionAndImages) {
  PdfBuilder b;
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(1, '\0'));
  // Pages 1 and 2 draw only this image and page 3 is blank, so the document shows images and no
  // text.
  b.add_resources_entry(" /XObject << /Im " + ref(im) + " >>");
  b.add_page("/Im Do");
  b.add_page("q /Im Do Q");
  b.add_page("");
  auto doc = open(b);
  Options o = Options::defaults();
  auto scan = check(doc, o);
  EXPECT_EQ(texts(scan, Rule::ImageOnly),
            (V{"No page has text: the document appears to be images of pages"}));
  EXPECT_EQ(texts(scan, Rule::TaggedContent), (V{"The document isn't tagged, so none of its content is"}));
  // Index 5 lies past the three pages, so nothing is scanned and both rules pass instead of
  // reporting the document.
  o.pages = std::vector<std::size_t>{5};
  auto none = check(doc, o);
  EXPECT_EQ(none.result(Rule::ImageOnly)->status, Status::Passed);
  EXPECT_EQ(none.result(Rule::TaggedContent)->status, Status::Passed);
  // Index 7 is ignored and index 2 is the blank page. The selection holds no image, so the
  // image-only finding goes away.
  o.pages = std::vector<std::size_t>{2, 7};
  EXPECT_EQ(check(doc, o).result(Rule::ImageOnly)->status, Status::Passed);
}

TEST(Check, RepeatedPagesCountOnce) {
  PdfBuilder b;
  b.add_page("");
  b.add_page("f");
  auto root = b.add("<< /Type /StructTreeRoot >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  Options o = Options::defaults();
  // Page 2 is selected twice and out of order. Scanning it twice would report 2 items or repeat
  // the finding.
  o.pages = std::vector<std::size_t>{1, 0, 1};
  EXPECT_EQ(texts(check(doc, o), Rule::TaggedContent), (V{"Page 2: 1 untagged content item"}));
}

TEST(Check, ExhaustedBudgetNeedsAManualCheck) {
  // 50001 form draws use up the page's 50000 decodes.
  PdfBuilder b;
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(1, '\0'));
  auto fm = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "n");
  b.add_resources_entry(" /XObject << /Im " + ref(im) + " /Fm " + ref(fm) + " >>");
  // The image is drawn before the forms, so it is counted as untagged while there is still budget.
  // The form's content is only n, which paints nothing, so the forms add no items of their own.
  std::string content = "/Im Do ";
  for (int i = 0; i < 50001; ++i) content += "/Fm Do ";
  b.add_page(content);
  b.add_page("f");
  auto root = b.add("<< /Type /StructTreeRoot >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto report = check(doc, Options::defaults());
  // No text was seen, but the part of page 1 that was not read could hold some. The rule therefore
  // asks for a manual check and lists no finding; fonts on that page may have been missed in the
  // same way.
  EXPECT_EQ(report.result(Rule::ImageOnly)->status, Status::Manual);
  EXPECT_TRUE(report.result(Rule::ImageOnly)->findings.empty());
  EXPECT_EQ(report.result(Rule::CharacterEncoding)->status, Status::Manual);
  // Findings that were made stand.
  EXPECT_EQ(texts(report, Rule::TaggedContent),
            (V{"Page 1: 1 untagged content item", "Page 2: 1 untagged content item"}));
  EXPECT_EQ(report.result(Rule::TaggedContent)->status, Status::Failed);
}

TEST(Check, LongListsEndWithACount) {
  // A list stops at 200 findings, and a longer one gets a closing line: 250 annotations give 200
  // findings plus one line for the other 50, so 201. Exactly 200 need no such line.
  for (auto [count, want] : {std::pair{250, 201u}, std::pair{200, 200u}}) {
    PdfBuilder b;
    auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] >>");
    std::string annots;
    // One link object is listed over and over, and each listing counts as a finding of its own.
    for (int i = 0; i < count; ++i) annots += ref(link) + " ";
    b.add_page("", 612, 792, "/Annots [" + annots + "]");
    auto doc = open(b);
    auto report = check(doc, Options::defaults());
    auto result = report.result(Rule::TaggedAnnotations);
    ASSERT_EQ(result->findings.size(), want);
    EXPECT_EQ(result->status, Status::Failed);
    if (count == 250) {
      // The escaped bytes are the UTF-8 form of the ellipsis character. This line stands for many
      // findings, so it carries no page.
      EXPECT_EQ(result->findings.back().text, "\xE2\x80\xA6 and 50 more");
      EXPECT_FALSE(result->findings.back().page);
    }
  }
}

TEST(Check, FigureFindingsGetTheFigureBox) {
  PdfBuilder b;
  auto im = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
      std::string(1, '\0'));
  b.add_resources_entry(" /XObject << /Im " + ref(im) + " >>");
  // The matrix scales the unit square of the image to 50 by 40 and moves it to (10, 10), which
  // gives the box 10, 10, 60, 50.
  auto page = b.add_page("/Figure << /MCID 0 >> BDC q 50 0 0 40 10 10 cm /Im Do Q EMC");
  auto root = b.reserve();
  auto fig = b.add("<< /S /Figure /Pg " + ref(page) + " /K 0 >>");
  // No content on the page has MCID 1, so this figure is still reported but has no box.
  auto empty = b.add("<< /S /Figure /Pg " + ref(page) + " /K 1 >>");
  b.set(root, "<< /Type /StructTreeRoot /K [" + ref(fig) + " " + ref(empty) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root));
  auto doc = open(b);
  auto report = check(doc, Options::defaults());
  auto result = report.result(Rule::FiguresAltText);
  ASSERT_EQ(result->findings.size(), 2u);
  EXPECT_EQ(result->findings[0].element->num, fig);
  EXPECT_EQ(result->findings[0].rect, (Box{10, 10, 60, 50}));
  EXPECT_FALSE(result->findings[1].rect);
  EXPECT_EQ(result->findings[0].text, "Figure element on page 1: no alternate text");
}

TEST(Check, CorpusFilesGiveFullReports) {
  for (const auto& file : quarn_testkit::corpus_files()) {
    // Encrypted files and files that don't open are passed over, so the checks below cover only
    // documents that could be read.
    if (file.encrypted) continue;
    auto bytes = quarn_testkit::read_file(file.path);
    auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
    if (!doc) continue;
    auto report = check(*doc, all_rules_on());
    EXPECT_EQ(report.results.size(), 32u) << file.name;
    // 201 is the cap of 200 findings plus the closing count line.
    for (const auto& r : report.results) EXPECT_LE(r.findings.size(), 201u) << file.name;
    auto listed = tags::tags(*doc);
    // Only the first 20 tags of a file have their content looked up, which bounds the work on
    // heavily tagged files.
    for (std::size_t i = 0; i < listed.size() && i < 20; ++i) {
      EXPECT_TRUE(tags::tag_content(*doc, listed[i].reference.num, listed[i].reference.generation))
          << file.name;
    }
    for (const auto& f : alt::figures(*doc)) {
      if (f.rect) {
        EXPECT_LE((*f.rect)[0], (*f.rect)[2]) << file.name;
      }
    }
  }
}

}  // namespace
}  // namespace quarn_a11y
