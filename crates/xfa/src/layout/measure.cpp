// How large a template node is when it may use a given width: the rules
// shared by every kind, the container rules, and the cache that keeps
// repeated measuring at the same width cheap.
#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/layout/layouter.hpp"
#include "shared.hpp"

namespace quarn_xfa::layout {

using namespace shared;

namespace {

using model::Layout;

// Covers the settings that Ctx::child can change. A setting added there has to be compared here
// too, or size_of would reuse a size measured under different inherited text settings.
bool same_settings(const Ctx& a, const Ctx& b) {
  return a.line_height == b.line_height && a.margin_left == b.margin_left && a.margin_right == b.margin_right &&
         a.space_above == b.space_above && a.space_below == b.space_below && a.text_indent == b.text_indent &&
         a.v_align == b.v_align && a.h_align == b.h_align && a.typeface == b.typeface && a.size == b.size &&
         a.colour == b.colour && a.horizontal_scale == b.horizontal_scale && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline;
}

// The address of the boxed object is the cache identity, so two nodes with equal content are still
// measured separately, and a node must outlive the entries made for it.
const void* identity(const model::Node& node) {
  return std::visit([](const auto& box) -> const void* { return &*box; }, node);
}

struct Extent {
  double left, right, top, bottom;
};

// Finds the box a node covers when its anchor point sits at x, y; the anchor is a fraction of the
// node's size. Only Draw nodes are turned. With x 100, y 50, size 80 by 20 and anchor 0, 0, the
// unturned box spans 100 to 180 across and 50 to 70 down. Rotate 1 gives 100 to 120 and -30 to 50,
// because width and height swap axes; rotate 3 gives 80 to 100 and 50 to 130.
Extent positioned_extent(const model::Node& node, double cw, double ch) {
  const model::Common& c = model::common_of(node);
  const double x = c.x.value_or(0), y = c.y.value_or(0), ax = c.anchor.x, ay = c.anchor.y;
  const bool draw = std::holds_alternative<model::Box<model::Draw>>(node);
  switch (draw ? c.rotate : 0) {
    case 1: {
      const double left = x - ay * ch, top = y - (1 - ax) * cw;
      return {left, left + ch, top, top + std::max(cw, 0.0)};
    }
    case 2: {
      const double left = x - (1 - ax) * cw, top = y - (1 - ay) * ch;
      return {left, left + cw, top, top + std::max(ch, 0.0)};
    }
    case 3: {
      const double left = x - (1 - ay) * ch, top = y - ax * cw;
      return {left, left + ch, top, top + std::max(cw, 0.0)};
    }
    default: {
      const double left = x - ax * cw, top = y - ay * ch;
      return {left, left + cw, top, top + std::max(ch, 0.0)};
    }
  }
}

// Gives a group's fields the node form that size_of and the container helpers expect.
std::vector<model::Node> field_nodes(const model::ExclGroup& group) {
  std::vector<model::Node> out;
  out.reserve(group.fields.size());
  for (const model::Field& f : group.fields) out.emplace_back(model::Box<model::Field>(f));
  return out;
}

}  // namespace

// The inherited settings are not part of the key; size_of compares them after a hit.
std::size_t Layouter::MeasureKeyHash::operator()(const MeasureKey& k) const noexcept {
  std::size_t h = std::hash<const void*>{}(k.node);
  h ^= std::hash<std::uint64_t>{}(k.width_bits) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  h ^= std::hash<std::size_t>{}(k.depth) + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
  return h;
}

// Rows found in the data replace the initial count, and max and kMaxInstances then cap it: initial
// 1, five rows and max 3 give 3. No matching rows leave the initial count in force, and a count of
// zero still yields one instance. With max 1 the answer is 1 in any case, so the data lookup is
// skipped.
std::size_t Layouter::instances(bool single, const model::Node& node, std::string_view som) const {
  const auto* box = std::get_if<model::Box<model::Subform>>(&node);
  if (single || !box) return 1;
  const model::Subform& s = **box;
  std::uint64_t count = s.initial;
  if (data && s.common.name && s.max != std::optional<std::uint32_t>(1)) {
    const std::size_t found = data->count(data::path::data_path(form, som), *s.common.name);
    if (found > 0) count = found;
  }
  if (s.max) count = std::min<std::uint64_t>(count, *s.max);
  count = std::min<std::uint64_t>(count, kMaxInstances);
  return count == 0 ? 1 : static_cast<std::size_t>(count);
}

void Layouter::warn_truncated(bool single, const model::Node& node, std::string_view som, std::size_t laid_out) {
  const auto* box = std::get_if<model::Box<model::Subform>>(&node);
  if (single || !box || !data) return;
  const model::Subform& s = **box;
  if (!s.common.name || s.max == std::optional<std::uint32_t>(1)) return;
  const std::size_t found = data->count(data::path::data_path(form, som), *s.common.name);
  // Five rows in the data with three laid out produce the warning; equal numbers produce none.
  if (laid_out < found)
    warn_once(fmt::format("{}: the data holds {} rows; only the first {} are laid out (calculations see those)",
                          *s.common.name, found, laid_out));
}

// Explicit widths are returned as they are, even if their sum differs from the given width.
// Otherwise the row with the most children sets the number of equal columns: rows of 2 and 4
// children in a width of 400 give four columns of 100. Starting at one column keeps the division
// valid for an empty table.
std::vector<double> Layouter::columns(const model::Subform& table, double width) const {
  if (!table.column_widths.empty()) return table.column_widths;
  std::size_t n = 1;
  for (const model::Node& child : table.children)
    if (const auto* row = std::get_if<model::Box<model::Subform>>(&child)) n = std::max(n, (*row)->children.size());
  return std::vector<double>(n, width / static_cast<double>(n));
}

double Layouter::positioned_height(const std::vector<model::Node>& children, double width, const Ctx& ctx,
                                   std::size_t depth) {
  // Starting at 0 means children lying wholly above the origin add no height.
  double bottom = 0;
  for (const model::Node& child : children) {
    if (!visible(child)) continue;
    const double x = model::common_of(child).x.value_or(0);
    // A child may use only the width to the right of its own x, and at least 1 when x is at or
    // beyond the edge.
    const auto [cw, ch] = size_of(child, std::max(width - x, 1.0), ctx, depth + 1);
    const double b = positioned_extent(child, cw, ch).bottom;
    if (!std::isnan(b)) bottom = std::max(bottom, b);
  }
  return bottom;
}

// Fills lines from left to right and breaks when the next item would not fit. In a width of 100,
// three items 40 wide and 10 high land at x 0, 40 and 0; the third starts a line at y 10, and the
// height is 20. Each child is measured once and that size serves all its instances.
std::pair<std::vector<Placement>, double> Layouter::pack_instances(const std::vector<model::Node>& children,
                                                                   double width, const Ctx& ctx, std::size_t depth,
                                                                   std::string_view som) {
  // The small allowance keeps rounding in summed widths from forcing a line break.
  const double limit = width + 0.05;
  double x = 0, y = 0, row = 0;
  std::vector<Placement> out;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const model::Node& child = children[i];
    if (!visible(child)) continue;
    const auto [cw, ch] = size_of(child, width, ctx, depth + 1);
    const std::size_t n = instances(false, child, som);
    for (std::size_t k = 0; k < n; ++k) {
      // The x > 0 test lets an item wider than the whole line stay on a fresh line instead of
      // breaking again and again.
      if (x > 0 && x + cw > limit) {
        y += row;
        x = 0;
        row = 0;
      }
      out.push_back({i, k, x, y, cw, std::max(ch, 0.0)});
      x += cw;
      row = std::max(row, ch);
    }
  }
  return {std::move(out), y + row};
}

