#include "quarn_engine/signature_scan.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_engine/camera_clean.hpp"

namespace quarn_engine::signature_scan {

namespace {

using camera_clean::to_sample;

std::vector<float> floats(std::span<const std::uint8_t> image) { return {image.begin(), image.end()}; }

// One line of the box blur: `count` samples `stride` apart.
void blur_line(float* first, std::size_t count, std::size_t stride, std::size_t r, std::vector<float>& scratch) {
  scratch.assign(count, 0.0f);
  double sum = 0;
  std::size_t lo = 0, hi = 0;  // the window [lo, hi)
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t want_hi = std::min(count, i + r + 1), want_lo = i > r ? i - r : 0;
    while (hi < want_hi) sum += first[stride * hi++];
    while (lo < want_lo) sum -= first[stride * lo++];
    scratch[i] = static_cast<float>(sum / static_cast<double>(hi - lo));
  }
  for (std::size_t i = 0; i < count; ++i) first[stride * i] = scratch[i];
}

}  // namespace

std::size_t stroke_size(std::size_t width, std::size_t height, std::optional<std::size_t> stroke) {
  const std::size_t n =
      stroke ? *stroke
             : static_cast<std::size_t>(std::round(0.012f * static_cast<float>(std::max(width, height))));
  return n < 5 ? 4 : n;
}

std::pair<float, float> thresholds(std::uint8_t sensitivity) {
  const float s = static_cast<float>(std::min<std::uint8_t>(sensitivity, 100));
  const float high = s / 100.0f * -88.0f + 100.0f;
  return {high, 0.5f * high};
}

std::vector<std::uint8_t> luminance(std::span<const std::uint8_t> rgb) {
  std::vector<std::uint8_t> grey(rgb.size() / 3);
  for (std::size_t i = 0; i < grey.size(); ++i) {
    const float r = rgb[3 * i], g = rgb[3 * i + 1], b = rgb[3 * i + 2];
    grey[i] = to_sample(0.114f * b + (0.587f * g + 0.299f * r));
  }
  return grey;
}

void box_blur(std::span<float> image, std::size_t width, std::size_t height, std::size_t radius) {
  if (width == 0 || height == 0 || radius == 0 || image.size() / width != height || image.size() % width != 0) return;
  std::vector<float> scratch;
  for (std::size_t y = 0; y < height; ++y) blur_line(image.data() + y * width, width, 1, radius, scratch);
  for (std::size_t x = 0; x < width; ++x) blur_line(image.data() + x, height, width, radius, scratch);
}

std::vector<std::uint8_t> sliding_extremum(std::span<const std::uint8_t> line, std::size_t radius, Extremum kind) {
  const std::size_t len = line.size();
  if (len == 0 || radius == 0) return {line.begin(), line.end()};
  auto pick = [kind](std::uint8_t a, std::uint8_t b) { return kind == Extremum::Max ? std::max(a, b) : std::min(a, b); };
  const std::size_t k = 2 * radius + 1;
  // The line with its edge samples repeated r times on each side, padded to
  // whole blocks.
  std::size_t padded = len + 2 * radius;
  padded = (padded + k - 1) / k * k;
  std::vector<std::uint8_t> p(padded);
  for (std::size_t i = 0; i < padded; ++i) {
    const std::size_t src = i < radius ? 0 : std::min(i - radius, len - 1);
    p[i] = line[src];
  }
  std::vector<std::uint8_t> forward(padded), backward(padded);
  for (std::size_t i = 0; i < padded; ++i) forward[i] = i % k == 0 ? p[i] : pick(forward[i - 1], p[i]);
  for (std::size_t i = padded; i-- > 0;) backward[i] = (i + 1) % k == 0 ? p[i] : pick(backward[i + 1], p[i]);
  std::vector<std::uint8_t> out(len);
  for (std::size_t i = 0; i < len; ++i) out[i] = pick(backward[i], forward[i + 2 * radius]);
  return out;
}

std::vector<std::uint8_t> square_filter(std::span<const std::uint8_t> image, std::size_t width, std::size_t height,
                                        std::size_t radius, Extremum kind) {
  std::vector<std::uint8_t> out(image.begin(), image.end());
  if (width == 0 || height == 0 || image.size() != width * height) return out;
  for (std::size_t y = 0; y < height; ++y) {
    auto row = sliding_extremum(std::span(out).subspan(y * width, width), radius, kind);
    std::copy(row.begin(), row.end(), out.begin() + static_cast<std::ptrdiff_t>(y * width));
  }
  std::vector<std::uint8_t> column(height);
  for (std::size_t x = 0; x < width; ++x) {
    for (std::size_t y = 0; y < height; ++y) column[y] = out[y * width + x];
    auto done = sliding_extremum(column, radius, kind);
    for (std::size_t y = 0; y < height; ++y) out[y * width + x] = done[y];
  }
  return out;
}

