#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace sd = quarn_desktop::canvas::signature_drag;
using quarn_render::raster::pool::RenderPool;

quarn_desktop::canvas::xform::PageInfo page(std::uint16_t rotation = 0) {
  quarn_desktop::canvas::xform::PageInfo p;
  p.bbox = {0, 0, 612, 792};
  p.size = rotation % 180 ? std::array<float, 2>{792, 612} : std::array<float, 2>{612, 792};
  p.rotation = rotation;
  return p;
}

TEST(DragPreview, TheRegionIsTheItemPlusAPixelAtAScaleOfAtMost2048PixelsALongSide) {
  struct Case {
    const char* what;
    std::array<float, 4> item;
    std::uint16_t rotation;
    float wanted;
    float scale;
    std::uint64_t key;
    std::array<std::uint32_t, 4> region;  // left, top, width, height
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {"a 100 x 50 stamp at 40 px/pt is capped", {100, 600, 200, 650}, 0, 40, 20.48f, 20480,
       {2047, 2907, 2050, 1027}},
      {"at 100 %", {100, 600, 200, 650}, 0, 1, 1, 1000, {99, 141, 102, 52}},
      {"at 125 %", {100, 600, 200, 650}, 0, 1.25f, 1.25f, 1250, {124, 176, 127, 65}},
      {"partly off the page: clamped to it", {-50, 700, 50, 800}, 0, 1, 1, 1000, {0, 0, 51, 93}},
      {"on a page turned 90: where it is displayed", {0, 0, 10, 20}, 90, 1, 1, 1000, {0, 0, 21, 11}},
      {"a scale that is not a number: the cap", {100, 600, 200, 650}, 0, nan, 20.48f, 20480,
       {2047, 2907, 2050, 1027}},
  };
  for (const Case& c : cases) {
    const auto plan = sd::plan_region(c.item, page(c.rotation), c.wanted);
    ASSERT_TRUE(plan) << c.what;
    EXPECT_NEAR(plan->scale, c.scale, 1e-4) << c.what;
    EXPECT_EQ(plan->key, c.key) << c.what;
    EXPECT_EQ((std::array<std::uint32_t, 4>{plan->left, plan->top, plan->width, plan->height}), c.region) << c.what;
  }
  // The item itself, as fractions of the displayed page, is what decides
  // whether anything is drawn: on a page turned 90 degrees a 10 x 20 item at
  // the bottom-left corner lies at the top-left, 20 wide and 10 high.
  const auto turned = sd::plan_region({0, 0, 10, 20}, page(90), 1);
  ASSERT_TRUE(turned);
  EXPECT_NEAR(turned->item.min.x, 0, 1e-6);
  EXPECT_NEAR(turned->item.min.y, 0, 1e-6);
  EXPECT_NEAR(turned->item.max.x, 20.0 / 792, 1e-6);
  EXPECT_NEAR(turned->item.max.y, 10.0 / 612, 1e-6);
  const auto flat = sd::plan_region({100, 600, 100, 650}, page(), 1);
  ASSERT_TRUE(flat);
  EXPECT_EQ(flat->item.min.x, flat->item.max.x) << "a zero-wide item stays zero wide, its region does not";
  EXPECT_GE(flat->width, 2u);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_FALSE(sd::plan_region({0, 0, inf, 10}, page(), 1)) << "no region for a size that is not finite";
}

// A layer over a real page renders its region once per scale; a pool that
// fails makes the preview impossible for that scale from then on.
TEST(DragPreview, TheLayerFollowsTheScaleAndGivesUpOnAFailedRendering) {
  weft_ui::testing::Harness h;
  quarn_testkit::PdfBuilder b;
  b.add_page("1 0 0 rg 100 600 100 50 re f");
  sd::StampLayer layer;
  layer.pool = std::make_unique<RenderPool>(RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(b.build()), {}));
  layer.item = {100, 600, 200, 650};
  sd::Update first = sd::Update::NotYet;
  for (int i = 0; i < 50 && first == sd::Update::NotYet; ++i) first = layer.update(h.ctx, 0, page(), 1);
  ASSERT_EQ(first, sd::Update::Current);
  ASSERT_TRUE(layer.texture);
  EXPECT_EQ(layer.texture->key, 1000u);
  EXPECT_NEAR(layer.texture->region.min.x, 99.0 / 612, 1e-4);
  EXPECT_NEAR(layer.texture->region.max.y, 193.0 / 792, 1e-4);
  // A new zoom: the old texture stays until the new one is in.
  const auto old = layer.texture->id;
  sd::Update zoomed = layer.update(h.ctx, 0, page(), 1.25f);
  for (int i = 0; i < 50 && zoomed == sd::Update::NotYet; ++i) zoomed = layer.update(h.ctx, 0, page(), 1.25f);
  EXPECT_EQ(zoomed, sd::Update::Current);
  EXPECT_EQ(layer.texture->key, 1250u);
  EXPECT_NE(layer.texture->id, old);
  layer.release(h.ctx);

  sd::StampLayer broken;
  const std::string junk = "not a document";
  broken.pool = std::make_unique<RenderPool>(
      RenderPool::new_inline(std::make_shared<const quarn_cos::Contents>(std::vector<std::uint8_t>(junk.begin(), junk.end())), {}));
  broken.item = {100, 600, 200, 650};
  sd::Update answer = sd::Update::NotYet;
  for (int i = 0; i < 50 && answer == sd::Update::NotYet; ++i) answer = broken.update(h.ctx, 0, page(), 1);
  EXPECT_EQ(answer, sd::Update::Impossible);
  EXPECT_EQ(broken.update(h.ctx, 0, page(), 1), sd::Update::Impossible) << "the failure is kept for the scale";
  EXPECT_FALSE(broken.texture);
}

