#pragma once
// The content tool's frame on one page: added items are outlined, selected
// and dragged; a click on empty page (with the Add text tool) starts a text
// box and a double click on an added text box opens it; the box being
// typed is drawn over the pages as a text field with its ✓ and ✗ buttons.
// Finishing queues at most one edit on the view.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::content_ui {

struct ContentInput {
  const weft_ui::tk::Response* response = nullptr;
  canvas::xform::PageXform xf;
  const canvas::xform::DocInfo* info = nullptr;
  std::size_t page = 0;
  std::optional<Vec2> pointer;
  std::optional<Vec2> press_origin;
  bool primary_down = false;
  bool interact = false;
  bool start_boxes = false;  // a click on empty page starts a text box
  // The page router gave the press to something else (a handle of a page
  // image, the object selection): no drag starts from it.
  bool press_elsewhere = false;
  // Added pictures are shown, selected and dragged here; with Edit text the
  // page images' input has them instead.
  bool pictures = true;
  // A click on a text box opens it for typing (the text tools); otherwise
  // it takes a double click.
  bool open_on_click = false;
  std::shared_ptr<const quarn_cos::Contents> text_box_font;  // the font new boxes start in
  const std::vector<Added>* items = nullptr;
  const quarn_engine::document::Document* document = nullptr;  // for the page without the edited box
  // The frame's render scale (device pixels per view unit), which the
  // previews behind an edited or moved item are rendered at, at most.
  float render_scale = 1.0f;
};

// Whether a drag of an added item is under way (set `cancel_drag` of the
// view's content state to let it go).
bool dragging_item(const weft_ui::tk::Context& ctx);

// The layout job of a text box's text: one section in the font, colour and
// letter spacing, wrapped at `wrap_width` less the spacing (so the spacing
// after a row's last character does not break the row), left-aligned.
weft_ui::tk::LayoutJob spaced_job(std::string_view text, const weft_ui::tk::FontId& font, weft_ui::tk::Color32 colour,
                                  float letter_spacing, float wrap_width);

// The text of a text box laid out as the page shows it: as one job while
// every line keeps a left (or justified) box alignment, otherwise line by
// line, each row shifted within the wrap width to its line's alignment (a
// line without one of its own takes the box's).
std::shared_ptr<const weft_ui::tk::Galley> lay_out_text(const weft_ui::tk::Context& ctx, std::string_view text,
                                                        const quarn_edit::added::types::AddedText& look,
                                                        const weft_ui::tk::FontId& font, weft_ui::tk::Color32 colour,
                                                        float letter_spacing, float wrap_width);

// The mesh that shows the item alone (rendered on a whole page) at `to`:
// the corners of `to` grown by one point, their texture coordinates those
// of `from` grown by one point on the page as drawn by `xf`, turned back to
// the page's own orientation. `from` and `to` are screen rectangles.
canvas::xform::Quad moved_item_quad(const canvas::xform::PageXform& xf, Rect from, Rect to);
// Where an item let go at `placed` (screen) is shown until its page shows
// it: there whole when the drag scaled it, else at that position in the
// size it had (`from`).
Rect placed_target(Rect from, Rect placed, bool scaling);

// A fresh rendering of `page` arrived (from the render cache): a moved
// item shown at its new place over the page without it is let go once the
// move is applied, the page now showing it there.
void page_received(weft_ui::tk::Context& ctx, const canvas::DocView& view, std::size_t page);

// Lets the move previews of the document go (its view is not shown).
// Behind the added text box being retyped on `page`, the page without the
// box, laid over the page's textures by the page drawing; only a picture
// of the document at its edit `generation`.
void paint_text_background(const weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter,
                           const canvas::xform::PageXform& xf, std::size_t page, const canvas::DocView& view,
                           std::uint64_t generation);

// The content move preview of `page`, laid over the page's textures by the
// page drawing: the page without the dragged item, and the item cut from
// its old place and shown where the drag takes it (or where it was let go,
// until the page shows it there). Nothing until both renders are there.
void paint_move_preview(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter,
                        const canvas::xform::PageXform& xf, const canvas::xform::DocInfo& info, std::size_t page,
                        const canvas::DocView& view);
void drop_move_preview(weft_ui::tk::Context& ctx, canvas::DocView& view);
// Lets both the page without the retyped box and the move previews go,
// their textures with them (the view's tab is closed).
void drop_backgrounds(weft_ui::tk::Context& ctx, canvas::DocView& view);

// Gives the text box being typed the keyboard back in its next frame.
void focus_draft(weft_ui::tk::Context& ctx);

// The draft's page as drawn this frame, for its editor.
struct DraftFrame {
  canvas::xform::PageXform xf;
  const canvas::xform::DocInfo* info = nullptr;
  const std::vector<Added>* items = nullptr;
  const quarn_engine::document::Document* document = nullptr;  // for the page without the edited box
  float render_scale = 1.0f;
  Rect viewport;  // the page area on screen
};

// The box being typed, as a text field with its ✓ and ✗ buttons in an area
// of its own over the box; ✓, ✗, Escape and the field losing the keyboard
// finish or drop the draft. True when ✓ was pressed this frame.
bool draft_editor(weft_ui::tk::Context& ctx, canvas::DocView& view, const DraftFrame& frame);

// Opens the new text box a click on the page asked for this frame, unless
// ✓ of the box being typed was pressed in the same frame.
void open_asked_box(weft_ui::tk::Context& ctx, canvas::DocView& view, bool done_pressed);

// The added items' boxes on a page: the selected one outlined with its four
// round handles (where its drag takes it), any other outlined faintly while
// the pointer is on it; a text box being retyped shows neither.
void paint_items(const weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const ContentInput& in,
                 const canvas::DocView& view);

// True when the tool used the pointer on this page. A click on empty page
// that starts a new box leaves it asked for (see `open_asked_box`).
bool content_input(weft_ui::tk::Context& ctx, const ContentInput& in, canvas::DocView& view);

}  // namespace quarn_desktop::tools::content_ui
