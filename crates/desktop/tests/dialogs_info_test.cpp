// The pictures the About and Help dialogs draw: the logo's preparation, the
// About row with and without it, and the guide's screenshots, each uploaded
// once and drawn at most 760 points wide with its aspect kept.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/shell/renderer.hpp"
#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/log.hpp"
#include "weft_ui/tk/access.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
namespace pictures = quarn_desktop::theme::pictures;

namespace {

// Side in pixels of the prepared logo, used below for both width and height. The About row draws
// it 72 points wide, so 144 gives two pixels to a point.
constexpr std::uint64_t kSide = qd::dialogs::kAboutLogoSide;

// The pixels lie row after row, so the one at (x, y) is at index y * width + x; the tests below
// index by that rule.
tk::ColorImage filled(std::uint64_t width, std::uint64_t height, tk::Color32 colour) {
  return {width, height, std::vector<tk::Color32>(width * height, colour)};
}

// Where the draw commands of `layer` put `texture`: the box around their
// vertices; none when nothing drew it.
std::optional<tk::Rect> drawn(tk::Context& ctx, tk::LayerId layer, tk::TextureId texture) {
  const ImDrawList* list = ctx.draw_list(layer);
  std::optional<tk::Rect> box;
  for (const ImDrawCmd& cmd : list->CmdBuffer) {
    // Commands without elements are passed over, so a texture that is only named by an empty
    // command counts as not drawn.
    if (cmd.ElemCount == 0 || reinterpret_cast<tk::TextureId>(cmd.TextureId) != texture) continue;
    for (unsigned i = 0; i < cmd.ElemCount; ++i) {
      // The index buffer counts from the command's own VtxOffset. With VtxOffset 100 and a stored
      // index of 3 the vertex is number 103; without the offset the box would take in vertices of
      // another command.
      const ImDrawVert& v = list->VtxBuffer[static_cast<int>(cmd.VtxOffset + list->IdxBuffer[static_cast<int>(cmd.IdxOffset + i)])];
      // The first vertex starts the box. Beginning with a default rectangle instead would pull the
      // origin into every result.
      const tk::Rect point = tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y});
      box = box ? box->unite(point) : point;
    }
  }
  return box;
}

const tk::AccessNode* labelled(tk::Context& ctx, std::string_view label) {
  for (const auto& n : ctx.access().nodes())
    if (n.label == label) return &n;
  return nullptr;
}

}  // namespace

