#include "quarn_desktop/open/open_worker.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "open/launch_raster.hpp"
#include "files/read_text.hpp"
#include "quarn_create/source.hpp"
#include "quarn_desktop/render_requests/render_requests.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::open::open_worker {

namespace launch_raster = quarn_desktop::open::launch_raster;
using quarn_render::raster::RenderRequest;

namespace {
constexpr const char* kTarget = "quarn::open_worker";

SharedBytes share(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const quarn_cos::Contents>(std::move(bytes));
}
}  // namespace

struct OpenWorker::Shared {
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::deque<Job> jobs;
  ContextRef context;
  bool stopped = false;
  bool finished = false;  // the thread has left its loop
  std::condition_variable ended;
  Prepare prepare;
};

std::pair<Sender, Receiver> reply_channel() { return quarn_platform::channel::unbounded<ResultMessage>(); }

namespace {

using Outcome = std::expected<quarn_engine::open::PreparedDocument, OpenError>;

OpenError unexpected_failure(std::string_view text) {
  return OpenError{OpenError::Kind::Unreadable, fmt::format("reading it failed unexpectedly ({})", text)};
}

// Steps 6 to 8 of one job: the bytes, their kind, the prepared document.
ResultMessage::Prepared prepared(SharedBytes bytes, Outcome outcome) {
  return {std::move(bytes), std::make_unique<Outcome>(std::move(outcome))};
}

decltype(ResultMessage::kind) run_job(Job& job, const Prepare& prepare) {
  SharedBytes bytes;
  if (auto* f = std::get_if<Input::File>(&job.input.value)) {
    auto read = quarn_platform::files::read_file(f->path);
    if (!read) return ResultMessage::ReadFailed{quarn_desktop::files::detail::read_error_text(read.error())};
    bytes = share(std::move(*read));
  } else if (auto* l = std::get_if<Input::LinkedDocument>(&job.input.value)) {
    auto read = quarn_engine::links::read_remote_document(l->path);
    if (!read) return ResultMessage::LinkFailed{read.error().message()};
    bytes = share(std::move(*read));
  } else if (auto* r = std::get_if<Input::Recovery>(&job.input.value)) {
    auto read = r->store.read(r->key);
    if (!read) return ResultMessage::RecoveryFailed{quarn_desktop::files::detail::read_error_text(read.error())};
    bytes = share(std::move(*read));
  } else {
    bytes = std::get<Input::Bytes>(job.input.value).bytes;
    if (!bytes) bytes = share({});
  }

  auto kind = quarn_create::source_kind(job.name, *bytes);
  if (kind == quarn_create::SourceKind::Image || kind == quarn_create::SourceKind::Text)
    return ResultMessage::Convert{std::move(bytes)};

  // Unrecognised bytes are prepared as a PDF too, so they fail with the
  // open error that says why.
  try {
    Outcome outcome = prepare ? prepare(job.settings, job.name, job.path, bytes)
                              : quarn_engine::session::Session::prepare_open_unguarded(job.settings, job.name,
                                                                                       job.path, bytes);
    // The render pool reads the file once more before its first page: asked
    // now for the first page's text, which the view asks for beside that
    // page's raster, it reads while the window is made and the first frame
    // laid out, instead of after. The launch's own file asks for the raster
    // its first frame draws instead: the worker that reads the file then
    // draws it at once, and the view finds it under way or done. One request
    // only, so that one worker opens the document: a second opening checks
    // every page first, and would hold the first one's drawing up.
    const launch_raster::Plan plan = launch_raster::take(job.path);
    if (outcome && !outcome->document.info().pages.empty()) {
      const auto& pages = outcome->document.info().pages;
      const std::optional<RenderRequest> raster = plan ? plan(pages) : std::nullopt;
      if (raster && job.path) {
        quarn_platform::log::debug(kTarget, "{}: page {} asked for at scale {} before the first frame",
                                   job.name, raster->page + 1, raster->scale);
        outcome->document.render_pool().set_queue({*raster});
        launch_raster::asked(*job.path, *raster);
      } else {
        outcome->document.render_pool().set_queue(
            {render_requests::make_request(0, render_requests::kTextKey, std::nullopt, 1.0f, true, false)});
      }
    }
    return prepared(std::move(bytes), std::move(outcome));
  } catch (...) {
    auto text = quarn_platform::exception_text(std::current_exception(), "unknown error");
    quarn_platform::log::error(kTarget, "preparing {} failed unexpectedly: {}", job.name, text);
    return prepared(std::move(bytes), std::unexpected(unexpected_failure(text)));
  }
}

struct LaunchSlot {
  std::mutex mutex;
  std::string path;
  launch_raster::Plan plan;
  std::string asked_path;
  std::optional<RenderRequest> asked;
};

LaunchSlot& launch_slot() {
  static LaunchSlot slot;
  return slot;
}

void worker_loop(std::shared_ptr<OpenWorker::Shared> shared) {
  for (;;) {
    std::optional<Job> job;
    {
      std::unique_lock lock(shared->mutex);
      shared->wake.wait(lock, [&] { return shared->stopped || !shared->jobs.empty(); });
      // Checked before taking a job: a stopped worker starts nothing more.
      if (shared->stopped) return;
      job.emplace(std::move(shared->jobs.front()));
      shared->jobs.pop_front();
    }
    // A second sending end, kept outside the guarded work, so a reply goes
    // out whatever happens inside.
    Sender reply = job->reply;
    std::uint64_t id = job->id;
    ResultMessage message;
    message.id = id;
    try {
      message.kind = run_job(*job, shared->prepare);
    } catch (...) {
      quarn_platform::log::error(kTarget, "job {} failed: {}", id,
                                 quarn_platform::exception_text(std::current_exception()));
      message.kind = ResultMessage::WorkerFailed{kWorkerFailed};
    }
    job.reset();
    // Nobody listening any more: the answer is dropped without fuss.
    reply.send(std::move(message));
    ContextRef context;
    {
      std::lock_guard lock(shared->mutex);
      context = shared->context;
    }
    if (context) context->request_repaint();
  }
}

}  // namespace

