#include "quarn_engine/js.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "quarn_forms/scripts.hpp"
#include "quarn_js/format.hpp"
#include "quarn_js/run.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/case_map.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_engine::js {

namespace {

using quarn_forms::Field;
using quarn_forms::FieldKind;
using quarn_forms::scripting::FieldChange;
using quarn_forms::scripting::FieldDisplay;
using quarn_forms::scripting::FieldEvent;
using quarn_forms::scripting::ScriptResult;
using quarn_js::model::FieldState;

constexpr std::string_view kSaveAsLine =
    "A field script asked to save the document as a new file; only a button may open Save As";
constexpr std::string_view kPanelLine =
    "A field script asked to show a side panel; only a button may show a side panel";

bool contains(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// The numbers scripts know the kinds by, which are not the form library's
// enumeration order.
std::uint8_t script_kind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
      return 0;
    case FieldKind::CheckBox:
      return 1;
    case FieldKind::Radio:
      return 2;
    case FieldKind::Combo:
      return 3;
    case FieldKind::List:
      return 4;
    case FieldKind::PushButton:
      return 5;
    case FieldKind::Signature:
      return 6;
  }
  return 0;
}

// Info keys are names: their bytes read as UTF-8, then lower-cased the way
// scripts look them up (info.title).
std::string info_key(std::string_view bytes) {
  return quarn_platform::utf8::lower(bytes);
}

std::vector<std::pair<std::string, std::string>> info_pairs(const quarn_cos::document::Document& document) {
  std::vector<std::pair<std::string, std::string>> pairs;
  const auto* entry = document.trailer.get("Info");
  if (!entry) return pairs;
  auto info = document.resolve(*entry);
  const auto* dict = info ? info->as_dict() : nullptr;
  if (!dict) return pairs;
  for (const auto& [key, value] : dict->entries()) {
    auto resolved = document.resolve(value);
    const auto* text = resolved ? resolved->as_string() : nullptr;
    if (text) pairs.emplace_back(info_key(key), text->to_text());
  }
  return pairs;
}

// A real flag value counts when it is finite and whole; larger magnitudes
// saturate.
std::optional<std::int64_t> flag_number(const quarn_cos::object::Object& value) {
  using Kind = quarn_cos::object::Object::Kind;
  if (value.kind() == Kind::Integer) return value.as_int();
  if (value.kind() != Kind::Real) return std::nullopt;
  auto real = value.as_f64();
  if (!real || !std::isfinite(*real) || std::trunc(*real) != *real) return std::nullopt;
  constexpr double kTop = 9223372036854775807.0;
  if (*real >= kTop) return std::numeric_limits<std::int64_t>::max();
  if (*real <= -kTop) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(*real);
}

ScriptResult unchanged(std::string_view value) {
  return ScriptResult{.value = std::string(value), .changes = {}, .message = std::nullopt, .accepted = true};
}

}  // namespace

void JsOutput::append(JsOutput other) {
  for (auto& m : other.messages) messages.push_back(std::move(m));
  for (auto& c : other.console) console.push_back(std::move(c));
  for (auto& r : other.requests) requests.push_back(std::move(r));
  for (auto& e : other.errors) {
    auto seen = std::find(other.seen_script_errors.begin(), other.seen_script_errors.end(), e);
    if (seen == other.seen_script_errors.end()) {
      errors.push_back(std::move(e));
      continue;
    }
    other.seen_script_errors.erase(seen);
    if (contains(seen_script_errors, e)) continue;
    seen_script_errors.push_back(e);
    errors.push_back(std::move(e));
  }
  for (auto& n : other.notes) {
    if (!contains(notes, n)) notes.push_back(std::move(n));
  }
}

FieldState field_state_with_display(const Field& field, std::uint32_t display) {
  FieldState state;
  if (field.max_len && *field.max_len > 0) state.char_limit = static_cast<std::uint64_t>(*field.max_len);
  state.name = field.name;
  state.values = field.values;
  state.defaults = field.defaults;
  if (field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio) {
    for (const auto& w : field.widgets) {
      if (w.on_state) state.items.emplace_back(*w.on_state, *w.on_state);
    }
  } else {
    state.items = field.options;
  }
  state.display = display;
  state.readonly = field.read_only();
  state.required = field.required();
  state.kind = script_kind(field.kind);
  return state;
}

std::uint32_t display(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef first_widget,
                      bool has_widgets) {
  if (!has_widgets) return 0;
  std::int64_t flags = 4;
  auto widget = document.get(first_widget);
  const auto* dict = widget ? widget->as_dict() : nullptr;
  if (dict) {
    if (const auto* f = dict->get("F")) flags = flag_number(*f).value_or(4);
  }
  const auto low = static_cast<std::uint8_t>(static_cast<std::uint64_t>(flags) & 0xFF);
  if (low & 2) return 1;
  if (low & 32) return 3;
  if (low & 4) return 0;
  return 2;
}

