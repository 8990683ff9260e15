// Ink lifted off photographed paper: thresholds, stroke sizes, what counts
// as ink and what as paper, and the kernels against plain loops.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "quarn_engine/signature_scan.hpp"
#include "quarn_filters/codec/png.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine::signature_scan;
using Grey = std::vector<std::uint8_t>;

TEST(SignatureInk, ThresholdsAndStrokeSizes) {
  const std::pair<std::uint8_t, std::pair<float, float>> cases[] = {
      {0, {100.0f, 50.0f}}, {50, {56.0f, 28.0f}}, {100, {12.0f, 6.0f}}, {200, {12.0f, 6.0f}}};
  for (auto [s, expected] : cases) EXPECT_EQ(thresholds(s), expected) << int(s);
  EXPECT_EQ(stroke_size(1000, 1000, std::nullopt), 12u);
  EXPECT_EQ(stroke_size(300, 300, std::nullopt), 4u);
  EXPECT_EQ(stroke_size(300, 300, 7), 7u);
  EXPECT_EQ(stroke_size(300, 300, 2), 4u);
}

// Paper of 220 with a horizontal stroke of `value`, `thick` rows high, from
// x0 to x1 at row y.
void stroke(Grey& g, std::size_t w, std::size_t y, std::size_t x0, std::size_t x1, std::size_t thick,
            std::uint8_t value) {
  for (std::size_t r = y; r < y + thick; ++r)
    for (std::size_t x = x0; x < x1; ++x) g[r * w + x] = value;
}

TEST(SignatureInk, PaperAloneHoldsNoInk) {
  // (Pure black is left out: its paper estimate is kept at 1, above it.)
  for (std::uint8_t v : {1, 90, 200, 255}) {
    Grey g(120 * 80, v);
    auto r = extract_ink(g, 120, 80, {std::nullopt, true, 50});
    EXPECT_FALSE(r.found) << int(v);
    EXPECT_EQ(std::count(r.alpha.begin(), r.alpha.end(), 0), 120 * 80);
  }
  // Sizes that do not fit give an all-zero opacity of the input's length.
  Grey odd(10, 0);
  for (auto [w, h] : {std::pair<std::size_t, std::size_t>{0, 10}, {3, 3}, {10, 0}}) {
    auto r = extract_ink(odd, w, h, {});
    EXPECT_FALSE(r.found);
    EXPECT_EQ(r.alpha, Grey(10, 0));
  }
}

TEST(SignatureInk, AStrokeIsFoundAndBoxed) {
  const std::size_t w = 200, h = 120;
  Grey g(w * h, 220);
  stroke(g, w, 60, 40, 160, 3, 30);
  auto r = extract_ink(g, w, h, {std::nullopt, true, 50});
  ASSERT_TRUE(r.found);
  EXPECT_EQ(r.x, 40u);
  EXPECT_EQ(r.y, 60u);
  EXPECT_EQ(r.width, 120u);
  EXPECT_EQ(r.height, 3u);
  EXPECT_EQ(r.alpha[61 * w + 100], 255);
  EXPECT_EQ(r.alpha[20 * w + 100], 0);
}

TEST(SignatureInk, SpecksVanishAndFaintInkNeedsAFirmNeighbour) {
  const std::size_t w = 200, h = 120;
  // A 2 × 2 speck has fewer than six strong pixels.
  Grey speck(w * h, 220);
  stroke(speck, w, 50, 90, 92, 2, 20);
  EXPECT_FALSE(extract_ink(speck, w, h, {std::nullopt, true, 50}).found);
  EXPECT_TRUE(extract_ink(speck, w, h, {std::nullopt, false, 50}).found);
  // Faint ink (darkness between the thresholds) joined to a firm stroke
  // keeps part of its opacity; alone it vanishes.
  Grey joined(w * h, 220);
  stroke(joined, w, 60, 40, 100, 3, 30);
  stroke(joined, w, 60, 100, 160, 3, 180);
  auto with = extract_ink(joined, w, h, {std::nullopt, true, 50});
  const auto faint = with.alpha[61 * w + 130];
  EXPECT_GT(faint, 0);
  EXPECT_LT(faint, 255);
  Grey alone(w * h, 220);
  stroke(alone, w, 60, 100, 160, 3, 180);
  auto without = extract_ink(alone, w, h, {std::nullopt, true, 50});
  EXPECT_EQ(without.alpha[61 * w + 130], 0);
}

