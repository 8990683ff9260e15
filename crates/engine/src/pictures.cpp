#include "quarn_engine/pictures.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_engine::pictures {

Rect fit_picture(Rect box, double width, double height) {
  for (double v : box) {
    if (!std::isfinite(v)) return box;
  }
  Rect n{std::min(box[0], box[2]), std::min(box[1], box[3]), std::max(box[0], box[2]), std::max(box[1], box[3])};
  double bw = n[2] - n[0], bh = n[3] - n[1];
  auto positive = [](double v) { return std::isfinite(v) && v > 0; };
  if (!positive(bw) || !positive(bh) || !positive(width) || !positive(height)) return n;
  double scale = std::min(bw / width, bh / height);
  double w = scale * width, h = scale * height;
  if (std::abs(w - bw) <= 1e-9 * bw && std::abs(h - bh) <= 1e-9 * bh) return n;
  double cx = (n[0] + n[2]) / 2, cy = (n[1] + n[3]) / 2;
  return Rect{cx - w / 2, cy - h / 2, cx + w / 2, cy + h / 2};
}

}  // namespace quarn_engine::pictures
