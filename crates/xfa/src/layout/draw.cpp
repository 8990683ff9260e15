// Drawing template nodes into the boxes the flow or a page area gave them:
// containers recurse, draws become text, pictures, lines and rectangles,
// turned draws become turned groups, and every widget gets its own name.
#include <algorithm>
#include <cmath>

#include "../text.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/image.hpp"
#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

using namespace shared;

namespace {

using model::Box;
using model::Layout;

}  // namespace

// Returns a name that no earlier call has handed out. Control characters are dropped, and dots
// become underscores because a dot separates the parts of a full PDF field name. If nothing is
// left, the name is field.
std::string Layouter::unique_name(std::string_view name) {
  std::string kept;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const std::size_t from = pos;
    const char32_t c = quarn_platform::utf8::next_lossy(name, pos);
    if (c < 32 || (c >= 127 && c <= 159)) continue;
    if (c == U'.')
      kept += '_';
    else
      kept.append(name.substr(from, pos - from));
  }
  std::string base(text::trim(kept));
  if (base.empty()) base = "field";
  // The stored value is the next number to try for this base. Three fields called a become a, a_1
  // and a_2: the first call stores 1, the second uses it and stores 2, the third uses 2.
  auto [it, fresh] = name_counts.try_emplace(base, 1);
  if (fresh) return base;
  // Every name handed out is recorded, so a generated "a_1" is never given
  // again to a later field that is itself called "a_1".
  for (std::uint32_t count = it->second;; ++count) {
    std::string candidate = base + "_" + std::to_string(count);
    if (name_counts.contains(candidate)) continue;
    name_counts[base] = count + 1;
    name_counts.emplace(candidate, 1);
    return candidate;
  }
}

std::expected<void, XfaError> Layouter::draw_image(std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                                                   std::string_view content_type, const model::Rect& box) {
  const std::uint64_t n = bytes ? bytes->size() : 0;
  // The total stops at UINT64_MAX, so it cannot wrap round to a small number and pass the limit. A
  // picture counts again each time it is drawn.
  image_bytes = image_bytes > UINT64_MAX - n ? UINT64_MAX : image_bytes + n;
  if (image_bytes > kMaxImageBytes)
    return std::unexpected(XfaError(std::string("the form's pictures are too large together to lay out")));
  model::Rect placed = box;
  if (bytes) {
    const auto size = image::header_size(*bytes);
    // A picture whose size is unreadable, zero or beyond the limits is still placed and takes the
    // whole box. The zero tests also protect the divisions below.
    if (size && size->first <= image::kMaxSide && size->second <= image::kMaxSide &&
        std::uint64_t(size->first) * size->second <= image::kMaxPixels && size->first && size->second && box.w > 0 &&
        box.h > 0) {
      // The smaller ratio wins, so the picture fits both ways and keeps its shape. One of 200 by
      // 100 in a box of 100 by 100 has ratios 0.5 and 1, and is placed as 100 by 50 at the top
      // left.
      const double s = std::min(box.w / size->first, box.h / size->second);
      placed = {box.x, box.y, s * size->first, std::max(s * size->second, 0.0)};
    }
  }
  items::Image item;
  item.label = std::string(content_type);
  item.bytes = std::move(bytes);
  item.x = placed.x;
  item.y = placed.y;
  item.width = placed.w;
  item.height = placed.h;
  return push({std::move(item)});
}

// Lays out plain or rich text and shrinks it when it is too high for the box. A value of another
// type draws nothing and is not an error.
std::expected<void, XfaError> Layouter::draw_value_text(const model::Value& value, const model::Rect& box,
                                                        const text::Style& style, const text::ParaSettings& para) {
  std::vector<model::Paragraph> paragraphs;
  if (const auto* plain = std::get_if<model::value::Text>(&value))
    paragraphs = text::plain(plain->text);
  else if (const auto* rich = std::get_if<model::value::Rich>(&value))
    paragraphs = rich->rich.paragraphs;
  else
    return {};
  text::Style base = style;
  base.size = std::clamp(base.size, 1.0, 300.0);
  base.horizontal_scale = std::min(std::max(base.horizontal_scale, 0.01), 10.0);
  const text::Resolver resolve = embedder();
  double factor = 1;
  // Boxes lower than 4 keep factor 1. For others 0.7 is the last resort, taken without a test when
  // no larger factor fits.
  if (box.h >= 4) {
    factor = 0.7;
    for (double f : {1.0, 0.95, 0.9, 0.85, 0.8, 0.75}) {
      // The box is enlarged instead of the type being reduced, so lines break as they will at the
      // smaller size. At factor 0.8 a box of 100 by 20 becomes 125 by 25, and text up to 26 high
      // passes.
      const double h =
          text::layout(paragraphs, model::Rect{box.x, box.y, std::max(box.w / f, 1.0), box.h / f}, para, base, resolve)
              .second;
      if (h <= box.h / f + 1) {
        factor = f;
        break;
      }
    }
  }
  auto [runs, height] = text::layout(
      paragraphs, model::Rect{box.x, box.y, box.w / factor, std::max(box.h / factor, 0.0)}, para, base, resolve);
  // Brings the runs back into the real box, measured from its top left corner. At factor 0.8 a run
  // 50 to the right of box.x ends up 40 to the right, and size 10 becomes 8.
  if (factor < 1)
    for (text::Span& run : runs) {
      run.x = box.x + factor * (run.x - box.x);
      run.y = box.y + factor * (run.y - box.y);
      run.size *= factor;
    }
  return push_block(std::move(runs));
}

