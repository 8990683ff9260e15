#pragma once
// The page-range field of a document view ("1-3, 5"), kept in step with the
// view's page selection both ways: a selection made elsewhere rewrites the
// field, and a committed text or a chosen preset replaces the selection.
// Also the reader of such texts (the view option "select" uses it too) and
// the writer that folds a selection back into one.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_print/error.hpp"

namespace weft_ui::tk {
class Ui;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::panels::page_selection_ui {

// A longer text is refused before it is read, quoting only its beginning.
inline constexpr std::size_t kMaxTextBytes = 16384;
inline constexpr std::size_t kQuotedChars = 80;
// Pages a whole text may name, repeats counted.
inline constexpr std::uint64_t kPageBudget = 1'000'000;

// Page numbers and ranges from 1, separated by "," or ";": the distinct
// 0-based indices in ascending order, or the first fault found. A blank
// text names no page (an empty list).
std::expected<std::vector<std::size_t>, quarn_print::PrintError> parse(std::string_view text,
                                                                      std::size_t page_count);

// The set as runs: {0, 1, 2, 4} gives "1-3, 5"; the empty set "".
std::string formatted(const std::set<std::size_t>& pages);

// The longest start of `text` of at most `max_bytes` bytes that does not
// end inside a UTF-8 sequence.
std::string_view cut_to_bytes(std::string_view text, std::size_t max_bytes);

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
