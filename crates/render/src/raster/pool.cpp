/*
 * Draws pages on detached worker threads and hands the results back to a caller that polls.
 * Requests go into a shared work queue; a worker pops one, enters it in its busy slot, gets a
 * document, draws, empties the slot and sends the page with flags that say whether it still
 * counts. Workers begin on one parse shared by the pool, and after a crash or a time-out that
 * parse is given up and they go on with parses of their own. The caller's side enforces the time
 * limit when it polls, so a stuck page is noticed only if polling goes on. Where no worker thread
 * can be started, the polling call draws the page itself.
 */
#include "quarn_render/raster/pool.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "guarded.hpp"
#include "quarn_platform/channel.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_render::raster::pool {

namespace {

using quarn_platform::channel::Receiver;
using quarn_platform::channel::RecvError;
using quarn_platform::channel::Sender;
using work_queue::WorkQueue;

// The wake-up message: it carries nothing, only its arrival counts.
struct Unit {};

constexpr std::string_view kLogTarget = "quarn_render::raster::pool";

Flag new_flag(bool value) { return std::make_shared<std::atomic<bool>>(value); }

std::mutex& hook_mutex() {
  static std::mutex m;
  return m;
}
// To be read or changed only with hook_mutex held.
std::shared_ptr<std::function<void(const RenderRequest&)>>& hook_slot() {
  static std::shared_ptr<std::function<void(const RenderRequest&)>> hook;
  return hook;
}

// Copies the pointer under the lock and calls the hook without it, so a hook may block or install
// another hook without a deadlock, and one that is replaced while running stays alive until it
// returns.
void run_hook(const RenderRequest& request) {
  std::shared_ptr<std::function<void(const RenderRequest&)>> hook;
  {
    std::lock_guard lock(hook_mutex());
    hook = hook_slot();
  }
  if (hook && *hook) (*hook)(request);
}

RenderedPage failure_page(const RenderRequest& request, std::string message) {
  RenderedPage page;
  page.request = request;
  page.error = std::move(message);
  return page;
}

using InterpreterPtr = std::unique_ptr<Interpreter, void (*)(Interpreter*)>;

// The document a worker holds from one request to the next.
struct Held {
  // Declared before the interpreter opened on it, so that the interpreter is destroyed first.
  std::shared_ptr<ParsedDocument> parsed;
  // A unique_ptr with a function pointer as deleter has no default constructor, hence the deleter
  // that does nothing. A null instance means the document could not be parsed or opened.
  InterpreterPtr instance{nullptr, [](Interpreter*) {}};
  bool from_shared = false;
};

// A finished result that waits until the worker has dropped its held document.
struct SetAside {
  RenderedPage page;
  std::vector<Flag> tokens;
};

// What one worker thread owns. The index names its slot in the busy list, and the retire flag is
// the same object that stands at that index in the retired list, so the pool can stop this worker
// alone.
struct WorkerArgs {
  std::size_t index;
  SharedBytes bytes;
  RenderConfig config;
  std::shared_ptr<Shared> shared;
  std::shared_ptr<WorkQueue> queue;
  Flag retire;
};

// Empties the worker's slot; false when the pool has given the worker up.
std::optional<Busy> empty_slot(Shared& shared, std::size_t index) {
  // Emptying the slot and taking its contents is one step under the lock. Whoever empties it, the
  // worker or the time-out check in try_recv, is the one to answer the request, so it is not
  // answered by both.
  std::lock_guard lock(shared.busy_mutex);
  if (index >= shared.busy.size() || !shared.busy[index]) return std::nullopt;
  std::optional<Busy> out = std::move(shared.busy[index]);
  shared.busy[index].reset();
  return out;
}

// The openings of the pool's parse its workers' views spread over: one a
// worker, as before the parse was shared, since the views of one opening
// record their pages one at a time (seven workers on one opening drew
// GeoTopo's 117 pages in 300 ms where seven parses took 120; on four
// openings, two views each, 130-140). ParsedDocument bounds them by the
// memory each takes.
std::size_t openings_for(std::size_t workers) { return std::max<std::size_t>(workers, 1); }

// Opens an interpreter on a parse. A null parse, or one that does not open, leaves the instance
// null, which the worker turns into a failure page. The number of openings is set only for the
// shared parse, and before the interpreter is opened on it.
Held open_held(std::shared_ptr<ParsedDocument> parsed, bool from_shared, std::size_t workers = 1) {
  Held held;
  held.from_shared = from_shared;
  if (parsed) {
    if (from_shared) allow_openings(*parsed, openings_for(workers));
    auto instance = open_interpreter(parsed);
    if (instance) {
      held.parsed = std::move(parsed);
      held.instance = std::move(instance);
    }
  }
  return held;
}

// Gets a document for a request, under the pool parser's lock. Giving up
// (cancelled, retired or the pool is gone) answers a document with nothing
// parsed, as a failed parse does: the caller puts the request back when a
// cancel or the retirement caused it, and otherwise answers it as a file
// that could not be parsed.
Held get_document(WorkerArgs& a, Receiver<Unit>& wake, const Flag& cancel) {
  auto& parser = a.shared->parser;
  std::unique_lock lock(parser.mutex);
  if (cancel->load()) return Held{};
  for (;;) {
    if (a.retire->load()) return Held{};
    // A closed wake channel means the pool has shut down. Taking a pending wake-up here loses
    // nothing, since the worker looks at the queue again before it waits.
    RecvError why = RecvError::Empty;
    if (!wake.try_recv(why) && why == RecvError::Closed) return Held{};
    if (parser.state != ParserStateKind::Parsing) break;
    // Neither a cancel nor a time-out's retire flag signals this condition, so the wait ends every
    // 50 ms to look at them again.
    parser.changed.wait_for(lock, std::chrono::milliseconds(50));
    if (cancel->load()) return Held{};
  }
  auto parse_private = [&]() -> Held {
    if (cancel->load() || a.retire->load()) return Held{};
    // Goes back to the Preparing stage, which the time limit does not count. A false answer means
    // the slot was taken away, and the parse is not begun.
    if (!set_busy_stage(*a.shared, a.index, BusyStage::Preparing)) return Held{};
    auto parsed = parse_reporting(a.bytes);
    if (!parsed) return Held{};
    return open_held(std::move(*parsed), false);
  };
  switch (parser.state) {
    case ParserStateKind::NotStarted: {
      // Claims the parse before the lock is let go, so that others wait for it instead of starting
      // a second one. Whoever sets Parsing must move the state on and notify, because caller_parse
      // waits without a limit.
      parser.state = ParserStateKind::Parsing;
      // Taken out under the lock and held here for the length of the parse, so that retire()
      // resetting the parser's own pointer does not free it while it is in use.
      const auto opening = std::move(parser.opening);
      lock.unlock();
      auto reported = parse_reporting(a.bytes, opening.get());
      std::shared_ptr<ParsedDocument> parsed = reported ? *reported : nullptr;
      std::string failure = reported ? std::string() : std::move(reported.error());
      lock.lock();
      // The state may have changed while the lock was free: retire() turns Parsing into Abandoned.
      // The result is published only if nothing of the kind happened. A failed parse is published
      // as well, as Ready with a null document, so that it is not tried again by each worker.
      if (parser.state == ParserStateKind::Parsing) {
        parser.state = ParserStateKind::Ready;
        parser.document = parsed;
        parser.failure = failure;
        parser.changed.notify_all();
        lock.unlock();
        const bool from_shared = parsed != nullptr;
        return open_held(std::move(parsed), from_shared, a.shared->workers);
      }
      const bool retired = parser.state == ParserStateKind::Retired;
      parser.changed.notify_all();
      lock.unlock();
      parsed.reset();
      if (retired) return parse_private();
      return Held{};
    }
    case ParserStateKind::Ready: {
      // Copied under the lock, since retire() may reset the parser's pointer as soon as the lock
      // is free.
      auto parsed = parser.document;
      lock.unlock();
      if (!parsed) return Held{};
      return open_held(std::move(parsed), true, a.shared->workers);
    }
    case ParserStateKind::Retired:
      lock.unlock();
      return parse_private();
    default:
      return Held{};
  }
}

// What caller_parse answers: a document, or a null one and the reason.
struct CallerParse {
  std::shared_ptr<ParsedDocument> document;
  std::string failure;
  bool shared = false;  // the pool's own parse, which a retirement gives up
};

// The pool's parse for a caller outside the workers: made on the calling
// thread when no one has begun it (and then kept for the workers), waited
// for while a worker makes it, and made privately once the pool's parse was
// given up.
CallerParse caller_parse(PoolParser& parser, const SharedBytes& bytes) {
  auto parse_private = [&](const quarn_cos::document::Document* opening = nullptr) {
    auto reported = parse_reporting(bytes, opening);
    CallerParse out;
    if (reported) out.document = std::move(*reported);
    else out.failure = std::move(reported.error());
    return out;
  };
  std::unique_lock lock(parser.mutex);
  parser.changed.wait(lock, [&] { return parser.state != ParserStateKind::Parsing; });
  switch (parser.state) {
    case ParserStateKind::NotStarted: {
      parser.state = ParserStateKind::Parsing;
      const auto opening = std::move(parser.opening);
      lock.unlock();
      // Parses with the lock free, so workers can wait on the condition and retire() can get
      // through meanwhile.
      CallerParse out = parse_private(opening.get());
      lock.lock();
      // If the pool gave up its parse meanwhile, the caller still gets this document, but it is
      // not published and shared stays false, so it counts as the caller's private one.
      if (parser.state == ParserStateKind::Parsing) {
        parser.state = ParserStateKind::Ready;
        parser.document = out.document;
        parser.failure = out.failure;
        out.shared = out.document != nullptr;
      }
      lock.unlock();
      parser.changed.notify_all();
      return out;
    }
    case ParserStateKind::Ready:
      return CallerParse{parser.document, parser.failure, parser.document != nullptr};
    default:
      lock.unlock();
      return parse_private();
  }
}

// The loop of one worker thread. It returns when the queue or the wake channel is closed, or when
// it finds its slot emptied by the time-out check. In that last case it must send nothing, because
// try_recv has already put the request back or answered it.
void worker(WorkerArgs a, Receiver<Unit> wake) {
  auto& shared = *a.shared;
  auto& queue = *a.queue;
  std::optional<Held> held;
  std::optional<SetAside> aside;
  // One list for each worker, cleared before a page and collected after it, so warnings do not
  // pass from one page to the next.
  auto warnings = std::make_shared<Warnings>();

  // Sends the set-aside result after dropping the held document; false when
  // the queue is closed.
  auto flush_aside = [&]() -> bool {
    if (!aside) return true;
    // The document goes first: by the time the caller sees the page, this worker no longer keeps
    // the given-up parse in memory.
    held.reset();
    SetAside s = std::move(*aside);
    aside.reset();
    return !queue.send_valid_with_tokens(std::move(s.page), std::move(s.tokens));
  };

  for (;;) {
    if (!flush_aside()) return;
    // Between requests a worker lets go of a shared parse that was given up meanwhile. The next
    // request then goes through get_document again.
    if (held && held->from_shared && !shared.parser.current->load()) held.reset();
    auto request = queue.pop();
    if (!request) {
      // Waits only once the queue has nothing to take. A wake-up sent between the pop and this
      // wait stays pending in the channel, so it is not missed.
      if (!wake.recv()) return;
      continue;
    }
    if (queue.cancel_obsolete(*request)) continue;
    // Two flags for one request: cancel asks the work to stop, token says whether its result still
    // counts. They start as opposites, and a time-out or a changed list turns both over.
    const Flag cancel = new_flag(false);
    const Flag token = new_flag(true);
    {
      std::unique_lock lock(shared.failures_mutex);
      // The key is page and kind, without scale or tile. A page that crashed while being drawn at
      // one zoom is therefore skipped at every zoom, while its text may still be extracted.
      if (shared.failures.contains({request->page, request->kind})) {
        lock.unlock();
        auto page = failure_page(*request, fmt::format("page {} was skipped earlier because rendering failed or took too long",
                                                       request->page + 1));
        if (queue.send_valid_with_tokens(std::move(page), {})) return;
        continue;
      }
    }
    const auto start = std::chrono::steady_clock::now();
    {
      std::lock_guard lock(shared.busy_mutex);
      if (a.index < shared.busy.size()) {
        const BusyStage stage = !held ? BusyStage::Preparing
                                : held->from_shared ? BusyStage::SharedDocument
                                                    : BusyStage::OwnDocument;
        // From here on set_queue and try_recv can see the request and cancel it.
        shared.busy[a.index] = Busy{*request, start, cancel, token, stage};
      }
    }
    // Asked again because the list may have changed after the pop but before the slot was filled,
    // when set_queue had no slot to cancel. Without this check such a page would be drawn in full.
    if (queue.cancel_obsolete(*request)) {
      if (!empty_slot(shared, a.index)) return;
      continue;
    }
    if (!held) {
      Held got = get_document(a, wake, cancel);
      // A cancel or retirement during the wait is no fault of the file, so the request goes back
      // to the queue rather than being answered as one that could not be parsed.
      if (cancel->load() || a.retire->load()) {
        if (!empty_slot(shared, a.index)) return;
        queue.retry(*request);
        continue;
      }
      held = std::move(got);
    }
    // Leaves Preparing, which restarts the clock. With a parse of 30 s and the limit of 20 s, the
    // page still gets its whole 20 s.
    if (!set_busy_stage(shared, a.index, held->from_shared ? BusyStage::SharedDocument : BusyStage::OwnDocument))
      return;
    if (queue.cancel_obsolete(*request)) {
      if (!empty_slot(shared, a.index)) return;
      continue;
    }
    if (held->from_shared && !shared.parser.current->load()) {
      if (!empty_slot(shared, a.index)) return;
      // Not counted as a crash, so the page is not entered among the failures. The result carries
      // the pool's current flag, which is already false.
      aside = SetAside{finish(*request, start, RenderFailure{"the shared parser was retired", false}, {}),
                       {token, shared.parser.current}};
      continue;
    }

    InterpreterSettings settings = warning_settings(a.config.settings(cancel), warnings);
    {
      std::lock_guard lock(warnings->mutex);
      warnings->list.clear();
    }
    RenderOutcome outcome;
    if (!held->instance) {
      // What failed unexpectedly while parsing was logged where it happened.
      outcome = RenderFailure{not_parsed_message(), false};
    } else {
      auto rendered = guarded(
          kLogTarget,
          [&](const std::string& what) {
            return fmt::format("renderer crashed on page {}: {}", request->page + 1, what);
          },
          [&] {
            // Runs inside the guard, so an exception from the hook counts as a crash of this page.
            run_hook(*request);
            return render_page(*held->instance, settings, a.config, *request);
          });
      if (rendered)
        outcome = std::move(*rendered);
      else
        outcome = RenderFailure{std::move(rendered.error().sentence), true};
    }
    std::vector<RenderWarning> collected;
    {
      std::lock_guard lock(warnings->mutex);
      collected = std::move(warnings->list);
      // A vector that was moved from may hold anything valid, so it is emptied explicitly.
      warnings->list.clear();
    }
    // The slot is emptied before anything is sent. If the time-out check was quicker, this result
    // is dropped and the worker ends.
    if (!empty_slot(shared, a.index)) return;

    const auto* failure = std::get_if<RenderFailure>(&outcome);
    if (failure && failure->crashed) {
      // A crash on a private document gives up the shared parse too. Workers still holding that
      // parse notice it through the current flag.
      shared.parser.retire();
      {
        std::lock_guard lock(shared.failures_mutex);
        shared.failures.insert({request->page, request->kind});
      }
      // Carries only the request's own token. The current flag has just turned false, and the
      // report of the crash must not depend on it.
      aside = SetAside{finish(*request, start, std::move(outcome), std::move(collected)), {token}};
      continue;
    }
    std::vector<Flag> tokens{token};
    // A page drawn from the shared parse counts only as long as that parse does, so its flag
    // travels with the result.
    if (held->from_shared) tokens.push_back(shared.parser.current);
    auto page = finish(*request, start, std::move(outcome), std::move(collected));
    // Another worker may have crashed while this page was drawn. The result then waits until the
    // document is dropped.
    if (held->from_shared && !shared.parser.current->load()) {
      aside = SetAside{std::move(page), std::move(tokens)};
      continue;
    }
    if (queue.send_valid_with_tokens(std::move(page), std::move(tokens))) return;
  }
}

}  // namespace

