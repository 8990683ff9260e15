/*
 * Drives a render pool over a four-page document and checks what comes back when renders succeed,
 * throw, hang or have no document to work on. Most tests hand requests to set_queue and gather
 * results by polling try_recv, then match them by page and kind, since workers may finish in any
 * order. Failures are provoked through hooks that belong to no single pool, so a test sets them
 * before queueing the work and clears them once it is done. Waits have deadlines, so that a lost
 * result shows up as a failed check.
 */
#include "quarn_render/raster/pool.hpp"

#include <dirent.h>
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <map>
#include <mutex>
#include <new>
#include <set>
#include <thread>

#include "helpers.hpp"
#include "quarn_platform/log.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::raster;
using namespace quarn_render::raster::pool;
using namespace render_test;
using namespace std::chrono_literals;

namespace {

// Labels count from one while requests count from zero, so page 0 reads "Page 1". The size of 200
// by 300 points is also the pixel size at scale 1.
SharedBytes four_pages() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  for (int i = 0; i < 4; ++i) b.add_page("BT /F1 24 Tf 20 150 Td (Page " + std::to_string(i + 1) + ") Tj ET", 200, 300);
  return share(b.build());
}

// The page index is zero-based, whereas the pool's messages name pages from one: index 2 is
// reported as page 3.
RenderRequest req(std::uint64_t page, float scale = 1, RequestKind kind = RequestKind::Pixels) {
  RenderRequest r;
  r.page = page;
  r.scale = scale;
  r.kind = kind;
  return r;
}

// Polls the pool (as the UI does once a frame) until `count` results arrived
// or a generous deadline passed.
std::vector<RenderedPage> collect(RenderPool& pool, std::size_t count) {
  // May come back short when the deadline passes, so callers check the size before they use the
  // results. It stops at `count` and doesn't look for surplus results.
  std::vector<RenderedPage> out;
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (out.size() < count && std::chrono::steady_clock::now() < deadline) {
    // The pause comes only when nothing is ready, so results that are already waiting are drained
    // without delay.
    if (auto p = pool.try_recv()) out.push_back(std::move(*p));
    else std::this_thread::sleep_for(5ms);
  }
  return out;
}

// Linux lists each thread of the process as a directory here, with the thread's name in `comm`.
// The kernel keeps 15 characters of a name, and "quarn-render-0" has 14, so it is read back whole.
std::set<std::string> thread_names() {
  std::set<std::string> names;
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d)) {
      if (e->d_name[0] == '.') continue;
      std::ifstream in(std::string("/proc/self/task/") + e->d_name + "/comm");
      std::string name;
      // A thread can end between the listing and this read. Its name then stays empty, which
      // matches none of the names the tests look for.
      std::getline(in, name);
      names.insert(name);
    }
    closedir(d);
  }
  return names;
}

// Holds workers inside renders of chosen pages until released.
struct Gate {
  // Shared ownership, because a worker can still be inside the hook after the gate is destroyed,
  // and the hook's copies keep both values alive until then.
  std::shared_ptr<std::atomic<bool>> released = std::make_shared<std::atomic<bool>>(false);
  std::shared_ptr<std::atomic<int>> entered = std::make_shared<std::atomic<int>>(0);
  // The members are copied to locals first so that the hook captures the pointers and not `this`,
  // which would dangle once the gate is gone.
  void install(std::uint64_t page) {
    auto released_ = released;
    auto entered_ = entered;
    pool::testing::set_render_hook([=](const RenderRequest& r) {
      if (r.page != page) return;
      // Counted before the wait begins, so a test that sees the count rise knows a worker is being
      // held at this page.
      ++*entered_;
      // A safety net so a failing test cannot leave a thread blocked forever.
      const auto deadline = std::chrono::steady_clock::now() + 120s;
      while (!released_->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
    });
  }
  // Clearing the hook doesn't wake a thread already waiting in it; only the flag does.
  ~Gate() {
    released->store(true);
    pool::testing::set_render_hook(nullptr);
  }
};

// Unlike Gate, nothing undoes this at the end of a scope: a test that passes true has to pass
// false later, or the check keeps failing for the tests after it.
void render_test_encryption_check_fails(bool fails) {
  if (fails)
    quarn_render::raster::testing::set_encryption_check_hook([] { throw std::bad_alloc(); });
  else
    quarn_render::raster::testing::set_encryption_check_hook(nullptr);
}

}  // namespace

