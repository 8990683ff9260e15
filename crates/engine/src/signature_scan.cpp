#include "quarn_engine/signature_scan.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_engine/camera_clean.hpp"

namespace quarn_engine::signature_scan {

namespace {

using camera_clean::to_sample;

std::vector<float> floats(std::span<const std::uint8_t> image) { return {image.begin(), image.end()}; }

// The box blur's running sums are kept in double and, along every line,
// add the sample entering the window before taking off the one leaving
// it, in both passes: the floats the blur gives depend on that order. A
// radius of the line's length less one already takes the whole line into
// every window, so a longer one is cut to it.

// `N` rows from `image`, side by side so that their sums, each a chain of
// dependent additions, overlap; the sums go to `sums` and are divided
// after, a row at a time, where the divisions vectorise.
template <std::size_t N>
void blur_row_group(float* image, std::size_t width, std::size_t r, const std::vector<double>& counts,
                    std::vector<double>& sums) {
  float* in[N];
  double sum[N] = {};
  for (std::size_t b = 0; b < N; ++b) in[b] = image + b * width;
  for (std::size_t j = 0; j <= r; ++j)
    for (std::size_t b = 0; b < N; ++b) sum[b] += in[b][j];
  for (std::size_t i = 0; i < width; ++i) {
    if (i > 0 && i + r < width)
      for (std::size_t b = 0; b < N; ++b) sum[b] += in[b][i + r];
    if (i > r)
      for (std::size_t b = 0; b < N; ++b) sum[b] -= in[b][i - r - 1];
    for (std::size_t b = 0; b < N; ++b) sums[b * width + i] = sum[b];
  }
  for (std::size_t b = 0; b < N; ++b) {
    const double* s = sums.data() + b * width;
    for (std::size_t i = 0; i < width; ++i) in[b][i] = static_cast<float>(s[i] / counts[i]);
  }
}

// Each row in place, four at a time.
void blur_rows(float* image, std::size_t width, std::size_t height, std::size_t r) {
  r = std::min(r, width - 1);
  constexpr std::size_t kRows = 4;
  std::vector<double> counts(width), sums(kRows * width);
  for (std::size_t i = 0; i < width; ++i)
    counts[i] = static_cast<double>(std::min(width, i + r + 1) - (i > r ? i - r : 0));
  std::size_t y = 0;
  for (; y + kRows <= height; y += kRows) blur_row_group<kRows>(image + y * width, width, r, counts, sums);
  for (; y < height; ++y) blur_row_group<1>(image + y * width, width, r, counts, sums);
}

// Every column at once, a row at a time. The rows that leave the window
// have been overwritten by then: a ring of the last r + 1 original rows
// keeps them.
void blur_columns(float* image, std::size_t width, std::size_t height, std::size_t r) {
  r = std::min(r, height - 1);
  std::vector<double> sum(width, 0.0);
  std::vector<float> ring((r + 1) * width);
  for (std::size_t j = 0; j < std::min(height, r + 1); ++j) {
    const float* in = image + j * width;
    for (std::size_t x = 0; x < width; ++x) sum[x] += in[x];
  }
  for (std::size_t y = 0; y < height; ++y) {
    if (y > 0 && y + r < height) {
      const float* in = image + (y + r) * width;
      for (std::size_t x = 0; x < width; ++x) sum[x] += in[x];
    }
    float* slot = ring.data() + (y % (r + 1)) * width;
    if (y > r) {
      for (std::size_t x = 0; x < width; ++x) sum[x] -= slot[x];  // row y - r - 1
    }
    float* row = image + y * width;
    std::copy_n(row, width, slot);
    const auto count = static_cast<double>(std::min(height, y + r + 1) - (y > r ? y - r : 0));
    for (std::size_t x = 0; x < width; ++x) row[x] = static_cast<float>(sum[x] / count);
  }
}

// The sliding extremum of van Herk and Gil-Werman: over blocks of 2r + 1
// samples, the running extremum from each block's start and from its end;
// the window at i is the end part of one block and the start part of the
// next.
template <Extremum K>
std::uint8_t pick(std::uint8_t a, std::uint8_t b) {
  if constexpr (K == Extremum::Max)
    return std::max(a, b);
  else
    return std::min(a, b);
}

struct ExtremumScratch {
  std::vector<std::uint8_t> padded, forward, backward;
};

// One line of `len` contiguous samples from `in` to `out` (which may be
// `in`). A window reaching past both ends of the line holds all of it, so
// a radius above len - 1 is cut to it, which bounds the buffers.
template <Extremum K>
void extremum_line(const std::uint8_t* in, std::uint8_t* out, std::size_t len, std::size_t r,
                   ExtremumScratch& s) {
  r = std::min(r, len - 1);
  if (r == 0) {
    std::copy_n(in, len, out);
    return;
  }
  const std::size_t k = 2 * r + 1;
  const std::size_t padded = (len + 2 * r + k - 1) / k * k;
  s.padded.resize(padded), s.forward.resize(padded), s.backward.resize(padded);
  // The line with its edge samples repeated r times on each side, padded
  // to whole blocks.
  std::uint8_t* p = s.padded.data();
  std::fill_n(p, r, in[0]);
  std::copy_n(in, len, p + r);
  std::fill(p + r + len, p + padded, in[len - 1]);
  std::uint8_t* f = s.forward.data();
  std::uint8_t* g = s.backward.data();
  for (std::size_t b = 0; b < padded; b += k) {
    f[b] = p[b];
    for (std::size_t i = b + 1; i < b + k; ++i) f[i] = pick<K>(f[i - 1], p[i]);
    g[b + k - 1] = p[b + k - 1];
    for (std::size_t i = b + k - 1; i-- > b;) g[i] = pick<K>(g[i + 1], p[i]);
  }
  for (std::size_t i = 0; i < len; ++i) out[i] = pick<K>(g[i], f[i + 2 * r]);
}

// The same down every column at once, whole rows at a time, in place,
// keeping two blocks of running extrema. A block's rows are overwritten
// only once the next block's extrema are taken, as those read up to r
// rows above it; the block after that starts below what is written.
template <Extremum K>
void extremum_columns(std::uint8_t* image, std::size_t width, std::size_t height, std::size_t r) {
  r = std::min(r, height - 1);
  if (r == 0) return;
  const std::size_t k = 2 * r + 1;
  // Row i of the column with its edge rows repeated r times at each end.
  auto source = [&](std::size_t i) {
    const std::size_t y = i < r ? 0 : std::min(i - r, height - 1);
    return image + y * width;
  };
  std::vector<std::uint8_t> forward(2 * k * width), backward(2 * k * width);
  // Block `block`'s running extrema into half `half` of the buffers.
  auto run = [&](std::size_t block, std::size_t half) {
    const std::size_t b = block * k;
    std::uint8_t* f = forward.data() + half * k * width;
    std::uint8_t* g = backward.data() + half * k * width;
    std::copy_n(source(b), width, f);
    for (std::size_t j = 1; j < k; ++j) {
      const std::uint8_t* prev = f + (j - 1) * width;
      const std::uint8_t* p = source(b + j);
      std::uint8_t* out = f + j * width;
      for (std::size_t x = 0; x < width; ++x) out[x] = pick<K>(prev[x], p[x]);
    }
    std::copy_n(source(b + k - 1), width, g + (k - 1) * width);
    for (std::size_t j = k - 1; j-- > 0;) {
      const std::uint8_t* next = g + (j + 1) * width;
      const std::uint8_t* p = source(b + j);
      std::uint8_t* out = g + j * width;
      for (std::size_t x = 0; x < width; ++x) out[x] = pick<K>(next[x], p[x]);
    }
  };
  run(0, 0);
  for (std::size_t block = 0, half = 0; block * k < height; ++block, half ^= 1) {
    run(block + 1, half ^ 1);
    // Output row y: the backward extremum at y and the forward one at
    // y + 2r, which lies in this block (at its last row) or the next.
    const std::size_t first = block * k, last = std::min(first + k, height);
    for (std::size_t y = first; y < last; ++y) {
      const std::size_t j = y - first, ahead = j + 2 * r;
      const std::uint8_t* g = backward.data() + (half * k + j) * width;
      const std::uint8_t* f =
          forward.data() + (ahead < k ? half * k + ahead : (half ^ 1) * k + ahead - k) * width;
      std::uint8_t* o = image + y * width;
      for (std::size_t x = 0; x < width; ++x) o[x] = pick<K>(g[x], f[x]);
    }
  }
}

template <Extremum K>
void square_in_place(std::vector<std::uint8_t>& image, std::size_t width, std::size_t height, std::size_t r) {
  ExtremumScratch scratch;
  for (std::size_t y = 0; y < height; ++y) {
    std::uint8_t* row = image.data() + y * width;
    extremum_line<K>(row, row, width, r, scratch);
  }
  extremum_columns<K>(image.data(), width, height, r);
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
  blur_rows(image.data(), width, height, radius);
  blur_columns(image.data(), width, height, radius);
}

std::vector<std::uint8_t> sliding_extremum(std::span<const std::uint8_t> line, std::size_t radius, Extremum kind) {
  const std::size_t len = line.size();
  std::vector<std::uint8_t> out(line.begin(), line.end());
  if (len == 0 || radius == 0) return out;
  ExtremumScratch scratch;
  if (kind == Extremum::Max)
    extremum_line<Extremum::Max>(line.data(), out.data(), len, radius, scratch);
  else
    extremum_line<Extremum::Min>(line.data(), out.data(), len, radius, scratch);
  return out;
}

std::vector<std::uint8_t> square_filter(std::span<const std::uint8_t> image, std::size_t width, std::size_t height,
                                        std::size_t radius, Extremum kind) {
  std::vector<std::uint8_t> out(image.begin(), image.end());
  if (width == 0 || height == 0 || radius == 0 || image.size() != width * height) return out;
  if (kind == Extremum::Max)
    square_in_place<Extremum::Max>(out, width, height, radius);
  else
    square_in_place<Extremum::Min>(out, width, height, radius);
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

  // (Each loop over the pixels computes every pixel and picks, without
  // branches, so that it vectorises; the paper is at least 1.)
  std::vector<float> dark(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float p = paper[i], g = grey[i];
    dark[i] = std::max(0.0f, (p - g) * 255.0f / p);  // 0 where the paper is no lighter
  }
  const std::size_t x_radius = std::max(w, h) / 1000;
  box_blur(dark, w, h, x_radius);

  // Where the paper estimate falls off a cliff (a table's or sheet's edge,
  // a hard shadow) darkness says nothing about ink.
  const auto brightest = square_filter(paper, w, h, x_radius + 2, Extremum::Max);
  const auto dimmest = square_filter(paper, w, h, x_radius + 2, Extremum::Min);
  for (std::size_t i = 0; i < n; ++i)
    dark[i] = 0.45f * static_cast<float>(brightest[i]) > static_cast<float>(dimmest[i]) ? 0.0f : dark[i];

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