// Gives up the pool's parse. A Ready one becomes Retired, and workers then parse privately. One
// not begun or still under way becomes Abandoned, which tells the thread making it not to publish.
// Calling this again changes nothing further. Only the parser's own reference is dropped here;
// workers and callers keep theirs until they let go.
void PoolParser::retire() {
  {
    std::lock_guard lock(mutex);
    current->store(false);
    if (state == ParserStateKind::Ready) document.reset();
    opening.reset();
    state = (state == ParserStateKind::Ready || state == ParserStateKind::Retired) ? ParserStateKind::Retired
                                                                                  : ParserStateKind::Abandoned;
  }
  changed.notify_all();
}

// False when the slot is already empty, which tells the worker to stop. The clock restarts only on
// a change of stage, so setting the same stage twice does not lengthen the limit.
bool set_busy_stage(Shared& shared, std::size_t index, BusyStage stage) {
  std::lock_guard lock(shared.busy_mutex);
  if (index >= shared.busy.size() || !shared.busy[index]) return false;
  auto& b = *shared.busy[index];
  if (b.stage != stage) b.started = std::chrono::steady_clock::now();
  b.stage = stage;
  return true;
}

// Forgets the workers that have finished and counts the rest, so repeated calls go down to zero as
// the threads end.
std::size_t Retiring::running() {
  std::erase_if(handles_, [](const WorkerHandle& h) { return h.finished->load(); });
  return handles_.size();
}

