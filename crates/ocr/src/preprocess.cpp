/*
 * Prepares a page picture for recognition and keeps a matrix that takes positions in the result
 * back to the picture it was given. preprocess runs the chosen steps in a fixed order: lift to 300
 * dpi, quarter or half turn, levelling, noise removal, black and white. orientation and skew_angle
 * only measure, both from a mask of dark pixels; turn and straighten move pixels and return their
 * own way back, which preprocess chains. The steps read four bytes a pixel, so a picture in grey
 * form must be converted with colour first.
 */
#include "quarn_ocr/preprocess.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace quarn_ocr::preprocess {

namespace {

using quarn_geom::Matrix;

// Radians in one degree, pi / 180.
constexpr double kDegree = 0.017453292519943295;

// A buffer of a picture's own size (or its sides swapped) always passes the
// picture limits, so `value()` cannot throw here.
OcrImage same_limits(std::uint32_t width, std::uint32_t height, std::vector<std::uint8_t> rgba) {
  return OcrImage::make(width, height, std::move(rgba)).value();
}

// The same integer weights as OcrImage::gray; alpha is ignored.
std::uint8_t grey_of(const std::uint8_t* px) {
  return static_cast<std::uint8_t>((299u * px[0] + 587u * px[1] + 114u * px[2]) / 1000u);
}

std::vector<std::uint8_t> grey_plane(const OcrImage& image) {
  const std::size_t n = std::size_t{image.width()} * image.height();
  std::vector<std::uint8_t> grey(n);
  const std::uint8_t* px = image.rgba().data();
  for (std::size_t i = 0; i < n; ++i) grey[i] = grey_of(px + i * 4);
  return grey;
}

// Ink is darker than the middle of the darkest and the lightest grey; a
// picture of one grey has none. One byte a pixel, 1 for ink.
struct InkMask {
  std::vector<std::uint8_t> ink;
  std::uint64_t count = 0;
};

InkMask ink_mask(const OcrImage& image) {
  InkMask m;
  // The buffer holds greys at first and is overwritten with 0 or 1 in place below.
  m.ink = grey_plane(image);
  if (m.ink.empty()) return m;
  const auto [lo, hi] = std::minmax_element(m.ink.begin(), m.ink.end());
  // Must be worked out before the loop, since lo and hi point into the buffer it overwrites. Greys
  // from 20 to 240 give 130: 129 is ink, 130 is not.
  const unsigned t = (unsigned{*lo} + unsigned{*hi}) / 2;
  for (auto& g : m.ink) {
    g = g < t ? 1 : 0;
    m.count += g;
  }
  return m;
}

// Large when neighbouring bins differ strongly, as they do across lines of text and the gaps
// between them. Bins 0, 10, 0 give 200, while 3, 4, 3 give 2.
double sharpness(std::span<const std::uint64_t> bins) {
  double sum = 0;
  for (std::size_t i = 1; i < bins.size(); ++i) {
    const double d = double(bins[i]) - double(bins[i - 1]);
    sum += d * d;
  }
  return sum;
}

// Over each run of non-empty bins: the ink of its second half less that of
// its first (a middle bin of an odd run counts in the second half). Text
// lines read the right way up carry more ink below their middle, where the
// letters without ascenders sit.
double asymmetry(std::span<const std::uint64_t> bins) {
  // Bins 0, 2, 3, 7, 0 hold one run, split into 2 and 3 + 7, which adds 8.
  double sum = 0;
  std::size_t i = 0;
  while (i < bins.size()) {
    if (bins[i] == 0) {
      ++i;
      continue;
    }
    const std::size_t start = i;
    while (i < bins.size() && bins[i] != 0) ++i;
    const std::size_t mid = (start + i) / 2;
    double first = 0, second = 0;
    for (std::size_t k = start; k < mid; ++k) first += double(bins[k]);
    for (std::size_t k = mid; k < i; ++k) second += double(bins[k]);
    sum += second - first;
  }
  return sum;
}

// The histogram score of one candidate angle: ink pixels binned along lines
// of that slope; level text lines give few full bins, hence a large sum of
// squares.
double estimate_skew(const InkMask& m, std::span<const std::uint64_t> row_ink, std::uint32_t width,
                     std::uint32_t height, std::int64_t margin, double degrees) {
  // Lines tilt about the middle column, so the shift is at most half the width times the slope
  // either way, which is what the margin has to cover.
  const double cx = double(width) * 0.5;
  const double t = std::tan(degrees * kDegree);
  const std::size_t bins = std::size_t{height} + 2 * static_cast<std::size_t>(margin) + 1;
  std::vector<std::uint64_t> hist(bins, 0);
  std::vector<double> shift(width);
  for (std::uint32_t x = 0; x < width; ++x) shift[x] = (double(x) - cx) * t;
  for (std::uint32_t y = 0; y < height; ++y) {
    // Rows without ink add nothing, so the caller's counts let them be skipped for each angle.
    if (row_ink[y] == 0) continue;
    const std::uint8_t* row = m.ink.data() + std::size_t{y} * width;
    for (std::uint32_t x = 0; x < width; ++x) {
      if (!row[x]) continue;
      // At 1 degree a pixel 200 columns right of the middle is shifted by 3.49 rows, so one in row
      // 100 is counted for row 97. The margin keeps rows above the page from becoming negative
      // indexes.
      const double at = std::round(double(y) - shift[x]) + double(margin);
      if (at >= 0 && at < double(bins)) ++hist[static_cast<std::size_t>(at)];
    }
  }
  double score = 0;
  // The ink total is nearly the same for each angle, so the squares reward concentration: 100
  // pixels in one bin score 10000, but 1000 when spread over ten.
  for (auto v : hist) score += double(v) * double(v);
  return score;
}

}  // namespace

