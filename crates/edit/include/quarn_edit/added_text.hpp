#pragma once
// An added text box as the tools describe it. Coordinates are in view space
// (points on the displayed page, after its crop box, rotation and user unit).

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarn_edit::added::types {

enum class Align : std::uint8_t { Left = 0, Center = 1, Right = 2, Justify = 3 };

// With bold and italic, names one of the twelve standard base fonts.
enum class Family : std::uint8_t { Helvetica = 0, Times = 1, Courier = 2 };

struct AddedText {
  // "\n" separates source lines.
  std::string text;
  // Per source line: an alignment that overrides `align`, or none.
  std::vector<std::optional<Align>> aligns;
  // x0, y0, x1, y1 in any corner order.
  std::array<double, 4> rect{};
  double size = 12;
  std::array<double, 3> color{0, 0, 0};
  double char_spacing = 0;
  // A font file chosen for this box, shared by copies; none means a
  // standard font.
  std::shared_ptr<const std::vector<std::uint8_t>> font;
  bool bold = false;
  bool italic = false;
  Family family = Family::Helvetica;
  Align align = Align::Left;
};

}  // namespace quarn_edit::added::types
