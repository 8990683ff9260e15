/*
 * Checks the conversions between logical order, in which text is typed, and visual order, in which
 * glyphs stand on the page. The first group covers right-to-left runs, the second Devanagari vowel
 * signs drawn before their consonants. Most cases run both ways, because a reading taken from the
 * page must give back the text that produced it.
 */
#include <gtest/gtest.h>

#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/indic.hpp"

namespace QUARN_TEST_FILE {

namespace bidi = quarn_edit::bidi;
namespace indic = quarn_edit::indic;

namespace {
// Hebrew alef, bet, gimel.
const std::string kAlef = "\u05D0", kBet = "\u05D1", kGimel = "\u05D2";
}  // namespace

TEST(Bidi, LeftToRightTextPassesThrough) {
  for (std::string t : {"", "hello 123", "(a) [b] {c}"}) {
    EXPECT_EQ(bidi::to_logical(t), t);
    EXPECT_EQ(bidi::to_visual(t), t);
  }
  // The right-to-left mark is dropped in visual order. It can't be recovered from there, so this
  // case runs one way only.
  EXPECT_EQ(bidi::to_visual("ab\u200Fc"), "abc");
}

TEST(Bidi, VisualOrderReversesRightToLeftRunsAndKeepsNumbers) {
  const std::string logical = kAlef + kBet + " 123";
  EXPECT_EQ(bidi::to_visual(logical), "123 " + kBet + kAlef);
  EXPECT_EQ(bidi::to_logical("123 " + kBet + kAlef), logical);
  // Mirrored brackets inside a right-to-left run.
  const std::string paren = kAlef + " (" + kBet + ")";
  // Reversing the run alone would leave the brackets facing outwards, so each is also swapped for
  // its mirror image.
  EXPECT_EQ(bidi::to_visual(paren), "(" + kBet + ") " + kAlef);
  EXPECT_EQ(bidi::to_logical(bidi::to_visual(paren)), paren);
  // Left-to-right text with a Hebrew word inside.
  const std::string mixed = "see " + kAlef + kBet + kGimel + " now";
  EXPECT_EQ(bidi::to_visual(mixed), "see " + kGimel + kBet + kAlef + " now");
  EXPECT_EQ(bidi::to_logical(bidi::to_visual(mixed)), mixed);
}

TEST(Bidi, ClustersKeepMarksWithTheirLetter) {
  // Alef with a qamats (U+05B8), then bet.
  const std::string marked = kAlef + "\u05B8" + kBet;
  auto cl = bidi::clusters(marked);
  ASSERT_EQ(cl.size(), 2u);
  EXPECT_EQ(cl[0].text, U"\u05D0\u05B8");
  EXPECT_EQ(cl[0].cls, bidi::Class::RightToLeft);
  // Reversing character by character would put the mark straight after bet and so attach it to the
  // wrong letter.
  EXPECT_EQ(bidi::to_visual(marked), kBet + kAlef + "\u05B8");
  // A mark with no letter before it forms a neutral cluster of its own and doesn't join the "a"
  // that follows.
  auto lone = bidi::clusters("\u0301a");
  ASSERT_EQ(lone.size(), 2u);
  EXPECT_EQ(lone[0].cls, bidi::Class::Neutral);
}

TEST(Bidi, BaseBalanceAndMirrors) {
  // Two letters on each side is a tie and counts as left to right. Right to left needs the
  // majority, as in the next line with one against two.
  EXPECT_FALSE(bidi::rtl_base("ab" + kAlef + kBet));
  EXPECT_TRUE(bidi::rtl_base("a" + kAlef + kBet));
  EXPECT_TRUE(bidi::balanced(""));
  EXPECT_TRUE(bidi::balanced("(a[b]{c})"));
  EXPECT_FALSE(bidi::balanced("(]"));
  EXPECT_FALSE(bidi::balanced(")("));
  EXPECT_EQ(bidi::Cluster({U"(x", bidi::Class::Neutral}).mirror().text, U")x");
  // A reading whose brackets only balance when swapped comes back swapped.
  const std::string swapped = bidi::to_logical(")" + kAlef + "(");
  EXPECT_EQ(swapped, "(" + kAlef + ")");
}

TEST(Indic, PreBaseVowelSignsMove) {
  struct Case {
    std::string logical, visual;
  };
  const std::string ka = "\u0915", i = "\u093F", virama = "\u094D", ssa = "\u0937", zwj = "\u200D",
                    candra = "\u0901";
  // The sign passes the whole conjunct, not just the nearest consonant: ka, virama, ssa, i becomes
  // i, ka, virama, ssa. A joiner doesn't split the conjunct, and a candrabindu travels along with
  // the sign.
  const Case cases[] = {
      {ka + i, i + ka},
      {ka + virama + ssa + i, i + ka + virama + ssa},
      {ka + virama + zwj + ssa + i, i + ka + virama + zwj + ssa},
      {ka + i + candra, i + candra + ka},
      {"plain text", "plain text"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(indic::to_visual(c.logical), c.visual);
    EXPECT_EQ(indic::to_logical(c.visual), c.logical);
  }
  // A sign with no consonant after it stays.
  EXPECT_EQ(indic::to_logical("a" + i), "a" + i);
  EXPECT_EQ(indic::to_logical(i + " "), i + " ");
  const char32_t chars[] = {0x915, 0x94D};
  EXPECT_EQ(indic::cluster_end(chars, 2, 0), 2u) << "a trailing virama belongs to the cluster";
  // A start that isn't a consonant gives an empty cluster, so the start index comes back. A start
  // beyond the count of 2 is also returned as it is.
  EXPECT_EQ(indic::cluster_end(chars, 2, 1), 1u);
  EXPECT_EQ(indic::cluster_end(chars, 2, 5), 5u);
}

}  // namespace QUARN_TEST_FILE
