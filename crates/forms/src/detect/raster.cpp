// Rules found in the pixels of a scanned page. Dark pixels are those well
// below their neighbourhood's brightness; straight runs of them along rows
// and columns are the rules. The enclosed light regions bounded by rules are
// boxes (or the empty part of a box whose left side holds a printed label),
// and long thin horizontal runs not closed off by vertical rules at both
// ends are underlines. Every pass is linear in the pixels.

#include "quarn_forms/detect/raster.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace quarn_forms::detect::raster {

namespace {

// Tested before the per-pixel buffers are allocated. It also keeps region labels, at most one per
// pixel, well inside 32 bits.
constexpr std::uint64_t kMaxPixels = 12'000'000;
// Applies to boxes and lines separately. A scan stops once its list is full, so the results kept
// are those whose first pixel comes earliest in row-major order.
constexpr std::size_t kMaxResults = 4000;

// A pixel count from a product with the scale: rounded half away from zero,
// never below 0.
std::uint32_t round_px(double v) {
  // Written as a negated comparison so that NaN also gives 0; converting NaN to an integer is
  // undefined.
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::round(v), 4294967295.0));
}
// Like round_px but drops the fraction: 4 * 1.2 = 4.8 gives 4 here and 5 there.
std::uint32_t trunc_px(double v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::min(std::trunc(v), 4294967295.0));
}

// Covers the indices from start up to but not including start + length; length 0 means no entry
// was within the limit.
struct Band {
  std::size_t start = 0, length = 0;
};

// The first longest run of consecutive counts within the limit.
Band longest_within(const std::vector<std::uint32_t>& counts, std::uint32_t limit) {
  Band best, run;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    if (counts[i] <= limit) {
      if (run.length == 0) run.start = i;
      ++run.length;
      if (run.length > best.length) best = run;
    } else {
      run.length = 0;
    }
  }
  return best;
}

}  // namespace

// Returns a row-major mask of the same size in either direction, with 1 on each pixel of an
// accepted run, bridged gaps included. A mask whose size does not match the dimensions gives an
// empty vector.
std::vector<std::uint8_t> runs(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                               std::uint32_t min_run, std::uint32_t max_gap, Direction direction) {
  const std::size_t w = width, h = height;
  if (mask.size() != w * h) return {};
  std::vector<std::uint8_t> out(w * h, 0);
  const bool along_rows = direction == Direction::Horizontal;
  const std::size_t lines = along_rows ? h : w;
  const std::size_t n = along_rows ? w : h;
  for (std::size_t line = 0; line < lines; ++line) {
    auto index = [&](std::size_t pos) { return along_rows ? line * w + pos : pos * w + line; };
    std::size_t first = 0, last = 0, dark = 0;
    // Judges the run collected so far. Its span includes the gaps and at least three quarters of
    // it must be dark: over 10 pixels, 8 dark pass (32 >= 30) and 7 fail (28 < 30).
    auto close = [&] {
      if (dark == 0) return;
      const std::size_t span = last - first + 1;
      if (span >= min_run && 4 * dark >= 3 * span)
        for (std::size_t p = first; p <= last; ++p) out[index(p)] = 1;
    };
    for (std::size_t pos = 0; pos < n; ++pos) {
      if (mask[index(pos)] == 0) continue;
      // The difference counts the light pixels in between: with max_gap 1, dark pixels at 3 and 5
      // join, those at 3 and 6 do not. The test of dark comes first because last means nothing
      // before a run has begun.
      if (dark > 0 && pos - last - 1 <= max_gap) {
        last = pos;
        ++dark;
      } else {
        close();
        first = last = pos;
        dark = 1;
      }
    }
    // A run still open at the end of the line has no later dark pixel to close it.
    close();
  }
  return out;
}

