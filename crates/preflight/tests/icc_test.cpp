/*
 * Checks the generated sRGB ICC profile at three levels: byte offsets and fixed-point values, the
 * tone curve's table, and how outside ICC software takes it. The byte tests read the buffer with
 * u32() and ascii(), which expect the offset to be in range, so the size is asserted before them.
 * The iccdump test writes the profile to a temporary file and is skipped without that tool, while
 * the Little CMS test opens the profile from memory and compares it with the library's own sRGB.
 */
#include "quarn_preflight/icc.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>

#include "quarn_testkit/command.hpp"
#include <lcms2.h>

namespace QUARN_TEST_FILE {

namespace {

using quarn_preflight::icc::Bytes;

// ICC numbers are big-endian. Each byte is widened before its shift so that a high first byte
// doesn't land in the sign bit of an int.
std::uint32_t u32(const Bytes& b, std::size_t at) {
  return std::uint32_t(b[at]) << 24 | std::uint32_t(b[at + 1]) << 16 | std::uint32_t(b[at + 2]) << 8 | b[at + 3];
}
std::string ascii(const Bytes& b, std::size_t at, std::size_t n) { return std::string(b.begin() + at, b.begin() + at + n); }

TEST(SrgbProfile, LayoutAndHeader) {
  const Bytes p = quarn_preflight::icc::srgb();
  // Two calls must give identical bytes, so nothing that varies, such as a creation time, may
  // enter the profile.
  EXPECT_EQ(p, quarn_preflight::icc::srgb());
  ASSERT_EQ(p.size(), 2520u);
  EXPECT_EQ(u32(p, 0), 0x09D8u);
  EXPECT_EQ(u32(p, 8), 0x02100000u);
  EXPECT_EQ(ascii(p, 12, 12), "mntrRGB XYZ ");
  EXPECT_EQ(ascii(p, 36, 4), "acsp");
  EXPECT_EQ(u32(p, 68), 0xF6D6u);
  EXPECT_EQ(u32(p, 72), 0x10000u);
  EXPECT_EQ(u32(p, 76), 0xD32Du);
  EXPECT_EQ(u32(p, 128), 9u);
  struct Entry {
    std::string sig;
    std::uint32_t offset, size;
  };
  // Data starts at 240 because the tag count at 128 is followed by nine entries of 12 bytes: 132 +
  // 108 = 240. Sizes leave out padding: desc ends at 343 and cprt starts at 344, the next multiple
  // of four. The three curves share one block, and 460 + 2060 = 2520 is the whole file.
  const Entry want[] = {{"desc", 240, 103}, {"cprt", 344, 33},  {"wtpt", 380, 20},
                        {"rXYZ", 400, 20},  {"gXYZ", 420, 20},  {"bXYZ", 440, 20},
                        {"rTRC", 460, 2060}, {"gTRC", 460, 2060}, {"bTRC", 460, 2060}};
  for (std::size_t i = 0; i < 9; ++i) {
    const std::size_t at = 132 + 12 * i;
    EXPECT_EQ(ascii(p, at, 4), want[i].sig);
    EXPECT_EQ(u32(p, at + 4), want[i].offset) << want[i].sig;
    EXPECT_EQ(u32(p, at + 8), want[i].size) << want[i].sig;
    EXPECT_EQ(want[i].offset % 4, 0u);
  }
  // The illuminant is the white point's data.
  EXPECT_TRUE(std::equal(p.begin() + 68, p.begin() + 80, p.begin() + 380 + 8));
  EXPECT_EQ(ascii(p, 240 + 12, 13), std::string("sRGB (QUARN)\0", 13));
  EXPECT_EQ(p[343], 0);
  EXPECT_EQ(ascii(p, 344 + 8, 24), "No copyright, use freely");
  // White point, then red, green and blue, as 16.16 fixed-point numbers. The middle values of the
  // three colours add up to one: 14582 + 46983 + 3971 = 65536.
  const std::uint32_t xyz[][3] = {{63190, 65536, 54061}, {28580, 14582, 911}, {25238, 46983, 6364}, {9378, 3971, 46799}};
  for (std::size_t t = 0; t < 4; ++t)
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(u32(p, 380 + 20 * t + 8 + 4 * k), xyz[t][k]) << t << " " << k;
}

TEST(SrgbProfile, ToneCurve) {
  const Bytes c = quarn_preflight::icc::curve();
  ASSERT_EQ(c.size(), 2060u);
  EXPECT_EQ(ascii(c, 0, 4), "curv");
  EXPECT_EQ(u32(c, 8), 1024u);
  // Entries are 16 bits each after a 12-byte head, hence 12 + 2 * 1024 = 2060 bytes in total.
  auto entry = [&](std::size_t j) { return std::uint32_t(c[12 + 2 * j]) << 8 | c[13 + 2 * j]; };
  // Picks both ends and places where rounding is tight. Entry 12 lies on the straight part of the
  // sRGB curve: 12 / 1023 / 12.92 * 65535 is about 59.4999, so it must be 59, and a tiny error
  // upwards would make it 60.
  const std::pair<std::size_t, std::uint32_t> cases[] = {
      {0, 0},       {1, 5},       {10, 50},     {11, 55},     {12, 59},      {13, 64},      {100, 634},   {255, 3315},
      {256, 3341},  {511, 13998}, {512, 14057}, {767, 34219}, {1000, 62233}, {1022, 65389}, {1023, 65535}};
  for (const auto& [j, v] : cases) EXPECT_EQ(entry(j), v) << j;
}

// A public ICC reader takes the profile and names it.
TEST(SrgbProfile, ReadByIccdump) {
  if (std::system("command -v iccdump > /dev/null 2>&1") != 0) GTEST_SKIP() << "iccdump not installed";
  const Bytes p = quarn_preflight::icc::srgb();
  const std::string path = testing::TempDir() + "/quarn-srgb.icc";
  // The temporary stream closes at the end of this statement, so the file is complete before
  // iccdump opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(p.data()), std::streamsize(p.size()));
  const std::string out = quarn_testkit::command_output("iccdump -v 3 '" + path + "' 2>&1");
  EXPECT_NE(out.find("sRGB (QUARN)"), std::string::npos) << out;
  EXPECT_EQ(out.find("Error"), std::string::npos) << out;
}

TEST(SrgbProfile, FixedPointRounding) {
  // The three numbers follow an 8-byte head. 1e9 is far beyond what 16.16 can hold and stops at
  // the largest value, and a NaN becomes 0 instead of reaching an undefined conversion to integer.
  const Bytes x = quarn_preflight::icc::xyz(-0.5 / 65536, 1e9, std::nan(""));
  EXPECT_EQ(u32(x, 8), 0xFFFFFFFFu);  // -0.5 rounds away from zero to -1
  EXPECT_EQ(u32(x, 12), 0x7FFFFFFFu);
  EXPECT_EQ(u32(x, 16), 0u);
}

}  // namespace


namespace {

// A colour management engine reads the profile and maps colours through it
// as through its own sRGB.
TEST(SrgbProfile, MapsLikeStandardSrgb) {
  const Bytes p = quarn_preflight::icc::srgb();
  cmsHPROFILE ours = cmsOpenProfileFromMem(p.data(), static_cast<cmsUInt32Number>(p.size()));
  ASSERT_NE(ours, nullptr);
  cmsHPROFILE reference = cmsCreate_sRGBProfile();
  cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
  // Both transforms differ only in their source profile, so a difference in the Lab results comes
  // from the profile under test.
  cmsHTRANSFORM mine = cmsCreateTransform(ours, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  cmsHTRANSFORM theirs = cmsCreateTransform(reference, TYPE_RGB_8, lab, TYPE_Lab_DBL, INTENT_PERCEPTUAL, 0);
  ASSERT_NE(mine, nullptr);
  ASSERT_NE(theirs, nullptr);
  double worst = 0;
  // Steps of 15 reach both 0 and 255 exactly, giving 18 values per channel and 18 * 18 * 18 = 5832
  // colours. Only the largest colour difference is kept for the check.
  for (int r = 0; r <= 255; r += 15)
    for (int g = 0; g <= 255; g += 15)
      for (int b = 0; b <= 255; b += 15) {
        const std::uint8_t rgb[3] = {static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g),
                                     static_cast<std::uint8_t>(b)};
        cmsCIELab a, c;
        cmsDoTransform(mine, rgb, &a, 1);
        cmsDoTransform(theirs, rgb, &c, 1);
        worst = std::max(worst, cmsDeltaE(&a, &c));
      }
  EXPECT_LT(worst, 1.0);
  cmsDeleteTransform(mine);
  cmsDeleteTransform(theirs);
  cmsCloseProfile(ours);
  cmsCloseProfile(reference);
  cmsCloseProfile(lab);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