std::expected<OpenWorker, std::string> OpenWorker::start(Prepare prepare) {
  auto shared = std::make_shared<Shared>();
  shared->prepare = std::move(prepare);
  try {
    std::thread([shared] {
      quarn_platform::thread::set_current_name("quarn-open");
      worker_loop(shared);
      std::lock_guard lock(shared->mutex);
      shared->finished = true;
      shared->ended.notify_all();
    }).detach();
  } catch (const std::system_error& e) {
    return std::unexpected(fmt::format("couldn't start the document-open worker: {}", e.code().message()));
  }
  return OpenWorker(std::move(shared));
}

OpenWorker& OpenWorker::operator=(OpenWorker&& other) noexcept {
  if (this != &other) {
    stop();
    shared_ = std::move(other.shared_);
  }
  return *this;
}

OpenWorker::~OpenWorker() { stop(); }

void OpenWorker::stop() {
  if (!shared_) return;
  std::deque<Job> dropped;
  ContextRef context;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->stopped = true;
    dropped.swap(shared_->jobs);
    context = std::move(shared_->context);
    shared_->wake.notify_one();
  }
  // The dropped jobs close their reply channels here, outside the lock.
  shared_.reset();
}

void OpenWorker::stop_and_wait() {
  std::shared_ptr<Shared> shared = shared_;
  stop();
  if (!shared) return;
  std::unique_lock lock(shared->mutex);
  shared->ended.wait(lock, [&] { return shared->finished; });
}

std::expected<void, std::string> OpenWorker::submit(Job job) {
  std::unique_lock lock(shared_->mutex);
  if (shared_->stopped) return std::unexpected(std::string("the document-open worker has stopped"));
  if (shared_->jobs.size() >= kMaxWaiting)
    return std::unexpected(std::string("too many documents are waiting to open"));
  shared_->jobs.push_back(std::move(job));
  shared_->wake.notify_one();
  return {};
}

void OpenWorker::set_context(ContextRef context) {
  std::lock_guard lock(shared_->mutex);
  shared_->context = std::move(context);
}

std::size_t OpenWorker::waiting() const {
  std::lock_guard lock(shared_->mutex);
  return shared_->jobs.size();
}

}  // namespace quarn_desktop::open::open_worker

namespace quarn_desktop::open::launch_raster {

void expect(std::string path, Plan plan) {
  auto& slot = open::open_worker::launch_slot();
  std::lock_guard lock(slot.mutex);
  slot.path = std::move(path);
  slot.plan = std::move(plan);
  slot.asked_path.clear();
  slot.asked.reset();
}

Plan take(const std::optional<std::string>& path) {
  auto& slot = open::open_worker::launch_slot();
  std::lock_guard lock(slot.mutex);
  if (!path || !slot.plan || *path != slot.path) return {};
  slot.path.clear();
  return std::exchange(slot.plan, {});
}

void asked(std::string path, quarn_render::raster::RenderRequest request) {
  auto& slot = open::open_worker::launch_slot();
  std::lock_guard lock(slot.mutex);
  slot.asked_path = std::move(path);
  slot.asked = request;
}

std::optional<quarn_render::raster::RenderRequest> take_asked(const std::string& path) {
  auto& slot = open::open_worker::launch_slot();
  std::lock_guard lock(slot.mutex);
  if (!slot.asked || path != slot.asked_path) return std::nullopt;
  slot.asked_path.clear();
  return std::exchange(slot.asked, std::nullopt);
}

}  // namespace quarn_desktop::open::launch_raster