// Returns the turn to apply, not the one the page has suffered. Ink counts along rows and columns
// show which way the lines run, and asymmetry shows which side of them is the bottom. Small, blank
// or undecided pictures get None.
Turn orientation(const OcrImage& image) {
  const std::uint32_t w = image.width(), h = image.height();
  if (std::min(w, h) < 32) return Turn::None;
  const InkMask m = ink_mask(image);
  if (m.count == 0) return Turn::None;
  std::vector<std::uint64_t> rows(h, 0), cols(w, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = m.ink.data() + std::size_t{y} * w;
    for (std::uint32_t x = 0; x < w; ++x)
      if (row[x]) ++rows[y], ++cols[x];
  }
  // The profiles as they would be after a half turn: asymmetry then sees the halves of each line
  // exchanged.
  const std::vector<std::uint64_t> rows_up(rows.rbegin(), rows.rend()), cols_back(cols.rbegin(), cols.rend());
  const double R = std::max(sharpness(rows), sharpness(rows_up));
  const double C = std::max(sharpness(cols), sharpness(cols_back));
  // The lean must exceed 15 percent of all ink: 1500 for 10000 ink pixels.
  const double a = 0.15 * double(m.count);
  if (R >= C) {
    // The better direction must be at least 30 percent sharper than the other; anything closer is
    // left unturned.
    if (!(R >= 1.3 * C)) return Turn::None;
    // A half turn needs both signs: the reversed page looks upright and the page as given does
    // not.
    return asymmetry(rows_up) > a && asymmetry(rows) <= a ? Turn::HalfTurn : Turn::None;
  }
  if (!(C >= 1.3 * R)) return Turn::None;
  // A clockwise turn makes the left column the top row, so the columns from left to right become
  // the rows from top to bottom. If those lean the right way, this turn puts the text upright.
  if (asymmetry(cols) > a) return Turn::Clockwise;
  if (asymmetry(cols_back) > a) return Turn::CounterClockwise;
  return Turn::None;
}

