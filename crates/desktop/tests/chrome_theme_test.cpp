/*
 * Checks the desktop program's theme, press feedback, chrome widgets, text fitting, font lists and
 * system appearance watch through what they leave behind. Theme tests apply a palette to a bare
 * tk::Context and read back its tokens and style. Widget tests draw through a Harness, which runs
 * frames and feeds pointer input, then look at response rectangles, vertex colours, textures or
 * accessibility nodes. State such as focus, fades and cached lines lives in the context between
 * frames, so many tests draw once to learn a widget's place, send input, and draw again before
 * they look.
 */
#include <gtest/gtest.h>
#include <imgui.h>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "../src/theme/ui_face_data.hpp"
#include "quarn_desktop/theme/fonts.hpp"
#include "quarn_desktop/theme/system_theme.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/modal.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "weft_ui/tk/animation.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace theme = quarn_desktop::theme;
namespace widgets = quarn_desktop::widgets;
using theme::SystemTheme;
using theme::ThemePreference;
using theme::Tokens;

// Takes a colour written as 0xRRGGBB. The narrowing casts keep only the low byte of each shift, so
// 0xE9E9EB gives red 0xE9, green 0xE9 and blue 0xEB.
constexpr tk::Color32 hex(std::uint32_t v) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
                          static_cast<std::uint8_t>(v));
}

// The colours of everything painted into `layer` this frame (without the
// transparent fringe of anti-aliased edges).
std::set<std::uint32_t> painted(tk::Context& ctx, tk::LayerId layer) {
  // The set holds packed ImGui colours, so callers compare against to_imgui() values. Repeated
  // vertices of one shape collapse into a single entry.
  std::set<std::uint32_t> out;
  // Sees only what the layer holds at the moment of the call. Tests therefore call it inside the
  // frame callback, right after the widget they are interested in. The alpha sits in the top byte
  // of the packed colour.
  for (const ImDrawVert& v : ctx.draw_list(layer)->VtxBuffer)
    if ((v.col >> 24) != 0) out.insert(v.col);
  return out;
}

// Looks at both the loaded data and the family lists, because a face could be listed in a family
// without data, or loaded without any family using it.
bool has_system_face(const tk::FontDefinitions& defs) {
  for (const auto& [name, data] : defs.font_data)
    if (name.starts_with("system-")) return true;
  for (const auto& [family, faces] : defs.families)
    for (const auto& face : faces)
      if (face.starts_with("system-")) return true;
  return false;
}

TEST(ThemeTokens, TheLightPaletteUntilOneIsAppliedThenTheAppliedOne) {
  tk::Context ctx;
  Tokens before = Tokens::get(ctx);
  EXPECT_EQ(before, Tokens::light());
  EXPECT_EQ(before.radius, 6);
  EXPECT_EQ(before.kind, theme::ThemeKind::Light);
  EXPECT_EQ(before.backdrop, hex(0xE9E9EB));
  // Tokens::get has already run on this context, so this also shows that the light palette is a
  // fallback on reading and is not stored by it.
  EXPECT_FALSE(theme::has_tokens(ctx));

  theme::apply(ctx, true);
  Tokens dark = Tokens::get(ctx);
  EXPECT_EQ(dark.backdrop, hex(0x1B1B1E));
  EXPECT_EQ(dark.shadow, tk::Color32::premultiplied(0, 0, 0, 120));
  EXPECT_EQ(dark.kind, theme::ThemeKind::Dark);
  EXPECT_STREQ(theme::debug_text(dark.kind), "Dark");
  // The toolkit's style takes the palette and the program's spacing.
  const tk::Style& style = ctx.style();
  // Each style field is compared with the token it is filled from rather than with a literal, so a
  // palette colour can change without touching these lines. The sizes and roundings further down
  // are literals because they do not come from the palette.
  EXPECT_EQ(style.visuals.panel_fill, dark.panel);
  EXPECT_EQ(style.visuals.window_fill, dark.raised);
  EXPECT_EQ(style.visuals.widgets.inactive.bg_fill, dark.field);
  EXPECT_EQ(style.visuals.widgets.hovered.weak_bg_fill, dark.hover);
  EXPECT_EQ(style.visuals.override_text_color, dark.text);
  EXPECT_EQ(style.spacing.item_spacing, (tk::Vec2{8, 6}));
  EXPECT_EQ(style.heading_size, 17.0f);
  EXPECT_EQ(style.visuals.window_rounding, 10.0f);
  EXPECT_EQ(style.visuals.menu_rounding, 8.0f);
  EXPECT_EQ(style.visuals.hyperlink_color, dark.accent_text);
  EXPECT_EQ(style.visuals.interact_cursor, tk::CursorIcon::PointingHand);
  // The window shadow in StyleExtras is a value of its own: its alpha is 110 here, while the
  // shadow token of the same dark palette has 120.
  EXPECT_EQ(theme::StyleExtras::get(ctx).window_shadow.color.a, 110);

  // Dark keeps the stock glyph coverage; light thickens edges.
  EXPECT_EQ(ctx.fonts().coverage_gamma(), 1.0f);

  // Going back to light on the same context must undo what dark wrote, including the glyph
  // coverage, which moves from 1.0 to 0.75.
  theme::apply(ctx, false);
  EXPECT_EQ(Tokens::get(ctx), Tokens::light());
  EXPECT_EQ(ctx.style().visuals.panel_fill, hex(0xFFFFFF));
  EXPECT_EQ(theme::StyleExtras::get(ctx).popup_shadow.color.a, 30);
  EXPECT_EQ(ctx.fonts().coverage_gamma(), 0.75f);
}

