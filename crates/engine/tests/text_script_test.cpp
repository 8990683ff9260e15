#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarn_engine/text_script.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_engine::text_script::is_in;
using quarn_engine::text_script::Selection;
using quarn_engine::text_script::toggle;

constexpr bool kSuper = false;
constexpr bool kSub = true;

// Every character with a form of each kind, and those forms, spelled by code point.
const std::string kSuperPlain = "0123456789+\u2212=()abcdefghijklmnoprstuvwxyzABDEGHIJKLMNOPRTUVW";
const std::string kSuperScript =
    "\u2070\u00B9\u00B2\u00B3\u2074\u2075\u2076\u2077\u2078\u2079\u207A\u207B\u207C\u207D\u207E"
    "\u1D43\u1D47\u1D9C\u1D48\u1D49\u1DA0\u1D4D\u02B0\u2071\u02B2\u1D4F\u02E1\u1D50\u207F\u1D52"
    "\u1D56\u02B3\u02E2\u1D57\u1D58\u1D5B\u02B7\u02E3\u02B8\u1DBB"
    "\u1D2C\u1D2E\u1D30\u1D31\u1D33\u1D34\u1D35\u1D36\u1D37\u1D38\u1D39\u1D3A\u1D3C\u1D3E\u1D3F"
    "\u1D40\u1D41\u2C7D\u1D42";
const std::string kSubPlain = "0123456789+\u2212=()aehijklmnoprstuvx";
const std::string kSubScript =
    "\u2080\u2081\u2082\u2083\u2084\u2085\u2086\u2087\u2088\u2089\u208A\u208B\u208C\u208D\u208E"
    "\u2090\u2091\u2095\u1D62\u2C7C\u2096\u2097\u2098\u2099\u2092\u209A\u1D63\u209B\u209C\u1D64"
    "\u1D65\u2093";

TEST(TextScript, EveryMappedCharacterGoesToItsFormAndBack) {
  struct Case {
    const char* name;
    const std::string& plain;
    const std::string& script;
    bool subscript;
  };
  const Case cases[] = {{"superscript", kSuperPlain, kSuperScript, kSuper},
                        {"subscript", kSubPlain, kSubScript, kSub}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto there = toggle(c.plain, std::nullopt, c.subscript);
    ASSERT_TRUE(there);
    EXPECT_EQ(there->text, c.script);
    EXPECT_EQ(there->start, 0u);
    EXPECT_EQ(there->end, c.script.size());
    EXPECT_TRUE(is_in(c.script, std::nullopt, c.subscript));
    EXPECT_FALSE(is_in(c.plain, std::nullopt, c.subscript));
    EXPECT_FALSE(is_in(c.script, std::nullopt, !c.subscript));  // the other kind's forms do not count
    auto back = toggle(c.script, std::nullopt, c.subscript);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, c.plain);
    EXPECT_EQ(back->end, c.plain.size());
  }
}

TEST(TextScript, CharactersWithoutAFormAreLeftAndDoNotCount) {
  struct Case {
    const char* text;
    bool subscript;
  };
  // Letters the kind lacks, capitals for subscript, the hyphen-minus, a
  // space, and the other kind's forms.
  const Case cases[] = {
      {"qCFQSXYZ", kSuper}, {"bcdfgqwyz", kSub}, {"ABDHOX", kSub}, {"-", kSuper}, {"-", kSub},
      {" ", kSuper},        {"\u2082", kSuper},  {"\u00B2", kSub},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_FALSE(toggle(c.text, std::nullopt, c.subscript));
    EXPECT_FALSE(is_in(c.text, std::nullopt, c.subscript));
  }
  auto mixed = toggle("q-2", std::nullopt, kSuper);
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->text, "q-\u00B2");
  EXPECT_TRUE(is_in("q \u00B2", std::nullopt, kSuper));  // unmapped characters do not decide
}

TEST(TextScript, SelectedRunsAndMixedSelections) {
  struct Case {
    std::string text;
    std::optional<Selection> selection;
    bool subscript;
    std::optional<std::string> result;
    std::size_t start = 0;  // the new selection
    std::size_t end = 0;
  };
  const Case cases[] = {
      {"x2", std::nullopt, kSuper, "\u02E3\u00B2", 0, 4},
      {"x2", Selection{1, 2}, kSuper, "x\u00B2", 1, 3},
      {"\u02E3\u00B2", std::nullopt, kSuper, "x2", 0, 2},
      {"H2O", Selection{1, 2}, kSub, "H\u2082O", 1, 4},
      {"H2O", Selection{1, 2}, kSuper, "H\u00B2O", 1, 3},
      {"q", std::nullopt, kSuper, std::nullopt},
      // Plain characters left in the selection: it converts towards the form.
      {"\u00B23", std::nullopt, kSuper, "\u00B2\u00B3", 0, 4},
      {"H\u20822", Selection{1, 5}, kSub, "H\u2082\u2082", 1, 7},
      {"H\u2082\u2082", Selection{1, 7}, kSub, "H22", 1, 3},
      {"a-b", std::nullopt, kSuper, "\u1D43-\u1D47", 0, 7},
      {"a\u2212b", std::nullopt, kSuper, "\u1D43\u207B\u1D47", 0, 9},
      // A start inside ² (bytes 1..3) widens back to it, an end inside it forward.
      {"x\u00B2y", Selection{2, 3}, kSuper, "x2y", 1, 2},
      {"x\u00B2y", Selection{0, 2}, kSuper, "\u02E3\u00B2y", 0, 4},
      {"x2", Selection{1, 1}, kSuper, std::nullopt},
      {"x2", Selection{2, 1}, kSuper, std::nullopt},
      {"x2", Selection{5, 9}, kSuper, std::nullopt},  // clamped to the end: empty
      {"x2", Selection{1, 9}, kSuper, "x\u00B2", 1, 3},
      // Ill-formed bytes stay byte for byte.
      {"\xFF" "2\xC3", std::nullopt, kSuper, "\xFF\u00B2\xC3", 0, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto got = toggle(c.text, c.selection, c.subscript);
    ASSERT_EQ(got.has_value(), c.result.has_value());
    if (!got) continue;
    EXPECT_EQ(got->text, *c.result);
    EXPECT_EQ(got->start, c.start);
    EXPECT_EQ(got->end, c.end);
  }
}

TEST(TextScript, IsInReadsOnlyTheSelection) {
  const std::string text = "H\u2082o";
  EXPECT_TRUE(is_in(text, Selection{1, 4}, kSub));
  EXPECT_FALSE(is_in(text, Selection{1, 4}, kSuper));
  EXPECT_FALSE(is_in(text, std::nullopt, kSub));  // the plain o has a subscript form
  EXPECT_TRUE(is_in("H\u2082O", std::nullopt, kSub));  // H and O have none
  EXPECT_TRUE(is_in(text, Selection{2, 3}, kSub));  // widened to the whole ₂
  EXPECT_FALSE(is_in(text, Selection{3, 1}, kSub));
  EXPECT_FALSE(is_in(text, Selection{1, 1}, kSub));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
