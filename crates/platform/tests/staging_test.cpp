#include "quarn_platform/staging.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <numeric>
#include <set>
#include <thread>

#include "quarn_platform/siphash.hpp"

namespace staging = quarn_platform::staging;
namespace siphash = quarn_platform::siphash;

TEST(SipHash, MatchesReferenceVectorsForTwoFour) {
  // Reference key 00..0f and messages 00..(n-1) from the SipHash paper.
  const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0F0E0D0C0B0A0908ULL;
  std::array<std::uint8_t, 15> msg{};
  std::iota(msg.begin(), msg.end(), std::uint8_t{0});
  EXPECT_EQ(siphash::hash(2, 4, k0, k1, {}), 0x726fdb47dd0e0e31ULL);
  EXPECT_EQ(siphash::hash(2, 4, k0, k1, msg), 0xa129ca6149be45e5ULL);
  // The round counts matter: 1-3 is a different function.
  EXPECT_NE(siphash::siphash13(k0, k1, msg), siphash::hash(2, 4, k0, k1, msg));
}

TEST(StagingSuffixes, ValueIsKeyedHashOfLittleEndianIndex) {
  auto seq = staging::staging_suffixes();
  const std::uint64_t k0 = seq.key0(), k1 = seq.key1();
  for (std::uint64_t i = 0; i < 3; ++i) {
    std::array<std::uint8_t, 8> le{static_cast<std::uint8_t>(i)};
    EXPECT_EQ(seq.next(), siphash::siphash13(k0, k1, le)) << i;
  }
  EXPECT_EQ(seq.at(1), staging::SuffixSequence(k0, k1).at(1));
}

TEST(StagingSuffixes, SuccessiveSequencesAndThreadsDiffer) {
  auto a = staging::staging_suffixes();
  auto b = staging::staging_suffixes();
  EXPECT_EQ(b.key0(), a.key0() + 1);
  EXPECT_NE(a.next(), b.next());

  std::uint64_t other = 0;
  std::thread([&] { other = staging::staging_suffixes().next(); }).join();
  EXPECT_NE(other, staging::staging_suffixes().next());

  std::set<std::uint64_t> seen;
  auto c = staging::staging_suffixes();
  for (int i = 0; i < 16; ++i) seen.insert(c.next());
  EXPECT_EQ(seen.size(), 16u);
}

TEST(StagingSuffixes, TextIsSixteenLowerCaseHexDigits) {
  EXPECT_EQ(staging::suffix_text(0xAB), "00000000000000ab");
  EXPECT_EQ(staging::suffix_text(UINT64_MAX), "ffffffffffffffff");
}
