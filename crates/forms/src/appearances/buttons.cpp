// Display streams of check boxes, radio buttons and captioned push buttons,
// and the form box all button appearances are drawn in.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "draw.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::appearances::detail {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using author::look::FormBox;

namespace {

// Widths are looked up by the font's position in BASE_FONTS, so WIDTHS must keep the same order.
// The result is indexed by character code, and mark_code takes a zero entry to mean that the font
// has no glyph there.
const std::array<std::uint16_t, 256>& dingbat_widths() {
  const auto& names = quarn_fonts::std14_metrics::BASE_FONTS;
  const auto at = std::find(names.begin(), names.end(), std::string_view("ZapfDingbats"));
  return quarn_fonts::std14_metrics::WIDTHS[static_cast<std::size_t>(at - names.begin())];
}

// The /MK /CA mark when ZapfDingbats has a glyph for it, else the check
// mark of check boxes or the disc of radio buttons.
std::uint8_t mark_code(const Document& document, const Dict& widget, FieldKind kind) {
  if (auto mk = mk_of(document, widget)) {
    if (auto caption = caption_of(document, *mk)) {
      // Only the first character of the caption counts: "4x" gives the same mark as "4", code
      // 0x34.
      std::size_t pos = 0;
      const char32_t c = quarn_platform::utf8::next_lossy(*caption, pos);
      // The range test must come first, as the table has 256 entries. A character beyond it, or
      // one without a width, falls through to the default for the kind.
      if (c < 256 && dingbat_widths()[c] != 0) return static_cast<std::uint8_t>(c);
    }
  }
  return kind == FieldKind::Radio ? 0x6C : 0x34;
}

// The key ZaDb must match the name check_stream writes before Tf. No /Encoding is set, so mark
// bytes are read in the font's built-in encoding.
Dict zapf_resources() {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name("ZapfDingbats"));
  Dict fonts;
  fonts.set("ZaDb", Object(std::move(font)));
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  return resources;
}

}  // namespace