TEST(ThemeTokens, ThePreferenceResolvesWithTheSystemAppearance) {
  struct Row {
    ThemePreference preference;
    std::optional<SystemTheme> system;
    bool dark;
  };
  // Only the System preference looks at the system's answer, and without an answer it resolves to
  // light. An explicit Light or Dark gives the same result in each of its three rows.
  const Row rows[] = {
      {ThemePreference::System, SystemTheme::Dark, true},   {ThemePreference::System, SystemTheme::Light, false},
      {ThemePreference::System, std::nullopt, false},       {ThemePreference::Light, SystemTheme::Dark, false},
      {ThemePreference::Light, SystemTheme::Light, false},  {ThemePreference::Light, std::nullopt, false},
      {ThemePreference::Dark, SystemTheme::Dark, true},     {ThemePreference::Dark, SystemTheme::Light, true},
      {ThemePreference::Dark, std::nullopt, true},
  };
  for (const Row& row : rows) {
    // A fresh context for each row means follow has no palette in force yet, so the kind read back
    // comes from this row and not from the one before.
    tk::Context ctx;
    EXPECT_EQ(theme::follow(ctx, row.preference, row.system), row.dark);
    EXPECT_EQ(Tokens::get(ctx).kind, row.dark ? theme::ThemeKind::Dark : theme::ThemeKind::Light);
  }
}

TEST(ThemeTokens, TheFrameStepAppliesOnlyWhenTheResolvedKindChanges) {
  tk::Context ctx;
  // With no tokens stored yet, this call applies the palette even though light is also what an
  // empty context reports. The later calls then have a kind in force to compare with.
  theme::follow(ctx, ThemePreference::System, std::nullopt);
  ASSERT_TRUE(theme::has_tokens(ctx));
  // A mark in the style shows whether apply ran again.
  ctx.style().body_size = 99;
  // System with a light answer, and below it Light with a dark answer, both resolve to the light
  // kind already in force. The mark of 99 survives both, so a changed preference alone is not
  // enough to apply again.
  theme::follow(ctx, ThemePreference::System, SystemTheme::Light);
  EXPECT_EQ(ctx.style().body_size, 99);
  theme::follow(ctx, ThemePreference::Light, SystemTheme::Dark);
  EXPECT_EQ(ctx.style().body_size, 99);
  EXPECT_EQ(Tokens::get(ctx).kind, theme::ThemeKind::Light);
  // The system turning dark while the preference is System.
  theme::follow(ctx, ThemePreference::System, SystemTheme::Dark);
  EXPECT_EQ(Tokens::get(ctx).kind, theme::ThemeKind::Dark);
  // Applying rewrites the whole text size back to 13, which is how the lost mark proves that apply
  // ran. It also means that a direct edit of the style lasts only until the next change of kind.
  EXPECT_EQ(ctx.style().body_size, 13);
}

// The counterpart of the frame step: set_theme_preference goes through the callback context and
// applies the palette even when the chosen kind is the one already in force.
TEST(ThemeTokens, AChoiceInAFrameAppliesThePaletteEachTime) {
  tk::Context ctx;
  auto prefs = quarn_desktop::prefs::Preferences::defaults(quarn_desktop::prefs::Unit::Millimetres);
  // Round 0 moves from no palette to dark, round 1 from dark to dark. In both, body_size must come
  // back from 99 to 13.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // A mark in the style shows whether apply ran, though dark is already in force the second time.
    ctx.style().body_size = 99;
    // The context object is handed over by address, so it is kept in a named local that outlives
    // the call.
    const quarn_desktop::prefs::ThemeContext gui = theme::gui_theme_context(ctx);
    quarn_desktop::prefs::set_theme_preference(prefs, ThemePreference::Dark, &gui);
    EXPECT_TRUE(prefs.dark);
    EXPECT_EQ(Tokens::get(ctx).kind, theme::ThemeKind::Dark);
    EXPECT_EQ(ctx.style().body_size, 13);
  }
  const quarn_desktop::prefs::ThemeContext gui = theme::gui_theme_context(ctx);
  quarn_desktop::prefs::set_theme_preference(prefs, ThemePreference::Light, &gui);
  EXPECT_FALSE(prefs.dark);
  EXPECT_EQ(Tokens::get(ctx).kind, theme::ThemeKind::Light);
}

TEST(ThemeTokens, DirectionFlagFollowsTheLanguageAndIsWrittenOnlyOnAChange) {
  tk::Context ctx;
  // The flag has three states: absent until a direction has been written, then false for left to
  // right or true for mirrored.
  EXPECT_EQ(theme::direction_flag(ctx), std::nullopt);
  // The style is set wrong on purpose. Since no flag is stored yet, apply has to write the
  // direction and correct it.
  ctx.style().mirrored = true;
  theme::apply(ctx, false);
  // The offered languages all run left to right.
  EXPECT_EQ(theme::direction_flag(ctx), false);
  EXPECT_FALSE(ctx.style().mirrored);
  ctx.style().mirrored = true;
  // The stored flag is false and the language still runs left to right, so nothing has changed and
  // the wrong value stays. The comparison is against the flag, not against the style itself.
  theme::sync_direction(ctx);
  EXPECT_TRUE(ctx.style().mirrored) << "an unchanged direction writes nothing";
  // Without a stored flag, sync_direction counts as a first write: it stores false and corrects
  // the style, with no need for apply to run before it.
  tk::Context fresh;
  fresh.style().mirrored = true;
  theme::sync_direction(fresh);
  EXPECT_EQ(theme::direction_flag(fresh), false);
  EXPECT_FALSE(fresh.style().mirrored);
}