// The caller's side of the pool. Worker threads hold the Shared state and the queue by their own
// pointers and do not refer to this object, so it can be destroyed while they are still running.
struct RenderPool::Inner {
  RenderConfig config;
  std::optional<PageRenderer> inline_renderer;
  std::chrono::steady_clock::duration time_limit = std::chrono::seconds(20);
  std::shared_ptr<Shared> shared;
  std::optional<work_queue::ResultReceiver> results;
  std::shared_ptr<WorkQueue> queue;
  SharedBytes bytes;
  std::mutex wakers_mutex;
  std::vector<Sender<Unit>> wakers;
  mutable std::mutex handles_mutex;
  // Finished workers stay in this list while the pool lives. try_recv compares its length with the
  // count of time-outs.
  std::vector<WorkerHandle> handles;
  // Workers of an on-demand pool not started yet (under handles_mutex).
  std::size_t unstarted = 0;
  std::mutex replacements_mutex;
  // How many more workers may be started in place of timed-out ones. It begins at the worker
  // count, so a pool of 4 starts at most 8 in its life.
  std::size_t replacements = 0;
  std::mutex timeouts_mutex;
  std::size_t timeouts = 0;
  // The caller's own renderer over the pool's parse (render_here).
  std::mutex here_mutex;
  std::optional<PageRenderer> here;
  // Whether the renderer above draws from the pool's parse, and so must go when that is given up.
  bool here_shared = false;