TEST(RenderPool, RendersEveryWantedPageOnNamedThreads) {
  RenderPool pool(four_pages(), 3, RenderConfig{});
  // Threads name themselves as they start.
  auto named = [] {
    const auto names = thread_names();
    return names.contains("quarn-render-0") && names.contains("quarn-render-1") && names.contains("quarn-render-2");
  };
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (!named() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(named());
  EXPECT_EQ(pool.threads(), 3u);
  // Page 0 is asked for twice, as pixels and as text, so results are keyed by page and kind
  // together.
  std::vector<RenderRequest> wanted{req(3), req(0), req(2), req(1), req(0, 1, RequestKind::Text)};
  pool.set_queue(wanted);
  auto results = collect(pool, wanted.size());
  ASSERT_EQ(results.size(), wanted.size());
  std::map<std::pair<std::uint64_t, RequestKind>, const RenderedPage*> by;
  for (const auto& r : results) {
    EXPECT_FALSE(r.error) << *r.error;
    by[{r.request.page, r.request.kind}] = &r;
  }
  // Five results under five different keys mean that each request was answered exactly once.
  EXPECT_EQ(by.size(), wanted.size());
  const auto* pixels = by[std::pair{std::uint64_t{2}, RequestKind::Pixels}];
  const auto* text = by[std::pair{std::uint64_t{0}, RequestKind::Text}];
  EXPECT_EQ(pixels->width, 200u);
  EXPECT_EQ(pixels->height, 300u);
  ASSERT_TRUE(text->text);
  EXPECT_EQ(text->text->plain_text(), "Page 1");
  EXPECT_FALSE(pool.try_recv());
}

// A document's pool starts its workers with the first pages asked of it in
// the background: until then it holds no thread (though it counts them as
// its own), and pages drawn on the caller's thread start none.
TEST(RenderPool, OnDemandWorkersStartWithTheFirstQueuedPage) {
  auto pool = RenderPool::with_mode(four_pages(), 2, RenderConfig{}, false, true);
  EXPECT_EQ(pool.threads(), 2u);
  EXPECT_EQ(pool.running_threads(), 0u);
  auto here = pool.render_here(req(0), false);
  ASSERT_TRUE(here);
  EXPECT_FALSE(here->error) << *here->error;
  EXPECT_EQ(here->width, 200u);
  // An empty queue asks for no page, so it must not start the workers either.
  pool.set_queue({});
  EXPECT_EQ(pool.running_threads(), 0u);
  EXPECT_FALSE(pool.try_recv());
  pool.set_queue({req(1), req(2)});
  // Read straight after set_queue, without polling, so the workers have to count as running by the
  // time that call returns.
  EXPECT_EQ(pool.running_threads(), 2u);
  auto results = collect(pool, 2);
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) EXPECT_FALSE(r.error) << *r.error;
}

// A waker is called once a finished page can be collected, so a caller
// that waits idle learns of it without polling; each result calls it, and
// none after it was cleared.
TEST(RenderPool, WakerIsCalledWhenAPageIsReadyToCollect) {
  RenderPool pool(four_pages(), 2, RenderConfig{});
  std::mutex mutex;
  std::condition_variable woken;
  int wakes = 0;
  // Captures the test's locals by reference, and the lock guards the counter against a worker
  // finishing a page while the test reads it.
  pool.set_waker([&] {
    std::lock_guard lock(mutex);
    ++wakes;
    woken.notify_all();
  });
  pool.set_queue({req(0), req(1)});
  {
    std::unique_lock lock(mutex);
    // Waiting on the counter and not on the bare notification means that a wake sent before the
    // wait began isn't missed.
    ASSERT_TRUE(woken.wait_for(lock, 60s, [&] { return wakes >= 1; }));
  }
  // Woken means collectable: the first try already finds a page.
  auto first = pool.try_recv();
  ASSERT_TRUE(first);
  EXPECT_FALSE(first->error) << *first->error;
  {
    std::unique_lock lock(mutex);
    // The counter is cumulative: if both pages were finished before the first wait, this returns
    // at once.
    ASSERT_TRUE(woken.wait_for(lock, 60s, [&] { return wakes >= 2; }));
  }
  ASSERT_TRUE(pool.try_recv());
  pool.set_waker({});
  pool.set_queue({req(2)});
  ASSERT_EQ(collect(pool, 1).size(), 1u);
  std::lock_guard lock(mutex);
  // The third page was collected by polling after the waker was cleared, so the count stays at the
  // two earlier results.
  EXPECT_EQ(wakes, 2);
}

