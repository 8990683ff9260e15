// The normal appearance of text fields, combo boxes and list boxes, and the
// caption of push buttons.

#include <fmt/format.h>

#include <cmath>
#include <mutex>
#include <shared_mutex>

#include "appearance/internal.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_platform/numbers.hpp"
#include "text.hpp"

namespace quarn_forms::appearance {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {

// The highlight behind a selected list row.
constexpr std::string_view kHighlight = "0.6 0.75 0.86 rg";
// Automatic sizes of multi-line text start here and step down by this much.
constexpr double kAutoStart = 12;
// The step is subtracted after each size whose wrapped lines are too high.
constexpr double kAutoStep = 0.5;
// Also the floor for automatic single-line text. Text that does not fit at this size is still
// drawn, and is reported as an overflow.
constexpr double kAutoSmallest = 4;
// Line spacing, ascent and descent as fractions of the font size.
constexpr double kLeading = 1.15;
// Places the first baseline of multi-line text below the top margin.
constexpr double kAscent = 0.85;
// Decides whether a multi-line row still counts as visible, and lifts the baseline of single-line
// text.
constexpr double kDescent = 0.207;
// The height that single-line text is centred by and checked against the box with.
constexpr double kCapHeight = 0.925;
// Room is compared with this tolerance, so that rounding never reports an
// overflow for a value that exactly fits.
constexpr double kSlack = 0.01;

// Replaces character by character, so the length stays the same and "\r\n" becomes two spaces.
std::string spaced(std::string_view text) {
  std::string out(text);
  for (auto& c : out) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return out;
}

// The views point into text, which must outlive them. There is at least one piece, even for empty
// text, and "\r\n" yields an empty piece between its two characters. That does no harm in the
// encoding check these pieces are used for.
std::vector<std::string_view> pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    auto stop = text.find_first_of("\n\r", start);
    out.push_back(text.substr(start, stop == std::string_view::npos ? std::string_view::npos : stop - start));
    if (stop == std::string_view::npos) break;
    start = stop + 1;
  }
  return out;
}

// The first option with a matching export value wins. A value that is not among the options, such
// as one typed into a combo box, is shown as it is.
std::string display_of(const Field& field, const std::string& value) {
  for (const auto& [export_value, display] : field.options) {
    if (export_value == value) return display;
  }
  return value;
}

// A whole-number alignment from the widget's /Q, else the field's.
std::int64_t alignment(const Document& document, const Dict& widget, std::int64_t fallback) {
  auto q = widget.get("Q");
  if (!q) return fallback;
  auto held = document.resolve(*q);
  if (auto i = held->as_int()) return *i;
  // A whole number too large for an integer aligns to no side.
  if (auto d = held->as_f64(); d && held->kind() == Object::Kind::Real && *d == std::trunc(*d)) return 0;
  return fallback;
}

// The text runs of one appearance: each sets its full text matrix.
struct Runs {
  // Held by reference, so the font must outlive the runs.
  const FontText& font;
  std::string lines;
  // The first character the font cannot encode, over all the runs.
  std::optional<char32_t> missing;

  void add(std::string_view piece, double x, double y) {
    const std::string drawn = spaced(piece);
    // Once a missing character is recorded, later runs are not checked, so the first one is kept.
    if (!missing) missing = font.first_unencodable(drawn);
    const auto bytes = font.encode(drawn);
    const auto literal = quarn_fonts::literal(bytes);
    // Tm replaces the text matrix instead of adding to it, so x and y are positions in the box and
    // no run depends on the one before.
    lines += "1 0 0 1 " + n(x) + " " + n(y) + " Tm ";
    lines.append(literal.begin(), literal.end());
    lines += " Tj\n";
  }
};

// The left edge for text of the given width, where any q other than 1 or 2 aligns left. In a box
// of 100 with margin 3 and room 94, text 40 wide starts at 57 for q = 2, at 30 for q = 1 and at 3
// otherwise.
double aligned_x(std::int64_t q, double width, double margin, double room, double box_width) {
  if (q == 2) return (box_width - margin) - width;
  if (q == 1) return margin + (room - width) / 2;
  return margin;
}

