/*
 * Passes inherited text settings down the node tree, keeps the run's warnings, and supplies
 * helpers for the items placed on pages. A child Ctx starts as a copy of its parent's, changes
 * only where the node sets something, and is then turned into paragraph and style settings for the
 * text code. Field values are gathered by id in one recursive walk. The page count is known only
 * when the last page exists, so text carries a mark until fill_page_count replaces it.
 */
#include "quarn_xfa/layout/layouter.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "../text.hpp"
#include "quarn_xfa/data/dates.hpp"

namespace quarn_xfa::layout {

// An unset option leaves the parent's value in place, so a size set on an outer node reaches its
// descendants until one of them sets its own. The som path is copied unchanged; only with_som
// extends it.
Ctx Ctx::child(const Ctx& parent, const model::Common& node) {
  Ctx ctx = parent;
  const model::Font& font = node.font;
  if (font.typeface) ctx.typeface = *font.typeface;
  if (font.size) ctx.size = *font.size;
  if (font.color) ctx.colour = {font.color->r, font.color->g, font.color->b};
  if (font.horizontal_scale) ctx.horizontal_scale = *font.horizontal_scale;
  if (font.bold) ctx.bold = *font.bold;
  if (font.italic) ctx.italic = *font.italic;
  if (font.underline) ctx.underline = *font.underline;
  const model::Para& para = node.para;
  if (para.line_height) ctx.line_height = *para.line_height;
  if (para.margin_left) ctx.margin_left = *para.margin_left;
  if (para.margin_right) ctx.margin_right = *para.margin_right;
  if (para.space_above) ctx.space_above = *para.space_above;
  if (para.space_below) ctx.space_below = *para.space_below;
  if (para.text_indent) ctx.text_indent = *para.text_indent;
  if (para.v_align) ctx.v_align = static_cast<std::uint8_t>(*para.v_align);
  if (para.h_align) ctx.h_align = static_cast<std::uint8_t>(para.h_align->kind);
  return ctx;
}

// A parent path "form[0]" and a node named "row" at index 2 give "form[0].row[2]". A node without
// a name adds no segment, so its children continue the parent's path.
Ctx Ctx::with_som(const Ctx& parent, const model::Common& node, std::size_t index) {
  Ctx ctx = child(parent, node);
  if (node.name) {
    if (!ctx.som.empty()) ctx.som += '.';
    ctx.som += fmt::format("{}[{}]", *node.name, index);
  }
  return ctx;
}

// The values are matched by position, so this order has to follow that of ParaSettings.
text::ParaSettings Ctx::para() const {
  return {line_height, margin_left, margin_right, space_above, space_below, text_indent, v_align, h_align};
}

text::Style Ctx::style() const {
  text::Style s;
  // Sizes are held within 1 to 300: 0 becomes 1 and 400 becomes 300. The horizontal scale below is
  // bounded in the same way, to 0.01 to 10.
  s.size = std::clamp(size, 1.0, 300.0);
  s.colour = colour;
  s.horizontal_scale = std::min(std::max(horizontal_scale, 0.01), 10.0);
  s.family = text::Family::of(typeface);
  s.bold = bold;
  s.italic = italic;
  s.underline = underline;
  return s;
}

// page_area_uses takes its length from the member page_areas, which must therefore be declared
// before it, since members are initialised in declaration order. The data pointer is not owned and
// may be null when there is no data.
Layouter::Layouter(const model::Template& form_, std::vector<model::PageArea> page_areas_,
                   const data::DataNode* data_)
    : form(form_), page_areas(std::move(page_areas_)), page_area_uses(page_areas.size(), 0), data(data_) {}

// The text is copied into the set first and moved into the list second. Once the list is full, new
// texts are still remembered but no longer reported.
void Layouter::warn_once(std::string text) {
  if (!warned_.insert(text).second) return;
  if (warnings_.size() < kMaxWarnings) warnings_.push_back(std::move(text));
}

model::PageArea default_page_area() {
  model::PageArea area;
  area.width = 612;
  area.height = 792;
  // A 36 margin on all sides: 612 - 2 * 36 = 540 wide and 792 - 2 * 36 = 720 high.
  area.content_areas.push_back(model::Rect{36, 36, 540, 720});
  return area;
}

void fill_page_count(std::vector<items::Item>& list, std::string_view count) {
  for (items::Item& item : list) {
    if (auto* span = std::get_if<text::Span>(&item.value)) {
      std::string& s = span->text;
      // The search resumes behind the inserted count, so replaced text is not scanned again.
      for (std::size_t at = s.find(kPageCountMark); at != std::string::npos;
           at = s.find(kPageCountMark, at + count.size()))
        s.replace(at, kPageCountMark.size(), count);
    } else if (auto* turned = std::get_if<std::unique_ptr<items::Turned>>(&item.value)) {
      fill_page_count((*turned)->items, count);
    }
  }
}

}  // namespace quarn_xfa::layout

