#pragma once
// The page-range field of a document view ("1-3, 5"), kept in step with the
// view's page selection both ways: a selection made elsewhere rewrites the
// field, and a committed text or a chosen preset replaces the selection.
// The texts are read and written by options/page_ranges.hpp.

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarn_desktop/options/page_ranges.hpp"

namespace weft_ui::tk {
class Ui;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::panels::page_selection_ui {

// Draws the body of the field's drop-down menu; the pages of the entry the
// user chose, none while nothing was chosen.
using MenuBody = std::function<std::optional<std::vector<std::size_t>>(weft_ui::tk::Ui&)>;

struct PageSelectionInput {
  std::string text;                  // as shown and edited
  std::optional<std::string> error;  // the last parse error, translated
  std::set<std::size_t> shown;       // the selection `text` was last written from

  // The field for one frame: follows outside changes, Escape, the field and
  // its menu button, the commit, and the error line under the row. The
  // selection changes only through `DocView::select_pages`.
  void show(weft_ui::tk::Ui& ui, canvas::DocView& view, std::size_t page_count, const MenuBody& menu);
};

}  // namespace quarn_desktop::panels::page_selection_ui