// Moves whole pixels without resampling, so nothing is lost. The matrix takes a position in the
// turned picture to the same pixel in the given one.
std::pair<OcrImage, Matrix> turn(const OcrImage& image, Turn turn) {
  const std::uint32_t w = image.width(), h = image.height();
  if (turn == Turn::None) return {image, Matrix::identity()};
  const bool swap = turn != Turn::HalfTurn;
  // Quarter turns exchange the sides, and the output offset below must use this new width.
  const std::uint32_t ow = swap ? h : w, oh = swap ? w : h;
  std::vector<std::uint8_t> out(image.rgba().size());
  const std::uint8_t* in = image.rgba().data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint32_t nx = 0, ny = 0;
      switch (turn) {
        case Turn::Clockwise:
          // With h = 3, the top left pixel (0, 0) goes to (2, 0), the top right corner.
          nx = h - 1 - y, ny = x;
          break;
        case Turn::HalfTurn:
          nx = w - 1 - x, ny = h - 1 - y;
          break;
        case Turn::CounterClockwise:
          nx = y, ny = w - 1 - x;
          break;
        case Turn::None:
          break;
      }
      std::copy_n(in + (std::size_t{y} * w + x) * 4, 4, out.data() + (std::size_t{ny} * ow + nx) * 4);
    }
  }
  // The inverse index maps, from the turned picture back to the given one.
  Matrix back;
  // One less than the sides, because the matrices map pixel indexes and the last index is w - 1.
  const double W1 = double(w) - 1, H1 = double(h) - 1;
  switch (turn) {
    case Turn::Clockwise:
      // Gives x = ny and y = h - 1 - nx, undoing the loop above: with h = 3, (2, 0) returns to (0,
      // 0).
      back = {0, -1, 1, 0, 0, H1};
      break;
    case Turn::HalfTurn:
      back = {-1, 0, 0, -1, W1, H1};
      break;
    case Turn::CounterClockwise:
      back = {0, 1, -1, 0, W1, 0};
      break;
    case Turn::None:
      break;
  }
  return {same_limits(ow, oh, std::move(out)), back};
}

// Tries slopes from -5 to 5 degrees in quarter steps and returns the one whose lines gather the
// ink best, in the sign straighten expects; positive means lines that fall to the right. Returns 0
// for a side under 64 pixels, no ink, or no clear gain.
double skew_angle(const OcrImage& image) {
  const std::uint32_t w = image.width(), h = image.height();
  if (std::min(w, h) < 64) return 0;
  const InkMask m = ink_mask(image);
  if (m.count == 0) return 0;
  std::vector<std::uint64_t> row_ink(h, 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    const std::uint8_t* row = m.ink.data() + std::size_t{y} * w;
    for (std::uint32_t x = 0; x < w; ++x) row_ink[y] += row[x];
  }
  // Room for the lines of the steepest candidate (tan 5°) to leave the top
  // and bottom rows.
  const std::int64_t margin =
      static_cast<std::int64_t>(std::ceil(0.08748866352592401 * (double(w) * 0.5))) + 2;
  const double level = estimate_skew(m, row_ink, w, h, margin, 0);
  double best = 0, best_score = level;
  for (int i = 0;; ++i) {
    // Computed from the index, so no rounding error builds up; i = 40 gives 5, the last angle
    // tried.
    const double a = -5 + 0.25 * i;
    if (a > 5.000000001) break;
    const double score = estimate_skew(m, row_ink, w, h, margin, a);
    // Strictly greater, so a tie keeps the earlier choice, which starts as level.
    if (score > best_score) best = a, best_score = score;
  }
  // The gain over level must be at least 2 percent; a level score of 1000000 needs 1020000.
  // Turning for less would resample the page for little.
  if (std::abs(best) < 0.1 || best_score < 1.02 * level) return 0;
  return best;
}

// Levels lines that slope by the given angle, turning about the centre and keeping the picture's
// size. Corners turned out of the frame are lost.
std::pair<OcrImage, Matrix> straighten(const OcrImage& image, double degrees) {
  const std::uint32_t w = image.width(), h = image.height();
  const double cx = double(w) * 0.5, cy = double(h) * 0.5;
  const double theta = degrees * kDegree, c = std::cos(theta), s = std::sin(theta);
  // Starts as opaque white, which is what remains where the turned page has no source pixel.
  std::vector<std::uint8_t> out(image.rgba().size(), 255);
  const std::uint8_t* in = image.rgba().data();
  for (std::uint32_t y = 0; y < h; ++y) {
    const double dy = double(y) - cy;
    for (std::uint32_t x = 0; x < w; ++x) {
      const double dx = double(x) - cx;
      // Works backwards from each target pixel to its nearest source pixel, so the result has no
      // holes, as pushing pixels forward could leave.
      const double sx = std::round(c * dx - s * dy + cx), sy = std::round(s * dx + c * dy + cy);
      if (!(sx >= 0 && sy >= 0 && sx < double(w) && sy < double(h))) continue;
      const std::size_t from = (static_cast<std::size_t>(sy) * w + static_cast<std::size_t>(sx)) * 4;
      std::copy_n(in + from, 4, out.data() + (std::size_t{y} * w + x) * 4);
    }
  }
  // The same mapping as in the loop, without rounding, with the centre folded into the last two
  // terms. If one changes, the other must too, or word positions drift from the pixels.
  const Matrix back{c, s, -s, c, cx - c * cx + s * cy, cy - s * cx - c * cy};
  return {same_limits(w, h, std::move(out)), back};
}

