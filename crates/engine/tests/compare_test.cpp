// Comparing documents in a session, checked against pdftotext and diff.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;
using quarn_compare::ChangeKind;
using session::Session;

// Words set ten to a line, forty lines to a page.
SharedBytes text_pdf(const std::vector<std::string>& words) {
  // The words go into PDF literal strings unescaped, so they must not contain parentheses or
  // backslashes.
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string page;
  int line = 0;
  // An empty page is not added. With exactly 400 words the loop has already flushed the page, and
  // the last call then does nothing instead of adding a blank one.
  auto flush = [&] {
    if (!page.empty()) b.add_page(page);
    page.clear();
    line = 0;
  };
  for (std::size_t i = 0; i < words.size(); i += 10) {
    std::string text;
    for (std::size_t j = i; j < std::min(words.size(), i + 10); ++j) text += (j > i ? " " : "") + words[j];
    // Baselines step down 18 points from 750, so the fortieth line sits at 750 - 18 * 39 = 48,
    // still above the bottom edge.
    page += "BT /F1 11 Tf 50 " + std::to_string(750 - 18 * line) + " Td (" + text + ") Tj ET\n";
    if (++line == 40) flush();
  }
  flush();
  return shared(b.build());
}

struct Counts {
  std::size_t replaced = 0, inserted = 0, deleted = 0;
  bool operator==(const Counts&) const = default;
};

// The hunks of diff over both files' pdftotext words, one to a line.
Counts diff_hunks(const ScratchFolder& dir, const SharedBytes& a, const SharedBytes& b) {
  const auto pa = dir.write("a.pdf", a), pb = dir.write("b.pdf", b);
  // Spaces, line breaks and form feeds all become single line breaks, and sed drops empty lines.
  // With one word to a line, a word that merely moved to another line or page is no difference to
  // diff.
  auto words = [&](const std::filesystem::path& p, const std::string& out) {
    std::system(("pdftotext '" + p.string() + "' - | tr -s ' \\n\\f' '\\n\\n\\n' | sed '/^$/d' > '" +
                 (dir.dir / out).string() + "'")
                    .c_str());
  };
  words(pa, "a.txt");
  words(pb, "b.txt");
  std::istringstream lines(shell_output("diff '" + (dir.dir / "a.txt").string() + "' '" + (dir.dir / "b.txt").string() + "'"));
  Counts c;
  // This matches the hunk headers of diff's plain format, such as "3c3" or "9a10". The word lines
  // start with "<" or ">" and the separator is "---", so they don't match. A run of neighbouring
  // changed words is one hunk and counts once.
  const std::regex hunk("^[0-9,]+([acd])[0-9,]+$");
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, hunk)) continue;
    // The older file is the first argument to diff, so "a" stands for words found in the newer
    // file alone and "d" for words found in the older file alone.
    if (m[1] == "c") ++c.replaced;
    if (m[1] == "a") ++c.inserted;
    if (m[1] == "d") ++c.deleted;
  }
  return c;
}

Counts counts(const quarn_compare::Comparison& c) {
  return {c.count(ChangeKind::Replaced), c.count(ChangeKind::Inserted), c.count(ChangeKind::Deleted)};
}

std::vector<std::string> sentence() {
  std::vector<std::string> w;
  for (const char* s : {"Every", "archive", "keeps", "its", "records", "safe", "from", "fire", "and", "flood", "while",
                        "readers", "come", "and", "go", "through", "the", "quiet", "halls", "today"})
    w.push_back(s);
  return w;
}

