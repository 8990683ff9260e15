/*
 * Checks the in-memory values that PDF data is made of: how they compare, how numbers convert, how
 * dictionaries keep their order and how strings turn into Unicode text and back. Objects wrap the
 * single values, a dictionary holds them in insertion order, and a stream joins a dictionary to a
 * shared byte buffer. No document is opened, so references stay plain values that nothing
 * resolves. The tests share no state and can run in any order.
 */
#include "quarn_cos/object.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::object;

namespace {

TEST(Object, EqualityFollowsVariantAndBytes) {
  // An integer and a real differ even when their values are equal. Reals compare as numbers and
  // not bit by bit, so NaN differs from itself while the two zeros are equal.
  EXPECT_NE(Object(1), Object(1.0));
  EXPECT_NE(Object(std::nan("")), Object(std::nan("")));
  EXPECT_EQ(Object(0.0), Object(-0.0));
  EXPECT_NE(Object::string("ab"), Object::string("ab", true));
  EXPECT_EQ(Object::name("A"), Object::name("A"));
  EXPECT_EQ(Object(ObjRef{12, 0}), Object(ObjRef{12, 0}));
  EXPECT_NE(Object(ObjRef{12, 0}), Object(ObjRef{12, 1}));
  EXPECT_EQ(ObjRef({12, 0}).display(), "12 0 R");
}

TEST(Object, AsIntSaturatesAndRejectsFractions) {
  Dict d;
  d.set("a", 3.0);
  d.set("b", 3.5);
  d.set("c", ObjRef{1, 0});
  d.set("d", 1e300);
  d.set("e", -1e300);
  EXPECT_EQ(d.integer("a"), 3);
  EXPECT_EQ(d.integer("b"), std::nullopt);
  // A dictionary has no document to resolve a reference with, so the entry reads as no integer.
  EXPECT_EQ(d.integer("c"), std::nullopt);
  // 1e300 is far outside 64 bits, where a plain cast would be undefined in C++, so the value is
  // clamped to the nearest end of the range.
  EXPECT_EQ(d.integer("d"), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(d.integer("e"), std::numeric_limits<std::int64_t>::min());
  EXPECT_EQ(d.integer("zz"), std::nullopt);
  EXPECT_EQ(Object(7).as_f64(), 7.0);
}

TEST(Dict, OrderSetAndRemove) {
  Dict a, b;
  a.set("A", 1);
  a.set("B", 2);
  b.set("B", 2);
  b.set("A", 1);
  // Equality includes the order of the entries, so the same pairs set in another order make a
  // different dictionary.
  EXPECT_NE(a, b);
  a.set("A", 5);  // keeps its position
  EXPECT_EQ(a.entries()[0].first, "A");
  EXPECT_EQ(*a.get("A"), Object(5));
  a.remove("A");
  a.set("A", 1);
  // Removing a key gives up its place, so setting it again appends it behind B.
  EXPECT_EQ(a.entries()[1].first, "A");
  EXPECT_EQ(a.remove("missing"), std::nullopt);
}

TEST(Dict, IndexBuiltPast31EntriesGivesSameResults) {
  Dict d;
  for (int i = 0; i < 31; ++i) d.set("K" + std::to_string(i), i);
  EXPECT_FALSE(d.has_index());
  // This copy is taken before the index exists and has to build its own at its 32nd entry.
  Dict plain = d;
  d.set("K31", 31);
  EXPECT_TRUE(d.has_index());
  plain.set("K31", 31);
  EXPECT_EQ(d, plain);
  for (int i = 0; i < 32; ++i) EXPECT_EQ(d.position("K" + std::to_string(i)), std::size_t(i));
  EXPECT_EQ(d.remove("K3"), Object(3));
  // Removing K3 moves later entries down by one: K4 goes from 3 to 2 + 1 = 3 and K31 from 31 to
  // 30. The index has to be renumbered to match.
  EXPECT_EQ(d.position("K4"), 3u);
  EXPECT_EQ(d.position("K31"), 30u);
  EXPECT_FALSE(d.contains("K3"));
  Dict copy = d;
  // With 31 entries left the index stays, and the copy's index must follow its own changes.
  EXPECT_TRUE(copy.has_index());
  copy.set("K3", 3);
  EXPECT_EQ(copy.position("K3"), 31u);
  EXPECT_EQ(copy.entries().back().first, "K3");
}

TEST(Stream, CopySharesDataAndOutOfRangeViewIsEmpty) {
  Stream s = Stream::from_raw(Dict{}, Buffer{1, 2, 3});
  Stream copy = s;
  EXPECT_EQ(copy.data.buffer, s.data.buffer);
  EXPECT_EQ(s, copy);
  // The numbers are start and end. An end past the 3 bytes gives an empty view, not the one byte
  // that does exist at index 2.
  bytes::Bytes bad(s.data.buffer, 2, 10);
  EXPECT_TRUE(bad.empty());
  bytes::Bytes backwards(s.data.buffer, 2, 1);
  EXPECT_TRUE(backwards.empty());
}

struct TextCase {
  std::string bytes;
  std::string text;
};

TEST(PdfString, ToText) {
  // Literals with zero bytes need an explicit length, or they would end at the first zero. Some
  // are split because a hex escape would swallow a following letter such as A. An odd last byte of
  // UTF-16 is dropped, and a lone surrogate becomes U+FFFD. Without a mark, C3 A9 is valid UTF-8
  // and reads as one character, while E9 alone is read as a single-byte code.
  const TextCase cases[] = {
      {"\xFE\xFF", ""},
      {std::string("\xFE\xFF\x00\x41\x00", 5), "A"},
      {std::string("\xFE\xFF\xD8\x00\x00\x41", 6), "\xEF\xBF\xBD" "A"},
      // The little-endian form some writers store, mark FF FE first.
      {std::string("\xFF\xFE" "L\0a\0y\0\xE9\0", 10), "Lay\xC3\xA9"},
      {std::string("\xFF\xFE\x3D\xD8\x00\xDE\x00\xD8", 8), "\xF0\x9F\x98\x80\xEF\xBF\xBD"},
      {std::string("\xFF\xFE\xFF\xFE" "A\0", 6), "A"},
      {"\x80", "\xE2\x80\xA2"},
      {"\x9F", "\xEF\xBF\xBD"},
      {"\xAD", "\xC2\xAD"},
      {"\x18\x41", "\xCB\x98" "A"},
      {"\xC3\xA9", "\xC3\xA9"},
      {"\xEF\xBB\xBF\xEF\xBB\xBF\x41", "A"},
      {"\xA0", "\xE2\x82\xAC"},
      {"abc", "abc"},
      {"\xE9", "\xC3\xA9"},
  };
  for (const auto& c : cases) EXPECT_EQ(PdfString{c.bytes}.to_text(), c.text) << c.bytes;
}

// Broken UTF-8 reads by the one shared rule: each maximal ill-formed
// subpart is one U+FFFD, so a truncated sequence is one replacement and an
// encoded surrogate (never a prefix of anything valid) is one per byte.
TEST(PdfString, IllFormedUtf8ReplacesEachSubpartOnce) {
  const std::string fffd = "\xEF\xBF\xBD";
  EXPECT_EQ(PdfString{"\xEF\xBB\xBF" "a\xE2\x82" "b"}.to_text(), "a" + fffd + "b");
  EXPECT_EQ(PdfString{"\xEF\xBB\xBF\xED\xA0\x80"}.to_text(), fffd + fffd + fffd);
  // Replacements happen before encoding, so each one is written as FF FD after the FE FF mark.
  EXPECT_EQ(PdfString::text("\xED\xA0\x80").bytes, std::string("\xFE\xFF\xFF\xFD\xFF\xFD\xFF\xFD", 8));
  EXPECT_EQ(PdfString::text("\xE2\x82").bytes, std::string("\xFE\xFF\xFF\xFD", 4));
}

TEST(PdfString, Text) {
  EXPECT_EQ(PdfString::text("abc").bytes, "abc");
  EXPECT_EQ(PdfString::text("\xC3\xA9").bytes, std::string("\xFE\xFF\x00\xE9", 4));
  EXPECT_EQ(PdfString::text("\t\n").bytes, "\t\n");
  // U+1F600 lies above 16 bits: less 0x10000 it is 0xF600, whose upper ten bits give D83D and
  // lower ten DE00.
  EXPECT_EQ(PdfString::text("\xF0\x9F\x98\x80").bytes, std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6));
  EXPECT_FALSE(PdfString::text("x").hex);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
