#pragma once
// The page input of one drawn page in one frame: the context the canvas
// builds for the page, what the tool input leaves for the overlays, the
// tool layer through which the tools take the page's input and paint their
// marks, and the topmost of those marks.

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
#include "quarn_desktop/tool_states/calc_order.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace quarn_engine::document {
class Document;
}
namespace weft_ui::tk {
class Context;
class Ui;
}

namespace quarn_desktop::canvas {
struct DocView;
struct FrameInputs;
struct PageOut;
namespace page_menu {
struct FlagInputs;
}
}
namespace quarn_desktop::prefs {
struct Preferences;
}
namespace quarn_desktop::tools::field_table_ui {
struct Laid;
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
  float render_scale = 1.0f;  // the frame's, device pixels per view unit
  // The calculation order drawn over the fields while preparing, and the
  // document revision its listing must have been built for.
  bool calc_order = false;
  // A straightened page is being reviewed: the camera corners rest.
  bool camera_review = false;
  std::uint64_t calc_order_key = 0;
  // The layout of the field table being placed on this page, for its
  // preview among the prepared fields; none while no table is placed here.
  std::shared_ptr<const tools::field_table_ui::Laid> field_table;

  // Output: the link a click follows, acted on after all pages are drawn.
  std::optional<quarn_render::inspect::model::LinkTarget> link_to_follow;
  // Output: the field under the pointer in the calculation order, whose
  // reads the canvas explains after all pages are drawn.
  std::optional<tool_states::calc_order::Focus> calc_order_hover;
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

// A screen point on the drawn page in PDF user space (none for a page the
// summary does not list), and a user point back on the screen.
std::optional<std::pair<double, double>> to_user(const PageGeom& geom, const xform::DocInfo& info,
                                                 weft_ui::tk::Vec2 screen);

// The result used while page input is suspended: no hit, claimed set.
inline PageToolResult suspended_result() { return PageToolResult{std::nullopt, true, false, false}; }

// The tools' side of a drawn page. The canvas builds the page's context
// and leaves to the tools what they make of it: the input that finds the
// gesture's owner and routes it to the tools, the marks they paint over the
// page and their own page menus. The tools implement it and the frame hands
// it in with the frame inputs, so the canvas names no tool.
class ToolLayer {
 public:
  virtual ~ToolLayer() = default;
  // Over the page's textures, before its border and input: the editing
  // tools' previews (the page without the paragraph being retyped, then the
  // page without a moved added item with the item at its new place),
  // painted within `page_rect`.
  virtual void edit_previews(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter,
                             weft_ui::tk::Rect page_rect, const DocView& view, const FrameInputs& in,
                             const PageGeom& geom) const = 0;
  // One page's tool input for the frame.
  virtual PageToolResult input(weft_ui::tk::Context& ctx, DocView& view, PageToolCx& cx,
                               const PageGeom& geom) const = 0;
  // The active tools' marks over the page, after the text selection, for
  // every page drawn (with or without this frame's pointer), and the last
  // thing painted on it; `page_rect` is the page on screen, the painter
  // unclipped to it.
  virtual void overlays(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, weft_ui::tk::Rect page_rect,
                        DocView& view, PageToolCx& cx, const PageGeom& geom, const PageToolResult& result) const = 0;
  // Over the pages once they are drawn: the calculation-order line at the
  // top of the visible area.
  virtual void above_pages(weft_ui::tk::Ui& ui, const DocView& view, const FrameInputs& in,
                           weft_ui::tk::Rect visible) const = 0;
  // A tool's own menu in place of the page menu (the comment menu, the
  // picked image's): true when one took the page menu's body this frame.
  // `pointer` is where the pointer is over the pages, none when elsewhere.
  virtual bool context_menu(weft_ui::tk::Ui& menu, DocView& view, const FrameInputs& in,
                            const page_menu::FlagInputs& flags, weft_ui::tk::Id popup,
                            std::optional<weft_ui::tk::Vec2> pointer, PageOut& out) const = 0;
};

// The topmost of a page's overlays, over the tools' marks and the prepared
// fields: the comparison shading, then the side panel's flash, which starts
// fading at the first frame that paints it and asks for frames until gone.
void page_top_overlays(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view,
                       const xform::DocInfo& info, const PageGeom& geom);

}  // namespace quarn_desktop::canvas::page_input
