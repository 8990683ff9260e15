#include "quarn_ocr/preprocess.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace QUARN_TEST_FILE {

using quarn_ocr::OcrError;
using quarn_ocr::OcrImage;
using namespace quarn_ocr::preprocess;

namespace {

constexpr double kDeg = 0.017453292519943295;

// A grey picture as RGBA, alpha 255.
OcrImage grey_image(std::uint32_t w, std::uint32_t h, const std::vector<std::uint8_t>& grey) {
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  for (std::size_t i = 0; i < grey.size(); ++i) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = grey[i];
  return OcrImage::make(w, h, std::move(rgba)).value();
}

std::uint8_t grey_at(const OcrImage& im, std::uint32_t x, std::uint32_t y) {
  return im.rgba()[(std::size_t{y} * im.width() + x) * 4];
}

// Lines of letter-like marks, one byte a pixel (0 ink, 255 paper): each
// letter fills the lower, x-height part of its line and every third one
// carries a thin ascender, so the lines hold more ink below their middle,
// as printed Latin text does. Widths and gaps vary so that columns of
// letters do not line up from line to line.
struct Text {
  std::uint32_t w, h;
  std::vector<std::uint8_t> px;
  std::vector<std::array<std::uint32_t, 4>> lines;  // ink boxes: left, top, right, bottom (exclusive)
};

Text text_page(std::uint32_t w, std::uint32_t h, std::uint32_t margin = 30) {
  Text t{w, h, std::vector<std::uint8_t>(std::size_t{w} * h, 255), {}};
  std::uint32_t seed = 12345;
  const auto next = [&](std::uint32_t n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (std::uint32_t top = margin; top + 24 <= h - margin; top += 36) {
    std::uint32_t x = margin + next(12), left = x, right = x;
    int letter = 0;
    while (true) {
      const std::uint32_t gw = 6 + next(7);
      if (x + gw > w - margin) break;
      for (std::uint32_t y = top + 10; y < top + 24; ++y)
        for (std::uint32_t xx = x; xx < x + gw; ++xx) t.px[std::size_t{y} * w + xx] = 0;
      if (letter++ % 3 == 0)
        for (std::uint32_t y = top; y < top + 10; ++y)
          for (std::uint32_t xx = x; xx < x + 2; ++xx) t.px[std::size_t{y} * w + xx] = 0;
      right = x + gw;
      x += gw + 3 + next(3) + (next(5) == 0 ? 10 : 0);
    }
    t.lines.push_back({left, top, right, top + 24});
  }
  return t;
}

// The page turned by whole quarter turns the way a scanner would have
// fed it: `quarters` clockwise.
std::vector<std::uint8_t> turned(const Text& t, int quarters, std::uint32_t& w, std::uint32_t& h) {
  std::vector<std::uint8_t> px = t.px;
  w = t.w, h = t.h;
  for (int q = 0; q < (quarters % 4 + 4) % 4; ++q) {
    std::vector<std::uint8_t> out(px.size());
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x)
        out[std::size_t{x} * h + (h - 1 - y)] = px[std::size_t{y} * w + x];
    px = std::move(out);
    std::swap(w, h);
  }
  return px;
}

// The page rotated about its centre so that its lines fall to the right by
// `degrees` (y growing with x), sampled nearest.
std::vector<std::uint8_t> skewed(const Text& t, double degrees) {
  const double c = std::cos(degrees * kDeg), s = std::sin(degrees * kDeg), cx = t.w * 0.5, cy = t.h * 0.5;
  std::vector<std::uint8_t> out(t.px.size(), 255);
  for (std::uint32_t y = 0; y < t.h; ++y)
    for (std::uint32_t x = 0; x < t.w; ++x) {
      const double dx = x - cx, dy = y - cy;
      const double sx = std::round(c * dx + s * dy + cx), sy = std::round(-s * dx + c * dy + cy);
      if (sx >= 0 && sy >= 0 && sx < t.w && sy < t.h)
        out[std::size_t{y} * t.w + x] =
            t.px[static_cast<std::size_t>(sy) * t.w + static_cast<std::size_t>(sx)];
    }
  return out;
}

}  // namespace

