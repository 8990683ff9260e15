#pragma once
// Text in form widgets: the default appearance string, the font a widget's
// text is measured and encoded with, the room inside a widget's border and
// whether a value fits there, and the numbers written into appearance
// content.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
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

// The fill colour operator for the colour array under `key` of /MK.
std::optional<std::string> color_array(const quarn_cos::document::Document& document,
                                       const quarn_cos::object::Dict* mk, std::string_view key);
// /BS /W: 1 by default, never below 0.
double line_width(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);
// The room the border takes: 0 without a border colour, doubled for beveled
// and inset borders.
double border_width(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);
// /MK /R as 0, 90, 180 or 270.
int mk_rotation(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget);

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

}  // namespace quarn_forms::appearance
