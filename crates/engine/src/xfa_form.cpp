#include "quarn_engine/xfa_form.hpp"

#include <algorithm>

#include "quarn_engine/document.hpp"

namespace quarn_engine::xfa_form {

void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    if (std::find(warnings.begin(), warnings.end(), t) != warnings.end()) continue;
    if (warnings.size() < kMaxWarnings) warnings.push_back(t);
  }
}

void sync_xfa_state(document::Document& document) {
  if (!document.editor) return;
  auto layout = quarn_xfa::pdf::strip::existing_layout(document.editor->doc);
  auto removed = [](const std::string& w) { return w.starts_with("XFA removed: "); };
  if (!layout) {
    document.xfa_report.reset();
    document.xfa_template.reset();
    std::erase_if(document.xfa_warnings, [&](const std::string& w) { return !removed(w); });
    return;
  }
  if (!document.xfa_report) {
    std::erase_if(document.xfa_warnings, removed);
    if (!document.xfa_template && !document.scripts_stopped) document.xfa_template = xfa::template_(document.editor->doc);
  }
  document.xfa_report = std::move(*layout);
}

std::expected<std::vector<std::string>, std::string> xfa_sync_datasets(quarn_cos::document::Document&,
                                                                       const quarn_xfa::model::Template*,
                                                                       xfa::DataState&) {
  return std::vector<std::string>{std::string(kDataNotWritten)};
}

std::expected<void, std::string> xfa_redraw(quarn_cos::document::Document&) {
  return std::unexpected(std::string("redrawing the fields of a laid-out XFA form is not available in this build"));
}

}  // namespace quarn_engine::xfa_form
