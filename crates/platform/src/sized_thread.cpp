/*
 * Starts a thread with a caller-chosen stack size through pthreads and returns a movable handle to
 * it. spawn_sized packs the name and function into a heap Start, which sized_thread_main takes
 * over, names the thread from and runs. started_ tells whether a handle still has a thread to join
 * or detach. Destroying or overwriting such a handle joins it, so either can block until the
 * function returns.
 */
#include "quarn_platform/sized_thread.hpp"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <utility>

#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_platform::thread {
namespace {

struct Start {
  std::string name;
  std::function<void()> fn;
};

extern "C" void* sized_thread_main(void* arg) {
  std::unique_ptr<Start> start(static_cast<Start*>(arg));
  set_current_name(start->name);
  if (start->name.size() > 15) {
    log::log(log::Level::Debug, "quarn_platform::thread", "thread {} runs under the kernel name {}",
             start->name, start->name.substr(0, 15));
  }
  start->fn();
  return nullptr;
}

}  // namespace

SizedThread::SizedThread(SizedThread&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), started_(std::exchange(other.started_, false)) {}

SizedThread& SizedThread::operator=(SizedThread&& other) noexcept {
  if (this != &other) {
    if (started_) join();
    handle_ = std::exchange(other.handle_, 0);
    started_ = std::exchange(other.started_, false);
  }
  return *this;
}

SizedThread::~SizedThread() {
  if (started_) join();
}

void SizedThread::join() {
  if (!started_) return;
  pthread_join(static_cast<pthread_t>(handle_), nullptr);
  started_ = false;
}

void SizedThread::detach() {
  if (!started_) return;
  pthread_detach(static_cast<pthread_t>(handle_));
  started_ = false;
}

std::expected<SizedThread, std::string> spawn_sized(std::string name, std::size_t stack_bytes,
                                                    std::function<void()> fn) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  auto start = std::make_unique<Start>(Start{std::move(name), std::move(fn)});
  pthread_t handle{};
  // start keeps ownership across the call, so a refused stack size or a failed create still frees
  // the Start on return.
  if (rc == 0) rc = pthread_create(&handle, &attr, sized_thread_main, start.get());
  pthread_attr_destroy(&attr);
  // pthread calls return the error number instead of setting errno, so rc itself goes to strerror.
  if (rc != 0) return std::unexpected(std::string(std::strerror(rc)));
  start.release();  // the thread owns it now
  SizedThread thread;
  thread.handle_ = static_cast<unsigned long>(handle);
  thread.started_ = true;
  return thread;
}

}  // namespace quarn_platform::thread