// Shows one value through the field's format, in English month and day
// names when the field's font cannot show those of the current language.
std::string formatted_value(const Document& document, const Field& field, const Dict& widget,
                            const std::string& value) {
  const af::Format& format = field.actions.format;
  af::format::DateNameList names;
  {
    // The names are copied under the shared lock, which is released before any formatting or font
    // work.
    std::shared_lock lock(af::format::DATE_NAMES.lock);
    names = af::format::DATE_NAMES.names;
  }
  std::string shown = af::format::format_value_in(format, value, names);
  const bool dated = std::holds_alternative<af::Format::Date>(format.value) ||
                     std::holds_alternative<af::Format::Time>(format.value);
  // Only dates and times contain month or day names, so other formats need no second attempt.
  if (!dated) return shown;
  const Da da = parse_da(widget_da(document, widget, field.da));
  FontText font{FontText::WinAnsi{}};
  // Follows the font choice of field_appearance_fit: the field's font if it can encode the whole
  // value, else the WinAnsi one. The two must agree, or the names would be tested against a font
  // that is not drawn with.
  if (auto found = dr_font(document, da.font); found && found->second.can_encode(shown)) font = found->second;
  if (font.first_unencodable(shown)) {
    shown = af::format::format_value_in(format, value, af::format::english_date_names());
  }
  return shown;
}

// Exactly `decimals` decimals; a value that is not finite is written as 0.
std::string fixed(double value, int decimals) {
  return quarn_platform::numbers::format_fixed(std::isfinite(value) ? value : 0.0, decimals);
}

}  // namespace

// High is what remains after the two tests. A further alternative would need its own branch, since
// std::get throws when the variant holds something else.
std::string Overflow::message() const {
  if (auto w = std::get_if<Wide>(&value)) {
    return fmt::format("the value does not fit: {} pt wide at {} pt, room for {} pt", n(w->needed),
                       n(w->size), n(w->room));
  }
  if (auto l = std::get_if<Lines>(&value)) {
    return fmt::format("the value does not fit: {} lines at {} pt, room for {}", l->lines, n(l->size),
                       l->fit);
  }
  const auto& h = std::get<High>(value);
  return fmt::format("the value does not fit: {} pt high at {} pt, room for {} pt", n(h.needed), n(h.size),
                     n(h.room));
}

// Runs the whole layout on the stored values with the format applied, and keeps only the overflow.
// Doing so ensures that the answer matches what would be drawn.
std::optional<Overflow> value_overflow(const Document& document, const Field& field, const Widget& widget) {
  if (field.kind != FieldKind::Text) return std::nullopt;
  return field_appearance_fit(document, field, widget, field.values, true).overflow;
}

