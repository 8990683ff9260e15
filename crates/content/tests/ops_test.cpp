/*
 * Parses short content streams held in string literals and checks the operators that come back:
 * names, operands, byte spans and the count of what was skipped. Operators are also written back
 * to bytes and copied with their inline images. The Pieces tests join several streams into one
 * buffer, then map offsets and edits in that buffer back to the piece they fall in. Each test
 * builds its own input, so none depends on another's order.
 */
#include "quarn_content/ops.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

using namespace quarn_content;
using quarn_cos::object::Object;

namespace {
// Views the characters without copying them, so the text must outlive the span.
std::span<const std::uint8_t> span_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}
std::string names(const Parsed& p) {
  std::string out;
  for (const auto& op : p.ops) out += (out.empty() ? "" : ",") + op.name;
  return out;
}
}  // namespace

TEST(Ops, OperatorsCarryTheirSpans) {
  std::string_view text = "q 1 0 0 1 5 5 cm";
  auto p = parse(span_of(text));
  ASSERT_EQ(p.ops.size(), 2u);
  EXPECT_EQ(p.ops[0].start, 0u);
  EXPECT_EQ(p.ops[0].end, 1u);
  EXPECT_EQ(p.ops[1].name, "cm");
  // The span opens at the first operand, not at the name: the operands of cm begin at byte 2 and
  // the name at byte 14.
  EXPECT_EQ(p.ops[1].start, 2u);
  EXPECT_EQ(p.ops[1].end, text.size());
  EXPECT_EQ(p.ops[1].operands.size(), 6u);
}

TEST(Ops, JunkIsSkippedAndCounted) {
  struct Case {
    std::string_view text;
    std::string ops;
    std::uint64_t skipped;
  } cases[] = {
      {") q", "q", 1},
      {"1 2 (abc", "", 6},  // unterminated string: 4 bytes, plus two dropped operands
      {"] } > q 3", "q", 4},
      {"true false null Do", "Do", 0},
      {"/F1 12 Tf [(A) -5 (B)] TJ", "Tf,TJ", 0},
  };
  for (const auto& c : cases) {
    auto p = parse(span_of(c.text));
    EXPECT_EQ(names(p), c.ops) << c.text;
    EXPECT_EQ(p.skipped, c.skipped) << c.text;
  }
  auto p = parse(span_of("true false null Do"));
  ASSERT_EQ(p.ops[0].operands.size(), 3u);
  EXPECT_EQ(p.ops[0].operands[0], Object(true));
  EXPECT_TRUE(p.ops[0].operands[2].is_null());
}

TEST(Ops, NumsTakesTheLastOperands) {
  auto p = parse(span_of("1 2 3 x 1 2 3 4 5 y (s) 1 2 3 4 5 z"));
  ASSERT_EQ(p.ops.size(), 3u);
  EXPECT_EQ(p.ops[0].nums(2), (std::vector<double>{2, 3}));
  // y has only five operands. z has six, but the sixth from the end is a string, so nums(6) fails
  // there while nums(5) never reaches it.
  EXPECT_FALSE(p.ops[1].nums(6));
  EXPECT_FALSE(p.ops[2].nums(6));
  EXPECT_TRUE(p.ops[2].nums(5));
}

TEST(Pieces, CommentRunningOverASeparatorMarksBothPieces) {
  auto pieces = Pieces::join(std::vector<std::string_view>{"q %c", "Q"});
  EXPECT_EQ(pieces.bytes, "q %c Q ");
  // Each bound lies just past its piece's separator: 4 bytes and a space give 5, then 1 byte and a
  // space give 7.
  EXPECT_EQ(pieces.bounds, (std::vector<std::uint64_t>{5, 7}));
  auto parsed = pieces.parse();
  // The separator is a space, which does not end a comment, so Q is swallowed.
  EXPECT_EQ(names(parsed), "q");
  auto edges = pieces.comment_edges(parsed);
  ASSERT_EQ(edges.size(), 2u);
  // Each pair tells whether the piece starts and whether it ends inside a comment.
  EXPECT_EQ(edges[0], std::pair(false, true));
  EXPECT_EQ(edges[1], std::pair(true, true));
}

