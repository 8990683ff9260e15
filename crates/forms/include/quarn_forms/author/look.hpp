#pragma once
// How a field's widgets look (colours, border, text colour and font), read
// from its first widget, and partial changes of that look.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::look {

// The three standard field fonts, each under its resource name in the
// form's default resources.
enum class FieldFont : std::uint8_t { Helvetica, TimesRoman, Courier };
// "Helv", "TiRo" or "Cour".
std::string_view resource_name(FieldFont font);
// "TiRo" and "Times-Roman" read as TimesRoman, "Cour" and "Courier" as
// Courier, every other name as Helvetica.
FieldFont font_of_name(std::string_view name);

enum class BorderStyle : std::uint8_t { Solid, Dashed, Beveled, Inset, Underline };
// The one-letter /S name: "S", "D", "B", "I" or "U".
std::string_view style_letter(BorderStyle style);

// The mark of a check box or radio button, one ZapfDingbats character in
// /MK /CA.
enum class CheckStyle : std::uint8_t { Check, Circle, Cross, Diamond, Square, Star };
char check_char(CheckStyle style);
// The style of a widget dictionary: /MK /CA when it is one byte naming a
// style, otherwise Circle for radio buttons and Check for everything else.
CheckStyle of_widget(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget,
                     FieldKind kind);

struct Rgb {
  double r = 0;
  double g = 0;
  double b = 0;
  bool operator==(const Rgb&) const = default;
};

struct Look {
  // None: no border colour.
  std::optional<Rgb> border_color;
  // None: a transparent background.
  std::optional<Rgb> fill_color;
  double border_width = 1;
  BorderStyle border_style = BorderStyle::Solid;
  Rgb text_color;
  FieldFont font = FieldFont::Helvetica;
  bool operator==(const Look&) const = default;
};

// A colour in a patch: leave it, remove it, or set it.
struct Leave {
  bool operator==(const Leave&) const = default;
};
struct Remove {
  bool operator==(const Remove&) const = default;
};
using ColorChange = std::variant<Leave, Remove, Rgb>;

struct LookPatch {
  ColorChange border_color;
  ColorChange fill_color;
  std::optional<double> border_width;
  std::optional<BorderStyle> border_style;
  std::optional<Rgb> text_color;
  std::optional<FieldFont> font;
  bool operator==(const LookPatch&) const = default;
};

// The look of the field's first widget; never fails.
Look look(const quarn_cos::document::Document& document, const Field& field);
// The mark of the field's first widget; never fails.
CheckStyle check_style(const quarn_cos::document::Document& document, const Field& field);
// The colour of a PDF colour array (grey, RGB or CMYK), possibly a reference.
std::optional<Rgb> rgb_of(const quarn_cos::document::Document& document,
                          const quarn_cos::object::Object* value);

// Applies the border and fill colours, border width and border style of the
// patch to one widget annotation. Text colour and font belong to the default
// appearance string (patch_da).
std::expected<void, FormError> patch_widget_look(quarn_cos::document::Document& document,
                                                 quarn_cos::object::ObjRef widget, const LookPatch& patch);

// The default appearance text with the patch's font, the given size and the
// patch's text colour put in; unchanged when there is nothing to put in.
std::string patch_da(std::string_view da, std::optional<double> size, const LookPatch& patch);
// The three numbers of an RGB colour array under `key` of `mk` (BC or BG),
// as operands: "1 0.5 0". Nothing for a grey or CMYK array, anything but an
// array, or a reference (a frame is drawn from what the widget holds).
std::optional<std::string> frame_color_text(const quarn_cos::object::Dict& mk, std::string_view key);

// "/{font} {size} Tf {r} {g} {b} rg", the size limited to 0..100.
std::string da_string(FieldFont font, double size, Rgb color);

}  // namespace quarn_forms::author::look
