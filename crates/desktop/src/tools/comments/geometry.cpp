#include "quarn_desktop/tools/comments/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_fonts/win_ansi.hpp"

namespace quarn_desktop::tools::comments::geometry {

quarn_geom::Rect sized_text_box_rect(quarn_geom::Point a, std::string_view text, double f, int rotation,
                                     double min_width) {
  double widest = 0;
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    widest = std::max(widest, quarn_fonts::helvetica_width(text.substr(start, end - start), f));
    start = end + 1;
  }
  const double needed = widest + 4 + 4;
  const double w = std::min(std::max(std::min(min_width, kTextBoxMaxWidth), needed), kTextBoxMaxWidth);
  const std::size_t lines = std::max<std::size_t>(1, quarn_fonts::wrap(text, f, w - 4).size());
  const double h = f * static_cast<double>(lines) * 1.2 + 4 + 2;
  // Screen right and screen down, as user-space directions.
  double rx = 1, ry = 0, dx = 0, dy = -1;
  switch (((rotation % 360) + 360) % 360) {
    case 90: rx = 0, ry = 1, dx = 1, dy = 0; break;
    case 180: rx = -1, ry = 0, dx = 0, dy = 1; break;
    case 270: rx = 0, ry = -1, dx = -1, dy = 0; break;
    default: break;
  }
  const double xs[] = {a.x, a.x + rx * w, a.x + dx * h, a.x + rx * w + dx * h};
  const double ys[] = {a.y, a.y + ry * w, a.y + dy * h, a.y + ry * w + dy * h};
  const quarn_geom::Rect box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                             *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
  if (!(std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)))
    return {a.x, a.y - h, a.x + w, a.y};
  return box;
}

}  // namespace quarn_desktop::tools::comments::geometry