// Builds the form stream for one widget and returns it without adding it to the document. An
// overflow or a missing character does not stop the drawing; both are reported beside the stream.
// The steps depend on their order: the text decides the font, and the font and the frame's inset
// decide the size and the line breaks.
FittedAppearance field_appearance_fit(const Document& document, const Field& field, const Widget& widget,
                                      const std::vector<std::string>& values, bool formatted) {
  const auto held = quarn_cos::held::dict_of(document.get(widget.object));
  const Dict dict = held ? *held : Dict{};
  const bool multiline = (field.flags & kFlagMultiline) != 0;
  const bool password = (field.flags & kFlagPassword) != 0;

  // 1. The value to show.
  std::vector<std::string> shown = values;
  // A format applies to exactly one value, so an empty or multiple selection is shown unformatted.
  if (formatted && (field.kind == FieldKind::Text || field.kind == FieldKind::Combo) && values.size() == 1 &&
      !field.actions.format.is_none()) {
    shown = {formatted_value(document, field, dict, values[0])};
  }

  // 2. Geometry.
  const FormBox box = form_box(widget.rect, mk_rotation(document, dict));
  // The sides after rotation; everything below is laid out in this space and turned by the form's
  // matrix.
  const double W = box.width;
  const double H = box.height;

  // 3. Default appearance and text.
  const std::string da_text = widget_da(document, dict, field.da);
  const Da da = parse_da(da_text);
  std::string text;
  if (field.kind == FieldKind::Combo) {
    for (std::size_t k = 0; k < shown.size(); ++k) {
      if (k > 0) text += ", ";
      text += display_of(field, shown[k]);
    }
  } else if (!shown.empty()) {
    text = shown[0];
  }
  // One asterisk for each character, not each byte. This happens before the font is chosen and the
  // text measured, so both work on the asterisks.
  if (password) text = std::string(detail::chars(text).size(), '*');

  // 4. The font.
  std::string font_name = "Helv";
  // The name, the font object and the metrics describe one font and are replaced together below.
  // If only some of them changed, text would be measured or encoded for a font other than the one
  // drawn.
  Object font_object = Object(helvetica());
  FontText font{FontText::WinAnsi{}};
  if (auto found = dr_font(document, da.font)) {
    bool encodable = true;
    if (field.kind == FieldKind::Text && multiline) {
      // Checked piece by piece because line breaks are never drawn, and a font need not encode
      // them.
      for (auto piece : pieces(text)) encodable = encodable && found->second.can_encode(piece);
    } else if (field.kind == FieldKind::List) {
      // All the options count, not just the visible rows, so the font does not change as the list
      // scrolls.
      for (const auto& option : field.options)
        encodable = encodable && found->second.can_encode(option.second);
    } else {
      encodable = found->second.can_encode(text);
    }
    if (encodable) {
      font_name = da.font;
      font_object = std::move(found->first);
      font = std::move(found->second);
    }
  }

  // 5. Frame, margin and alignment.
  const Frame framed = frame(document, dict, W, H);
  const double i = framed.inset;
  // Text keeps 2 units from the border. A box of 100 by 20 with a solid border of 1 has i = 1, m =
  // 3, a = 94 and r = 14.
  const double m = i + 2;
  // At least 1, so that wrapping and scaling have a positive width even in a tiny box. The height
  // r has no such floor and can be negative.
  double a = std::max(W - 2 * m, 1.0);
  if (std::isinf(a)) a = 1;
  const double r = H - 2 * m;
  const std::int64_t q = alignment(document, dict, field.quadding);

  std::string extra;
  Runs runs{font, {}, std::nullopt};
  std::optional<Overflow> overflow;
  double s = da.size;

  if (field.kind == FieldKind::List) {
    // 7. List boxes: rows from the top option down, the selected ones
    // highlighted; a list never overflows, it scrolls.
    const auto field_held = quarn_cos::held::dict_of(document.get(field.object));
    // Supplies the size as well, which replaces s so that the Tf operator below matches the row
    // spacing.
    const ListRows rows = list_rows_of(document, field.da, field_held ? field_held.get() : nullptr, dict);
    s = rows.size;
    // Here y is the bottom of a row, and a row that would reach below 0 is not drawn. With H = 60,
    // a pad of 3 and size 12, the rows are 13.8 high with bottoms at 43.2, 29.4, 15.6 and 1.8, so
    // four are shown.
    double y = H - rows.pad;
    for (std::size_t k = rows.top; k < field.options.size(); ++k) {
      y -= rows.row_height;
      if (y < 0) break;
      const auto& [export_value, display] = field.options[k];
      // The selection holds export values, while the row shows the display text.
      if (std::find(shown.begin(), shown.end(), export_value) != shown.end()) {
        extra += std::string(kHighlight) + "\n" + n(i) + " " + n(y) + " " + n(W - 2 * i) + " " +
                 n(rows.row_height) + " re f\n";
      }
      runs.add(display, m, y + 0.25 * s);
    }
  } else if (field.kind == FieldKind::Text && multiline) {
    // 8. Multi-line text.
    if (s == 0) {
      // A height that is not finite counts as no room, which leads the loop to the smallest size.
      const double room = std::isfinite(r) ? r : 0;
      s = kAutoStart;
      // The text is wrapped again at each size, since smaller text may need fewer lines. With a
      // room of 30, two lines at 12 need 27.6 and fit, while three need 41.4 and bring the size
      // down.
      while (static_cast<double>(wrap_lines(text, a, font, s).size()) * s * kLeading > room) {
        s -= kAutoStep;
        if (!(s > kAutoSmallest)) {
          s = kAutoSmallest;
          break;
        }
      }
    }
    const auto lines = wrap_lines(text, a, font, s);
    // With H = 60, m = 3 and s = 12 the first baseline is at 46.8 and the next at 33.
    double y = H - m - kAscent * s;
    std::size_t visible = 0;
    double widest = 0;
    for (const auto& line : lines) {
      const double width = font.width(line.text, s);
      widest = std::max(widest, width);
      // A line is visible when its descent stays above the border; it may reach into the margin.
      if (y - kDescent * s >= i - kSlack) ++visible;
      // Lines far below the box are left out of the stream but still counted in lines.size().
      if (y >= -s) runs.add(line.text, aligned_x(q, width, m, a, W), y);
      y -= kLeading * s;
    }
    // Empty text never overflows. Only one overflow can be returned, so too many lines take
    // precedence over too wide a line.
    if (!text.empty()) {
      if (visible < lines.size()) {
        overflow = Overflow{Overflow::Lines{lines.size(), visible, s}};
      } else if (widest > a + kSlack) {
        overflow = Overflow{Overflow::Wide{widest, a, s}};
      }
    }
  } else {
    // 9. One line, or one character a cell in a comb field.
    const bool comb =
        (field.flags & kFlagComb) != 0 && !multiline && !password && field.max_len && *field.max_len != 0;
    const std::string drawn = spaced(text);
    if (s == 0) {
      if (comb) {
        s = comb_auto_text_size(r);
      } else {
        // First the size that fills the height, such as 14 / 1.15 or about 12.2 for r = 14, then a
        // reduction in proportion to the width. Text 188 wide at size 12 in a room of 94 drops to
        // 6. The floor can leave it too wide, which the check further down reports.
        s = std::isfinite(r) ? std::max(std::min(r, 14400.0) / kLeading, kAutoSmallest) : kAutoSmallest;
        const double width = font.width(drawn, s);
        if (std::isfinite(width) && width > a) s = std::max(a * s / width, kAutoSmallest);
      }
    }
    // Centres a band of kCapHeight * s and puts the baseline a descent above its bottom. With H =
    // 20 and s = 10 the band starts at 5.375 and the baseline is at 7.445.
    const double y = kDescent * s + (H - kCapHeight * s) / 2;
    const bool high = kCapHeight * s > H - 2 * i + kSlack && !text.empty();
    if (high) overflow = Overflow{Overflow::High{kCapHeight * s, H - 2 * i, s}};
    if (comb) {
      const auto cells = static_cast<std::uint64_t>(*field.max_len);
      // The cells divide the full width of the box, not the room inside the margins.
      const double c = W / static_cast<double>(cells);
      const auto mk = quarn_cos::held::dict_entry(document, dict, "MK");
      const auto bc = color_array(document, mk.get(), "BC");
      const double b = border_width(document, dict);
      const double l = line_width(document, dict);
      // Dividers need a visible border, and the limit of 500 cells keeps the stream from growing
      // with a huge /MaxLen.
      if (bc && cells >= 2 && cells <= 500 && b > 0 && std::isfinite(b) && l > 0 && std::isfinite(l)) {
        extra += stroke_op(*bc) + "\n" + n(l) + " w\n";
        for (std::uint64_t k = 1; k < cells; ++k) {
          const double x = static_cast<double>(k) * c;
          // Each divider stops at the inner edge of the border. All of them form one path, painted
          // by the single S after the loop.
          extra += n(x) + " " + n(b) + " m " + n(x) + " " + n(H - b) + " l\n";
        }
        extra += "S\n";
      }
      std::size_t j = 0;
      // Steps by whole characters, whose byte lengths can differ. Characters after the last cell
      // are not drawn.
      for (std::size_t at = 0; at < drawn.size() && j < cells; ++j) {
        const auto len = detail::char_at(drawn, at).second;
        const std::string_view character = std::string_view(drawn).substr(at, len);
        // Centred in its own cell: with cells of 20, a character 6 wide in the second cell starts
        // at 27.
        runs.add(character, (c - font.width(character, s)) / 2 + static_cast<double>(j) * c, y);
        at += len;
      }
    } else {
      const double width = font.width(drawn, s);
      runs.add(drawn, aligned_x(q, width, m, a, W), y);
      if (!high && !text.empty() && width > a + kSlack) overflow = Overflow{Overflow::Wide{width, a, s}};
    }
  }

  // 10. The stream.
  std::string content = "/Tx BMC\nq\n";
  content += framed.content;
  content += extra;
  // Clips to the inside of the border. It comes after the frame and the extra drawing, which would
  // otherwise be cut, and the closing Q removes it.
  content += n(i) + " " + n(i) + " " + n(W - 2 * i) + " " + n(H - 2 * i) + " re W n\n";
  // The name after the slash must be the key under which the font is stored in the resources
  // below.
  content += "BT\n/" + font_name + " " + n(s) + " Tf\n" + da.color + "\n";
  content += runs.lines;
  content += "ET\nQ\nEMC\n";

  Dict form;
  form.set("Type", Object::name("XObject"));
  form.set("Subtype", Object::name("Form"));
  set_form_box(form, box);
  Dict fonts;
  fonts.set(font_name, std::move(font_object));
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  form.set("Resources", Object(std::move(resources)));
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  return FittedAppearance{Stream::flate(std::move(form), bytes), runs.missing, std::move(overflow)};
}

