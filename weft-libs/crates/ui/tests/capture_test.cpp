/*
 * Tests the path of a screenshot from check to a CaptureSlot. The slot and its callback are made
 * as a pair: the callback gives up its completion function once, that function delivers an image,
 * and the slot hands the image out once. Weak pointers show when an image is freed.
 */
#include <gtest/gtest.h>

#include <thread>

#include "weft_ui/capture.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace capture = weft_ui::capture;

namespace {

// The pixel count is independent of w and h, so images whose buffer does not match their
// dimensions can be built without allocating for the claimed size.
capture::Image image(std::uint64_t w, std::uint64_t h, std::size_t n) {
  auto img = std::make_shared<tk::ColorImage>();
  img->width = w;
  img->height = h;
  img->pixels.resize(n);
  return img;
}

}  // namespace

TEST(CaptureSlot, ChecksInOrderWithExactTexts) {
  struct Case {
    std::uint64_t w, h;
    std::size_t n;
    std::uint64_t limit;
    const char* message;  // nullptr: accepted
  };
  // The two overflow rows fail at different steps: 2^32 squared is 2^64 pixels, already too many
  // for 64 bits, while 2^31 squared is 2^62 pixels and passes 64 bits only once multiplied by 4
  // bytes. The limit rows use 4 × 4 × 4 = 64 bytes.
  const std::vector<Case> cases = {
      {0, 0, 0, 100, "screenshot has 0 pixels for its 0\u00d70 dimensions"},
      {0, 5, 5, 100, "screenshot has 5 pixels for its 0\u00d75 dimensions"},
      {std::uint64_t{1} << 32, std::uint64_t{1} << 32, 0, 100,
       "screenshot dimensions 4294967296\u00d74294967296 overflow the checked pixel or byte count"},
      {std::uint64_t{1} << 31, std::uint64_t{1} << 31, 0, 100,
       "screenshot dimensions 2147483648\u00d72147483648 overflow the checked pixel or byte count"},
      {4, 4, 15, 1000, "screenshot has 15 pixels for its 4\u00d74 dimensions"},
      {4, 4, 16, 64, nullptr},  // exactly the limit
      {4, 4, 16, 63, "screenshot uses 64 bytes, over the 63-byte per-image limit"},
  };
  for (const Case& c : cases) {
    auto img = image(c.w, c.h, c.n);
    auto out = capture::check(img, c.limit);
    if (c.message) {
      ASSERT_FALSE(out) << c.message;
      EXPECT_EQ(out.error().message(), c.message);
      EXPECT_EQ(fmt::format("{}", out.error()), c.message);
    } else {
      ASSERT_TRUE(out);
      EXPECT_EQ(out->get(), img.get()) << "the image is shared, not copied";
    }
  }
}

TEST(CaptureSlot, FirstDeliveryCountsAndTakeIsOneShot) {
  tk::Context ctx;
  auto [slot, callback] = capture::CaptureSlot::create(ctx, ctx.viewport_id(), 1 << 20);
  EXPECT_FALSE(slot.take());
  auto fn = callback->take();
  ASSERT_TRUE(fn);
  EXPECT_FALSE(callback->take()) << "the completion is taken out once";
  // The completion runs on another thread, and the join makes sure delivery is over before the
  // slot is read.
  std::thread worker([&] { (*fn)(image(2, 2, 4)); });
  worker.join();
  EXPECT_TRUE(ctx.repaint_signal()->pending());
  auto first = slot.take();
  // The first test asks whether anything was there to take, the second whether it holds an image.
  ASSERT_TRUE(first && *first);
  EXPECT_EQ((**first)->width, 2u);
  EXPECT_FALSE(slot.take());
  (*fn)(image(3, 3, 9));  // late: discarded
  EXPECT_FALSE(slot.take());
}

TEST(CaptureSlot, ClosedOrDroppedSlotsDiscardDeliveries) {
  tk::Context ctx;
  {
    auto [slot, callback] = capture::CaptureSlot::create(ctx, ctx.viewport_id(), 1 << 20);
    auto fn = *callback->take();
    auto img = image(2, 2, 4);
    // Moving img away later leaves this test without a strong reference, so an expired watch means
    // the receiver let go of the image.
    std::weak_ptr<const tk::ColorImage> watch = img;
    slot.cancel();
    fn(std::move(img));
    EXPECT_TRUE(watch.expired()) << "the image is freed";
    EXPECT_FALSE(slot.take());
  }
  {
    // Closing releases a ready image that was never taken.
    auto [slot, callback] = capture::CaptureSlot::create(ctx, ctx.viewport_id(), 1 << 20);
    auto img = image(2, 2, 4);
    std::weak_ptr<const tk::ColorImage> watch = img;
    (*callback->take())(std::move(img));
    EXPECT_FALSE(watch.expired());
    capture::close(*slot.shared());
    EXPECT_TRUE(watch.expired());
  }
  {
    tk::ScreenshotCallback callback;
    {
      // The pair lives in this inner block alone, so the slot is gone before the copied callback
      // delivers.
      auto made = capture::CaptureSlot::create(ctx, ctx.viewport_id(), 1 << 20);
      callback = made.second;
    }
    auto img = image(2, 2, 4);
    std::weak_ptr<const tk::ColorImage> watch = img;
    (*callback->take())(std::move(img));
    EXPECT_TRUE(watch.expired());
  }
}

}  // namespace QUARN_TEST_FILE
