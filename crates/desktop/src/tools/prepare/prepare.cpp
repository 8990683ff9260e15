/*
 * Holds the fixed data of the form field tools and the geometry that links pointer, screen and
 * page. One constant table answers the lookups by tool, command and name, and new_field turns a
 * tool into the description of a field to be made. On the geometry side, dragged works purely on
 * screen rectangles, user_rect takes such a rectangle to page coordinates and screen_rect brings
 * one back. No state is kept between calls: results come from the arguments and the table.
 */
#include "quarn_desktop/tools/prepare/prepare.hpp"

#include <algorithm>
#include <cmath>
#include <compare>

#include <fmt/format.h>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/xform.hpp"

namespace quarn_desktop::tools::prepare {

namespace edit = quarn_engine::edit;
namespace author = quarn_forms::author;
using quarn_forms::Field;
using quarn_forms::FieldKind;

namespace {

// The texts are views of string literals, so what the lookups return stays valid for the whole
// run.
struct ToolRow {
  FieldTool tool;
  std::string_view command;
  std::string_view name;
  std::string_view label;  // the field kind as the user knows it (English)
  double width, height;
};

// The rows must stand in the order of the FieldTool values, because row() uses the value as the
// index. table_rect spells out the same 180 by 110 for itself, so a change to the table tool's
// size here does not reach it.
constexpr std::array<ToolRow, 10> kRows = {{
    {FieldTool::Text, "form.add.text", "text", "Text field", 144, 22},
    {FieldTool::TextTable, "form.add.text_table", "text_table", "Text field table", 180, 110},
    {FieldTool::CheckBox, "form.add.checkbox", "checkbox", "Checkbox", 14, 14},
    {FieldTool::Radio, "form.add.radio", "radio", "Radio button", 14, 14},
    {FieldTool::Combo, "form.add.combo", "combo", "Drop-down list", 144, 22},
    {FieldTool::List, "form.add.list", "list", "List box", 144, 54},
    {FieldTool::Button, "form.add.button", "button", "Button", 72, 22},
    {FieldTool::Image, "form.add.image", "image", "Image field", 144, 108},
    {FieldTool::Date, "form.add.date", "date", "Date field", 108, 22},
    {FieldTool::Signature, "form.add.signature", "signature", "Signature field", 180, 36},
}};

// The tool's value must lie in 0 to 9. The tool column is not compared here, so a misplaced row
// would hand out another tool's command and size.
const ToolRow& row(FieldTool tool) { return kRows[static_cast<std::size_t>(tool)]; }

}  // namespace

std::string_view command_of(FieldTool tool) { return row(tool).command; }
std::string_view name_of(FieldTool tool) { return row(tool).name; }
std::string_view label_of(FieldTool tool) { return row(tool).label; }
std::array<double, 2> default_size(FieldTool tool) { return {row(tool).width, row(tool).height}; }

// The match is exact and case-sensitive; an unknown command gives nullopt, so the caller can try
// other handlers.
std::optional<FieldTool> from_command(std::string_view command) {
  for (const ToolRow& r : kRows)
    if (r.command == command) return r.tool;
  return std::nullopt;
}

std::optional<FieldTool> from_name(std::string_view name) {
  for (const ToolRow& r : kRows)
    if (r.name == name) return r.tool;
  return std::nullopt;
}

// Of the tools, Radio alone looks at group_field: a null pointer or a field of another kind leaves
// the radio at its defaults, in no group. An empty result tells the caller that the tool does not
// make one single field, as with the table.
std::optional<author::NewField> new_field(FieldTool tool, const Field* group_field) {
  switch (tool) {
    case FieldTool::Text: return author::NewField{author::NewField::Text{false}};
    case FieldTool::TextTable: return std::nullopt;
    case FieldTool::CheckBox: return author::NewField{author::NewField::CheckBox{}};
    case FieldTool::Radio: {
      author::NewField::Radio radio;
      if (group_field && group_field->kind == FieldKind::Radio) {
        radio.group = group_field->name;
        // The first "ChoiceN" no button of the group uses yet.
        for (std::size_t n = 1;; ++n) {
          std::string name = fmt::format("Choice{}", n);
          const bool taken = std::any_of(group_field->widgets.begin(), group_field->widgets.end(),
                                         [&](const quarn_forms::Widget& w) { return w.on_state == name; });
          if (!taken) {
            radio.export_value = std::move(name);
            break;
          }
        }
      }
      return author::NewField{std::move(radio)};
    }
    case FieldTool::Combo: return author::NewField{author::NewField::Combo{{}, false}};
    case FieldTool::List: return author::NewField{author::NewField::List{{}, false}};
    case FieldTool::Button: return author::NewField{author::NewField::Button{std::string()}};
    case FieldTool::Image: return author::NewField{author::NewField::Image{}};
    case FieldTool::Date: return author::NewField{author::NewField::Date{}};
    case FieldTool::Signature: return author::NewField{author::NewField::Signature{}};
  }
  return std::nullopt;
}


// Works from the rectangle at the start of the drag and the total movement since, so rounding does
// not add up from frame to frame. Kinds that do not alter a field return start as it is.
ScreenRect dragged(const ScreenRect& start, const Drag& drag, float dx, float dy, bool keep_aspect) {
  auto normalised = [](ScreenRect r) {
    return ScreenRect{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  };
  switch (drag.kind) {
    case DragKind::None:
    case DragKind::Draw:
    case DragKind::Marquee: return start;
    case DragKind::Move: return {start[0] + dx, start[1] + dy, start[2] + dx, start[3] + dy};
    case DragKind::Resize: break;
  }
  const float w = start[2] - start[0], h = start[3] - start[1];
  const float a = h > 0 ? w / h : 0.0f;
  // The ratio must be a normal positive number: a flat rectangle, or a quotient that overflows or
  // underflows, would spoil the divisions below, so such a rectangle is resized freely.
  if (!keep_aspect || !(w > 0) || !(h > 0) || !std::isnormal(a) || !(a > 0)) {
    ScreenRect r = start;
    (drag.left ? r[0] : r[2]) += dx;
    (drag.top ? r[1] : r[3]) += dy;
    // A handle pulled past the opposite edge swaps the sides. With x from 10 to 50 and the right
    // edge moved by -60, the result runs from -10 to 10.
    return normalised(r);
  }
  const float by_x = drag.left ? w - dx : w + dx;
  const float by_y = (drag.top ? h - dy : h + dy) * a;
  // The axis asking for the larger size wins, and the last two terms keep both sides at 4 or more.
  // From 100 by 50, pulling the right side by 20 gives max(120, 100, 4, 8) = 120, hence 120 by 60.
  const float nw = std::max({by_x, by_y, 4.0f, 4.0f * a});
  const float nh = nw / a;
  // The corner opposite the handle stays.
  const float ax = drag.left ? start[2] : start[0];
  const float ay = drag.top ? start[3] : start[1];
  const float bx = drag.left ? ax - nw : ax + nw;
  const float by = drag.top ? ay - nh : ay + nh;
  return normalised({ax, ay, bx, by});
}

std::optional<std::pair<double, double>> to_user(const canvas::xform::PageXform& xf, const DocInfo& info,
                                                 std::size_t page, weft_ui::tk::Vec2 point) {
  return canvas::crop::to_user(xf, info.pages, page, point);
}

// Both corners have to convert, or there is no result. They are sorted again because page y grows
// upwards and a turned page can swap the corners.
std::optional<FieldRect> user_rect(const canvas::xform::PageXform& xf, const DocInfo& info, std::size_t page,
                                   const ScreenRect& rect) {
  const auto a = to_user(xf, info, page, {rect[0], rect[1]});
  const auto b = to_user(xf, info, page, {rect[2], rect[3]});
  if (!a || !b) return std::nullopt;
  return FieldRect{std::min(a->first, b->first), std::min(a->second, b->second), std::max(a->first, b->first),
                   std::max(a->second, b->second)};
}

ScreenRect screen_rect(const canvas::xform::PageXform& xf, const DocInfo& info, std::size_t page,
                       const FieldRect& rect) {
  const weft_ui::tk::Rect r =
      xf.user_rect(info, page,
                   {static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                    static_cast<float>(rect[3])});
  return {r.min.x, r.min.y, r.max.x, r.max.y};
}

// Returns {left, top}. Corners are tried from the top left, so where the reaches overlap on a
// small field the earlier one wins: the middle of an 8 by 8 box is 5.7 from each corner and counts
// as top left.
std::optional<std::pair<bool, bool>> corner_at(const ScreenRect& r, weft_ui::tk::Vec2 p) {
  constexpr float kReach = 6.0f;
  for (bool top : {true, false})
    for (bool left : {true, false}) {
      const float x = left ? r[0] : r[2], y = top ? r[1] : r[3];
      if (std::hypot(p.x - x, p.y - y) <= kReach) return std::pair{left, top};
    }
  return std::nullopt;
}

float page_scale(const canvas::xform::PageXform& xf) {
  // The view size already holds the page's own rotation (and is at least a
  // point on each side); only the view's turn swaps the sides.
  const float width = std::max(1.0f, xf.view_size[xf.rotation % 180 == 90 ? 1 : 0]);
  // A 612 by 792 view turned by 90 degrees and drawn 396 wide gives 396 / 792 = 0.5.
  return xf.screen.width() / width;
}

float tag_font_size(const canvas::xform::PageXform& xf) {
  // Scale 1 gives 9 and scale 1.2 gives 10.8, while small and large scales stop at 7 and 13.
  return std::clamp(9.0f * std::clamp(page_scale(xf), 0.5f, 3.0f), 7.0f, 13.0f);
}

std::array<float, 4> table_rect(const canvas::xform::PageXform& xf, const ScreenRect& drawn) {
  const weft_ui::tk::Rect page = xf.screen;
  const float x0 = std::clamp(std::min(drawn[0], drawn[2]), page.min.x, page.max.x);
  const float x1 = std::clamp(std::max(drawn[0], drawn[2]), page.min.x, page.max.x);
  const float y0 = std::clamp(std::min(drawn[1], drawn[3]), page.min.y, page.max.y);
  const float y1 = std::clamp(std::max(drawn[1], drawn[3]), page.min.y, page.max.y);
  // The screen corners in view space; the view rotation may swap them.
  auto view_box = [&](weft_ui::tk::Vec2 a, weft_ui::tk::Vec2 b) {
    const weft_ui::tk::Vec2 p = xf.screen_to_view(a), q = xf.screen_to_view(b);
    return std::array<float, 4>{std::min(p.x, q.x), std::min(p.y, q.y), std::max(p.x, q.x), std::max(p.y, q.y)};
  };
  const std::array<float, 4> box = view_box({x0, y0}, {x1, y1});
  // A box under 4 on either side, such as a plain click leaves, is taken as no drawing and
  // replaced by the default size below.
  if (box[2] - box[0] >= 4 && box[3] - box[1] >= 4) return box;
  const float vw = xf.view_size[0], vh = xf.view_size[1];
  const float tw = std::min(vw, 180.0f), th = std::min(vh, 110.0f);
  const weft_ui::tk::Vec2 corner = xf.screen_to_view({x0, y0});
  // tw and th were cut to the view first, so the upper bounds are not below zero, as std::clamp
  // requires. A click at x = 500 in a 612 wide view moves the table back to 432.
  const float cx = std::clamp(corner.x, 0.0f, vw - tw), cy = std::clamp(corner.y, 0.0f, vh - th);
  return {cx, cy, cx + tw, cy + th};
}


}  // namespace quarn_desktop::tools::prepare