  bool spawn_worker();
  // Starts an on-demand pool's workers; where none can be started, its
  // pages are drawn on the caller's thread as an inline pool's are.
  void start_unstarted();
  // Gives every worker a wake-up; one that has one pending keeps just that.
  void wake_workers();
  void shut_down();
  ~Inner() { shut_down(); }
};

bool RenderPool::Inner::spawn_worker() {
  std::size_t index;
  Flag retire = new_flag(false);
  {
    // Both lists grow together, so one index fits both, and an index is not used twice. If the
    // thread cannot be started its entries stay, empty, and the numbering holds. The busy lock is
    // taken before the retired lock, as in try_recv; the opposite order could deadlock.
    std::lock_guard busy_lock(shared->busy_mutex);
    shared->busy.emplace_back();
    index = shared->busy.size() - 1;
    std::lock_guard retired_lock(shared->retired_mutex);
    shared->retired.push_back(retire);
  }
  // Room for one message is enough, because a woken worker goes on taking requests until the queue
  // has none.
  auto [sender, receiver] = quarn_platform::channel::bounded<Unit>(1);
  auto finished = std::make_shared<std::atomic<bool>>(false);
  WorkerArgs args{index, bytes, config, shared, queue, retire};
  auto spawned = guarded(
      kLogTarget,
      [&](const std::string& what) {
        return fmt::format("could not spawn render worker {}: {}", index, what);
      },
      [&] {
        quarn_platform::thread::spawn_detached(
            fmt::format("quarn-render-{}", index),
            [args = std::move(args), receiver = std::move(receiver), finished, shared = shared, queue = queue,
             index]() mutable {
              auto ran = guarded(
                  kLogTarget,
                  [&](const std::string& what) {
                    return fmt::format("render worker {} failed: {}", index, what);
                  },
                  [&] { worker(std::move(args), std::move(receiver)); });
              // The request the worker held fails with what stopped it,
              // rather than waiting for a worker that is gone.
              if (!ran) {
                if (auto busy = empty_slot(*shared, index)) {
                  queue->deliver_first(failure_page(
                      busy->request,
                      fmt::format("{} crashed on page {}: {}",
                                  busy->request.kind != RequestKind::Pixels ? "text extraction" : "renderer",
                                  busy->request.page + 1, ran.error().text)));
                }
              }
              // Set last, after any failure page is delivered, so a worker counted as finished has
              // nothing left to report.
              finished->store(true);
            });
      });
  if (!spawned) return false;
  {
    std::lock_guard lock(wakers_mutex);
    wakers.push_back(std::move(sender));
  }
  std::lock_guard lock(handles_mutex);
  handles.push_back({finished});
  return true;
}

