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

struct ToolRow {
  FieldTool tool;
  std::string_view command;
  std::string_view name;
  std::string_view label;  // the field kind as the user knows it (English)
  double width, height;
};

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

const ToolRow& row(FieldTool tool) { return kRows[static_cast<std::size_t>(tool)]; }

bool contains(std::span<const FieldWidget> list, const FieldWidget& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

FieldRect rect_of(const quarn_forms::Widget& w) { return {w.rect[0], w.rect[1], w.rect[2], w.rect[3]}; }

}  // namespace

std::string_view command_of(FieldTool tool) { return row(tool).command; }
std::string_view name_of(FieldTool tool) { return row(tool).name; }
std::string_view label_of(FieldTool tool) { return row(tool).label; }
std::array<double, 2> default_size(FieldTool tool) { return {row(tool).width, row(tool).height}; }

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

void select(PrepareView& view, const FieldWidget& item, bool toggle) {
  if (toggle && view.primary) {
    if (item == *view.primary) {
      if (view.others.empty()) {
        view.primary.reset();
      } else {
        view.primary = view.others.front();
        view.others.erase(view.others.begin());
      }
    } else if (auto it = std::find(view.others.begin(), view.others.end(), item); it != view.others.end()) {
      view.others.erase(it);
    } else {
      view.others.push_back(item);
    }
    return;
  }
  view.primary = item;
  view.others.clear();
}

std::vector<std::string> names(const PrepareView& view) {
  std::vector<std::string> out;
  auto add = [&](const std::string& name) {
    if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
  };
  if (view.primary) add(view.primary->first);
  for (const FieldWidget& item : view.others) add(item.first);
  return out;
}

void select_all(PrepareView& view, std::span<const Field> fields, std::size_t page) {
  view.primary.reset();
  view.others.clear();
  for (const Field& field : fields)
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      if (field.widgets[i].page != page) continue;
      FieldWidget item{field.name, i};
      if (!view.primary)
        view.primary = std::move(item);
      else
        view.others.push_back(std::move(item));
    }
}

void cancel_marquee(PrepareView& view) {
  view.drag = Drag{};
  view.ignore_until_release = true;
  if (!view.marquee_saved) return;
  std::vector<FieldWidget> saved = std::move(*view.marquee_saved);
  view.marquee_saved.reset();
  view.primary.reset();
  view.others.clear();
  if (saved.empty()) return;
  view.primary = std::move(saved.front());
  view.others.assign(std::make_move_iterator(saved.begin() + 1), std::make_move_iterator(saved.end()));
}

std::optional<edit::Edit> delete_selected(PrepareView& view) {
  if (!view.primary) return std::nullopt;
  std::vector<FieldWidget> items{std::move(*view.primary)};
  view.primary.reset();
  for (FieldWidget& item : view.others)
    if (!contains(items, item)) items.push_back(std::move(item));
  view.others.clear();
  // From the highest index down, so the lower indexes of a field stay valid.
  std::stable_sort(items.begin(), items.end(),
                   [](const FieldWidget& a, const FieldWidget& b) { return a.second > b.second; });
  if (items.size() == 1) return edit::Edit(edit::DeleteWidget{items[0].first, items[0].second});
  std::vector<edit::Edit> edits;
  edits.reserve(items.size());
  for (const FieldWidget& item : items) edits.emplace_back(edit::DeleteWidget{item.first, item.second});
  return edit::Edit(edit::Batch{fmt::format("Delete {} fields", items.size()), std::move(edits)});
}

const Field* find_field(std::span<const Field> fields, std::string_view name) {
  for (const Field& field : fields)
    if (field.name == name) return &field;
  return nullptr;
}

const quarn_forms::Widget* find_widget(std::span<const Field> fields, const FieldWidget& item) {
  const Field* field = find_field(fields, item.first);
  if (!field || item.second >= field->widgets.size()) return nullptr;
  return &field->widgets[item.second];
}

edit::Edit rect_edit(const FieldWidget& item, const FieldRect& rect) {
  author::FieldProps props;
  props.rect = author::WidgetRect{item.second, rect};
  return edit::Edit(edit::SetFieldProps{item.first, std::move(props)});
}

