#pragma once
// The navigation rail beside the document area: the side panels it can
// open, and in its foot the page field and count, view history and page
// stepping, the zoom field and buttons, fit, rotation, the page display
// menu and the button that docks the rail at the other edge. The rail
// keeps nothing of its own: it reads and changes the active view, the
// rail side flag and one command slot, which the caller runs after the
// rail has been drawn.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/panes/rail.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_render::inspect::model {
struct PageInfo;
}

namespace quarn_desktop::canvas {
struct DocView;
// As canvas/doc_view.hpp names it, without reading the view's header.
using PageInfo = quarn_render::inspect::model::PageInfo;
}  // namespace quarn_desktop::canvas

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::chrome {

namespace tk = weft_ui::tk;

// What the rail shows of the document besides its view.
struct RailDocument {
  // The document's pages, whose labels the page field shows (empty where a
  // page has none); held by the document for the frame, never copied, as a
  // long document would pay for every label each frame.
  std::span<const canvas::PageInfo> pages;
  std::size_t page_count = 0;
  bool has_comments = false;
  bool has_bookmarks = false;
  bool has_fields = false;
  bool has_layers = false;
  bool has_attachments = false;
  bool accessibility_result = false;  // a check result is held for this document
  bool hide_images = false;
  bool hide_text = false;
};

// What the rail shows of an open document.
RailDocument rail_document(const quarn_engine::document::Document& document);

struct RailResult {
  std::optional<weft_ui::panes::rail::RailRequest<state::RightPanel>> request;
  std::optional<state::RightPanel> focused;
};

// The rail at the edge `rail_right` names (set: right), `selected` drawn as
// the shown view. A command the page display menu chose is left in
// `command`.
RailResult right_rail(tk::Ui& ui, canvas::DocView& view, const theme::Tokens& tokens,
                      const RailDocument& document, bool& rail_right, std::optional<std::string>& command,
                      std::optional<state::RightPanel> selected = std::nullopt);

// A 42 × 22 text field inside a 1-point outlined, filled box of radius 5.
tk::Response rail_field(tk::Ui& ui, tk::Color32 outline, tk::Color32 fill, tk::TextEdit field);

// Asks the page field of `doc` to select its whole text in the next frame
// it holds the keyboard (the page-field command; a click places the cursor).
void select_page_field(tk::Context& ctx, quarn_engine::doc_state::DocId doc);

// Drops what is being typed in the page field of `doc`: the field lets the
// keyboard go without going anywhere, and from the next frame shows the
// current page again. Panning the pages calls it, as the typed number no
// longer answers the page in view.
void abandon_page_field(tk::Context& ctx, quarn_engine::doc_state::DocId doc);

// ---- What the controls do ----

// The count beside the page field: "iv/120" while the current page has a
// label other than its number, else "120".
std::string page_count_text(const canvas::DocView& view, std::span<const std::string> labels);
// The page field's text: the current page's label, or its number.
std::string page_field_text(const canvas::DocView& view, std::span<const std::string> labels);
// The zoom field's text: the zoom as a whole percentage ("125%").
std::string zoom_field_text(const canvas::DocView& view);

// A typed page label or number, then the field shows the current page
// again; whether the text was taken.
bool enter_page_text(canvas::DocView& view, std::string_view text, std::span<const std::string> labels);
// A typed percentage applied about the centre of the page view; whether it
// was taken (a rejected text changes nothing).
bool enter_zoom_text(canvas::DocView& view, std::string_view text);

// Fit page from fit width, else fit width; the view returns to the top of
// its page.
void toggle_fit(canvas::DocView& view);
// A quarter turn clockwise of the view only.
void rotate_view(canvas::DocView& view);
// Zoom 1 about the centre of the page view.
void actual_size(canvas::DocView& view);
// Fit page, back at the top of the current page.
void zoom_to_page_level(canvas::DocView& view);

}  // namespace quarn_desktop::chrome