std::pair<std::vector<Placement>, double> Layouter::pack(const std::vector<model::Node>& children, double width,
                                                         const Ctx& ctx, std::size_t depth) {
  auto [out, height] = pack_instances(children, width, ctx, depth, {});
  for (Placement& p : out) p.instance = 0;
  return {std::move(out), height};
}

// Children take their widths from the columns, not from their own size. With columns 100, 50 and
// 80, a child spanning two gets 150, and the next starts at x 150 with 80. A span running past the
// last column is cut there, and a span of 0 counts as 1.
std::pair<std::vector<Placement>, double> Layouter::cells(const model::Subform& row, const std::vector<double>& cols,
                                                          double width, const Ctx& parent, std::size_t depth) {
  const Ctx ctx = Ctx::child(parent, row.common);
  std::size_t c = 0;
  double x = 0, tallest = 0;
  std::vector<Placement> out;
  for (std::size_t i = 0; i < row.children.size(); ++i) {
    const model::Node& child = row.children[i];
    if (!visible(child)) continue;
    const std::size_t span = std::max<std::size_t>(model::common_of(child).col_span, 1);
    double cw = 0;
    if (c < cols.size()) {
      for (std::size_t k = c; k < std::min(c + span, cols.size()); ++k) cw += cols[k];
    } else {
      // Past the last column a child falls back to its own width, or to what is left of the row.
      cw = model::common_of(child).w.value_or(std::max(width - x, 1.0));
    }
    const double ch = size_of(child, cw, ctx, depth + 1).second;
    out.push_back({i, 0, x, 0, cw, std::max(ch, 0.0)});
    c += span;
    x += cw;
    tallest = std::max(tallest, ch);
  }
  const model::Common& rc = row.common;
  // A fixed height replaces the measured one along with its margins. The minimum is applied before
  // the maximum, so the maximum wins if they conflict.
  double h = rc.h ? *rc.h : tallest + rc.margin.top + rc.margin.bottom;
  if (rc.min_h && !std::isnan(*rc.min_h)) h = std::max(h, *rc.min_h);
  if (rc.max_h && *rc.max_h > 0) h = std::min(h, *rc.max_h);
  return {std::move(out), std::max(h, 0.0)};
}

