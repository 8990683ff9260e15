/*
 * These tests pin the exact bytes the writer produces for objects, streams, indirect objects and
 * dates, and then what stamping a modification date does to a document. The byte tests build an
 * object in memory, serialize it into an empty buffer and compare the result as a string, so a
 * change in spacing, escaping or number format fails them. The stamping tests instead inspect the
 * document afterwards through its trailer and object lookup, without writing it out.
 */
#include "quarn_cos/serialize.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::object;

namespace {

std::string text(const Object& o) {
  Buffer b;
  writer::serialize(o, b);
  return std::string(b.begin(), b.end());
}

TEST(Serialize, Reals) {
  // Whole values print without a point up to 2147483647; from 2147483648 on, and already at
  // -2147483648, they end in a bare point. Small values are spelled out without an exponent, and
  // NaN and infinity become 0.
  const std::pair<double, std::string> cases[] = {
      {1.0, "1"},
      {-0.0, "0"},
      {0.5, "0.5"},
      {-17.0, "-17"},
      {1e20, "100000000000000000000."},
      {2147483647.0, "2147483647"},
      {2147483648.0, "2147483648."},
      {-2147483648.0, "-2147483648."},
      {1.5e-7, "0.00000015"},
      {0.1, "0.1"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(text(Object(v)), want) << v;
  auto tiny = text(Object(1e-300));
  // 1e-300 has its only digit in the 300th decimal place, hence 299 zeros before the 1.
  EXPECT_EQ(tiny, "0." + std::string(299, '0') + "1");
}

TEST(Serialize, StringsNamesAndContainers) {
  EXPECT_EQ(text(Object::string("")), "()");
  EXPECT_EQ(text(Object::string("a(b)c")), "(a\\(b\\)c)");
  // One control byte among three gives the hex form, while one among four, in the next case, stays
  // a literal with an octal escape. The choice depends on the share of such bytes, not on their
  // mere presence.
  EXPECT_EQ(text(Object::string("ab\x01")), "<616201>");
  EXPECT_EQ(text(Object::string("abc\x01")), "(abc\\001)");
  // The flag asks for hex even though every byte is printable.
  EXPECT_EQ(text(Object::string("abc", true)), "<616263>");
  EXPECT_EQ(text(Object::string("abcdefgh\x0c\x0b")), "(abcdefgh\\f\\013)");
  EXPECT_EQ(text(Object::name("A B")), "/A#20B");
  EXPECT_EQ(text(Object::name("a#b")), "/a#23b");
  EXPECT_EQ(text(Object::name("\xE9-.9")), "/#E9-.9");
  EXPECT_EQ(text(Object::name("")), "/");
  Dict d;
  d.set("Type", Object::name("Page"));
  d.set("Count", 3);
  EXPECT_EQ(text(Object(d)), "<</Type /Page/Count 3>>");
  EXPECT_EQ(text(Object(Dict{})), "<<>>");
  EXPECT_EQ(text(Object(Array{Object(1), Object(ObjRef{12, 0}), Object(true), Object()})), "[1 12 0 R true null]");
  EXPECT_EQ(text(Object(Array{})), "[]");
}

TEST(Serialize, StreamsAndIndirect) {
  Dict d;
  d.set("Length", 999);
  d.set("X", 1);
  Stream s = Stream::from_raw(d, Buffer{'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
  // The length written is counted from the ten data bytes, not taken from the stale 999, and it
  // keeps its place ahead of /X.
  EXPECT_EQ(text(Object(s)), "<</Length 10/X 1>>\nstream\n0123456789\nendstream");
  // Serializing corrects only the output; the stream's own dictionary still says 999.
  EXPECT_EQ(s.dict.integer("Length"), 999);
  Buffer b;
  writer::write_indirect(7, 2, Object(5), b);
  EXPECT_EQ(std::string(b.begin(), b.end()), "7 2 obj\n5\nendobj\n");
  // This range does not fit the ten-byte buffer. It is written as no data with /Length 0, not as
  // the bytes that do exist.
  Stream outside(Dict{}, bytes::Bytes(s.data.buffer, 5, 50));
  EXPECT_EQ(text(Object(outside)), "<</Length 0>>\nstream\n\nendstream");
}

// Writing through a renumbering gives the bytes of the renumbered copy:
// references in the map take their new number, others become null, and a
// stream's /Length is the true one, in its place or appended.
TEST(Serialize, RenumberedMatchesTheRenumberedCopy) {
  // Keys include the generation, so 3 0 is renumbered to 1 while 3 1 and 9 0, used below, are not
  // in the map and come out as null.
  const writer::RenumberMap map{{ObjRef{3, 0}, 1}, {ObjRef{9, 2}, 2}, {ObjRef{12, 0}, 40}};
  Dict nested;
  nested.set("Kids", Object(Array{Object(ObjRef{3, 0}), Object(ObjRef{4, 0}), Object(ObjRef{9, 2})}));
  nested.set("Name", Object::name("A B"));
  nested.set("Text", Object::string("x(y)\x01"));
  Dict with_length;
  with_length.set("Filter", Object::name("FlateDecode"));
  with_length.set("Length", Object(ObjRef{12, 0}));
  with_length.set("Parent", Object(ObjRef{9, 2}));
  Dict without_length;
  without_length.set("Ref", Object(ObjRef{9, 0}));
  const Object cases[] = {
      Object(ObjRef{3, 0}),
      Object(ObjRef{3, 1}),
      Object(Array{Object(1.5), Object(ObjRef{12, 0}), Object(Array{Object(ObjRef{7, 0})})}),
      Object(nested),
      Object(Stream::from_raw(with_length, Buffer{'a', 'b', 'c'})),
      Object(Stream::from_raw(without_length, Buffer{})),
      Object(Dict{}),
      Object(),
  };
  for (const auto& o : cases) {
    Buffer direct, copied;
    writer::serialize_renumbered(o, map, direct);
    writer::serialize(writer::renumber(o, map), copied);
    EXPECT_EQ(std::string(direct.begin(), direct.end()), std::string(copied.begin(), copied.end()));
    Buffer framed, framed_copy;
    writer::write_indirect_renumbered(5, o, map, framed);
    // The generation passed here is 0, so the direct writer must also emit "5 0 obj" to match.
    writer::write_indirect(5, 0, writer::renumber(o, map), framed_copy);
    EXPECT_EQ(std::string(framed.begin(), framed.end()), std::string(framed_copy.begin(), framed_copy.end()));
  }
  Buffer b;
  // The loop only shows that both routes agree; this literal fixes what they agree on. /Length was
  // 12 0 R, which the map would turn into 40 0 R, yet the true count 3 wins, while /Parent 9 2 R
  // becomes 2 0 R.
  writer::serialize_renumbered(cases[4], map, b);
  EXPECT_EQ(std::string(b.begin(), b.end()),
            "<</Filter /FlateDecode/Length 3/Parent 2 0 R>>\nstream\nabc\nendstream");
}

TEST(Serialize, PdfDates) {
  EXPECT_EQ(writer::pdf_date(0), "D:19700101000000Z");
  // A time before the epoch has to round down to the previous day: -1 is day -1 at second 86399,
  // not a negative time on day 0.
  EXPECT_EQ(writer::pdf_date(-1), "D:19691231235959Z");
  EXPECT_EQ(writer::pdf_date(951782400), "D:20000229000000Z");
  EXPECT_EQ(writer::pdf_date(1706702400), "D:20240131120000Z");
}

SharedBuffer share(const quarn_testkit::Bytes& b) { return std::make_shared<const quarn_cos::Contents>(b.begin(), b.end()); }

TEST(StampModDate, InfoShapes) {
  const std::optional<std::string> date = "D:20240131120000Z";
  {  // no /Info: a new dictionary with only /ModDate
    auto d = document::Document::new_empty();
    writer::stamp_mod_date(d, date);
    auto info = d.dict(*d.trailer.get("Info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(info->size(), 1u);
    EXPECT_EQ(*info->get("ModDate"), Object::string(*date));
  }
  {  // an indirect /Info keeps its entries and its number
    quarn_testkit::PdfBuilder pb;
    pb.add_page("");
    auto info = pb.add("<< /Title (T) /ModDate (old) /Author (A) >>");
    auto d = document::Document::open(share(pb.build({.trailer_extra = fmt::format("/Info {} 0 R", info)})));
    ASSERT_TRUE(d);
    writer::stamp_mod_date(*d, date);
    // The parentheses keep the macro from splitting its arguments at the comma inside the braces.
    EXPECT_EQ(d->trailer.reference("Info"), (ObjRef{info, 0}));
    const auto got = held::dict_of(d->get(info, 0));
    ASSERT_TRUE(got);
    // The old date sat between /Title and /Author, so index 1 shows it was replaced in place and
    // not appended.
    EXPECT_EQ(got->entries()[1].first, "ModDate");
    EXPECT_EQ(*got->get("ModDate"), Object::string(*date));
    EXPECT_TRUE(got->contains("Author"));
  }
  {  // a direct /Info keeps /Title and the rest
    quarn_testkit::PdfBuilder pb;
    pb.add_page("");
    auto d = document::Document::open(share(pb.build({.trailer_extra = "/Info << /Title (T) /Author (A) >>"})));
    ASSERT_TRUE(d);
    writer::stamp_mod_date(*d, date);
    auto info = d->dict(*d->trailer.get("Info"));
    // The trailer held the dictionary itself before; stamping moves it into an object of its own
    // and leaves a reference.
    ASSERT_TRUE(d->trailer.get("Info")->is_ref());
    ASSERT_TRUE(info);
    EXPECT_EQ(*info->get("Title"), Object::string("T"));
    EXPECT_EQ(*info->get("Author"), Object::string("A"));
    EXPECT_EQ(*info->get("ModDate"), Object::string(*date));
  }
  {  // /Info pointing at a freed object: nothing is written
    auto d = document::Document::new_empty();
    auto r = d.add(Object(Dict{}));
    d.trailer.set("Info", r);
    d.free(r.num, 0);
    // Taken after the free, so that only changes made by the stamping count. The null check below
    // covers a replacement that would leave the size the same.
    auto before = d.overlay.size();
    writer::stamp_mod_date(d, date);
    EXPECT_EQ(d.overlay.size(), before);
    EXPECT_TRUE(d.get(r.num, 0)->is_null());
  }
  {  // absent date: untouched
    auto d = document::Document::new_empty();
    writer::stamp_mod_date(d, std::nullopt);
    EXPECT_FALSE(d.trailer.contains("Info"));
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