TEST(AboutLogo, PreparedAs144SquareOrAbsent) {
  const tk::Color32 red{200, 10, 10, 255};
  // One channel, so 3 * 5 = 15 samples of one byte. Decoding has to spread each 90 over red, green
  // and blue and add full alpha, as the "grey PNG" case expects.
  std::vector<std::uint8_t> grey(3 * 5, 90);
  const auto grey_png = quarn_filters::codec::png::encode(3, 5, 1, grey);
  ASSERT_TRUE(grey_png);
  struct Case {
    const char* name;
    std::optional<tk::ColorImage> got;
    std::optional<tk::Color32> every_pixel;  // none: checked below
  };
  // An image without pixels still yields a square, a transparent one, not an empty result. The
  // program's logo has to stay at index 7, since it is picked out by that number after the loop.
  const Case cases[] = {
      {"zero size", qd::dialogs::about_logo_from(tk::ColorImage{}), tk::Color32::transparent()},
      {"zero width", qd::dialogs::about_logo_from(tk::ColorImage{0, 7, {}}), tk::Color32::transparent()},
      {"zero height", qd::dialogs::about_logo_from(tk::ColorImage{9, 0, {}}), tk::Color32::transparent()},
      {"2 x 2 grown", qd::dialogs::about_logo_from(filled(2, 2, red)), red},
      {"300 x 200 shrunk", qd::dialogs::about_logo_from(filled(300, 200, red)), red},
      {"already 144", qd::dialogs::about_logo_from(filled(kSide, kSide, red)), red},
      {"grey PNG", qd::dialogs::about_logo(*grey_png), tk::Color32{90, 90, 90, 255}},
      {"the program's logo", qd::dialogs::about_logo(pictures::logo_png()), std::nullopt},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(c.got) << c.name;
    EXPECT_EQ(c.got->width, kSide) << c.name;
    EXPECT_EQ(c.got->height, kSide) << c.name;
    // The size is asserted, not just expected, because the checks after the loop index straight
    // into the pixels.
    ASSERT_EQ(c.got->pixels.size(), kSide * kSide) << c.name;
    if (c.every_pixel)
      EXPECT_TRUE(std::ranges::all_of(c.got->pixels, [&](tk::Color32 p) { return p == *c.every_pixel; })) << c.name;
  }
  // The logo is a page on a clear ground: a transparent corner, an opaque middle.
  const tk::ColorImage& logo = *cases[7].got;
  EXPECT_EQ(logo.pixels.front().a, 0);
  // Row 72, column 36: half way down and a quarter of the way in, index 72 * 144 + 36 = 10404.
  EXPECT_EQ(logo.pixels[(kSide / 2) * kSide + kSide / 4].a, 255);

  // Shrinking averages across the filter's width: a hard black-white edge
  // comes out with grey between, black and white kept away from it.
  tk::ColorImage halves = filled(288, 288, tk::Color32::black());
  // The source is exactly twice the target's side, so each target column stands over two source
  // columns and the edge at 144 falls between target columns 71 and 72.
  for (std::size_t y = 0; y < 288; ++y)
    for (std::size_t x = 144; x < 288; ++x) halves.pixels[y * 288 + x] = tk::Color32::white();
  const tk::ColorImage half = qd::dialogs::about_logo_from(halves);
  EXPECT_EQ(half.pixels[70 * kSide + 0], tk::Color32::black());
  EXPECT_EQ(half.pixels[70 * kSide + kSide - 1], tk::Color32::white());
  // Column 71 stands over source columns 142 and 143, which are both black. Averaging just those
  // two would leave it black, so grey here proves that the filter reaches past its own pair into
  // the white half.
  const tk::Color32 edge = half.pixels[70 * kSide + 71];
  EXPECT_GT(edge.r, 0);
  EXPECT_LT(edge.r, 255);

  // The first four bytes match the PNG signature and the rest do not, so a check of the opening
  // bytes alone would let this through.
  const std::uint8_t not_png[] = {0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(qd::dialogs::about_logo(not_png));
  EXPECT_FALSE(qd::dialogs::about_logo({}));
}

TEST(AboutLogo, RowDrawsTheLogoBesideTheNameOrNoGap) {
  weft_ui::testing::Harness h;
  const tk::ColorImage logo = filled(kSide, kSide, tk::Color32::white());
  // Both passes share one context, so the texture of the first pass may still be known in the
  // second. What the second pass asserts is that nothing draws it.
  for (const bool with_logo : {true, false}) {
    std::optional<tk::Rect> image;
    float left = 0;
    h.frame([&](tk::Ui& ui) {
      // Taken before the header is drawn, because drawing moves the cursor.
      left = ui.cursor().x;
      qd::dialogs::about_header(ui, with_logo ? &logo : nullptr, "1.2 (build 2026-12-31)");
      // The search runs inside the frame, while this layer's draw list holds what the header has
      // just added. It goes on past a texture that has the label but is not drawn.
      for (tk::TextureId id = 1; id < 64 && !image; ++id)
        if (h.ctx.texture_label(id) == "quarn-about-logo") image = drawn(h.ctx, ui.layer(), id);
    });
    const tk::AccessNode* name = labelled(h.ctx, "QUARN");
    ASSERT_NE(name, nullptr) << with_logo;
    ASSERT_NE(labelled(h.ctx, "Version 1.2 (build 2026-12-31)"), nullptr) << with_logo;
    if (with_logo) {
      ASSERT_TRUE(image);
      EXPECT_FLOAT_EQ(image->width(), 72.0f);
      EXPECT_FLOAT_EQ(image->height(), 72.0f);
      EXPECT_GT(name->bounds.min.x, image->max.x);
    } else {
      EXPECT_FALSE(image);
      // Without a logo the name starts exactly at the cursor, so no space is kept for the missing
      // picture.
      EXPECT_FLOAT_EQ(name->bounds.min.x, left);
    }
  }
}

TEST(HelpPictures, FourScreenshotsUploadedOnceDrawnAtMost760Wide) {
  const char* paths[] = {"screenshots/ocr-editor.png", "screenshots/ocr-verify.png", "screenshots/redaction.png",
                         "screenshots/fill-sign.png"};
  for (const char* path : paths) {
    const auto png = pictures::screenshot_png(path);
    ASSERT_TRUE(png) << path;
    EXPECT_LT(png->size(), 600'000u) << path;
  }
  EXPECT_FALSE(pictures::screenshot_png("screenshots/other.png"));
  EXPECT_FALSE(pictures::screenshot_png(""));

  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1200, 4000});
  // The textures by label, found among the ones the headless context handed out.
  auto shots = [&] {
    std::vector<std::pair<std::string, tk::TextureId>> out;
    for (tk::TextureId id = 1; id < 4096; ++id)
      if (auto label = h.ctx.texture_label(id); label && label->starts_with("quarn-help-")) out.emplace_back(*label, id);
    // Sorting by label, then by id, makes two calls comparable. A picture uploaded a second time
    // would appear as an extra entry or with another id.
    std::ranges::sort(out);
    return out;
  };
  // Draws the guide in a column of the given width and gathers the boxes of its pictures before
  // the frame ends. The list is emptied first, so it describes this frame alone.
  auto frame = [&](float width, std::vector<tk::Rect>& rects) {
    rects.clear();
    h.frame([&](tk::Ui& root) {
      tk::Ui ui = root.child(tk::Rect::from_min_size({0, 0}, {width, 4000}));
      qd::dialogs::dialog_help(ui);
      for (const auto& [label, id] : shots())
        if (auto r = drawn(h.ctx, ui.layer(), id)) rects.push_back(*r);
    });
  };
  std::vector<tk::Rect> rects;
  frame(900, rects);
  const auto first = shots();
  ASSERT_EQ(first.size(), 4u);
  for (const char* path : paths)
    EXPECT_TRUE(std::ranges::any_of(first, [&](const auto& s) { return s.first == std::string("quarn-help-") + path; }))
        << path;
  // After sorting, the first entry is the fill-sign picture. Its aspect is the measure for every
  // box below, so the pictures drawn have to share its proportions to within half a point of
  // height.
  const tk::ColorImage* pixels = h.ctx.texture_pixels(first[0].second);
  ASSERT_NE(pixels, nullptr);
  const float aspect = static_cast<float>(pixels->height) / static_cast<float>(pixels->width);
  EXPECT_GT(pixels->width, 760u) << "a screenshot wider than the cap shows the cap at work";

  // The scroll area draws what it shows; the document's height is learnt
  // in the first frame, so the second one draws the pictures it reaches.
  frame(900, rects);
  // With no boxes the loop below would pass without checking anything.
  ASSERT_FALSE(rects.empty());
  for (const tk::Rect& r : rects) {
    EXPECT_NEAR(r.width(), 760.0f, 0.01f);
    EXPECT_NEAR(r.height(), 760.0f * aspect, 0.5f);
  }
  frame(500, rects);
  frame(500, rects);
  ASSERT_FALSE(rects.empty());
  for (const tk::Rect& r : rects) {
    // Below the cap the width follows the column. The lower bound of 400 shows that the picture
    // still fills most of it.
    EXPECT_LE(r.width(), 500.0f);
    EXPECT_GT(r.width(), 400.0f);
    EXPECT_NEAR(r.height(), r.width() * aspect, 0.5f);
  }
  // Drawn again, as when the dialog is closed and opened: nothing more is uploaded.
  EXPECT_EQ(shots(), first);
}

