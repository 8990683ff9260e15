#pragma once
// The page behind the paragraph and added-text editors, rendered without the
// text being edited. The editors are not part of this build; nothing makes
// a target yet.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/canvas/background_renders.hpp"

namespace quarn_desktop::tools::edit_text_ui::background {

struct Target {
  std::uint64_t generation = 0;
  std::size_t page = 0;
  std::uint64_t id = 0;  // block id (paragraph) or unit id (added text)
  std::uint8_t kind = 0;  // 0 paragraph editing, 1 added text
  bool operator==(const Target&) const = default;
};

struct TextBackground {
  std::optional<Target> target;
  canvas::background::PreviewRender render{"text-editor-background"};
};

}  // namespace quarn_desktop::tools::edit_text_ui::background