std::optional<edit::Edit> arrange(std::span<const Field> fields, const std::optional<FieldWidget>& primary,
                                  std::span<const FieldWidget> others, Arrange mode) {
  if (!primary) return std::nullopt;
  const quarn_forms::Widget* reference = find_widget(fields, *primary);
  if (!reference || others.empty()) return std::nullopt;
  const FieldRect R = rect_of(*reference);
  const double rw = R[2] - R[0], rh = R[3] - R[1];
  const double cx = (R[0] + R[2]) / 2, cy = (R[1] + R[3]) / 2;

  struct Item {
    FieldWidget key;
    FieldRect rect;
  };
  std::vector<Item> items;
  for (const FieldWidget& other : others)
    if (const quarn_forms::Widget* w = find_widget(fields, other)) items.push_back({other, rect_of(*w)});
  if (items.empty()) return std::nullopt;

  std::string_view label = "Align fields";
  auto width = [](const FieldRect& r) { return r[2] - r[0]; };
  auto height = [](const FieldRect& r) { return r[3] - r[1]; };
  std::vector<Item> moved = items;
  switch (mode) {
    case Arrange::AlignLeft:
    case Arrange::AlignRight:
    case Arrange::AlignTop:
    case Arrange::AlignBottom:
    case Arrange::CentreHorizontally:
    case Arrange::CentreVertically:
    case Arrange::SameWidth:
    case Arrange::SameHeight:
    case Arrange::SameSize:
      for (Item& item : moved) {
        FieldRect& r = item.rect;
        const double w = width(r), h = height(r);
        switch (mode) {
          case Arrange::AlignLeft: r[0] = R[0], r[2] = R[0] + w; break;
          case Arrange::AlignRight: r[2] = R[2], r[0] = R[2] - w; break;
          case Arrange::AlignTop: r[3] = R[3], r[1] = R[3] - h; break;
          case Arrange::AlignBottom: r[1] = R[1], r[3] = R[1] + h; break;
          case Arrange::CentreHorizontally: r[0] = cx - w / 2, r[2] = cx + w / 2; break;
          case Arrange::CentreVertically: r[1] = cy - h / 2, r[3] = cy + h / 2; break;
          case Arrange::SameWidth: r[2] = r[0] + rw; break;
          case Arrange::SameHeight: r[1] = r[3] - rh; break;
          case Arrange::SameSize: r[2] = r[0] + rw, r[1] = r[3] - rh; break;
          default: break;
        }
      }
      if (mode == Arrange::SameWidth || mode == Arrange::SameHeight || mode == Arrange::SameSize)
        label = "Match field sizes";
      break;
    case Arrange::DistributeHorizontally:
    case Arrange::DistributeVertically: {
      label = "Distribute fields";
      moved.push_back({*primary, R});
      if (moved.size() < 3) return std::nullopt;
      const bool across = mode == Arrange::DistributeHorizontally;
      std::stable_sort(moved.begin(), moved.end(), [&](const Item& a, const Item& b) {
        if (across) return std::strong_order(a.rect[0], b.rect[0]) < 0;
        return std::strong_order(a.rect[3], b.rect[3]) > 0;
      });
      const Item& first = moved.front();
      const Item& last = moved.back();
      double total = 0;
      for (const Item& item : moved) total += across ? width(item.rect) : height(item.rect);
      const double n = static_cast<double>(moved.size());
      if (across) {
        const double gap = ((last.rect[2] - first.rect[0]) - total) / (n - 1);
        double cursor = first.rect[0];
        for (Item& item : moved) {
          const double w = width(item.rect);
          item.rect[0] = cursor, item.rect[2] = cursor + w;
          cursor += w + gap;
        }
      } else {
        const double gap = ((first.rect[3] - last.rect[1]) - total) / (n - 1);
        double cursor = first.rect[3];
        for (Item& item : moved) {
          const double h = height(item.rect);
          item.rect[3] = cursor, item.rect[1] = cursor - h;
          cursor -= h + gap;
        }
      }
      break;
    }
  }

  std::vector<edit::Edit> edits;
  for (const Item& item : moved) {
    const quarn_forms::Widget* w = find_widget(fields, item.key);
    if (!w) continue;
    const FieldRect now = rect_of(*w);
    bool differs = false;
    for (std::size_t i = 0; i < 4; ++i) differs |= std::fabs(now[i] - item.rect[i]) > 1e-6;
    if (differs) edits.push_back(rect_edit(item.key, item.rect));
  }
  if (edits.empty()) return std::nullopt;
  return edit::Edit(edit::Batch{std::string(label), std::move(edits)});
}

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
  if (!keep_aspect || !(w > 0) || !(h > 0) || !std::isnormal(a) || !(a > 0)) {
    ScreenRect r = start;
    (drag.left ? r[0] : r[2]) += dx;
    (drag.top ? r[1] : r[3]) += dy;
    return normalised(r);
  }
  const float by_x = drag.left ? w - dx : w + dx;
  const float by_y = (drag.top ? h - dy : h + dy) * a;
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

float page_scale(const canvas::xform::PageXform& xf) {
  // The view size already holds the page's own rotation (and is at least a
  // point on each side); only the view's turn swaps the sides.
  const float width = std::max(1.0f, xf.view_size[xf.rotation % 180 == 90 ? 1 : 0]);
  return xf.screen.width() / width;
}

float tag_font_size(const canvas::xform::PageXform& xf) {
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
  if (box[2] - box[0] >= 4 && box[3] - box[1] >= 4) return box;
  const float vw = xf.view_size[0], vh = xf.view_size[1];
  const float tw = std::min(vw, 180.0f), th = std::min(vh, 110.0f);
  const weft_ui::tk::Vec2 corner = xf.screen_to_view({x0, y0});
  const float cx = std::clamp(corner.x, 0.0f, vw - tw), cy = std::clamp(corner.y, 0.0f, vh - th);
  return {cx, cy, cx + tw, cy + th};
}

void keep_in_step(PrepareView& view, std::span<const Field> fields) {
  std::erase_if(view.others, [&](const FieldWidget& item) { return find_widget(fields, item) == nullptr; });
  if (view.primary && !find_widget(fields, *view.primary)) view.primary.reset();
  const std::optional<std::size_t> before = std::exchange(view.pending_count, std::nullopt);
  if (!before) return;
  if (fields.size() > *before) {
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
      if (!it->widgets.empty()) {
        view.primary = FieldWidget{it->name, 0};
        return;
      }
  } else if (view.primary) {
    // A radio button joined the primary's group: its newest widget.
    if (const Field* field = find_field(fields, view.primary->first); field && !field->widgets.empty())
      view.primary->second = field->widgets.size() - 1;
  }
}

}  // namespace quarn_desktop::tools::prepare
