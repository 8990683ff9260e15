#pragma once
// The form-preparation selection of a view. The preparation tool is not part
// of this build: nothing fills these fields yet, so the field menu never
// shows and the canvas keeps nothing in step with them.

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarn_desktop::tools::prepare {

// A field's full name with the index of one of its widgets.
using FieldWidget = std::pair<std::string, std::size_t>;

struct PrepareView {
  std::optional<FieldWidget> primary;
  std::vector<FieldWidget> selected;
  // The field count just before the tool makes a field or adds a widget.
  std::optional<std::size_t> pending_new_field;
};

}  // namespace quarn_desktop::tools::prepare
