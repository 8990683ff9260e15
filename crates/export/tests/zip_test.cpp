/*
 * Writes archives entry by entry, finishes them and checks the bytes, either through the reader in
 * unzip.hpp or at fixed offsets. The cases cover empty archives, stored and deflated entries,
 * content compressed in pieces, and more entries than a 16-bit count can hold. Finishing consumes
 * the archive object, so the tests call it on a temporary or a moved one, and comparisons need a
 * second archive built with the same calls.
 */
#include "quarn_export/zip.hpp"

#include <gtest/gtest.h>

#include <string>

#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::unzip;
using quarn_export::zip::Zip;

// A view of the text's own memory, valid just as long as that text lives.
std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(Crc32, KnownValues) {
  EXPECT_EQ(quarn_export::zip::crc32({}), 0u);
  // The usual check value for this CRC, computed over the nine digits.
  EXPECT_EQ(quarn_export::zip::crc32(bytes("123456789")), 0xCBF43926u);
}

TEST(Zip, EmptyArchiveIsTheEndRecordAlone) {
  const auto out = Zip{}.finish();
  ASSERT_EQ(out.size(), 22u);
  EXPECT_EQ(quarn_export::testing::le(out, 0, 4), 0x06054B50u);
  // The counts, sizes, offset and comment length are all zero when there are no entries.
  for (std::size_t at = 4; at < 22; ++at) EXPECT_EQ(out[at], 0) << at;
}

TEST(Zip, EntriesReadBackInOrderWithTheirCrcs) {
  Zip z;
  const std::string xml(5000, 'x');
  z.add("mimetype", "application/vnd.oasis.opendocument.text", false);
  z.add("content.xml", xml, true);
  z.add("empty", std::string_view(), false);
  // Empty content keeps the method asked for: this entry must still be marked deflated, unlike the
  // stored one before it.
  z.add("empty-deflated", std::string_view(), true);
  z.add("média/é.xml", "a", true);
  z.add("content.xml", "again", true);  // a second entry under the same name
  const auto out = std::move(z).finish();
  const auto entries = unzip(out);
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].method, 0);
  // The stored first entry's name and data follow its header directly.
  EXPECT_EQ(std::string(out.begin() + 30, out.begin() + 38), "mimetype");
  EXPECT_EQ(entries[1].data, xml);
  EXPECT_EQ(entries[1].method, 8);
  EXPECT_EQ(entries[2].data, "");
  EXPECT_EQ(entries[2].method, 0);
  EXPECT_EQ(entries[3].method, 8);
  EXPECT_EQ(entries[4].name, "média/é.xml");
  // Bit 11 marks names as UTF-8. It is set for plain ASCII names too, not just for the accented
  // one.
  for (const auto& e : entries) EXPECT_EQ(e.flags, 0x0800) << e.name;
  EXPECT_EQ(entries[5].data, "again");
  // Nothing depends on the clock: the same entries give the same bytes.
  Zip again;
  again.add("mimetype", "application/vnd.oasis.opendocument.text", false);
  again.add("content.xml", xml, true);
  again.add("empty", std::string_view(), false);
  again.add("empty-deflated", std::string_view(), true);
  again.add("média/é.xml", "a", true);
  again.add("content.xml", "again", true);
  EXPECT_EQ(std::move(again).finish(), out);
}

TEST(Zip, APackedEntryIsTheEntryOfItsBytesCompressed) {
  std::string large;
  // The changing number keeps the lines from being identical: it runs 0, 919, 838 and so on. The
  // result is several hundred thousand bytes, so even parts of 65536 need many writes.
  for (int i = 0; i < 20000; ++i) large += "<w:p><w:r><w:t>line " + std::to_string(i * 7919 % 1000) + "</w:t></w:r></w:p>";
  for (const std::string& text : {std::string(), std::string("x"), large}) {
    // The last size passes the whole text in one write. For the empty text the loop below never
    // runs, so a packing without a single write is covered too.
    for (const std::size_t part : {std::size_t{1}, std::size_t{1000}, std::size_t{65536}, text.size() + 1}) {
      Zip whole;
      whole.add("a.txt", "before", true);
      whole.add("word/document.xml", text, true);
      whole.add("b.bin", bytes("after"), false);
      Zip packed;
      packed.add("a.txt", "before", true);
      quarn_export::zip::Packing part_bytes;
      for (std::size_t at = 0; at < text.size(); at += part)
        part_bytes.write(std::string_view(text).substr(at, part));
      packed.add("word/document.xml", std::move(part_bytes));
      packed.add("b.bin", bytes("after"), false);
      const auto archive = std::move(packed).finish();
      // Equal bytes mean that the compressed stream must not depend on where the writes were
      // split, and that the entries on either side keep the same offsets.
      EXPECT_EQ(archive, std::move(whole).finish()) << text.size() << " bytes in parts of " << part;
      const auto entries = unzip(archive);
      ASSERT_EQ(entries.size(), 3u);
      EXPECT_EQ(entries[1].data, text);
    }
  }
}

TEST(Zip, MoreEntriesThanTheCountHoldsGetZip64Records) {
  Zip z;
  // One entry more than 65,535, the largest value of the 16-bit count.
  for (int i = 0; i < 65'536; ++i) z.add("e", std::string_view(), false);
  const auto out = std::move(z).finish();
  const std::size_t end = out.size() - 22;
  // The classic count holds 0xFFFF, which tells readers to take the real one from the ZIP64
  // record.
  EXPECT_EQ(quarn_export::testing::le(out, end + 8, 2), 0xFFFFu);
  // The ZIP64 end record and its locator precede the classic end record.
  EXPECT_EQ(quarn_export::testing::le(out, end - 20, 4), 0x07064B50u);
  // The locator is 20 bytes long and the ZIP64 end record 56, so both are found by stepping back
  // from the classic record.
  EXPECT_EQ(quarn_export::testing::le(out, end - 20 - 56, 4), 0x06064B50u);
  // The count here is eight bytes wide; its low four are enough for this number.
  EXPECT_EQ(quarn_export::testing::le(out, end - 20 - 56 + 24, 4), 65'536u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