TEST(Preprocess, TurnedPagesAreFoundAndTurnedBack) {
  const Text page = text_page(420, 300);
  struct Case {
    int fed;  // quarter turns clockwise the content was given
    Turn want;
  };
  const Case cases[] = {
      {0, Turn::None},
      {1, Turn::CounterClockwise},
      {2, Turn::HalfTurn},
      {3, Turn::Clockwise},  // text runs bottom to top
  };
  for (const auto& c : cases) {
    std::uint32_t w = 0, h = 0;
    const auto px = turned(page, c.fed, w, h);
    const OcrImage scan = grey_image(w, h, px);
    EXPECT_EQ(orientation(scan), c.want) << c.fed;
    auto done = preprocess(scan, 300, {.auto_rotate = true});
    ASSERT_TRUE(done) << c.fed;
    // Upright again, pixel for pixel.
    ASSERT_EQ(done->image.width(), page.w) << c.fed;
    ASSERT_EQ(done->image.height(), page.h) << c.fed;
    const OcrImage upright = grey_image(page.w, page.h, page.px);
    EXPECT_TRUE(std::ranges::equal(done->image.rgba(), upright.rgba())) << c.fed;
    // Every pixel maps back onto the scan pixel it came from.
    const auto& T = done->transform;
    std::size_t wrong = 0;
    for (std::uint32_t y = 0; y < page.h; y += 7)
      for (std::uint32_t x = 0; x < page.w; x += 5) {
        const auto q = T.apply(x, y);
        const auto sx = static_cast<std::uint32_t>(q[0]), sy = static_cast<std::uint32_t>(q[1]);
        if (q[0] != std::floor(q[0]) || q[1] != std::floor(q[1]) || sx >= w || sy >= h ||
            px[std::size_t{sy} * w + sx] != page.px[std::size_t{y} * page.w + x])
          ++wrong;
      }
    EXPECT_EQ(wrong, 0u) << c.fed;
  }
  // Text running bottom to top is turned clockwise: processed (x', y') is
  // the scan's (y', height - 1 - x').
  std::uint32_t w = 0, h = 0;
  auto done = preprocess(grey_image(w, h, turned(page, 3, w, h)), 300, {.auto_rotate = true});
  ASSERT_TRUE(done);
  const auto q = done->transform.apply(17, 40);
  EXPECT_EQ(q[0], 40);
  EXPECT_EQ(q[1], double(h) - 1 - 17);
}

TEST(Preprocess, PagesTooSmallPlainOrUnclearAreLeftAsTheyAre) {
  const Text page = text_page(200, 120, 4);
  std::uint32_t w = 0, h = 0;
  const auto upside = turned(page, 2, w, h);
  ASSERT_EQ(orientation(grey_image(w, h, upside)), Turn::HalfTurn);
  // A smaller side of 31 is never turned, one of 63 never straightened.
  std::vector<std::uint8_t> cut(upside.begin(), upside.begin() + std::size_t{w} * 31);
  EXPECT_EQ(orientation(grey_image(w, 31, cut)), Turn::None);
  const Text wide = text_page(300, 63, 4);
  EXPECT_EQ(skew_angle(grey_image(300, 63, skewed(wide, 3))), 0);
  const Text tall = text_page(300, 64, 4);
  EXPECT_EQ(skew_angle(grey_image(300, 64, skewed(tall, 3))), 3);
  // An all-white page has no ink to go by.
  const OcrImage white = grey_image(300, 300, std::vector<std::uint8_t>(90000, 255));
  EXPECT_EQ(orientation(white), Turn::None);
  EXPECT_EQ(skew_angle(white), 0);
  auto kept = preprocess(white, 300, {true, true, false, false});
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->transform, quarn_geom::Matrix::identity());
  EXPECT_TRUE(std::ranges::equal(kept->image.rgba(), white.rgba()));
}

TEST(Preprocess, SkewedLinesAreStraightenedToTheNearestQuarterDegree) {
  const Text page = text_page(600, 420);
  struct Case {
    double skew, want;
  };
  const Case cases[] = {{2, 2}, {-3, -3}, {4.5, 4.5}, {-1.25, -1.25}, {1.1, 1.0}, {0.05, 0}, {0, 0}};
  for (const auto& c : cases) {
    const OcrImage scan = grey_image(page.w, page.h, skewed(page, c.skew));
    EXPECT_EQ(skew_angle(scan), c.want) << c.skew;
    auto done = preprocess(scan, 300, {.deskew = true});
    ASSERT_TRUE(done) << c.skew;
    EXPECT_EQ(done->image.width(), page.w);
    if (c.want == 0) {
      EXPECT_EQ(done->transform, quarn_geom::Matrix::identity()) << c.skew;
      EXPECT_TRUE(std::ranges::equal(done->image.rgba(), scan.rgba())) << c.skew;
      continue;
    }
    // The map back is the rotation by the angle found.
    const auto& T = done->transform;
    EXPECT_NEAR(std::atan2(T.b, T.a) / kDeg, c.want, 1e-9) << c.skew;
    // The straightened lines are level within the search step: searched
    // again they give no angle, and each line's rows hold its ink again.
    EXPECT_EQ(skew_angle(done->image), 0) << c.skew;
    for (const auto& line : page.lines) {
      std::size_t inside = 0, outside = 0;
      const std::uint32_t mid = (line[0] + line[2]) / 2;
      for (std::uint32_t y = line[1] - 6; y < line[3] + 6; ++y)
        for (std::uint32_t x = mid - 80; x < mid + 80; ++x)
          if (grey_at(done->image, x, y) < 128) ++(y >= line[1] - 1 && y <= line[3] ? inside : outside);
      EXPECT_GT(inside, 0u);
      EXPECT_EQ(outside, 0u) << c.skew << " line at " << line[1];
    }
    // A corner of a word in the straightened picture maps back onto the
    // same ink of the skewed scan.
    const auto& first = page.lines.front();
    const auto q = T.apply(first[0] + 1, first[3] - 1);
    EXPECT_LT(grey_at(scan, static_cast<std::uint32_t>(std::lround(q[0])),
                      static_cast<std::uint32_t>(std::lround(q[1]))),
              128)
        << c.skew;
  }
}