void RenderPool::Inner::start_unstarted() {
  std::size_t count;
  {
    std::lock_guard lock(handles_mutex);
    // Taken and zeroed in one step, so a second call finds 0 and starts nothing.
    count = std::exchange(unstarted, 0);
  }
  if (count == 0) return;
  for (std::size_t i = 0; i < count; ++i) spawn_worker();
  bool none;
  {
    std::lock_guard lock(handles_mutex);
    none = handles.empty();
  }
  if (none && !inline_renderer) inline_renderer.emplace(bytes, config);
}

void RenderPool::Inner::wake_workers() {
  // A worker that finds nothing to take goes back to its wait, so a spare
  // wake-up costs a look at the queue; a missed one would leave a page
  // waiting until the next change of the list.
  std::lock_guard lock(wakers_mutex);
  for (auto& w : wakers) w.try_send(Unit{});
}

// Asks the workers to stop but does not wait for them. The threads are detached and end on their
// own, which may take until the page in hand is done. The null test makes a second call harmless.
void RenderPool::Inner::shut_down() {
  if (!shared) return;
  {
    std::lock_guard lock(shared->busy_mutex);
    for (auto& b : shared->busy)
      if (b) {
        b->cancel->store(true);
        b->token->store(false);
      }
  }
  {
    std::lock_guard lock(shared->retired_mutex);
    for (auto& r : shared->retired) r->store(true);
  }
  results.reset();
  {
    std::lock_guard lock(wakers_mutex);
    // Closing the channels ends the wait of idle workers, and get_document finds them closed as
    // well.
    for (auto& w : wakers) w.close();
    wakers.clear();
  }
  // Wake a worker waiting for another worker's parse.
  shared->parser.changed.notify_all();
  shared.reset();
}