TEST(ThemeColours, ContrastIsTheWcagRatioWithoutAlpha) {
  EXPECT_FLOAT_EQ(theme::contrast(hex(0x777777), hex(0x777777)), 1.0f);
  // Black has luminance 0 and white 1, so the ratio is (1 + 0.05) / (0 + 0.05) = 21, the largest
  // there is. Equal colours give 1, the smallest.
  EXPECT_NEAR(theme::contrast(tk::Color32::black(), tk::Color32::white()), 21.0f, 1e-4);
  // Both sides have the channels 10, 20, 30 and differ only in alpha, so equal ratios mean that
  // alpha plays no part, even at 0.
  EXPECT_FLOAT_EQ(theme::contrast(tk::Color32::premultiplied(10, 20, 30, 0), tk::Color32::white()),
                  theme::contrast(tk::Color32::rgb(10, 20, 30), tk::Color32::white()));
}

TEST(ThemeColours, ReadableKeepsALegibleColourElseMixesTowardTheTarget) {
  const tk::Color32 white = tk::Color32::white(), black = tk::Color32::black();
  // The lightest grey that still reaches 3.0 on white, and the next one up.
  int legible = 0;
  // Contrast with white falls as the grey gets lighter, so the last grey that passes is the
  // lightest. By the WCAG formula that is 148 with about 3.03, while 149 gives about 2.995.
  for (int g = 0; g < 256; ++g)
    if (theme::contrast(tk::Color32::rgb(g, g, g), white) >= 3.0f) legible = g;
  const tk::Color32 at = tk::Color32::rgb(legible, legible, legible);
  const tk::Color32 under = tk::Color32::rgb(legible + 1, legible + 1, legible + 1);
  ASSERT_LT(theme::contrast(under, white), 3.0f);
  // A colour at or above 3.0 comes back unchanged, not merely similar.
  EXPECT_EQ(theme::readable(at, white, black), at);
  tk::Color32 mixed = theme::readable(under, white, black);
  // A quarter of the way to black is enough for a grey that only just misses the limit: 149 drops
  // to about 112, well past 3.0.
  EXPECT_EQ(mixed, theme::blend(under, black, 0.25f));
  EXPECT_GE(theme::contrast(mixed, white), 3.0f);
  // Nothing between white and a pale grey is legible on white: the target.
  EXPECT_EQ(theme::readable(white, white, hex(0xF0F0F0)), hex(0xF0F0F0));
}

TEST(PressFeedback, WashPaintsTheFeedbackColourOfEachState) {
  struct Row {
    float hover, press;
    bool marked;
    std::optional<tk::Color32> fill;  // none: nothing painted
  };
  const Tokens t = Tokens::light();
  // An unmarked control at rest paints nothing, while a marked one keeps its selection colour at
  // rest. Hover on a marked control mixes 16% accent into that colour, and a full press replaces
  // the hover colour.
  const Row rows[] = {
      {0, 0, false, std::nullopt},      {1, 0, false, t.hover},          {1, 1, false, t.pressed},
      {0, 0, true, t.selection},        {0, 1, true, t.selection_pressed},
      {1, 0, true, theme::blend(t.selection, t.accent, 0.16f)},
  };
  weft_ui::testing::Harness h;
  // The wash gets a layer to itself, so that the vertices read back do not include anything the
  // harness or another widget paints.
  const tk::LayerId layer{tk::Order::Middle, tk::Id::from("wash")};
  for (const Row& row : rows) {
    h.frame([&](tk::Ui&) {
      tk::Ui ui(h.ctx, layer, tk::Id::from("wash-ui"), h.ctx.screen_rect(), h.ctx.screen_rect());
      theme::Press::wash(row.hover, row.press, ui, tk::Rect::from_min_size({10, 10}, {40, 20}), 6, row.marked);
      std::set<std::uint32_t> colours = painted(h.ctx, layer);
      if (!row.fill) {
        EXPECT_TRUE(colours.empty());
      } else {
        // The whole set is compared, so exactly one colour may appear. A hover wash left
        // underneath the pressed one would add a second entry and fail.
        EXPECT_EQ(colours, std::set<std::uint32_t>{row.fill->to_imgui()});
      }
    });
  }
}

TEST(PressFeedback, HoverAndPressFadeInUnlessAnimationIsOff) {
  for (bool animated : {true, false}) {
    weft_ui::testing::Harness h;
    // A time of 0 makes each amount jump straight to its end value, which gives the exact 0 and 1
    // checked below. With the stock time only a range can be checked.
    tk::animation::set_time(h.ctx, animated ? tk::animation::kStockTime : 0.0f);
    std::pair<float, float> amounts;
    tk::Rect rect;
    // Keeps the rectangle and the amounts of the latest frame. At least one frame has to run
    // before rect.center() is a place worth pressing.
    auto draw = [&](tk::Ui& ui) {
      tk::Response r = ui.allocate_exact({50, 30}, tk::Sense::clicks(), tk::Id::from("button"));
      rect = r.rect;
      amounts = theme::Press::track(ui, r);
    };
    h.frame(draw);
    h.frame(draw);
    EXPECT_EQ(amounts, std::make_pair(0.0f, 0.0f));
    h.press(rect.center());
    h.frame(draw);
    h.frame(draw);
    // Two frames after the press the fade is still under way, so the hover amount lies strictly
    // between 0 and 1.
    if (animated) {
      EXPECT_GT(amounts.first, 0.0f);
      EXPECT_LT(amounts.first, 1.0f);
      EXPECT_GT(amounts.second, 0.0f);
    } else {
      EXPECT_EQ(amounts, std::make_pair(1.0f, 1.0f));
    }
    // Releasing alone would leave the pointer over the button and hover at 1. Moving it away as
    // well lets both amounts return to 0.
    h.release(rect.center());
    h.move({400, 400});
    h.frame(draw);
    h.frame(draw);
    if (!animated) {
      EXPECT_EQ(amounts, std::make_pair(0.0f, 0.0f));
    }
  }
}

