#pragma once
// The page behind the paragraph and added-text editors, rendered without the
// text being edited, and the laid-out text shown over it until the page
// itself has been drawn again after the edit.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "quarn_desktop/canvas/background_renders.hpp"
#include "weft_ui/tk/fonts.hpp"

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
  std::shared_ptr<const weft_ui::tk::Galley> galley;
  // The text shown for one page until that page's new rendering arrives.
  std::shared_ptr<const weft_ui::tk::Galley> waiting_galley;
  std::optional<std::size_t> waiting_page;

  // A fresh rendering of `page` arrived: the interim picture of that page
  // is no longer needed and everything is dropped; other pages keep it.
  void page_received(std::size_t page);
};

}  // namespace quarn_desktop::tools::edit_text_ui::background
