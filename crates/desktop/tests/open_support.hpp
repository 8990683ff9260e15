#pragma once
// Shared pieces of the opening tests: small PDFs, a worker prepare step that
// can be held, and waiting for another thread without a fixed sleep.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "quarn_desktop/open/open.hpp"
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

struct Repaints : quarn_desktop::open::open_worker::GuiContext {
  std::atomic<int> count{0};
  void request_repaint() override { ++count; }
};

}  // namespace open_support