TEST(IconButton, InvalidSizesTakeNoSpaceAndNeverClick) {
  // NaN needs its own entry because ordered comparisons with it are false, so a plain test for
  // zero or less would let it through. 4096.5 lies just above the largest size accepted, 4096.
  const float sizes[] = {0.0f, -3.0f, std::numeric_limits<float>::infinity(), std::nanf(""), 4096.5f};
  for (float size : sizes) {
    weft_ui::testing::Harness h;
    tk::Response r;
    auto draw = [&](tk::Ui& ui) { r = widgets::icons::button(ui, "x", size, false); };
    h.frame(draw);
    EXPECT_EQ(r.rect.size(), (tk::Vec2{0, 0})) << size;
    // The click lands on the corner of the empty rectangle, the one point where a button without
    // area might still react.
    h.click(r.rect.min, draw);
    EXPECT_FALSE(r.clicked) << size;
  }
  weft_ui::testing::Harness h;
  // The screen is enlarged so that a button of 4096 by 4096 fits on it, and the limit itself can
  // be checked as a valid size.
  h.screen = tk::Rect::from_min_size({0, 0}, {5000, 5000});
  tk::Response r;
  h.frame([&](tk::Ui& ui) { r = widgets::icons::button(ui, "x", 4096.0f, false); });
  EXPECT_EQ(r.rect.size(), (tk::Vec2{4096, 4096}));
}

// The textures the draw commands of `layer` use, in order.
std::vector<tk::TextureId> textures_of(tk::Context& ctx, tk::LayerId layer) {
  // Commands without elements are skipped because an ImGui draw list may hold an empty command,
  // which draws nothing but still carries a texture.
  std::vector<tk::TextureId> out;
  for (const ImDrawCmd& cmd : ctx.draw_list(layer)->CmdBuffer)
    if (cmd.ElemCount > 0) out.push_back(reinterpret_cast<tk::TextureId>(cmd.TextureId));
  return out;
}

TEST(Icons, AnUnknownOrEmptyNameDrawsTheSquare) {
  weft_ui::testing::Harness h;
  const tk::Rect at = tk::Rect::from_min_size({0, 0}, {24, 24});
  auto texture = [&](std::string_view name) {
    // Each name draws into its own layer, so the one command found there belongs to this icon.
    const tk::LayerId layer{tk::Order::Middle, tk::Id::from(name).with("icons")};
    tk::TextureId id = 0;
    h.frame([&](tk::Ui&) {
      tk::Ui ui(h.ctx, layer, tk::Id::from("icon-ui"), h.ctx.screen_rect(), h.ctx.screen_rect());
      widgets::icons::paint(ui, at, name, 16, tk::Color32::white());
      std::vector<tk::TextureId> used = textures_of(h.ctx, layer);
      // A failed ASSERT leaves only this inner callback. The id then stays 0 and is returned by
      // the outer lambda, which is why the square's id is checked against 0 before the others are
      // compared with it.
      ASSERT_EQ(used.size(), 1u) << name;
      id = used.front();
    });
    return id;
  };
  const tk::TextureId square = texture("square");
  EXPECT_NE(square, 0u);
  EXPECT_EQ(texture("no-such-icon"), square);
  EXPECT_EQ(texture(""), square);
  EXPECT_EQ(texture("Square"), square) << "names match case-sensitively";
  // Without a known icon that differs from the square, the comparisons above would also pass if
  // each name drew the same picture.
  EXPECT_NE(texture("x"), square);
}

TEST(IconButton, AMarkedButtonShowsItsLookAtRestAndFocusRingsNeedRoom) {
  weft_ui::testing::Harness h;
  const Tokens t = Tokens::light();
  std::set<std::uint32_t> colours;
  tk::Response big, tiny;
  auto draw = [&](tk::Ui& ui) {
    big = widgets::icons::button(ui, "bold", 28, true);
    // Read right after the button within the same callback, so the set describes this frame's
    // button. Each draw replaces the set of the previous frame.
    colours = painted(h.ctx, ui.layer());
  };
  h.frame(draw);
  EXPECT_TRUE(colours.contains(t.selection.to_imgui()));
  EXPECT_TRUE(colours.contains(t.accent.scaled(0.45f).to_imgui()));
  EXPECT_TRUE(colours.contains(t.accent_text.to_imgui())) << "the icon's tint";
  // The marked look uses the accent only scaled to 0.45 and in its text variant. The plain accent
  // is therefore free to identify the focus ring in this test.
  EXPECT_FALSE(colours.contains(t.accent.to_imgui())) << "no focus ring without focus";
  // Focus is requested by the id of the drawn response, so a frame has to come first. The ring
  // shows in the frame after the request.
  h.ctx.request_focus(big.id);
  h.frame(draw);
  EXPECT_TRUE(colours.contains(t.accent.to_imgui()));

  auto draw_tiny = [&](tk::Ui& ui) {
    tiny = widgets::icons::button(ui, "bold", 4, false);
    colours = painted(h.ctx, ui.layer());
  };
  h.frame(draw_tiny);
  h.ctx.request_focus(tiny.id);
  h.frame(draw_tiny);
  // Makes sure the button of size 4 really holds the focus. Otherwise the missing accent colour
  // below would prove nothing about the lack of room.
  ASSERT_TRUE(tiny.has_focus);
  EXPECT_FALSE(colours.contains(t.accent.to_imgui()));
}

