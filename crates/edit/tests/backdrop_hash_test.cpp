/*
 * Parses short content streams and compares digests of their operators: spacing and number
 * spelling leave the hash alone, while a changed value, operand type or operator name alters it.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_content/ops.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_platform/sha256.hpp"

namespace QUARN_TEST_FILE {

namespace {

std::array<std::uint8_t, 32> hash_of(const std::string& content) {
  auto parsed = quarn_content::parse({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
  return quarn_edit::backdrop::ops_hash(parsed.ops);
}

TEST(BackdropHash, OperatorsHashByValue) {
  EXPECT_EQ(hash_of("1 0 0 1 0 0 cm"), hash_of("1.0 0 0 1.00000 0 0 cm"));
  // A difference in the fifth decimal still counts; one in the sixth is lost.
  EXPECT_NE(hash_of("0.5 g"), hash_of("0.50001 g"));
  EXPECT_EQ(hash_of("0.5 g"), hash_of("0.500001 g"));
  EXPECT_NE(hash_of("/A gs"), hash_of("(A) gs"));
  EXPECT_NE(hash_of("1 g"), hash_of("1 G"));
  EXPECT_EQ(hash_of("q  Q\n"), hash_of("q Q"));

  // The digest is SHA-256 of the serialised operators: for none, of nothing.
  const auto empty = quarn_platform::sha256::digest({});
  EXPECT_EQ(hash_of(""), empty);
  EXPECT_EQ(empty[0], 0xe3);
  EXPECT_EQ(empty[31], 0x55);
  std::string bytes;
  quarn_edit::backdrop::bytes(bytes, 'k', "n");
  // Tag byte, the length 1 as eight little-endian bytes, then the text; the explicit 10 keeps the
  // string from ending at the first zero byte.
  EXPECT_EQ(bytes, std::string("k\x01\0\0\0\0\0\0\0n", 10));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