RenderPool::RenderPool(std::unique_ptr<Inner> inner) : inner_(std::move(inner)) {}
RenderPool::RenderPool(RenderPool&&) noexcept = default;
RenderPool& RenderPool::operator=(RenderPool&&) noexcept = default;
RenderPool::~RenderPool() = default;

RenderPool::RenderPool(SharedBytes bytes, std::size_t workers, RenderConfig config)
    : RenderPool(with_mode(std::move(bytes), workers, std::move(config), false)) {}

RenderPool RenderPool::new_inline(SharedBytes bytes, RenderConfig config) {
  return with_mode(std::move(bytes), 0, std::move(config), true);
}

RenderPool RenderPool::with_mode(SharedBytes bytes, std::size_t workers, RenderConfig config, bool inline_mode,
                                 bool on_demand) {
  // A pool with threads has at least one worker, even if 0 was asked for.
  const std::size_t count = inline_mode ? 0 : std::max<std::size_t>(workers, 1);
  auto inner = std::make_unique<Inner>();
  inner->config = std::move(config);
  inner->queue = std::make_shared<WorkQueue>();
  inner->results.emplace(inner->queue);
  inner->shared = std::make_shared<Shared>();
  inner->shared->queue = inner->queue;
  inner->shared->workers = count;
  inner->bytes = std::move(bytes);
  inner->replacements = count;
  // No thread is started yet; set_queue does that at its first list that is not empty.
  if (on_demand && count > 0) {
    inner->unstarted = count;
    return RenderPool(std::move(inner));
  }
  for (std::size_t i = 0; i < count; ++i) inner->spawn_worker();
  bool none;
  {
    std::lock_guard lock(inner->handles_mutex);
    none = inner->handles.empty();
  }
  // Covers both the inline mode, where count is 0, and a system that let no thread start.
  if (none) inner->inline_renderer.emplace(inner->bytes, inner->config);
  return RenderPool(std::move(inner));
}

RenderPool RenderPool::with_parsed(SharedBytes bytes, std::shared_ptr<ParsedDocument> parsed, std::string failure,
                                   std::size_t workers, RenderConfig config, bool on_demand) {
  RenderPool pool = with_mode(std::move(bytes), workers, std::move(config), false, on_demand);
  // The workers look at the parser only for their first request, and none
  // can have come yet.
  auto& parser = pool.inner_->shared->parser;
  std::lock_guard lock(parser.mutex);
  // Ready from the start, so no worker parses the bytes. With a null document each request is
  // answered as a file that could not be parsed.
  parser.state = ParserStateKind::Ready;
  parser.failure = parsed ? std::string() : std::move(failure);
  parser.document = std::move(parsed);
  return pool;
}