TEST(IconButton, AnnouncesItsTooltipOrNameAndItsMarkedState) {
  weft_ui::testing::Harness h;
  tk::Response plain, tipped;
  h.frame([&](tk::Ui& ui) {
    // Without a tooltip the icon's name becomes the label. The marked state is reported as
    // selected in both directions, so an unmarked button says false rather than leaving it out.
    plain = widgets::icons::button(ui, "chevron-left", 28, true);
    tipped = widgets::icons::button(ui, "chevron-left", 28, false, "Previous page");
  });
  const tk::AccessNode* a = h.ctx.access().find(plain.id);
  const tk::AccessNode* b = h.ctx.access().find(tipped.id);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->role, tk::Role::Button);
  EXPECT_EQ(a->label, "chevron-left");
  EXPECT_EQ(a->selected, true);
  EXPECT_EQ(b->label, "Previous page");
  EXPECT_EQ(b->selected, false);
}

TEST(ChromeButtons, SizesFollowTheLabel) {
  weft_ui::testing::Harness h;
  tk::Response ghost_empty, ghost, pill_empty, pill, icon_pill_empty;
  float label_width = 0;
  h.frame([&](tk::Ui& ui) {
    ghost_empty = widgets::ghost_button_sized(ui, "folder", "", 30);
    ghost = widgets::ghost_button_sized(ui, "folder", "Open a very long folder name", 30);
    pill_empty = widgets::pill_button_marked(ui, "", false, false);
    pill = widgets::pill_button_marked(ui, "Save", true, false);
    icon_pill_empty = widgets::icon_pill(ui, "files", "", false);
    // Measured in the medium family at 13, the font the button's width has to agree with; another
    // face or size would give a different sum.
    label_width = widgets::text_width(ui.ctx(), "Open a very long folder name", {13.0f, tk::FontFamily::named("medium")});
  });
  // An empty label leaves the fixed part of the width, 38. A label adds exactly its own width, so
  // text 150 wide would make a button 188 wide.
  EXPECT_EQ(ghost_empty.rect.size(), (tk::Vec2{38, 30}));
  EXPECT_NEAR(ghost.rect.width(), label_width + 38, 0.01);
  EXPECT_GT(label_width, 100.0f);
  EXPECT_EQ(pill_empty.rect.size(), (tk::Vec2{26, 28}));
  EXPECT_GT(pill.rect.width(), 26.0f);
  EXPECT_EQ(icon_pill_empty.rect.size(), (tk::Vec2{46, 30}));
}

TEST(ChromeButtons, AMarkedPillPressedShowsTheDarkenedAccent) {
  weft_ui::testing::Harness h;
  // With animation off the press reaches its full amount at once. Otherwise the colour would be a
  // blend on the way and match neither value below.
  tk::animation::set_time(h.ctx, 0);
  std::set<std::uint32_t> colours;
  tk::Rect rect;
  auto draw = [&](tk::Ui& ui) {
    rect = widgets::pill_button_marked(ui, "Yes", true, false).rect;
    colours = painted(h.ctx, ui.layer());
  };
  h.frame(draw);
  const Tokens t = Tokens::light();
  EXPECT_TRUE(colours.contains(t.accent.to_imgui()));
  h.press(rect.center());
  h.frame(draw);
  h.frame(draw);
  // Each colour channel × 0.78, alpha pulled to 255.
  const tk::Color32 darkened = tk::Color32::rgb(21, 77, 175);
  EXPECT_TRUE(colours.contains(darkened.to_imgui()));
  // The darkened fill replaces the accent instead of covering it, so the plain accent must be gone
  // from the layer.
  EXPECT_FALSE(colours.contains(t.accent.to_imgui()));
}

TEST(ChromeButtons, APillWithTheFocusFlagKeepsTheKeyboardFocus) {
  weft_ui::testing::Harness h;
  bool flag = true;
  tk::Response pill;
  auto draw = [&](tk::Ui& ui) { pill = widgets::pill_button_marked(ui, "Save", false, flag); };
  // The flag stays set over several frames, and the pill must hold the focus after each of them,
  // not only after the first.
  for (int i = 0; i < 3; ++i) {
    h.frame(draw);
    EXPECT_EQ(h.ctx.focused(), pill.id) << i;
  }
  // The flag works one way only. Clearing it leaves the focus where it is, and once the focus has
  // been cleared elsewhere the pill does not claim it back.
  flag = false;
  h.frame(draw);
  EXPECT_EQ(h.ctx.focused(), pill.id) << "a clear flag gives nothing up";
  h.ctx.clear_focus();
  h.frame(draw);
  EXPECT_EQ(h.ctx.focused(), std::nullopt) << "and takes nothing";
}