// Replaces each colour channel by the median of its 3x3 neighbourhood, which removes lone specks
// but keeps edges. Alpha is copied.
OcrImage median3(const OcrImage& image) {
  const std::uint32_t w = image.width(), h = image.height();
  const std::uint8_t* in = image.rgba().data();
  std::vector<std::uint8_t> out(image.rgba().size());
  // Leaves the smaller value in the first argument and the larger in the second; both are read
  // before either is written.
  const auto sort2 = [](std::uint8_t& a, std::uint8_t& b) {
    const std::uint8_t lo = std::min(a, b), hi = std::max(a, b);
    a = lo, b = hi;
  };
  for (std::uint32_t y = 0; y < h; ++y) {
    // At the border the edge row stands in for the missing one: row 0 uses rows 0, 0 and 1.
    const std::uint32_t ys[3] = {y == 0 ? 0 : y - 1, y, y + 1 < h ? y + 1 : y};
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint32_t xs[3] = {x == 0 ? 0 : x - 1, x, x + 1 < w ? x + 1 : x};
      const std::size_t at = (std::size_t{y} * w + x) * 4;
      for (int ch = 0; ch < 3; ++ch) {
        std::array<std::uint8_t, 9> p{};
        int k = 0;
        for (auto yy : ys)
          for (auto xx : xs) p[k++] = in[(std::size_t{yy} * w + xx) * 4 + ch];
        // The median of nine by a fixed exchange network.
        sort2(p[1], p[2]), sort2(p[4], p[5]), sort2(p[7], p[8]);
        sort2(p[0], p[1]), sort2(p[3], p[4]), sort2(p[6], p[7]);
        sort2(p[1], p[2]), sort2(p[4], p[5]), sort2(p[7], p[8]);
        sort2(p[0], p[3]), sort2(p[5], p[8]), sort2(p[4], p[7]);
        sort2(p[3], p[6]), sort2(p[1], p[4]), sort2(p[2], p[5]);
        // The argument order matters: p[4] before p[2] leaves the smaller value in the middle
        // slot. Reordering the exchanges or their arguments would no longer leave the median in
        // p[4].
        sort2(p[4], p[7]), sort2(p[4], p[2]), sort2(p[6], p[4]);
        sort2(p[4], p[2]);
        out[at + ch] = p[4];
      }
      out[at + 3] = in[at + 3];
    }
  }
  return same_limits(w, h, std::move(out));
}