std::vector<FieldChange> changes(const std::vector<FieldState>& given,
                                 const std::vector<FieldState>& changed) {
  std::vector<FieldChange> out;
  if (changed.empty()) return out;
  std::unordered_map<std::string_view, const FieldState*> by_name;
  for (const auto& s : given) by_name.emplace(s.name, &s);
  for (const auto& now : changed) {
    auto found = by_name.find(now.name);
    if (found == by_name.end()) continue;
    const FieldState& before = *found->second;
    FieldChange change{.name = now.name};
    bool differs = false;
    if (now.values != before.values) {
      change.value = now.values;
      differs = true;
    }
    // The host keeps display within the four script values.
    if (now.display != before.display && now.display <= 3) {
      change.display = static_cast<FieldDisplay>(now.display);
      differs = true;
    }
    if (now.readonly != before.readonly) {
      change.read_only = now.readonly;
      differs = true;
    }
    if (now.required != before.required) {
      change.required = now.required;
      differs = true;
    }
    if (differs) out.push_back(std::move(change));
  }
  return out;
}

JsRunner::JsRunner(const quarn_cos::document::Document& document, std::string file_name)
    : document_(document) {
  doc_info_.file_name = std::move(file_name);
  doc_info_.info = info_pairs(document);
  doc_info_.page_count = quarn_model::pages(document).size();
  doc_info_.page = 0;
  auto shape = quarn_xfa::pdf::strip::xfa_shape(document);
  doc_info_.xfa = shape.has_value();
  // A laid-out XFA form runs its own scripts; the container's document
  // scripts belong to the form it replaced.
  const bool laid_out = shape && quarn_xfa::pdf::strip::existing_layout(document).has_value();
  if (!laid_out) {
    const auto read = quarn_forms::scripting::document_scripts_named(document);
    scripts_ = quarn_forms::scripting::document_scripts(read);
    // The scripts that were read still run; what was not is said once.
    for (const auto& part : read.unread) output_.notes.push_back(fmt::format("Document scripts: {}.", part));
  }
}

std::uint32_t JsRunner::cached_display(const Field& field) const {
  if (field.widgets.empty()) return 0;
  const auto ref = field.widgets.front().object;
  if (auto hit = display_cache_.find(ref); hit != display_cache_.end()) return hit->second;
  const auto value = display(document_, ref, true);
  display_cache_.emplace(ref, value);
  return value;
}

std::optional<ScriptResult> JsRunner::run_logged(FieldEvent event, std::string_view source,
                                                 std::string_view target, std::string_view value,
                                                 const std::vector<Field>& fields, bool log) const {
  auto states = std::make_shared<quarn_js::model::Fields>();
  states->reserve(fields.size());
  for (const auto& f : fields) states->push_back(field_state_with_display(f, cached_display(f)));
  auto ev = quarn_js::model::Event::field(std::string(quarn_forms::scripting::event_name(event)),
                                          std::string(target), std::string(value));
  auto outcome =
      quarn_js::run::run_shared(source, ev, doc_info_, states, scripts_, kLoopLimit, kRecursionLimit);

  if (log) {
    for (const auto& m : outcome.messages) output_.messages.push_back(m);
    for (const auto& c : outcome.console) output_.console.push_back(c);
    for (const auto& r : outcome.requests) {
      if (std::holds_alternative<quarn_js::model::request::SaveAs>(r)) {
        output_.console.emplace_back(kSaveAsLine);
      } else if (std::holds_alternative<quarn_js::model::request::ShowPanel>(r)) {
        output_.console.emplace_back(kPanelLine);
      } else {
        output_.requests.push_back(r);
      }
    }
    if (outcome.error) output_.errors.push_back(*outcome.error);
    for (const auto& e : outcome.script_errors) {
      if (contains(output_.seen_script_errors, e)) continue;
      output_.seen_script_errors.push_back(e);
      output_.errors.push_back(e);
    }
  }

  if (outcome.error) return std::nullopt;
  ScriptResult result;
  result.value = std::move(outcome.value);
  result.changes = changes(*states, outcome.changes);
  if (!outcome.rc && !outcome.messages.empty()) result.message = outcome.messages.back().text;
  result.accepted = outcome.rc;
  return result;
}

ScriptResult JsRunner::run(FieldEvent event, std::string_view script, const Field& field,
                           std::string_view value, const std::vector<Field>& fields) const {
  auto ran = run_logged(event, script, field.name, value, fields, true);
  return ran ? std::move(*ran) : unchanged(value);
}

std::optional<ScriptResult> JsRunner::rerun_with_english_dates(FieldEvent event, std::string_view script,
                                                               const Field& field, std::string_view value,
                                                               const std::vector<Field>& fields) const {
  quarn_js::format::Restore english(true);
  return run_logged(event, script, field.name, value, fields, false);
}

JsOutput JsRunner::take_output() {
  return std::exchange(output_, JsOutput{});
}

}  // namespace quarn_engine::js