TEST(Preprocess, MedianClearsSpecksAndKeepsStrokes) {
  const std::uint32_t w = 20, h = 12;
  struct Case {
    const char* what;
    std::vector<std::array<std::uint32_t, 4>> ink;  // boxes drawn: x0, y0, x1, y1 (exclusive)
    std::vector<std::array<std::uint32_t, 4>> kept;
  };
  const Case cases[] = {
      {"lone speck", {{5, 5, 6, 6}}, {}},
      {"two specks side by side", {{5, 5, 7, 6}}, {}},
      // Four dark values of nine: the median is paper.
      {"2x2 block", {{5, 5, 7, 7}}, {}},
      // A 3x3 block keeps its middle cross.
      {"3x3 block", {{5, 4, 8, 7}}, {{6, 4, 7, 7}, {5, 5, 8, 6}}},
      {"3-pixel line", {{0, 4, w, 7}}, {{0, 4, w, 7}}},
      {"line at the border", {{0, 0, w, 3}}, {{0, 0, w, 3}}},
  };
  for (const auto& c : cases) {
    const auto paint = [&](const std::vector<std::array<std::uint32_t, 4>>& boxes) {
      std::vector<std::uint8_t> px(std::size_t{w} * h, 255);
      for (const auto& b : boxes)
        for (std::uint32_t y = b[1]; y < b[3]; ++y)
          for (std::uint32_t x = b[0]; x < b[2]; ++x) px[std::size_t{y} * w + x] = 0;
      return grey_image(w, h, px);
    };
    auto done = preprocess(paint(c.ink), 300, {.denoise = true});
    ASSERT_TRUE(done);
    EXPECT_TRUE(std::ranges::equal(done->image.rgba(), paint(c.kept).rgba())) << c.what;
    EXPECT_EQ(done->transform, quarn_geom::Matrix::identity());
  }
  // Against a plain sort, channel by channel, on noise; alpha stays.
  std::vector<std::uint8_t> rgba(31 * 17 * 4);
  std::uint32_t seed = 7;
  for (auto& v : rgba) seed = seed * 1664525u + 1013904223u, v = static_cast<std::uint8_t>(seed >> 24);
  const OcrImage noise = OcrImage::make(31, 17, rgba).value();
  const OcrImage m = median3(noise);
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < 31; ++x)
      for (int ch = 0; ch < 4; ++ch) {
        const std::size_t at = (std::size_t(y) * 31 + x) * 4 + ch;
        if (ch == 3) {
          ASSERT_EQ(m.rgba()[at], rgba[at]);
          continue;
        }
        std::vector<std::uint8_t> nine;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx)
            nine.push_back(
                rgba[(std::size_t(std::clamp(y + dy, 0, 16)) * 31 + std::clamp(x + dx, 0, 30)) * 4 + ch]);
        std::sort(nine.begin(), nine.end());
        ASSERT_EQ(m.rgba()[at], nine[4]) << x << "," << y << " channel " << ch;
      }
}

