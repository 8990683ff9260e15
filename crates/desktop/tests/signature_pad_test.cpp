// The signature pad's draft: the text a new draft starts with, the Draw
// tab's Undo, the spacing of recorded points and what a changed draft knows.

#include <gtest/gtest.h>

#include <algorithm>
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

// The pixels of a picture that are opaque, as (column, row).
std::vector<std::pair<std::uint32_t, std::uint32_t>> inked(const fs::ScriptPicture& p) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  for (std::uint32_t y = 0; y < p.height; ++y)
    for (std::uint32_t x = 0; x < p.width; ++x)
      if (p.rgba[(std::size_t(y) * p.width + x) * 4 + 3] == 255) out.emplace_back(x, y);
  return out;
}

using Path = std::vector<std::pair<double, double>>;

Path square(double x0, double y0, double x1, double y1, bool turned) {
  Path c{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  if (turned) std::reverse(c.begin(), c.end());
  return c;
}

TEST(ScriptPreview, OutlinesAreFilledCentredAndScaledIntoTheImage) {
  // A unit square at 100 × 100: scaled by min(95, 90), so 90 wide and
  // tall, centred: columns and rows 5 to 94.
  const std::vector<Path> one{square(0, 0, 1, 1, false)};
  const std::array<double, 4> box{0, 0, 1, 1};
  const fs::ScriptPicture p = fs::script_fill(one, box, 100, 100);
  ASSERT_EQ(p.rgba.size(), 100u * 100u * 4u);
  const auto ink = inked(p);
  EXPECT_EQ(ink.size(), 90u * 90u);
  EXPECT_EQ(ink.front(), (std::pair<std::uint32_t, std::uint32_t>{5, 5}));
  EXPECT_EQ(ink.back(), (std::pair<std::uint32_t, std::uint32_t>{94, 94}));
  for (std::size_t i = 0; i < p.rgba.size(); i += 4) {
    EXPECT_EQ(p.rgba[i] + p.rgba[i + 1] + p.rgba[i + 2], 0) << "black ink";
    ASSERT_TRUE(p.rgba[i + 3] == 0 || p.rgba[i + 3] == 255) << "no smoothing";
  }

  // Non-zero winding: a square inside another of the same turn stays
  // filled, one of the other turn is a hole.
  struct Case {
    bool inner_turned;
    std::size_t inked;
  };
  for (const Case& c : std::vector<Case>{{false, 90u * 90u}, {true, 90u * 90u - 45u * 45u}}) {
    std::vector<Path> two = one;
    two.push_back(square(0.25, 0.25, 0.75, 0.75, c.inner_turned));
    EXPECT_EQ(inked(fs::script_fill(two, box, 100, 100)).size(), c.inked) << c.inner_turned;
  }
}

TEST(ScriptPreview, NoTextIsATransparentImageOfTheSizeAsked) {
  const fs::ScriptPicture p = fs::script_preview("", 48, 20);
  EXPECT_EQ(p.width, 48u);
  EXPECT_EQ(p.height, 20u);
  ASSERT_EQ(p.rgba.size(), 48u * 20u * 4u);
  EXPECT_TRUE(std::all_of(p.rgba.begin(), p.rgba.end(), [](std::uint8_t b) { return b == 0; }));
  // A name fills part of its picture and stays inside the margins.
  const auto ink = inked(fs::script_preview("Ada Lovelace", 920, 300));
  ASSERT_FALSE(ink.empty());
  for (const auto& [x, y] : ink) {
    EXPECT_LT(x, 920u);
    EXPECT_LT(y, 300u);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
