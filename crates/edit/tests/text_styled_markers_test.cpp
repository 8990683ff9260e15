/*
 * Checks how a paragraph is rewritten inside existing page content and marked so that the reader
 * finds it again. untouched_rows says which rows can stay, rewrite_anchor picks the line to write
 * at and the operators to remove, paragraph_marker gives the range to enclose, and
 * splice_with_marker turns these into new stream text. They share operator indices into one parsed
 * content, so lines, joined content and operators must come from the same page. The last test runs
 * the chain and reads the result back as blocks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/regions/markers.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using namespace quarn_edit::text::regions::styled;
using quarn_content::Op;

namespace {

// A one-stream page read the way the rewrite reads it: its lines, its
// joined content and its operators.
struct Page {
  std::vector<TextLine> lines;
  quarn_content::Pieces joined;
  std::vector<Op> ops;

  explicit Page(const std::string& content) : Page(std::vector<std::string>{content}) {}
  // The list must not be empty, as the page is first made from its front stream. With several
  // streams the page object is then replaced by one whose Contents is an array of references to
  // them.
  explicit Page(const std::vector<std::string>& streams) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    const std::uint32_t page = b.add_page(streams.front());
    if (streams.size() > 1) {
      std::string refs;
      for (const auto& s : streams) refs += std::to_string(b.add_stream("", s)) + " 0 R ";
      b.set(page, "<< /Type /Page /Parent " + std::to_string(b.pages_object()) +
                      " 0 R /MediaBox [0 0 612 792] /Contents [" + refs + "] >>");
    }
    auto doc = text_fixture::open(b.build());
    lines = *lines::text_lines(doc, 0);
    // Joined from the same strings the document was built from, so that the operator indices
    // stored in the lines fit positions in ops.
    joined = quarn_content::Pieces::join(streams);
    ops = joined.parse().ops;
  }

  // Returns the first line with this text, so repeated texts need an index instead. A miss marks
  // the test as failed but returns 0 and lets it run on.
  std::size_t line_of(std::string_view text) const {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (lines[i].text == text) return i;
    ADD_FAILURE() << "no line " << text;
    return 0;
  }
  // Counts from 0, so op_of("Tj", 2) is the third Tj. The countdown sits after the name test and
  // && stops early, so operators with other names do not use it up.
  std::size_t op_of(std::string_view name, std::size_t nth = 0) const {
    for (std::size_t i = 0; i < ops.size(); ++i)
      if (ops[i].name == name && nth-- == 0) return i;
    ADD_FAILURE() << "no operator " << name;
    return 0;
  }
};

// Row and line feed counts are given separately so that a test can make them disagree, as "fewer
// line feeds than rows" does.
blocks::TextBlock block_of(std::string editor_text, std::size_t rows) {
  blocks::TextBlock b;
  b.editor_text = std::move(editor_text);
  for (std::size_t i = 0; i < rows; ++i) b.rows.push_back({i});
  return b;
}

std::string written(const std::vector<Op>& ops) {
  auto bytes = quarn_content::serialize_ops(ops);
  return std::string(bytes.begin(), bytes.end());
}

// Counts matches that do not overlap, as the search resumes after the last one. The needle must
// not be empty, or the search would stay in place.
std::size_t count(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (auto at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + needle.size()))
    ++n;
  return n;
}

}  // namespace

// A row stays when the same row of the old block has the same text and that text lies in the
// unchanged start or the unchanged tail. If the old block's line feeds do not fit its row count,
// no row can be matched and none is kept. An empty row and a range running past the text are not
// kept either.
TEST(UntouchedRows, KeepsRowsWhoseTextStaysInPlace) {
  using Rows = std::vector<std::pair<std::size_t, std::size_t>>;
  using Flags = std::vector<bool>;
  struct Case {
    const char* name;
    blocks::TextBlock block;
    std::string text;
    // Half-open ranges in the new text, counted in characters and not bytes: the accented first
    // row of the multi-byte case is five bytes long but has the range 0 to 3, and the next row
    // starts at 4, after the line feed.
    Rows rows;
    Flags want;
  };
  const Case cases[] = {
      {"last word edited",
       block_of("Alpha\nBeta\nGamma", 3),
       "Alpha\nBeta\nGammas",
       {{0, 5}, {6, 10}, {11, 17}},
       {true, true, false}},
      // Only the changed row goes; the rows after it are the unchanged tail.
      {"first character edited",
       block_of("Alpha\nBeta\nGamma", 3),
       "Xlpha\nBeta\nGamma",
       {{0, 5}, {6, 10}, {11, 16}},
       {false, true, true}},
      // An insertion shifts the rows after it: none is where it was.
      {"row shifted",
       block_of("Alpha\nBeta\nGamma", 3),
       "Alpha\nBeta\nGamma",
       {{0, 5}, {5, 10}, {11, 16}},
       {true, false, true}},
      // Rows are matched by index: Gamma is new row 1 but old row 2.
      {"rows joined",
       block_of("Alpha\nBeta\nGamma", 3),
       "Alpha Beta\nGamma",
       {{0, 10}, {11, 16}},
       {false, false}},
      {"fewer line feeds than rows",
       block_of("Alpha Beta\nGamma", 3),
       "Alpha Beta\nGamma",
       {{0, 10}, {11, 16}},
       {false, false}},
      {"empty row", block_of("A\n\nB", 3), "A\n\nB", {{0, 1}, {2, 2}, {3, 4}}, {true, false, true}},
      {"row past the text", block_of("A\nB", 2), "A\nB", {{0, 1}, {2, 9}}, {true, false}},
      {"more rows than old lines",
       block_of("A\nB", 2),
       "A\nB\nC",
       {{0, 1}, {2, 3}, {4, 5}},
       {true, true, false}},
      {"multi-byte characters",
       block_of("\xC3\xA9t\xC3\xA9\nhiver", 2),
       "\xC3\xA9t\xC3\xA9\nhivers",
       {{0, 3}, {4, 10}},
       {true, false}},
  };
  for (const auto& c : cases) EXPECT_EQ(untouched_rows(c.block, c.text, c.rows), c.want) << c.name;
}

// New text goes in at the last changed row, and the shows of the other changed rows are removed
// with it. The flags are both input and output: the function clears them when it decides that the
// paragraph must be rewritten whole.
TEST(RewriteAnchor, RewritesTheChangedRowsAtTheLastOfThem) {
  const Page page("BT /F1 10 Tf 72 700 Td (Alpha) Tj 0 -12 Td (Beta) Tj 0 -12 Td (Gamma) Tj ET");
  const std::vector<std::size_t> paragraph{page.line_of("Alpha"), page.line_of("Beta"),
                                           page.line_of("Gamma")};
  const std::size_t gamma = page.op_of("Tj", 2);

  std::vector<bool> flags{true, true, false};
  auto kept =
      rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops, {paragraph[0], paragraph[1]}, flags);
  EXPECT_EQ(flags, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(kept.line.text, "Gamma");
  EXPECT_EQ(kept.removed, std::set<std::size_t>{gamma});
  EXPECT_EQ(kept.first_show, gamma);
  // Alpha and Beta stay shown before Gamma inside the same text object.
  EXPECT_TRUE(kept.shows_before);

  flags = {false, false, false};
  auto whole = rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops, {}, flags);
  EXPECT_EQ(whole.line.text, "Gamma");
  EXPECT_EQ(whole.removed, (std::set<std::size_t>{page.op_of("Tj", 0), page.op_of("Tj", 1), gamma}));
  EXPECT_FALSE(whole.shows_before);

  // Every row kept leaves nothing to rewrite: the paragraph goes whole.
  flags = {true, true, true};
  // The request to keep all three rows is overruled, so callers must read the flags again after
  // the call instead of relying on what they passed in.
  auto all = rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops,
                            {paragraph.begin(), paragraph.end()}, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(all.removed.size(), 3u);
}

// The quote operator moves to the next line as well as showing text, so removing one would also
// take away a move that later lines build on. Alpha was flagged as kept, yet its flag is cleared
// and its show is removed along with the others.
TEST(RewriteAnchor, QuoteOperatorsRewriteTheWholeParagraph) {
  const Page page("BT /F1 10 Tf 12 TL 72 700 Td (Alpha) Tj (Beta) ' (Gamma) ' ET");
  ASSERT_EQ(page.lines.size(), 3u);
  const std::vector<std::size_t> paragraph{0, 1, 2};
  std::vector<bool> flags{true, false, false};
  auto anchor = rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops, {0}, flags);
  EXPECT_EQ(flags, (std::vector<bool>{false, false, false}));
  EXPECT_EQ(anchor.removed.size(), 3u);
  EXPECT_EQ(anchor.line.text, "Gamma");
}

TEST(RewriteAnchor, CoincidentCopiesGoWithTheRewrittenLine) {
  // A bold effect: Beta drawn twice at the same place, once outside the paragraph.
  const Page page(
      "BT /F1 10 Tf 72 700 Td (Alpha) Tj 0 -12 Td (Beta) Tj ET "
      "BT /F1 10 Tf 72.2 688 Td (Beta) Tj ET");
  ASSERT_EQ(page.lines.size(), 3u);
  std::vector<bool> flags{true, false};
  auto anchor =
      rewrite_anchor(std::vector<std::size_t>{0, 1}, page.lines, page.lines[0], page.ops, {0}, flags);
  // The third Tj belongs to a line that the paragraph does not list. It lies 0.2 points from the
  // rewritten Beta, and if it stayed, the old word would still show under the new text.
  EXPECT_EQ(anchor.removed, (std::set<std::size_t>{page.op_of("Tj", 1), page.op_of("Tj", 2)}));
  EXPECT_TRUE(flags[0]);
}

TEST(RewriteAnchor, KeptRowsKeepTheirOperatorsEvenWhereTheyCoincide) {
  // Two rows of the paragraph drawn over each other; the first one stays.
  const Page page("BT /F1 10 Tf 72 700 Td (Beta) Tj ET BT /F1 10 Tf 72.2 700 Td (Beta) Tj ET");
  ASSERT_EQ(page.lines.size(), 2u);
  std::vector<bool> flags{true, false};
  auto anchor =
      rewrite_anchor(std::vector<std::size_t>{0, 1}, page.lines, page.lines[0], page.ops, {0}, flags);
  // The first Tj coincides with the rewritten line too, but it belongs to a kept row, and that
  // takes precedence over removing copies.
  EXPECT_EQ(anchor.removed, std::set<std::size_t>{page.op_of("Tj", 1)});
  EXPECT_TRUE(flags[0]);
}

// A marked-content pair has to open and close on the same side of BT and ET. A paragraph with its
// own text object is enclosed from BT to ET. One that shares its object is enclosed inside it,
// from its own Tj up to the foreign Tj, which takes in the Td between them. Content already inside
// a /P sequence gets no second marker.
TEST(ParagraphMarker, EnclosesTheParagraphWithoutBreakingTextObjects) {
  struct Case {
    const char* name;
    const char* content;
    const char* paragraph;                                      // the paragraph's one line
    std::optional<std::pair<std::string, std::string>> around;  // first and last operator enclosed
  };
  const Case cases[] = {
      {"own text object", "BT /F1 10 Tf 72 700 Td (Foreign) Tj ET BT /F1 10 Tf 72 600 Td (Para) Tj ET q Q",
       "Para", std::pair{"BT", "ET"}},
      {"foreign text follows in the object", "BT /F1 10 Tf 72 700 Td (Para) Tj 0 -30 Td (Foreign) Tj ET",
       "Para", std::pair{"Tj", "Td"}},
      {"foreign text opens the object", "BT /F1 10 Tf 72 700 Td (Foreign) Tj 0 -30 Td (Para) Tj ET", "Para",
       std::pair{"Tj", "Tj"}},
      {"already marked",
       "/P BMC BT /F1 10 Tf 72 700 Td (Para) Tj ET EMC BT /F1 10 Tf 72 600 Td (Foreign) Tj ET", "Para",
       std::nullopt},
  };
  for (const auto& c : cases) {
    const Page page(c.content);
    const std::vector<std::size_t> paragraph{page.line_of(c.paragraph)};
    auto marker = paragraph_marker(paragraph, page.lines, page.ops);
    ASSERT_EQ(marker.has_value(), c.around.has_value()) << c.name;
    if (!marker) continue;
    // The range is half-open and must not be empty, since end - 1 is used below as the last
    // operator enclosed.
    ASSERT_LT(marker->start, marker->end) << c.name;
    EXPECT_EQ(page.ops[marker->start].name, c.around->first) << c.name;
    EXPECT_EQ(page.ops[marker->end - 1].name, c.around->second) << c.name;
  }
}

TEST(SpliceWithMarker, WritesMarkersRemovalsAndNewOperators) {
  using V = std::vector<std::string>;
  {
    // The last text object of the page: the marker closes at the content's end.
    const Page page("BT /F1 10 Tf 72 700 Td (Para) Tj ET");
    auto marker = paragraph_marker(std::vector<std::size_t>{0}, page.lines, page.ops);
    // The object has the five operators BT, Tf, Td, Tj and ET, so the end is 5, one past the last.
    // There is no operator there to write EMC before, so it goes at the end of the content.
    ASSERT_EQ(marker, (MarkerRange{0, page.ops.size()}));
    const std::size_t tj = page.op_of("Tj");
    auto out = splice_with_marker(page.joined, page.ops, marker, tj, text_fixture::ops_of("(New) Tj"), {tj});
    EXPECT_EQ(out, V{"/P BMC\nBT /F1 10 Tf 72 700 Td (New) Tj\n ET\nEMC\n"});
  }
  {
    // The paragraph continues into foreign text in its object.
    const Page page("BT /F1 10 Tf 72 700 Td (Para) Tj 0 -30 Td (Foreign) Tj ET");
    auto marker = paragraph_marker(std::vector<std::size_t>{page.line_of("Para")}, page.lines, page.ops);
    const std::size_t tj = page.op_of("Tj");
    // The range opens at the same Tj that is replaced, so BMC has to come out ahead of the new
    // operator. EMC is written before the foreign Tj, after the Td that positions it.
    auto out = splice_with_marker(page.joined, page.ops, marker, tj, text_fixture::ops_of("(New) Tj"), {tj});
    EXPECT_EQ(out, V{"BT /F1 10 Tf 72 700 Td /P BMC\n(New) Tj\n 0 -30 Td EMC\n(Foreign) Tj ET"});
  }
  struct Case {
    const char* name;
    V streams;
    std::size_t insert_at;  // SIZE_MAX: far past the content
    V want;
  };
  // An index equal to the operator count, or far beyond it, means the end of the last stream. A
  // line feed is put in first unless the content already ends with one, so that the new operator
  // does not run into Q.
  const Case cases[] = {
      {"after a closing Q", {"q BT ET Q"}, 4, {"q BT ET Q\n0 g\n"}},
      {"after a line feed", {"q BT ET Q\n"}, 4, {"q BT ET Q\n0 g\n"}},
      {"end of the last of several streams", {"q", "Q"}, 2, {"q", "Q\n0 g\n"}},
      {"past the end still written", {"q Q"}, SIZE_MAX, {"q Q\n0 g\n"}},
      {"before an operator", {"q Q"}, 1, {"q 0 g\nQ"}},
  };
  for (const auto& c : cases) {
    auto joined = quarn_content::Pieces::join(c.streams);
    auto ops = joined.parse().ops;
    EXPECT_EQ(splice_with_marker(joined, ops, std::nullopt, c.insert_at, text_fixture::ops_of("0 g"), {}),
              c.want)
        << c.name;
  }
}

// The /Span sequences do not count as an existing paragraph marker, so a /P pair is still added
// and both counts come to 10002. Para is flagged as kept and must survive, while More is replaced.
TEST(SpliceWithMarker, DeeplyNestedMarkedContentStaysBalanced) {
  // Ten thousand and one open sequences around the paragraph: nothing here
  // limits nesting, and the one pair the splice adds stays balanced.
  constexpr std::size_t kDepth = 10001;
  std::string content;
  for (std::size_t i = 0; i < kDepth; ++i) content += "/Span BMC ";
  content += "BT /F1 10 Tf 72 700 Td (Para) Tj 0 -12 Td (More) Tj ET";
  for (std::size_t i = 0; i < kDepth; ++i) content += " EMC";
  const Page page(content);
  ASSERT_EQ(page.lines.size(), 2u);
  const std::vector<std::size_t> paragraph{0, 1};
  std::vector<bool> flags{true, false};
  auto anchor = rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops, {0}, flags);
  auto marker = paragraph_marker(paragraph, page.lines, page.ops);
  ASSERT_TRUE(marker);
  auto out = splice_with_marker(page.joined, page.ops, marker, anchor.first_show,
                                text_fixture::ops_of("(New) Tj"), anchor.removed);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(count(out[0], "BMC"), kDepth + 1);
  EXPECT_EQ(count(out[0], "EMC"), kDepth + 1);
  EXPECT_NE(out[0].find("(Para) Tj"), std::string::npos);
  EXPECT_NE(out[0].find("(New) Tj"), std::string::npos);
  EXPECT_EQ(out[0].find("(More)"), std::string::npos);
}

// A soft break records how many spaces were dropped at it: row 1 finds 3 at its index. Row 2 is
// soft but has no entry, so 1 is written. A row beyond the flags counts as a hard break.
TEST(RowBreakMarkers, SoftBreaksCountTheirDroppedSpaces) {
  const std::vector<bool> soft{false, true, true, false};
  const std::vector<std::size_t> dropped{0, 3};
  struct Case {
    std::size_t row;
    const char* want;
  };
  const Case cases[] = {
      {0, "/TQHard BMC\nEMC\n"},          {1, "/TQSoft <</N 3>> BDC\nEMC\n"},
      {2, "/TQSoft <</N 1>> BDC\nEMC\n"},                             // no count recorded
      {3, "/TQHard BMC\nEMC\n"},          {9, "/TQHard BMC\nEMC\n"},  // past the flags
  };
  for (const auto& c : cases) {
    std::vector<Op> out;
    push_row_break_marker(out, soft, dropped, c.row);
    EXPECT_EQ(written(out), c.want) << c.row;
  }
  std::vector<Op> out;
  // Casting -1 gives the largest size_t, which does not fit a signed 64-bit PDF integer, so the
  // count is capped at that type's maximum instead of turning negative.
  push_row_break_marker(out, {true}, std::vector<std::size_t>{static_cast<std::size_t>(-1)}, 0);
  EXPECT_EQ(written(out), "/TQSoft <</N 9223372036854775807>> BDC\nEMC\n");
}

TEST(RowBreakMarkers, WholeParagraphMarkerOnlyWhenAsked) {
  std::vector<Op> out;
  push_whole_paragraph_marker(out, false, "BMC");
  EXPECT_TRUE(out.empty());
  push_whole_paragraph_marker(out, true, "BMC");
  push_whole_paragraph_marker(out, true, "EMC");
  EXPECT_EQ(written(out), "/P BMC\nEMC\n");
}

// What the markers are for: the reader finds the rewritten paragraph again,
// its rows joined at soft breaks and split at hard ones.
TEST(ParagraphMarkers, ReaderFindsTheRewrittenParagraph) {
  const std::string original =
      "BT /F1 10 Tf 72 700 Td (Alpha) Tj 0 -12 Td (Beta) Tj ET "
      "BT /F1 10 Tf 300 400 Td (Other) Tj ET";
  // The break stands before its row, so the first row has None when the paragraph is replaced
  // whole, but Hard in the second case, where it follows the kept Alpha.
  enum Break { None, Hard, Soft };
  struct Row {
    const char* text;
    Break before;
  };
  struct Case {
    const char* name;
    bool keep_first;  // the first row stays as it was
    std::vector<Row> rows;
    const char* want;
  };
  const Case cases[] = {
      {"whole paragraph",
       false,
       {{"Alpha beta", None}, {"gamma", Hard}, {"delta", Soft}},
       "Alpha beta\ngamma delta"},
      {"in place", true, {{"beta", Hard}, {"gamma", Soft}}, "Alpha\nbeta gamma"},
  };
  for (const auto& c : cases) {
    auto doc = text_fixture::doc_with({original});
    // Read from the same content as doc, so the indices found here hold for the document that is
    // rewritten below.
    const Page page(original);
    const std::vector<std::size_t> paragraph{page.line_of("Alpha"), page.line_of("Beta")};
    std::vector<bool> flags{c.keep_first, false};
    std::set<std::size_t> kept;
    if (c.keep_first) kept.insert(paragraph[0]);
    auto anchor = rewrite_anchor(paragraph, page.lines, page.lines[0], page.ops, kept, flags);
    // Read after rewrite_anchor, because the call may clear the flag of the first row and so turn
    // the edit into a whole rewrite.
    const bool whole = !flags[0];
    EXPECT_EQ(anchor.shows_before, c.keep_first) << c.name;

    // The new rows the way the rewrite writes them, one text object each.
    std::vector<Op> out;
    // The insertion point lies inside the text object that still shows Alpha, and text objects
    // cannot nest. ET closes that object before the new rows, which bring their own BT and ET, and
    // the BT added after them gives the old closing ET its partner.
    if (anchor.shows_before) out.push_back(Op::make("ET", {}));
    push_whole_paragraph_marker(out, whole, "BMC");
    // Alpha keeps 700, so the new rows start one 12 point step lower, where Beta was.
    double y = c.keep_first ? 688 : 700;
    for (const auto& row : c.rows) {
      if (row.before != None)
        push_row_break_marker(out, {row.before == Soft}, std::vector<std::size_t>{1}, 0);
      auto shown = text_fixture::ops_of("BT /F1 10 Tf 1 0 0 1 72 " + std::to_string(y) + " Tm (" + row.text +
                                        ") Tj ET");
      out.insert(out.end(), shown.begin(), shown.end());
      y -= 12;
    }
    push_whole_paragraph_marker(out, whole, "EMC");
    if (anchor.shows_before) out.push_back(Op::make("BT", {}));

    // A whole rewrite already carries its /P pair in out, and a second range would mark the
    // paragraph twice. When a row is kept, the pair has to enclose that old row as well as the new
    // ones, which only the splice can do.
    const ParagraphMarker marker = whole ? std::nullopt : paragraph_marker(paragraph, page.lines, page.ops);
    EXPECT_EQ(marker.has_value(), c.keep_first) << c.name;
    // With kept text ahead, the new rows replace the first removed show in place. Otherwise they
    // go before the old text object, since rows with their own BT must not land inside it.
    const std::size_t at = anchor.shows_before ? anchor.first_show : anchor.line.object_op;
    auto bodies = splice_with_marker(page.joined, page.ops, marker, at, std::move(out), anchor.removed);

    auto pdf = lines::page_dict(doc, 0);
    auto streams = lines::content_streams(doc, pdf->dict);
    const auto contents = lines::rewritten_contents(doc, *streams, bodies);
    ASSERT_TRUE(doc.update_dict(pdf->id.num, pdf->id.generation,
                                [&](quarn_cos::object::Dict& d) { d.set("Contents", contents); }));

    auto blocks = blocks::text_blocks(doc, 0);
    ASSERT_TRUE(blocks) << c.name;
    std::vector<std::string> flows;
    for (const auto& b : *blocks) flows.push_back(b.flow_text);
    // Exactly one block must read as the whole paragraph: a lost marker could split it, and a
    // leftover old row would change its text. The soft break comes back as a single space,
    // matching the count of 1 written above.
    EXPECT_EQ(std::count(flows.begin(), flows.end(), std::string(c.want)), 1)
        << c.name << ": " << testing::PrintToString(flows) << "\n"
        << bodies[0];
    EXPECT_EQ(std::count(flows.begin(), flows.end(), std::string("Other")), 1) << c.name;
  }
}

}  // namespace QUARN_TEST_FILE
