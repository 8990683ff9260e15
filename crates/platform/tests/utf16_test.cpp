/*
 * Checks the UTF-16 codec against fixed tables and against the UTF-8 codec. One table of
 * big-endian byte strings feeds the decoding test, which derives the little-endian bytes and the
 * 16-bit units from the same row, so that the overloads are held to one answer. The other tests
 * step through single characters, encode single code points, go from UTF-8 to UTF-16 and back, and
 * look for byte order marks. No test changes anything another one reads.
 */
#include "quarn_platform/utf16.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

namespace utf16 = quarn_platform::utf16;
using namespace std::string_literals;
using utf16::Order;

namespace {

// The span borrows the string's storage, so the string must outlive it; the callers below pass a
// named local.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The same units with each pair of bytes swapped; a trailing odd byte stays.
std::string swapped(std::string be) {
  // The bound is i + 1 < size, not i < size - 1, because the size is unsigned and would wrap round
  // for the empty row. Bytes 00 41 00 become 41 00 00.
  for (std::size_t i = 0; i + 1 < be.size(); i += 2) std::swap(be[i], be[i + 1]);
  return be;
}

struct Case {
  const char* name;
  std::string big_endian;  // the bytes, big-endian
  // For a valid row the strict reader must also give `utf8`; for the others it must give nothing.
  bool valid;              // what the strict reader takes
  std::string utf8;        // what the lossy reader gives
};

// The s suffix keeps the zero bytes, at which a plain literal would end. Split literals such as
// "\xBF" "A" stop the hex escape from taking the letter as one more digit.
const Case kCases[] = {
    {"empty", ""s, true, ""},
    {"ascii", "\0A\0b"s, true, "Ab"},
    {"BMP", "\x00\xE9\x20\xAC\xFF\xFD"s, true, "\xC3\xA9\xE2\x82\xAC\xEF\xBF\xBD"},
    {"last before surrogates and first after", "\xD7\xFF\xE0\x00"s, true, "\xED\x9F\xBF\xEE\x80\x80"},
    {"astral pair", "\xD8\x3D\xDE\x00"s, true, "\xF0\x9F\x98\x80"},
    {"highest pair", "\xDB\xFF\xDF\xFF"s, true, "\xF4\x8F\xBF\xBF"},
    {"lowest pair", "\xD8\x00\xDC\x00"s, true, "\xF0\x90\x80\x80"},
    // A mark is read like any other unit; taking it off is the caller's.
    {"mark left in", "\xFE\xFF\x00\x41"s, true, "\xEF\xBB\xBF" "A"},
    // A lone surrogate is one U+FFFD, and the unit after it reads on its own.
    {"lone high at end", "\0A\xD8\x3D"s, false, "A\xEF\xBF\xBD"},
    {"lone high before a letter", "\xD8\x3D\0A"s, false, "\xEF\xBF\xBD" "A"},
    {"lone high before a pair", "\xD8\x00\xD8\x3D\xDE\x00"s, false, "\xEF\xBF\xBD\xF0\x9F\x98\x80"},
    {"lone low", "\xDC\x00\0A"s, false, "\xEF\xBF\xBD" "A"},
    {"low then high", "\xDE\x00\xD8\x3D"s, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    {"two highs", "\xD8\x3D\xD8\x3D"s, false, "\xEF\xBF\xBD\xEF\xBF\xBD"},
    // A trailing odd byte is no character: left out, or refused.
    {"one byte", "A"s, false, ""},
    {"odd byte count", "\0A\0"s, false, "A"},
    {"half a pair's low unit", "\xD8\x3D\xDE"s, false, "\xEF\xBF\xBD"},
};

}  // namespace

TEST(Utf16, DecodesBothOrdersByOneRule) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    for (Order order : {Order::Big, Order::Little}) {
      SCOPED_TRACE(order == Order::Big ? "big-endian" : "little-endian");
      const std::string bytes = order == Order::Big ? c.big_endian : swapped(c.big_endian);
      EXPECT_EQ(utf16::bytes_to_utf8(bytes, order), c.utf8);
      EXPECT_EQ(utf16::bytes_to_utf8(bytes_of(bytes), order), c.utf8);
      const auto strict = utf16::bytes_to_utf8_strict(bytes_of(bytes), order);
      EXPECT_EQ(strict.has_value(), c.valid);
      // EXPECT_EQ goes on after a failure, so an empty result has to be kept from the dereference.
      if (strict) {
        EXPECT_EQ(*strict, c.utf8);
      }
    }
    // The same units given as units, when there is no odd byte.
    if (c.big_endian.size() % 2 == 0) {
      std::u16string units;
      std::vector<std::uint16_t> wide;
      for (std::size_t i = 0; i < c.big_endian.size(); i += 2) {
        // Going through unsigned char keeps a signed char from spreading its sign bit over the
        // upper byte: D8 3D gives 0xD800 | 0x3D = 0xD83D.
        const auto u = static_cast<std::uint16_t>(static_cast<unsigned char>(c.big_endian[i]) << 8 |
                                                  static_cast<unsigned char>(c.big_endian[i + 1]));
        units.push_back(static_cast<char16_t>(u));
        wide.push_back(u);
      }
      EXPECT_EQ(utf16::to_utf8(units), c.utf8);
      EXPECT_EQ(utf16::to_utf8(std::span<const std::uint16_t>(wide)), c.utf8);
      EXPECT_EQ(utf16::to_utf8_strict(units).has_value(), c.valid);
    }
  }
}

