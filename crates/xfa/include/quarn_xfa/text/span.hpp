#pragma once
// One positioned run of form text, as the layout places it and the page
// writer paints it in a standard-14 font.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace quarn_xfa::text {

// The three standard families form text is drawn in.
struct Family {
  enum Kind : std::uint8_t { Helvetica = 0, Courier = 1, Times = 2 };
  Kind kind = Helvetica;
  constexpr Family(Kind k = Helvetica) : kind(k) {}  // NOLINT: implicit by design
  constexpr operator Kind() const { return kind; }    // NOLINT
  // The family a typeface name falls into; Helvetica when nothing matches.
  static Family of(std::string_view typeface);
};

struct Span {
  std::string text;  // UTF-8
  double size = 10;
  std::array<double, 3> colour{};
  double horizontal_scale = 1.0;
  Family family = Family::Helvetica;
  bool bold = false, italic = false, underline = false;
  double x = 0;  // start of the run
  double y = 0;  // baseline
  std::shared_ptr<const std::string> link;
};

}  // namespace quarn_xfa::text