TEST(TextWidgets, PaintLeftShortensToTheWidth) {
  weft_ui::testing::Harness h;
  h.frame([&](tk::Ui& ui) {
    const tk::FontId font = tk::FontId::proportional(13);
    const tk::Context& ctx = ui.ctx();
    // Zero, negative and NaN widths all give an empty string rather than a lone ellipsis.
    for (float bad : {0.0f, -5.0f, std::nanf("")}) EXPECT_EQ(widgets::fit_left(ctx, "Report", font, bad), "");
    EXPECT_EQ(widgets::fit_left(ctx, "Report", font, 1000), "Report");
    // 200 characters are always shortened, starting from 159 and "…".
    EXPECT_EQ(widgets::fit_left(ctx, std::string(200, 'i'), font, 1e6f), std::string(159, 'i') + "\u2026");
    // The shortened text is measured together with its ellipsis, so the 60 covers both. A caller
    // can paint the result without keeping extra room for it.
    std::string cut = widgets::fit_left(ctx, "A rather long file name.pdf", font, 60);
    EXPECT_TRUE(cut.ends_with("\u2026"));
    EXPECT_LE(widgets::text_width(ctx, cut, font), 60.0f);
    // Not even the ellipsis fits.
    EXPECT_EQ(widgets::fit_left(ctx, "Report", font, 1), "");
    EXPECT_EQ(widgets::text_width(ctx, "", font), 0.0f);
  });
}

TEST(TextWidgets, RightToLeftTextTakesTheLineByLinePath) {
  // Accented Latin letters are outside ASCII too, so this shows that the check looks at the script
  // and not merely at bytes above 127.
  EXPECT_FALSE(widgets::has_rtl("Plain text, \u00e9t\u00e9"));
  EXPECT_TRUE(widgets::has_rtl("Plain \u05d0"));
  EXPECT_TRUE(widgets::has_rtl("\u0627"));

  weft_ui::testing::Harness h;
  const tk::FontId font = tk::FontId::proportional(13);
  std::string hebrew;
  // Four letters and a space repeated 400 times, with a space at each possible break, so the text
  // would fill many lines if it were not cut to one.
  for (int i = 0; i < 400; ++i) hebrew += "\u05e9\u05dc\u05d5\u05dd ";  // 2000 characters
  tk::Response cut, narrow;
  float row = 0;
  h.frame([&](tk::Ui& ui) {
    tk::Ui column = ui.child(tk::Rect::from_min_size({0, 0}, {200, 600}));
    cut = widgets::wrapped_text(column, hebrew, font, tk::Color32::black(), true);
    // A column without width still gives a response 1 wide, so the line breaking has a positive
    // width to work with.
    tk::Ui none = ui.child(tk::Rect::from_min_size({300, 0}, {0, 600}));
    narrow = widgets::wrapped_text(none, "\u05d0\u05d1", font, tk::Color32::black(), false);
    row = ui.ctx().fonts().row_height(font);
  });
  // One line with "…", however long the text.
  EXPECT_NEAR(cut.rect.height(), row, 1.0f);
  EXPECT_EQ(cut.rect.width(), 200.0f);
  EXPECT_EQ(narrow.rect.width(), 1.0f);
  // The accessibility label holds the complete text although only a shortened line is painted, so
  // a screen reader loses nothing to the cut.
  EXPECT_EQ(h.ctx.access().find(cut.id)->label, hebrew);
  EXPECT_EQ(h.ctx.access().find(cut.id)->role, tk::Role::Label);
}

TEST(TextWidgets, TheWrappedLinesCacheHoldsAtMost256Texts) {
  weft_ui::testing::Harness h;
  const tk::FontId font = tk::FontId::proportional(13);
  h.frame([&](tk::Ui& ui) {
    // The number makes each text distinct, so the loop fills the cache exactly to its limit of 256
    // entries.
    for (int i = 0; i < 256; ++i) widgets::wrapped_text(ui, "\u05d0 " + std::to_string(i), font, {}, false);
    EXPECT_EQ(widgets::wrapped_cache_size(ui.ctx()), 256u);
    widgets::wrapped_text(ui, "\u05d0 0", font, {}, false);  // a hit stores nothing
    EXPECT_EQ(widgets::wrapped_cache_size(ui.ctx()), 256u);
    // The 257th distinct text empties the cache before it is stored, which leaves 1 entry. Old
    // entries are not dropped one by one.
    widgets::wrapped_text(ui, "\u05d0 new", font, {}, false);
    EXPECT_EQ(widgets::wrapped_cache_size(ui.ctx()), 1u);
    // Text without right-to-left characters takes another path and leaves the count at 1.
    widgets::wrapped_text(ui, "left to right", font, {}, false);
    EXPECT_EQ(widgets::wrapped_cache_size(ui.ctx()), 1u);
    // Lines measured at one display scale are not reused at another.
    ui.ctx().set_zoom_factor(2.0f);
    // The same text at zoom 2 is a second entry next to the one measured at zoom 1, so the count
    // goes from 1 to 2.
    widgets::wrapped_text(ui, "\u05d0 new", font, {}, false);
    EXPECT_EQ(widgets::wrapped_cache_size(ui.ctx()), 2u);
    ui.ctx().set_zoom_factor(1.0f);
  });
}

TEST(TextWidgets, RowTextNeverSpillsPastItsWidth) {
  weft_ui::testing::Harness h;
  const tk::LayerId layer{tk::Order::Middle, tk::Id::from("rows")};
  h.frame([&](tk::Ui&) {
    tk::Ui ui(h.ctx, layer, tk::Id::from("row-ui"), h.ctx.screen_rect(), h.ctx.screen_rect());
    // Eighty wide letters are far longer than the 120 allowed from x = 100, so the text has to end
    // at 100 + 120 = 220.
    widgets::row_text(ui, 100, 50, std::string(80, 'W'), tk::FontId::proportional(13), tk::Color32::black(), 120);
    // A negative width must not widen the clip. Whatever this call leaves in the list is held to
    // the same right edge.
    widgets::row_text(ui, 100, 150, "Hidden", tk::FontId::proportional(13), tk::Color32::black(), -4);
    ImDrawList* list = h.ctx.draw_list(layer);
    ASSERT_FALSE(list->CmdBuffer.empty());
    // Whatever lies past the width is clipped away.
    for (const ImDrawCmd& cmd : list->CmdBuffer)
      if (cmd.ElemCount > 0) {
        // ClipRect holds left, top, right and bottom, so z is the right edge. Vertices may lie
        // further out, but nothing past this edge reaches the screen.
        EXPECT_LE(cmd.ClipRect.z, 220.0f);
      }
  });
}

