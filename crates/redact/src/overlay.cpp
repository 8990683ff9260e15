// The overlay of a page: each filled mark paints its areas and, when it has
// overlay text, writes it inside each area that is large enough. Every byte
// is charged against one allowance shared by all pages of a run, and each
// piece is checked against what is left before it is built, so a tiny font
// on a huge area can't make the run allocate past the allowance.
#include "quarn_redact/overlay.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <stdexcept>

#include "quarn_fonts/std14.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_redact::overlay {

namespace {

using quarn_fonts::std14::Std14;

// Line spacing and baseline offset, in units of the text size.
constexpr double kLeading = 1.2;
constexpr double kBaselineDrop = 0.95;
// Text smaller than this is not written.
constexpr double kMinSize = 2;
// Automatic text size: this share of the area's height, at most kMaxAutoSize.
constexpr double kAutoShare = 0.7;
constexpr double kMaxAutoSize = 12;
// Room kept free on each side of the text.
constexpr double kInset = 1;

// Infinities and NaN have no spelling in a content stream, so values are tested here before num
// formats them.
bool finite(std::initializer_list<double> values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// Three decimals, then trailing zeros and a trailing point dropped.
std::string num(double value) {
  // 12.5 becomes "12.500" and then "12.5", while 3 becomes "3.000", "3." and then "3".
  std::string text = quarn_platform::numbers::format_fixed(value, 3);
  // The test for a point protects whole numbers: without it, "100" would be cut to "1".
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  return text;
}

// Pairs the name written before Tf with the metrics used to measure the text. Both must describe
// the same font, or centring and fitting go wrong.
struct Face {
  const char* resource;
  Std14 metrics;
};

Face face_of(OverlayFont font) {
  switch (font) {
    case OverlayFont::Times:
      return {"TQTimes", Std14(Std14::TimesRoman)};
    case OverlayFont::Courier:
      return {"TQCour", Std14(Std14::Courier)};
    // Leaves the switch for the shared return below, so a value outside the enum also ends up with
    // Helvetica.
    case OverlayFont::Helvetica:
      break;
  }
  return {"TQHelv", Std14(Std14::Helvetica)};
}

// Picks the size, builds one line, checks its cost, then writes that line once per row, clipped to
// the area. Text that ends up too small is skipped as a success, leaving the painted area without
// text; running out of allowance is an error.
std::expected<void, RedactError> text_in_area(Output& w, const Mark& mark, const Area& area, const Rgb& color,
                                              const Face& face) {
  const auto fail = [] { return std::unexpected(RedactError::appearance_budget()); };
  const double width = area[2] - area[0];
  const double height = area[3] - area[1];
  // A size of zero or below asks for automatic sizing.
  const bool automatic = !(mark.font_size > 0);

  double size = automatic ? std::min(kAutoShare * height, kMaxAutoSize) : mark.font_size;
  const double natural = face.metrics.text_width(mark.overlay_text, size);
  // Text width grows in proportion to size, so one scaling step is enough. In an area 100 wide and
  // 20 high the size starts at 12; text measuring 147 there is scaled by 98/147 to 8. An area
  // narrower than both insets gives 0, which the next check drops.
  if (automatic && natural > width - 2 * kInset && natural > 0)
    size = size * std::max(width - 2 * kInset, 0.0) / natural;
  if (!(size >= kMinSize)) return {};

  std::string line;
  std::uint64_t lines = 1;
  if (mark.repeat) {
    // The lower bound keeps the division below from dividing by zero when the text measures no
    // width.
    const double unit = std::max(face.metrics.text_width(mark.overlay_text + " ", size), 0.01);
    // At least one column and one row are kept even if they don't fit; the clip cuts off the
    // excess. With a width of 102 and a unit of 25 there are 4 columns.
    const double columns = std::max(std::floor((width - 2 * kInset) / unit), 1.0);
    const double rows = std::max(std::floor(height / (kLeading * size)), 1.0);
    if (!std::isfinite(columns) || !std::isfinite(rows)) return fail();
    const auto left = static_cast<double>(w.left());
    // Compared as doubles before the casts, because converting a double that is too large for the
    // integer type is undefined.
    if (left < columns || left < rows) return fail();
    const auto count = static_cast<std::uint64_t>(columns);
    const std::uint64_t piece = mark.overlay_text.size() + 1;
    std::uint64_t length = 0;
    // The last copy has no space after it, hence the minus one: 4 copies of a 5-byte text need 4 *
    // 6 - 1 = 23 bytes.
    if (__builtin_mul_overflow(count, piece, &length) || length - 1 > w.left()) return fail();
    line.reserve(length - 1);
    for (std::uint64_t c = 0; c < count; ++c) {
      if (c) line.push_back(' ');
      line += mark.overlay_text;
    }
    lines = static_cast<std::uint64_t>(rows);
  } else {
    line = mark.overlay_text;
  }

  const auto encoded = quarn_fonts::win_ansi(line);
  const auto literal_bytes = quarn_fonts::literal(encoded);
  const std::string_view literal(reinterpret_cast<const char*>(literal_bytes.data()), literal_bytes.size());
  std::uint64_t needed = 0;
  // The 4 is the length of " Tj ". A 20-byte literal on 3 lines needs 72 bytes; the positioning
  // operators are charged later, by push.
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(literal.size()) + 4, lines, &needed) ||
      needed > w.left())
    return fail();

