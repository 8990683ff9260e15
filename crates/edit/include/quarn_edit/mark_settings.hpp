#pragma once
// What the marks dialog sets for a header and footer, a watermark or a
// background, as the page-mark edits take it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace quarn_edit::marks {

struct HeaderFooterSettings {
  // Left, centre and right texts of the header and of the footer; "<<1>>"
  // style page-number fields are filled when the marks are drawn.
  std::array<std::string, 3> header;
  std::array<std::string, 3> footer;
  double font_size = 10;
  std::array<double, 3> color{0, 0, 0};
  // Distances from the page edges in points: left, bottom, right, top.
  std::array<double, 4> margins{36, 36, 36, 36};
  std::uint32_t first_number = 1;
};

struct WatermarkSettings {
  // The text drawn when no picture is given.
  std::string text;
  double font_size = 48;
  std::array<double, 3> color{0.5, 0.5, 0.5};
  double opacity = 0.5;
  double rotation = 45;
  // Fraction of the page width a picture takes.
  double scale = 0.5;
  bool behind = false;
};

struct BackgroundSettings {
  // The colour used when no picture is given.
  std::optional<std::array<double, 3>> color;
  double opacity = 1;
  double scale = 1;
};

}  // namespace quarn_edit::marks