std::expected<void, XfaError> Layouter::draw_positioned_child(const model::Node& child, const model::Rect& container,
                                                              const Ctx& ctx, std::size_t depth, std::size_t index) {
  const model::Common& c = model::common_of(child);
  if (!placeable(c.presence)) return {};
  const double x = c.x.value_or(0), y = c.y.value_or(0);
  const auto [w, h] = size_of(child, std::max(container.w - x, 1.0), ctx, depth);
  const model::Rect box{container.x + x - w * c.anchor.x, container.y + y - h * c.anchor.y, w, std::max(h, 0.0)};
  // The item count before drawing marks where this child's items begin, which the code below needs
  // to collect them.
  const std::size_t start = items_on_page();
  if (auto drawn = draw_node(child, box, ctx, depth + 1, index); !drawn) return drawn;
  const bool draw = std::holds_alternative<Box<model::Draw>>(child);
  if (!draw || c.rotate < 1 || c.rotate > 3 || pages.empty()) return {};
  auto& list = pages.back().items;
  auto turned = std::make_unique<items::Turned>();
  turned->items.assign(std::make_move_iterator(list.begin() + static_cast<std::ptrdiff_t>(start)),
                       std::make_move_iterator(list.end()));
  // The entries from start on have been moved from and must go, or the page would hold empty
  // leftovers beside the group.
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(start), list.end());
  turned->x = container.x + x;
  turned->y = container.y + y;
  turned->turn = c.rotate;
  // t and e are the top and height of the turned box; after a quarter turn the height comes from
  // w. With y 50, w 100, h 20 and anchor 0 by 0, turn 1 covers -50 to 50, turn 2 covers 30 to 50
  // and turn 3 covers 50 to 150.
  double t = 0, e = 0;
  switch (c.rotate) {
    case 1: t = y - w * (1 - c.anchor.x), e = std::max(w, 0.0); break;
    case 2: t = y - h * (1 - c.anchor.y), e = std::max(h, 0.0); break;
    default: t = y - w * c.anchor.x, e = std::max(w, 0.0); break;
  }
  turned->top = container.y + t;
  turned->bottom = container.y + t + e;
  // An entry that begins at start refers to items that are now inside the group, which carries its
  // own top and bottom.
  if (!keep.empty() && keep.back().first == start) keep.pop_back();
  list.push_back({std::move(turned)});
  return {};
}

// Gives all cells the same height, the row's box less its margins. Margins, border and context are
// handled here, so callers pass the full box and the outer ctx.
std::expected<void, XfaError> Layouter::draw_row(const model::Subform& row, const std::vector<double>& cols,
                                                 const model::Rect& box, const Ctx& ctx, std::size_t depth,
                                                 std::size_t index) {
  if (depth > kMaxDepth) return {};
  if (row.common.border)
    if (auto b = draw_border(*row.common.border, box); !b) return b;
  const Ctx c = Ctx::with_som(ctx, row.common, index);
  const model::Margin& m = row.common.margin;
  const double inner = std::max(box.w - m.left - m.right, 0.0);
  const auto indices = model::SomIndices::of(row.children);
  for (const Placement& cell : cells(row, cols, inner, ctx, depth).first) {
    if (cell.child >= row.children.size()) continue;
    const model::Rect cell_box{box.x + m.left + cell.x, box.y + m.top, cell.width,
                               std::max(box.h - m.top - m.bottom, 0.0)};
    if (auto drawn = draw_node(row.children[cell.child], cell_box, c, depth + 1, som_index(indices, cell.child));
        !drawn)
      return drawn;
  }
  return {};
}

