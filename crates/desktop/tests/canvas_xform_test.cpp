/*
 * Checks how page positions travel between PDF user space, the page's view and the screen, then
 * how image boxes, crop handles and per-page caches build on that. The geometry tests share one
 * fixture: a page box that does not start at the origin, laid out at a fixed scale on an offset
 * screen rectangle, so a dropped offset or swapped axis shows up in the numbers. The cache tests
 * open small generated PDFs in a real session and move the document's change counter by hand to
 * decide when a stored listing has to be read again.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

using namespace quarn_desktop::canvas;
using weft_ui::tk::CursorIcon;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

// A 600 × 400 point box at (10, 20) with its own rotation.
xform::PageInfo page_info(std::uint16_t rotation) {
  xform::PageInfo p;
  p.bbox = {10, 20, 610, 420};
  p.rotation = rotation;
  // The size is the one seen after the page's own turn, so 90 and 270 swap the sides while bbox
  // stays in unrotated user space.
  p.size = rotation % 180 == 0 ? std::array<float, 2>{600, 400} : std::array<float, 2>{400, 600};
  return p;
}

// Holds a single page, so index 0 is the one valid page and the tests use 1, 5 and 7 as missing
// ones.
xform::DocInfo doc_of(std::uint16_t rotation) {
  xform::DocInfo info;
  info.pages.push_back(page_info(rotation));
  return info;
}

// The page laid out at 1.5 screen points per point, turned by the view.
xform::PageXform xform_of(const xform::PageInfo& page, std::uint16_t view) {
  const float w = page.size[0] * 1.5f, h = page.size[1] * 1.5f;
  // A quarter turn of the view swaps the sides once more: page 90 with view 90 has size 400 × 600,
  // scales to 600 × 900 and is laid out 900 × 600.
  const Vec2 size = view % 180 == 0 ? Vec2{w, h} : Vec2{h, w};
  return xform::PageXform::of(Rect::from_min_size({50, 30}, size), page, view);
}

void expect_near(Vec2 a, Vec2 b, float tolerance = 1e-3f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
}

TEST(PageXform, RoundTripsEveryPageAndViewRotation) {
  for (std::uint16_t page_rot : {0, 90, 180, 270}) {
    for (std::uint16_t view_rot : {0, 90, 180, 270}) {
      SCOPED_TRACE(testing::Message() << "page " << page_rot << " view " << view_rot);
      const auto info = doc_of(page_rot);
      const auto& page = info.pages[0];
      const auto xf = xform_of(page, view_rot);
      // Two opposite corners of the page box and one inner point. The corners land exactly on the
      // screen rectangle's edge, which is why the containment check below allows a small margin.
      for (auto [x, y] : {std::pair{10.0, 20.0}, std::pair{100.0, 300.0}, std::pair{610.0, 420.0}}) {
        const Vec2 s = xf.user_to_screen(page, x, y);
        EXPECT_TRUE(xf.screen.expand(1e-3f).contains(s));
        // The renderer's view coordinates agree with the transform's.
        const auto [vx, vy] = page.user_to_view(static_cast<float>(x), static_cast<float>(y));
        expect_near(xf.view_to_screen({vx, vy}), s);
        expect_near(xf.screen_to_view(s), {vx, vy});
        const auto back = crop::to_user(xf, info.pages, 0, s);
        // Must hold before back is dereferenced; a missing page or a point that can't be mapped
        // would leave it empty.
        ASSERT_TRUE(back);
        EXPECT_NEAR(back->first, x, 1e-3);
        EXPECT_NEAR(back->second, y, 1e-3);
      }
      // A user rectangle covers what its corners map to.
      const Rect r = xf.user_rect(info, 0, {100, 100, 200, 150});
      for (auto [x, y] : {std::pair{100.0, 100.0}, std::pair{200.0, 150.0}})
        EXPECT_TRUE(r.expand(1e-3f).contains(xf.user_to_screen(page, x, y)));
      // Quarter turns may swap width and height but keep the area: 100 × 50 points at 1.5 is 150 ×
      // 75, or 11250, in all sixteen combinations.
      EXPECT_NEAR(r.width() * r.height(), 100 * 50 * 1.5f * 1.5f, 1.0f);
    }
  }
}

TEST(PageXform, PagesOutsideTheDocumentGiveNothing) {
  const auto info = doc_of(0);
  const auto xf = xform_of(info.pages[0], 0);
  const Rect r = xf.user_rect(info, 1, {0, 0, 100, 100});
  EXPECT_TRUE(r.is_empty());
  // The point (60, 60) lies inside the laid-out page, which spans (50, 30) to (950, 630), so the
  // page index alone causes the refusal.
  EXPECT_FALSE(crop::to_user(xf, info.pages, 1, {60, 60}));
  EXPECT_FALSE(crop_contains_point(PageImage{}, {0, 0, 600, 400}, xf, info, 7, {60, 60}));
  // With no page to map through, the centre stays at zero and the axes are just the matrix columns
  // brought to unit length: -2 becomes -1 and 3 becomes 1.
  const auto obb = ImageObb::from_matrix({-2, 0, 0, 3, 0, 0}, xf, info, 5);
  EXPECT_EQ(obb.center, (Vec2{0, 0}));
  EXPECT_FALSE(obb.transformed);
  EXPECT_DOUBLE_EQ(obb.x_axis[0], -1);
  EXPECT_DOUBLE_EQ(obb.y_axis[1], 1);
}

TEST(PageXform, CornersOfTheScreenAndTheTexture) {
  const auto page = page_info(0);
  const Rect unit = Rect::from_min_max({0, 0}, {1, 1});
  struct Case {
    std::uint16_t view;
    Vec2 top_left_view;  // screen_to_view of the screen's top-left
  };
  // View coordinates run down from the unturned page's top-left. Turned by 90 clockwise, the
  // bottom-left corner (0, 400) comes to the screen's top-left, and the texture's first corner
  // moves to the top-right.
  for (const Case& c : {Case{0, {0, 0}}, Case{90, {0, 400}}, Case{180, {600, 400}}, Case{270, {600, 0}}}) {
    const auto xf = xform_of(page, c.view);
    expect_near(xf.screen_to_view(xf.screen.min), c.top_left_view);
    const auto quad = xf.image_quad(unit, unit);
    EXPECT_EQ(quad[0].uv, (Vec2{0, 0}));
    if (c.view == 90) expect_near(quad[0].pos, {xf.screen.max.x, xf.screen.min.y});
    if (c.view == 270) expect_near(quad[0].pos, {xf.screen.min.x, xf.screen.max.y});
  }
  // A page turned by 90 shown with a view turn of 270 stands upright again.
  const auto info = doc_of(90);
  const auto xf = xform_of(info.pages[0], 270);
  // User y grows upward, so (10, 420) is the box's upper-left corner. The turns of 90 and 270 add
  // up to a full circle, which brings it back to the screen's top-left.
  expect_near(xf.user_to_screen(info.pages[0], 10, 420), xf.screen.min);
}

TEST(PageXform, HolesLeaveUpToFourPieces) {
  const Rect rect = Rect::from_min_max({0.2f, 0.2f}, {0.6f, 0.8f});
  // A hole that covers the whole rectangle leaves nothing to draw.
  EXPECT_TRUE(xform::suppressed_pieces(rect, Rect::from_min_max({0, 0}, {1, 1}), true).empty());
  const auto middle = xform::suppressed_pieces(rect, Rect::from_min_max({0.3f, 0.4f}, {0.5f, 0.6f}), false);
  ASSERT_EQ(middle.size(), 4u);
  // Texture parts are relative to rect when the texture covers only rect.
  expect_near(middle[0].part.max, {1, 1 / 3.0f});
  // The last piece is the strip right of the hole: (0.5 - 0.2) / 0.4 = 0.75 across and (0.4 - 0.2)
  // / 0.6 = 1/3 down.
  expect_near(middle[3].part.min, {0.75f, 1 / 3.0f});
  // A hole that doesn't touch the rectangle leaves it whole. With the last argument true, the
  // texture part is the rectangle itself rather than a share of it.
  const auto apart = xform::suppressed_pieces(rect, Rect::from_min_max({0.7f, 0.7f}, {0.9f, 0.9f}), true);
  ASSERT_EQ(apart.size(), 1u);
  EXPECT_EQ(apart[0].rect, rect);
  EXPECT_EQ(apart[0].part, rect);
}

TEST(PageXform, UserImageTurnsCounterClockwise) {
  const auto page = page_info(0);
  const auto xf = xform_of(page, 0);
  const auto quad = xf.user_image_quad(page, {100, 100, 200, 150}, 90, weft_ui::tk::Color32::rgb(255, 0, 0));
  // Texture top-left at (x0, y0), top-right at (x0, y1).
  expect_near(quad[0].pos, xf.user_to_screen(page, 100, 100));
  expect_near(quad[1].pos, xf.user_to_screen(page, 100, 150));
  expect_near(quad[2].pos, xf.user_to_screen(page, 200, 150));
  EXPECT_EQ(quad[0].color, weft_ui::tk::Color32::rgb(255, 0, 0));
}

// Builds the bbox from a, d, e and f alone, so it fits only matrices without rotation or skew.
// Taking min and max keeps the box ordered when a scale is negative.
PageImage image_with(quarn_geom::Matrix m) {
  PageImage image;
  image.matrix = m;
  image.bbox = {std::min(m.e, m.e + m.a), std::min(m.f, m.f + m.d), std::max(m.e, m.e + m.a),
                std::max(m.f, m.f + m.d)};
  return image;
}

TEST(ImageObb, MirroredImagesUseTheirMatrix) {
  const auto info = doc_of(0);
  const auto xf = xform_of(info.pages[0], 0);
  const auto upright = ImageObb::from_image(image_with({100, 0, 0, 50, 110, 120}), xf, info, 0);
  EXPECT_FALSE(upright.transformed);
  EXPECT_EQ(upright.handle_cursor(0), CursorIcon::ResizeNwSe);
  EXPECT_EQ(upright.handle_cursor(1), CursorIcon::ResizeVertical);
  EXPECT_EQ(upright.handle_cursor(3), CursorIcon::ResizeHorizontal);
  // Midpoint 2 is on the top edge, as screen y grows downward; the rotate handle stands 24 above
  // it.
  expect_near(upright.rotate_handle, upright.mids[2] - Vec2{0, 24});

  // Starts at x = 210 and runs 100 to the left, so its bbox equals the upright image's. Only the
  // matrix tells the two apart, and the corner cursors swap diagonals with it.
  const auto mirrored = ImageObb::from_image(image_with({-100, 0, 0, 50, 210, 120}), xf, info, 0);
  EXPECT_TRUE(mirrored.transformed);
  EXPECT_EQ(mirrored.handle_cursor(0), CursorIcon::ResizeNeSw);
  EXPECT_EQ(mirrored.handle_cursor(2), CursorIcon::ResizeNwSe);
}

TEST(ImageObb, ClipThatMissesFallsBackToTheBox) {
  const auto info = doc_of(0);
  const auto xf = xform_of(info.pages[0], 0);
  auto image = image_with({100, 0, 0, 50, 110, 120});
  image.clip_box = quarn_geom::Rect{400, 300, 450, 350};
  // The clip starts at x = 400 while the image ends at 210, so they share no area and the full
  // image box is expected.
  const Rect box = xf.user_rect(info, 0, {110, 120, 210, 170});
  EXPECT_EQ(image_screen_rect(image, xf, info, 0), box);
  const auto obb = ImageObb::from_image(image, xf, info, 0);
  // Corner 3 is the top-left on screen and corner 1 the bottom-right.
  expect_near(obb.corners[3], box.min);
  expect_near(obb.corners[1], box.max);

  // This clip does overlap, so the result shrinks to the shared part, x from 150 to 210.
  image.clip_box = quarn_geom::Rect{150, 120, 210, 170};
  EXPECT_EQ(image_screen_rect(image, xf, info, 0), xf.user_rect(info, 0, {150, 120, 210, 170}));
}

TEST(CropHitTest, HandlesReachTenPointsOut) {
  const auto info = doc_of(0);
  const auto xf = xform_of(info.pages[0], 0);
  const auto image = image_with({200, 0, 0, 200, 110, 120});
  const Rect crop = xf.user_rect(info, 0, {110, 120, 310, 320});
  EXPECT_TRUE(crop_contains_point(image, {110, 120, 310, 320}, xf, info, 0, crop.center()));
  // Split over both axes, these offsets lie 9 and 11 away from the corner in a straight line. The
  // far one is only about 7.8 along each axis, so a square reach of 10 would wrongly take it in.
  const float d = 9.0f / std::sqrt(2.0f), far = 11.0f / std::sqrt(2.0f);
  EXPECT_TRUE(crop_contains_point(image, {110, 120, 310, 320}, xf, info, 0, crop.max + Vec2{d, d}));
  EXPECT_FALSE(crop_contains_point(image, {110, 120, 310, 320}, xf, info, 0, crop.max + Vec2{far, far}));
}

TEST(EditImages, ListedOncePerDocumentChange) {
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                  "/BitsPerComponent 8",
                                  std::string(1, '\x80'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  b.add_page("q 100 0 0 50 10 20 cm /Im1 Do Q");
  quarn_engine::session::Session session;
  const auto id = session.open("images.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  auto& doc = *session.get_mut(*id);
  EditImageCache cache;
  const auto& first = cached_edit_images(cache, doc, 0);
  ASSERT_TRUE(first) << first.error().message();
  ASSERT_EQ(first->size(), 1u);
  EXPECT_DOUBLE_EQ(first->front().matrix.a, 100);
  // Until the document changes, the stored list is handed out again.
  cache.entries[0].second->push_back(PageImage{});
  // Two entries prove the list was not read again: one real image plus the blank one planted
  // above. A fresh listing would find one.
  EXPECT_EQ(cached_edit_images(cache, doc, 0)->size(), 2u);
  TestHook::changes(doc) += 1;
  EXPECT_EQ(cached_edit_images(cache, doc, 0)->size(), 1u);
  // Without the object layer the listing is an error, not an empty page.
  TestHook::editor(doc).reset();
  // The counter has to move here too, or the good list stored for the previous count would be
  // returned and hide the error.
  TestHook::changes(doc) += 1;
  EXPECT_FALSE(cached_edit_images(cache, doc, 0));
}

// Two pages on screen under Edit text: each page's paragraphs are read once
// per document change, however often the pages ask for them in turn, and a
// page's entry is replaced only when that page is looked up after a change.
TEST(TextBlocks, ListedOncePerPageAndDocumentChange) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (First page) Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (Second page) Tj ET");
  quarn_engine::session::Session session;
  const auto id = session.open("two.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  auto& doc = *session.get_mut(*id);
  TextBlockCache cache;
  // The result has two layers: the outer handle is checked first, then whether the listing it
  // points to succeeded.
  const auto first = cached_text_blocks(cache, doc, 0);
  const auto second = cached_text_blocks(cache, doc, 1);
  ASSERT_TRUE(first && *first) << (*first).error().message();
  ASSERT_TRUE(second && *second) << (*second).error().message();
  ASSERT_EQ((*first)->size(), 1u);
  EXPECT_EQ((*first)->front().text, "First page");
  EXPECT_EQ((*second)->front().text, "Second page");
  // Asking for the pages in turn would defeat a cache with a single slot, since each lookup would
  // push out the other page.
  for (int frame = 0; frame < 3; ++frame) {
    EXPECT_EQ(cached_text_blocks(cache, doc, 0), first) << frame;
    EXPECT_EQ(cached_text_blocks(cache, doc, 1), second) << frame;
  }

  TestHook::changes(doc) += 1;
  const auto again = cached_text_blocks(cache, doc, 0);
  // The text is the same as before, so the handles can differ only because the page was read again
  // into a new result.
  EXPECT_NE(again, first);
  ASSERT_TRUE(*again);
  EXPECT_EQ((*again)->front().text, "First page");
  EXPECT_EQ((*first)->front().text, "First page");  // a holder keeps what it was handed
  // An entry's first member is the change count at which that page was last read; comparing it
  // with the document's count shows whether it is stale.
  EXPECT_EQ(cache.entries.at(0).first, doc.changes());
  EXPECT_EQ(cache.entries.at(1).first, doc.changes() - 1);  // not looked up since
  EXPECT_EQ(cache.entries.at(1).second, second);

  // Without the object layer the listing is an error, kept as one.
  TestHook::editor(doc).reset();
  TestHook::changes(doc) += 1;
  const auto failed = cached_text_blocks(cache, doc, 1);
  ASSERT_TRUE(failed);
  EXPECT_FALSE(*failed);
  // The same handle comes back, so a failed listing is also kept until the next change instead of
  // being tried again on each request.
  EXPECT_EQ(cached_text_blocks(cache, doc, 1), failed);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
