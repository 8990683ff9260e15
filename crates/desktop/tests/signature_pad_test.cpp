// The signature pad's draft: the text a new draft starts with, the Draw
// tab's Undo, the spacing of recorded points and what a changed draft knows.

#include <gtest/gtest.h>
#include <imgui.h>

#include <algorithm>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/tools/fill_sign/pad.hpp"
#include "quarn_filters/codec/png.hpp"
#include "weft_ui/tk.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = quarn_desktop::tools::fill_sign;
using quarn_desktop::prefs::SavedSig;
using quarn_desktop::prefs::Strokes;

Strokes strokes_of(const std::vector<std::size_t>& points) {
  Strokes out;
  for (std::size_t n : points) out.emplace_back(n, std::array<float, 2>{0.5f, 0.5f});
  return out;
}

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
      {"\xe3\x80\x80" "Ada\xc2\xa0", false, "Ada"},  // ideographic and no-break spaces
  };
  for (const Case& c : cases) {
    const fs::SigDraft d = fs::SigDraft::fresh(c.initials, c.name);
    EXPECT_EQ(d.typed, c.typed) << c.name;
    EXPECT_EQ(d.ready(), !c.typed.empty()) << c.name;
    EXPECT_FALSE(d.changing) << c.name;
  }
}

TEST(SignatureDraft, ATypedSignatureIsReadyAndSavedTrimmedOfAnyWhiteSpace) {
  struct Case {
    std::string typed;
    bool ready;
    std::string saved;  // the saved value stands for the text, ready or not
  };
  const std::vector<Case> cases{
      {"  ", false, ""},
      {"\xe3\x80\x80", false, ""},  // an ideographic space alone
      {"\xe2\x80\x83\t\xc2\xa0\xe2\x80\xa8", false, ""},
      {"\xe3\x80\x80" "Ada Lovelace\xe2\x80\x83", true, "Ada Lovelace"},
      {" \xe3\x80\x80" "x", true, "x"},
      // The 256-character limit counts the whole text, its blanks included.
      {std::string(256, 'a'), true, std::string(256, 'a')},
      {" " + std::string(255, 'a'), true, std::string(255, 'a')},
      {" " + std::string(256, 'a') + " ", false, std::string(256, 'a')},
  };
  for (const Case& c : cases) {
    fs::SigDraft d = fs::SigDraft::fresh(false, "");
    d.typed = c.typed;
    EXPECT_EQ(d.ready(), c.ready) << c.typed;
    const std::optional<SavedSig> saved = d.saved();
    ASSERT_TRUE(saved.has_value()) << c.typed;
    const auto* typed = std::get_if<SavedSig::Typed>(&saved->value);
    ASSERT_NE(typed, nullptr) << c.typed;
    EXPECT_EQ(typed->text, c.saved) << c.typed;
  }
}