std::optional<Dict> mk_of(const Document& document, const Dict& widget) {
  const Object* mk = widget.get("MK");
  if (!mk) return std::nullopt;
  auto resolved = document.resolve(*mk);
  // Returned as a copy, so callers can keep it after `resolved` is released.
  if (const Dict* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

std::optional<std::string> caption_of(const Document& document, const Dict& mk) {
  const Object* ca = mk.get("CA");
  if (!ca) return std::nullopt;
  auto resolved = document.resolve(*ca);
  const auto* s = resolved->as_string();
  if (!s) return std::nullopt;
  std::string text = s->to_text();
  if (text.empty()) return std::nullopt;
  return text;
}

bool icon_only(const Document& document, const Dict& mk) {
  const Object* tp = mk.get("TP");
  if (!tp) return false;
  return document.resolve(*tp)->as_f64() == 1.0;
}

// An empty /DA string on the widget still wins over the field's; only a missing entry or one of
// another type falls back.
std::string widget_da(const Document& document, const Dict& widget, std::string_view field_da) {
  if (const Object* da = widget.get("DA")) {
    auto resolved = document.resolve(*da);
    if (const auto* s = resolved->as_string()) return s->to_text();
  }
  return std::string(field_da);
}

// A height of 20 gives (20 - 4) * 0.6 = 9.6; a height of 10 gives 3.6, raised to 4; a height of 30
// gives 15.6, cut to 14.
double caption_size(double box_height) { return std::min(std::max((box_height - 4) * 0.6, 4.0), 14.0); }

Stream check_stream(const Document& document, const Dict& widget, const std::array<double, 4>& rect,
                    FieldKind kind, std::string_view state, std::string_view field_da) {
  using appearance::n;
  // For a quarter turn the box has its sides swapped, so everything below is laid out upright and
  // the form matrix does the turning.
  const FormBox box = author::look::form_box(rect, appearance::mk_rotation(document, widget));
  auto [content, border] = appearance::frame(document, widget, box.width, box.height);
  // Leaves before the mark and /DA are read: the frame alone needs no font resources.
  if (state == "Off") return author::look::form_stream(box, content, Dict());

  const std::uint8_t mark = mark_code(document, widget, kind);
  const auto da = appearance::parse_da(widget_da(document, widget, field_da));
  // Table widths are in thousandths of the font size, so this is the mark's width at size 1.
  const double glyph = dingbat_widths()[mark] / 1000.0;
  double size = da.size;
  // Written as a negation so that a NaN size is also replaced. A positive /DA size is used as it
  // stands, even if the mark then exceeds the box.
  if (!(size > 0)) {
    // Box 20 by 20, border 1, glyph 0.8: the room is 16 each way, by_height is 16 * 0.8 / 0.75 =
    // 17.07 and by_width is 16, so the size is 16. The lower bounds keep a tiny box or a very
    // narrow glyph from giving a zero, negative or huge size.
    const double by_height = std::max(box.height - 2 * border - 2, 1.0) * 0.8 / 0.75;
    const double by_width = std::max(box.width - 2 * border - 2, 1.0) * 0.8 / std::max(glyph, 0.1);
    size = std::clamp(std::min(by_height, by_width), 1.0, 300.0);
  }
  // Centres the mark, counting its height as 0.75 of the size and lifting it by 0.05. With the
  // numbers above, x is (20 - 12.8) / 2 = 3.6 and y is 4 + 0.8 = 4.8.
  const double x = (box.width - glyph * size) * 0.5;
  const double y = (box.height - 0.75 * size) * 0.5 + 0.05 * size;
  // Only size and colour come from /DA; the font is ZaDb whatever /DA names. The q and Q pair
  // keeps the colour inside the mark.
  content += "q\nBT\n/ZaDb " + n(size) + " Tf\n" + da.color + "\n" + n(x) + " " + n(y) + " Td\n";
  const std::uint8_t code[1] = {mark};
  const auto literal = quarn_fonts::literal(code);
  content.append(literal.begin(), literal.end());
  content += " Tj\nET\nQ\n";
  return author::look::form_stream(box, content, zapf_resources());
}

Stream caption_stream(const Document& document, const Dict& widget, const std::array<double, 4>& rect,
                      std::string_view field_da) {
  const FormBox box = author::look::form_box(rect, appearance::mk_rotation(document, widget));
  auto [content, border] = appearance::frame(document, widget, box.width, box.height);
  (void)border;
  // Stays empty when there is no caption; the stream then carries an empty /Font dictionary.
  Dict fonts;
  auto mk = mk_of(document, widget);
  std::optional<std::string> caption;
  if (mk && !icon_only(document, *mk)) caption = caption_of(document, *mk);
  if (caption) {
    auto drawn = appearance::button_caption(document, widget_da(document, widget, field_da), *caption, box.width,
                                            box.height, caption_size(box.height));
    content += drawn.ops;
    // Stored under the name handed back with the operators, so that the resources and the content
    // agree.
    fonts.set(drawn.font, std::move(drawn.font_object));
  }
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  return author::look::form_stream(box, content, std::move(resources));
}

}  // namespace quarn_forms::appearances::detail

namespace quarn_forms::author::look {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {
// A rectangle side from a file: at least 1, and 1 when it is not a number.
double side(double length) { return std::isfinite(length) ? std::max(length, 1.0) : 1.0; }
}  // namespace

// Rect 0 0 100 20 turned by 90 gives a box 20 wide and 100 high, whose matrix sends (x, y) to (100
// - y, x), back onto the 100 by 20 area. The last two matrix numbers shift the turned box into
// positive coordinates. Any rotation not listed is drawn unturned, without a matrix.
FormBox form_box(const std::array<double, 4>& rect, int rotation) {
  const double w = side(rect[2] - rect[0]);
  const double h = side(rect[3] - rect[1]);
  switch (rotation) {
    case 90:
      return {h, w, std::array<double, 6>{0, 1, -1, 0, w, 0}};
    case 180:
      return {w, h, std::array<double, 6>{-1, 0, 0, -1, w, h}};
    case 270:
      return {h, w, std::array<double, 6>{0, -1, 1, 0, 0, h}};
    default:
      return {w, h, std::nullopt};
  }
}

Stream form_stream(const FormBox& box, std::string_view content, Dict resources) {
  Dict dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  // A different type from the parameter's FormBox: the optional matrix becomes a flag and a value
  // here.
  appearance::FormBox geometry;
  geometry.width = box.width;
  geometry.height = box.height;
  if (box.matrix) {
    geometry.has_matrix = true;
    geometry.matrix = *box.matrix;
  }
  appearance::set_form_box(dict, geometry);
  dict.set("Resources", Object(std::move(resources)));
  // The dictionary is moved into the stream, so its entries must all be set before this.
  return Stream::flate(std::move(dict), std::span(reinterpret_cast<const std::uint8_t*>(content.data()),
                                                  content.size()));
}

}  // namespace quarn_forms::author::look