TEST(Pieces, Geometry) {
  auto pieces = Pieces::join(std::vector<std::string_view>{"ab", "cde"});  // "ab cde "
  using R = std::pair<std::uint64_t, std::uint64_t>;
  EXPECT_EQ(pieces.range(0), R(0, 2));
  EXPECT_EQ(pieces.range(1), R(3, 6));
  // An index past the last piece gives an empty range at the end of the joined bytes.
  EXPECT_EQ(pieces.range(2), R(7, 7));
  EXPECT_EQ(pieces.range(9), R(7, 7));
  EXPECT_EQ(pieces.piece_of(2), 0u);  // a separator belongs to the piece before it
  EXPECT_EQ(pieces.piece_of(3), 1u);
  EXPECT_EQ(pieces.piece_of(100), 1u);
}

TEST(Pieces, SpliceKeepsUntouchedBytesAndPlacesReplacements) {
  auto pieces = Pieces::join(std::vector<std::string_view>{"q 1 0 0 1 5 5 cm", "BT ET Q"});
  EXPECT_EQ(pieces.splice({}), (std::vector<std::string>{"q 1 0 0 1 5 5 cm", "BT ET Q"}));

  // Edits use joined offsets: the first piece is 0 to 16, its separator is byte 16, and the second
  // piece starts at 17.
  struct Case {
    const char* what;
    std::vector<Edit> edits;
    std::vector<std::string> out;
  } cases[] = {
      {"replace cm", {{2, 16, "2 0 0 2 0 0 cm"}}, {"q 2 0 0 2 0 0 cm", "BT ET Q"}},
      {"insert at separator", {{16, 16, " W"}}, {"q 1 0 0 1 5 5 cm W", "BT ET Q"}},
      {"insert at bound", {{17, 17, "n "}}, {"q 1 0 0 1 5 5 cm", "n BT ET Q"}},
      {"delete across pieces", {{14, 20, ""}}, {"q 1 0 0 1 5 5 ", "ET Q"}},
      {"replace across pieces", {{14, 19, "X"}}, {"q 1 0 0 1 5 5 ", "X ET Q"}},
      {"overlapping edits", {{2, 6, "X"}, {4, 8, "Y"}}, {"q XY1 5 5 cm", "BT ET Q"}},
  };
  for (const auto& c : cases) EXPECT_EQ(pieces.splice(c.edits), c.out) << c.what;
}

TEST(Ops, WrittenOperatorsReadBackTheSame) {
  auto p = parse(span_of("/F1 12 Tf [(A\\)) -5 <00ff>] TJ 0.5 g q Q"));
  auto bytes = serialize_ops(p.ops);
  auto again = parse(bytes);
  ASSERT_EQ(again.ops.size(), p.ops.size());
  for (std::size_t i = 0; i < p.ops.size(); ++i) {
    // Spans are not compared, since the written layout may differ from the source.
    EXPECT_EQ(again.ops[i].name, p.ops[i].name);
    EXPECT_EQ(again.ops[i].operands, p.ops[i].operands);
  }
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()).substr(0, 10), "/F1 12 Tf\n");
}

TEST(Ops, InlineImageIsWrittenInStoredKeyOrder) {
  Op op;
  op.name = "BI";
  quarn_cos::object::Dict d;
  // W is set before H, so sorted keys would fail the check below.
  d.set("W", Object(2));
  d.set("H", Object(1));
  op.inline_image.emplace(d, "xy");
  auto out = serialize_ops({op});
  EXPECT_EQ(std::string(out.begin(), out.end()), "BI /W 2 /H 1 ID xy\nEI\n");
}

// A copied operator has an image of its own: changing or dropping one
// leaves the other as it was, and an operator without one copies as none.
TEST(Ops, CopiedInlineImageIsItsOwn) {
  auto parsed = parse(span_of("BI /W 1 /H 1 ID ab\nEI 0 0 m"));
  ASSERT_EQ(parsed.ops.size(), 2u);
  Op first = parsed.ops[0];
  ASSERT_TRUE(first.inline_image);
  Op copy = first;
  copy.inline_image->second = "zz";
  copy.inline_image->first.set("W", Object(5));
  EXPECT_EQ(first.inline_image->second, "ab");
  EXPECT_EQ(first.inline_image->first.get("W")->as_int().value_or(-1), 1);
  // Assigning an operator without an image must clear the one copy already holds.
  copy = parsed.ops[1];
  EXPECT_FALSE(copy.inline_image);
  EXPECT_TRUE(first.inline_image);
  Op moved = std::move(first);
  ASSERT_TRUE(moved.inline_image);
  // parsed.ops[0] was never changed, so it serves as the reference for what survived the copy and
  // the move.
  EXPECT_EQ(serialize_ops({moved}), serialize_ops({parsed.ops[0]}));
}

}  // namespace QUARN_TEST_FILE
