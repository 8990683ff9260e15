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
#include <variant>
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
  std::optional<std::size_t> selected;  // the change chosen in the Compare view
  quarn_compare::Comparison comparison;
  std::vector<std::size_t> pages;  // the pages compared; empty for all
  std::vector<std::pair<std::size_t, quarn_compare::Rect>> visual;
  DocId old_doc{};
  DocId new_doc{};
  bool side_by_side = false;
  bool show_text = true;
  bool show_visual = true;
};

// What the Compare view asks for, at most one a frame: the control drawn
// last wins. The caller carries it out after the view has drawn.
namespace compare_action {
struct GoToDifference {
  std::size_t index = 0;
};
struct MarkAsComments {};
struct Report {};
struct Clear {};
struct SetLayout {
  bool side_by_side = false;
};
struct SetShow {
  bool text = true;
  bool visual = true;
};
}  // namespace compare_action
using CompareAction =
    std::variant<compare_action::GoToDifference, compare_action::MarkAsComments, compare_action::Report,
                 compare_action::Clear, compare_action::SetLayout, compare_action::SetShow>;

// The change list shows at most this many rows; the legend counts them all.
inline constexpr std::size_t kListedChanges = 2000;

// A change's row text, not translated: + "new", − "old", "old" → "new".
std::string change_text(const quarn_compare::Change& change);

// The Compare view's body for the active document: an invitation unless
// `state` compares that document, otherwise the legend, the show, layout
// and command rows and the list of changes.
std::optional<CompareAction> panel(weft_ui::tk::Ui& ui, const CompareState* state, DocId active);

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

// The name the report opens under, a new document with no file yet.
inline constexpr std::string_view kReportName = "Compare Report.pdf";

// The shades as the view's comparison shading, which its pages paint.
void set_shading(canvas::DocView& view, const std::vector<Shade>& shades);

}  // namespace quarn_desktop::workflows::compare_ui
