#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/over_pages/over_pages.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace canvas = quarn_desktop::canvas;
namespace over = quarn_desktop::tools::over_pages;
namespace fe = canvas::field_editors;

// A document of `count` US Letter pages, as the overlay pass reads it.
canvas::xform::DocInfo letter_pages(std::size_t count) {
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  canvas::xform::DocInfo info;
  info.pages.assign(count, page);
  return info;
}
using over::HintUnits;

TEST(Overlays, PageSizeHintInEachUnit) {
  struct Case {
    HintUnits units;
    const char* text;
  };
  for (const Case& c : {Case{HintUnits::Inches, "8.26 \u00D7 11.69 in"}, Case{HintUnits::Millimetres, "209.9 \u00D7 297.0 mm"},
                        Case{HintUnits::Centimetres, "20.99 \u00D7 29.70 cm"},
                        Case{HintUnits::Points, "595.0 \u00D7 842.0 pt"}}) {
    EXPECT_EQ(over::page_size_hint(595, 842, c.units), c.text);
  }
}

TEST(Overlays, HintShowsInTheLowerLeftQuarter) {
  const tk::Rect area = tk::Rect::from_min_max({100, 50}, {500, 450});
  struct Case {
    std::optional<tk::Vec2> pointer;
    bool shown;
  };
  for (const Case& c : {Case{tk::Vec2{100, 450}, true}, Case{tk::Vec2{299, 251}, true},
                        Case{tk::Vec2{300, 400}, false},  // on the horizontal middle
                        Case{tk::Vec2{200, 250}, false},  // on the vertical middle
                        Case{tk::Vec2{200, 451}, false}, Case{tk::Vec2{99, 400}, false}, Case{std::nullopt, false}}) {
    EXPECT_EQ(over::in_hint_quarter(area, c.pointer), c.shown)
        << (c.pointer ? std::to_string(c.pointer->x) + "," + std::to_string(c.pointer->y) : "none");
  }
}

// The tip over a form editor over the pages: tooltip above foreground, the
// size hint in the foreground, and the form step's edit in the view's slot.
TEST(Overlays, LayersStackTipAboveEditorsAboveThePage) {
  quarn_testkit::FormBuilder b;
  b.raw("/T (name) /FT /Tx /V (Ann) /Rect [50 700 250 720]");
  auto doc = b.open();
  const auto fields = quarn_forms::read::fields(doc);
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  canvas::xform::DocInfo info;
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {595, 842};
  info.pages = {page};
  const std::vector<std::pair<std::size_t, canvas::xform::PageXform>> pages{
      {0, canvas::xform::PageXform::of(h.screen, page, 0)}};

  fe::FieldEditors editors;
  editors.focus = fe::open_focus(fields[0], 0);
  fe::PendingEdit pending;
  over::OverlayView view{{3}, 0, h.screen, pages, editors, pending};
  over::OverlayParams params;
  params.canvas = h.screen;
  params.size_hint = true;
  params.units = HintUnits::Millimetres;
  params.info = &info;
  params.fields = fields;
  params.text_box = [&doc](const quarn_forms::Field& field, std::size_t widget) {
    return quarn_forms::appearance::text_box(doc, field, widget);
  };
  const over::HoverTip tip{{40, 60}, "A hover tip"};

  h.move({60, 700});  // lower-left quarter: the hint shows
  for (int i = 0; i < 2; ++i)
    h.frame([&](tk::Ui&) { EXPECT_FALSE(over::overlay_pass(h.ctx, view, params, false, tip).added_text_done); });

  const tk::LayerId tip_layer{tk::Order::Tooltip, tk::Id::from(over::kHoverTipArea)};
  const tk::LayerId editor_layer{tk::Order::Foreground, fe::area_id("form-editor", {3})};
  // The tip starts at (54, 76), over the editor at (50, 72)–(250, 92).
  EXPECT_EQ(h.ctx.layer_at({60, 85}), tip_layer);
  EXPECT_EQ(h.ctx.layer_at({240, 74}), editor_layer);
  const auto* hint = h.ctx.area_state(tk::Id::from(over::kSizeHintArea));
  ASSERT_TRUE(hint && hint->size);
  EXPECT_FLOAT_EQ(hint->pos.x, 14);
  EXPECT_FLOAT_EQ(hint->pos.y + hint->size->y, 792 - 14);
  EXPECT_EQ(h.ctx.layer_at(hint->pos + tk::Vec2{2, 2}),
            (tk::LayerId{tk::Order::Foreground, tk::Id::from(over::kSizeHintArea)}));
  bool hint_text = false;
  for (const auto& n : h.ctx.access().nodes()) hint_text |= n.label == "209.9 \u00D7 297.0 mm";
  EXPECT_TRUE(hint_text);

  // Pointer out of the quarter: no hint this frame.
  h.move({400, 100});
  h.frame([&](tk::Ui&) { over::overlay_pass(h.ctx, view, params, false, std::nullopt); });
  for (const auto& n : h.ctx.access().nodes()) {
    EXPECT_NE(n.label, "209.9 \u00D7 297.0 mm");
    EXPECT_NE(n.label, "A hover tip");
  }
}

