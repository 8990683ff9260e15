#pragma once
// Action steps and the built-in actions: an action is a named list of steps
// run in order on one document. Each step that changes the document is one
// undoable edit applied through the session; a step writes what it did into
// the run's log, which the caller owns (lines are only ever appended).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::actions {

// In declaration order; stored actions name them by their identifiers.
enum class StepKind : std::uint8_t {
  RecognizeText,
  ReduceFileSize,
  RemoveHiddenInformation,
  Sanitize,
  FlattenComments,
  FlattenFields,
  AddWatermark,
  AddFooter,
  AddHeader,
  SetTitle,
  DetectFormFields,
  RunJavascript,
};

struct Step {
  StepKind kind = StepKind::RecognizeText;
  // The watermark, footer or header text, the title or the script; always
  // empty for the kinds that carry none.
  std::string text;

  // Whether the kind carries a text.
  static bool has_text(StepKind kind);
  // "recognize_text", "add_footer", ...
  static std::string_view id(StepKind kind);
  // The label written into the log: "Recognize text", "Add footer", ...
  static std::string_view label(StepKind kind);
  std::string_view id() const { return id(kind); }
  std::string_view label() const { return label(kind); }

  // One step of every kind, text kinds with an empty text; the header
  // comes before the footer here.
  static std::vector<Step> all();
  // The step of that exact identifier (case-sensitive), the text attached
  // as given when the kind carries one; none for an unknown identifier.
  static std::optional<Step> from_id(std::string_view id, std::string_view text);

  bool operator==(const Step&) const = default;
};

struct Action {
  std::string name;
  std::string description;
  std::vector<Step> steps;
  bool builtin = false;
  bool operator==(const Action&) const = default;
};

// The five built-in actions.
std::vector<Action> builtin();

// Carries the step out on the document: nothing when the document keeps its
// identifier, or its new identifier after reduce_file_size, which replaces
// the document (the old identifier then names nothing).
std::expected<std::optional<doc_state::DocId>, error::EditError> apply_step(session::Session& session,
                                                                           doc_state::DocId id, const Step& step,
                                                                           std::vector<std::string>& log);

}  // namespace quarn_engine::actions
