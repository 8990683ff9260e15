/*
 * Compares wrapping, the one-isolate check and stripping with exact expected results. Control
 * characters are spelled through macros, so that inputs and results stay readable although the
 * characters themselves are invisible.
 */
#include "weft_i18n/isolate.hpp"

#include <gtest/gtest.h>

namespace QUARN_TEST_FILE {

namespace {

using namespace weft_i18n;

// Macros and not constants, because only literals join with the literals beside them.
#define LRI_ "\u2066"
#define RLI_ "\u2067"
#define FSI_ "\u2068"
#define PDI_ "\u2069"
#define RLE_ "\u202B"
#define PDF_ "\u202C"

TEST(Wrap, BalancesWhatTheTextOpensAndDropsStrayClosers) {
  struct Case {
    char32_t opener;
    std::string text, want;
  };
  // An extra PDF or PDI in the input is dropped, and closers are added innermost first: RLI RLE x
  // gains a PDF, a PDI and then the PDI of the wrapper.
  const Case cases[] = {
      {LRI, "12", LRI_ "12" PDI_},
      {LRI, RLE_ "ab", LRI_ RLE_ "ab" PDF_ PDI_},
      {LRI, PDI_ "ab", LRI_ "ab" PDI_},
      {FSI, PDF_ "x", FSI_ "x" PDI_},
      {LRI, RLI_ RLE_ "x", LRI_ RLI_ RLE_ "x" PDF_ PDI_ PDI_},
      {LRI, RLI_ RLE_ "x" PDI_ "y", LRI_ RLI_ RLE_ "x" PDF_ PDI_ "y" PDI_},
      {RLI, RLE_ "a" PDF_ PDF_, RLI_ RLE_ "a" PDF_ PDI_},
      {LRI, RLI_ "a" PDF_ PDI_, LRI_ RLI_ "a" PDI_ PDI_},
      {LRI, "", LRI_ PDI_},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.opener, c.text), c.want) << c.text;
}

TEST(IsOneIsolate, WholeTextMustBeOneMatchedIsolate) {
  struct Case {
    std::string text;
    bool want;
  };
  const Case cases[] = {
      {LRI_ "a" PDI_, true},
      {LRI_ RLI_ "a" PDI_ PDI_, true},
      {LRI_ "a" PDI_ "b", false},
      {"a" LRI_ "b" PDI_, false},
      {LRI_ "a", false},
      {LRI_ "a" PDI_ RLI_ "b" PDI_, false},
      {"", false},
      {PDI_, false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_one_isolate(c.text), c.want) << c.text;
}

TEST(StripIsolates, RemovesOnlyIsolateControls) {
  EXPECT_EQ(strip_isolates(FSI_ "42" PDI_ "\u200E" RLE_ "x" LRI_ RLI_), "42\u200E" RLE_ "x");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