// The page behind a dragged stamp is rendered at the frame's scale, but
// never above 2048 pixels on its longer side; its key is the scale times
// 1000, truncated.
TEST(DragPreview, TheStampBackgroundIsCappedAt2048PixelsALongSide) {
  const struct {
    float frame_scale, longer, scale;
    std::uint64_t key;
  } cases[] = {{2.0f, 10000.0f, 0.2048f, 204}, {1.25f, 792.0f, 1.25f, 1250}, {3.0f, 0.5f, 3.0f, 3000}};
  for (const auto& c : cases) {
    const float scale = sd::background_scale(c.frame_scale, c.longer);
    EXPECT_FLOAT_EQ(scale, c.scale) << c.longer;
    EXPECT_EQ(sd::scale_key(scale), c.key) << c.longer;
  }
  EXPECT_EQ(sd::scale_key(-1.0f), 0u);
}

// The moved comment's layer stays for its own move, while the edit moving
// it waits, and, once that move is applied, until its page is drawn anew.
TEST(DragPreview, TheCommentLayerStaysForItsMoveAndItsOutOfDatePage) {
  namespace edit = quarn_engine::edit;
  namespace gs = quarn_desktop::tool_states::comments::state::gesture;
  namespace cache = quarn_desktop::canvas::cache;
  struct Case {
    const char* what;
    std::optional<gs::Move> move;
    std::optional<edit::Edit> pending;
    bool outlives_page;
    bool out_of_date;
    bool stays;
  };
  const std::vector<Case> cases = {
      {"its own move", gs::Move{1, 3, {}}, std::nullopt, false, false, true},
      {"a move of another comment", gs::Move{1, 4, {}}, std::nullopt, false, false, false},
      {"nothing holds it", std::nullopt, std::nullopt, false, false, false},
      {"its move waits", std::nullopt, edit::Edit(edit::MoveComment{{1, 3, {}}, {5, 0}}), false, false, true},
      {"a waiting resize is not enough", std::nullopt, edit::Edit(edit::ResizeComment{{}, {1, 3, {}}}), false,
       false, false},
      {"applied, page out of date", std::nullopt, std::nullopt, true, true, true},
      {"applied, page drawn anew", std::nullopt, std::nullopt, true, false, false},
      {"out of date, but not kept by its move", std::nullopt, std::nullopt, false, true, false},
      {"applied, while another move runs", gs::Move{1, 4, {}}, std::nullopt, true, true, true},
      {"applied, another move runs, page drawn anew", gs::Move{1, 4, {}}, std::nullopt, true, false, false},
      {"applied, then moved again", gs::Move{1, 3, {}}, std::nullopt, true, true, false},
  };
  for (const Case& c : cases) {
    quarn_desktop::canvas::DocView view;
    if (c.move) view.comments.gesture = *c.move;
    view.requests.pending_edit = c.pending;
    if (c.out_of_date) view.cache.page_rasters[1] = cache::PageTex{7, cache::kOutOfDate, 100, 100};
    sd::CommentLayer layer;
    layer.changes = 9;
    layer.page = 1;
    layer.comment = 3;
    layer.outlives_page = c.outlives_page;
    EXPECT_EQ(sd::comment_layer_stays(view, layer, 9), c.stays) << c.what;
  }
  // Its own move under another edit counter does not keep it.
  quarn_desktop::canvas::DocView view;
  view.comments.gesture = gs::Move{1, 3, {}};
  sd::CommentLayer layer;
  layer.changes = 8;
  layer.page = 1;
  layer.comment = 3;
  EXPECT_FALSE(sd::comment_layer_stays(view, layer, 9));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
