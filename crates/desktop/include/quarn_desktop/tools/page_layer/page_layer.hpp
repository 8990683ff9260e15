#pragma once
// The tools' side of a drawn page: the hit targets under a point, the tool
// input that decides the gesture owner and routes clicks to the tool
// sections, and the overlay pass that paints the tools' marks over the page
// with the same context and the input's result. The canvas reaches them
// through its `ToolLayer`, which `layer()` gives.

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::tools::page_layer {

using canvas::DocView;
using canvas::page_input::Hit;
using canvas::page_input::PageGeom;
using canvas::page_input::PageToolCx;
using canvas::page_input::PageToolResult;
namespace page_router = canvas::page_router;
namespace xform = canvas::xform;
using canvas::PageImage;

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
  // While preparing: a field kind is armed (widgets then answer no
  // press), and the preparation input takes presses at all.
  bool prepare_armed = false;
  bool prepare_selection = false;
  // The page's images as the image tool lists them (filled by the page
  // input for Edit text), and the top of the visible canvas, which keeps a
  // picture's rotation handle on screen.
  std::span<const PageImage> images;
  // The page's paragraphs from the view's cache (filled by the page input
  // for Add text and Edit text with editing on; none means none answer).
  std::shared_ptr<const canvas::TextBlockCache::Listing> blocks;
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

// The toolkit's cursor for a target's cursor shape.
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

// One page's overlays, clipped to the page, in their painting order: the
// picked image and drag boxes, the comments' hover and selection, the tool
// families' boxes, the prepared fields, the fill-mode fields, then following
// a clicked link and the comment hover text.
void page_overlays(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, DocView& view, PageToolCx& cx,
                   const PageGeom& geom, const PageToolResult& result);

// The tool layer the frame hands the canvas.
const canvas::page_input::ToolLayer& layer();

}  // namespace quarn_desktop::tools::page_layer