// The camera tool's bar is a box pinned by its top-right corner 18 points in
// from the page area's right edge and 12 down from its top, in the middle
// layer, as wide as its controls (not a strip across the area).
TEST(Overlays, CameraBarSitsInTheTopRightCorner) {
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {1400, 700});
  const tk::Rect canvas = tk::Rect::from_min_max({200, 40}, {1300, 700});
  fe::FieldEditors editors;
  fe::PendingEdit pending;
  over::OverlayView view{{3}, 0, canvas, {}, editors, pending};
  quarn_desktop::tools::camera_ui::Settings settings;
  over::OverlayParams params;
  params.canvas = canvas;
  params.tool = quarn_desktop::state::tool::EnhanceCamera{};
  params.camera = &settings;
  for (int i = 0; i < 3; ++i) h.frame([&](tk::Ui&) { over::overlay_pass(h.ctx, view, params, false, std::nullopt); });
  const auto* bar = h.ctx.area_state(tk::Id::from(over::kCameraBarArea));
  ASSERT_TRUE(bar && bar->size);
  EXPECT_FLOAT_EQ(bar->pos.x + bar->size->x, 1300 - 18);
  EXPECT_FLOAT_EQ(bar->pos.y, 40 + 12);
  EXPECT_LT(bar->size->x, canvas.width() - 36) << "sized to its controls";
  EXPECT_EQ(h.ctx.layer_at(bar->pos + tk::Vec2{bar->size->x - 4, bar->size->y / 2}),
            (tk::LayerId{tk::Order::Middle, tk::Id::from(over::kCameraBarArea)}));

  params.tool = quarn_desktop::state::tool::Select{};
  h.frame([&](tk::Ui&) { over::overlay_pass(h.ctx, view, params, false, std::nullopt); });
  EXPECT_NE(h.ctx.layer_at(bar->pos + tk::Vec2{bar->size->x - 4, bar->size->y / 2}),
            (tk::LayerId{tk::Order::Middle, tk::Id::from(over::kCameraBarArea)}))
      << "other tools show no bar";
}

}  // namespace