Components label_components(std::span<const std::uint8_t> mask, std::size_t width, std::size_t height) {
  Components c;
  c.labels.assign(mask.size(), 0);
  if (width == 0 || height == 0 || mask.size() != width * height) return c;
  std::vector<std::size_t> stack;
  for (std::size_t start = 0; start < mask.size(); ++start) {
    if (!mask[start] || c.labels[start]) continue;
    const std::uint32_t label = ++c.count;
    c.labels[start] = label;
    stack.push_back(start);
    while (!stack.empty()) {
      const std::size_t at = stack.back();
      stack.pop_back();
      const std::size_t x = at % width, y = at / width;
      for (std::size_t ny = y > 0 ? y - 1 : 0; ny <= std::min(y + 1, height - 1); ++ny) {
        for (std::size_t nx = x > 0 ? x - 1 : 0; nx <= std::min(x + 1, width - 1); ++nx) {
          const std::size_t n = ny * width + nx;
          if (mask[n] && !c.labels[n]) {
            c.labels[n] = label;
            stack.push_back(n);
          }
        }
      }
    }
  }
  return c;
}

InkResult extract_ink(std::span<const std::uint8_t> grey, std::size_t w, std::size_t h, const InkOptions& options) {
  InkResult result;
  result.alpha.assign(grey.size(), 0);
  if (w == 0 || h == 0 || grey.size() / w != h || grey.size() % w != 0) return result;
  const std::size_t n = w * h;
  const std::size_t stroke = stroke_size(w, h, options.stroke);

  // Keep the darker of the image and its slight blur: thin strokes stay.
  auto blurred = floats(grey);
  box_blur(blurred, w, h, std::max<std::size_t>(stroke / 6, 1));
  std::vector<std::uint8_t> darker(n);
  for (std::size_t i = 0; i < n; ++i) darker[i] = to_sample(std::min(blurred[i], static_cast<float>(grey[i])));

  // The paper: a closing wider than any stroke, smoothed.
  auto closed = square_filter(square_filter(darker, w, h, stroke, Extremum::Max), w, h, stroke, Extremum::Min);
  auto paper_f = floats(closed);
  box_blur(paper_f, w, h, stroke / 4);
  std::vector<std::uint8_t> paper(n);
  for (std::size_t i = 0; i < n; ++i) paper[i] = std::max<std::uint8_t>(to_sample(std::max(paper_f[i], static_cast<float>(grey[i]))), 1);

  std::vector<float> dark(n, 0.0f);
  for (std::size_t i = 0; i < n; ++i) {
    const float p = paper[i], g = grey[i];
    if (g < p) dark[i] = (p - g) * 255.0f / p;
  }
  const std::size_t x_radius = std::max(w, h) / 1000;
  box_blur(dark, w, h, x_radius);

  // Where the paper estimate falls off a cliff (a table's or sheet's edge,
  // a hard shadow) darkness says nothing about ink.
  const auto brightest = square_filter(paper, w, h, x_radius + 2, Extremum::Max);
  const auto dimmest = square_filter(paper, w, h, x_radius + 2, Extremum::Min);
  for (std::size_t i = 0; i < n; ++i)
    if (0.45f * static_cast<float>(brightest[i]) > static_cast<float>(dimmest[i])) dark[i] = 0.0f;

  const auto [high, low] = thresholds(options.sensitivity);
  std::vector<std::uint8_t> candidate(n);
  for (std::size_t i = 0; i < n; ++i) candidate[i] = dark[i] >= low;
  const auto components = label_components(candidate, w, h);
  std::vector<std::size_t> strong(components.count + 1, 0);
  for (std::size_t i = 0; i < n; ++i)
    if (components.labels[i] && dark[i] >= high) ++strong[components.labels[i]];
  std::size_t needed = 1;
  if (options.strict) {
    const double grown = std::round(static_cast<double>(n) * 0.00002);
    needed = grown <= 6.0 ? 6 : static_cast<std::size_t>(grown);
  }
  const float span = std::max(high - low, 1.0f / 8388608.0f);
  std::size_t x0 = w, y0 = h, x1 = 0, y1 = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const auto label = components.labels[i];
    if (!label || strong[label] < needed) continue;
    const float e = std::clamp((dark[i] - low) / span, 0.0f, 1.0f);
    const auto a = to_sample(255.0f * (e * e) * (3.0f - 2.0f * e));
    result.alpha[i] = a;
    if (a >= 128) {
      const std::size_t x = i % w, y = i / w;
      x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
      result.found = true;
    }
  }
  if (result.found) {
    result.x = x0, result.y = y0, result.width = x1 - x0 + 1, result.height = y1 - y0 + 1;
  }
  return result;
}

}  // namespace quarn_engine::signature_scan