  const double line_width = face.metrics.text_width(line, size);
  // Centred unless align is 0 (left) or 2 (right).
  double x = area[0] + (width - line_width) / 2;
  if (mark.align == 0) x = area[0] + kInset;
  if (mark.align == 2) x = area[2] - kInset - line_width;
  // Centres the block of lines, then drops from its top to the first baseline. For height 30, size
  // 10 and 2 lines that is (30 + 24) / 2 - 9.5 = 17.5 above the bottom edge, and the next line
  // sits at 5.5.
  double y = area[1] + (height + static_cast<double>(lines) * kLeading * size) / 2 - kBaselineDrop * size;
  if (!finite({line_width, x, y})) return fail();

  // The clip set by "re W n" lasts until the closing Q, so text wider or taller than the area
  // can't paint outside it.
  std::string head = "q " + num(area[0]) + " " + num(area[1]) + " " + num(width) + " " + num(height) +
                     " re W n BT " + num(color[0]) + " " + num(color[1]) + " " + num(color[2]) + " rg /" +
                     face.resource + " " + num(size) + " Tf ";
  if (auto pushed = w.push(head); !pushed) return pushed;
  const std::string sx = num(x);
  for (std::uint64_t i = 0; i < lines; ++i) {
    // Tm sets an absolute position, so each line is placed independently of the one before.
    if (auto pushed = w.push("1 0 0 1 " + sx + " " + num(y) + " Tm "); !pushed) return pushed;
    if (auto pushed = w.push(literal); !pushed) return pushed;
    if (auto pushed = w.push(" Tj "); !pushed) return pushed;
    y -= kLeading * size;
  }
  return w.push("ET Q\n");
}

// Paints all areas of the mark before writing any text, so where areas overlap, a later rectangle
// can't cover text already written.
std::expected<void, RedactError> one_mark(Output& w, const Mark& mark) {
  const auto fail = [] { return std::unexpected(RedactError::appearance_budget()); };
  // Without a fill colour the mark leaves no trace, text or not.
  if (!mark.fill) return {};
  const Rgb& fill = *mark.fill;
  if (!finite({fill[0], fill[1], fill[2]})) return fail();
  for (const Area& a : mark.areas)
    if (!finite({a[0], a[1], a[2], a[3]})) return fail();

  if (auto pushed = w.push("q " + num(fill[0]) + " " + num(fill[1]) + " " + num(fill[2]) + " rg\n"); !pushed)
    return pushed;
  for (const Area& a : mark.areas) {
    // Finite corners can still give an infinite difference, such as 1e308 minus -1e308, so the
    // size is tested again.
    const double width = a[2] - a[0];
    const double height = a[3] - a[1];
    if (!finite({width, height})) return fail();
    if (auto pushed = w.push(num(a[0]) + " " + num(a[1]) + " " + num(width) + " " + num(height) + " re f\n");
        !pushed)
      return pushed;
  }
  if (auto pushed = w.push("Q\n"); !pushed) return pushed;

  if (mark.overlay_text.empty()) return {};
  // Refuses an oversized text before any work is spent on measuring or encoding it.
  if (w.left() < mark.overlay_text.size()) return fail();
  const Rgb& c = mark.text_color;
  if (!finite({mark.font_size, c[0], c[1], c[2]})) return fail();
  const Rgb color{std::clamp(c[0], 0.0, 1.0), std::clamp(c[1], 0.0, 1.0), std::clamp(c[2], 0.0, 1.0)};
  const Face face = face_of(mark.font);
  for (const Area& a : mark.areas)
    if (auto done = text_in_area(w, mark, a, color, face); !done) return done;
  return {};
}

}  // namespace

// Appends all of the text or none of it. The allowance is reduced after the append succeeds, so a
// refused or failed piece costs nothing.
std::expected<void, RedactError> Output::push(std::string_view text) {
  if (text.size() > allowance_) return std::unexpected(RedactError::appearance_budget());
  try {
    bytes_.append(text);
  } catch (const std::bad_alloc&) {
    return std::unexpected(RedactError::appearance_budget());
  } catch (const std::length_error&) {
    return std::unexpected(RedactError::appearance_budget());
  }
  allowance_ -= text.size();
  return {};
}

std::expected<std::pair<std::size_t, std::string>, RedactError> content(const quarn_cos::document::Document&,
                                                                        std::size_t page,
                                                                        std::span<const Mark> marks,
                                                                        std::uint64_t& allowance) {
  // The marks are written in order into one buffer, and the first failure gives up the whole page
  // instead of returning part of an overlay.
  Output out(allowance);
  for (const Mark& mark : marks)
    if (auto done = one_mark(out, mark); !done) return std::unexpected(done.error());
  return std::pair{page, out.take()};
}

}  // namespace quarn_redact::overlay
