// The worker body of a run. Everything engine-side lives and dies on the
// worker thread; only the outcome crosses back.
#include <fmt/format.h>

#include <algorithm>

#include "globals/globals.hpp"
#include "quarn_js/host.hpp"
#include "run/frame.hpp"

namespace quarn_js::run {
namespace {

// Document script errors as pairs of zero-based position and message, gathered out of order and
// sorted at the end of run_here.
struct Collected {
  std::vector<std::pair<std::size_t, std::string>> script_errors;
};

// Stops at the first piece that fails, leaving run_here to fetch the error text. The event object
// also goes out through event_out, so the results are read from that object even if a script
// assigns something else to the global "event".
bool install(JSContext* cx, JS::HandleObject global, const model::Event& event, const Installer& extra,
             JS::MutableHandleObject event_out) {
  if (!globals::install_document(cx, global)) return false;
  if (!globals::install_app(cx, global)) return false;
  if (!globals::install_util(cx, global)) return false;
  if (!globals::install_console(cx, global)) return false;
  if (!globals::install_display(cx, global)) return false;
  if (!globals::install_color(cx, global)) return false;
  if (extra && !extra(cx, global)) return false;
  event_out.set(globals::event_object(cx, event));
  if (!event_out) return false;
  return JS_DefineProperty(cx, global, "event", event_out, JSPROP_ENUMERATE);
}

// Reads the script's results back from the event object the frame made,
// storing each as soon as it is read; false when a conversion threw.
bool read_back(JSContext* cx, JS::HandleObject event, JS::HandleValue completion, model::Outcome& outcome) {
  // Conversions can run script code and throw. If reading "value" throws, result and rc are
  // already stored, while value and change still hold what the event brought.
  if (!completion.isUndefined()) {
    auto result = host::text(completion, cx);
    if (!result) return false;
    outcome.result = std::move(*result);
  }
  JS::RootedValue v(cx);
  if (!JS_GetProperty(cx, event, "rc", &v)) return false;
  outcome.rc = JS::ToBoolean(v);
  if (!JS_GetProperty(cx, event, "value", &v)) return false;
  auto value = host::text(v, cx);
  if (!value) return false;
  outcome.value = std::move(*value);
  if (!JS_GetProperty(cx, event, "change", &v)) return false;
  auto change = host::text(v, cx);
  if (!change) return false;
  outcome.change = std::move(*change);
  return true;
}

}  // namespace

// Sets up the context and host state, runs the accepted document scripts and then the main script
// in one global, and moves what the host gathered into the outcome. Script failures become error
// texts, and the host's records are still collected after them.
model::Outcome run_here(const Inputs& in, const Installer& extra) {
  // The deadline is fixed before the context is made, so start-up, document scripts and main
  // script all draw on one time limit.
  engine::Options options{
      .hooks = Hooks::NoCodeFromStrings,
      .loop_limit = in.loop_limit,
      .stack_quota = stack_quota(in.recursion_limit),
      .deadline = std::chrono::steady_clock::now() + in.time_limit,
      .cancel = nullptr,
  };
  auto context = engine::Context::create(options);
  if (!context) return host_failed(in.event, "the script engine could not start: " + context.error());
  JSContext* cx = (*context)->cx();

  model::Outcome outcome;
  // Preset from the event, so that an error at any later step returns the unchanged input.
  outcome.value = in.event.value;
  outcome.change = in.event.change;
  outcome.rc = true;

  // The context keeps only a pointer to this cell, so the cell must stay alive until it is
  // detached below.
  host::HostCell cell(host::Host(in.fields, in.doc));
  engine::attach(cx, &cell);

  Collected collected;
  for (const DocScript& refused : in.refused) {
    collected.script_errors.emplace_back(
        refused.position, fmt::format("document script {}: {}", refused.position + 1, refused.text));
  }

  {
    JS::RootedObject event(cx);
    if (!install(cx, (*context)->global(), in.event, extra, &event)) {
      outcome.error = engine::failure_text(cx);
    } else {
      // A failing document script is noted and the next one still runs, as does the main script;
      // definitions made before the failure remain in the global.
      for (const DocScript& script : in.accepted) {
        JS::RootedValue ignored(cx);
        const std::string file = fmt::format("document script {}", script.position + 1);
        if (!engine::evaluate(cx, script.text, file.c_str(), &ignored)) {
          collected.script_errors.emplace_back(
              script.position,
              fmt::format("document script {}: {}", script.position + 1, engine::failure_text(cx)));
        }
      }
      JS::RootedValue completion(cx);
      if (!engine::evaluate(cx, in.source, "script", &completion)) {
        outcome.error = engine::failure_text(cx);
      } else if (!read_back(cx, event, completion, outcome)) {
        outcome.error = engine::failure_text(cx);
      }
    }
  }

  // Refusals were added before run-time errors. If script 3 was refused and script 1 threw, the
  // list holds positions 2, 0 and is sorted to 0, 2.
  std::stable_sort(collected.script_errors.begin(), collected.script_errors.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [position, text] : collected.script_errors) outcome.script_errors.push_back(std::move(text));

  // Detached before the host is moved out, so the context no longer points at an emptied cell.
  engine::attach<host::HostCell>(cx, nullptr);
  host::Host host = cell.take();
  outcome.changes = host.changed_states();
  outcome.messages = std::move(host.messages);
  outcome.console = std::move(host.console);
  outcome.requests = std::move(host.requests);
  // However many entries were dropped, one closing console line gives their number.
  if (host.dropped != 0) {
    outcome.console.push_back(fmt::format(
        "the script's messages, console lines and requests passed their limits; {} more were left out",
        host.dropped));
  }
  return outcome;
}

}  // namespace quarn_js::run
