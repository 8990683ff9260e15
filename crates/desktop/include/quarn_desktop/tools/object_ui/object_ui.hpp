#pragma once
// The edit-text tool's object selection. The object tool is not part of this
// build: the selection stays empty and nothing resolves it across edits.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace quarn_desktop::tools::object_ui {

struct ObjectSelection {
  std::optional<std::uint64_t> revision;
  std::optional<std::size_t> page;
};

}  // namespace quarn_desktop::tools::object_ui
