#include "quarn_engine/xfa_form.hpp"

#include <algorithm>

namespace quarn_engine::xfa_form {

void note_warnings(std::vector<std::string>& warnings, const std::vector<std::string>& texts) {
  for (const auto& t : texts) {
    if (warnings.size() >= kMaxWarnings) return;
    if (std::find(warnings.begin(), warnings.end(), t) == warnings.end()) warnings.push_back(t);
  }
}

void sync_xfa_state(document::Document&) {}

}  // namespace quarn_engine::xfa_form