namespace {

// The pass run on a tab's view: the edit lands in the view's pending-edit
// slot, the focused toggle in the view, and a tab walk onto an undrawn page
// moves the view there.
TEST(Overlays, FramePassWorksOnTheView) {
  quarn_testkit::FormBuilder b;
  b.check("agree", "Yes", "", "/Rect [50 700 70 720]");
  b.raw("/T (later) /FT /Tx /Rect [50 600 250 620]");
  auto doc = b.open();
  auto fields = quarn_forms::read::fields(doc);
  fields[1].widgets[0].page = 1;  // as if on the second page
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  canvas::xform::DocInfo info;
  info.pages = {page, page};

  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  canvas::DocView view = canvas::DocView::create({11}, info.pages, {});
  view.viewport = h.screen;
  view.pages_on_screen = {{0, h.screen, {612, 792}, 0}};
  auto& editors = view.field_editors;
  editors.focus = fe::open_focus(fields[0], 0);
  editors.activation_request = true;
  over::OverlayParams params;
  params.canvas = h.screen;
  params.info = &info;
  params.fields = fields;
  params.text_box = [&doc](const quarn_forms::Field& field, std::size_t widget) {
    return quarn_forms::appearance::text_box(doc, field, widget);
  };

  h.frame([&](tk::Ui&) { over::frame_overlays(h.ctx, view, params, false, std::nullopt); });
  ASSERT_TRUE(view.requests.pending_edit);
  EXPECT_EQ(view.requests.pending_edit->kind(), quarn_engine::edit::Kind::FillField);
  ASSERT_TRUE(view.form_toggle_focus);
  EXPECT_EQ(view.form_toggle_focus->widget, fe::field_id({11}, "agree", 0));

  h.key(tk::Key::Tab);
  h.frame([&](tk::Ui&) { over::frame_overlays(h.ctx, view, params, false, std::nullopt); });
  ASSERT_TRUE(editors.focus);
  EXPECT_EQ(editors.focus->field_name, "later");
  EXPECT_EQ(view.current_page, 1u);
  EXPECT_FALSE(view.form_toggle_focus);
}

// On a tab's view the pass draws the hover tip before the find bar.
TEST(Overlays, TheHoverTipComesBeforeTheFindBar) {
  const canvas::xform::DocInfo info = letter_pages(1);
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  canvas::DocView view = canvas::DocView::create({13}, info.pages, {});
  view.viewport = h.screen;
  view.pages_on_screen = {{0, h.screen, {612, 792}, 0}};
  canvas::find::open_find(view);
  over::OverlayParams params;
  params.canvas = h.screen;
  params.info = &info;
  const over::HoverTip tip{{40, 60}, "A hover tip"};
  h.frame([&](tk::Ui&) { over::frame_overlays(h.ctx, view, params, false, tip); });
  const auto& nodes = h.ctx.access().nodes();
  const auto at = [&](std::string_view label) {
    return std::find_if(nodes.begin(), nodes.end(), [&](const tk::AccessNode& n) { return n.label == label; });
  };
  ASSERT_NE(at("A hover tip"), nodes.end());
  ASSERT_NE(at("Find text"), nodes.end());
  EXPECT_LT(at("A hover tip"), at("Find text"));
}

// The bars over the page area's top-right corner keep their inner margins
// inside the frame: their controls start that far below its top and end
// that far short of its right and bottom edges.
TEST(Overlays, TheCornerBarsKeepTheirInnerMargins) {
  const canvas::xform::DocInfo info = letter_pages(1);
  struct Case {
    const char* bar;
    std::string_view area;
    tk::Vec2 margin;
  };
  for (const Case& c : {Case{"find", canvas::find::kBarArea, {10, 6}}, Case{"camera", over::kCameraBarArea, {12, 8}}}) {
    weft_ui::testing::Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {1400, 700});
    canvas::DocView view = canvas::DocView::create({14}, info.pages, {});
    view.viewport = h.screen;
    quarn_desktop::tools::camera_ui::Settings settings;
    over::OverlayParams params;
    params.canvas = h.screen;
    params.info = &info;
    if (c.area == canvas::find::kBarArea) {
      canvas::find::open_find(view);
    } else {
      params.tool = quarn_desktop::state::tool::EnhanceCamera{};
      params.camera = &settings;
    }
    for (int i = 0; i < 3; ++i) h.frame([&](tk::Ui&) { over::frame_overlays(h.ctx, view, params, false, std::nullopt); });
    const auto* bar = h.ctx.area_state(tk::Id::from(c.area));
    ASSERT_TRUE(bar && bar->size) << c.bar;
    const tk::Rect frame = tk::Rect::from_min_size(bar->pos, *bar->size);
    std::optional<tk::Rect> controls;
    for (const auto& n : h.ctx.access().nodes())
      if (n.role != tk::Role::Unknown && n.bounds.is_finite() && frame.contains(n.bounds.min))
        controls = controls ? controls->unite(n.bounds) : n.bounds;
    ASSERT_TRUE(controls) << c.bar;
    EXPECT_NEAR(controls->min.y - frame.min.y, c.margin.y, 0.5f) << c.bar;
    EXPECT_NEAR(frame.max.x - controls->max.x, c.margin.x, 0.5f) << c.bar;
    EXPECT_NEAR(frame.max.y - controls->max.y, c.margin.y, 0.5f) << c.bar;
  }
}