TEST(AppIcon, DecodedFromTheCarriedPictureOrNone) {
  const auto icon = qd::shell::app_icon(pictures::icon_png());
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->width, 256u);
  EXPECT_EQ(icon->height, 256u);
  EXPECT_EQ(icon->pixels.size(), 256u * 256u);
  // Holds its own strings, so an entry stays readable after the record passed to the sink is gone.
  struct Logged {
    quarn_platform::log::Level level;
    std::string target, message;
  };
  std::vector<Logged> logged;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    logged.push_back({r.level, std::string(r.target), std::string(r.message)});
  });
  const std::uint8_t broken[] = {1, 2, 3, 4};
  const auto none = qd::shell::app_icon(broken);
  // The sink writes to a local vector by reference, so it is removed before the assertions: a
  // failing ASSERT leaves the test at once and would otherwise leave the sink pointing at a
  // destroyed vector.
  quarn_platform::log::set_sink({});
  EXPECT_FALSE(none);
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_EQ(logged[0].level, quarn_platform::log::Level::Warn);
  EXPECT_EQ(logged[0].target, "quarn");
  EXPECT_TRUE(logged[0].message.starts_with("app icon: ")) << logged[0].message;
  // The prefix is 10 characters long, so a longer message means that a reason follows it.
  EXPECT_GT(logged[0].message.size(), std::string_view("app icon: ").size());
}

}  // namespace QUARN_TEST_FILE
