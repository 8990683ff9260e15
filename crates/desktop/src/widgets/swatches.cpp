/*
 * Holds the fixed table of named colours, lends it out as a view, and lets callers with a plain
 * colour use the swatch grid that takes an optional one.
 */
#include "quarn_desktop/widgets/swatches.hpp"

#include "quarn_desktop/widgets/colour_chooser.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

namespace {

constexpr std::array<NamedColour, 10> kNamed{{
    {"Yellow", {1.0, 0.94, 0.0}},
    {"Orange", {1.0, 0.54, 0.0}},
    {"Red", {0.89, 0.13, 0.13}},
    {"Pink", {1.0, 0.37, 0.64}},
    {"Purple", {0.54, 0.25, 0.82}},
    {"Blue", {0.0, 0.47, 0.84}},
    {"Light blue", {0.36, 0.75, 0.98}},
    {"Green", {0.18, 0.62, 0.36}},
    {"Gray", {0.5, 0.5, 0.5}},
    {"Black", {0.0, 0.0, 0.0}},
}};

}  // namespace

std::span<const NamedColour> named_colours() { return kNamed; }

std::optional<std::array<double, 3>> swatch_grid(tk::Ui& ui, const std::array<double, 3>& current) {
  // The explicit optional selects the other overload; passing `current` bare would call this
  // function again without end.
  return swatch_grid(ui, std::optional<Colour>(current));
}

}  // namespace quarn_desktop::widgets