TEST(Toggles, ARadioButtonChangesOnlyAnotherValue) {
  enum class Side { Portrait, Landscape };
  weft_ui::testing::Harness h;
  Side current = Side::Portrait;
  tk::Response portrait, landscape;
  // Both buttons are given the same variable. Choosing one therefore deselects the other without
  // any further bookkeeping.
  auto draw = [&](tk::Ui& ui) {
    portrait = widgets::radio_value(ui, current, Side::Portrait, "Portrait");
    landscape = widgets::radio_value(ui, current, Side::Landscape, "Landscape");
  };
  h.frame(draw);
  EXPECT_EQ(h.ctx.access().find(portrait.id)->toggled, true);
  EXPECT_EQ(h.ctx.access().find(portrait.id)->role, tk::Role::RadioButton);
  // Clicking the value already chosen must not report a change, so callers can use changed to
  // decide whether there is anything to save.
  h.click(portrait.rect.center(), draw);
  EXPECT_EQ(current, Side::Portrait);
  EXPECT_FALSE(portrait.changed);
  // Press and release are sent in separate frames by hand, so that the response checked below is
  // the one from the frame of the release, where changed is set.
  h.press(landscape.rect.center());
  h.frame(draw);
  h.release(landscape.rect.center());
  h.frame(draw);
  EXPECT_EQ(current, Side::Landscape);
  EXPECT_TRUE(landscape.changed);
}

TEST(ModalFrame, TakesTheThemeInForce) {
  tk::Context ctx;
  theme::apply(ctx, true);
  // The frame is a plain set of values taken from the theme at the time of the call. After a theme
  // change it has to be asked for again, as the light check below does.
  widgets::ModalFrame dark = widgets::modal(ctx, "dialog");
  EXPECT_EQ(dark.fill, Tokens::dark().raised);
  EXPECT_EQ(dark.stroke.color, Tokens::dark().border);
  EXPECT_EQ(dark.shadow, theme::StyleExtras::get(ctx).window_shadow);
  EXPECT_EQ(dark.backdrop.a, 100);
  // The area id depends on the dialog's name and not on the theme. Two dialogs stay apart, and one
  // keeps its identity when the palette changes.
  EXPECT_NE(widgets::modal(ctx, "link_prompt").area, dark.area);
  theme::apply(ctx, false);
  EXPECT_EQ(widgets::modal(ctx, "dialog").fill, Tokens::light().raised);
  EXPECT_EQ(widgets::modal(ctx, "dialog").area, dark.area);
}

TEST(UiFonts, TheBuiltInFacesLeadTheirFamilies) {
  tk::FontDefinitions defs = theme::font_definitions_for();
  // The order of a family is the order in which its faces are tried for a character, so the front
  // entry decides how ordinary text looks.
  const auto& proportional = defs.families.at(tk::FontFamily::proportional());
  const auto& mono = defs.families.at(tk::FontFamily::monospace());
  const auto& medium = defs.families.at(tk::FontFamily::named("medium"));
  const auto& semibold = defs.families.at(tk::FontFamily::named("semibold"));
  ASSERT_GE(mono.size(), 2u);
  EXPECT_EQ(proportional.front(), "Inter");
  EXPECT_EQ(mono[0], "JetBrainsMono");
  EXPECT_EQ(mono[1], "Inter");
  // The medium and semibold families are their own face followed by the complete proportional
  // list, so a character missing from the heavier face is still found in the same fallbacks.
  std::vector<std::string> expected_medium{"Inter-Medium"};
  expected_medium.insert(expected_medium.end(), proportional.begin(), proportional.end());
  EXPECT_EQ(medium, expected_medium);
  std::vector<std::string> expected_semibold{"Inter-SemiBold"};
  expected_semibold.insert(expected_semibold.end(), proportional.begin(), proportional.end());
  EXPECT_EQ(semibold, expected_semibold);
  EXPECT_FALSE(has_system_face(defs));

  // The faces are real: each draws Latin letters in its own family.
  tk::Fonts fonts(defs);
  EXPECT_EQ(fonts.resolve(tk::FontFamily::monospace(), U'a')->face, "JetBrainsMono");
  EXPECT_EQ(fonts.resolve(tk::FontFamily::named("medium"), U'a')->face, "Inter-Medium");
  EXPECT_EQ(fonts.resolve(tk::FontFamily::named("semibold"), U'a')->face, "Inter-SemiBold");
  EXPECT_EQ(fonts.resolve(tk::FontFamily::proportional(), U'a')->face, "Inter");
}

// The faces built into the program are read where they lie: no build of
// the definitions copies them, and every build shares the same bytes.
TEST(UiFonts, TheBuiltInFacesAreSharedWithoutCopying) {
  const tk::FontDefinitions first = theme::font_definitions_for();
  const tk::FontDefinitions again = theme::font_definitions_for();
  const std::pair<const char*, std::span<const std::uint8_t>> faces[] = {
      {"Inter", theme::faces::inter_regular()},
      {"Inter-Medium", theme::faces::inter_medium()},
      {"Inter-SemiBold", theme::faces::inter_semibold()},
      {"JetBrainsMono", theme::faces::jetbrains_mono()},
  };
  for (const auto& [name, bytes] : faces) {
    SCOPED_TRACE(name);
    const tk::FontData& data = first.font_data.at(name);
    ASSERT_TRUE(data.bytes);
    // Comparing the addresses is what proves that nothing was copied; equal contents would also be
    // true of a copy.
    EXPECT_EQ(data.bytes->data(), bytes.data());
    EXPECT_EQ(data.bytes->size(), bytes.size());
    EXPECT_EQ(again.font_data.at(name), data);
  }
}