TEST(SignatureInk, ATableBesideTheSheetIsNotInk) {
  const std::size_t w = 300, h = 200;
  Grey g(w * h, 225);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < 80; ++x) g[y * w + x] = 40;  // dark desk, wider than any stroke
  stroke(g, w, 100, 150, 260, 3, 30);
  auto r = extract_ink(g, w, h, {std::nullopt, true, 50});
  ASSERT_TRUE(r.found);
  EXPECT_GE(r.x, 140u);
  for (std::size_t y = 0; y < h; ++y) EXPECT_EQ(r.alpha[y * w + 40], 0) << y;
}

TEST(SignatureInk, KernelsAgreeWithPlainLoops) {
  std::mt19937 rng(7);
  for (std::size_t len : {1u, 2u, 7u, 40u}) {
    Grey line(len);
    for (auto& v : line) v = static_cast<std::uint8_t>(rng());
    for (std::size_t r : {0u, 1u, 3u, 50u}) {
      for (auto kind : {Extremum::Max, Extremum::Min}) {
        auto got = sliding_extremum(line, r, kind);
        for (std::size_t i = 0; i < len; ++i) {
          std::uint8_t want = line[i];
          for (std::ptrdiff_t j = static_cast<std::ptrdiff_t>(i) - static_cast<std::ptrdiff_t>(r);
               j <= static_cast<std::ptrdiff_t>(i + r); ++j) {
            const auto v = line[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(j, 0, len - 1))];
            want = kind == Extremum::Max ? std::max(want, v) : std::min(want, v);
          }
          EXPECT_EQ(got[i], want) << len << " " << r << " " << i;
        }
      }
    }
  }
  // The square filters and the blur on whole images, radii past the sides
  // included. Whole-number samples keep the blur's sums exact, so the
  // plain means must match to the bit.
  for (auto [w, h] : {std::pair<std::size_t, std::size_t>{1, 1}, {9, 1}, {1, 6}, {13, 8}, {40, 57}})
    for (std::size_t r : {1u, 2u, 5u, 60u}) {
      Grey image(w * h);
      for (auto& v : image) v = static_cast<std::uint8_t>(rng());
      auto at = [&](std::ptrdiff_t x, std::ptrdiff_t y) {
        return image[static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(y, 0, h - 1)) * w +
                     static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(x, 0, w - 1))];
      };
      const auto R = static_cast<std::ptrdiff_t>(r);
      for (auto kind : {Extremum::Max, Extremum::Min}) {
        auto got = square_filter(image, w, h, r, kind);
        for (std::size_t y = 0; y < h; ++y)
          for (std::size_t x = 0; x < w; ++x) {
            std::uint8_t want = image[y * w + x];
            for (std::ptrdiff_t dy = -R; dy <= R; ++dy)
              for (std::ptrdiff_t dx = -R; dx <= R; ++dx) {
                const auto v = at(static_cast<std::ptrdiff_t>(x) + dx, static_cast<std::ptrdiff_t>(y) + dy);
                want = kind == Extremum::Max ? std::max(want, v) : std::min(want, v);
              }
            ASSERT_EQ(got[y * w + x], want) << w << "x" << h << " r " << r << " at " << x << "," << y;
          }
      }
      std::vector<float> blurred(image.begin(), image.end());
      box_blur(blurred, w, h, r);
      // Rows first, then columns, each window cut at the edges.
      std::vector<float> rows(w * h);
      auto mean = [&](auto value, std::size_t i, std::size_t n) {
        double sum = 0;
        const std::size_t lo = i > r ? i - r : 0, hi = std::min(n, i + r + 1);
        for (std::size_t j = lo; j < hi; ++j) sum += value(j);
        return static_cast<float>(sum / static_cast<double>(hi - lo));
      };
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          rows[y * w + x] = mean([&](std::size_t j) { return image[y * w + j]; }, x, w);
      for (std::size_t y = 0; y < h; ++y)
        for (std::size_t x = 0; x < w; ++x)
          ASSERT_EQ(blurred[y * w + x], mean([&](std::size_t j) { return rows[j * w + x]; }, y, h))
              << w << "x" << h << " r " << r << " at " << x << "," << y;
    }
  // Diagonal neighbours join; numbering follows each component's first pixel.
  const Grey mask{1, 0, 0, 1,  //
                  0, 1, 0, 1,  //
                  0, 0, 0, 0,  //
                  1, 1, 0, 1};
  auto c = label_components(mask, 4, 4);
  EXPECT_EQ(c.count, 4u);
  EXPECT_EQ(c.labels, (std::vector<std::uint32_t>{1, 0, 0, 2, 0, 1, 0, 2, 0, 0, 0, 0, 3, 3, 0, 4}));
  // The blur's edge windows average what is inside the image.
  std::vector<float> row{0, 0, 9};
  box_blur(row, 3, 1, 1);
  EXPECT_EQ(row, (std::vector<float>{0, 3, 4.5f}));
  EXPECT_EQ(luminance(Grey{255, 0, 0, 255, 255, 255}), (Grey{76, 255}));
}

