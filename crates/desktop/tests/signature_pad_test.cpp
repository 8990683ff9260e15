// The signature pad's draft: the text a new draft starts with, the Draw
// tab's Undo, the spacing of recorded points and what a changed draft knows.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/tools/fill_sign/pad.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = quarn_desktop::tools::fill_sign;
using quarn_desktop::prefs::SavedSig;
using quarn_desktop::prefs::Strokes;

TEST(SignatureDraft, NewDraftsStartFromTheAuthorsName) {
  struct Case {
    const char* name;
    bool initials;
    std::string typed;
  };
  const std::vector<Case> cases{
      {"Ada Lovelace", true, "AL"},
      {"ada lovelace", true, "al"},
      {"  jean-luc \t  picard ", true, "jp"},  // a hyphen does not split a word
      {"\xc3\x89mile Zola", true, "\xc3\x89Z"},    // a whole character, not a byte
      {"", true, ""},
      {"  Ada Lovelace \n", false, "Ada Lovelace"},
  };
  for (const Case& c : cases) {
    const fs::SigDraft d = fs::SigDraft::fresh(c.initials, c.name);
    EXPECT_EQ(d.typed, c.typed) << c.name;
    EXPECT_EQ(d.ready(), !c.typed.empty()) << c.name;
    EXPECT_FALSE(d.changing) << c.name;
  }
}

TEST(SignatureDraft, ADraftOfASavedValueIsAChange) {
  const fs::SigDraft typed = fs::SigDraft::of(SavedSig{SavedSig::Typed{"Ada"}}, false);
  EXPECT_TRUE(typed.changing);
  EXPECT_EQ(typed.tab, fs::PadTab::Type);
  EXPECT_EQ(typed.typed, "Ada");
  const fs::SigDraft drawn = fs::SigDraft::of(SavedSig{SavedSig::Drawn{{{{0.1f, 0.1f}, {0.2f, 0.2f}}}}}, true);
  EXPECT_TRUE(drawn.changing);
  EXPECT_EQ(drawn.tab, fs::PadTab::Draw);
  EXPECT_TRUE(drawn.ready());
}

Strokes strokes_of(const std::vector<std::size_t>& points) {
  Strokes out;
  for (std::size_t n : points) out.emplace_back(n, std::array<float, 2>{0.5f, 0.5f});
  return out;
}

TEST(SignatureDraft, UndoTakesStrokesUntilOneThatWasDrawn) {
  struct Case {
    std::vector<std::size_t> before;
    std::vector<std::size_t> after;
  };
  const std::vector<Case> cases{
      {{5, 1, 0}, {}},      // the dots go with the last real stroke
      {{2, 3}, {2}},
      {{2, 1}, {}},         // the dot, then the stroke before it
      {{0, 1}, {}},         // no real stroke: one press clears them all
      {{}, {}},
  };
  for (const Case& c : cases) {
    Strokes s = strokes_of(c.before);
    fs::undo_stroke(s);
    std::vector<std::size_t> sizes;
    for (const auto& stroke : s) sizes.push_back(stroke.size());
    EXPECT_EQ(sizes, c.after) << c.before.size();
  }
}

TEST(SignatureDraft, APointIsAddedOnceThePointerMovedFarEnough) {
  struct Case {
    float dx, dy;
    bool added;
  };
  // The distance is the sum of the two moves, in pad widths.
  const std::vector<Case> cases{
      {0.001f, 0.0f, false},
      {0.003f, 0.0f, true},
      {0.0f, -0.003f, true},
      {0.0012f, 0.0012f, true},
      {0.0009f, 0.0009f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(fs::far_enough({0.5f, 0.5f}, {0.5f + c.dx, 0.5f + c.dy}), c.added) << c.dx << " " << c.dy;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
