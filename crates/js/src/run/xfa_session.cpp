// The caller's side of the XFA script session: starting the worker, handing
// it one job and waiting for the replies under the start and run limits.
#include "quarn_js/xfa_session.hpp"

#include <fmt/format.h>

#include "load/engine_library.hpp"
#include "quarn_js/run.hpp"
#include "quarn_platform/sized_thread.hpp"
#include "run/xfa_session_worker.hpp"

namespace quarn_js::xfa_session::native {
namespace {

using Clock = std::chrono::steady_clock;
using xfa::model::XfaOutcome;

constexpr std::string_view kEngineInternal = "the script engine stopped with an internal error";
constexpr std::string_view kScriptInternal = "the script stopped with an internal error";

// An outcome of the session itself: only the message.
XfaOutcome session_outcome(std::string message, bool abandoned) {
  XfaOutcome outcome;
  outcome.error = std::move(message);
  outcome.abandoned = abandoned;
  return outcome;
}

// `now + limit`, or none (no deadline) when that instant does not fit the
// clock; a negative limit is already over.
std::optional<Clock::time_point> deadline_after(std::chrono::nanoseconds limit) {
  const Clock::time_point now = Clock::now();
  const auto step = std::chrono::duration_cast<Clock::duration>(limit);
  if (step.count() <= 0) return now;
  if (now.time_since_epoch().count() > Clock::duration::max().count() - step.count()) return std::nullopt;
  return now + step;
}

double seconds(std::chrono::nanoseconds d) {
  return static_cast<double>(d.count()) / 1e9;
}

struct TimedOut {};
struct Ended {};
using Wait = std::variant<Reply, TimedOut, Ended>;

// The next reply before the deadline (none: wait as long as it takes).
Wait next(quarn_platform::channel::Receiver<Reply>& replies, std::optional<Clock::time_point> deadline) {
  if (!deadline) {
    if (std::optional<Reply> reply = replies.recv()) return std::move(*reply);
    return Ended{};
  }
  for (;;) {
    const Clock::time_point now = Clock::now();
    const Clock::duration left = now < *deadline ? *deadline - now : Clock::duration::zero();
    if (std::optional<Reply> reply = replies.recv_for(left)) return std::move(*reply);
    if (replies.is_closed()) return Ended{};
    if (Clock::now() >= *deadline) return TimedOut{};
  }
}

}  // namespace

XfaSession::XfaSession(xfa::model::HostInfo info)
    : info_(std::move(info)), start_limit_(std::chrono::seconds(10)) {}

XfaSession XfaSession::with_time_scale(std::uint32_t scale) && {
  start_limit_ = std::chrono::seconds(std::int64_t{10} * scale);
  return std::move(*this);
}

std::expected<XfaSession::Channels, std::string> XfaSession::worker() const {
  auto [job_tx, job_rx] = quarn_platform::channel::unbounded<std::unique_ptr<Script>>();
  auto [reply_tx, reply_rx] = quarn_platform::channel::unbounded<Reply>();
  auto engine = engine_library::entries();
  if (!engine) return std::unexpected(engine.error());
  const auto loop = (*engine)->xfa_worker_loop;
  auto control = std::make_shared<Control>();
  // The thread body must be copyable; the worker moves its ends out at once,
  // so they end with the thread.
  auto ends =
      std::make_shared<WorkerEnds>(WorkerEnds{std::move(job_rx), std::move(reply_tx), info_, control});
  auto thread = quarn_platform::thread::spawn_sized(std::string(kThreadName), run::worker_stack(), [ends, loop] {
    WorkerEnds own = std::move(*ends);
    loop(std::move(own));
  });
  if (!thread) return std::unexpected(thread.error());
  thread->detach();
  return Channels{std::move(job_tx), std::move(reply_rx), std::move(control)};
}

XfaOutcome XfaSession::run(Script script) {
  if (failed_) return session_outcome(*failed_, true);

  if (!channels_) {
    auto started = worker();
    if (!started) return session_outcome("the script engine could not start: " + started.error(), false);
    Wait first = next(started->replies, deadline_after(start_limit_));
    if (auto* reply = std::get_if<Reply>(&first)) {
      if (!std::holds_alternative<Ready>(*reply))
        return session_outcome("the script engine answered out of turn", false);
    } else if (std::holds_alternative<TimedOut>(first)) {
      return session_outcome(
          fmt::format("the script engine took longer than {:.0f} s to start", seconds(start_limit_)), false);
    } else {
      return session_outcome(std::string(kEngineInternal), false);
    }
    channels_ = std::move(*started);
  }

  const std::chrono::nanoseconds limit = script.limit;
  if (!channels_->jobs.send(std::make_unique<Script>(std::move(script)))) {
    channels_.reset();
    return session_outcome(std::string(kEngineInternal), false);
  }

  bool running = false;
  std::optional<Clock::time_point> deadline = deadline_after(start_limit_);
  for (;;) {
    Wait wait = next(channels_->replies, deadline);
    if (auto* reply = std::get_if<Reply>(&wait)) {
      if (auto* done = std::get_if<Done>(reply)) {
        if (!done->outcome) return session_outcome(std::string(kScriptInternal), false);
        return std::move(*done->outcome);
      }
      if (std::holds_alternative<Started>(*reply) && !running) {
        running = true;
        deadline = deadline_after(limit);
      }
      continue;
    }
    if (std::holds_alternative<Ended>(wait)) {
      channels_.reset();
      return session_outcome(std::string(kScriptInternal), false);
    }
    std::string message =
        running ? fmt::format("the script ran longer than {:.1f} s and was abandoned", seconds(limit))
                : fmt::format("the script engine took longer than {:.0f} s to start", seconds(start_limit_));
    failed_ = message;
    // The worker is cut loose; told to stop, it ends its script at the next
    // interrupt check and then finds its job channel closed (the worker
    // ran, so the engine library is loaded).
    if (auto engine = engine_library::entries()) (*engine)->xfa_abandon(*channels_->control);
    channels_.reset();
    return session_outcome(std::move(message), true);
  }
}

}  // namespace quarn_js::xfa_session::native
