/*
 * Edits page content through splice and clear_block and checks that bytes outside the edit
 * survive. Splicing works on operator indices in the joined streams and hands back one string per
 * stream. Clearing a block swaps its shown strings for TJ shifts of the same advance, so later
 * text stays where it was, and also removes copies drawn at the same place, which coincident_ops
 * finds. A refused clear leaves the content as it was.
 */
#include <gtest/gtest.h>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_content::Op;
using text_fixture::ops_of;

namespace {

using Choices = std::map<std::size_t, lines::SpliceChoice>;

// An index without an entry gets a default choice, which leaves that operator's bytes alone. Found
// choices are moved out, so a second request for the same index must not be relied on.
std::vector<std::string> spliced(const std::vector<std::string>& streams, Choices choices) {
  auto joined = quarn_content::Pieces::join(streams);
  auto ops = joined.parse().ops;
  return lines::splice(joined, ops, [&](std::size_t i) {
    auto it = choices.find(i);
    return it == choices.end() ? lines::SpliceChoice{} : std::move(it->second);
  });
}

std::string page_content(const quarn_cos::document::Document& doc) {
  auto page = lines::page_dict(doc, 0);
  auto streams = lines::content_streams(doc, page->dict);
  std::string out;
  for (const auto& s : *streams) out += std::string(s.second.begin(), s.second.end());
  return out;
}

std::vector<std::string> line_texts(const quarn_cos::document::Document& doc) {
  std::vector<std::string> out;
  auto read = lines::text_lines(doc, 0);
  for (const auto& l : *read) out.push_back(l.text);
  return out;
}

}  // namespace

// Indices count operators from 0 across the streams, so Tj is 3 after q, BT and Tf, and 2 in {"q",
// "Q"} means the end of the content. The flag says whether the operator itself goes. In the third
// case a line feed is put before the new operator because nothing separates BT from the string.
TEST(Splice, OnlyTheEditedBytesChange) {
  using V = std::vector<std::string>;
  EXPECT_EQ(spliced({"q BT /F1 9 Tf (A) Tj ET Q"}, {{3, {ops_of("(B) Tj"), true}}}), V{"q BT /F1 9 Tf (B) Tj\n ET Q"});
  EXPECT_EQ(spliced({"q BT /F1 9 Tf (A) Tj  ET Q"}, {{3, {{}, true}}}), V{"q BT /F1 9 Tf   ET Q"});
  EXPECT_EQ(spliced({"BT(A)Tj ET"}, {{1, {ops_of("0 g"), false}}}), V{"BT\n0 g\n(A)Tj ET"});
  EXPECT_EQ(spliced({"q", "Q"}, {{2, {ops_of("0 g"), false}}}), (V{"q", "Q\n0 g\n"}));
  EXPECT_EQ(spliced({"q", "BT ET", "Q"}, {{1, {ops_of("BT"), true}}}), (V{"q", "BT\n ET", "Q"}));
  EXPECT_EQ(spliced({"q % note\n", "Q"}, {}), (V{"q % note\n", "Q"}));
}

// The shift is the advance divided by the size, times 1000: 22.78 / 10 gives -2278. The double
// quote case adds five character spacings of 1 point, so 27.78 gives -2778. In the last case l is
// 6.66 points wide at size 30, plus 3.34 spacing makes 10, and 10 / 30 gives -333.3333. Horizontal
// scaling stretches the shift too, so it drops out.
TEST(ClearBlock, MovesReplaceTheClearedStrings) {
  struct Case {
    const char* name;
    const char* content;
    const char* replacement;
  };
  // "Hello" is 22.78 points wide in 10 pt Helvetica.
  const Case cases[] = {
      {"show", "BT /F1 10 Tf 100 700 Td (Hello) Tj ET", "[-2278] TJ"},
      {"single quote keeps the line advance", "BT /F1 10 Tf 12 TL 100 700 Td (Hello) ' ET", "T*\n[-2278] TJ"},
      {"double quote keeps its spacing", "BT /F1 10 Tf 12 TL 100 700 Td 2 1 (Hello) \" ET",
       "2 Tw\n1 Tc\nT*\n[-2778] TJ"},
      {"fractional width", "BT /F1 3 Tf 100 700 Td (Hello) Tj ET", "[-2278] TJ"},
      {"scaling cancels out", "BT /F1 30 Tf 300 Tz 100 700 Td (Hello) Tj ET", "[-2278] TJ"},
      {"a third", "BT /F1 30 Tf 3.34 Tc 100 700 Td (l) Tj ET", "[-333.3333] TJ"},
  };
  for (const auto& c : cases) {
    auto doc = text_fixture::doc_with({c.content});
    ASSERT_TRUE(blocks::clear_block(doc, 0, 0)) << c.name;
    EXPECT_NE(page_content(doc).find(c.replacement), std::string::npos) << c.name << ": " << page_content(doc);
    EXPECT_TRUE(line_texts(doc).empty()) << c.name;
  }
}