RenderPool RenderPool::with_opening(SharedBytes bytes, std::shared_ptr<const quarn_cos::document::Document> opening,
                                    std::size_t workers, RenderConfig config) {
  // Always on demand, so no worker exists that could begin parsing before the opening is in place.
  RenderPool pool = with_mode(std::move(bytes), workers, std::move(config), false, true);
  auto& parser = pool.inner_->shared->parser;
  std::lock_guard lock(parser.mutex);
  parser.opening = std::move(opening);
  return pool;
}

const SharedBytes& RenderPool::bytes() const {
  // Gives a pool that was moved from something lasting to return a reference to.
  static const SharedBytes none;
  return inner_ ? inner_->bytes : none;
}

std::optional<RenderedPage> RenderPool::render_here(const RenderRequest& request, bool strict, Flag cancel) const {
  if (!inner_) return std::nullopt;
  auto& in = *inner_;
  // Held for the whole drawing: the renderer and its cancel flag serve one call at a time.
  std::lock_guard lock(in.here_mutex);
  // A parse the pool gave up after a crash is not drawn from again.
  if (in.here && in.here_shared && !in.shared->parser.current->load()) in.here.reset();
  if (!in.here) {
    auto got = caller_parse(in.shared->parser, in.bytes);
    // A failed parse leaves the renderer unset, so the next call asks caller_parse again.
    if (!got.document) return std::nullopt;
    in.here.emplace(in.bytes, std::move(got.document), in.config);
    in.here_shared = got.shared;
  }
  in.here->set_strict_scale(strict);
  // The flag is this call's only: the next caller's page is not stopped by
  // it.
  in.here->set_cancel(std::move(cancel));
  auto page = in.here->render(request);
  in.here->set_cancel(nullptr);
  return page;
}

std::shared_ptr<ParsedDocument> RenderPool::parsed(std::string& failure) const {
  if (!inner_) {
    failure.clear();
    return nullptr;
  }
  auto got = caller_parse(inner_->shared->parser, inner_->bytes);
  failure = std::move(got.failure);
  return std::move(got.document);
}

void RenderPool::set_queue(std::vector<RenderRequest> requests) {
  if (!inner_) return;
  // An empty list starts no threads.
  if (!requests.empty()) inner_->start_unstarted();
  const auto abandoned = inner_->queue->replace(std::move(requests));
  if (!abandoned.empty()) {
    std::lock_guard lock(inner_->shared->busy_mutex);
    for (auto& b : inner_->shared->busy) {
      if (!b) continue;
      const auto key = work_queue::Key::of(b->request);
      for (const auto& k : abandoned) {
        if (k.page == key.page && k.variant == key.variant && k.tile == key.tile && k.scale_bits == key.scale_bits &&
            k.kind == key.kind) {
          // The slot stays filled, unlike after a time-out: the worker empties it itself and goes
          // on with the next request.
          b->cancel->store(true);
          b->token->store(false);
        }
      }
    }
  }
  inner_->wake_workers();
}

void RenderPool::set_waker(std::function<void()> waker) {
  if (inner_ && inner_->queue) inner_->queue->set_waker(std::move(waker));
}

