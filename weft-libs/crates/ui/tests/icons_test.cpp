/*
 * Checks how an icon set rewrites SVG text and answers unknown names, how the program's own set is
 * filled and rasterised, and which visuals an icon button takes. Most of the set tests build their
 * set with small_set, while the program tests use the one shared program_set.
 */
#include <gtest/gtest.h>

#include "weft_ui/buttons.hpp"
#include "weft_ui/icons.hpp"
#include "weft_ui/tk/svg.hpp"

namespace QUARN_TEST_FILE {

namespace icons = weft_ui::icons;
namespace tk = weft_ui::tk;

namespace {

// Without a stroke the widths stay as written. The fallback is a name looked up in the set, so
// naming an absent entry gives a set without a usable fallback.
icons::SvgIconSet small_set(std::optional<std::string> stroke, std::string fallback = "square") {
  return icons::SvgIconSet(
      {{"square", R"(<svg stroke="currentColor" stroke-width="2"><rect/></svg>)"},
       {"thin", R"(<svg stroke="currentColor" stroke-width="1"><path data-x="currentColor"/></svg>)"},
       {"dup", "first"},
       {"dup", "second"}},
      icons::Recolor{"#ffffff", std::move(stroke)}, "bytes://icons/", std::move(fallback));
}

}  // namespace

TEST(SvgIconSet, RewritesColourAndOnlyTheDefaultStrokeWidth) {
  auto set = small_set(std::string("1.75"));
  EXPECT_EQ(*set.source("square").bytes, R"(<svg stroke="#ffffff" stroke-width="1.75"><rect/></svg>)");
  // Other widths stay; currentColor anywhere is replaced (plain text replacement).
  EXPECT_EQ(*set.source("thin").bytes, R"(<svg stroke="#ffffff" stroke-width="1"><path data-x="#ffffff"/></svg>)");
  // Two entries share this name, and the later one wins.
  EXPECT_EQ(*set.source("dup").bytes, "second");

  auto keep = small_set(std::nullopt);
  EXPECT_NE(keep.source("square").bytes->find("stroke-width=\"2\""), std::string::npos);
}

TEST(SvgIconSet, SourceFallsBackButKeepsTheRequestedUri) {
  auto set = small_set(std::nullopt);
  auto src = set.source("nope");
  // The uri is made of the set's prefix, the requested name and .svg, even when the bytes are
  // those of the fallback.
  EXPECT_EQ(src.uri, "bytes://icons/nope.svg");
  EXPECT_EQ(src.bytes, set.source("square").bytes);  // shared, not copied

  auto no_fallback = small_set(std::nullopt, "missing");
  auto empty = no_fallback.source("nope");
  EXPECT_EQ(empty.uri, "bytes://icons/nope.svg");
  // With the fallback absent too, the bytes are present but empty, so they can be dereferenced as
  // for a known icon.
  ASSERT_TRUE(empty.bytes);
  EXPECT_TRUE(empty.bytes->empty());
}

TEST(SvgIconSet, CanonicalNameIsTheSetsOwnCopy) {
  auto set = small_set(std::nullopt);
  std::string asked = "thin";
  auto name = set.canonical_name(asked);
  ASSERT_TRUE(name);
  EXPECT_EQ(*name, "thin");
  // The answer does not point into the caller's string, so it does not depend on how long that
  // string lives.
  EXPECT_NE(name->data(), asked.data());
  EXPECT_FALSE(set.canonical_name("other"));
  EXPECT_FALSE(icons::SvgIconSet({}, {"#fff", {}}, "", "").canonical_name("thin"));
}

TEST(SvgIconSet, InvalidUtf8IsRepaired) {
  struct Case {
    std::string in, out;
  };
  // EF BF BD is the replacement character U+FFFD. C0 can never begin a character and AF alone is a
  // stray continuation byte, hence two replacements. The literals with a b are split because a hex
  // escape would take the b as a further digit.
  const std::vector<Case> cases = {
      {"ok", "ok"},
      {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
      {"\xE2\x82", "\xEF\xBF\xBD"},           // truncated sequence: one replacement
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong: each byte
      {"\xE2\x80\xA6", "\xE2\x80\xA6"},        // the ellipsis survives
  };
  for (const auto& c : cases) EXPECT_EQ(icons::utf8_lossy(c.in), c.out);
}

TEST(ProgramIcons, AllListedIconsAreWhiteWithTheThinnerStroke) {
  const auto& set = icons::program_set();
  // The listed icons and "activity", which the Diagnostics card of
  // Preferences asks for.
  EXPECT_EQ(set.size(), 192u);
  EXPECT_TRUE(set.canonical_name("accessibility"));
  EXPECT_TRUE(set.canonical_name("zoom-out"));
  EXPECT_TRUE(set.canonical_name("activity"));
  // An unknown name would answer with the square's bytes, so a difference shows that activity has
  // an entry of its own.
  EXPECT_NE(set.source("activity").bytes, set.source("square").bytes);
  // Both calls return the same object, not equal copies.
  EXPECT_EQ(&set, &icons::program_set());
  for (auto name : icons::program_icon_names()) {
    auto src = set.source(name);
    EXPECT_EQ(src.bytes->find("currentColor"), std::string::npos) << name;
    EXPECT_NE(src.bytes->find("#ffffff"), std::string::npos) << name;
  }
  EXPECT_NE(set.source("x").bytes->find("stroke-width=\"1.75\""), std::string::npos);
  EXPECT_EQ(set.source("no-such-icon").bytes, set.source("square").bytes);
}

TEST(ProgramIcons, RasteriseToWhitePixelsOfTheRequestedSize) {
  for (int px : {16, 24, 37}) {
    auto image = tk::rasterize_svg(*icons::program_set().source("x").bytes, px, px);
    ASSERT_TRUE(image) << px;
    EXPECT_EQ(image->width, static_cast<std::uint64_t>(px));
    EXPECT_EQ(image->height, static_cast<std::uint64_t>(px));
    ASSERT_EQ(image->pixels.size(), static_cast<std::size_t>(px * px));
    int inked = 0;
    for (auto p : image->pixels) {
      // Clear pixels carry no colour worth checking. Partly transparent ones must still be 255 in
      // each channel, so the colour is not multiplied by alpha.
      if (p.a == 0) continue;
      ++inked;
      EXPECT_EQ(p.r, 255);
      EXPECT_EQ(p.g, 255);
      EXPECT_EQ(p.b, 255);
    }
    // At 16 pixels this asks for more than 16 inked ones, more than a single diagonal one pixel
    // thick would give.
    EXPECT_GT(inked, px);  // the two strokes of the cross
  }
  EXPECT_FALSE(tk::rasterize_svg("not svg", 16, 16));
  EXPECT_FALSE(tk::rasterize_svg(*icons::program_set().source("x").bytes, 0, 16));
}

TEST(IconButtonStyle, PressedWinsThenSelectedThenState) {
  // The rounding serves as a tag that tells which record was chosen: 0 idle, 1 hovered, 2 pressed
  // and, once set, 3 selected.
  weft_ui::buttons::IconButtonStyle s;
  s.idle.rounding = 0;
  s.hovered.rounding = 1;
  s.pressed.rounding = 2;
  EXPECT_EQ(s.visuals(false, 1, true).rounding, 1);  // no selected record
  s.selected = s.idle;
  s.selected->rounding = 3;
  // A true first argument beats the selected record. Otherwise a true third argument takes that
  // record if there is one, and failing that the number decides: 0 idle, 1 hovered, 2 pressed.
  EXPECT_EQ(s.visuals(true, 0, true).rounding, 2);
  EXPECT_EQ(s.visuals(false, 1, true).rounding, 3);
  EXPECT_EQ(s.visuals(false, 0, false).rounding, 0);
  EXPECT_EQ(s.visuals(false, 2, false).rounding, 2);
}

}  // namespace QUARN_TEST_FILE
