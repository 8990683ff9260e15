// Shared appearance symbols.

#include "quarn_annot/symbols.hpp"

#include <algorithm>
#include <string>

#include "quarn_annot/modify.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_annot::appearance::symbols {

using modify::n;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// The circle constant for quarter-circle Bézier corners.
constexpr double kKappa = 0.55228475;

std::string point(double x, double y) {
  return n(x) + " " + n(y);
}

// One line of text placed at (x, y) in the current font.
std::string placed(double x, double y, std::string_view text) {
  auto lit = quarn_fonts::literal(quarn_fonts::win_ansi(text));
  return "1 0 0 1 " + point(x, y) + " Tm " + std::string(lit.begin(), lit.end()) + " Tj\n";
}

// The size at which `width_at` (width as a function of size) fits `room`;
// `size` itself when it already fits. A stamp too narrow for any text gets
// size 0 rather than a negative, mirrored one.
template <typename Width>
double fitted(double size, double room, Width width_at) {
  double width = width_at(size);
  if (width <= room) return size;
  return room > 0 ? size * room / width : 0;
}

}  // namespace

quarn_cos::object::Stream stamp(std::string_view label, std::optional<std::string_view> by_line,
                                bool icon_kind, const std::array<double, 4>& box, const Rgb& colour,
                                double opacity, AppearanceDrawing drawing) {
  auto [x0, y0, x1, y1] = box;
  double h = y1 - y0;
  std::string content = std::move(drawing.content);
  // The drawing may already start with the state (translucent fill or text).
  if (opacity < 1 && !content.starts_with("/GS0 gs\n")) content.insert(0, "/GS0 gs\n");

  double bw = std::clamp(0.07 * h, 1.0, 3.0);
  double z = bw / 2 + 0.5;
  Rgb text_colour = colour;
  if (icon_kind) {
    // A tag pointing left, filled with the colour; the text is white on it.
    content += rg(colour) + rg_stroke(colour) + n(bw) + " w 1 j\n";
    content += point(x0 + z, y0 + h / 2) + " m " + point(x0 + 0.45 * h, y1 - z) + " l " +
               point(x1 - z, y1 - z) + " l " + point(x1 - z, y0 + z) + " l " + point(x0 + 0.45 * h, y0 + z) +
               " l h B\n";
    text_colour = {1, 1, 1};
  } else {
    Rgb pale{0.88 + 0.12 * colour[0], 0.88 + 0.12 * colour[1], 0.88 + 0.12 * colour[2]};
    double r = std::min(0.2 * h, 8.0);
    double kr = kKappa * r;
    content += rg(pale) + rg_stroke(colour) + n(bw) + " w\n";
    content += point(x0 + z + r, y0 + z) + " m " + point(x1 - z - r, y0 + z) + " l " +
               point(x1 - z - r + kr, y0 + z) + " " + point(x1 - z, y0 + z + r - kr) + " " +
               point(x1 - z, y0 + z + r) + " c " + point(x1 - z, y1 - z - r) + " l " +
               point(x1 - z, y1 - z - r + kr) + " " + point(x1 - z - r + kr, y1 - z) + " " +
               point(x1 - z - r, y1 - z) + " c " + point(x0 + z + r, y1 - z) + " l " +
               point(x0 + z + r - kr, y1 - z) + " " + point(x0 + z, y1 - z - r + kr) + " " +
               point(x0 + z, y1 - z - r) + " c " + point(x0 + z, y0 + z + r) + " l " +
               point(x0 + z, y0 + z + r - kr) + " " + point(x0 + z + r - kr, y0 + z) + " " +
               point(x0 + z + r, y0 + z) + " c h B\n";
  }

  double xl = icon_kind ? x0 + 0.45 * h : x0 + 2 * bw;
  double aw = x1 - 2 * bw - xl;
  double uw = aw - 4;
  // Bold widths are estimated from the regular face.
  auto bold_width = [&](double size) { return quarn_fonts::helvetica_width(label, size) * 1.12; };
  double size = fitted(by_line ? 0.5 * h : 0.52 * h, uw, bold_width);
  double x = xl + (aw - bold_width(size)) / 2;
  double y = by_line ? y0 + 0.48 * h : y0 + (h - 0.72 * size) / 2;
  content += "BT\n" + rg(text_colour) + "/HelvB " + n(size) + " Tf\n" + placed(x, y, label);
  if (by_line) {
    auto width = [&](double s) { return quarn_fonts::helvetica_width(*by_line, s); };
    double small = fitted(0.22 * h, uw, width);
    content += "/Helv " + n(small) + " Tf\n" + placed(xl + (aw - width(small)) / 2, y0 + 0.18 * h, *by_line);
  }
  content += "ET\n";

  auto font = [](std::string_view base) {
    Dict f;
    f.set("Type", Object::name("Font"));
    f.set("Subtype", Object::name("Type1"));
    f.set("BaseFont", Object::name(base));
    f.set("Encoding", Object::name("WinAnsiEncoding"));
    return Object(std::move(f));
  };
  Dict fonts;
  fonts.set("HelvB", font("Helvetica-Bold"));
  fonts.set("Helv", font("Helvetica"));
  drawing.resources.set("Font", Object(std::move(fonts)));
  return form(box, content, std::move(drawing.resources));
}

}  // namespace quarn_annot::appearance::symbols
