#pragma once
// The page input of one drawn page in one frame: the context the canvas
// builds for the page, the hit targets under a point, the tool input that
// decides the gesture owner and routes clicks to the tool sections, and the
// overlay pass that paints over the page with the same context and the
// input's result.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/canvas/page_pointer.hpp"
#include "quarn_desktop/canvas/page_router.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/tools/calc_order_ui/calc_order_ui.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace quarn_engine::document {
class Document;
}
namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::canvas::page_input {

using page_router::Hit;
using page_router::Owner;

// What the canvas builds once per frame for each drawn page.
struct PageToolCx {
  state::QuickTool tool = state::tool::Select{};
  const quarn_engine::document::Document* document = nullptr;
  std::span<const quarn_forms::Field> fields;
  const weft_ui::tk::Response* response = nullptr;  // the pages' interaction this frame
  page_pointer::PagePointer pointer;
  std::optional<weft_ui::tk::Vec2> right_click;  // the secondary click the page took
  weft_ui::tk::Rect comment_layer = weft_ui::tk::Rect::nothing();  // where comments may be hit
  bool edit_enabled = false;
  bool comments_editable = false;
  bool comments_hidden = false;
  bool added_content = false;
  bool preparing = false;
  bool held_off = false;  // tool input held off
  bool focus_text_on_press = true;
  bool record_hints = true;
  bool form_filling = true;
  bool link_clicks = true;
  // What the custom-stamp tool places, Fill & Sign's saved signature and
  // initials, and the author of what either adds.
  std::span<const prefs::CustomStamp> custom_stamps;
  const prefs::SavedSig* signature = nullptr;
  const prefs::SavedSig* initials = nullptr;
  std::string author;
  // Today's date for the Fill & Sign Date tool, or why it can't be written.
  const std::expected<std::string, std::string>* fill_date = nullptr;
  // The by-line of a dynamic stamp placed now ("By name at time, date").
  const std::string* stamp_by_line = nullptr;
  std::shared_ptr<const quarn_cos::Contents> text_box_font;  // new text boxes' font; none: standard
  // The author and tool styles new comments are made with; none: the
  // comment tools make nothing.
  const prefs::Preferences* prefs = nullptr;
  // What a redaction mark under the pointer is filled with (red, green,
  // blue, alpha, each 0..1).
  std::array<double, 4> redact_hover{0.89, 0.13, 0.13, 1.0};
  double now = 0.0;  // the frame's time, seconds
  // The calculation order drawn over the fields while preparing, and the
  // document revision its listing must have been built for.
  bool calc_order = false;
  // A straightened page is being reviewed: the camera corners rest.
  bool camera_review = false;
  std::uint64_t calc_order_key = 0;

  // Output: the link a click follows, acted on after all pages are drawn.
  std::optional<quarn_render::inspect::model::LinkTarget> link_to_follow;
  // Output: the field under the pointer in the calculation order, whose
  // reads the canvas explains after all pages are drawn.
  std::optional<tools::calc_order_ui::Focus> calc_order_hover;
};

// One page's place on screen.
struct PageGeom {
  std::size_t page = 0;
  xform::PageXform xf;
};

// What the page input leaves for the overlays of the same page.
struct PageToolResult {
  std::optional<Hit> pointer_hit;  // the winner under the pointer
  bool claimed = false;            // a tool section used the pointer here
  bool area_tool = false;
  bool pressed_own = false;  // the gesture owner is among the click hits
};

// The hit context of one page.
struct PageHits {
  state::QuickTool tool = state::tool::Select{};
  std::size_t page = 0;
  xform::PageXform xf;
  const xform::DocInfo* info = nullptr;
  // The page's paragraphs and added items are read from it.
  const quarn_engine::document::Document* document = nullptr;
  std::span<const quarn_forms::Field> fields;
  weft_ui::tk::Rect comment_layer = weft_ui::tk::Rect::nothing();
  bool comments_hidden = false;
  bool comments_editable = false;
  bool form_filling = true;
  bool edit_enabled = false;
  bool preparing = false;
  bool camera_review = false;
  bool added_content = false;  // added text boxes may be edited
  // The page's images as the image tool lists them (filled by the page
  // input for Edit text), and the top of the visible canvas, which keeps a
  // picture's rotation handle on screen.
  std::span<const PageImage> images;
  float visible_top = 0.0f;

  static PageHits of(const PageToolCx& cx, const PageGeom& geom);

  // The targets under the screen point, at most one of each kind, in the
  // order link, comment, picture body, paragraph, added content, objects,
  // picture handle, camera corner, form field. `context_query` is the
  // simplified lookup of a right click.
  std::vector<Hit> hits(const DocView& view, weft_ui::tk::Vec2 point, bool context_query) const;
};

// The hover label of a link: "Go to page {p}", the address, "Set layer
// visibility", the other file's name, or "{s} action".
std::string link_label(const xform::DocInfo& info, const quarn_render::inspect::model::LinkTarget& target);

// A screen point on the drawn page in PDF user space (none for a page the
// summary does not list), and a user point back on the screen.
std::optional<std::pair<double, double>> to_user(const PageGeom& geom, const xform::DocInfo& info,
                                                 weft_ui::tk::Vec2 screen);

// The toolkit's cursor for a target's cursor shape; the toolkit has no
// not-allowed shape, so that one shows the default arrow.
weft_ui::tk::CursorIcon cursor_icon(page_router::Cursor cursor);

// The row of a list box widget under a screen point (the widget's screen
// rectangle given), when it is an option's: from the widget's own row
// metrics, the rows it scrolls past, and the point's distance below its top.
std::optional<std::size_t> list_row(const quarn_forms::Field& field, std::size_t widget, weft_ui::tk::Rect screen,
                                    weft_ui::tk::Vec2 pointer);
// A list box's values after a click on `row`: Ctrl (`toggle`) adds or
// removes it and Shift (`range`) runs from the last value to it, in a list
// that takes several; otherwise the row alone.
std::vector<std::string> list_values(const quarn_forms::Field& field, std::size_t row, bool toggle, bool range);

// One page's tool input for the frame.
PageToolResult page_tool_input(weft_ui::tk::Context& ctx, DocView& view, PageToolCx& cx, const PageGeom& geom);

// The result used while page input is suspended: no hit, claimed set.
inline PageToolResult suspended_result() { return PageToolResult{std::nullopt, true, false, false}; }

// One page's overlays: the field hover outline and tooltip, following a
// clicked link and the comment hover text.
void page_overlays(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view, PageToolCx& cx,
                   const PageGeom& geom, const PageToolResult& result);

// The topmost overlays of a page, over the tools' marks and the prepared
// fields: the comparison shading, then the side panel's flash, which starts
// fading at the first frame that paints it and asks for frames until gone.
void page_top_overlays(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view,
                       const xform::DocInfo& info, const PageGeom& geom);

}  // namespace quarn_desktop::canvas::page_input