TEST(Preprocess, SauvolaThresholds) {
  // A 4-pixel bar on paper: a window over bar and paper has m and s from
  // both; the bar is ink when its grey is at most m (1 + 0.34 (s/128 - 1)).
  // Paper 200 and bar 120: m 160, s 40, T 122.6, ink; bar 125: m 162.5,
  // s 37.5, T 123.4, not ink. Ink widens by one pixel each side.
  const std::uint32_t w = 40, h = 16;
  struct Case {
    std::uint8_t paper, bar;
    bool ink;
  };
  const Case cases[] = {{255, 0, true},    {200, 60, true},   {200, 120, true},
                        {200, 125, false}, {200, 150, false}, {128, 128, false}};
  for (const auto& c : cases) {
    std::vector<std::uint8_t> px(std::size_t{w} * h, c.paper);
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 18; x < 22; ++x) px[std::size_t{y} * w + x] = c.bar;
    auto done = preprocess(grey_image(w, h, px), 300, {.binarize = true});
    ASSERT_TRUE(done);
    std::vector<std::uint8_t> want(std::size_t{w} * h, 255);
    if (c.ink)
      for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 17; x < 23; ++x) want[std::size_t{y} * w + x] = 0;
    EXPECT_TRUE(std::ranges::equal(done->image.rgba(), grey_image(w, h, want).rgba())) << int(c.paper) << "/" << int(c.bar);
  }
  // A single dark pixel becomes a 3x3 square; alpha is kept.
  std::vector<std::uint8_t> rgba(10 * 10 * 4, 255);
  for (std::size_t i = 3; i < rgba.size(); i += 4) rgba[i] = 77;
  const std::size_t dot = (5 * 10 + 5) * 4;
  rgba[dot] = rgba[dot + 1] = rgba[dot + 2] = 0;
  const OcrImage out = sauvola(OcrImage::make(10, 10, rgba).value());
  for (std::uint32_t y = 0; y < 10; ++y)
    for (std::uint32_t x = 0; x < 10; ++x) {
      const bool square = x >= 4 && x <= 6 && y >= 4 && y <= 6;
      EXPECT_EQ(grey_at(out, x, y), square ? 0 : 255) << x << "," << y;
      EXPECT_EQ(out.rgba()[(std::size_t{y} * 10 + x) * 4 + 3], 77);
    }
}

TEST(Preprocess, LowResolutionsAreLiftedTo300Dpi) {
  // 100 and 200 across two pixels, lifted by 2: the first pixel leans out
  // (1.25 and -0.25), the last repeats the edge; 0 and 255 clamp.
  struct Case {
    std::uint8_t left, right;
    std::array<std::uint8_t, 4> want;
  };
  const Case cases[] = {
      {100, 200, {75, 125, 175, 200}}, {255, 0, {255, 191, 64, 0}}, {0, 255, {0, 64, 191, 255}}};
  for (const auto& c : cases) {
    // Turning is switched on but a picture this small is never turned.
    auto done = preprocess(grey_image(2, 1, {c.left, c.right}), 150, {.auto_rotate = true});
    ASSERT_TRUE(done);
    ASSERT_EQ(done->image.width(), 4u);
    ASSERT_EQ(done->image.height(), 2u);
    for (std::uint32_t y = 0; y < 2; ++y)
      for (std::uint32_t x = 0; x < 4; ++x) EXPECT_EQ(grey_at(done->image, x, y), c.want[x]) << x << "," << y;
    EXPECT_EQ(done->transform, quarn_geom::Matrix::scale(0.5, 0.5));
    EXPECT_EQ(done->dpi, 300.0f);
  }
  const OcrImage small = grey_image(50, 40, std::vector<std::uint8_t>(2000, 200));
  // No switch: untouched, at its own resolution.
  auto untouched = preprocess(small, 150, {});
  ASSERT_TRUE(untouched);
  EXPECT_EQ(untouched->image.width(), 50u);
  EXPECT_EQ(untouched->dpi, 150.0f);
  // A resolution that is no number, or under 1, counts as 300.
  for (float dpi :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f, 0.5f}) {
    auto done = preprocess(small, dpi, {.binarize = true});
    ASSERT_TRUE(done) << dpi;
    EXPECT_EQ(done->image.width(), 50u) << dpi;
    EXPECT_EQ(done->dpi, 300.0f) << dpi;
  }
  // 3000 x 4000 at 100 dpi would be 9000 x 12000.
  auto big =
      preprocess(grey_image(3000, 4000, std::vector<std::uint8_t>(12'000'000, 255)), 100, {.denoise = true});
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().kind, OcrError::Kind::ImageTooLarge);
  // Lifting then turning: the map goes back through both.
  const Text page = text_page(120, 90, 6);
  std::uint32_t w = 0, h = 0;
  const auto px = turned(page, 3, w, h);
  auto both = preprocess(grey_image(w, h, px), 150, {.auto_rotate = true});
  ASSERT_TRUE(both);
  ASSERT_EQ(both->image.width(), 240u);
  const auto q = both->transform.apply(10, 20);
  EXPECT_DOUBLE_EQ(q[0], 10);
  EXPECT_DOUBLE_EQ(q[1], (240.0 - 1 - 10) / 2);
}

}  // namespace QUARN_TEST_FILE
