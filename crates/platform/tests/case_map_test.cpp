// The two lower-case helpers side by side: the ASCII one touches A-Z only,
// the full one maps every script with the root locale's rules.
#include <gtest/gtest.h>

#include <string>

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/case_map.hpp"

namespace QUARN_TEST_FILE {

namespace {

struct Case {
  const char* name;
  std::string text;
  std::string ascii;  // what ascii::lower gives
  std::string full;   // what utf8::lower gives
};

const Case kCases[] = {
    {"ascii letters", "Quarn-PDF_2.Ext", "quarn-pdf_2.ext", "quarn-pdf_2.ext"},
    {"ascii only bytes kept", "@[`{~\x7F", "@[`{~\x7F", "@[`{~\x7F"},
    {"accented capitals", "T\u00C9L\u00C9PHONE", "t\u00C9l\u00C9phone", "t\u00E9l\u00E9phone"},
    // Capital I with dot above becomes i and a combining dot above, not a
    // dotless or plain i as a Turkish mapping would give.
    {"dotted capital I", "\u0130", "\u0130", "i\u0307"},
    {"capital I", "I", "i", "i"},
    // The sharp s is already lower case; its capital form lowers to it.
    {"sharp s", "STRA\u00DFE", "stra\u00DFe", "stra\u00DFe"},
    {"capital sharp s", "\u1E9E", "\u1E9E", "\u00DF"},
    {"greek final sigma", "\u039F\u0394\u039F\u03A3", "\u039F\u0394\u039F\u03A3", "\u03BF\u03B4\u03BF\u03C2"},
    {"cyrillic", "\u041F\u0420\u0418\u0412\u0415\u0422", "\u041F\u0420\u0418\u0412\u0415\u0422",
     "\u043F\u0440\u0438\u0432\u0435\u0442"},
    {"outside the BMP", "\U00010400", "\U00010400", "\U00010428"},
    {"empty", "", "", ""},
};

TEST(CaseMap, AsciiAndFullLowerCase) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quarn_platform::ascii::lower(c.text), c.ascii);
    EXPECT_EQ(quarn_platform::utf8::lower(c.text), c.full);
  }
}

TEST(CaseMap, FullLowerReadsBrokenBytesAsReplacement) {
  // Broken bytes are read as the one UTF-8 codec reads them; the ASCII
  // helper leaves them byte for byte.
  EXPECT_EQ(quarn_platform::utf8::lower("A\xC3(B"), "a\uFFFD(b");
  EXPECT_EQ(quarn_platform::ascii::lower("A\xC3(B"), "a\xC3(b");
}

TEST(CaseMap, FullLowerGrowsPastTheInput) {
  // Every dotted capital I takes three bytes of output for its two.
  std::string text;
  std::string want;
  for (int i = 0; i < 200; ++i) {
    text += "\u0130";
    want += "i\u0307";
  }
  EXPECT_EQ(quarn_platform::utf8::lower(text), want);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
