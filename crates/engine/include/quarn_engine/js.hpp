#pragma once
// The document's JavaScript runner: the form library's script host, running
// field event scripts through the script run frame on a snapshot of the
// form, and the script output collected for the user.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object_ref.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/scripting/field_change.hpp"
#include "quarn_forms/scripting/scripts.hpp"
#include "quarn_js/model.hpp"

namespace quarn_engine::js {

// Every field script run limits loops and calls to this many steps and the
// call depth to this many levels.
inline constexpr std::uint64_t kLoopLimit = 1'000'000;
inline constexpr unsigned kRecursionLimit = 256;

// What scripts said and asked for, kept until the user interface takes it.
struct JsOutput {
  std::vector<quarn_js::model::Message> messages;
  std::vector<std::string> console;
  std::vector<quarn_js::model::Request> requests;
  // Errors that ended runs, and the first report of each failing document
  // script.
  std::vector<std::string> errors;
  // The document-script errors already reported through `errors`.
  std::vector<std::string> seen_script_errors;
  // The engine's own notes on the form's scripts (an XFA form kept, scripts
  // stopped), each once.
  std::vector<std::string> notes;

  // Moves `other`'s entries to the end of these lists. A document-script
  // error already reported here is not reported again; every error that
  // ended a run is.
  void append(JsOutput other);
};

// A field as a script sees it, with the display value of its widgets.
quarn_js::model::FieldState field_state_with_display(const quarn_forms::Field& field, std::uint32_t display);

// The script display value (visible 0, hidden 1, noPrint 2, noView 3) of a
// field, read from its first widget's annotation flags; unreadable flags
// count as Print alone.
std::uint32_t display(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef first_widget,
                      bool has_widgets);

// The field changes that take the `given` states to the `changed` ones:
// values, display, read-only and required only; colours are never carried
// back.
std::vector<quarn_forms::scripting::FieldChange> changes(
    const std::vector<quarn_js::model::FieldState>& given,
    const std::vector<quarn_js::model::FieldState>& changed);

// Built from one state of a document and dropped after the operation that
// built it; used on one thread at a time. The script host interface is
// const, so the output and the display cache are kept as mutable state.
class JsRunner final : public quarn_forms::scripting::Scripts {
 public:
  JsRunner(const quarn_cos::document::Document& document, std::string file_name);

  quarn_forms::scripting::ScriptResult run(quarn_forms::scripting::FieldEvent event, std::string_view script,
                                           const quarn_forms::Field& field, std::string_view value,
                                           const std::vector<quarn_forms::Field>& fields) const override;
  std::optional<quarn_forms::scripting::ScriptResult> rerun_with_english_dates(
      quarn_forms::scripting::FieldEvent event, std::string_view script, const quarn_forms::Field& field,
      std::string_view value, const std::vector<quarn_forms::Field>& fields) const override;

  // One run of a field script; nothing when it ended with an error. With
  // `log` set, what it said and asked for goes into the output.
  std::optional<quarn_forms::scripting::ScriptResult> run_logged(
      quarn_forms::scripting::FieldEvent event, std::string_view source, std::string_view target,
      std::string_view value, const std::vector<quarn_forms::Field>& fields, bool log) const;

  const quarn_js::model::DocInfo& doc_info() const { return doc_info_; }
  // The document-level script sources, in document order.
  const std::vector<std::string>& scripts() const { return scripts_; }
  const JsOutput& output() const { return output_; }
  // The output collected so far, taken out of the runner.
  JsOutput take_output();

 private:
  std::uint32_t cached_display(const quarn_forms::Field& field) const;

  quarn_js::model::DocInfo doc_info_;
  std::vector<std::string> scripts_;
  mutable JsOutput output_;
  quarn_cos::document::Document document_;
  mutable std::unordered_map<quarn_cos::object::ObjRef, std::uint32_t> display_cache_;
};

}  // namespace quarn_engine::js