// The hover tip's label is 320 wide whatever its text, a long text wrapping
// within it.
TEST(Overlays, TheHoverTipsLabelIs320Wide) {
  struct Case {
    const char* text;
    bool wraps;
  };
  for (const Case& c : {Case{"https://example.org/", false},
                        Case{"A hover tip long enough that it cannot stay on one line of three hundred and twenty "
                             "pixels, so it wraps onto a second line within the label",
                             true}}) {
    weft_ui::testing::Harness h;
    h.screen = tk::Rect::from_min_size({0, 0}, {1200, 800});
    fe::FieldEditors editors;
    fe::PendingEdit pending;
    over::OverlayView view{{3}, 0, h.screen, {}, editors, pending};
    over::OverlayParams params;
    params.canvas = h.screen;
    const over::HoverTip tip{{40, 60}, c.text};
    for (int i = 0; i < 2; ++i) h.frame([&](tk::Ui&) { over::overlay_pass(h.ctx, view, params, false, tip); });
    const auto* area = h.ctx.area_state(tk::Id::from(over::kHoverTipArea));
    ASSERT_TRUE(area && area->size) << c.text;
    const tk::Vec2 margin = h.ctx.style().spacing.menu_margin;
    EXPECT_FLOAT_EQ(area->size->x, 320 + 2 * margin.x) << c.text;
    const float line = h.ctx.text_size("Ag", h.ctx.style().body_size).y;
    EXPECT_EQ(area->size->y - 2 * margin.y > 1.5f * line, c.wraps) << c.text;
  }
}

// A comment composer whose page is scrolled out of the drawn pages keeps its
// text and asks for the keyboard focus again for when the page is back.
TEST(Overlays, ComposerOfAnUndrawnPageWaitsForFocus) {
  namespace st = quarn_desktop::tools::comments::state;
  const canvas::xform::DocInfo info = letter_pages(2);
  weft_ui::testing::Harness h;
  h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  canvas::DocView view = canvas::DocView::create({12}, info.pages, {});
  view.viewport = h.screen;
  view.pages_on_screen = {{0, h.screen, {612, 792}, 0}};
  over::OverlayParams params;
  params.canvas = h.screen;
  params.info = &info;
  struct Case {
    std::size_t page;
    bool focus_after;
  };
  for (const Case c : {Case{1, true}, Case{0, false}}) {
    view.comments.composer = st::Composer{st::composer::StickyNote{}, "half typed", c.page, {100, 100}, false};
    h.frame([&](tk::Ui&) { over::frame_overlays(h.ctx, view, params, false, std::nullopt); });
    ASSERT_TRUE(view.comments.composer) << c.page;
    EXPECT_EQ(view.comments.composer->text, "half typed");
    EXPECT_EQ(view.comments.composer->focus_request, c.focus_after) << c.page;
  }
}

}  // namespace

namespace {

// The bounds of what the last frame painted in one colour (as the draw list
// holds it, straight alpha) on the root layer.
std::optional<tk::Rect> painted(tk::Context& ctx, tk::LayerId layer, tk::Color32 c) {
  const ImU32 want = c.to_imgui();
  std::optional<tk::Rect> box;
  for (const ImDrawVert& v : ctx.draw_list(layer)->VtxBuffer) {
    if (v.col != want) continue;
    const tk::Rect p = tk::Rect::from_min_max({v.pos.x, v.pos.y}, {v.pos.x, v.pos.y});
    box = box ? box->unite(p) : p;
  }
  return box;
}

// Two 612 × 792 pages; page 0 drawn at 1:1 from the origin.
struct TopOverlays : ::testing::Test {
  weft_ui::testing::Harness h;
  canvas::DocView view;
  canvas::xform::DocInfo info;
  canvas::page_input::PageGeom geom;
  std::optional<tk::Rect> shade, flash;
  std::optional<tk::Rect> faded;  // the flash at the alpha a test asks for
  tk::Color32 faded_colour;

