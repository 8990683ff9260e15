#pragma once
// The two kinds of content a user adds to a page and can edit afterwards (a
// text box and a picture), and the result of looking for them in a document.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/object.hpp"

namespace quarn_edit {

namespace marks {
// The kinds of page mark, in this order.
enum class MarkKind : std::uint8_t { HeaderFooter, Watermark, Background };
}  // namespace marks

namespace added::types {

// Stored as the integers 0 to 3.
enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };
// Stored as the integers 0 to 2.
enum class Family : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

// Coordinates are in view space: points on the displayed page, origin at its
// lower-left corner, after the crop box, rotation and user unit.
struct AddedText {
  std::string text;  // "\n" separates source lines
  // Per source line: an alignment that overrides `align`, or none.
  std::vector<std::optional<Align>> aligns;
  std::array<double, 4> rect{};  // x0 y0 x1 y1, any corner order
  double size = 12;
  std::array<double, 3> color{};  // red, green, blue
  double char_spacing = 0;
  // A font file chosen for the box; none means a standard font. Copies share
  // the bytes.
  std::shared_ptr<const quarn_cos::Contents> font;
  bool bold = false;
  bool italic = false;
  Family family = Family::Helvetica;
  Align align = Align::Left;

  // Font files compare by their bytes, so a copy and a fresh read are equal.
  bool operator==(const AddedText& other) const;
};

struct AddedImage {
  std::array<double, 4> rect{};  // x0 y0 x1 y1, any corner order
  std::array<double, 4> crop{};  // fractions trimmed at the left, bottom, right, top
  quarn_cos::object::ObjRef image{};
  std::uint8_t quarter_turns = 0;  // counter-clockwise, 0 to 3
  bool flip_h = false;
  bool flip_v = false;
  bool operator==(const AddedImage&) const = default;

  // Whether `crop` can be applied: each fraction at least 0 and under 1,
  // and at most 0.95 of the width (left and right) and of the height
  // (bottom and top) trimmed in all, so some of the picture always shows.
  static bool crop_valid(const std::array<double, 4>& crop);
};

}  // namespace added::types

namespace added {
// What one item holds: a text box or a picture.
using Content = std::variant<types::AddedText, types::AddedImage>;

// A copy of the item moved or resized to `rect` (user space), its other
// settings as they were.
inline Content with_rect(Content content, const std::array<double, 4>& rect) {
  std::visit([&](auto& c) { c.rect = rect; }, content);
  return content;
}
}  // namespace added

namespace added::types {

// One item as found in a document.
struct Added {
  Content content;
  std::size_t page = 0;  // zero-based
  quarn_cos::object::ObjRef stream{};
  bool operator==(const Added&) const = default;
};

// One unit of an earlier, smaller scan result: the page of an item and, for
// a picture, its image. Kept for callers that have not moved to `items`.
struct MarkerUnit {
  std::size_t page = 0;
  std::optional<quarn_cos::object::ObjRef> image;
};

// One scan of a document.
struct MarkerScan {
  // Derived from `items`, one per item in the same order.
  std::vector<MarkerUnit> units;
  // Page-mark kinds found anywhere, each once, in the order first met.
  std::vector<marks::MarkKind> kinds;
  // Every item, in page order and within a page in content-list order; an
  // item's index is its position among the items of its page.
  std::vector<Added> items{};
};

// The standard base font of a family with bold and italic ("Times-BoldItalic").
std::string_view base_font(Family family, bool bold, bool italic);

struct FontStyle {
  Family family = Family::Helvetica;
  bool bold = false;
  bool italic = false;
};
// The reverse of base_font for any name: "Times..." is Times, a name longer
// than six characters beginning "Courier" is Courier, anything else
// Helvetica; bold when it holds "Bold", italic with "Italic" or "Oblique".
FontStyle font_style(std::string_view base_font_name);

}  // namespace added::types

}  // namespace quarn_edit