TEST(ClearBlock, FollowingTextKeepsItsPlaceAndDuplicatesGo) {
  auto doc = text_fixture::doc_with(
      {"BT /F1 10 Tf 100 700 Td (Hello) Tj 3 Tr [-800] TJ (Hidden) Tj ET "
       "BT 3 Tr /F1 10 Tf 100 600 Td (Other) Tj ET BT /F1 10 Tf 100 600 Td (Other) Tj ET"});
  auto before = *lines::text_lines(doc, 0);
  ASSERT_EQ(before.size(), 4u);
  ASSERT_TRUE(blocks::clear_block(doc, 0, 0));
  auto after = *lines::text_lines(doc, 0);
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0].text, "Hidden");
  EXPECT_DOUBLE_EQ(after[0].start.x, before[1].start.x);

  // The invisible copy laid over the visible "Other" goes with it.
  auto blocks = *blocks::text_blocks(doc, 0);
  ASSERT_EQ(blocks.size(), 3u);
  // The local variable blocks does not hide the namespace here, as a name before :: is looked up
  // among namespaces and types only.
  ASSERT_TRUE(blocks::clear_block(doc, 0, 2));
  EXPECT_EQ(line_texts(doc), std::vector<std::string>{"Hidden"});
}

// At size 0 a TJ number moves nothing, so the 25 points that five spacings of 5 add cannot be
// replaced by a shift. Without that spacing there is no advance to keep, and the clear at the end
// succeeds.
TEST(ClearBlock, Refusals) {
  struct Case {
    const char* content;
    std::size_t block;
    const char* message;
  };
  const Case cases[] = {
      {"BT /F1 10 Tf 7 Tr 100 700 Td (Clip) Tj ET", 0, "text used as a clipping path cannot be previewed for editing"},
      {"BT /F1 0 Tf 5 Tc 100 700 Td (Hello) Tj ET", 0, "the paragraph's text advance cannot be previewed"},
      {"BT /F1 10 Tf 100 700 Td (Hello) Tj ET", 1, "the paragraph no longer exists"},
  };
  for (const auto& c : cases) {
    auto doc = text_fixture::doc_with({c.content});
    const std::string before = page_content(doc);
    auto r = blocks::clear_block(doc, 0, c.block);
    ASSERT_FALSE(r) << c.content;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(page_content(doc), before) << "nothing changes";
  }
  auto zero = text_fixture::doc_with({"BT /F1 0 Tf 100 700 Td (Hello) Tj ET"});
  EXPECT_TRUE(blocks::clear_block(zero, 0, 0)) << "size 0 with no advance clears";
}

TEST(Coincident, RepeatsAtTheSamePlace) {
  auto doc = text_fixture::doc_with(
      {"BT /F1 10 Tf 100 700 Td (Same) Tj ET BT /F1 10 Tf 100.5 700 Td (Same) Tj ET "
       "BT 3 Tr /F1 10 Tf 100 700 Td (Different) Tj ET BT /F1 10 Tf 100 650 Td (Same) Tj ET "
       "BT /F1 5 Tf 100 700 Td (Same) Tj ET"});
  auto all = *lines::text_lines(doc, 0);
  ASSERT_EQ(all.size(), 5u);
  auto ops = rewrite::coincident_ops(all, {&all[0]});
  std::set<std::size_t> expected;
  for (std::size_t i : {0, 1, 2}) expected.insert(all[i].ops.begin(), all[i].ops.end());
  EXPECT_EQ(ops, expected);
}

}  // namespace QUARN_TEST_FILE