TEST(RenderPool, InlinePoolRendersOnTheCallersThread) {
  auto pool = RenderPool::new_inline(four_pages(), RenderConfig{});
  EXPECT_EQ(pool.threads(), 0u);
  pool.set_queue({req(0), req(1)});
  // With no workers there is nothing to wait for: each call has to deliver a page at once, and
  // here, unlike with threads, the queue's order is the order of results.
  auto a = pool.try_recv();
  ASSERT_TRUE(a);
  EXPECT_EQ(a->request.page, 0u);
  EXPECT_EQ(pool.try_recv()->request.page, 1u);
  EXPECT_FALSE(pool.try_recv());
}

TEST(RenderPool, CrashedPageIsReportedOnceAndSkippedAfterwards) {
  pool::testing::set_render_hook([](const RenderRequest& r) {
    if (r.page == 2 && r.kind == RequestKind::Pixels) throw std::runtime_error("boom");
  });
  RenderPool pool(four_pages(), 1, RenderConfig{});
  pool.set_queue({req(2), req(1)});
  auto first = collect(pool, 2);
  // Cleared before the second round, so the failure expected there can't come from the hook
  // throwing again; it has to come from the pool remembering the page.
  pool::testing::set_render_hook(nullptr);
  ASSERT_EQ(first.size(), 2u);
  std::map<std::uint64_t, RenderedPage*> by;
  for (auto& r : first) by[r.request.page] = &r;
  EXPECT_EQ(by[2]->error.value_or(""), "renderer crashed on page 3: boom");
  EXPECT_FALSE(by[1]->error);
  // Any later pixel request for the page fails at once; text still works.
  pool.set_queue({req(2, 2), req(2, 1, RequestKind::Text)});
  auto later = collect(pool, 2);
  ASSERT_EQ(later.size(), 2u);
  // The two answers may arrive in either order, so the kind decides what is expected: the skip
  // applies to pixels only.
  for (const auto& r : later) {
    if (r.request.kind == RequestKind::Pixels)
      EXPECT_EQ(r.error.value_or(""), "page 3 was skipped earlier because rendering failed or took too long");
    else
      EXPECT_FALSE(r.error);
  }
}

// What a worker catches is logged and reported as the page's failure, the
// exception's kind in words.
TEST(RenderPool, ExhaustedMemoryInARenderIsLoggedAndReported) {
  // Filled from the worker's thread through the sink, hence the mutex, which is also taken for the
  // final search.
  std::vector<std::string> logged;
  std::mutex logged_mutex;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    std::lock_guard lock(logged_mutex);
    if (r.level == quarn_platform::log::Level::Error) logged.emplace_back(r.message);
  });
  pool::testing::set_render_hook([](const RenderRequest& r) {
    if (r.page == 0) throw std::bad_alloc();
  });
  RenderPool pool(four_pages(), 1, RenderConfig{});
  pool.set_queue({req(0)});
  auto results = collect(pool, 1);
  // Hook and sink are removed before the first ASSERT, so an early return leaves neither behind.
  // The sink refers to this test's locals and must not outlive them.
  pool::testing::set_render_hook(nullptr);
  quarn_platform::log::set_sink({});
  ASSERT_EQ(results.size(), 1u);
  // A bad_alloc is put into words, while the runtime_error of the crash test is reported by its
  // own text, "boom".
  EXPECT_EQ(results[0].error.value_or(""), "renderer crashed on page 1: out of memory");
  std::lock_guard lock(logged_mutex);
  EXPECT_NE(std::find(logged.begin(), logged.end(), "renderer crashed on page 1: out of memory"),
            logged.end());
}

