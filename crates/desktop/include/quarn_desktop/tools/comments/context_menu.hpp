#pragma once
// The page's right-click menu while a comment is selected or a figure is
// being clicked out: editing, replying, status, colour, checkmark, copying,
// pasting, deleting and properties of the selected comment, saving or
// opening an attached file, and flattening. It changes no document: each
// item leaves a request in the comment view or the view's slots, or answers
// one action the canvas carries out after the frame.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::tools::comments::menu {

struct MenuFlags {
  bool comments_editable = false;
  bool comments_on_clipboard = false;
  bool document_editable = false;
};

// Whether this menu takes the place of the page menu: a polygon, polyline
// or cloud being clicked out, or a primary selection.
bool comment_menu_applies(const state::CommentView& view);

// "Remove checkmark" when the comment's latest reply that speaks of its
// checkmark says "Marked", else "Mark with checkmark".
std::string_view checkmark_item(std::span<const quarn_render::inspect::model::Annotation> records, std::size_t page,
                                std::size_t index);

// The status items in the order the menu shows them.
inline constexpr quarn_annot::types::ReviewState kStatusItems[] = {
    quarn_annot::types::ReviewState::None, quarn_annot::types::ReviewState::Accepted,
    quarn_annot::types::ReviewState::Cancelled, quarn_annot::types::ReviewState::Completed,
    quarn_annot::types::ReviewState::Rejected};
// A status's name in English, as the menus show it before translation.
std::string_view status_name(quarn_annot::types::ReviewState status);

// The menu's body for one frame inside the open popup `popup`; an item
// clicked closes it. `point` is where the right click landed.
std::optional<CanvasAction> context_menu(weft_ui::tk::Ui& ui, weft_ui::tk::Id popup, state::CommentView& view,
                                         canvas::ViewRequests& requests, const quarn_render::inspect::DocInfo& info,
                                         const quarn_engine::document::Document& document, const std::string& author,
                                         const MenuFlags& flags, std::optional<canvas::PagePoint> point);

// "Save attachment…" (and "Open in a new tab" for a PDF) of the comment's
// attached file, with a separator; nothing for a comment without one. The
// entry chosen gives what is to be done with the file, which the caller
// leaves for whoever carries it out after the frame has drawn.
std::optional<state::CommentAttachmentRequest> attachment_items(weft_ui::tk::Ui& ui, weft_ui::tk::Id popup,
                                                                const quarn_render::inspect::DocInfo& info,
                                                                std::size_t page, std::size_t index);

}  // namespace quarn_desktop::tools::comments::menu
