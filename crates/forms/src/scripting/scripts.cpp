#include "quarn_forms/scripting/scripts.hpp"

namespace quarn_forms::scripting {

std::int64_t display_flags(FieldDisplay display) {
  constexpr std::int64_t kHidden = 2, kPrint = 4, kNoView = 32;
  switch (display) {
    case FieldDisplay::Visible: return kPrint;
    case FieldDisplay::Hidden: return kHidden | kPrint;
    case FieldDisplay::NoPrint: return 0;
    case FieldDisplay::NoView: return kNoView | kPrint;
  }
  return kPrint;
}

std::string_view event_name(FieldEvent event) {
  switch (event) {
    case FieldEvent::Keystroke: return "Keystroke";
    case FieldEvent::Validate: return "Validate";
    case FieldEvent::Calculate: return "Calculate";
    case FieldEvent::Format: return "Format";
  }
  return "Keystroke";
}

std::optional<ScriptResult> Scripts::rerun_with_english_dates(FieldEvent, std::string_view, const Field&,
                                                              std::string_view, const std::vector<Field>&) const {
  return std::nullopt;
}

ScriptResult NoScripts::run(FieldEvent, std::string_view, const Field&, std::string_view value,
                            const std::vector<Field>&) const {
  return ScriptResult{std::string(value), {}, std::nullopt, true};
}

}  // namespace quarn_forms::scripting
