#pragma once
// Readers of the values an annotation's appearance is drawn from: number
// arrays, colours, the default-appearance string, border width and the
// opacities of its parts. They read one dictionary and never fail: bad
// input gives the defaults or nothing.

#include <array>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/object.hpp"

namespace quarn_annot::appearance {

using Rgb = std::array<double, 3>;

// The key's numbers when it holds an array of numbers only; an empty array
// gives an empty list.
std::optional<std::vector<double>> nums(const quarn_cos::object::Dict& dict, std::string_view key);

// A colour key read: absent, RGB (not clamped) or invalid.
struct NoColour {};
struct InvalidColour {};
using ColourReading = std::variant<NoColour, Rgb, InvalidColour>;
ColourReading color(const quarn_cos::object::Dict& dict, std::string_view key);

// Text colour (each component within 0..1) and font size of /DA.
struct DefaultAppearance {
  Rgb colour{0, 0, 0};
  double size = 12;
};
DefaultAppearance parse_da(const quarn_cos::object::Dict& annotation);
// The stroking colour of /DA (G or RG), within 0..1.
std::optional<Rgb> da_border(const quarn_cos::object::Dict& annotation);

double border_width(const quarn_cos::object::Dict& annotation);

struct PartOpacity {
  double stroke = 1;
  double fill = 1;
  double text = 1;
};
PartOpacity part_opacity(const quarn_cos::object::Dict& annotation);

// What every drawer reads from an annotation; none when the annotation
// cannot be drawn at all.
struct AppearanceContext {
  std::optional<Rgb> colour;
  const quarn_cos::object::Dict* dict = nullptr;
  std::string_view subtype;
  std::array<double, 4> rect{};
  double opacity = 1;
  PartOpacity parts;
  double border_width = 1;
  bool cloudy = false;
};
std::optional<AppearanceContext> appearance_context(const quarn_cos::object::Dict& annotation);

// Whether an appearance can be generated for the annotation: its context
// can be read, the system draws its kind, and the values the drawer of that
// kind needs are there and well formed.
bool drawable(const quarn_cos::object::Dict& annotation);

}  // namespace quarn_annot::appearance