namespace quarn_xfa::layout::common {

using items::Item;

Item moved(Item item, double dx, double dy) {
  std::visit(
      [&](auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, items::Fill> || std::is_same_v<T, items::Image>) {
          v.x += dx;
          v.y += dy;
        } else if constexpr (std::is_same_v<T, items::Line>) {
          v.x1 += dx, v.x2 += dx, v.y1 += dy, v.y2 += dy;
        } else if constexpr (std::is_same_v<T, text::Span>) {
          v.x += dx;
          v.y += dy;
        } else if constexpr (std::is_same_v<T, std::unique_ptr<items::Turned>>) {
          v->x += dx;
          v->y += dy;
          v->top += dy;
          v->bottom += dy;
          // Inner items carry positions of their own, so they have to move together with the
          // Turned that holds them.
          for (Item& inner : v->items) inner = moved(std::move(inner), dx, dy);
        } else {  // outline and widget boxes
          v->x += dx;
          v->y += dy;
        }
      },
      item.value);
  return item;
}

std::pair<double, double> extent(const Item& item) {
  return std::visit(
      [](const auto& v) -> std::pair<double, double> {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, items::Fill> || std::is_same_v<T, items::Image>) {
          return {v.y, v.y + v.height};
        } else if constexpr (std::is_same_v<T, items::Line>) {
          return {std::min(v.y1, v.y2), std::max(v.y1, v.y2)};
        } else if constexpr (std::is_same_v<T, text::Span>) {
          // A span's y lies inside its text, not at the top: size 10 at y 100 covers 92 to 102.
          return {v.y - 0.8 * v.size, v.y + 0.2 * v.size};
        } else if constexpr (std::is_same_v<T, std::unique_ptr<items::Turned>>) {
          return {v->top, v->bottom};
        } else {
          return {v->y, v->y + v->height};
        }
      },
      item.value);
}

namespace {

std::string value_text(const model::Value& value) {
  if (const auto* plain = std::get_if<model::value::Text>(&value)) return plain->text;
  if (const auto* rich = std::get_if<model::value::Rich>(&value)) return rich->rich.plain();
  return {};
}

}  // namespace

// Later fields overwrite earlier ones with the same id. A subform's page areas are walked after
// its children, so their fields win over those in its body. A field whose value is neither plain
// nor rich text is stored with an empty string.
void collect_values(const std::vector<model::Node>& nodes, std::unordered_map<std::string, std::string>& values,
                    std::size_t depth) {
  if (depth > kMaxDepth || nodes.empty()) return;
  for (const model::Node& node : nodes) {
    if (const auto* subform = std::get_if<model::Box<model::Subform>>(&node)) {
      collect_values((*subform)->children, values, depth + 1);
      if ((*subform)->page_set)
        for (const model::PageArea& area : (*subform)->page_set->page_areas) collect_values(area.nodes, values, depth + 1);
    } else if (const auto* area = std::get_if<model::Box<model::Area>>(&node)) {
      collect_values((*area)->children, values, depth + 1);
    } else if (const auto* field = std::get_if<model::Box<model::Field>>(&node)) {
      if ((*field)->common.id) values[*(*field)->common.id] = value_text((*field)->value);
    }
  }
}

// Returns nullopt when there is nothing to reformat: the picture is not a date, the pattern has
// letters other than numeric day, month and year, the value is not shaped like 2024-03-09, or the
// result equals the value. Only the part of the picture before the first '|' counts.
std::optional<std::string> formatted_value(std::string_view picture, std::string_view value) {
  picture = quarn_xfa::text::trim(picture.substr(0, picture.find('|')));
  if (!picture.starts_with("date") || picture.size() < 5 || (picture[4] != '(' && picture[4] != '{'))
    return std::nullopt;
  const std::string pattern = data::dates::date_letters(picture).value_or("yyyy-mm-dd");
  for (const std::string& token : data::dates::date_tokens(pattern)) {
    const bool letters = !token.empty() && std::all_of(token.begin(), token.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
    // Separators pass this test; a letter token such as "mmm" rejects the whole picture.
    if (letters && token != "d" && token != "m" && token != "dd" && token != "mm" && token != "yy" &&
        token != "yyyy")
      return std::nullopt;
  }
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  if (value.size() != 10 || value[4] != '-' || value[7] != '-') return std::nullopt;
  for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
    if (!digit(value[i])) return std::nullopt;
  std::string shown = data::dates::iso_to_pattern(value, pattern);
  if (shown == value) return std::nullopt;
  return shown;
}

}  // namespace quarn_xfa::layout::common