// Draws the fields as radio buttons. unique_name is called once, and the fields share the result
// through RadioContext. Rectangles are first worked out relative to the area inside the margins,
// then one loop draws them.
std::expected<void, XfaError> Layouter::draw_group(const model::ExclGroup& group, const model::Rect& box,
                                                   const Ctx& ctx, std::size_t depth, std::size_t index) {
  if (group.common.border)
    if (auto b = draw_border(*group.common.border, box); !b) return b;
  const Ctx c = Ctx::with_som(ctx, group.common, index);
  std::optional<std::string> selected;
  if (data)
    if (auto v = data->value_at(data::path::data_path(form, c.som))) selected = std::string(text::trim(*v));
  const std::string name = unique_name(group.common.name.value_or("group"));
  const model::Margin& m = group.common.margin;
  const double t = std::max(box.w - m.left - m.right, 0.0);

  // size_of and pack take nodes, so the fields are copied into that form. The order stays the
  // same, so an index into one list is valid in the other.
  std::vector<model::Node> fields;
  for (const model::Field& f : group.fields) fields.emplace_back(Box<model::Field>(f));
  std::vector<std::pair<std::size_t, model::Rect>> placed;
  if (group.layout == Layout::Position) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const model::Common& fc = group.fields[i].common;
      if (!placeable(fc.presence)) continue;
      const double x = fc.x.value_or(0), y = fc.y.value_or(0);
      const auto [w, h] = size_of(fields[i], std::max(t - x, 1.0), c, depth + 1);
      placed.push_back({i, {x - w * fc.anchor.x, y - h * fc.anchor.y, w, std::max(h, 0.0)}});
    }
  } else if (group.layout == Layout::Tb) {
    double y = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!placeable(group.fields[i].common.presence)) continue;
      const auto [w, h] = size_of(fields[i], t, c, depth + 1);
      placed.push_back({i, {0, y, w, std::max(h, 0.0)}});
      y += h;
    }
  } else {
    for (const Placement& p : pack(fields, t, c, depth).first) placed.push_back({p.child, {p.x, p.y, p.width, p.height}});
  }
  const auto indices = model::SomIndices::of(fields);
  for (const auto& [i, r] : placed) {
    const model::Field& field = group.fields[i];
    RadioContext radio;
    radio.group = name;
    // The button's value is its first item, or its position counted from 1 if that is missing or
    // blank. The position comes from the full list, so the second field gets 2 even when the first
    // is hidden.
    radio.on = !field.items.empty() && !text::trim(field.items[0]).empty() ? field.items[0] : std::to_string(i + 1);
    radio.selected = selected && *selected == radio.on;
    radio.tooltip = field.tool_tip ? field.tool_tip : group.tool_tip;
    const model::Rect fbox{box.x + m.left + r.x, box.y + m.top + r.y, r.w, r.h};
    if (auto drawn = draw_field(field, fbox, c, radio, som_index(indices, i)); !drawn) return drawn;
  }
  return {};
}