std::optional<RenderedPage> RenderPool::try_recv() {
  if (!inner_) return std::nullopt;
  auto& in = *inner_;
  // One page for each call, drawn before the call returns.
  if (in.inline_renderer) {
    auto request = in.queue->pop();
    if (!request) return std::nullopt;
    auto page = in.inline_renderer->render(*request);
    in.queue->finish_inline(*request);
    return page;
  }
  std::vector<Busy> expired;
  {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard busy_lock(in.shared->busy_mutex);
    std::lock_guard retired_lock(in.shared->retired_mutex);
    for (std::size_t i = 0; i < in.shared->busy.size(); ++i) {
      auto& slot = in.shared->busy[i];
      // Parsing is not held against a page; only the stages that draw are timed.
      if (!slot || slot->stage == BusyStage::Preparing) continue;
      // The time was read before the lock was taken, so a worker may have started later than it.
      // That counts as no time elapsed.
      const auto elapsed = now >= slot->started ? now - slot->started : std::chrono::steady_clock::duration::zero();
      if (elapsed <= in.time_limit) continue;
      slot->cancel->store(true);
      slot->token->store(false);
      if (i < in.shared->retired.size()) in.shared->retired[i]->store(true);
      // Emptying the slot is what tells the worker, once it comes back, that its request was taken
      // over.
      expired.push_back(std::move(*slot));
      slot.reset();
    }
  }
  if (!expired.empty()) {
    std::lock_guard lock(in.timeouts_mutex);
    in.timeouts += expired.size();
  }
  // Handled after the slot locks are free, because spawn_worker takes them itself.
  for (auto& busy : expired) {
    in.shared->parser.retire();
    // A time-out on the shared parse gets a second try: the request goes back, and since the parse
    // is now retired it will meet a private one. If that takes too long too, the page is recorded
    // as failed. So page index 4 is first put back, and then reported as page 5.
    if (busy.stage == BusyStage::SharedDocument) {
      in.queue->retry(busy.request);
    } else {
      {
        std::lock_guard lock(in.shared->failures_mutex);
        in.shared->failures.insert({busy.request.page, busy.request.kind});
      }
      // Whole seconds, rounded down but at least 1: a limit of 250 ms is reported as 1 s, one of
      // 2500 ms as 2 s.
      const auto seconds = std::max<long long>(
          1, std::chrono::duration_cast<std::chrono::seconds>(in.time_limit).count());
      in.queue->deliver_first(failure_page(
          busy.request,
          fmt::format("{} {} took longer than {} s and was skipped; the page may be damaged or extremely complex",
                      busy.request.kind == RequestKind::Pixels ? "page" : "text extraction for page",
                      busy.request.page + 1, seconds)));
    }
    std::lock_guard lock(in.replacements_mutex);
    // The allowance shrinks only when a thread really started.
    if (in.replacements > 0 && in.spawn_worker()) --in.replacements;
  }
  // Every poll wakes the workers, whether or not a result left: a worker
  // waiting for room in the results, or for a request put back after a
  // time-out, looks again.
  auto page = in.queue->take_next();
  in.wake_workers();
  if (page) return page;
  std::size_t handles;
  {
    std::lock_guard lock(in.handles_mutex);
    handles = in.handles.size();
  }
  // An on-demand pool not started yet has no handles and no time-outs, and the comparison below, 0
  // <= 0, would take it for used up.
  if (handles == 0) return std::nullopt;
  std::size_t timeouts;
  {
    std::lock_guard lock(in.timeouts_mutex);
    timeouts = in.timeouts;
  }
  // Each time-out costs one worker, so when they are as many as all workers ever started, none is
  // left. With 2 workers and 2 replacements that is after the fourth. Each poll then answers one
  // waiting request with a failure, so that none waits for ever.
  if (handles <= timeouts) {
    auto request = in.queue->pop();
    if (request) {
      in.queue->finish_inline(*request);
      return failure_page(*request,
                          "all render workers exceeded their time limits; close and reopen the document to try again");
    }
  }
  return std::nullopt;
}

std::size_t RenderPool::threads() const {
  if (!inner_) return 0;
  std::lock_guard lock(inner_->handles_mutex);
  // Counts workers still to be started as if they ran, which running_threads() does not.
  return inner_->unstarted +
         static_cast<std::size_t>(std::count_if(inner_->handles.begin(), inner_->handles.end(),
                                                [](const WorkerHandle& h) { return !h.finished->load(); }));
}

std::size_t RenderPool::running_threads() const {
  if (!inner_) return 0;
  std::lock_guard lock(inner_->handles_mutex);
  return static_cast<std::size_t>(std::count_if(inner_->handles.begin(), inner_->handles.end(),
                                                [](const WorkerHandle& h) { return !h.finished->load(); }));
}

RenderPool RenderPool::without_replacements() && {
  if (inner_) {
    std::lock_guard lock(inner_->replacements_mutex);
    inner_->replacements = 0;
  }
  return std::move(*this);
}

Retiring RenderPool::retire() && {
  std::vector<WorkerHandle> handles;
  if (inner_) {
    std::lock_guard lock(inner_->handles_mutex);
    // The handles are taken out before the pool is destroyed, so that the caller can still ask how
    // many of its threads are running.
    handles = std::move(inner_->handles);
    inner_->handles.clear();
  }
  inner_.reset();
  return Retiring(std::move(handles));
}

// Read by try_recv without a lock, so it should be set from the thread that polls.
void RenderPool::set_time_limit_for_testing(std::chrono::milliseconds limit) {
  if (inner_) inner_->time_limit = limit;
}

namespace testing {
void set_render_hook(std::function<void(const RenderRequest&)> hook) {
  std::lock_guard lock(hook_mutex());
  // An empty function clears the hook.
  hook_slot() = hook ? std::make_shared<std::function<void(const RenderRequest&)>>(std::move(hook)) : nullptr;
}
}  // namespace testing

}  // namespace quarn_render::raster::pool
