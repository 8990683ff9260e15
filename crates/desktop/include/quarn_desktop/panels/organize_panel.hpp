#pragma once
// The pieces of the organise-mode panel of the Tools pane (its frame is
// `organize_panel::panel` in views.hpp): the header, the quick page
// selections, the page tool buttons, the Insert menu, and the list row and
// divider its sections are made of. The pieces only write the panel's
// outcome; the panel carries it out once everything is drawn.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/page_command.hpp"
#include "quarn_desktop/panels/page_selection_ui.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::panels::organize_panel {

namespace tk = weft_ui::tk;

// What the panel asks for in a frame; a later request replaces an earlier
// one (an edit waiting in the slot is dropped).
namespace action {
struct ApplyEdit {
  quarn_engine::edit::Edit edit;
};
// A page flow the document view opens: insert pages from a file, replace
// pages, extract pages, or the Split dialog.
struct Request {
  canvas::PageCommand::Kind kind = canvas::PageCommand::Kind::ExtractPages;
};
struct RunCommand {
  std::string id;
};
}  // namespace action
using PageAction = std::variant<action::ApplyEdit, action::Request, action::RunCommand>;

struct Outcome {
  std::optional<PageAction> action;
  bool back = false;   // "Back to all tools"
  bool close = false;  // "Close panel"
};

// The page-range field of the view's document. It lives in the toolkit's
// memory under the document's id, so every opened document starts with an
// empty field and nothing of it is saved.
page_selection_ui::PageSelectionInput& field_of(tk::Context& ctx, const canvas::DocView& view);

// The size of a blank page inserted after `anchor`: its page box before
// rotation, each side from 1 to 14,400 points; US Letter (612 × 792) when
// the summary has no such page or its box is not a finite size.
std::pair<double, double> blank_page_size(const quarn_render::inspect::DocInfo& info, std::size_t anchor);

// The presets of the page-range field's menu, in their order.
enum class Preset : std::uint8_t { All, Even, Odd, Landscape, Portrait, None };
// The pages a preset selects (as shown, after each page's rotation).
std::vector<std::size_t> preset_pages(const quarn_render::inspect::DocInfo& info, Preset preset);

// "Back to all tools", the title "Organize pages", "Close panel".
void header(tk::Ui& ui, const theme::Tokens& tokens, bool& back, bool& close);
// The six preset buttons; the pages of the one clicked.
std::optional<std::vector<std::size_t>> quick_selections(tk::Ui& ui, const quarn_render::inspect::DocInfo& info);
// Rotate left, rotate right, delete and extract for the target pages.
void page_tools(tk::Ui& ui, std::span<const std::size_t> targets, std::size_t page_count, Outcome& out);
// The Insert menu's entries; the blank page goes after `anchor`.
void insert_menu(tk::Ui& ui, const quarn_render::inspect::DocInfo& info, std::size_t anchor, Outcome& out);

// A list row over the full width, 34 points high, with a 17-point icon and
// its label; a planned row takes no clicks and says "Planned"; `menu` adds
// the small mark of a row that opens a menu.
tk::Response row(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label,
                 bool planned, bool menu);
// 6 points, a 1-point line across in `colour`, 6 points.
void divider(tk::Ui& ui, tk::Color32 colour);

}  // namespace quarn_desktop::panels::organize_panel
