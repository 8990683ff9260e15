#pragma once
// The body of the Print dialog: the settings column, the sheet preview and
// the button row. Every control edits the draft in place; the two flags say
// which final button was pressed, and the frame acts on them after drawing.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "quarn_desktop/workflows/print_ui/draft.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::print_ui::print_dialog {

struct Document {
  std::span<const std::pair<double, double>> page_sizes;  // displayed, points, in page order
  std::span<const std::string> labels;                    // one per page
  // The page's picture for the preview, none while it is not drawn yet.
  std::function<std::optional<weft_ui::tk::TextureId>(std::size_t page)> thumbnail;
};

struct Buttons {
  bool confirmed = false;  // "Print" or "Save as PDF"
  bool cancelled = false;
  bool preferences = false;  // "Properties…": open the chosen printer's own settings
};

Buttons body(weft_ui::tk::Ui& ui, workflows::print_ui::draft::PrintDraft& draft, const Document& document);

}  // namespace quarn_desktop::workflows::print_ui::print_dialog