// Appends to out without clearing it. Only references held directly as entries of dict are
// collected; values stored inline, and references nested within them, are not followed.
void appearance_inputs(const Document& document, const Dict& dict,
                       std::vector<quarn_cos::object::ObjectPtr>& out) {
  for (const auto& [key, value] : dict) {
    if (!value.is_ref()) continue;
    // Links up and down the tree, and the appearance being made, are not
    // what the appearance is drawn from.
    if (key == "P" || key == "AP" || key == "Kids" || key == "Parent" || key == "Fields") continue;
    out.push_back(document.resolve(value));
  }
}

// Returns operators for the caller to place in a stream of its own. They select the font by
// out.font, so that stream's resources must hold out.font_object under the same name.
ButtonCaption button_caption(const Document& document, std::string_view da_text, std::string_view caption,
                             double width, double height, double fallback_size) {
  const Da da = parse_da(da_text);
  ButtonCaption out;
  out.font = "Helv";
  out.font_object = Object(helvetica());
  FontText font{FontText::WinAnsi{}};
  if (auto found = dr_font(document, da.font); found && found->second.can_encode(caption)) {
    out.font = da.font;
    out.font_object = std::move(found->first);
    font = std::move(found->second);
  }
  out.missing = font.first_unencodable(caption);
  // A size of 0 asks for automatic sizing, which here means the caller's fallback.
  const double s = da.size > 0 ? da.size : fallback_size;
  const double x = (width - font.width(caption, s)) / 2;
  // Centres on 0.7 of the size as the letter height: height 20 with size 10 gives y = 6.5. A
  // caption wider than the button gets a negative x and runs over both sides equally.
  const double y = (height - 0.7 * s) / 2;
  const auto literal = quarn_fonts::literal(font.encode(caption));
  out.ops = fmt::format("BT /{} {} Tf {} 1 0 0 1 {} {} Tm ", out.font, fixed(s, 2), da.color, fixed(x, 3),
                        fixed(y, 3));
  out.ops.append(literal.begin(), literal.end());
  out.ops += " Tj ET\n";
  return out;
}

}  // namespace quarn_forms::appearance