// A worker without a parsed document answers the fixed sentence; why the
// parse failed goes to the log.
TEST(RenderPool, EncryptionCheckThatFailsAnswersNotParsedAndLogsWhy) {
  std::mutex logged_mutex;
  std::vector<std::string> logged;
  quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) {
    std::lock_guard lock(logged_mutex);
    logged.emplace_back(r.message);
  });
  // Set before the pool is built, so the check already fails whenever the pool comes to parse the
  // document.
  render_test_encryption_check_fails(true);
  RenderPool pool(four_pages(), 2, RenderConfig{});
  pool.set_queue({req(0), req(1)});
  auto results = collect(pool, 2);
  render_test_encryption_check_fails(false);
  quarn_platform::log::set_sink({});
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) EXPECT_EQ(r.error.value_or(""), "the document could not be parsed");
  std::lock_guard lock(logged_mutex);
  EXPECT_NE(std::find_if(logged.begin(), logged.end(),
                         [](const std::string& m) {
                           // Searches for a part of the message, so other text around the reason
                           // doesn't matter.
                           return m.find("checking for encryption failed unexpectedly (out of memory)") !=
                                  std::string::npos;
                         }),
            logged.end());
}

TEST(RenderPool, PageOverTheTimeLimitGivesOneTimeoutAndIsSkippedLater) {
  // Declared before the pool and so destroyed after it: the pool goes away while the gate is still
  // closed, and must not wait for the workers held there.
  Gate gate;
  gate.install(0);
  RenderPool pool(four_pages(), 2, RenderConfig{});
  // Kept short so that the test is quick; the expected message still gives this 100 ms limit as 1
  // s.
  pool.set_time_limit_for_testing(100ms);
  pool.set_queue({req(0), req(1)});
  // The first time-out (shared document) is retried silently on a fresh
  // copy; the second (own copy) is reported.
  std::vector<RenderedPage> results = collect(pool, 2);
  ASSERT_EQ(results.size(), 2u);
  int timeouts = 0;
  for (const auto& r : results) {
    if (r.request.page == 0) {
      ++timeouts;
      EXPECT_EQ(r.error.value_or(""),
                "page 1 took longer than 1 s and was skipped; the page may be damaged or extremely complex");
    } else {
      EXPECT_FALSE(r.error) << r.error.value_or("");
    }
  }
  EXPECT_EQ(timeouts, 1);
  // One entry for the attempt on the shared document and one for the retry on a fresh copy.
  EXPECT_GE(gate.entered->load(), 2);
  // A different scale makes this a new request, yet the page is still refused, because the skip
  // goes by page.
  pool.set_queue({req(0, 3)});
  auto later = collect(pool, 1);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].error.value_or(""), "page 1 was skipped earlier because rendering failed or took too long");
  // Replacements continue the numbering.
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  // The two first workers are numbered 0 and 1, so the first replacement is 2. It is polled for
  // because a thread takes its name only once it runs.
  while (!thread_names().contains("quarn-render-2") && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(2ms);
  EXPECT_TRUE(thread_names().contains("quarn-render-2"));
}

TEST(RenderPool, DroppingAPoolDoesNotWaitForAStuckWorker) {
  Gate gate;
  gate.install(0);
  // Lives outside the block so that it can still be asked about the worker after the pool is gone.
  std::optional<Retiring> retiring;
  {
    RenderPool pool(four_pages(), 1, RenderConfig{});
    pool.set_queue({req(0)});
    while (gate.entered->load() == 0) std::this_thread::sleep_for(1ms);
    // Retiring uses up the pool. The wait before it makes sure that the worker is inside its
    // render; otherwise there might be no stuck worker to leave behind.
    retiring.emplace(std::move(pool).retire());
  }
  // The worker is still inside its render: the pool went without it.
  EXPECT_EQ(retiring->running(), 1u);
  // Opening the gate lets the held render finish, after which the count of running workers has to
  // fall to zero.
  gate.released->store(true);
  const auto deadline = std::chrono::steady_clock::now() + 30s;
  while (retiring->running() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(retiring->running(), 0u);
}

// Building the pool succeeds even with bytes that are no PDF; the failure is delivered as one
// error result for each request, so a caller waiting for its pages isn't left without an answer.
TEST(RenderPool, UnparsableDocumentAnswersEveryRequest) {
  RenderPool pool(share(quarn_testkit::to_bytes("garbage")), 2, RenderConfig{});
  pool.set_queue({req(0), req(1)});
  auto results = collect(pool, 2);
  ASSERT_EQ(results.size(), 2u);
  for (const auto& r : results) EXPECT_EQ(r.error.value_or(""), "the document could not be parsed");
}

}  // namespace QUARN_TEST_FILE
