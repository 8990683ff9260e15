// The "quarn-xfa-session" worker: every job of a session runs here, each in
// a script context or a FormCalc evaluator of its own, against its own XFA
// script host. Only the replies cross back to the session.
#include "run/xfa_session_worker.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

#include "engine/engine.hpp"
#include "globals/xfa_globals.hpp"
#include "quarn_js/formcalc/parser.hpp"
#include "quarn_js/formcalc/interp.hpp"
#include "quarn_js/run.hpp"
#include "quarn_js/xfa/host.hpp"
#include "run/frame.hpp"

namespace quarn_js::xfa::run {

bool warm_up() {
  // Held while warming: workers starting together wait for the first one
  // instead of warming the engine twice.
  static std::mutex mutex;
  static bool done = false;
  std::lock_guard lock(mutex);
  if (done) return true;
  auto context =
      engine::Context::create(engine::Options{.hooks = quarn_js::run::Hooks::CheckedCodeFromStrings});
  if (!context) return false;
  JSContext* cx = (*context)->cx();
  {
    JS::RootedValue ignored(cx);
    if (!engine::evaluate(cx, xfa_session::kWarmUp, "warm-up", &ignored)) JS_ClearPendingException(cx);
  }
  done = true;
  return true;
}

}  // namespace quarn_js::xfa::run

namespace quarn_js::xfa_session::native {
namespace {

using xfa::model::XfaOutcome;

// The recursion a script may reach before the engine reports too much
// recursion: the same native stack as a form script at 256 levels, far
// below the worker's reserved stack.
constexpr unsigned kRecursionLevels = 256;

// Values longer than this many characters are cut; converting a few more
// UTF-16 units than that is enough to tell a cut, and bounds what a huge
// result string costs.
constexpr std::size_t kValueUnits = 2 * 65'536 + 2;

// Makes the job's context reachable to an abandoning session for as long as
// the context lives.
class Registration {
 public:
  Registration(Control& control, JSContext* cx) : control_(control) {
    std::lock_guard lock(control_.mutex);
    control_.running = cx;
  }
  ~Registration() {
    std::lock_guard lock(control_.mutex);
    control_.running = nullptr;
  }
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