// Takes four bytes per pixel, the last being alpha, and scale as pixels per output unit. Results
// are in those units with y growing upwards from the bottom edge. Input outside the limits gives
// empty Shapes.
Shapes shapes(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, double scale) {
  if (!std::isfinite(scale) || scale < 0.25 || scale > 20) return {};
  if (width < 8 || height < 8) return {};
  const std::uint64_t count = std::uint64_t{width} * height;
  if (count > kMaxPixels || pixels.size() != 4 * count) return {};
  const std::size_t w = width, h = height, n = count;

  // Grey values; transparent pixels count as white.
  std::vector<std::uint8_t> grey(n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t r = pixels[4 * i], g = pixels[4 * i + 1], b = pixels[4 * i + 2], a = pixels[4 * i + 3];
    // The weights add up to 256, so the shift brings the sum back to 0..255. Missing opacity is
    // then added as light: black with alpha 128 becomes 127, with alpha 0 it becomes 255.
    grey[i] = static_cast<std::uint8_t>(std::min<std::uint32_t>(255, ((77 * r + 150 * g + 29 * b) >> 8) + (255 - a)));
  }

  // Local mean over a square window, as the mean of row means, each from
  // running sums.
  const std::size_t radius = std::clamp<std::uint32_t>(round_px(10 * scale), 2, 200);
  std::vector<std::uint32_t> row_mean(n);
  {
    std::vector<std::uint64_t> sum(w + 1);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t x = 0; x < w; ++x) sum[x + 1] = sum[x] + grey[y * w + x];
      for (std::size_t x = 0; x < w; ++x) {
        // The window is cut at the image edge and the sum divided by the pixels really in it, so
        // means near the edge are not pulled down.
        const std::size_t lo = x >= radius ? x - radius : 0, hi = std::min(w - 1, x + radius);
        row_mean[y * w + x] = static_cast<std::uint32_t>((sum[hi + 1] - sum[lo]) / (hi - lo + 1));
      }
    }
  }
  std::vector<std::uint8_t> dark(n);
  {
    std::vector<std::uint64_t> sum(h + 1);
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t y = 0; y < h; ++y) sum[y + 1] = sum[y] + row_mean[y * w + x];
      for (std::size_t y = 0; y < h; ++y) {
        const std::size_t lo = y >= radius ? y - radius : 0, hi = std::min(h - 1, y + radius);
        const std::uint64_t mean = (sum[hi + 1] - sum[lo]) / (hi - lo + 1);
        const std::uint32_t g = grey[y * w + x];
        // Below 96 is dark whatever surrounds it, so the inside of a large black area still
        // counts; 224 and above never is. Between them the pixel must be under four fifths of the
        // mean: with mean 200, 150 is dark (750 < 800) and 165 is not (825).
        dark[y * w + x] = g < 96 || (g < 224 && 5 * std::uint64_t{g} < 4 * mean) ? 1 : 0;
      }
    }
  }
  row_mean = {};

  // At scale 2 a run needs 8 pixels and may bridge gaps of 2. The floor of 1 matters at small
  // scales, where round_px(0.25) would give 0.
  const std::uint32_t min_run = std::max<std::uint32_t>(1, round_px(4 * scale));
  const std::uint32_t gap = std::max<std::uint32_t>(1, round_px(scale));
  const auto H = runs(dark, width, height, min_run, gap, Direction::Horizontal);
  const auto V = runs(dark, width, height, min_run, gap, Direction::Vertical);

  // Walls are the runs grown by one pixel up, down, left and right. This closes breaks of up to
  // two pixels along a rule, through which the region fill would otherwise leak out of the box.
  std::vector<std::uint8_t> wall(n, 0);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const std::size_t i = y * w + x;
      auto set = [&](std::size_t j) { return H[j] != 0 || V[j] != 0; };
      wall[i] = set(i) || (x > 0 && set(i - 1)) || (x + 1 < w && set(i + 1)) || (y > 0 && set(i - w)) ||
                        (y + 1 < h && set(i + w))
                    ? 1
                    : 0;
    }

  Shapes out;
  const double px = 1.0 / scale;
  const auto H_img = static_cast<double>(h);
  // Takes pixel edges, right and bottom exclusive, cuts them to the image and drops what is left
  // empty. Rows count downwards, so y is flipped: at scale 2 and height 200, rows 20 to 60 become
  // y 70 to 90.
  auto emit_box = [&](long long left, long long top, long long right, long long bottom) {
    left = std::max(0LL, left);
    top = std::max(0LL, top);
    right = std::min(static_cast<long long>(w), right);
    bottom = std::min(static_cast<long long>(h), bottom);
    if (left < right && top < bottom)
      out.boxes.push_back(Rect{left * px, (H_img - bottom) * px, right * px, (H_img - top) * px});
  };

  // Regions of non-wall pixels, 4-connected, each started at its first pixel
  // in row-major order.
  {
    const std::uint32_t min_side = trunc_px(4 * scale), max_height = trunc_px(120 * scale);
    // How far a box is pushed out from its light region to reach the rule: one pixel for the
    // growth of the walls plus about half a unit. At scale 2 that is 2 pixels.
    const long long m = static_cast<long long>(std::max<std::uint32_t>(1, round_px(scale / 2)) + 1);
    std::vector<std::uint32_t> label(n, 0);
    std::vector<std::size_t> stack;
    std::uint32_t next_label = 0;
    for (std::size_t start = 0; start < n && out.boxes.size() < kMaxResults; ++start) {
      if (wall[start] || label[start]) continue;
      const std::uint32_t id = ++next_label;
      std::size_t min_x = w, max_x = 0, min_y = h, max_y = 0, pixels_in = 0;
      bool border = false;
      label[start] = id;
      stack.push_back(start);
      while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const std::size_t x = i % w, y = i / w;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        ++pixels_in;
        // A region touching the image edge is not enclosed and is rejected later, but the fill
        // still runs to its end so that its remaining pixels are labelled and not started again.
        if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) border = true;
        auto visit = [&](std::size_t j) {
          if (!wall[j] && !label[j]) {
            // Labelled when pushed, not when popped, so no pixel enters the stack twice.
            label[j] = id;
            stack.push_back(j);
          }
        };
        if (x > 0) visit(i - 1);
        if (x + 1 < w) visit(i + 1);
        if (y > 0) visit(i - w);
        if (y + 1 < h) visit(i + w);
      }
      const std::size_t rw = max_x - min_x + 1, rh = max_y - min_y + 1;
      if (border || rw < min_side || rh < min_side || rh > max_height) continue;
      // The region must fill three quarters of its bounds, which rejects L shapes and frames
      // around other boxes: 100 by 20 pixels needs 1500.
      if (static_cast<double>(pixels_in) < 0.75 * static_cast<double>(rw) * static_cast<double>(rh)) continue;

      // Dark pixels of the region and its rules, by row and by column: a box
      // holding print is only usable where a band of it is empty.
      std::vector<std::uint32_t> per_row(rh, 0), per_col(rw, 0);
      for (std::size_t y = min_y; y <= max_y; ++y)
        for (std::size_t x = min_x; x <= max_x; ++x) {
          const std::size_t i = y * w + x;
          if (dark[i] && (label[i] == id || wall[i])) {
            ++per_row[y - min_y];
            ++per_col[x - min_x];
          }
        }
      // Tolerates specks: one dark pixel per 200 in the row or column, and at least one. A region
      // 600 wide allows 3 per row.
      const std::uint32_t row_limit = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rw / 200));
      const std::uint32_t col_limit = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(rh / 200));
      const long long x0 = static_cast<long long>(min_x), y0 = static_cast<long long>(min_y);
      const long long x1 = static_cast<long long>(max_x) + 1, y1 = static_cast<long long>(max_y) + 1;
      if (std::none_of(per_row.begin(), per_row.end(), [&](std::uint32_t c) { return c > row_limit; })) {
        emit_box(x0 - m, y0 - m, x1 + m, y1 + m);
        continue;
      }
      // Only saves the band search: both tests below need 40 units of width, which such a small
      // region cannot offer.
      if (static_cast<double>(rw) <= 24 * scale && static_cast<double>(rh) <= 24 * scale) continue;
      const Band rows = longest_within(per_row, row_limit);
      const Band cols = longest_within(per_col, col_limit);
      // Either way the empty part must be at least 12 units high and 40 wide. A band of rows keeps
      // the region's full width, a band of columns its full height, and rows are preferred.
      const bool rows_usable =
          static_cast<double>(rows.length) >= 12 * scale && static_cast<double>(rw) >= 40 * scale;
      const bool cols_usable =
          static_cast<double>(rh) >= 12 * scale && static_cast<double>(cols.length) >= 40 * scale;
      const long long g = gap;
      if (rows_usable) {
        const std::size_t r0 = rows.start, r1 = rows.start + rows.length;
        // A band that reaches the region's edge extends to the rule there; an end next to print is
        // drawn in by the gap. At scale 2 with y0 = 100, a band starting at row 0 gives 98, one
        // starting at row 30 gives 132.
        const long long top = r0 == 0 ? y0 - m : y0 + static_cast<long long>(r0) + g;
        const long long bottom = r1 == rh ? y1 + m : y0 + static_cast<long long>(r1) - g;
        emit_box(x0 - m, top, x1 + m, bottom);
      } else if (cols_usable) {
        const std::size_t c0 = cols.start, c1 = cols.start + cols.length;
        const long long left = c0 == 0 ? x0 - m : x0 + static_cast<long long>(c0) + g;
        const long long right = c1 == rw ? x1 + m : x0 + static_cast<long long>(c1) - g;
        emit_box(left, y0 - m, right, y1 + m);
      }
    }
  }

  // Underlines: 8-connected pieces of the horizontal runs that are long,
  // thin, away from the top and bottom edges, and not a box's top or bottom
  // (closed by vertical rules at both ends).
  {
    const double min_length = 20 * scale;
    const long long d = std::max<std::uint32_t>(1, round_px(2 * scale));
    std::vector<std::uint8_t> seen(n, 0);
    std::vector<std::size_t> stack;
    // Bounds are inclusive and signed, since callers pass positions such as lx - d that can fall
    // below zero before they are clipped.
    auto v_near = [&](long long row0, long long row1, long long col0, long long col1) {
      row0 = std::max(0LL, row0);
      row1 = std::min(static_cast<long long>(h) - 1, row1);
      col0 = std::max(0LL, col0);
      col1 = std::min(static_cast<long long>(w) - 1, col1);
      for (long long y = row0; y <= row1; ++y)
        for (long long x = col0; x <= col1; ++x)
          if (V[static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)]) return true;
      return false;
    };
    for (std::size_t start = 0; start < n && out.lines.size() < kMaxResults; ++start) {
      if (!H[start] || seen[start]) continue;
      std::size_t min_x = w, max_x = 0, min_y = h, max_y = 0, pieces = 0;
      double row_sum = 0;
      seen[start] = 1;
      stack.push_back(start);
      while (!stack.empty()) {
        const std::size_t i = stack.back();
        stack.pop_back();
        const std::size_t x = i % w, y = i / w;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
        ++pieces;
        row_sum += static_cast<double>(y);
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            if (dx == 0 && dy == 0) continue;
            if ((dx < 0 && x == 0) || (dx > 0 && x + 1 == w) || (dy < 0 && y == 0) || (dy > 0 && y + 1 == h))
              continue;
            // A -1 is converted to unsigned here and wraps round to a subtraction, which is right
            // only because the edge test above has run first.
            const std::size_t j = (y + dy) * w + (x + dx);
            if (H[j] && !seen[j]) {
              seen[j] = 1;
              stack.push_back(j);
            }
          }
      }
      const std::size_t length = max_x + 1 - min_x;
      const double mean_row = row_sum / static_cast<double>(std::max<std::size_t>(pieces, 1));
      if (static_cast<double>(length) < min_length) continue;
      // Pixels per column of length give the mean thickness, limited to 3 units: at scale 2, a
      // piece 100 long may hold up to 600 pixels.
      if (static_cast<double>(pieces) / static_cast<double>(std::max<std::size_t>(length, 1)) > 3 * scale) continue;
      if (mean_row < static_cast<double>(d) || mean_row > H_img - static_cast<double>(d)) continue;
      const long long lx = static_cast<long long>(min_x), rx = static_cast<long long>(max_x);
      const long long ty = static_cast<long long>(min_y) - d, by = static_cast<long long>(max_y) + d;
      // A vertical rule at one end alone does not disqualify the line.
      if (v_near(ty, by, lx - d, lx + d) && v_near(ty, by, rx - d, rx + d)) continue;
      // The line is a rectangle of no height at the piece's mean row, so a slight slant is
      // levelled out.
      const double y = (H_img - mean_row) * px;
      out.lines.push_back(Rect{static_cast<double>(min_x) * px, y, static_cast<double>(max_x + 1) * px, y});
    }
  }
  return out;
}

}  // namespace quarn_forms::detect::raster
