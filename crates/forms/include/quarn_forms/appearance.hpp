#pragma once
// Text in form widgets: the default appearance string, the font a widget's
// text is measured and encoded with, the room inside a widget's border and
// whether a value fits there, and the numbers written into appearance
// content.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/author/look.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::appearance {

// A parsed default appearance string.
struct Da {
  // The font resource name of the last Tf, without leading slashes.
  std::string font = "Helv";
  // 0 means automatic size.
  double size = 0;
  // The last fill colour operator with its operands: "{g} g", "{r} {g} {b} rg"
  // or "{c} {m} {y} {k} k".
  std::string color = "0 g";
  bool operator==(const Da&) const = default;
};

Da parse_da(std::string_view text);

// The size an in-place editor takes from a default appearance: the token
// before the first "Tf" (tokens split at white space), when it reads as a
// positive, finite number; none otherwise, which means automatic. Unlike
// `parse_da`, no font name is needed before it and no cap applies: the
// editor clamps its own pixel size.
std::optional<double> da_editor_size(std::string_view text);

// A number as appearance content writes it: three decimals at most, no
// trailing zeros or point, "0" for anything closer to 0 than 0.0005.
std::string n(double value);

// How text is encoded and measured for the font chosen for a widget.
struct FontText {
  // Helvetica with WinAnsiEncoding: the fallback.
  struct WinAnsi {
    bool operator==(const WinAnsi&) const = default;
  };
  // A simple font from the form's resources.
  struct Simple {
    std::shared_ptr<const quarn_fonts::pdf::Metrics> metrics;
    bool operator==(const Simple& o) const { return metrics == o.metrics; }
  };
  // A Type0 font whose encoding is a predefined Unicode character map.
  struct Composite {
    quarn_fonts::UnicodeCMap cmap = quarn_fonts::UnicodeCMap::Ucs2;
    bool operator==(const Composite&) const = default;
  };
  std::variant<WinAnsi, Simple, Composite> value;

  bool can_encode(std::string_view text) const;
  std::optional<char32_t> first_unencodable(std::string_view text) const;
  // The advance width of the text at `size`, in points.
  double width(std::string_view text, double size) const;
  std::vector<std::uint8_t> encode(std::string_view text) const;

  bool operator==(const FontText&) const = default;
};

// The font stored under `name` in the form's /DR /Font (as stored, usually a
// reference) and how text is handled for it; nothing for fonts that cannot
// carry field text.
std::optional<std::pair<quarn_cos::object::Object, FontText>> dr_font(
    const quarn_cos::document::Document& document, std::string_view name);

// << /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>
quarn_cos::object::Dict helvetica();

// ---- Frames: background, border and the geometry of an appearance form.

// The fill colour operator for the colour array under `key` ("BG" or "BC")
// of an /MK dictionary: 1, 3 or 4 numbers give grey, RGB or CMYK; any other
// count, or no array, gives nothing.
std::optional<std::string> color_array(const quarn_cos::document::Document& document,
                                       const quarn_cos::object::Dict* mk, std::string_view key);
// The stroke form of a fill colour operator ("0.5 0 1 rg" gives
// "0.5 0 1 RG"); "0 G" for anything else.
std::string stroke_op(std::string_view fill);
// A circle as four Bezier curves counterclockwise from its rightmost point,
// ending in "c " for the caller's painting operator.
std::string circle_path(double cx, double cy, double r);
// /BS /W: 1 by default, never below 0.
double line_width(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);
// The room the border takes: 0 without a border colour, doubled for beveled
// and inset borders.
double border_width(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);
// /MK /R as 0, 90, 180 or 270.
int mk_rotation(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);

// The box of an appearance form and, for a turned widget, the matrix that
// turns it onto the widget rectangle.
struct FormBox {
  bool has_matrix = false;
  std::array<double, 6> matrix{1, 0, 0, 1, 0, 0};
  double width = 1;
  double height = 1;
  bool operator==(const FormBox&) const = default;
};
// The width and height of a widget rectangle (x1, y1, x2, y2), each at least
// 1. A rectangle with a number that is not finite is unusable and counts as
// all zeros, so nothing derived from it is ever NaN or infinite.
std::pair<double, double> widget_size(const std::array<double, 4>& rect);
// The form box of a widget with this rectangle and turn (0, 90, 180, 270).
FormBox form_box(const std::array<double, 4>& rect, int turn);
// Sets /BBox and, for a turned box, /Matrix.
void set_form_box(quarn_cos::object::Dict& form, const FormBox& box);
// The background and border of a widget drawn into a form box of
// width x height, and how far inside the box the border reaches.
struct Frame {
  std::string content;
  double inset = 0;
  bool operator==(const Frame&) const = default;
};
Frame frame(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget,
            double width, double height);

// The room for text inside one widget and the rules that decide whether a
// value fits there.
struct TextBox {
  // The /DA size when above 0 and finite; none for automatic size.
  std::optional<double> size;
  // The /DA font when the form's resources supply it in a usable form.
  std::optional<FontText> font;
  double width = 1;
  // Not clamped: it can be 0 or negative for a very low widget.
  double height = 0;
  bool multiline = false;
  bool password = false;
  bool comb = false;