// Makes the picture black and white with a threshold for each pixel, taken from the mean and
// spread of the greys around it, so uneven lighting matters less than with one threshold for the
// page. Running sums make the cost per pixel independent of the window's size.
OcrImage sauvola(const OcrImage& image) {
  const std::uint32_t w = image.width(), h = image.height();
  const auto grey = grey_plane(image);
  // An extra row and column of zeros lets windows touching the top or left edge use the same
  // formula.
  const std::size_t iw = std::size_t{w} + 1;
  // 64 bits are needed: squares reach 65025 a pixel, so about 66000 white pixels already pass the
  // 32-bit range.
  std::vector<std::uint64_t> sum(iw * (std::size_t{h} + 1), 0), sq(sum.size(), 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    std::uint64_t rs = 0, rq = 0;
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint64_t g = grey[std::size_t{y} * w + x];
      rs += g, rq += g * g;
      sum[(std::size_t{y} + 1) * iw + x + 1] = sum[std::size_t{y} * iw + x + 1] + rs;
      sq[(std::size_t{y} + 1) * iw + x + 1] = sq[std::size_t{y} * iw + x + 1] + rq;
    }
  }
  std::vector<std::uint8_t> ink(grey.size(), 0);
  for (std::uint32_t y = 0; y < h; ++y) {
    // The end is exclusive, so the window covers rows y - 4 to y + 3. It is 8x8 inside the picture
    // and shrinks to 4x4 at the top left corner of a large one.
    const std::size_t y0 = y < 4 ? 0 : y - 4, y1 = std::min<std::size_t>(std::size_t{y} + 4, h);
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::size_t x0 = x < 4 ? 0 : x - 4, x1 = std::min<std::size_t>(std::size_t{x} + 4, w);
      const auto box = [&](const std::vector<std::uint64_t>& t) {
        // A step may wrap below zero in unsigned arithmetic, but the final sum is still exact.
        return t[y1 * iw + x1] - t[y0 * iw + x1] - t[y1 * iw + x0] + t[y0 * iw + x0];
      };
      const double n = double((x1 - x0) * (y1 - y0));
      const double m = double(box(sum)) / n;
      // Rounding can make the variance of a flat area slightly negative, and its root would be
      // NaN.
      const double s = std::sqrt(std::max(double(box(sq)) / n - m * m, 0.0));
      // Flat paper of grey 200 has spread 0 and threshold 132, so it stays white; a spread of 64
      // raises the threshold to 166. Contrast nearby is what lets a pixel count as ink.
      const double T = m * (1 + 0.34 * (s / 128 - 1));
      ink[std::size_t{y} * w + x] = double(grey[std::size_t{y} * w + x]) <= T;
    }
  }
  // Widened by one pixel: strokes thinned by the threshold stay joined.
  std::vector<std::uint8_t> out(image.rgba().size());
  const std::uint8_t* in = image.rgba().data();
  for (std::uint32_t y = 0; y < h; ++y) {
    for (std::uint32_t x = 0; x < w; ++x) {
      bool dark = false;
      // Reads the finished mask and writes to a separate buffer; widening in place would let the
      // ink spread further with each pixel.
      for (std::uint32_t yy = y == 0 ? 0 : y - 1; yy <= std::min(y + 1, h - 1) && !dark; ++yy)
        for (std::uint32_t xx = x == 0 ? 0 : x - 1; xx <= std::min(x + 1, w - 1) && !dark; ++xx)
          dark = ink[std::size_t{yy} * w + xx] != 0;
      const std::size_t at = (std::size_t{y} * w + x) * 4;
      const std::uint8_t v = dark ? 0 : 255;
      out[at] = out[at + 1] = out[at + 2] = v;
      out[at + 3] = in[at + 3];
    }
  }
  return same_limits(w, h, std::move(out));
}

