#pragma once
// The content tool: text boxes and pictures the program added to pages,
// hit, dragged and resized on screen, and the text box being typed (the
// draft), which finishing turns into at most one edit: "Add text", "Edit
// content" or "Delete content".

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/content.hpp"
#include "quarn_edit/added/types.hpp"
#include "quarn_engine/edit.hpp"

namespace weft_ui::tk {
class Context;
class Ui;
}

namespace quarn_desktop::tools::content_ui {

using quarn_edit::added::types::Added;
using quarn_edit::added::types::AddedText;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;
using tool_states::content::PageRect;
using Pages = std::vector<canvas::xform::PageInfo>;

using tool_states::content::ContentView;
using tool_states::content::ExistingBox;
using tool_states::content::NewBox;
using tool_states::content::TextDraft;

// Whether finishing must wait: the draft holds a character its font
// can't draw (the draft is then marked blocked).
bool hold_blocked(ContentView& view);
// Takes the draft out and finishes it.
std::optional<quarn_engine::edit::Edit> finish_draft(ContentView& view, const std::vector<Added>& items);

// The items of one page with their index among that page's items.
std::vector<std::pair<std::size_t, const Added*>> on_page(const std::vector<Added>& items, std::size_t page);

// A page rectangle on screen and a screen point back in page points; none
// for a page the list lacks.
std::optional<Rect> screen_rect(const canvas::xform::PageXform& xf, const Pages& pages, std::size_t page,
                                const PageRect& rect);
std::optional<std::pair<double, double>> to_display(const canvas::xform::PageXform& xf, const Pages& pages,
                                                    std::size_t page, Vec2 point);
// Whether the point is on (or within 2 points of) an added text box.
bool hits_added(const canvas::xform::PageXform& xf, const Pages& pages, std::size_t page,
                const std::vector<Added>& items, Vec2 point);

// The rectangle after a drag: `horizontal` 0 right edge, 1 left edge, 2
// the whole rectangle; `vertical` 0 bottom edge, 1 top edge.
Rect dragged(Rect rect, std::uint8_t horizontal, std::uint8_t vertical, Vec2 offset, bool keep_proportions);
// The corner of a selected box a press at `point` takes, as the
// (horizontal, vertical) of `dragged`: the first within 6 points of it in
// the order top-left, top-right, bottom-left, bottom-right; none when the
// press is farther from every corner.
std::optional<std::pair<std::uint8_t, std::uint8_t>> corner_at(Rect rect, Vec2 point);

// The draft's box fitted to its text: an existing box still holding its
// first text keeps its rectangle; otherwise the box widens to the text
// (the wider of its own measure and `measured`, the editor's width in page
// points, plus 2), never narrower than it is and never past the page's
// right edge (at least 1 point wide), and takes the height of its lines.
PageRect fitted_box(const TextDraft& draft, double measured, double page_width);
// Where the editor of a box sits across it: 0 at its left, 0.5 centred, 1
// at its right, when every line has that alignment; 0 when they differ.
float editor_anchor(const TextDraft& draft);

// The first character of the draft its font can't draw. `check` stands in
// for the added-content layout's own test.
using UndrawableCheck = std::function<std::optional<char32_t>(const AddedText&)>;
std::optional<char32_t> undrawable(const TextDraft& draft, const ContentView& view, const UndrawableCheck& check = {});
using tool_states::content::undrawable_message;

// The tool's hint line, in the colour given.
void hint(weft_ui::tk::Ui& ui, weft_ui::tk::Color32 colour);

// The format new text boxes get, kept while the program runs (in the
// toolkit's memory, which lives as long); the plain style until changed.
AddedText new_box_format(const weft_ui::tk::Context& ctx);
void set_new_box_format(weft_ui::tk::Context& ctx, const AddedText& style);

// The edit the draft makes, if any.
std::optional<quarn_engine::edit::Edit> finish(ContentView& view, TextDraft draft, const std::vector<Added>& items);

}  // namespace quarn_desktop::tools::content_ui