// Draws a node and what lies below it. Too great a depth or an invisible node ends quietly with
// nothing drawn, while errors from the calls below stop the drawing and are passed up.
std::expected<void, XfaError> Layouter::draw_node(const model::Node& node, const model::Rect& box, const Ctx& ctx,
                                                  std::size_t depth, std::size_t index) {
  const model::Common& common = model::common_of(node);
  if (depth > kMaxDepth || common.presence == model::Presence::Invisible) return {};
  if (const auto* area = std::get_if<Box<model::Area>>(&node)) {
    const Ctx c = Ctx::with_som(ctx, common, index);
    const auto indices = model::SomIndices::of((*area)->children);
    for (std::size_t i = 0; i < (*area)->children.size(); ++i)
      if (auto d = draw_positioned_child((*area)->children[i], box, c, depth + 1, som_index(indices, i)); !d) return d;
    return {};
  }
  if (const auto* field = std::get_if<Box<model::Field>>(&node)) {
    const std::size_t start = items_on_page();
    if (auto d = draw_field(**field, box, ctx, std::nullopt, index); !d) return d;
    keep_whole(start, box.y, box.h);
    return {};
  }
  if (const auto* group = std::get_if<Box<model::ExclGroup>>(&node)) return draw_group(**group, box, ctx, depth, index);
  if (const auto* draw_box = std::get_if<Box<model::Draw>>(&node)) {
    const model::Draw& draw = **draw_box;
    const std::size_t start = items_on_page();
    if (common.border)
      if (auto b = draw_border(*common.border, box); !b) return b;
    const Ctx c = Ctx::child(ctx, common);
    const model::Rect content = inset(box, common.margin);
    bool kept = false;
    if (const auto* picture = std::get_if<model::value::Image>(&draw.value)) {
      if (auto d = draw_image(std::make_shared<const std::vector<std::uint8_t>>(picture->data), picture->content_type,
                              content);
          !d)
        return d;
      kept = true;
    } else if (const auto* line = std::get_if<model::value::Line>(&draw.value)) {
      const model::Edge& edge = line->edge;
      if (edge.presence == model::Presence::Visible && edge.thickness > 0) {
        // Runs from top left to bottom right. A rising line has its y values swapped: in a box of
        // 100 by 20 at 0,0 it goes from 0,20 to 100,0.
        items::Line item{content.x, content.y, content.x + content.w, content.y + content.h,
                         std::clamp(edge.thickness, 0.1, 20.0), {edge.color.r, edge.color.g, edge.color.b},
                         edge.stroke == model::Stroke::Dashed};
        if (line->rises) std::swap(item.y1, item.y2);
        if (auto d = push({item}); !d) return d;
      }
    } else if (const auto* rect = std::get_if<model::value::Rectangle>(&draw.value)) {
      if (auto d = draw_border(*rect->border, content); !d) return d;
    } else if (std::holds_alternative<model::value::Text>(draw.value) ||
               std::holds_alternative<model::value::Rich>(draw.value)) {
      if (auto d = draw_value_text(draw.value, content, c.style(), c.para()); !d) return d;
      kept = true;
    }
    // Pictures and text are kept whole; lines and rectangles are not marked.
    if (kept) keep_whole(start, box.y, box.h);
    return {};
  }
  // Areas, fields, groups and draws have returned above, so this must be a subform. A new kind of
  // node needs its own branch before this line, because get_if would give null.
  const model::Subform& s = **std::get_if<Box<model::Subform>>(&node);
  if (!step()) return std::unexpected(too_deep());
  // A row's border is left to draw_row, or it would be drawn twice.
  if (common.border && s.layout != Layout::Row)
    if (auto b = draw_border(*common.border, box); !b) return b;
  const Ctx c = Ctx::with_som(ctx, common, index);
  const model::Rect content = inset(box, common.margin);
  const auto indices = model::SomIndices::of(s.children);
  switch (s.layout) {
    case Layout::Position:
      for (std::size_t i = 0; i < s.children.size(); ++i)
        if (auto d = draw_positioned_child(s.children[i], content, c, depth + 1, som_index(indices, i)); !d) return d;
      return {};
    case Layout::Tb: {
      double y = content.y;
      for (std::size_t i = 0; i < s.children.size(); ++i) {
        const model::Node& child = s.children[i];
        if (!visible(child)) continue;
        const auto [w, h] = size_of(child, content.w, c, depth + 1);
        // One child can stand for several instances. They have the same size, are stacked
        // downwards and take consecutive indices: with som index 2 and n 3 these are 2, 3 and 4.
        const std::size_t n = instances(!std::holds_alternative<Box<model::Subform>>(child), child, c.som);
        for (std::size_t k = 0; k < n; ++k) {
          if (auto d = draw_node(child, {content.x, y, w, std::max(h, 0.0)}, c, depth + 1, som_index(indices, i) + k);
              !d)
            return d;
          y += h;
        }
      }
      return {};
    }
    case Layout::Table: {
      // The widths are worked out once and handed to all rows, so that cells line up. A child that
      // is not a row gets the full width.
      const auto cols = columns(s, content.w);
      double y = content.y;
      for (std::size_t i = 0; i < s.children.size(); ++i) {
        const model::Node& child = s.children[i];
        if (!visible(child)) continue;
        const auto* row = std::get_if<Box<model::Subform>>(&child);
        if (row && (*row)->layout == Layout::Row) {
          const double h = row_height(**row, cols, content.w, c, depth + 1);
          if (auto d = draw_row(**row, cols, {content.x, y, content.w, std::max(h, 0.0)}, c, depth + 1,
                                som_index(indices, i));
              !d)
            return d;
          y += h;
        } else {
          const auto [w, h] = size_of(child, content.w, c, depth + 1);
          if (auto d = draw_node(child, {content.x, y, w, std::max(h, 0.0)}, c, depth + 1, som_index(indices, i)); !d)
            return d;
          y += h;
        }
      }
      return {};
    }
    case Layout::Row:
      // Takes box and ctx, not content and c, because draw_row applies the margins and extends the
      // context itself; the inner ones would do both twice.
      return draw_row(s, columns(s, content.w), box, ctx, depth, index);
    case Layout::LrTb:
    case Layout::RlTb: {
      for (const Placement& p : pack_instances(s.children, content.w, c, depth, c.som).first) {
        if (p.child >= s.children.size()) continue;
        // RlTb mirrors the packed position. With a content width of 200, a piece 50 wide at p.x 0
        // starts 150 from the left.
        const double x = s.layout == Layout::LrTb ? content.x + p.x : content.x + content.w - p.x - p.width;
        if (auto d = draw_node(s.children[p.child], {x, content.y + p.y, p.width, std::max(p.height, 0.0)}, c,
                               depth + 1, som_index(indices, p.child) + p.instance);
            !d)
          return d;
      }
      return {};
    }
  }
  return {};
}

}  // namespace quarn_xfa::layout