// ---- The signature photo ----

std::vector<std::uint8_t> png_of(const Grey& rgb, std::size_t w, std::size_t h) {
  return quarn_filters::codec::png::encode(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3, rgb).value();
}

// Light paper with a dark scrawl across the middle.
Grey signature_rgb(std::size_t w, std::size_t h, bool ink) {
  Grey rgb(w * h * 3, 230);
  if (!ink) return rgb;
  for (std::size_t x = w / 4; x < 3 * w / 4; ++x) {
    const auto y = static_cast<std::size_t>(static_cast<double>(h) / 2 + std::sin(static_cast<double>(x) / 9.0) * 12);
    for (std::size_t t = 0; t < 5; ++t) std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(((y + t) * w + x) * 3), 3, 25);
  }
  return rgb;
}

TEST(SignaturePhoto, LoadingRefusesWhatIsNoPhoto) {
  const std::string gif = "GIF89a\x01\x00\x01\x00\x00\x00\x00;";
  auto refused = SignaturePhoto::from_bytes(std::vector<std::uint8_t>(gif.begin(), gif.end()));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "Choose a PNG or JPEG photo.");
  // One byte over the limit is too large before anything is decoded: a
  // photo padded to the limit loads, one byte more does not, and neither
  // does a file of that size that is no photo at all.
  auto padded = png_of(signature_rgb(64, 48, true), 64, 48);
  padded.resize(4194304, 0);
  auto at_limit = SignaturePhoto::from_bytes(padded);
  ASSERT_TRUE(at_limit) << at_limit.error().message();
  EXPECT_EQ(at_limit->width(), 64u);
  padded.push_back(0);
  for (const auto& bytes : {padded, std::vector<std::uint8_t>(4194305, 0)}) {
    auto big = SignaturePhoto::from_bytes(bytes);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().kind(), ScanError::Kind::TooLarge);
  }
}

TEST(SignaturePhoto, FramesTurnsAndClamps) {
  auto blank = SignaturePhoto::from_bytes(png_of(signature_rgb(700, 1000, false), 700, 1000));
  ASSERT_TRUE(blank) << blank.error().message();
  EXPECT_EQ(blank->auto_frame(), (PhotoRect{100, 350, 500, 300}));
  auto photo = *blank;
  const Grey before = photo.image().data;
  const PhotoRect frame{10, 20, 30, 40};
  const auto turned = photo.turn(true, frame);
  EXPECT_EQ(turned, (PhotoRect{20, 700 - 40, 40, 30}));
  EXPECT_EQ(photo.width(), 1000u);
  EXPECT_EQ(photo.turn(false, turned), frame);
  EXPECT_EQ(photo.image().data, before);
  // Other holders keep their image when one handle turns.
  EXPECT_EQ(blank->width(), 700u);
  const std::pair<PhotoRect, PhotoRect> clamps[] = {
      {{0, 0, 0, 0}, {0, 0, 1, 1}},
      {{650, 990, 100, 20}, {600, 980, 100, 20}},
      {{5, 5, 900, 2000}, {0, 0, 700, 1000}},
  };
  for (auto [in, out] : clamps) EXPECT_EQ(in.clamped(700, 1000), out);
  auto thumb = blank->thumbnail(100);
  EXPECT_EQ(thumb.width, 70u);
  EXPECT_EQ(thumb.height, 100u);
  EXPECT_EQ(thumb.data.size(), 70u * 100u * 4u);
}

TEST(SignaturePhoto, TheInkOfASignatureIsLifted) {
  const std::size_t w = 600, h = 400;
  auto photo = SignaturePhoto::from_bytes(png_of(signature_rgb(w, h, true), w, h));
  ASSERT_TRUE(photo);
  auto frame = photo->auto_frame();
  EXPECT_LE(frame.x, w / 4);
  EXPECT_GE(frame.x + frame.width, 3 * w / 4 - 1);
  auto image = photo->scan(frame, 50, 2400);
  ASSERT_TRUE(image) << image.error().message();
  ASSERT_GT(image->width, 0u);
  // Ink is opaque and dark, paper transparent.
  std::size_t opaque = 0, clear = 0;
  for (std::size_t i = 0; i < std::size_t{image->width} * image->height; ++i) {
    const auto* p = image->pixels->data() + 4 * i;
    if (p[3] == 255) {
      ++opaque;
      EXPECT_LT(p[0], 60);
    }
    clear += p[3] == 0;
  }
  EXPECT_GT(opaque, 500u);
  EXPECT_GT(clear, opaque);
  auto blank = SignaturePhoto::from_bytes(png_of(signature_rgb(w, h, false), w, h));
  auto none = blank->scan(blank->auto_frame(), 50, 2400);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(),
            "No signature was found in the frame. Move the frame over the signature or raise the ink sensitivity.");
}