// The five units are 61, D83D, DE00, D800, 62. Position plus length gives the next position (0+1,
// 1+2, 3+1), so a reader advancing by `len` meets just these four steps.
TEST(Utf16, StepsTellHowManyUnitsACharacterTook) {
  const std::u16string units = u"a\U0001F600\xD800" "b";
  const std::vector<std::tuple<std::size_t, char32_t, std::size_t, bool>> steps = {
      {0, U'a', 1, true}, {1, U'\U0001F600', 2, true}, {3, U'\uFFFD', 1, false}, {4, U'b', 1, true}};
  for (const auto& [pos, cp, len, valid] : steps) {
    SCOPED_TRACE(pos);
    const auto step = utf16::decode(units, pos);
    EXPECT_EQ(step.cp, cp);
    EXPECT_EQ(step.len, len);
    EXPECT_EQ(step.valid, valid);
  }
  // A high surrogate as the last unit has no partner to look at.
  EXPECT_FALSE(utf16::decode(std::u16string_view(units).substr(0, 2), 1).valid);
}

TEST(Utf16, EncodesScalarsAndReplacesTheRest) {
  const std::vector<std::pair<char32_t, std::u16string>> cases = {
      {U'A', u"A"},
      {0xFFFF, u"\uFFFF"},
      {0x10000, u"\U00010000"},
      {0x1F600, u"\U0001F600"},
      {0x10FFFF, u"\U0010FFFF"},
      {0xD800, u"\uFFFD"},  // a surrogate code point has no encoding
      {0xDFFF, u"\uFFFD"},
      {0x110000, u"\uFFFD"},
  };
  for (const auto& [cp, units] : cases) {
    SCOPED_TRACE(static_cast<unsigned>(cp));
    std::u16string out;
    utf16::append(out, cp);
    EXPECT_EQ(out, units);
    std::string be, le;
    utf16::append_bytes(be, cp, Order::Big);
    utf16::append_bytes(le, cp, Order::Little);
    EXPECT_EQ(be.size(), units.size() * 2);
    EXPECT_EQ(le, swapped(be));
    // The UTF-8 encoder also turns surrogates and values past 0x10FFFF into U+FFFD, so this holds
    // for the replaced rows too.
    EXPECT_EQ(utf16::bytes_to_utf8(be, Order::Big), quarn_platform::utf8::encode(cp));
  }
}

TEST(Utf16, Utf8RoundTripsAndBrokenUtf8ReadsAsTheUtf8CodecReadsIt) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  EXPECT_EQ(utf16::from_utf8(text), u"a\u00E9\u20AC\U0001F600z");
  EXPECT_EQ(utf16::to_utf8(utf16::from_utf8(text)), text);
  // The reader leaves marks in, so a mark written by to_bytes would come back as U+FEFF and break
  // the equality.
  for (Order order : {Order::Big, Order::Little})
    EXPECT_EQ(utf16::bytes_to_utf8(utf16::to_bytes(text, order), order), text);
  EXPECT_EQ(utf16::to_hex(text), "006100E920ACD83DDE00007A");
  EXPECT_EQ(utf16::to_hex(""), "");
  // E2 82 is a three-byte sequence cut short and counts as one replacement, the stray FF as
  // another.
  const std::string broken = "a\xE2\x82" "b\xFF";
  EXPECT_EQ(utf16::from_utf8(broken), u"a\uFFFDb\uFFFD");
  EXPECT_EQ(utf16::to_utf8(utf16::from_utf8(broken)), quarn_platform::utf8::lossy(broken));
}

TEST(Utf16, ByteOrderMarks) {
  // The length is passed because a plain literal would end at the zero byte.
  EXPECT_EQ(utf16::bom(std::string_view("\xFE\xFF\x00\x41", 4)), Order::Big);
  EXPECT_EQ(utf16::bom(std::string_view("\xFF\xFE\x41\x00", 4)), Order::Little);
  EXPECT_EQ(utf16::bom(std::string_view("\xFE\xFF", 2)), Order::Big);
  EXPECT_EQ(utf16::bom(std::string_view("\xFE")), std::nullopt);
  EXPECT_EQ(utf16::bom(std::string_view("\xEF\xBB\xBF" "A")), std::nullopt);  // UTF-8's mark
  EXPECT_EQ(utf16::bom(std::string_view("\xFF\xFF")), std::nullopt);
  EXPECT_EQ(utf16::bom(std::string_view("")), std::nullopt);
}

}  // namespace QUARN_TEST_FILE
