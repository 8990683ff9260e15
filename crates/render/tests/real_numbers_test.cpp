#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "mupdf/adapter.hpp"

namespace QUARN_TEST_FILE {

using quarn_render::mupdf::testing::real_number;

std::uint32_t bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

// The numbers of a content stream convert to the float the interpreter's
// own conversion gives, bit for bit, on the fast path and off it.
TEST(ContentRealNumbers, ConvertAsTheInterpretersOwnConversion) {
  struct Case {
    const char* text;
    float value;
  };
  const Case cases[] = {
      {"0.5", 0.5f},
      {"-12.25", -12.25f},
      {"+.75", 0.75f},
      {"5.", 5.0f},
      {".5", 0.5f},
      {"595.276", 595.276f},
      {"0.1", 0.1f},
      {"-0.0", -0.0f},
      {"0000012.5", 12.5f},
      {"16777216.", 16777216.0f},
      {"0.0000000001", 1e-10f},
      // Past the fast path: more digits than a float holds exactly, more
      // decimals, or no digit at all.
      {"16777217.", 16777216.0f},
      {"123456789.5", 123456789.5f},
      {"1.000000001", 1.0f},
      {"0.00000000001", 1e-11f},
      {"-", 0.0f},
      {".", 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto read = real_number(c.text);
    EXPECT_EQ(bits(read.converted), bits(read.own));
    EXPECT_EQ(bits(read.converted), bits(c.value));
  }
  // Every number of up to five digits, the point at each place, either sign.
  char digits[8];
  for (int n = 1; n <= 5; ++n) {
    const int limit = static_cast<int>(std::pow(10, n));
    for (int v = 0; v < limit; ++v) {
      std::snprintf(digits, sizeof digits, "%0*d", n, v);
      const std::string d = digits;
      for (int at = 0; at <= n; ++at) {
        const std::string text = (v % 2 ? "-" : "") + d.substr(0, at) + "." + d.substr(at);
        const auto read = real_number(text.c_str());
        ASSERT_EQ(bits(read.converted), bits(read.own)) << text;
      }
    }
  }
}

}  // namespace QUARN_TEST_FILE