namespace {

// Bilinear lift by k = 300 / dpi; pixel centres stay aligned, so the first
// pixels extrapolate slightly.
std::expected<OcrImage, OcrError> upscale(const OcrImage& image, float k) {
  const std::uint32_t w = image.width(), h = image.height();
  // Rounded up, so a part pixel still gets a place: 101 pixels times 1.5 gives 152.
  const float fw = std::ceil(float(w) * k), fh = std::ceil(float(h) * k);
  // Checked as floats before the casts below, because converting a value beyond the integer's
  // range is undefined. The negation also refuses NaN.
  if (!(fw >= 1 && fh >= 1 && fw <= float(kMaxSide) && fh <= float(kMaxSide)) ||
      double(fw) * double(fh) > double(kMaxPixels))
    return std::unexpected(OcrError{OcrError::Kind::ImageTooLarge});
  const auto ow = static_cast<std::uint32_t>(fw), oh = static_cast<std::uint32_t>(fh);
  // The two source pixels blended along one axis, and the weight of the second.
  struct Tap {
    std::size_t first, second;
    double f;
  };
  const auto taps = [k](std::uint32_t out, std::uint32_t in) {
    std::vector<Tap> t(out);
    for (std::uint32_t i = 0; i < out; ++i) {
      // With k = 2, output 1 falls at source 0.25, a blend of pixels 0 and 1. Output 0 falls at
      // -0.25; its first pixel is held at 0, so its weight is -0.25.
      const double s = double((float(i) + 0.5f) / k - 0.5f);
      const double i0 = std::max(std::floor(s), 0.0);
      const auto first = static_cast<std::size_t>(i0);
      // At the far edge both indexes stop at the last pixel, which is then blended with itself.
      t[i] = {std::min<std::size_t>(first, in - 1), std::min<std::size_t>(first + 1, in - 1), s - i0};
    }
    return t;
  };
  const auto tx = taps(ow, w), ty = taps(oh, h);
  const auto& src = image.rgba();
  std::vector<std::uint8_t> out(std::size_t{ow} * oh * 4, 255);
  for (std::uint32_t j = 0; j < oh; ++j) {
    const Tap& r = ty[j];
    for (std::uint32_t i = 0; i < ow; ++i) {
      const Tap& c = tx[i];
      const std::size_t p00 = (r.first * w + c.first) * 4, p10 = (r.first * w + c.second) * 4;
      const std::size_t p01 = (r.second * w + c.first) * 4, p11 = (r.second * w + c.second) * 4;
      const double fx = c.f, fy = r.f;
      for (int ch = 0; ch < 4; ++ch) {
        const double v = src[p00 + ch] * (1 - fx) * (1 - fy) + src[p10 + ch] * fx * (1 - fy) +
                         src[p01 + ch] * (1 - fx) * fy + src[p11 + ch] * fx * fy;
        // The negative weights at the first pixels can push a value outside 0 to 255, so it is
        // clamped before the cast.
        out[(std::size_t{j} * ow + i) * 4 + ch] =
            static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
      }
    }
  }
  return OcrImage::make(ow, oh, std::move(out));
}

}  // namespace

// Callers must take positions found in the result through the returned transform to place them on
// the given picture. The only failure is a lift that would pass the size limits; a step that finds
// nothing to do leaves the picture as it is.
std::expected<Preprocessed, OcrError> preprocess(OcrImage image, float dpi,
                                                 const PreprocessOptions& options) {
  // An unusable resolution, such as 0 or NaN, is taken as 300, which also means no lift.
  const float d = std::isfinite(dpi) && dpi >= 1 ? dpi : 300.0f;
  Preprocessed out{std::move(image), Matrix::identity(), d};
  // Without any option the picture goes back as given, even at low resolution or in grey form.
  if (!options.any()) return out;
  // The steps work on RGBA pixels.
  if (out.image.is_grey()) out.image = out.image.colour();
  if (d < 300) {
    const float k = 300.0f / d;
    auto lifted = upscale(out.image, k);
    if (!lifted) return std::unexpected(lifted.error());
    out.image = std::move(*lifted);
    // At 150 dpi k is 2, so pixel 100 of the lifted picture maps to 50 in the given one.
    out.transform = Matrix::scale(1.0 / double(k), 1.0 / double(k));
    out.dpi = 300;
  }
  // Each geometric step maps its pixels back to the previous picture's,
  // which the map so far takes on to the given picture's.
  if (options.auto_rotate) {
    // Comes before levelling, because skew_angle only looks for lines within 5 degrees of
    // horizontal and would miss those of a page on its side.
    if (const Turn t = orientation(out.image); t != Turn::None) {
      auto [turned, back] = turn(out.image, t);
      out.image = std::move(turned);
      // The newest step is undone first. Swapped, the scale would be applied to positions still in
      // the turned picture, and the turn's offsets would be at the wrong size.
      out.transform = back.then(out.transform);
    }
  }
  if (options.deskew) {
    if (const double a = skew_angle(out.image); a != 0) {
      auto [level, back] = straighten(out.image, a);
      out.image = std::move(level);
      out.transform = back.then(out.transform);
    }
  }
  // Specks go before the black and white step, which would otherwise widen each one found as ink
  // to 3x3 pixels. Neither step moves anything, so the transform stays as it is.
  if (options.denoise) out.image = median3(out.image);
  if (options.binarize) out.image = sauvola(out.image);
  return out;
}

}  // namespace quarn_ocr::preprocess
