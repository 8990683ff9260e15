#pragma once
// The XFA script session: one long-lived "quarn-xfa-session" worker that runs
// the event scripts of one XFA form, one at a time, while the caller waits
// under a start limit and the script's own run limit. Each script runs
// against a fresh XFA script host built from the tree it carries, in a fresh
// script context (JavaScript) or the FormCalc evaluator, and comes back as
// one XfaOutcome. A script that overruns is abandoned: the worker is told to
// stop and cut loose, and the session refuses every later script with the
// same message. `run` never fails other than through the outcome's `error`.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_js/xfa/model.hpp"
#include "quarn_platform/channel.hpp"

namespace quarn_js::xfa_session {

inline constexpr std::string_view kThreadName = "quarn-xfa-session";
inline constexpr std::size_t kMaxFormCalcBytes = 262'144;          // 256 KiB, inclusive
inline constexpr std::uint64_t kMinDepth = 8;
inline constexpr std::uint64_t kMaxDepth = 128;
// The source runs as direct eval code of a function whose `this` is the
// current node's object, so its completion value is the function's result.
inline constexpr std::string_view kWrapper = "(function () { return eval(__xfa_src); }).call(__xfa_this)";
inline constexpr std::string_view kWarmUp = "(function () { return eval('0'); }).call({})";

// One job: the tree the script may see and change, and how to run it.
struct Script {
  xfa::model::XfaNode tree;
  std::string source;
  xfa::model::XfaEvent event;
  std::chrono::nanoseconds limit{0};  // run time, counted from the worker's Started
  std::uint64_t loops = 0;            // FormCalc loop budget
  std::uint64_t depth = 0;            // FormCalc nesting, clamped to 8..128
  bool formcalc = false;
};

namespace native {

// What the worker sends back, in this order per job (Ready once per worker).
struct Ready {};
struct Started {};
struct Done {
  std::unique_ptr<xfa::model::XfaOutcome> outcome;
};
using Reply = std::variant<Ready, Started, Done>;

// Shared by a session and its worker: the cancel flag and the context of the
// job in flight, so an abandoning session can interrupt a running script.
struct Control {
  std::atomic<bool> cancel{false};
  std::mutex mutex;
  void* running = nullptr;  // the JSContext of the JavaScript job in flight
};

class XfaSession {
 public:
  // No worker, no failure, a start limit of 10 s.
  explicit XfaSession(xfa::model::HostInfo info);
  XfaSession(XfaSession&&) noexcept = default;
  XfaSession& operator=(XfaSession&&) noexcept = default;
  // Drops the channels: an idle worker ends on its own.
  ~XfaSession() = default;

  // The start limit becomes 10 × scale seconds.
  [[nodiscard]] XfaSession with_time_scale(std::uint32_t scale) &&;

  // Runs one script on the session's worker (started on first use) and
  // waits for its outcome, at most the start limit for the worker to take it
  // and then the script's limit for it to finish.
  xfa::model::XfaOutcome run(Script script);

  const xfa::model::HostInfo& info() const { return info_; }
  const std::optional<std::string>& failed() const { return failed_; }
  std::chrono::nanoseconds start_limit() const { return start_limit_; }
  bool has_worker() const { return channels_.has_value(); }

 private:
  struct Channels {
    quarn_platform::channel::Sender<std::unique_ptr<Script>> jobs;
    quarn_platform::channel::Receiver<Reply> replies;
    std::shared_ptr<Control> control;
  };

  // Starts the worker thread; the system's text when it could not.
  std::expected<Channels, std::string> worker() const;

  std::optional<Channels> channels_;
  xfa::model::HostInfo info_;
  std::optional<std::string> failed_;
  std::chrono::nanoseconds start_limit_;
};

}  // namespace native
}  // namespace quarn_js::xfa_session

namespace quarn_js::xfa::run {
// The process-wide one-time engine warm-up (a context that compiles and runs
// a little eval code); an attempt that did not complete is made again by the
// next caller. False when it could not complete.
bool warm_up();
}  // namespace quarn_js::xfa::run