double Layouter::row_height(const model::Subform& row, const std::vector<double>& cols, double width,
                            const Ctx& parent, std::size_t depth) {
  return cells(row, cols, width, parent, depth).second;
}

// Settles the outer width first, then the height at that width, because text and wrapped lines
// grow taller as they get narrower. Containers measure their children through this method again,
// one level deeper.
std::pair<double, double> Layouter::size_of(const model::Node& node, double available, const Ctx& parent,
                                            std::size_t depth) {
  const model::Common& common = model::common_of(node);
  const bool counted = step();
  // Calls count against the step budget even when the cache could answer. This early return skips
  // the cache, so the fallback size is not stored for the node.
  if (depth > kMaxDepth || !counted) return {common.w.value_or(available), common.h.value_or(0)};

  // Fields, including the temporary ones from field_nodes, stay out of the cache, so no entry
  // hangs on an address that lives for one call only.
  const bool cacheable =
      std::holds_alternative<model::Box<model::Subform>>(node) || std::holds_alternative<model::Box<model::Area>>(node);
  // Comparing the bits of the width lets a NaN width match itself. Depth belongs to the key
  // because nesting beyond kMaxDepth is cut off, so the same node can measure differently deeper
  // down.
  const MeasureKey key{identity(node), std::bit_cast<std::uint64_t>(available), depth};
  if (cacheable)
    if (auto it = measured.find(key); it != measured.end() && same_settings(it->second.parent, parent))
      return {it->second.width, it->second.height};

  // One instance is measured, under index 0; repeats are multiplied or placed by the container.
  const Ctx ctx = Ctx::with_som(parent, common, 0);
  const model::Margin& m = common.margin;
  const auto* subform = std::get_if<model::Box<model::Subform>>(&node);
  const auto* area = std::get_if<model::Box<model::Area>>(&node);
  const auto* group = std::get_if<model::Box<model::ExclGroup>>(&node);
  const std::vector<model::Node> group_fields = group ? field_nodes(**group) : std::vector<model::Node>{};
  const std::vector<model::Node>* children = subform ? &(*subform)->children
                                             : area  ? &(*area)->children
                                             : group ? &group_fields
                                                     : nullptr;
  const Layout kind = subform ? (*subform)->layout : group ? (*group)->layout : Layout(Layout::Position);

  // Width.
  double width = 0;
  if (common.w) {
    width = *common.w;
  } else {
    double natural = 0;
    if (children) {
      double inner = std::max(available - m.left - m.right, 1.0);
      const bool visible_any = std::any_of(children->begin(), children->end(), visible);
      if (subform && kind == Layout::Table && !(*subform)->column_widths.empty()) {
        double sum = 0;
        for (double c : (*subform)->column_widths) sum += c;
        // Fixed columns narrow the table to their sum, but never widen it past the available
        // space.
        inner = std::min(inner, sum);
      } else if (!visible_any) {
        inner = 0;
      } else if (kind == Layout::LrTb || kind == Layout::RlTb || kind == Layout::Row) {
        double sum = 0;
        for (const model::Node& child : *children)
          if (visible(child)) sum += size_of(child, inner, ctx, depth + 1).first;
        // If all children fit on one line, the container shrinks to them: 60 + 70 in 200 gives
        // 130. If they don't, as with 150 + 90, the lines wrap and the full 200 is kept.
        if (sum <= inner + 0.05) inner = sum;
      } else if (kind == Layout::Tb || kind == Layout::Table) {
        double widest = 0;
        for (const model::Node& child : *children)
          if (visible(child)) widest = std::max(widest, size_of(child, inner, ctx, depth + 1).first);
        inner = std::min(inner, widest);
      } else {
        double right = 0;
        for (const model::Node& child : *children) {
          if (!visible(child)) continue;
          const auto [cw, ch] = size_of(child, inner, ctx, depth + 1);
          // A positioned container reaches as far as its rightmost child edge, with anchor and
          // rotation taken into account.
          right = std::max(right, positioned_extent(child, cw, ch).right);
        }
        inner = std::min(inner, right);
      }
      natural = inner + m.left + m.right;
    } else if (const auto* field = std::get_if<model::Box<model::Field>>(&node)) {
      natural = field_width(**field, available, ctx);
    } else if (const auto* draw = std::get_if<model::Box<model::Draw>>(&node)) {
      natural = draw_width(**draw, available, ctx);
    }
    // std::min(available, natural) would return NaN for a NaN available width, so that case takes
    // the natural width directly.
    width = std::isnan(available) ? natural : std::min(available, natural);
  }
  // These limits also bind an explicit width. A maximum of 0 or less means no limit, and the
  // maximum is applied last, so it overrides a larger minimum.
  if (common.min_w && !std::isnan(*common.min_w)) width = std::max(width, *common.min_w);
  if (common.max_w && *common.max_w > 0) width = std::min(width, *common.max_w);
  width = std::max(width, 0.0);

  // Height.
  const double inner_w = std::max(width - m.left - m.right, 1.0);
  double height = 0;
  if (common.h) {
    height = *common.h;
  } else {
    double content = 0;
    if (subform) {
      const model::Subform& s = **subform;
      switch (kind) {
        case Layout::Position:
          content = positioned_height(s.children, inner_w, ctx, depth);
          break;
        case Layout::Tb:
          // Repeated subforms stack, so one measured height is multiplied: three instances of 20
          // add 60. Other node kinds count once.
          for (const model::Node& child : s.children)
            if (visible(child))
              content += static_cast<double>(instances(!std::holds_alternative<model::Box<model::Subform>>(child),
                                                       child, ctx.som)) *
                         size_of(child, inner_w, ctx, depth + 1).second;
          break;
        case Layout::LrTb:
        case Layout::RlTb:
          content = pack_instances(s.children, inner_w, ctx, depth, ctx.som).second;
          break;
        case Layout::Table: {
          // The columns are worked out once for the whole table, so its rows line up. A child that
          // is not a Row subform is stacked at the full inner width instead.
          const auto cols = columns(s, inner_w);
          for (const model::Node& child : s.children) {
            if (!visible(child)) continue;
            const auto* row = std::get_if<model::Box<model::Subform>>(&child);
            if (row && (*row)->layout == Layout::Row)
              content += row_height(**row, cols, inner_w, ctx, depth + 1);
            else
              content += size_of(child, inner_w, ctx, depth + 1).second;
          }
          break;
        }
        case Layout::Row:
          content = row_height(s, columns(s, inner_w), inner_w, ctx, depth + 1);
          break;
      }
    } else if (area) {
      content = positioned_height((*area)->children, inner_w, ctx, depth);
    } else if (group) {
      if (kind == Layout::Position) {
        content = positioned_height(group_fields, inner_w, ctx, depth);
      } else if (kind == Layout::Tb) {
        for (const model::Node& f : group_fields)
          if (visible(f)) content += size_of(f, inner_w, ctx, depth + 1).second;
      } else {
        // Layouts other than Position and Tb wrap a group's fields into lines.
        content = pack(group_fields, inner_w, ctx, depth).second;
      }
    } else if (const auto* field = std::get_if<model::Box<model::Field>>(&node)) {
      content = field_content_height(**field, inner_w, ctx);
    } else if (const auto* draw = std::get_if<model::Box<model::Draw>>(&node)) {
      content = draw_content_height(**draw, inner_w, ctx);
    }
    height = content + m.top + m.bottom;
  }
  // A flowing subform without a fixed height keeps its content height even below min_h: content of
  // 30 with a minimum of 50 stays 30, while a positioned subform would become 50. The maximum
  // still applies to both.
  const bool flowing_subform = subform && kind != Layout::Position && !common.h;
  if (common.min_h && !std::isnan(*common.min_h) && !flowing_subform) height = std::max(height, *common.min_h);
  if (common.max_h && *common.max_h > 0) height = std::min(height, *common.max_h);
  height = std::max(height, 0.0);

  // The parent's settings are stored because the lookup compares against those, not against this
  // node's own. Measuring again under other settings overwrites the entry, so a key holds its
  // latest result only.
  if (cacheable) measured.insert_or_assign(key, Measured{parent, width, height});
  return {width, height};
}

}  // namespace quarn_xfa::layout