// Drawn strokes are saved as they are, dots and empty strokes included,
// whether or not they make the draft ready; the Image tab has a value only
// with a picture.
TEST(SignatureDraft, DrawnStrokesAreSavedAsTheyAreReadyOrNot) {
  struct Case {
    std::vector<std::size_t> points;  // of each stroke
    bool ready;
  };
  const std::vector<Case> cases{{{}, false}, {{1}, false}, {{0, 1}, false}, {{1, 2}, true}, {{5}, true}};
  for (const Case& c : cases) {
    fs::SigDraft d = fs::SigDraft::fresh(false, "Ada");
    d.tab = fs::PadTab::Draw;
    d.strokes = strokes_of(c.points);
    EXPECT_EQ(d.ready(), c.ready) << c.points.size();
    const std::optional<SavedSig> saved = d.saved();
    ASSERT_TRUE(saved.has_value()) << c.points.size();
    const auto* drawn = std::get_if<SavedSig::Drawn>(&saved->value);
    ASSERT_NE(drawn, nullptr) << c.points.size();
    EXPECT_EQ(drawn->strokes, d.strokes) << c.points.size();
  }

  fs::SigDraft pictureless = fs::SigDraft::fresh(false, "Ada");
  pictureless.tab = fs::PadTab::Image;
  EXPECT_FALSE(pictureless.ready());
  EXPECT_FALSE(pictureless.saved().has_value());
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

TEST(SignatureDraft, AnImportedPictureLosesItsPaper) {
  // Paper, ink, a grey sheet 15 levels under the white level, ink already
  // half transparent.
  const std::vector<std::uint8_t> samples{250, 250, 250, 255, 0, 0, 0, 255, 230, 235, 240, 255, 0, 0, 0, 100};
  quarn_filters::codec::png::EncodeOptions options;
  options.opaque_as_rgb = false;
  auto png = quarn_filters::codec::png::encode(4, 1, 4, samples, options);
  ASSERT_TRUE(png);
  auto picked = quarn_engine::signature_image::SignatureImage::from_bytes(*png);
  ASSERT_TRUE(picked);
  auto cleared = fs::without_paper(*picked);
  ASSERT_TRUE(cleared) << cleared.error();
  const auto& px = *cleared->pixels;
  EXPECT_EQ(px[3], 0);
  EXPECT_EQ(px[7], 255);
  EXPECT_EQ(px[11], 109);  // 255 x 15 / 35, the fading edge
  EXPECT_EQ(px[15], 100);
  // The draft takes the cleared picture; Apply saves that one.
  fs::SigDraft d = fs::SigDraft::fresh(false, "Ada");
  d.image = std::move(*cleared);
  d.show_tab(fs::PadTab::Image);
  auto saved = d.saved();
  ASSERT_TRUE(saved);
  auto back = quarn_engine::signature_image::SignatureImage::from_bytes(
      std::get<SavedSig::Image>(saved->value).bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ((*back->pixels)[3], 0);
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

TEST(SignatureScanFrame, APressPicksACornerTheFrameOrANewFrame) {
  namespace sc = fs::scan;
  using K = sc::FrameDrag::Kind;
  const sc::PhotoRect frame{10, 20, 40, 30};  // corners (10,20) (50,20) (10,50) (50,50)
  struct Case {
    float x, y;
    K kind;
    float fx, fy;  // the fixed corner, or the offset of a move
  };
  const std::vector<Case> cases{
      {11, 21, K::Span, 50, 50},  // top-left: spans from bottom-right
      {49, 19, K::Span, 10, 50},  // top-right
      {9, 52, K::Span, 50, 20},   // bottom-left
      {52, 52, K::Span, 10, 20},  // bottom-right
      {30, 35, K::Move, 20, 15},  // inside: keeps the pointer's offset
      {80, 5, K::Span, 80, 5},    // outside: a new frame from the pointer
  };
  for (const Case& c : cases) {
    const sc::FrameDrag d = sc::start_frame_drag(frame, c.x, c.y, 5);
    EXPECT_EQ(d.kind, c.kind) << c.x << "," << c.y;
    EXPECT_EQ(d.x, c.fx) << c.x << "," << c.y;
    EXPECT_EQ(d.y, c.fy) << c.x << "," << c.y;
  }
  // A small frame: the top-left corner wins over the others within reach.
  const sc::FrameDrag tiny = sc::start_frame_drag({0, 0, 2, 2}, 1, 1, 5);
  EXPECT_EQ(tiny.kind, K::Span);
  EXPECT_EQ(tiny.x, 2);
  EXPECT_EQ(tiny.y, 2);
}

TEST(SignatureScanFrame, DraggingKeepsTheFrameWholeAndInsideThePhoto) {
  namespace sc = fs::scan;
  using K = sc::FrameDrag::Kind;
  const sc::PhotoRect frame{10, 20, 40, 30};
  auto same = [](const sc::PhotoRect& a, const sc::PhotoRect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
  };
  struct Case {
    const char* what;
    sc::FrameDrag drag;
    float x, y, least;
    sc::PhotoRect want;
  };
  const std::vector<Case> cases{
      {"back across the fixed corner", {K::Span, 50, 50}, 70.4f, 30.6f, 1, {50, 31, 20, 19}},
      {"onto the fixed corner", {K::Span, 50, 50}, 50, 50, 1, {50, 50, 1, 1}},
      {"under the least size", {K::Span, 50, 50}, 45, 45, 12, {45, 45, 12, 12}},
      {"past the photo's edge", {K::Span, 10, 10}, 500, -40, 1, {10, 0, 90, 10}},
      {"a least size larger than the photo", {K::Span, 0, 0}, 3, 3, 400, {0, 0, 100, 80}},
      {"moved against the right edge", {K::Move, 20, 15}, 95, 40, 1, {60, 25, 40, 30}},
      {"moved past the top-left", {K::Move, 20, 15}, 2, 2, 1, {0, 0, 40, 30}},
  };
  for (const Case& c : cases) {
    const sc::PhotoRect got = sc::dragged_frame(c.drag, frame, c.x, c.y, 100, 80, c.least);
    EXPECT_TRUE(same(got, c.want)) << c.what << ": " << got.x << " " << got.y << " " << got.width << " "
                                   << got.height;
  }
}

TEST(SignatureScanFrame, FourQuarterTurnsComeBackWithNewPhotoNumbers) {
  std::vector<std::uint8_t> samples(std::size_t{6} * 4 * 3, 255);
  samples[0] = 0;  // one dark pixel at the top-left marks the orientation
  auto png = quarn_filters::codec::png::encode(6, 4, 3, samples);
  ASSERT_TRUE(png);
  auto photo = quarn_engine::signature_scan::SignaturePhoto::from_bytes(*png);
  ASSERT_TRUE(photo) << photo.error().message();
  fs::SigDraft d = fs::SigDraft::fresh(false, "Ada");
  d.show_tab(fs::PadTab::Scan);
  d.use_photo(*photo);
  ASSERT_TRUE(d.scan);
  d.scan->frame = {1, 1, 4, 2};
  const auto first = d.photo->image().data;
  std::vector<std::uint64_t> numbers{d.photo_number};
  for (int turn = 0; turn < 4; ++turn) {
    d.turn_photo(false);
    numbers.push_back(d.photo_number);
    EXPECT_EQ(d.photo->width(), turn % 2 == 0 ? 4u : 6u);
    EXPECT_FALSE(d.ready()) << "a turned photo is scanned again before Apply";
  }
  EXPECT_EQ(d.photo->image().data, first);
  EXPECT_EQ(d.scan->frame.x, 1u);
  EXPECT_EQ(d.scan->frame.y, 1u);
  EXPECT_EQ(d.scan->frame.width, 4u);
  EXPECT_EQ(d.scan->frame.height, 2u);
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(std::unique(numbers.begin(), numbers.end()), numbers.end()) << "each turn takes a new number";
}

// The saved entries keep one column width whatever room they are given:
// the room, but at least 240 and at most 248 points; the preview takes the
// column less the two buttons beside it. The entry of the active tool sits
// on a highlight 3 points larger than its whole row, buttons included.
TEST(SignatureEntries, KeepOneColumnWidthWhateverTheRoom) {
  namespace tk = weft_ui::tk;
  const SavedSig drawn{SavedSig::Drawn{{{{0.1f, 0.1f}, {0.3f, 0.2f}}}}};
  const quarn_desktop::theme::Tokens tokens = quarn_desktop::theme::Tokens::light();
  struct Case {
    float room;
    float preview;
  };
  for (const Case& c : {Case{200, 172}, Case{244, 176}, Case{1000, 180}}) {
    tk::Context ctx;
    std::optional<std::string> chosen;
    tk::LayerId layer{};
    for (int frame = 0; frame < 2; ++frame) {
      tk::RawInput raw;
      raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1200, 800});
      raw.time = frame / 60.0;
      ctx.begin_frame(std::move(raw));
      tk::Ui root = ctx.root_ui();
      layer = root.layer();
      tk::Ui room = root.child(tk::Rect::from_min_size({10, 10}, {c.room, 600}));
      chosen = fs::signature_entries(room, &drawn, nullptr,
                                     quarn_desktop::state::QuickTool{quarn_desktop::state::tool::Fill{"signature"}},
                                     tokens);
      ctx.end_frame();
    }
    EXPECT_FALSE(chosen) << c.room;
    const tk::AccessNode* use = nullptr;
    const tk::AccessNode* remove = nullptr;
    bool add_initials = false;
    for (const auto& n : ctx.access().nodes()) {
      if (n.label == "Use signature") use = &n;
      if (n.label == "Remove saved signature") remove = &n;
      add_initials = add_initials || n.label == "Add initials";
    }
    ASSERT_NE(use, nullptr) << c.room;
    ASSERT_NE(remove, nullptr) << c.room;
    EXPECT_FLOAT_EQ(use->bounds.width(), c.preview) << c.room;
    EXPECT_TRUE(add_initials) << c.room;

    // The highlight's solid vertices lie half a point inside its outline
    // (the outer half of the anti-aliased edge fades to nothing).
    std::optional<tk::Rect> highlight;
    for (const ImDrawVert& v : ctx.draw_list(layer)->VtxBuffer) {
      if (v.col != tokens.selection.to_imgui()) continue;
      const tk::Rect point = tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y});
      highlight = highlight ? highlight->unite(point) : point;
    }
    ASSERT_TRUE(highlight) << c.room;
    const tk::Rect row = use->bounds.unite(remove->bounds).expand(3);
    EXPECT_NEAR(highlight->min.x, row.min.x, 0.6f) << c.room;
    EXPECT_NEAR(highlight->min.y, row.min.y, 0.6f) << c.room;
    EXPECT_NEAR(highlight->max.x, row.max.x, 0.6f) << c.room;
    EXPECT_NEAR(highlight->max.y, row.max.y, 0.6f) << c.room;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
