#pragma once
// The worker side of the run frame, private to this library (and its tests,
// which add globals of their own through `extra`).

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "engine/engine.hpp"
#include "quarn_js/model.hpp"
#include "quarn_js/run.hpp"

namespace quarn_js::run {

struct DocScript {
  std::size_t position;
  std::string_view text;  // the source, or the refusal message
};

struct Inputs {
  std::string_view source;
  const model::Event& event;
  const model::DocInfo& doc;
  model::SharedFields fields;
  std::vector<DocScript> refused;
  std::vector<DocScript> accepted;
  std::uint64_t loop_limit;
  unsigned recursion_limit;
  std::chrono::milliseconds time_limit;
};

// Globals installed after the object model and before the event object.
using Installer = std::function<bool(JSContext* cx, JS::HandleObject global)>;

// Native stack the engine may use for a recursion limit.
std::size_t stack_quota(unsigned recursion_limit);

// The worker body: one context, one host state, the document scripts, then
// the script.
model::Outcome run_here(const Inputs& inputs, const Installer& extra);

// run_shared with extra globals.
model::Outcome run_shared_with(std::string_view source, const model::Event& event, const model::DocInfo& doc,
                               model::SharedFields fields, const std::vector<std::string>& document_scripts,
                               std::uint64_t loop_limit, unsigned recursion_limit, const Installer& extra);

// An outcome for a run that never got to the script.
model::Outcome failed(const model::Event& event, std::string error);
// The same for a run the host could not carry out (host_failed set).
model::Outcome host_failed(const model::Event& event, std::string error);

}  // namespace quarn_js::run

namespace quarn_js::globals {
// The script-visible event object of a run.
JSObject* event_object(JSContext* cx, const model::Event& event);
// The "display" constants.
bool install_display(JSContext* cx, JS::HandleObject global);
}  // namespace quarn_js::globals
