// Mask planes for extracted images: soft and stencil masks as one coverage
// byte per image pixel, the resampler that fits a mask of another size, the
// Matte correction, and JPEG decoding only at the size a dictionary states.

#include <algorithm>
#include <cmath>
#include <limits>

#include "extract_jpeg.hpp"
#include "extract_util.hpp"
#include "quarn_create/extract.hpp"

namespace quarn_create::extract {

namespace {

// One axis of a triangle-filter resample: for each output position the
// input taps and their weights, normalised to sum to 1. Shrinking widens
// the support by the reduction factor so that every input sample counts.
struct Taps {
  // Index of the first input sample each output reads; the others follow it without gaps.
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<float> weights;  // count[i] weights per output, in order
  // Where each output's run begins in weights. It has to be stored because runs are cut at the
  // edges and so differ in length.
  std::vector<std::size_t> offset;
};

// Both sizes must be nonzero. For 4 inputs and 2 outputs, scale and support are 2 and the first
// centre is 0.5, so inputs 0 to 2 weigh 0.75, 0.75 and 0.25. Divided by their sum of 1.75 they
// become about 0.43, 0.43 and 0.14.
Taps taps(std::uint32_t in, std::uint32_t out) {
  Taps t;
  t.first.resize(out);
  t.count.resize(out);
  t.offset.resize(out);
  const double scale = static_cast<double>(in) / out;
  // When enlarging, the radius stays at one input sample, which makes the filter plain linear
  // interpolation between neighbours.
  const double support = std::max(1.0, scale);
  for (std::uint32_t o = 0; o < out; ++o) {
    // The halves line up pixel centres rather than left edges; without them the result would shift
    // whenever the size changes.
    const double centre = (o + 0.5) * scale - 0.5;
    // Adding 1 after floor and taking 1 off after ceil leaves out samples exactly at the support
    // distance, whose weight would be 0.
    std::int64_t lo = static_cast<std::int64_t>(std::floor(centre - support)) + 1;
    std::int64_t hi = static_cast<std::int64_t>(std::ceil(centre + support)) - 1;
    lo = std::max<std::int64_t>(lo, 0);
    hi = std::min<std::int64_t>(hi, static_cast<std::int64_t>(in) - 1);
    // If clipping to the input leaves no tap, the nearest sample is used, so every output has at
    // least one.
    if (hi < lo) lo = hi = std::clamp<std::int64_t>(static_cast<std::int64_t>(std::llround(centre)), 0, in - 1);
    t.offset[o] = t.weights.size();
    double sum = 0;
    for (std::int64_t i = lo; i <= hi; ++i) sum += std::max(0.0, 1.0 - std::abs(i - centre) / support);
    for (std::int64_t i = lo; i <= hi; ++i) {
      const double w = std::max(0.0, 1.0 - std::abs(i - centre) / support);
      t.weights.push_back(static_cast<float>(sum > 0 ? w / sum : 1.0 / double(hi - lo + 1)));
    }
    t.first[o] = static_cast<std::uint32_t>(lo);
    t.count[o] = static_cast<std::uint32_t>(hi - lo + 1);
  }
  return t;
}

// Rounds to nearest and then clamps, since a sum of float weights can land slightly outside the
// byte range.
std::uint8_t to_byte(float v) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

// One resampling call: columns first, then rows.
GrayImage resample(const GrayImage& src, std::uint32_t W, std::uint32_t H) {
  const std::uint32_t w = src.width, h = src.height;
  GrayImage mid{W, h, Buffer(std::size_t{W} * h)};
  // With the width unchanged the plane is copied, so the row pass below finds its input in mid
  // either way.
  if (W == w) {
    mid.plane = src.plane;
  } else {
    const Taps tx = taps(w, W);
    for (std::uint32_t y = 0; y < h; ++y) {
      const std::uint8_t* row = src.plane.data() + std::size_t{y} * w;
      std::uint8_t* out = mid.plane.data() + std::size_t{y} * W;
      for (std::uint32_t x = 0; x < W; ++x) {
        float acc = 0;
        const float* wt = tx.weights.data() + tx.offset[x];
        for (std::uint32_t k = 0; k < tx.count[x]; ++k) acc += wt[k] * row[tx.first[x] + k];
        out[x] = to_byte(acc);
      }
    }
  }
  if (H == h) return mid;
  GrayImage dst{W, H, Buffer(std::size_t{W} * H)};
  const Taps ty = taps(h, H);
  // One running sum per column lets the pass read mid row by row in memory order instead of
  // striding down each column.
  std::vector<float> acc(W);
  for (std::uint32_t y = 0; y < H; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* wt = ty.weights.data() + ty.offset[y];
    for (std::uint32_t k = 0; k < ty.count[y]; ++k) {
      const std::uint8_t* row = mid.plane.data() + std::size_t{ty.first[y] + k} * W;
      for (std::uint32_t x = 0; x < W; ++x) acc[x] += wt[k] * row[x];
    }
    std::uint8_t* out = dst.plane.data() + std::size_t{y} * W;
    for (std::uint32_t x = 0; x < W; ++x) out[x] = to_byte(acc[x]);
  }
  return dst;
}

}  // namespace

// Answers 2 when five times the larger area, source or target, is below four times w × H. Going
// from 100 × 10 to 10 × 100 compares 5000 with 40000 and gives 2; going from 10 × 100 to 100 × 10
// compares 5000 with 400 and gives 1.
int scaled_calls(std::uint32_t w, std::uint32_t h, std::uint32_t W, std::uint32_t H) {
  // Two passes when going through W × h first saves enough work; the test
  // is on 64-bit products, which cannot overflow for 32-bit sides times 5.
  const unsigned __int128 larger =
      std::max<unsigned __int128>(static_cast<unsigned __int128>(w) * h, static_cast<unsigned __int128>(W) * H);
  const unsigned __int128 lhs = larger * 5;
  const unsigned __int128 rhs = static_cast<unsigned __int128>(w) * H * 4;
  return lhs < rhs ? 2 : 1;
}

// Doesn't report failure: an empty side or a plane shorter than its stated size yields a fresh
// plane of the requested size. A caller that must tell the two apart has to check the length
// first, as gray_plane does.
GrayImage scaled(const GrayImage& image, std::uint32_t width, std::uint32_t height) {
  if (image.width == 0 || image.height == 0 || width == 0 || height == 0 ||
      image.plane.size() < std::size_t{image.width} * image.height)
    return GrayImage{width, height, Buffer(std::size_t{width} * height)};
  if (image.width == width && image.height == height) return image;
  if (scaled_calls(image.width, image.height, width, height) == 2)
    return resample(resample(image, width, image.height), width, height);
  return resample(image, width, height);
}

// Undoes blending against the matte colour, in place: colour = m + (c - m) * 255 / a. With matte
// 0, a stored 64 at alpha 128 becomes 64 * 255 / 128 = 127.
void unpremultiply(std::span<std::uint8_t> rgb, std::span<const std::uint8_t> alpha,
                   std::span<const std::uint8_t> matte) {
  // The shorter of the two buffers sets the pixel count, and a matte with fewer than three entries
  // leaves the remaining channels untouched.
  const std::size_t n = std::min(alpha.size(), rgb.size() / 3);
  const std::size_t channels = std::min<std::size_t>(matte.size(), 3);
  for (std::size_t i = 0; i < n; ++i) {
    const int a = alpha[i];
    // Nothing of the colour survives at alpha 0, and the division below would be by zero.
    if (a == 0) continue;
    for (std::size_t k = 0; k < channels; ++k) {
      const int c = rgb[i * 3 + k], m = matte[k];
      // Rounding in the stored samples can push the result past either end, so it is clamped
      // before narrowing.
      rgb[i * 3 + k] = static_cast<std::uint8_t>(std::clamp(m + (c - m) * 255 / a, 0, 255));
    }
  }
}

std::optional<JpegImage> jpeg_of_size(std::span<const std::uint8_t> data, std::uint32_t width,
                                      std::uint32_t height) {
  const auto head = jpeg::header(data);
  // Comparing the header first means a JPEG of another size is turned away before its pixels are
  // decoded, which holds the work to the size the caller charged for.
  if (!head || head->width != width || head->height != height) return std::nullopt;
  auto image = jpeg::decode(data, false);
  if (!image || image->width != width || image->height != height) return std::nullopt;
  return image;
}

// Brings a mask to one byte per pixel in three steps: decode to 8-bit samples, apply the Decode
// array, then resample to the requested size. None means unreadable data, an unsupported filter or
// a refused budget charge.
std::optional<Buffer> gray_plane(const Document& document, const Stream& mask, std::uint32_t width,
                                 std::uint32_t height, quarn_cos::budget::ImageBudget& budget) {
  const auto size = util::image_size(mask.dict);
  if (!size) return std::nullopt;
  const auto [mw, mh] = *size;
  const std::uint64_t pixels = std::uint64_t{mw} * mh;
  const bool stencil = util::is_true(document, mask.dict.get("ImageMask"));
  const auto names = filters(mask.dict);
  Buffer plane;
  const std::string last = names.empty() ? std::string() : names.back();
  if (last == "DCTDecode" || last == "DCT") {
    // The raw stream bytes go straight to the JPEG decoder, so JPEG must be the only filter.
    if (names.size() != 1) return std::nullopt;
    // Four times the compressed size plus two bytes a pixel, charged before any decoding. A
    // 1000-byte JPEG of 100 × 100 costs 4000 + 20000 = 24000. Saturation keeps a huge product from
    // wrapping to a small price.
    const std::uint64_t price = util::sat_add(util::sat_mul(4, mask.data.size()), util::sat_mul(2, pixels));
    if (!util::charge(budget, price)) return std::nullopt;
    auto jpeg = jpeg_of_size(mask.data.span(), mw, mh);
    if (!jpeg) return std::nullopt;
    plane = jpeg::to_gray(*jpeg);
  } else if (last == "JPXDecode") {
    return std::nullopt;
  } else {
    std::uint32_t bits = 8;
    if (stencil) {
      // A stencil mask is one bit deep whatever BitsPerComponent says; other masks without that
      // entry keep the 8 set above.
      bits = 1;
    } else if (auto b = mask.dict.integer("BitsPerComponent")) {
      if (*b != 1 && *b != 2 && *b != 4 && *b != 8 && *b != 16) return std::nullopt;
      bits = static_cast<std::uint32_t>(*b);
    }
    auto data = decoded(document, mask, budget);
    if (!data) return std::nullopt;
    auto samples = unpack(*data, mw, mh, 1, bits);
    if (!samples) return std::nullopt;
    plane = std::move(samples->bytes);
    // Stretches shallow samples to the full byte range: a 4-bit 7 becomes 7 * 255 / 15 = 119.
    // Depths of 8 and 16 both give 255 here and skip the loop.
    const unsigned maxval = (1u << std::min<std::uint32_t>(bits, 8)) - 1;
    if (maxval != 255)
      for (auto& v : plane) v = static_cast<std::uint8_t>(v * 255u / maxval);
  }
  // Maps 0..255 linearly onto d0..d1. With [1 0] the plane is inverted: 51 is 0.2 of the range, so
  // it becomes 0.8 and then 204.
  if (auto d = decode(document, mask.dict, 1)) {
    const double d0 = (*d)[0].first, d1 = (*d)[0].second;
    for (auto& v : plane) v = util::round_unit(d0 + (v / 255.0) * (d1 - d0));
  }
  if (mw == width && mh == height) return plane;
  // Checked here because scaled would answer a short plane with a fresh one instead of failing.
  if (plane.size() < pixels) return std::nullopt;
  return scaled(GrayImage{mw, mh, std::move(plane)}, width, height).plane;
}

}  // namespace quarn_create::extract