 private:
  Control& control_;
};

void send_started(WorkerEnds& ends) {
  ends.replies.send(Reply{Started{}});  // a session that stopped listening is no concern here
}

void collect(xfa::host::XHost& host, XfaOutcome& outcome) {
  outcome.notes = host.notes();
  outcome.effects = std::move(host.effects);
  outcome.console = std::move(host.console);
}

// The completion value as the outcome's value; undefined leaves none.
void read_result(JSContext* cx, JS::HandleValue result, XfaOutcome& outcome) {
  if (result.isUndefined()) return;
  if (result.isBoolean()) outcome.truthy = result.toBoolean();
  if (result.isNull()) {
    outcome.value.emplace();
    return;
  }
  JS::RootedString str(cx, JS::ToString(cx, result));
  std::optional<std::u16string> text;
  if (str) text = engine::units(cx, str, kValueUnits);
  if (!text) {
    JS_ClearPendingException(cx);
    outcome.value.emplace();
    return;
  }
  outcome.value = engine::utf8(*text, true);
}

XfaOutcome javascript_job(Script& script, WorkerEnds& ends) {
  XfaOutcome outcome;
  if (std::optional<std::string> refusal = quarn_js::run::refuse(script.source)) {
    send_started(ends);
    outcome.error = std::move(*refusal);
    return outcome;
  }
  xfa::run::warm_up();

  // No loop budget and no deadline of its own: the session's waiting bounds
  // the run, and its cancel flag (with an interrupt request) ends a script
  // it gave up on. The stack quota turns runaway recursion into an error.
  auto context = engine::Context::create(engine::Options{
      .hooks = quarn_js::run::Hooks::CheckedCodeFromStrings,
      .loop_limit = std::nullopt,
      .stack_quota = quarn_js::run::stack_quota(kRecursionLevels),
      .deadline = std::nullopt,
      .cancel = &ends.control->cancel,
  });
  if (!context) {
    outcome.error = "the script engine could not start: " + context.error();
    return outcome;
  }
  JSContext* cx = (*context)->cx();
  Registration registration(*ends.control, cx);

  xfa::host::XHost made(std::move(script.tree), script.event.target, ends.info);
  const std::size_t current = made.current;
  xfa::host::XHostCell cell(std::move(made));
  engine::attach(cx, &cell);
  {
    JS::RootedValue result(cx);
    if (!xfa::globals::install(cx, script.event, ends.info, current)) {
      outcome.error = engine::failure_text(cx);
    } else {
      send_started(ends);
      JS::RootedString source(cx, engine::new_string(cx, script.source));
      if (ends.control->cancel.load()) {
        outcome.error = std::string(engine::kCancelled);
      } else if (!source ||
                 !JS_DefineProperty(cx, (*context)->global(), "__xfa_src", source, JSPROP_READONLY)) {
        outcome.error = engine::failure_text(cx);
      } else if (!engine::evaluate(cx, kWrapper, "script", &result)) {
        outcome.error = engine::failure_text(cx);
      } else {
        read_result(cx, result, outcome);
      }
    }
  }
  engine::attach<xfa::host::XHostCell>(cx, nullptr);
  xfa::host::XHost host = cell.take();
  collect(host, outcome);
  xfa::model::clip_result(outcome);
  return outcome;
}

XfaOutcome formcalc_job(Script& script, WorkerEnds& ends) {
  send_started(ends);
  XfaOutcome outcome;
  if (script.source.size() > kMaxFormCalcBytes) {
    outcome.error = fmt::format("the script is too long ({} KiB; the limit is {} KiB)",
                                script.source.size() / 1024, kMaxFormCalcBytes / 1024);
    return outcome;
  }
  auto parsed = formcalc::parser::parse(script.source);
  if (!parsed) {
    outcome.error = std::move(parsed.error());
    return outcome;
  }

  xfa::host::XHost host(std::move(script.tree), script.event.target, ends.info);
  using formcalc::Interp;
  Interp interp(host,
                Interp::Event{.name = script.event.activity,
                              .new_text = script.event.new_text,
                              .prev_text = script.event.prev_text},
                Interp::Limits{.deadline = Interp::deadline_after(Interp::Clock::now(), script.limit),
                               .loops = script.loops,
                               .depth = std::clamp(script.depth, kMinDepth, kMaxDepth)});
  auto completion = interp.block(*parsed);
  if (!completion) {
    outcome.error = std::move(completion.error());
  } else {
    const formcalc::value::Val value = interp.deref(completion->value);
    outcome.value = interp.to_str(value);
    if (!value.is<formcalc::value::Null>()) outcome.truthy = interp.truthy(value);
  }
  collect(host, outcome);
  xfa::model::clip_result(outcome);
  return outcome;
}

}  // namespace

void abandon(Control& control) {
  control.cancel.store(true);
  std::lock_guard lock(control.mutex);
  if (control.running != nullptr) JS_RequestInterruptCallback(static_cast<JSContext*>(control.running));
}

void worker_loop(WorkerEnds ends) {
  // An internal fault ends the thread; dropping the reply sender is how the
  // session learns of it.
  try {
    if (!xfa::run::warm_up()) return;
    ends.replies.send(Reply{Ready{}});
    while (std::optional<std::unique_ptr<Script>> job = ends.jobs.recv()) {
      Script& script = **job;
      XfaOutcome outcome = script.formcalc ? formcalc_job(script, ends) : javascript_job(script, ends);
      ends.replies.send(Reply{Done{std::make_unique<XfaOutcome>(std::move(outcome))}});
      job->reset();
      if (ends.control->cancel.load()) return;
    }
  } catch (...) {
    return;
  }
}

}  // namespace quarn_js::xfa_session::native