TEST(SignaturePhoto, TentResizeKeepsFlatAreasFlat) {
  Grey flat(40 * 30 * 3, 123);
  auto small = resize_tent(flat, 3, 40, 30, 13, 7);
  EXPECT_EQ(small, Grey(13 * 7 * 3, 123));
  auto large = resize_tent(flat, 3, 40, 30, 97, 61);
  EXPECT_EQ(large, Grey(97 * 61 * 3, 123));
  EXPECT_TRUE(resize_tent(flat, 3, 41, 30, 10, 10).empty());
}

TEST(SignaturePhoto, LargePhotosShrinkOnLoadKeepingProportions) {
  const struct {
    std::size_t w, h;
  } cases[] = {{5000, 1000}, {3000, 2000}};
  for (auto c : cases) {
    auto photo = SignaturePhoto::from_bytes(png_of(Grey(c.w * c.h * 3, 200), c.w, c.h));
    ASSERT_TRUE(photo) << photo.error().message();
    EXPECT_LE(photo->width(), 4096u) << c.w;
    EXPECT_LE(photo->width() * photo->height(), 4194304u) << c.w;
    EXPECT_NEAR(static_cast<double>(photo->width()) / static_cast<double>(photo->height()),
                static_cast<double>(c.w) / static_cast<double>(c.h), 0.01)
        << c.w;
  }
}

TEST(SignaturePhoto, UprightingAndBorderInk) {
  // A signature written down the page: its frame is far taller than wide,
  // so the automatic frame turns the photo counterclockwise once.
  const std::size_t w = 600, h = 400;
  const Grey across = signature_rgb(w, h, true);
  Grey down(w * h * 3);
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      std::copy_n(across.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 3), 3,
                  down.begin() + static_cast<std::ptrdiff_t>((x * h + (h - 1 - y)) * 3));
  auto upright = SignaturePhoto::from_bytes(png_of(down, h, w));
  ASSERT_TRUE(upright);
  ASSERT_EQ(upright->width(), h);
  const auto frame = upright->auto_frame();
  EXPECT_EQ(upright->width(), w);
  EXPECT_EQ(upright->height(), h);
  EXPECT_GT(frame.width, frame.height);

  // A dark edge along the photo's border never wins over the signature.
  Grey edged = across;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < 40; ++x) std::fill_n(edged.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 3), 3, 10);
  auto photo = SignaturePhoto::from_bytes(png_of(edged, w, h));
  ASSERT_TRUE(photo);
  const auto found = photo->detect();
  ASSERT_TRUE(found);
  EXPECT_GT(found->x, 40u);
  EXPECT_LE(found->x + found->width, 3 * w / 4 + 40);
}

TEST(SignaturePhoto, ADotAboveTheStrokeJoinsWithinOneBoxHeight) {
  const std::size_t w = 600, h = 400;
  // A tall wavy stroke (its box about 85 rows high) and a dot above it.
  auto photo_with_dot = [&](std::optional<std::size_t> dot_top) {
    Grey rgb(w * h * 3, 230);
    for (std::size_t x = w / 4; x < 3 * w / 4; ++x) {
      const auto y = static_cast<std::size_t>(200.0 + std::sin(static_cast<double>(x) / 9.0) * 40);
      for (std::size_t t = 0; t < 5; ++t)
        std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>(((y + t) * w + x) * 3), 3, 25);
    }
    if (dot_top)
      for (std::size_t y = *dot_top; y < *dot_top + 13; ++y)
        std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>((y * w + 300) * 3), 13 * 3, 25);
    auto photo = SignaturePhoto::from_bytes(png_of(rgb, w, h));
    EXPECT_TRUE(photo);
    return photo->detect();
  };
  const auto alone = photo_with_dot(std::nullopt), near = photo_with_dot(100), far = photo_with_dot(20);
  ASSERT_TRUE(alone && near && far);
  EXPECT_LT(near->y, alone->y);
  EXPECT_LE(near->y, 100u);
  EXPECT_EQ(far->y, alone->y) << "a dot more than one box height above stays out";
  EXPECT_EQ(far->height, alone->height);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