TEST(Compare, ThreeEditsAgreeWithDiff) {
  if (!installed("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  auto old_words = sentence(), new_words = sentence();
  new_words[2] = "guards";                            // replaced
  new_words.insert(new_words.begin() + 9, "storm");   // inserted
  new_words.erase(new_words.begin() + 17);            // deleted ("quiet")
  // The inserted word pushes later words onto the next line of the page, so this also checks that
  // a changed line layout is not reported as a change.
  const auto a = text_pdf(old_words), b = text_pdf(new_words);
  ScratchFolder dir("quarn-compare-");
  Session s;
  auto older = s.open("old.pdf", std::nullopt, a).value();
  auto newer = s.open("new.pdf", std::nullopt, b).value();
  auto c = compare::compare(s, older, newer);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(counts(*c), (Counts{1, 1, 1}));
  EXPECT_EQ(counts(*c), diff_hunks(dir, a, b));
  EXPECT_EQ(c->old_words, 20u);

  auto same = compare::compare(s, older, older);
  ASSERT_TRUE(same);
  EXPECT_TRUE(same->changes.empty());
  auto visual = compare::compare_visual(s, older, older, 72);
  ASSERT_TRUE(visual);
  EXPECT_TRUE(visual->empty());
  // The comparison is asked for at 300 dpi but, as the test of visual regions below expects, works
  // at no more than 150.
  auto differs = compare::compare_visual(s, older, newer, 300);
  ASSERT_TRUE(differs);
  EXPECT_FALSE(differs->empty());

  auto report = compare::compare_report_of(s, older, newer, {});
  ASSERT_TRUE(report) << report.error().message();
  const std::string text = shell_output("pdftotext '" + dir.write("report.pdf", *report).string() + "' -");
  EXPECT_TRUE(text.starts_with("Compare Report")) << text;
  EXPECT_NE(text.find("3 changes: 1 replaced, 1 inserted, 1 deleted."), std::string::npos) << text;

  auto marked = compare::mark_differences_of(s, older, newer, {});
  ASSERT_TRUE(marked) << marked.error().message();
  // There is one mark for each change: two highlights and one text note, counted in the saved file
  // below. A deleted word has no box in the newer document that a highlight could cover.
  EXPECT_EQ(*marked, 3u);
  EXPECT_EQ(s.get(newer)->undo_label(), "Mark differences");
  // The highlight of the replaced word lies over the box pdftotext gives it.
  auto marked_bytes = s.save_bytes(newer);
  ASSERT_TRUE(marked_bytes);
  const auto marked_path = dir.write("marked.pdf", *marked_bytes);
  const std::string boxes = shell_output("pdftotext -bbox '" + marked_path.string() + "' -");
  std::smatch box;
  ASSERT_TRUE(std::regex_search(boxes, box,
                                std::regex("xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">guards<")));
  const std::string json = shell_output("qpdf --json --json-stream-data=none '" + marked_path.string() + "'");
  std::smatch quad;
  // The three captures are the first point's x and y and the second point's x in the first
  // /QuadPoints of the file. They are compared with the left edge, the height range and the right
  // edge of the box around "guards".
  ASSERT_TRUE(std::regex_search(json, quad, std::regex("\"/QuadPoints\": \\[\\s*([-0-9.]+),\\s*([-0-9.]+),\\s*([-0-9.]+)")));
  EXPECT_NEAR(std::stod(quad[1]), std::stod(box[1]), 1.5);
  EXPECT_NEAR(std::stod(quad[3]), std::stod(box[3]), 1.5);
  // pdftotext measures y downwards from the top of the page, while /QuadPoints uses user space
  // with y upwards, so the values are turned over at the page height of 792.
  const double top = 792 - std::stod(box[2]), bottom = 792 - std::stod(box[4]);
  EXPECT_GE(std::stod(quad[2]), bottom);
  EXPECT_LE(std::stod(quad[2]), top + 3);
  EXPECT_EQ(count_of(json, "/Subtype\": \"/Highlight\""), 2u);
  EXPECT_EQ(count_of(json, "/Subtype\": \"/Text\""), 1u);
  // Nothing on a page no change lies on: nothing added.
  auto none = compare::mark_differences_of(s, older, newer, {5});
  ASSERT_TRUE(none);
  // A page list that matches no change is a success with a count of 0, not an error, whereas the
  // empty list above left out no change.
  EXPECT_EQ(*none, 0u);

  EXPECT_FALSE(compare::compare(s, older, doc_state::DocId{9999}));
}

// One word taken out of each of twelve lines: twelve deletions, each
// anchored at the word after it in the newer file, as diff counts them.
TEST(Compare, AWordRemovedFromEachOfTwelveLinesIsTwelveDeletions) {
  if (!installed("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  std::vector<std::string> old_words;
  // The twenty-word sentence repeated six times fills twelve lines of ten, so many words occur
  // more than once and a deletion must be placed by its surroundings.
  for (int i = 0; i < 120; ++i) old_words.push_back(sentence()[std::size_t(i) % 20]);
  auto new_words = old_words;
  std::vector<std::string> removed;
  for (int line = 11; line >= 0; --line) {
    const std::size_t at = std::size_t(line) * 10 + 3 + std::size_t(line) % 4;
    removed.insert(removed.begin(), new_words[at]);
    new_words.erase(new_words.begin() + static_cast<std::ptrdiff_t>(at));
  }
  const auto a = text_pdf(old_words), b = text_pdf(new_words);
  ScratchFolder dir("quarn-compare-lines-");
  Session s;
  auto older = s.open("old.pdf", std::nullopt, a).value();
  auto newer = s.open("new.pdf", std::nullopt, b).value();
  auto c = compare::compare(s, older, newer);
  ASSERT_TRUE(c) << c.error().message();
  EXPECT_EQ(counts(*c), (Counts{0, 0, 12}));
  EXPECT_EQ(counts(*c), diff_hunks(dir, a, b));
  ASSERT_EQ(c->changes.size(), 12u);
  for (std::size_t i = 0; i < 12; ++i) {
    EXPECT_EQ(c->changes[i].old_side.text, removed[i]) << i;
    // A deletion has no words on the newer side, so the position there has to be set for the
    // change to be placed at all.
    EXPECT_TRUE(c->changes[i].new_side.at) << i;
  }
}

TEST(Compare, FortyEditsInFiveThousandWords) {
  if (!installed("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  std::vector<std::string> old_words;
  // Each word is unique, for example i = 1000 gives "w3x1", so there is one clear way to line up
  // the two files and the hunk count is well defined.
  for (int i = 0; i < 5000; ++i) old_words.push_back("w" + std::to_string(i % 997) + "x" + std::to_string(i / 997));
  auto new_words = old_words;
  // Edits run from the back so that an insertion or deletion does not shift the positions still to
  // come. They lie 120 words apart, the last at 39 * 120 + 11 = 4691, so no two merge into one
  // hunk: 14 replacements, 13 insertions and 13 deletions.
  for (int e = 39; e >= 0; --e) {
    const std::size_t at = std::size_t(e) * 120 + 11;
    if (e % 3 == 0) new_words[at] = "changed" + std::to_string(e);
    if (e % 3 == 1) new_words.insert(new_words.begin() + at, "added" + std::to_string(e));
    if (e % 3 == 2) new_words.erase(new_words.begin() + at);
  }
  const auto a = text_pdf(old_words), b = text_pdf(new_words);
  ScratchFolder dir("quarn-compare-big-");
  Session s;
  auto older = s.open("old.pdf", std::nullopt, a).value();
  auto newer = s.open("new.pdf", std::nullopt, b).value();
  auto c = compare::compare(s, older, newer);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->changes.size(), 40u);
  EXPECT_EQ(counts(*c), diff_hunks(dir, a, b));
}

// Pages of one size, the first turned a quarter clockwise, each with its
// own content.
SharedBytes turned_pdf(const std::vector<std::string>& contents) {
  quarn_testkit::PdfBuilder b;
  for (std::size_t i = 0; i < contents.size(); ++i) b.add_page(contents[i], 612, 792, i == 0 ? "/Rotate 90" : "");
  return shared(b.build());
}

TEST(Compare, VisualRegionsLieInTheNewerPagesUserSpace) {
  // A square in the bottom-left corner of the unrotated page shows in the
  // top-left corner of the page as displayed; the newer document's two
  // extra pages have no counterpart and are not compared.
  const std::string square = "0 0 40 40 re f\n";
  const std::string blot = "200 200 200 200 re f\n";
  const auto older = turned_pdf({"", "", ""});
  // The last two pages have visible content on purpose: if they were compared with nothing,
  // regions with page 3 or 4 would turn up below.
  const auto newer = turned_pdf({square, "", "", blot, blot});
  Session s;
  auto a = s.open("old.pdf", std::nullopt, older).value();
  auto b = s.open("new.pdf", std::nullopt, newer).value();
  // Regions are whole 8-pixel cells of the render, at 18 to 150 dpi.
  for (auto [dpi, used] : {std::pair{10.0f, 18.0}, {72.0f, 72.0}, {300.0f, 150.0}}) {
    SCOPED_TRACE(dpi);
    // A cell of 8 pixels is 8 * 72 / used points wide, so a region may reach that far past the
    // square's edge at 40, plus 1 for rounding. The bound is 73 at 18 dpi, 49 at 72 and 44.84 at
    // 150.
    const double far = 40 + 8 * 72 / used + 1;
    auto regions = compare::compare_visual(s, a, b, dpi);
    ASSERT_TRUE(regions) << regions.error().message();
    ASSERT_FALSE(regions->empty());
    for (const auto& [page, r] : *regions) {
      // The square on the turned first page is the one difference among the three pages both
      // documents have.
      EXPECT_EQ(page, 0u);
      EXPECT_LE(r.x0, r.x1);
      EXPECT_LE(r.y0, r.y1);
      EXPECT_GE(r.x0, -1);
      EXPECT_GE(r.y0, -1);
      EXPECT_LE(r.x1, far);
      EXPECT_LE(r.y1, far);
    }
  }
  // An unknown document gives an error, which differs from a successful result without regions.
  EXPECT_FALSE(compare::compare_visual(s, a, doc_state::DocId{9999}, 72));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
