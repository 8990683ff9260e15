#pragma once
// Comparing an older version of a document with the active one: the Compare
// Files dialog, the state a run leaves, and the shading of the differences
// that the document views paint over their pages.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_compare/compare.hpp"
#include "quarn_engine/doc_state.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_render::inspect {
struct DocInfo;
}

namespace quarn_desktop::workflows::compare_ui {

using quarn_engine::doc_state::DocId;

// A rectangle in the page's user space, its page and its colour.
struct Shade {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  std::size_t page = 0;
  std::array<std::uint8_t, 4> rgba{};
  bool operator==(const Shade&) const = default;
};

inline constexpr std::array<std::uint8_t, 4> kInserted{51, 191, 76, 255};
inline constexpr std::array<std::uint8_t, 4> kDeleted{229, 63, 63, 255};
inline constexpr std::array<std::uint8_t, 4> kReplaced{51, 114, 242, 255};
inline constexpr std::array<std::uint8_t, 4> kVisual{240, 140, 26, 255};

struct CompareState {
  quarn_compare::Comparison comparison;
  std::vector<std::size_t> pages;  // the pages compared; empty for all
  std::vector<std::pair<std::size_t, quarn_compare::Rect>> visual;
  DocId old_doc{};
  DocId new_doc{};
  std::uint8_t mode = 1;
  std::size_t selected = 0;
  bool side_by_side = false;
  bool show_text = true;
  bool show_visual = true;
};

// The dialog's choices, kept for the whole run of the program.
struct CompareDraft {
  std::optional<DocId> old_doc;
  std::string pages_text;
};

// A document open in another tab that may be the older version.
struct Candidate {
  DocId doc{};
  std::string name;
};

struct BodyResult {
  bool compare = false;
  bool cancel = false;
};
// One frame of the dialog: `candidates` are the other documents open,
// `new_name` and `page_count` the active one's.
BodyResult body(weft_ui::tk::Ui& ui, CompareDraft& draft, const std::vector<Candidate>& candidates,
                const std::string& new_name, std::size_t page_count, float text_size);

// The shades of one side: text changes (an insertion has nothing on the old
// side), then the visual regions no text shade already covers.
std::vector<Shade> shading(const CompareState& state, bool old_side);

// "The text is the same", "1 difference found", "{n} differences found".
std::string outcome_text(std::size_t differences);

// What the buttons under a comparison ask for: its differences added to the
// new document as comments, or its report opened as a new document.
enum class CompareCommand : std::uint8_t { Mark, Report };
// The row of those buttons; the one pressed this frame, if any.
std::optional<CompareCommand> command_row(weft_ui::tk::Ui& ui);

// The name the report opens under, a new document with no file yet.
inline constexpr std::string_view kReportName = "Compare Report.pdf";

// Paints the shades over the view's pages as they were laid out this frame.
void paint_shades(weft_ui::tk::Ui& ui, const canvas::DocView& view, const quarn_render::inspect::DocInfo& info,
                  const std::vector<Shade>& shades);

}  // namespace quarn_desktop::workflows::compare_ui
