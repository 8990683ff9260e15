// Running a script a person started (the JavaScript console, a button, an
// action step, the automation tool) against a snapshot of the form. What
// the script changed in fields and the form resets it asked for become one
// undo step; everything else it said or asked for goes back to the caller.

#include <algorithm>
#include <chrono>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/object.hpp"
#include "document_access.hpp"
#include "quarn_engine/js.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_js/run.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::session {

namespace {

using quarn_js::model::Outcome;

constexpr std::string_view kTurnedOff = "JavaScript is turned off (Preferences ▸ JavaScript)";

// The full names of the fields a reset of `names` clears: each field whose
// name is one of them or lies below one, in form order, each once.
std::vector<std::string> reset_names(const std::vector<quarn_forms::Field>& fields,
                                     const std::vector<std::string>& names) {
  std::vector<std::string> out;
  for (const auto& f : fields) {
    const bool hit = std::any_of(names.begin(), names.end(), [&](const std::string& n) {
      return f.name == n || (f.name.size() > n.size() && f.name.starts_with(n) && f.name[n.size()] == '.');
    });
    if (hit && std::find(out.begin(), out.end(), f.name) == out.end()) out.push_back(f.name);
  }
  return out;
}

// The XFA node path a button stands for, when its field dictionary records one.
std::optional<std::string> som_of(const quarn_cos::document::Document& copy,
                                  const quarn_forms::Field& field) {
  auto object = copy.get(field.object);
  const auto* dict = object ? object->as_dict() : nullptr;
  if (!dict) return std::nullopt;
  const auto* som = dict->get("TQSom");
  const auto* text = som ? som->as_string() : nullptr;
  if (!text) return std::nullopt;
  return text->to_text();
}

// A button of an XFA form runs the form's own click script, through its
// edit, when its node has one; none means the AcroForm source runs instead.
std::optional<std::expected<Outcome, EditError>> xfa_click(Session& session, DocId id,
                                                           const quarn_cos::document::Document& copy,
                                                           std::string_view field_name) {
  const auto* doc = session.get(id);
  if (!doc || !doc->xfa_template()) return std::nullopt;
  const auto fields = quarn_forms::read::fields(copy);
  auto field =
      std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == field_name; });
  if (field == fields.end()) return std::nullopt;
  auto path = som_of(copy, *field);
  if (!path) return std::nullopt;
  const auto data = quarn_xfa::script::data_of(copy);
  const auto live = quarn_xfa::script::form_tree(*doc->xfa_template(), data ? &*data : nullptr,
                                                 quarn_xfa::script::overrides(copy));
  const bool has_click = std::any_of(live.events.begin(), live.events.end(), [&](const auto& event) {
    return event.som == *path && event.activity == "click";
  });
  if (!has_click) return std::nullopt;

  // Only what this click adds is answered: output collected earlier stays
  // with the document for its own reader.
  auto earlier = session.take_js_output(id);
  auto applied = session.apply(id, edit::Edit{edit::RunFormScript{*path, "click"}});
  auto added = session.take_js_output(id);
  if (auto* d = session.get_mut(id)) DocumentAccess::js_output(*d) = std::move(earlier);
  if (!applied) return std::unexpected(applied.error());
  Outcome outcome;
  outcome.messages = std::move(added.messages);
  outcome.console = std::move(added.console);
  outcome.requests = std::move(added.requests);
  if (!added.errors.empty()) outcome.error = added.errors.front();
  outcome.rc = true;
  return outcome;
}

}  // namespace

std::expected<Outcome, EditError> Session::run_javascript(DocId id, std::string_view source,
                                                          std::optional<std::string_view> field) {
  if (scripts_off) return std::unexpected(EditError::failed(std::string(kTurnedOff)));
  const auto* doc = get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  if (!doc->editor_) return std::unexpected(EditError::read_only(doc->read_only_reason_.value_or("")));
  const auto copy = doc->editor_->doc.clone();
  const std::string file_name = doc->name_;

  if (field) {
    if (auto clicked = xfa_click(*this, id, copy, *field)) return std::move(*clicked);
  }

  const js::JsRunner runner(copy, file_name);
  const auto fields = quarn_forms::read::fields(copy);
  std::vector<quarn_js::model::FieldState> states;
  states.reserve(fields.size());
  for (const auto& f : fields) {
    const bool has_widgets = !f.widgets.empty();
    const auto display = js::display(copy, has_widgets ? f.widgets.front().object : f.object, has_widgets);
    states.push_back(js::field_state_with_display(f, display));
  }
  auto event = field ? quarn_js::model::Event::field("Mouse Up", std::string(*field), {})
                     : quarn_js::model::Event::doc("Console");
  auto outcome = quarn_js::run::run(source, event, runner.doc_info(), states, runner.scripts(),
                                    js::kLoopLimit, js::kRecursionLimit);

  std::vector<edit::Edit> edits;
  if (auto changed = js::changes(states, outcome.changes); !changed.empty()) {
    edits.emplace_back(edit::ApplyScriptChanges{std::move(changed)});
  }
  std::vector<quarn_js::model::Request> kept;
  for (auto& request : outcome.requests) {
    const auto* reset = std::get_if<quarn_js::model::request::ResetForm>(&request);
    if (!reset) {
      kept.push_back(std::move(request));
      continue;
    }
    edit::ClearForm clear;
    if (!reset->names.empty()) clear.names = reset_names(fields, reset->names);
    edits.emplace_back(std::move(clear));
  }
  outcome.requests = std::move(kept);

  // What the script changed before an error stays: the step is applied
  // whether or not the run completed.
  if (!edits.empty()) {
    auto applied = apply(id, edit::Edit{edit::Batch{"Run JavaScript", std::move(edits)}});
    if (!applied) return std::unexpected(applied.error());
  }
  return outcome;
}

js::JsOutput Session::take_js_output(DocId id) {
  auto* doc = get_mut(id);
  if (!doc) return {};
  return std::exchange(doc->js_output_, js::JsOutput{});
}

}  // namespace quarn_engine::session
