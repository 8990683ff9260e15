/*
 * Exercises a work queue that hands out render requests in order of urgency and collects the
 * finished pages. Most tests follow one cycle: replace sets the wanted list, pop puts a request in
 * flight, send_valid_with_tokens returns its result, and take_next collects it. Changing the list,
 * clearing a token or closing the queue partway through shows which work is dropped and which
 * becomes pending again. Sending yields false while the queue is open and true once it is closed,
 * so the EXPECT_FALSE around a send does not mean that the result was kept.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn_render/raster/work_queue.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace quarn_render::raster::work_queue;

namespace {

RenderRequest req(std::uint64_t page, float scale = 1) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  return r;
}

RenderedPage result(const RenderRequest& r, std::uint32_t pixels = 0) {
  RenderedPage p;
  p.request = r;
  // With zero pixels the page keeps its default image, so tests about order or counts stay far
  // from the memory limit.
  if (pixels) {
    p.pixels = quarn_render::pixels::Pixels(pixels, 1);
    p.width = pixels;
    p.height = 1;
  }
  return p;
}

// Shared ownership lets a test clear the flag after the queue has received it.
Flag flag(bool v) { return std::make_shared<std::atomic<bool>>(v); }

}  // namespace

TEST(WorkQueue, PopsMostUrgentFirstAndDeduplicates) {
  WorkQueue q;
  // The second req(3) is merged into the first, which keeps its place at the front: four entries
  // become 3, 1, 2.
  EXPECT_TRUE(q.replace({req(3), req(1), req(3), req(2)}).empty());
  EXPECT_EQ(q.pending_count(), 3u);
  EXPECT_EQ(q.pop()->page, 3u);
  EXPECT_EQ(q.pop()->page, 1u);
  EXPECT_EQ(q.pop()->page, 2u);
  EXPECT_FALSE(q.pop());
}

TEST(WorkQueue, RequestsDifferingInScaleBitsOrFlagAreSeparateWork) {
  WorkQueue q;
  auto a = req(0, 0.5f);
  // The next float above 0.5 differs only in its last bit, yet counts as another scale. Likewise
  // 0.0f and -0.0f compare equal but have different bits, so a key using float equality would give
  // four entries here.
  auto b = req(0, std::nextafter(0.5f, 1.0f));
  auto c = req(0, 0.5f);
  c.interpreter_flag = 1;
  auto z = req(0, 0.0f), nz = req(0, -0.0f);
  q.replace({a, b, c, z, nz});
  EXPECT_EQ(q.pending_count(), 5u);
}

TEST(WorkQueue, ResultsComeBackInTheOrderOfTheWantedList) {
  WorkQueue q;
  q.replace({req(0), req(1), req(2)});
  auto r0 = *q.pop(), r1 = *q.pop(), r2 = *q.pop();
  // Results go in as 2, 1, 0 but must come out as 0, 1, 2.
  EXPECT_FALSE(q.send_valid_with_tokens(result(r2), {}));
  EXPECT_FALSE(q.send_valid_with_tokens(result(r1), {}));
  EXPECT_FALSE(q.send_valid_with_tokens(result(r0), {}));
  EXPECT_EQ(q.take_next()->request.page, 0u);
  EXPECT_EQ(q.take_next()->request.page, 1u);
  EXPECT_EQ(q.take_next()->request.page, 2u);
  EXPECT_FALSE(q.take_next());
}

TEST(WorkQueue, UnwantedAndStaleResults) {
  WorkQueue q;
  q.replace({req(0), req(1), req(2)});
  auto r0 = *q.pop();
  auto r1 = *q.pop();
  // r0 leaves the list while in flight: it is reported abandoned and its
  // result is dropped without being re-queued.
  const auto abandoned = q.replace({req(1), req(2), req(5)});
  ASSERT_EQ(abandoned.size(), 1u);
  EXPECT_EQ(abandoned[0].page, 0u);
  EXPECT_FALSE(q.send_valid_with_tokens(result(r0), {}));
  EXPECT_EQ(q.result_count(), 0u);
  // A false token puts the request back by urgency, once.
  EXPECT_FALSE(q.send_valid_with_tokens(result(r1), {flag(false)}));
  EXPECT_EQ(q.result_count(), 0u);
  // The false token already made page 1 pending again, so this retry must not add it twice: pages
  // 1, 2 and 5 make three.
  q.retry(r1);
  EXPECT_EQ(q.pending_count(), 3u);
  EXPECT_EQ(q.pop()->page, 1u);
  // An empty list drops everything.
  q.replace({});
  EXPECT_EQ(q.pending_count(), 0u);
  EXPECT_FALSE(q.send_valid_with_tokens(result(r1), {}));
  EXPECT_EQ(q.result_count(), 0u);
}

TEST(WorkQueue, ResultsAreBoundedByMemory) {
  WorkQueue q;
  q.replace({req(0), req(1)});
  auto r0 = *q.pop();
  // One result over 32 MiB is accepted by an empty queue ...
  EXPECT_FALSE(q.send_valid_with_tokens(result(r0, 9 * 1024 * 1024), {}));
  // ... and no new work starts until it is collected.
  EXPECT_FALSE(q.pop());
  EXPECT_EQ(q.take_next()->request.page, 0u);
  EXPECT_EQ(q.pop()->page, 1u);
}

TEST(WorkQueue, BlockedSenderReturnsWhenItsKeyIsDropped) {
  WorkQueue q;
  q.replace({req(0), req(1)});
  auto r0 = *q.pop(), r1 = *q.pop();
  EXPECT_FALSE(q.send_valid_with_tokens(result(r0, 9 * 1024 * 1024), {}));
  std::atomic<bool> returned = false;
  // The second 36 MiB result can't fit beside the first, so the sender waits until replace drops
  // page 1. If replace runs first, the result is simply unwanted; either way join returns and one
  // result remains.
  std::thread sender([&] {
    q.send_valid_with_tokens(result(r1, 9 * 1024 * 1024), {});
    returned = true;
  });
  q.replace({req(0)});
  sender.join();
  EXPECT_TRUE(returned);
  EXPECT_EQ(q.result_count(), 1u);
}

TEST(WorkQueue, TakeWakesWaitersEvenWhenItFindsNothing) {
  WorkQueue q;
  // Empty queue, and a queue whose only result is stale: both find nothing.
  auto before = q.notifications();
  EXPECT_FALSE(q.take_next());
  EXPECT_EQ(q.notifications(), before + 1);

  q.replace({req(0)});
  auto r0 = *q.pop();
  // The token is still true when the result is sent and turns false while it is queued, so
  // take_next has to check it again.
  auto token = flag(true);
  EXPECT_FALSE(q.send_valid_with_tokens(result(r0), {token}));
  token->store(false);
  before = q.notifications();
  EXPECT_FALSE(q.take_next());
  EXPECT_EQ(q.notifications(), before + 1);
  EXPECT_EQ(q.pending_count(), 1u);  // the stale result's request is to do again
}

TEST(WorkQueue, DeliverFirstEvictsTheNewest) {
  WorkQueue q;
  std::vector<RenderRequest> list;
  for (std::uint64_t i = 0; i < 33; ++i) list.push_back(req(i));
  q.replace(list);
  std::vector<RenderRequest> taken;
  for (int i = 0; i < 33; ++i) taken.push_back(*q.pop());
  for (int i = 0; i < 32; ++i) EXPECT_FALSE(q.send_valid_with_tokens(result(taken[i]), {}));
  auto timeout = result(taken[32]);
  timeout.error = "took too long";
  // The queue already holds 32 results, so one must give way. Page 0 still comes out next, ahead
  // of the timeout for page 32.
  q.deliver_first(timeout);
  EXPECT_EQ(q.result_count(), 32u);
  EXPECT_EQ(q.pending_count(), 1u);  // the evicted newest result's request is back
  EXPECT_EQ(q.take_next()->request.page, 0u);
}

TEST(WorkQueue, ClosedQueueKeepsNothing) {
  WorkQueue q;
  q.replace({req(0), req(1)});
  auto r0 = *q.pop();
  {
    // The queue lives on the stack, so the deleter does nothing. The receiver's destruction at the
    // end of this scope closes the queue.
    ResultReceiver receiver(std::shared_ptr<WorkQueue>(&q, [](WorkQueue*) {}));
  }
  EXPECT_FALSE(q.pop());
  EXPECT_TRUE(q.cancel_obsolete(r0));
  EXPECT_TRUE(q.send_valid_with_tokens(result(r0), {}));
  EXPECT_TRUE(q.replace({req(3)}).empty());
  EXPECT_EQ(q.pending_count(), 0u);
  EXPECT_FALSE(q.take_next());
}

TEST(WorkQueue, SizeEstimateCountsPixelsAndText) {
  auto page = result(req(0), 10);
  EXPECT_EQ(size_estimate(page), 144u + 40u);
  auto text = std::make_shared<quarn_render::text::PageText>();
  text->glyphs.resize(2);
  page.text = text;
  // Only a lower bound is checked once text is attached, whereas the pixel-only estimate above is
  // exact.
  EXPECT_GE(size_estimate(page), 144u + 40u + 72u + 160u);
}

}  // namespace QUARN_TEST_FILE