TEST(UiFonts, InstalledFallbacksEndEveryFamilyUnlessSwitchedOff) {
  ::setenv("QUARN_SYSTEM_FONTS", "0", 1);
  // The switch is read while the definitions are built, so the variable is set just around this
  // call and removed before the second build, which needs the installed faces.
  tk::FontDefinitions off = theme::installed_font_definitions(theme::ChineseVariant::None);
  ::unsetenv("QUARN_SYSTEM_FONTS");
  EXPECT_FALSE(has_system_face(off));
  EXPECT_EQ(off.families, theme::font_definitions_for().families);

  tk::FontDefinitions on = theme::installed_font_definitions(theme::ChineseVariant::None);
  // The machine may have no suitable faces at all. The list is then empty, and the comparison of
  // the tails below holds for each family without demanding any particular font.
  std::vector<std::string> added;
  for (const auto& face : on.families.at(tk::FontFamily::proportional()))
    if (face.starts_with("system-")) added.push_back(face);
  for (const auto& [family, faces] : on.families) {
    // Has to come before the tail is taken: with fewer faces than were added, the iterator would
    // point before the start of the list.
    ASSERT_GE(faces.size(), added.size());
    EXPECT_EQ(std::vector<std::string>(faces.end() - static_cast<std::ptrdiff_t>(added.size()), faces.end()), added)
        << family.name;
  }
  if (std::find(added.begin(), added.end(), "system-fallback") != added.end()) {
    // The general fallback goes last, so the other installed faces are tried before it.
    EXPECT_EQ(added.back(), "system-fallback");
  }
}

TEST(UiFonts, ChineseVariantsByLanguageCode) {
  EXPECT_EQ(theme::chinese_variant_of("zh-hans"), theme::ChineseVariant::Simplified);
  EXPECT_EQ(theme::chinese_variant_of("zh-hant"), theme::ChineseVariant::Traditional);
  EXPECT_EQ(theme::chinese_variant_of("en"), theme::ChineseVariant::None);
}

TEST(SystemTheme, TheDesktopAnswersAreRead) {
  struct Row {
    std::string_view text;
    std::optional<SystemTheme> portal, gsettings;
  };
  // Each parser accepts only its own tool's format and gives no answer for the other's. The
  // portal's 0 means no preference and yields nothing, while the gsettings value 'default' counts
  // as light.
  const Row rows[] = {
      {"(<<uint32 1>>,)\n", SystemTheme::Dark, std::nullopt},
      {"(<<uint32 2>>,)\n", SystemTheme::Light, std::nullopt},
      {"(<<uint32 0>>,)\n", std::nullopt, std::nullopt},
      {"'prefer-dark'\n", std::nullopt, SystemTheme::Dark},
      {"'prefer-light'\n", std::nullopt, SystemTheme::Light},
      {"'default'\n", std::nullopt, SystemTheme::Light},
      {"", std::nullopt, std::nullopt},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(theme::parse_portal_scheme(row.text), row.portal) << row.text;
    EXPECT_EQ(theme::parse_gsettings_scheme(row.text), row.gsettings) << row.text;
  }
}

TEST(SystemTheme, TheWatchHandsOverTheWorkersAnswerAndAsksAgainLater) {
  // Both counters are atomic and shared because the probe runs on a worker while the test reads
  // and writes them. The probe captures the pointers by value and so keeps them alive for as long
  // as it runs.
  auto answer = std::make_shared<std::atomic<int>>(0);  // 0 none, 1 dark, 2 light
  auto asked = std::make_shared<std::atomic<int>>(0);
  theme::SystemThemeWatch watch(
      [answer, asked]() -> std::optional<SystemTheme> {
        ++*asked;
        if (*answer == 1) return SystemTheme::Dark;
        if (*answer == 2) return SystemTheme::Light;
        return std::nullopt;
      },
      3.0);
  // Polls until the running probe has finished, for at most 2000 waits of a millisecond. The same
  // time is passed on each poll, so waiting does not move the watch towards its next question.
  auto settle = [&](double now) {
    std::optional<SystemTheme> got = watch.poll(now);
    for (int i = 0; i < 2000 && watch.probing(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      got = watch.poll(now);
    }
    return got;
  };
  *answer = 1;
  EXPECT_EQ(settle(0.0), SystemTheme::Dark);
  *answer = 2;
  EXPECT_EQ(settle(1.0), SystemTheme::Dark) << "asked again only after the interval";
  EXPECT_EQ(*asked, 1);
  // The first question was asked at 0.0, so with an interval of 3.0 the poll at 1.0 is too early
  // and the one at 3.5 asks again. The next, at 7.0, is again more than 3.0 later.
  EXPECT_EQ(settle(3.5), SystemTheme::Light);
  *answer = 0;
  EXPECT_EQ(settle(7.0), SystemTheme::Light) << "no answer keeps the last";
  // Proves that the probe was asked at 7.0 as well, and that the light answer was kept in spite of
  // an empty reply rather than for lack of a question.
  EXPECT_EQ(*asked, 3);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
