// The digest the parity expectations record: 64-bit FNV-1a, as 16 digits.

#include <gtest/gtest.h>

#include "quarn_testkit/parity.hpp"

namespace QUARN_TEST_FILE {

TEST(ParityDigest, IsSixtyFourBitFnv1aInSixteenDigits) {
  EXPECT_EQ(quarn_testkit::digest(""), "cbf29ce484222325");
  EXPECT_EQ(quarn_testkit::digest("a"), "af63dc4c8601ec8c");
  EXPECT_EQ(quarn_testkit::digest("foobar"), "85944171f73967e8");
}

}  // namespace QUARN_TEST_FILE
