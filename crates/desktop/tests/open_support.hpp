#pragma once
// Shared pieces of the opening tests: small PDFs, a worker prepare step that
// can be held, and waiting for another thread without a fixed sleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <mutex>
#include <thread>

#include "quarn_desktop/open/open.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace open_support {

inline std::vector<std::uint8_t> pdf_bytes(int pages = 1) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < pages; ++i) b.add_page("");
  return b.build();
}

// Polls `done` until it holds; gives up after a generous bound so a broken
// worker fails the test instead of hanging it.
inline bool eventually(const std::function<bool()>& done) {
  for (int i = 0; i < 4000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return done();
}

// A prepare step that waits at a gate for each job until released.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  int permits = 0;
  std::atomic<int> entered{0};

  void release(int n = 1) {
    std::lock_guard lock(mutex);
    permits += n;
    cv.notify_all();
  }
  // The worker thread outlives a test's scope, so it shares the gate.
  static quarn_desktop::open::open_worker::Prepare prepare(std::shared_ptr<Gate> gate) {
    return [gate](const auto& settings, std::string name, std::optional<std::string> path, auto bytes) {
      ++gate->entered;
      std::unique_lock lock(gate->mutex);
      gate->cv.wait(lock, [&] { return gate->permits > 0; });
      --gate->permits;
      lock.unlock();
      return quarn_engine::session::Session::prepare_open_unguarded(settings, std::move(name), std::move(path),
                                                                    std::move(bytes));
    };
  }
};

// A render hook that fails or holds chosen pages' pixel renders, until
// released or gone. Its state outlives the test: a held worker wakes after
// the test has ended.
struct FakeRenderer {
  static constexpr std::uint64_t kNone = std::numeric_limits<std::uint64_t>::max();
  struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    std::atomic<int> held{0};
  };
  std::shared_ptr<State> state = std::make_shared<State>();
  FakeRenderer(std::uint64_t fail, std::uint64_t hold) {
    quarn_render::raster::pool::testing::set_render_hook(
        [st = state, fail, hold](const quarn_render::raster::RenderRequest& r) {
          if (r.page == fail) throw std::runtime_error("the fake renderer refused it");
          if (r.page == hold && r.kind == quarn_render::raster::RequestKind::Pixels) {
            ++st->held;
            std::unique_lock lock(st->mutex);
            st->released.wait(lock, [&] { return st->release; });
          }
        });
  }
  FakeRenderer(const FakeRenderer&) = delete;
  FakeRenderer& operator=(const FakeRenderer&) = delete;
  // Lets the held renders go on; the hook stays, holding nothing more.
  void release() {
    {
      std::lock_guard lock(state->mutex);
      state->release = true;
    }
    state->released.notify_all();
  }
  ~FakeRenderer() {
    quarn_render::raster::pool::testing::set_render_hook({});
    release();
  }
};

struct Repaints : quarn_desktop::open::open_worker::GuiContext {
  std::atomic<int> count{0};
  void request_repaint() override { ++count; }
};

}  // namespace open_support