  void SetUp() override {
    h.screen = tk::Rect::from_min_size({0, 0}, {612, 792});
    quarn_render::inspect::model::PageInfo page;
    page.bbox = {0, 0, 612, 792};
    page.size = {612, 792};
    info.pages = {page, page};
    geom = {0, canvas::xform::PageXform::of(h.screen, page, 0)};
  }
  void frame() {
    h.frame([&](tk::Ui& ui) {
      canvas::page_input::page_top_overlays(ui.ctx(), ui.painter(), view, info, geom);
      shade = painted(ui.ctx(), ui.layer(), tk::Color32::premultiplied(71, 0, 0, 71));
      flash = painted(ui.ctx(), ui.layer(), tk::Color32::rgb(27, 99, 224));
      faded = painted(ui.ctx(), ui.layer(), faded_colour);
    });
  }
};

// A difference coloured (255, 0, 0, 255) shades at 28 %: premultiplied
// (71, 0, 0, 71), grown by 1.5; one of another page is not drawn here.
TEST_F(TopOverlays, ComparisonShadingAtTwentyEightPercentGrown) {
  view.compare_shading = {{0, {100, 692, 200, 742}, {255, 0, 0, 255}}, {1, {300, 100, 400, 200}, {255, 0, 0, 255}}};
  frame();
  ASSERT_TRUE(shade);
  EXPECT_NEAR(shade->min.x, 98.5, 0.6);
  EXPECT_NEAR(shade->max.x, 201.5, 0.6);
  EXPECT_NEAR(shade->min.y, 48.5, 0.6);
  EXPECT_NEAR(shade->max.y, 101.5, 0.6);
}

// The flash starts at the first frame that paints its page, outlines the
// rectangle grown by 4 from outside, fades over 1.6 seconds and is gone.
TEST_F(TopOverlays, TheFlashFadesFromItsFirstPaintedFrame) {
  view.flash = canvas::Flash{1, {100, 692, 200, 742}, 0};
  h.time = 10;
  frame();
  ASSERT_TRUE(view.flash);
  EXPECT_EQ(view.flash->start, 0) << "its page is not drawn";
  view.flash->page = 0;
  h.time = 20;
  frame();
  ASSERT_TRUE(view.flash);
  const double start = view.flash->start;
  EXPECT_NEAR(start, 20, 0.1);
  ASSERT_TRUE(flash) << "full strength at first";
  // The painted stroke lies in the band from 4 to 6.5 outside each edge.
  const auto in_band = [](float painted_edge, float edge, float outward) {
    const float out = (painted_edge - edge) * outward;
    return out >= 4.0f && out <= 6.5f;
  };
  EXPECT_TRUE(in_band(flash->min.x, 100, -1)) << flash->min.x;
  EXPECT_TRUE(in_band(flash->max.x, 200, 1)) << flash->max.x;
  EXPECT_TRUE(in_band(flash->min.y, 50, -1)) << flash->min.y;
  EXPECT_TRUE(in_band(flash->max.y, 100, 1)) << flash->max.y;
  // 1.2 seconds on: alpha (0.4 / 1.6) × 255, truncated, 63.
  h.time = start + 1.2 - 1.0 / 60;
  faded_colour = tk::Color32::rgb(27, 99, 224).scaled(63.0f / 255);
  frame();
  ASSERT_TRUE(view.flash);
  EXPECT_FALSE(flash);
  EXPECT_TRUE(faded);
  h.time = start + 1.61 - 1.0 / 60;
  frame();
  EXPECT_FALSE(view.flash);
  EXPECT_FALSE(faded);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
