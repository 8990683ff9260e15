#pragma once
// Renders the pages of one document in the background. The caller hands its
// complete wanted list over whenever it changes (set_queue) and collects
// finished pages without blocking (try_recv). Pages that keep a worker busy
// past the time limit are given up and the worker replaced; pages that crash
// the renderer are reported once; both stay failed for the pool's life.
// Dropping a pool never waits for its threads.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_render/raster.hpp"
#include "quarn_render/raster/work_queue.hpp"

namespace quarn_render::raster::pool {

enum class BusyStage : std::uint8_t { Preparing = 0, SharedDocument = 1, OwnDocument = 2 };

struct Busy {
  RenderRequest request;
  std::chrono::steady_clock::time_point started;
  Flag cancel;
  Flag token;
  BusyStage stage = BusyStage::Preparing;
};

enum class ParserStateKind { NotStarted, Parsing, Ready, Retired, Abandoned };

// The pool's parse-once document. Every worker, and the caller's renders on
// its own thread (render_here), open a view of it: one parsed document and
// one set of fonts and images for the whole pool. The shared parse also
// decides once whether the file can be opened.
struct PoolParser {
  Flag current = std::make_shared<std::atomic<bool>>(true);
  std::mutex mutex;
  std::condition_variable changed;
  ParserStateKind state = ParserStateKind::NotStarted;
  std::shared_ptr<ParsedDocument> document;  // Ready: the parsed document or none
  std::string failure;  // Ready without a document: what failed unexpectedly, if anything
  // NotStarted: the object layer's opening of the pool's bytes, which the
  // pool's parse reads the page tree from instead of parsing the file
  // again; given up once the parse is made.
  std::shared_ptr<const quarn_cos::document::Document> opening;

  void retire();
};

struct Shared {
  std::shared_ptr<work_queue::WorkQueue> queue;
  PoolParser parser;
  std::mutex busy_mutex;
  std::vector<std::optional<Busy>> busy;
  std::mutex failures_mutex;
  std::unordered_set<RequestFailureKey> failures;
  std::mutex retired_mutex;
  std::vector<Flag> retired;
  // The workers the pool was made with.
  std::size_t workers = 0;
};

bool set_busy_stage(Shared& shared, std::size_t index, BusyStage stage);

// A worker thread's handle: threads are never joined, so a stuck worker
// cannot hold up its owner; the flag tells when the thread has ended.
struct WorkerHandle {
  std::shared_ptr<std::atomic<bool>> finished;
};

class Retiring {
 public:
  explicit Retiring(std::vector<WorkerHandle> handles) : handles_(std::move(handles)) {}
  std::size_t running();

 private:
  std::vector<WorkerHandle> handles_;
};

class RenderPool {
 public:
  RenderPool(SharedBytes bytes, std::size_t workers, RenderConfig config);
  // With `on_demand`, the workers start with the first set_queue that asks
  // for a page rather than now: each worker thread holds its stack and its
  // own heap arena (some 72 MiB of address space), which a document that is
  // only ever drawn on its caller's thread (render_here), as the automation
  // server draws, never needs. Until they start, threads() counts them.
  static RenderPool with_mode(SharedBytes bytes, std::size_t workers, RenderConfig config, bool inline_mode,
                              bool on_demand = false);
  // A pool whose workers start from a parse of `bytes` made already (none:
  // the file could not be parsed, for `failure`).
  static RenderPool with_parsed(SharedBytes bytes, std::shared_ptr<ParsedDocument> parsed, std::string failure,
                                std::size_t workers, RenderConfig config, bool on_demand = false);
  // A pool whose workers start on demand and whose parse is made when the
  // first page is asked of it, from `opening` (the object layer's opening
  // of `bytes` under a 1 GiB stream limit): a document opened to be read,
  // exported or edited and never drawn holds no parse of the renderer, and
  // one that is drawn does not parse the file a second time.
  static RenderPool with_opening(SharedBytes bytes, std::shared_ptr<const quarn_cos::document::Document> opening,
                                 std::size_t workers, RenderConfig config);
  static RenderPool new_inline(SharedBytes bytes, RenderConfig config);

  RenderPool(RenderPool&&) noexcept;
  RenderPool& operator=(RenderPool&&) noexcept;
  ~RenderPool();

  void set_queue(std::vector<RenderRequest> requests);
  std::optional<RenderedPage> try_recv();
  // Called on a worker's thread each time a finished page is ready for
  // try_recv, until replaced (an empty function: no calls). A caller that
  // polls need not set one; one that waits idle can be woken by it.
  void set_waker(std::function<void()> waker);
  std::size_t threads() const;
  // The worker threads running now, without those still to start on demand.
  std::size_t running_threads() const;

  // The bytes the pool renders.
  const SharedBytes& bytes() const;
  // One page drawn or read on the calling thread, over the pool's parse
  // (made here when no worker has made it yet), with the pool's settings:
  // a caller that wants one page now need not parse the file again. The
  // workers' queue is left as it is. With `strict`, a page that cannot be
  // drawn at the scale asked for fails. None when the document could not be
  // parsed. Calls from several threads take turns. With `cancel`, the page
  // stops early once the flag is set and answers that it was cancelled.
  std::optional<RenderedPage> render_here(const RenderRequest& request, bool strict, Flag cancel = nullptr) const;
  // The pool's parse, made on the calling thread when no worker has made it
  // yet; a private one once the pool's was given up after a crash. None
  // with the reason in `failure` when the file could not be parsed.
  std::shared_ptr<ParsedDocument> parsed(std::string& failure) const;
  RenderPool without_replacements() &&;
  Retiring retire() &&;

  // Shortens the 20-second time limit so tests need not wait for it.
  void set_time_limit_for_testing(std::chrono::milliseconds limit);

  struct Inner;

 private:
  explicit RenderPool(std::unique_ptr<Inner> inner);
  std::unique_ptr<Inner> inner_;
};

namespace testing {
// Called by a worker right before it renders a request, on the worker's
// thread; lets tests hold a worker inside a render. Process-wide.
void set_render_hook(std::function<void(const RenderRequest&)> hook);
}  // namespace testing

}  // namespace quarn_render::raster::pool
