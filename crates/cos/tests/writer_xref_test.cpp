/*
 * Holds the xref writers and the file identifier helpers to exact results. Tables are compared
 * with literal text, while xref streams are first read back through the object parser and stream
 * decoder, so dictionary and rows are judged separately. Identifier tests recompute the hash by
 * hand and compare it byte for byte, which pins the sampling order, the byte order and the
 * constants. Each test builds its own buffers and dictionaries, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <numeric>
#include <string>

#include "quarn_cos/parser.hpp"
#include "quarn_cos/xref_out.hpp"

namespace QUARN_TEST_FILE {

namespace w = quarn_cos::writer;
using quarn_cos::Buffer;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

std::string text(const Buffer& b) { return {b.begin(), b.end()}; }

struct ParsedStream {
  Dict dict;
  // Left empty when decoding fails, so a later row comparison fails as well.
  Buffer rows;  // decoded, predictor undone
  std::uint64_t startxref = 0;
};

// Reads back what write_xref_stream appended at `at` with the object parser
// and the stream decoder, so the test checks what a reader would see.
ParsedStream read_back(const Buffer& out, std::size_t at) {
  // The parser is given both the contents and their shared owner, so the copy is made once and
  // passed in both forms.
  auto shared = std::make_shared<const quarn_cos::Contents>(out);
  auto parsed = quarn_cos::parser::parse_indirect_in(*shared, &shared, at, quarn_cos::parser::LengthResolver::none(),
                                                     nullptr);
  // EXPECT is used because gtest's ASSERT macros return without a value and cannot stand in a
  // function that returns one.
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message());
  const auto* stream = parsed->object.as_stream();
  EXPECT_NE(stream, nullptr);
  auto decoded = stream->decoded_strict();
  EXPECT_TRUE(decoded) << (decoded ? "" : decoded.error().message());
  std::string s = text(out);
  // The last match is taken because the same word may occur earlier in the buffer. The keyword and
  // its newline are 10 characters, so pos + 10 is the first digit, and stoull stops at the newline
  // after the number.
  auto pos = s.rfind("startxref\n");
  return {stream->dict, decoded ? *decoded : Buffer{}, std::stoull(s.substr(pos + 10))};
}

// A missing or non-array object gives an empty list. An element that is no integer becomes -1,
// which keeps the length and shows up in the comparison.
std::vector<std::int64_t> ints(const Object* o) {
  std::vector<std::int64_t> out;
  if (o && o->as_array())
    for (const auto& e : *o->as_array()) out.push_back(e.as_int().value_or(-1));
  return out;
}

}  // namespace

TEST(XrefTable, WritesSubsectionsAndFreeHead) {
  Buffer out;
  // The final true asks for object 0, which joins 1 and 2 into the run "0 3". Object 5 leaves a
  // gap and so opens a subsection of its own.
  w::write_xref_table(out, {{1, {15, 0, true}}, {2, {80, 0, true}}, {5, {200, 0, true}}}, true);
  EXPECT_EQ(text(out),
            "xref\n0 3\n0000000000 65535 f \n0000000015 00000 n \n0000000080 00000 n \n"
            "5 1\n0000000200 00000 n \n");

  Buffer empty;
  // With no rows and no free head a subsection line is still written, so the keyword never stands
  // alone.
  w::write_xref_table(empty, {}, false);
  EXPECT_EQ(text(empty), "xref\n0 0\n");

  Buffer freed;
  w::write_xref_table(freed, {{4, {0, 1, false}}}, false);
  EXPECT_EQ(text(freed), "xref\n4 1\n0000000000 00001 f \n");

  // Fields are zero-padded to their width and never cut: an offset past ten
  // digits is written whole.
  Buffer wide;
  // Rows are passed highest number first but must come out ascending. 4294967295 is the largest
  // 32-bit number, so working out where its run ends must not wrap to 0.
  w::write_xref_table(wide, {{4294967295U, {12345678901ULL, 65535, true}}, {7, {9999999999ULL, 7, false}}},
                      false);
  EXPECT_EQ(text(wide), "xref\n7 1\n9999999999 00007 f \n4294967295 1\n12345678901 65535 n \n");
}

TEST(XrefTable, TailNamesTablePosition) {
  Buffer out;
  Dict trailer;
  trailer.set("Size", Object(3));
  w::write_table_tail(out, trailer, 1234);
  EXPECT_EQ(text(out), "trailer\n<</Size 3>>\nstartxref\n1234\n%%EOF\n");
}

TEST(XrefStream, FullRewriteAddsObjectZeroAndIndexesRuns) {
  // The 100 filler bytes put the section at offset 100, a value that must appear both in startxref
  // and in the stream's own row.
  Buffer out(100, ' ');
  Dict trailer;
  trailer.set("Root", Object(quarn_cos::object::ObjRef{1, 0}));
  w::Rows rows{{1, w::InUseRow{0, 15}}, {2, w::InUseRow{0, 70000}}, {3, w::CompressedRow{12, 4}},
               {7, w::FreeRow{1}}};
  // Without /Prev this is a full rewrite, so object 0 is added. The stream is object 8 and lists
  // itself, which extends the run at 7 to two entries and makes /Size 8 + 1 = 9.
  w::write_xref_stream(out, 0, trailer, rows, 8);

  ParsedStream s = read_back(out, 100);
  EXPECT_EQ(s.startxref, 100u);
  EXPECT_EQ(ints(s.dict.get("Index")), (std::vector<std::int64_t>{0, 4, 7, 2}));
  // 70000 is 0x011170 and needs three bytes; object 0's generation 65535 needs two. With the type
  // byte, a row is six bytes.
  EXPECT_EQ(ints(s.dict.get("W")), (std::vector<std::int64_t>{1, 3, 2}));
  EXPECT_EQ(s.dict.integer("Size"), 9);
  EXPECT_EQ(s.dict.name("Type"), "XRef");
  EXPECT_TRUE(s.dict.contains("Root"));  // trailer keys travel in the stream dictionary
  // The caller's trailer is updated too, not just the dictionary written to the file.
  EXPECT_EQ(trailer.integer("Size"), 9);

  // Rows in number order: 0 free/65535, 1, 2, 3 compressed (12, 4), 7 free/1, 8 itself.
  const Buffer expected_rows = {
      0, 0, 0, 0, 0xFF, 0xFF,  // 0
      1, 0, 0, 15, 0, 0,       // 1
      1, 0x01, 0x11, 0x70, 0, 0,  // 2 at 70000
      2, 0, 0, 12, 0, 4,       // 3
      0, 0, 0, 0, 0, 1,        // 7
      1, 0, 0, 100, 0, 0,      // 8 at 100
  };
  EXPECT_EQ(s.rows, expected_rows);
}

TEST(XrefStream, UpdateWithPrevHasNoObjectZero) {
  Buffer out;
  Dict trailer;
  trailer.set("Prev", Object(555));
  // The stream starts at position 0 of the buffer, so with base 1000 its own offset is 1000, or
  // 0x03E8. That row alone forces the two-byte offset column; the last column keeps one byte
  // although its values are all 0.
  w::write_xref_stream(out, 1000, trailer, {{1, w::InUseRow{0, 5}}, {2, w::InUseRow{0, 6}}, {3, w::InUseRow{0, 7}},
                                           {7, w::InUseRow{0, 8}}},
                       8);
  ParsedStream s = read_back(out, 0);
  EXPECT_EQ(ints(s.dict.get("Index")), (std::vector<std::int64_t>{1, 3, 7, 2}));
  EXPECT_EQ(ints(s.dict.get("W")), (std::vector<std::int64_t>{1, 2, 1}));
  EXPECT_EQ(s.startxref, 1000u);  // base offset added
  EXPECT_EQ(s.dict.integer("Prev"), 555);
}

TEST(FileId, EnsureIdKeepsTwoElementArraysOnly) {
  Dict keep;
  // The second element is an integer on purpose: having two elements is enough for the array to be
  // kept, whatever their types.
  keep.set("ID", Object(Array{Object::string("\xAB", true), Object(5)}));
  const Dict before = keep;
  w::ensure_id(keep, 1, {});
  EXPECT_EQ(keep, before);

  for (Object bad : {Object(Array{Object::string("\xAB", true)}), Object::string("x")}) {
    Dict d;
    d.set("ID", bad);
    w::ensure_id(d, 1, {});
    const Array* id = d.get("ID")->as_array();
    ASSERT_TRUE(id && id->size() == 2);
    // A newly made identifier has equal halves, as nothing has been changed since the file was
    // first identified.
    EXPECT_EQ((*id)[0], (*id)[1]);
    EXPECT_TRUE((*id)[0].as_string()->hex);
    EXPECT_EQ((*id)[0].as_string()->bytes.size(), 16u);
  }
}

TEST(FileId, EnsureIdSamplesSourceAsDocumented) {
  // A reference computation of the documented sample over a 10,000-byte
  // source: offsets 0, 2, ..., 9998, then 9999 down to 9936.
  Buffer source(10000);
  // i * 7 alone repeats every 256 bytes once cut to eight bits. Adding i >> 8 makes the blocks
  // differ, so sampling at wrong offsets changes the hash.
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 + (i >> 8));
  const std::uint64_t seed = 42;
  std::uint64_t h = seed ^ 0xCBF29CE484222325ULL;
  auto eat = [&](std::uint8_t b) { h = (h ^ b) * 0x100000001B3ULL; };
  for (std::size_t i = 0; i < 10000; i += 2) eat(source[i]);
  // These are the last 64 bytes, read backwards. Half of them were already taken by the even
  // offsets and are hashed again, and the order matters to the result.
  for (std::size_t i = 9999; i >= 9936; --i) eat(source[i]);
  // The second eight bytes come from the first hash rotated left by 29 bits (29 + 35 = 64) and
  // multiplied, not from another pass over the source.
  std::uint64_t second = ((h << 29) | (h >> 35)) * 0x9E3779B97F4A7C15ULL;
  std::string expected;
  for (int i = 7; i >= 0; --i) expected.push_back(static_cast<char>(h >> (8 * i)));
  for (int i = 7; i >= 0; --i) expected.push_back(static_cast<char>(second >> (8 * i)));

  Dict d;
  w::ensure_id(d, seed, source);
  EXPECT_EQ(d.get("ID")->as_array()->at(0).as_string()->bytes, expected);

  Dict again;
  w::ensure_id(again, seed, source);
  EXPECT_EQ(again, d);  // same bytes, same seed: same identifier
  Dict other_seed;
  w::ensure_id(other_seed, seed + 1, source);
  EXPECT_NE(other_seed, d);
}

TEST(FileId, RenewedIdDependsOnSaltUnlessGiven) {
  Buffer body{'a', 'b', 'c'};
  w::FileId salt{};
  salt[0] = 9;
  EXPECT_EQ(w::renewed_id(salt, 1, body), w::renewed_id(salt, 1, body));
  // Without a salt each call draws its own, so equal seed and body must still give different
  // identifiers.
  EXPECT_NE(w::renewed_id(std::nullopt, 1, body), w::renewed_id(std::nullopt, 1, body));
  EXPECT_NE(w::id_salt(std::nullopt), w::id_salt(std::nullopt));

  // Reference: FNV-1a over salt, selector byte, seed, length, body.
  auto fnv = [](std::initializer_list<std::uint8_t> bytes, std::uint64_t h = 0xCBF29CE484222325ULL) {
    for (auto b : bytes) h = (h ^ b) * 0x100000001B3ULL;
    return h;
  };
  std::uint64_t s = 0xCBF29CE484222325ULL;
  for (auto b : salt) s = fnv({b}, s);
  EXPECT_EQ(w::id_salt(salt), s);
  auto be = [](std::uint64_t v, std::vector<std::uint8_t>& out) {
    for (int i = 7; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  // The hashed message is 8 bytes of salt hash, a selector byte 0, 8 of seed, 8 of body length and
  // the 3 body bytes, 28 in all. Integers go in high byte first.
  std::vector<std::uint8_t> a;
  be(s, a);
  a.push_back(0);
  be(1, a);
  be(3, a);
  a.insert(a.end(), body.begin(), body.end());
  std::uint64_t ha = 0xCBF29CE484222325ULL;
  for (auto b : a) ha = fnv({b}, ha);
  auto id = w::renewed_id(salt, 1, body);
  // Only the first eight identifier bytes are compared here, gathered high byte first to match the
  // way they are written.
  std::uint64_t got = 0;
  for (int i = 0; i < 8; ++i) got = (got << 8) | id[i];
  EXPECT_EQ(got, ha);
}

}  // namespace QUARN_TEST_FILE