  bool fits(std::string_view text) const;
  // The text to keep after an edit from `old_text` to `new_text`, cutting the
  // inserted run so that the result fits, and the caret position in
  // characters after the kept insertion.
  std::pair<std::string, std::size_t> fitted_edit(std::string_view old_text, std::string_view new_text) const;

  bool operator==(const TextBox&) const = default;
};

// The text box of the field's widget at `widget`; nothing when the field has
// no such widget or the widget is no dictionary.
std::optional<TextBox> text_box(const quarn_cos::document::Document& document, const Field& field,
                                std::size_t widget);

// The automatic font size of a comb field for a room this high.
double comb_auto_text_size(double room_height);

// Lines of text wrapped at `avail` with the width function of `font` at
// `size`; each paragraph gives at least one line.
struct Line {
  std::string text;
  double width = 0;
};
std::vector<Line> wrap_lines(std::string_view text, double avail, const FontText& font, double size);
// The height `lines` wrapped lines of text take at `size`, as a multi-line
// field draws them: the first line's ascent and descent, then a leading of
// 1.15 × size for each further line.
inline double lines_height(double lines, double size) {
  return 1.057 * size + std::max(lines - 1, 0.0) * 1.15 * size;
}

// ---- List boxes.

// The row layout of a list box widget: /TI of the widget, else of the field
// dictionary; the pad inside the border; the /DA size (12 for automatic)
// and the row height.
ListRows list_rows_of(const quarn_cos::document::Document& document, std::string_view field_da,
                      const quarn_cos::object::Dict* field, const quarn_cos::object::Dict& widget);
// The option to show in the first row so that the selected options are in
// view: the current top when they already are, else the first selected
// option first, or the last selected one last; never scrolled past the end.
std::size_t top_showing(const ListRows& rows, std::span<const std::size_t> selected, std::size_t visible,
                        std::size_t options);

// ---- Widget appearance streams.

// Why a value does not fit its widget, with the font size that was used.
struct Overflow {
  struct Wide {
    double needed = 0;
    double room = 0;
    double size = 0;
    bool operator==(const Wide&) const = default;
  };
  struct Lines {
    std::size_t lines = 0;
    std::size_t fit = 0;
    double size = 0;
    bool operator==(const Lines&) const = default;
  };
  struct High {
    double needed = 0;
    double room = 0;
    double size = 0;
    bool operator==(const High&) const = default;
  };
  std::variant<Wide, Lines, High> value;

  // "the value does not fit: ..." with the numbers of the variant.
  std::string message() const;
  bool operator==(const Overflow&) const = default;
};

struct FittedAppearance {
  // The appearance form, Flate-compressed, with its own font resources.
  quarn_cos::object::Stream stream;
  // The first drawn character the chosen font cannot show.
  std::optional<char32_t> missing;
  // Present when the value is not empty and does not fit.
  std::optional<Overflow> overflow;
};

// The normal appearance of a text field, combo box or list box widget
// showing `values`; `formatted` shows a single value through the field's
// standard format. Never fails.
FittedAppearance field_appearance_fit(const quarn_cos::document::Document& document, const Field& field,
                                      const Widget& widget, const std::vector<std::string>& values,
                                      bool formatted);

// Whether the field's current value overflows this widget's box, laid out
// exactly as the field-appearance pass draws it; text fields only, nothing
// when it fits. Nothing is written to the document.
std::optional<Overflow> value_overflow(const quarn_cos::document::Document& document, const Field& field,
                                       const Widget& widget);

// Appends to `out` the objects that the entries of `dict` refer to, in
// entry order, except /P, /AP, /Kids, /Parent and /Fields: what a generated
// appearance depends on, one dictionary (widget, field, form, resources) at
// a time. Direct values add nothing.
void appearance_inputs(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& dict,
                       std::vector<quarn_cos::object::ObjectPtr>& out);

struct ButtonCaption {
  // One line of content text, ending in a line feed.
  std::string ops;
  // The font resource name used, and the object to store under it.
  std::string font;
  quarn_cos::object::Object font_object;
  std::optional<char32_t> missing;
};

// The caption of a push button centred in a box of width x height, at the
// /DA size or else `fallback_size`.
ButtonCaption button_caption(const quarn_cos::document::Document& document, std::string_view da,
                             std::string_view caption, double width, double height, double fallback_size);

// ---- Check boxes and radio buttons.

// The mark of one style centred at (cx, cy) and sized from x, the smaller
// side of the widget.
std::string check_mark(author::look::CheckStyle style, double cx, double cy, double x, std::string_view fill,
                       std::string_view stroke);
// "{fill}" and a closed, filled path through the points.
std::string filled_polygon(std::string_view fill, std::span<const std::pair<double, double>> points);

// A new /AP dictionary for a check box or radio button widget: /N holding
// the on state (drawn with the frame and the mark) and /Off (the frame
// alone), each a new form object added to the document. `default_da` is
// used when the widget has no /DA of its own.
quarn_cos::object::Dict check_box_states(quarn_cos::document::Document& document, const Widget& widget,
                                         FieldKind kind, std::string_view on_state,
                                         std::string_view default_da);

}  // namespace quarn_forms::appearance
