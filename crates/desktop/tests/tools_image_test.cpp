/*
 * Checks how an image's frame, crop and screen position are calculated, how RGBA pixels become a
 * PNG, and what the image context menu asks for. The geometry and PNG tests pass fixed numbers
 * straight to the functions and compare the results. The menu tests run a real UI context without
 * a window: Menu holds the view and images, and MenuFrames draws them frame by frame, finds
 * entries by their accessibility label and clicks them. Results are then read from the view's
 * requests or from the request slot. An entry must have been drawn in an earlier frame before it
 * can be clicked.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "quarn_desktop/tools/edit_text_ui/image_menu.hpp"
#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_filters/codec/png.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/ui.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace im = quarn_desktop::tools::edit_text_ui::image;
using im::ImageHandle;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

// The six numbers are an affine matrix that maps the unit square onto the page, with y pointing
// up. This image therefore covers x 10 to 110 and y 20 to 70.
constexpr im::Placement kUpright{100, 0, 0, 50, 10, 20};  // 100 × 50 at (10, 20)

TEST(ImageFrame, HandleDragsResizeWithTheOppositeSideFixed) {
  struct Case {
    ImageHandle handle;
    double dx, dy;
    bool keep;
    im::Placement want;
  };
  // Each drag starts from kUpright. Dragging Left by 50 moves the origin from 10 to 60 and halves
  // the width, so the right edge stays at 110. For BottomRight with the aspect kept, the factors
  // are 200/100 = 2 across and 1 down; 2 wins, the height becomes 100, and the origin drops to 70
  // - 100 = -30. Top ignores the sideways 7.
  const Case cases[] = {
      {ImageHandle::Right, 50, 0, false, {150, 0, 0, 50, 10, 20}},
      {ImageHandle::Left, 50, 0, false, {50, 0, 0, 50, 60, 20}},
      // A corner keeping the aspect takes the larger factor; the top-left
      // corner (10, 70) stays.
      {ImageHandle::BottomRight, 100, 0, true, {200, 0, 0, 100, 10, -30}},
      // Past the opposite side it stops at 5 units instead of flipping.
      {ImageHandle::Right, -1000, 0, false, {5, 0, 0, 50, 10, 20}},
      {ImageHandle::Top, 7, 25, false, {100, 0, 0, 75, 10, 20}},
  };
  for (const Case& c : cases) {
    const auto got = im::resize_affine_frame(kUpright, c.handle, c.dx, c.dy, c.keep);
    ASSERT_TRUE(got) << static_cast<int>(c.handle);
    for (std::size_t i = 0; i < 6; ++i)
      EXPECT_NEAR((*got)[i], c.want[i], 1e-9) << static_cast<int>(c.handle) << " " << i;
  }
}

// The determinant of the singular matrix is 1·4 - 2·2 = 0, so a movement cannot be converted into
// the image's own axes. An empty result means the drag yields no new frame.
TEST(ImageFrame, UnusableNumbersKeepTheFrameOfThePress) {
  const im::Placement singular{1, 2, 2, 4, 0, 0};
  // No movement is the frame itself, inverse or not.
  EXPECT_EQ(im::resize_affine_frame(singular, ImageHandle::Right, 0, 0, false), singular);
  EXPECT_FALSE(im::resize_affine_frame(singular, ImageHandle::Right, 1, 0, false));
  EXPECT_FALSE(im::resize_affine_frame(kUpright, ImageHandle::Right, NAN, 0, false));
  EXPECT_FALSE(im::resize_affine_frame({INFINITY, 0, 0, 1, 0, 0}, ImageHandle::Left, 1, 1, true));
}

TEST(ImageFrame, QuadContainsItsEdgesAndDegenerateQuadsNothing) {
  const im::Quad square{Vec2{0, 10}, Vec2{10, 10}, Vec2{10, 0}, Vec2{0, 0}};
  EXPECT_TRUE(im::quad_contains(square, {5, 5}));
  EXPECT_TRUE(im::quad_contains(square, {10, 5}));  // on an edge
  EXPECT_FALSE(im::quad_contains(square, {10.5f, 5}));
  // The same corners in the opposite winding order, as a mirrored image would give them, must
  // still count as containing the point.
  const im::Quad reversed{square[3], square[2], square[1], square[0]};
  EXPECT_TRUE(im::quad_contains(reversed, {5, 5}));
  const im::Quad point{Vec2{3, 3}, Vec2{3, 3}, Vec2{3, 3}, Vec2{3, 3}};
  EXPECT_FALSE(im::quad_contains(point, {3, 3}));
  EXPECT_FALSE(im::quad_contains(square, {NAN, 5}));
}

TEST(ImageFrame, CropStaysInsideWithItsMargin) {
  const Rect frame{{0, 0}, {100, 80}};
  const Rect out = im::clamp_crop(frame, {{-20, 50}, {120, 78}});
  // Only the sides that stick out are moved: x goes from -20..120 to 0..100, while y 50..78
  // already fits and is kept.
  EXPECT_EQ(out, (Rect{{0, 50}, {100, 78}}));
  // A side dragged onto the opposite one stops 6 points short.
  EXPECT_EQ(im::clamp_crop(frame, {{99, 10}, {100, 20}}).min.x, 94);
  // A 4-point-wide frame: the margin is the frame itself.
  const Rect narrow{{0, 0}, {4, 80}};
  const Rect thin = im::clamp_crop(narrow, {{2, 10}, {3, 20}});
  EXPECT_EQ(thin.min.x, 0);
  EXPECT_EQ(thin.max.x, 4);
  // Unusable input comes back as it was.
  const Rect odd{{5, 5}, {NAN, 9}};
  const Rect same = im::clamp_crop(frame, odd);
  // Only min is compared, because max holds a NaN and a NaN never equals itself.
  EXPECT_EQ(same.min, odd.min);
}

// The centre of the box is ((10 + 610) / 2, (20 + 420) / 2) = (310, 220). Rotation about the
// centre leaves that point in place, so all sixteen pairs of page and view turns must give it.
TEST(ImageFrame, ScreenCentreIsTheBoxCentreAtEveryRotation) {
  for (std::uint16_t page_turn : {0, 90, 180, 270})
    for (std::uint16_t view_turn : {0, 90, 180, 270}) {
      im::PageInfo info;
      info.bbox = {10, 20, 610, 420};
      info.rotation = page_turn;
      // The size is that of the page after its own rotation, so a quarter turn swaps 600 × 400 to
      // 400 × 600. The view's turn below may swap it once more for the screen rectangle.
      info.size = page_turn % 180 == 0 ? std::array<float, 2>{600, 400} : std::array<float, 2>{400, 600};
      const Rect screen =
          Rect::from_min_size({50, 60}, view_turn % 180 == 0 ? Vec2{info.size[0], info.size[1]}
                                                             : Vec2{info.size[1], info.size[0]});
      const auto xf = im::PageXform::of(screen, info, view_turn);
      const auto [x, y] = im::screen_to_user(xf, {info}, 0, screen.center());
      EXPECT_NEAR(x, 310, 1e-3) << page_turn << " " << view_turn;
      EXPECT_NEAR(y, 220, 1e-3) << page_turn << " " << view_turn;
      // A page the list lacks gives the origin.
      EXPECT_EQ(im::screen_to_user(xf, {info}, 1, screen.center()), (std::pair{0.0, 0.0}));
    }
}

// Screen y points down and page y up, so at zoom 2 a screen point maps to (x / 2, 100 - y / 2).
// The quad's first corner (40, 180) becomes (20, 10), and its top edge at 130 becomes 35.
TEST(ImageFrame, QuadBackToThePlacementOfItsCorners) {
  im::PageInfo info;
  info.bbox = {0, 0, 200, 100};
  info.size = {200, 100};
  const auto xf = im::PageXform::of(Rect::from_min_size({0, 0}, {400, 200}), info, 0);
  // The unit square's corners of a 50 × 25 image at (20, 10), at zoom 2.
  const im::Quad quad{Vec2{40, 180}, Vec2{140, 180}, Vec2{140, 130}, Vec2{40, 130}};
  const im::Placement m = im::resize_frame(quad, xf, {info}, 0);
  const im::Placement want{50, 0, 0, 25, 20, 10};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(m[i], want[i], 1e-4) << i;
  const auto box = im::user_box(xf, {info}, 0, Rect{{40, 130}, {140, 180}});
  ASSERT_TRUE(box);
  EXPECT_NEAR((*box)[0], 20, 1e-4);
  EXPECT_NEAR((*box)[3], 35, 1e-4);
  EXPECT_FALSE(im::user_box(xf, {info}, 3, Rect{{40, 130}, {140, 180}}));
}

namespace cu = quarn_desktop::workflows::create_ui;

TEST(ClipboardPng, EncodesWhatFitsAndRefusesTheRest) {
  std::vector<std::uint8_t> rgba(3 * 2 * 4, 0);
  // Half-transparent pixels show that colour and alpha both survive the round trip unchanged; red
  // must come back as 200, not scaled by the alpha.
  for (std::size_t i = 0; i < rgba.size(); i += 4) rgba[i] = 200, rgba[i + 3] = 128;
  auto png = cu::png_from_rgba(3, 2, rgba);
  ASSERT_TRUE(png) << png.error();
  auto back = quarn_filters::codec::png::decode(*png, 1 << 20);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels.width, 3u);
  EXPECT_EQ(back->pixels.height, 2u);
  EXPECT_EQ(back->pixels.data, rgba);

  EXPECT_FALSE(cu::png_from_rgba(0, 2, {}));
  EXPECT_FALSE(cu::png_from_rgba(16385, 1, std::vector<std::uint8_t>(16385 * 4)));
  // A 3 × 2 picture needs 3 · 2 · 4 = 24 bytes, so 23 is one short.
  EXPECT_FALSE(cu::png_from_rgba(3, 2, std::vector<std::uint8_t>(23)));
  // 4097 × 4097 pixels pass each side's limit but not the byte limit.
  EXPECT_FALSE(cu::png_from_rgba(4097, 4097, std::vector<std::uint8_t>(std::size_t{4097} * 4097 * 4)));
}

// ---- The image menu ----

namespace tk = weft_ui::tk;
namespace canvas = quarn_desktop::canvas;
using quarn_engine::doc_state::ImageEdit;

// Runs a UI context with made-up input. Events put into pending reach the next frame only, and the
// clock advances a sixtieth of a second per frame.
struct MenuFrames {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;
  void frame(const std::function<void(tk::Ui&)>& draw) {
    tk::RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {800, 900});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    ctx.end_frame();
  }
  // Returns the first node with this label from the last drawn frame, or null if there is none.
  // Look it up again after each frame instead of keeping the pointer.
  const tk::AccessNode* node(const std::string& label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Press and release go into separate frames, as with a real mouse. The label must already be
  // drawn, since the node is used without a null check, and anything still in pending is replaced.
  void click(const std::string& label, const std::function<void(tk::Ui&)>& draw) {
    const Vec2 at = node(label)->bounds.center();
    pending = {tk::event::PointerMoved{at},
               tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}};
    frame(draw);
    pending = {tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}};
    frame(draw);
  }
};

// The menu for image 1 on page 3, already selected. The draw function captures this, so a copied
// Menu would still draw the original's state. The constructor draws one frame so that entries can
// be looked up at once.
struct Menu {
  canvas::DocView view;
  std::vector<im::PageImage> images = std::vector<im::PageImage>(2);
  std::optional<canvas::CanvasAction> request;
  std::optional<canvas::PagePoint> point;
  std::uint16_t rotation = 0;
  MenuFrames f;
  std::function<void(tk::Ui&)> draw = [this](tk::Ui& ui) {
    im::image_context_menu(ui, view, images, 3, 1, true, request, point, rotation, tk::Id::from("menu"));
  };
  Menu() {
    view.requests.image_selection = canvas::ImageSelection{3, 1, false};
    images[1].bbox = {10, 20, 110, 70};
    f.frame(draw);
  }
  std::optional<ImageEdit> queued() {
    if (!view.requests.pending_edit) return std::nullopt;
    // Expects a page image edit; any other kind of pending edit makes std::get throw.
    return std::get<quarn_engine::edit::PageImage>(view.requests.pending_edit->value).edit;
  }
};

// On a page turned by 90 or 270 degrees, left and right on screen run along the image's vertical
// axis, so "Flip horizontal" must queue a flip with horizontal false.
TEST(ImageMenu, FlipsFollowTheImageAsThePageShowsIt) {
  for (std::uint16_t turn : {0, 90, 180, 270}) {
    Menu m;
    m.rotation = turn;
    m.f.frame(m.draw);
    m.f.click("Flip horizontal", m.draw);
    ASSERT_TRUE(m.queued()) << turn;
    EXPECT_EQ(std::get<ImageEdit::Flip>(m.queued()->value).horizontal, turn % 180 == 0) << turn;
  }
}

TEST(ImageMenu, AFormHasNoCropAndCannotBeReplacedOrSaved) {
  Menu m;
  m.images[1].is_form = true;
  // The constructor drew the menu before is_form was set, so a new frame is needed before the
  // nodes reflect it.
  m.f.frame(m.draw);
  EXPECT_EQ(m.f.node("Crop"), nullptr);
  ASSERT_NE(m.f.node("Replace image"), nullptr);
  EXPECT_FALSE(m.f.node("Replace image")->enabled);
  EXPECT_FALSE(m.f.node("Save Image As\u2026")->enabled);
  EXPECT_TRUE(m.f.node("Flip vertical")->enabled);
  EXPECT_EQ(m.f.node("Remove crop"), nullptr);
  // An image of this page: Crop starts the crop mode on its box.
  Menu picture;
  picture.f.click("Crop", picture.draw);
  EXPECT_TRUE(picture.view.requests.image_selection->editing);
  EXPECT_EQ(picture.view.image_tool.crop, (std::array<double, 4>{10, 20, 110, 70}));
  // Entering crop mode only prepares the crop box; no edit is queued by it.
  EXPECT_FALSE(picture.view.requests.pending_edit);
}

TEST(ImageMenu, RequestsAndDeleteActOnTheSelectedImage) {
  Menu m;
  m.point = canvas::PagePoint{2, 50, 60};  // on another page: no point
  m.f.frame(m.draw);
  m.f.click("Paste", m.draw);
  ASSERT_TRUE(m.request);
  auto action = std::get<canvas::CanvasAction::ImageRequest>(m.request->value).action;
  EXPECT_EQ(action.kind, canvas::ImageKind::Paste);
  EXPECT_EQ(action.target_page, 3u);
  // The point belongs to page 2 and the menu to page 3, so the paste carries the target page but
  // no position.
  EXPECT_FALSE(action.position);

  Menu cut;
  cut.f.click("Cut Image", cut.draw);
  action = std::get<canvas::CanvasAction::ImageRequest>(cut.request->value).action;
  EXPECT_EQ(action, (canvas::ImageAction{canvas::ImageKind::Cut, 3, 1, std::nullopt, std::nullopt}));

  Menu del;
  del.f.click("Delete", del.draw);
  EXPECT_FALSE(del.view.requests.image_selection) << "cleared before the edit is applied";
  ASSERT_TRUE(del.queued());
  EXPECT_TRUE(std::holds_alternative<ImageEdit::Delete>(del.queued()->value));

  Menu turn;
  turn.f.click("Rotate Counterclockwise", turn.draw);
  // Quarter turns are counted clockwise, so one counterclockwise turn is three.
  EXPECT_EQ(std::get<ImageEdit::Turn>(turn.queued()->value).quarter_turns, 3u);
}

// The stacking entries live in the "Arrange image" submenu: closed, they are
// not drawn; pointed at, it opens beside its line; a click on an entry
// queues the stacking edit and closes the menu with its submenu.
TEST(ImageMenu, ArrangeImageIsASubmenuOfTheStackingEdits) {
  const std::pair<const char*, std::uint8_t> entries[] = {
      {"Bring to front", 0}, {"Send to back", 1}, {"Bring forward", 2}, {"Send backward", 3}};
  for (const auto& [label, order] : entries) {
    Menu m;
    const tk::Id menu = tk::Id::from("menu");
    // Drawn as the canvas draws it: inside its open popup.
    m.draw = [&m, menu](tk::Ui& ui) {
      tk::Popup popup;
      popup.id = menu;
      popup.anchor = Rect::from_min_size({20, 20}, {1, 1});
      popup.close = tk::PopupClose::CloseOnClickOutside;
      // The canvas hands the menu the deepest open popup, the submenu
      // while that is open.
      const auto& open = ui.ctx().open_popups();
      const tk::Id deepest = open.empty() ? menu : open.back();
      popup.show(ui.ctx(), [&](tk::Ui& inner) {
        im::image_context_menu(inner, m.view, m.images, 3, 1, true, m.request, m.point, m.rotation, deepest);
      });
    };
    m.f.ctx.open_popup(menu);
    m.f.frame(m.draw);
    ASSERT_NE(m.f.node("Arrange image"), nullptr);
    EXPECT_EQ(m.f.node(label), nullptr) << label;
    // Closed may be reported as false or as no value at all; both pass here.
    EXPECT_NE(m.f.node("Arrange image")->expanded, std::optional<bool>(true));
    m.f.pending = {tk::event::PointerMoved{m.f.node("Arrange image")->bounds.center()}};
    // The first frame takes in the pointer movement, and the second gives the opened submenu a
    // frame to be drawn in before its entries are looked up.
    m.f.frame(m.draw);
    m.f.frame(m.draw);
    ASSERT_NE(m.f.node(label), nullptr) << label;
    EXPECT_EQ(m.f.node("Arrange image")->expanded, std::optional<bool>(true));
    m.f.click(label, m.draw);
    ASSERT_TRUE(m.queued()) << label;
    EXPECT_EQ(std::get<ImageEdit::Arrange>(m.queued()->value).direction, order) << label;
    EXPECT_FALSE(m.f.ctx.is_popup_open(menu)) << label;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
