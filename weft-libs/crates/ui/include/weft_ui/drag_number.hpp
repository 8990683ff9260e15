#pragma once
// The drag-number field: a number with a unit suffix ("12 pt") that changes
// by one step per point of horizontal pointer movement while dragged, and
// turns into a text field when clicked. A typed text is taken on Enter or
// when the field loses focus, with or without its suffix ("14 pt" or "14");
// Escape drops it. Values always stay within the field's range.

#include <optional>
#include <string>
#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::drag_number {

struct Field {
  double step = 1.0;
  double min = -1e300;
  double max = 1e300;
  int decimals = 2;    // at most this many are shown and kept
  std::string suffix;  // shown after the number, " pt"
  // A typed number is kept as typed, the decimals shaping only what is
  // shown: for values whose exact figures matter (a drawing scale).
  bool keep_typed = false;
};

// The value within the range; a value that is not a number becomes the
// minimum.
double clamp(double value, const Field& field);
// Rounded to the field's decimals.
double rounded(double value, const Field& field);
// At most `decimals` decimals without trailing zeros, then the suffix:
// 0.25 " pt" gives "0.25 pt", 100 " %" gives "100 %".
std::string format(double value, const Field& field);
// The number typed: white space around it and the suffix (or the suffix
// without its leading spaces) may be given; the rest must be one decimal
// number. The result is rounded (unless the field keeps what is typed) and
// clamped; none when it does not parse or is not finite.
std::optional<double> parse(std::string_view text, const Field& field);
// The value a drag gives that started at `start` and has moved `dx` points.
double dragged(double start, double dx, const Field& field);

struct Output {
  tk::Response response;
  bool changed = false;  // the value was written this frame
};

// The field in `size` at the UI's cursor. `labelled_by` names the widget
// that labels it for accessibility.
Output show(tk::Ui& ui, tk::Id id, double& value, const Field& field, tk::Vec2 size,
            std::optional<tk::Id> labelled_by = std::nullopt);

// A field being typed into takes its typed text now, as it would on losing
// the focus: a button that acts in the frame it is clicked in, before the
// field has heard that the focus went, calls it so that what the user
// typed counts. A text that does not parse leaves the value. True when the
// value changed.
bool take_typed(tk::Context& ctx, tk::Id id, double& value, const Field& field);

// Whether the field is being typed into: it was clicked and shows its text
// field, which carries an identifier of its own.
bool editing(const tk::Context& ctx, tk::Id id);
// The number typed so far into a field being typed into, rounded and
// clamped; none when the field is not being typed into or its text does not
// parse. The field keeps the text.
std::optional<double> typed(const tk::Context& ctx, tk::Id id, const Field& field);

}  // namespace weft_ui::drag_number
