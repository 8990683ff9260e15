// A photographed signature: loading within the limits, framing, turning
// and lifting the ink inside the frame into a transparent picture.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <limits>
#include <system_error>

#include "quarn_engine/camera_clean.hpp"
#include "quarn_engine/signature_scan.hpp"
#include "quarn_filters/codec/png.hpp"

namespace quarn_engine::signature_scan {

namespace {

namespace si = signature_image;

constexpr std::uint64_t kMaxPixels = 4194304;
constexpr std::size_t kMaxSide = 4096;
// Detection works on a copy reduced to this longest side, then scales the frame it finds back to
// the photo.
constexpr std::size_t kDetectSide = 1024;

using camera_clean::to_sample;

// Rounds to nearest but never to 0, so that shrinking a long, thin picture cannot remove a side.
std::size_t at_least_one(float v) {
  const float r = std::round(v);
  return r < 1.0f ? 1 : static_cast<std::size_t>(r);
}

// The filter taps of one output position along an axis.
struct Taps {
  std::size_t first = 0;
  std::vector<float> weights;
};

std::vector<Taps> taps(std::size_t from, std::size_t to) {
  std::vector<Taps> out(to);
  const float scale = static_cast<float>(from) / static_cast<float>(to);
  const float support = std::max(scale, 1.0f);
  for (std::size_t o = 0; o < to; ++o) {
    const float centre = (static_cast<float>(o) + 0.5f) * scale;
    const auto lo = static_cast<std::ptrdiff_t>(std::floor(centre - support));
    const auto hi = static_cast<std::ptrdiff_t>(std::ceil(centre + support));
    const std::size_t first = static_cast<std::size_t>(std::max<std::ptrdiff_t>(lo, 0));
    const std::size_t last = static_cast<std::size_t>(std::min<std::ptrdiff_t>(hi, static_cast<std::ptrdiff_t>(from) - 1));
    Taps t{first, {}};
    float sum = 0.0f;
    for (std::size_t i = first; i <= last; ++i) {
      const float w = std::max(0.0f, 1.0f - std::abs(static_cast<float>(i) + 0.5f - centre) / support);
      t.weights.push_back(w);
      sum += w;
    }
    // Near the edges part of the tent falls outside the source; dividing by the sum keeps the
    // brightness there the same as in the middle.
    if (sum > 0.0f)
      for (auto& w : t.weights) w /= sum;
    else
      t.weights.assign(last >= first ? last - first + 1 : 0, 0.0f);
    if (t.weights.empty()) t = {std::min(static_cast<std::size_t>(centre), from - 1), {1.0f}};
    out[o] = std::move(t);
  }
  return out;
}

// The result uses the Rgb type but holds four bytes per pixel. It must not be handed to code that
// steps by three, such as scaled or turn.
Rgb with_alpha(const Rgb& rgb) {
  Rgb out{rgb.width, rgb.height, std::vector<std::uint8_t>(rgb.width * rgb.height * 4)};
  for (std::size_t i = 0; i < rgb.width * rgb.height; ++i) {
    std::copy_n(rgb.data.begin() + static_cast<std::ptrdiff_t>(3 * i), 3, out.data.begin() + static_cast<std::ptrdiff_t>(4 * i));
    out.data[4 * i + 3] = 255;
  }
  return out;
}

ScanError from_image_error(const si::SignatureImageError& e) {
  using K = si::SignatureImageError::Kind;
  switch (e.kind()) {
    case K::Unsupported: return ScanError::of(ScanError::Kind::UnsupportedFormat);
    case K::TooLarge: return ScanError::of(ScanError::Kind::TooLarge);
    // The photo itself could not be read or decoded: say so of the photo,
    // not of a signature picture the user never gave.
    case K::Read: return ScanError::of(ScanError::Kind::Read, e.detail());
    case K::Decode: return ScanError::of(ScanError::Kind::Codec, e.detail());
    // A kind with no photo wording of its own keeps the signature image's message, which
    // ScanError::message shows without a prefix.
    default: return ScanError::image(e);
  }
}

}  // namespace

std::string ScanError::message() const {
  switch (kind_) {
    case Kind::UnsupportedFormat: return "Choose a PNG or JPEG photo.";
    case Kind::TooLarge: return "Choose a photo smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).";
    case Kind::NoSignature:
      return "No signature was found in the frame. Move the frame over the signature or raise the ink sensitivity.";
    case Kind::Read: return "Couldn't read the photo: " + detail_;
    case Kind::Codec: return "Couldn't decode the photo: " + detail_;
    case Kind::Image: return detail_;
  }
  return detail_;
}

// Slides a frame back inside the photo and cuts its size only when it is larger than the photo. On
// a side of 100, position 90 with size 30 becomes position 70 with size 30, and size 150 becomes
// position 0 with size 100. An empty size becomes 1.
PhotoRect PhotoRect::clamped(std::size_t photo_width, std::size_t photo_height) const {
  auto axis = [](std::uint32_t at, std::uint32_t size, std::size_t photo) {
    const std::uint64_t whole = std::max<std::size_t>(photo, 1);
    const std::uint64_t cut = size == 0 ? 1 : std::min<std::uint64_t>(size, whole);
    const std::uint64_t room = photo >= cut ? photo - cut : 0;
    return std::pair{static_cast<std::uint32_t>(std::min<std::uint64_t>(at, room)), static_cast<std::uint32_t>(cut)};
  };
  auto [x2, w2] = axis(x, width, photo_width);
  auto [y2, h2] = axis(y, height, photo_height);
  return {x2, y2, w2, h2};
}

// Resizes across and then down, keeping the middle result in floats so that samples are rounded
// only once. Empty sides, or a buffer whose length differs from width * height * channels, give an
// empty vector. Channels are filtered independently.
std::vector<std::uint8_t> resize_tent(std::span<const std::uint8_t> image, std::size_t channels, std::size_t width,
                                      std::size_t height, std::size_t to_width, std::size_t to_height) {
  if (width == 0 || height == 0 || to_width == 0 || to_height == 0 || image.size() != width * height * channels)
    return {};
  // At equal size each tap would fall with weight 1 on its own pixel and 0 on its neighbours, so a
  // copy gives the same picture without the two passes.
  if (to_width == width && to_height == height) return {image.begin(), image.end()};
  const auto across = taps(width, to_width), down = taps(height, to_height);
  // Already to_width wide but still at the source height, because the second pass needs every
  // source row its taps may reach.
  std::vector<float> rows(to_width * height * channels);
  for (std::size_t y = 0; y < height; ++y)
    for (std::size_t o = 0; o < to_width; ++o)
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        const auto& t = across[o];
        for (std::size_t k = 0; k < t.weights.size(); ++k)
          sum += t.weights[k] * static_cast<float>(image[(y * width + t.first + k) * channels + c]);
        rows[(y * to_width + o) * channels + c] = sum;
      }
  std::vector<std::uint8_t> out(to_width * to_height * channels);
  for (std::size_t o = 0; o < to_height; ++o)
    for (std::size_t x = 0; x < to_width; ++x)
      for (std::size_t c = 0; c < channels; ++c) {
        float sum = 0.0f;
        const auto& t = down[o];
        for (std::size_t k = 0; k < t.weights.size(); ++k)
          sum += t.weights[k] * rows[((t.first + k) * to_width + x) * channels + c];
        out[(o * to_width + x) * channels + c] = to_sample(sum);
      }
  return out;
}

// Cuts the frame out and shrinks it until its longer side is at most longest; it never enlarges. A
// 3000 by 1000 cut with a limit of 1024 becomes 1024 by 341. Clamping first is what keeps the row
// copies inside the photo.
Rgb scaled(const Rgb& rgb, PhotoRect frame, std::size_t longest) {
  const auto f = frame.clamped(rgb.width, rgb.height);
  Rgb cut{f.width, f.height, std::vector<std::uint8_t>(std::size_t{f.width} * f.height * 3)};
  for (std::size_t y = 0; y < f.height; ++y)
    std::copy_n(rgb.data.begin() + static_cast<std::ptrdiff_t>(((f.y + y) * rgb.width + f.x) * 3), f.width * 3,
                cut.data.begin() + static_cast<std::ptrdiff_t>(y * f.width * 3));
  const std::size_t side = std::max(cut.width, cut.height);
  if (side <= longest) return cut;
  const float k = static_cast<float>(longest) / static_cast<float>(side);
  const std::size_t w = at_least_one(static_cast<float>(cut.width) * k);
  const std::size_t h = at_least_one(static_cast<float>(cut.height) * k);
  return {w, h, resize_tent(cut.data, 3, cut.width, cut.height, w, h)};
}

// Stores the photo as three bytes per pixel whatever the source had: grey is repeated into all
// three channels and alpha is dropped. The other methods index the data on that basis.
std::expected<SignaturePhoto, ScanError> SignaturePhoto::from_bytes(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > si::kMaxSourceBytes) return std::unexpected(ScanError::of(ScanError::Kind::TooLarge));
  auto decoded = si::decode_source(bytes);
  if (!decoded) return std::unexpected(from_image_error(decoded.error()));
  const auto& px = *decoded;
  const std::size_t n = std::size_t{px.width} * px.height;
  // The loop below reads channels bytes for each of n pixels, so a short buffer has to be refused
  // first.
  if (px.channels < 1 || px.channels > 4 || px.data.size() < n * px.channels)
    return std::unexpected(ScanError::of(ScanError::Kind::Codec, "the decoded picture is shorter than its size"));
  auto rgb = std::make_shared<Rgb>(Rgb{px.width, px.height, std::vector<std::uint8_t>(n * 3)});
  for (std::size_t i = 0; i < n; ++i) {
    const auto* p = px.data.data() + i * px.channels;
    for (std::size_t c = 0; c < 3; ++c) rgb->data[3 * i + c] = px.channels >= 3 ? p[c] : p[0];
  }
  return SignaturePhoto(std::move(rgb));
}

std::expected<SignaturePhoto, ScanError> SignaturePhoto::read(int fd) {
  // The spare byte makes a file over the limit fail the size check in from_bytes instead of being
  // decoded cut short.
  std::vector<std::uint8_t> bytes(si::kMaxSourceBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(ScanError::of(ScanError::Kind::Read, std::system_category().message(errno)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return from_bytes(bytes);
}

// Looks for ink in a small copy, groups nearby strokes, picks the group with the most ink and adds
// its neighbours on the same line. The answer is in full photo coordinates, or empty when no group
// qualifies.
std::optional<PhotoRect> SignaturePhoto::detect() const {
  const Rgb small = scaled(*image_, {0, 0, static_cast<std::uint32_t>(width()), static_cast<std::uint32_t>(height())},
                           kDetectSide);
  const std::size_t w = small.width, h = small.height;
  const auto ink = extract_ink(luminance(small.data), w, h, {std::nullopt, true, 70});
  if (!ink.found) return std::nullopt;
  std::vector<std::uint8_t> mask(w * h);
  for (std::size_t i = 0; i < mask.size(); ++i) mask[i] = ink.alpha[i] >= 128;
  // m is 3 percent of the longer side, at least 2: a side of 1024 gives 31. It serves both as the
  // reach by which separate strokes are joined into one group and as the margin around the final
  // frame.
  const auto m = static_cast<std::size_t>(std::max(std::round(0.03f * static_cast<float>(std::max(w, h))), 2.0f));
  const auto grown = square_filter(mask, w, h, m, Extremum::Max);
  const auto parts = label_components(grown, w, h);
  struct Part {
    std::size_t ink = 0;
    std::size_t x0 = std::numeric_limits<std::size_t>::max(), y0 = x0, x1 = 0, y1 = 0;
    bool border = false;
  };
  // Label 0 marks pixels outside every group, so the real groups start at 1 and the table needs
  // one more entry.
  std::vector<Part> info(parts.count + 1);
  for (std::size_t i = 0; i < w * h; ++i) {
    const auto label = parts.labels[i];
    if (!label) continue;
    auto& p = info[label];
    const std::size_t x = i % w, y = i / w;
    // This tests the grown group, so ink that merely comes close to the edge also marks it. Such
    // groups are neither chosen as the main one nor added to it.
    if (x == 0 || y == 0 || x + 1 == w || y + 1 == h) p.border = true;
    // Only original ink counts towards the amount and the box; the grown pixels serve for grouping
    // alone and would make the box too large.
    if (!mask[i]) continue;
    ++p.ink;
    p.x0 = std::min(p.x0, x), p.y0 = std::min(p.y0, y), p.x1 = std::max(p.x1, x), p.y1 = std::max(p.y1, y);
  }
  // 0 stands for no choice yet, which is free because no group has that label. On equal ink the
  // later label wins.
  std::size_t main = 0;
  for (std::size_t l = 1; l <= parts.count; ++l)
    if (!info[l].border && info[l].ink > 0 && (main == 0 || info[l].ink >= info[main].ink)) main = l;
  if (main == 0) return std::nullopt;
  const auto t = static_cast<std::ptrdiff_t>(info[main].y0), b = static_cast<std::ptrdiff_t>(info[main].y1);
  Part box = info[main];
  for (std::size_t l = 1; l <= parts.count; ++l) {
    const auto& p = info[l];
    if (l == main || p.border || p.ink == 0) continue;
    // Groups with less than a tenth of the main group's ink are treated as specks and left out.
    if (static_cast<double>(p.ink) < 0.1 * static_cast<double>(info[main].ink)) continue;
    // A neighbour must reach within one main-group height above or below. With the main group on
    // rows 100 to 140, it has to end at row 60 or later and start at row 180 or earlier. The test
    // uses the main group and not the growing box, so the order of the groups does not matter.
    // Signed arithmetic is needed because 2 * t - b can be negative.
    if (static_cast<std::ptrdiff_t>(p.y1) < std::max<std::ptrdiff_t>(0, 2 * t - b)) continue;
    if (static_cast<std::ptrdiff_t>(p.y0) > 2 * b - t) continue;
    box.x0 = std::min(box.x0, p.x0), box.y0 = std::min(box.y0, p.y0);
    box.x1 = std::max(box.x1, p.x1), box.y1 = std::max(box.y1, p.y1);
  }
  const std::size_t left = box.x0 > m ? box.x0 - m : 0, top = box.y0 > m ? box.y0 - m : 0;
  // right and bottom lie one past the last pixel, hence the + 1, so the subtractions below give
  // sizes directly.
  const std::size_t right = std::min(w, box.x1 + 1 + m), bottom = std::min(h, box.y1 + 1 + m);
  // Maps the small copy back to the photo: a photo 4096 wide reduced to 1024 gives 4, so column
  // 100 becomes 400. Rounding can push the frame slightly over the edge, which the final clamp
  // corrects.
  const float k = static_cast<float>(width()) / static_cast<float>(std::max<std::size_t>(w, 1));
  auto sized = [k](std::size_t v) {
    return static_cast<std::uint32_t>(std::min(std::round(static_cast<float>(v) * k), 4294967295.0f));
  };
  return PhotoRect{sized(left), sized(top), sized(right - left), sized(bottom - top)}.clamped(width(), height());
}

// May turn the photo itself, in which case width and height swap and frames worked out earlier no
// longer fit. Callers should take the returned frame, which is always in the coordinates of the
// photo as it now stands.
PhotoRect SignaturePhoto::auto_frame() {
  if (auto found = detect()) {
    // Ink more than twice as tall as it is wide is taken for a signature lying on its side.
    if (found->height > std::uint64_t{2} * found->width) return turn(true, *found);
    return *found;
  }
  const std::size_t W = width(), H = height();
  // Without a detection the frame is centred: 5/7 of the width leaves 1/7 on each side, and 3/10
  // of the height leaves 7/20 above and below. A 1400 by 1000 photo gets 1000 by 300 at (200,
  // 350).
  const std::size_t fw = std::max<std::size_t>(W * 5 / 7, 1), fh = std::max<std::size_t>(H * 3 / 10, 1);
  const std::size_t x = std::min(W >= fw ? W - fw : 0, W / 7), y = std::min(H >= fh ? H - fh : 0, H * 7 / 20);
  return {static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), static_cast<std::uint32_t>(fw),
          static_cast<std::uint32_t>(fh)};
}

// Turns the photo a quarter and returns the frame that covers the same content afterwards. The
// pixels go into a new buffer, so whoever still shares the old one sees no change.
PhotoRect SignaturePhoto::turn(bool counterclockwise, PhotoRect frame) {
  const std::size_t W = width(), H = height();
  auto turned = std::make_shared<Rgb>(Rgb{H, W, std::vector<std::uint8_t>(W * H * 3)});
  for (std::size_t y = 0; y < H; ++y)
    for (std::size_t x = 0; x < W; ++x) {
      // Counterclockwise, the top right pixel (W - 1, 0) lands at row 0, column 0. The new picture
      // is H wide, which is why rows below step by H.
      const std::size_t col = counterclockwise ? y : H - 1 - y, row = counterclockwise ? W - 1 - x : x;
      std::copy_n(image_->data.begin() + static_cast<std::ptrdiff_t>((y * W + x) * 3), 3,
                  turned->data.begin() + static_cast<std::ptrdiff_t>((row * H + col) * 3));
    }
  image_ = std::move(turned);
  // Stops at 0, so a frame that reaches past the photo's edge cannot wrap round to a huge
  // position.
  auto minus = [](std::uint64_t a, std::uint64_t b) { return static_cast<std::uint32_t>(a > b ? a - b : 0); };
  const std::uint64_t xw = std::min<std::uint64_t>(std::uint64_t{frame.x} + frame.width, 4294967295u);
  const std::uint64_t yh = std::min<std::uint64_t>(std::uint64_t{frame.y} + frame.height, 4294967295u);
  // The old right edge becomes the new top. With W = 100, a frame at (10, 20) sized 30 by 5 moves
  // to (20, 60) sized 5 by 30.
  if (counterclockwise) return {frame.y, minus(W, xw), frame.height, frame.width};
  return {minus(H, yh), frame.x, frame.height, frame.width};
}

// Extracts the ink at working size, crops to it, paints it in one average colour with the ink's
// alpha, and passes the encoded result through SignatureImage::from_bytes. The frame is clamped
// first, and longest is held between 16 and 4096.
std::expected<si::SignatureImage, ScanError> SignaturePhoto::scan(PhotoRect frame, std::uint8_t sensitivity,
                                                                  std::size_t longest) const {
  const auto f = frame.clamped(width(), height());
  const Rgb work = scaled(*image_, f, std::min<std::size_t>(std::max<std::size_t>(longest, 16), kMaxSide));
  const std::size_t w = work.width, h = work.height;
  // The stroke size is 1.2 percent of the whole photo's longer side, converted to working pixels,
  // so tightening the frame does not change it relative to the photo. A photo 4000 long with a
  // 2000 wide frame worked at 1000 gives 0.5 * 4000 * 0.012 = 24.
  const float stroke = std::round((static_cast<float>(w) / static_cast<float>(std::max<std::uint32_t>(f.width, 1))) *
                                  static_cast<float>(std::max(width(), height())) * 0.012f);
  const auto ink = extract_ink(luminance(work.data), w, h, {static_cast<std::size_t>(stroke), true, sensitivity});
  if (!ink.found) return std::unexpected(ScanError::of(ScanError::Kind::NoSignature));
  // Leaves a margin of up to 8 pixels around the ink, cut off at the edges of the working picture.
  const std::size_t x0 = ink.x > 8 ? ink.x - 8 : 0, y0 = ink.y > 8 ? ink.y - 8 : 0;
  const std::size_t x1 = std::min(w, ink.x + ink.width + 8), y1 = std::min(h, ink.y + ink.height + 8);
  if (x1 <= x0 || y1 <= y0) return std::unexpected(ScanError::of(ScanError::Kind::NoSignature));
  std::array<double, 3> sum{};
  std::size_t solid = 0;
  for (std::size_t i = 0; i < w * h; ++i) {
    // Only fully opaque pixels count towards the colour, because softer ones are blended with the
    // paper and would make it paler. If there are none, the colour stays black.
    if (ink.alpha[i] != 255) continue;
    ++solid;
    for (std::size_t c = 0; c < 3; ++c) sum[c] += work.data[3 * i + c];
  }
  std::array<std::uint8_t, 3> colour{};
  for (std::size_t c = 0; c < 3; ++c)
    if (solid) colour[c] = static_cast<std::uint8_t>(std::min(std::round(sum[c] / static_cast<double>(solid)), 255.0));
  std::size_t bw = x1 - x0, bh = y1 - y0;
  std::vector<std::uint8_t> rgba(bw * bh * 4);
  for (std::size_t y = 0; y < bh; ++y)
    for (std::size_t x = 0; x < bw; ++x) {
      auto* p = rgba.data() + (y * bw + x) * 4;
      p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
      p[3] = ink.alpha[(y0 + y) * w + x0 + x];
    }
  const std::uint64_t pixels = std::uint64_t{bw} * bh;
  // The working side limit alone does not bound the area: a 4096 by 4096 crop has four times the
  // pixels allowed, so k is 0.5 and it becomes 2048 by 2048. Flooring the sides keeps the product
  // under the limit.
  if (pixels > kMaxPixels || std::max(bw, bh) > kMaxSide) {
    const double k = std::min(std::sqrt(static_cast<double>(kMaxPixels) / static_cast<double>(pixels)),
                              static_cast<double>(kMaxSide) / static_cast<double>(std::max(bw, bh)));
    const std::size_t nw = std::max<std::size_t>(static_cast<std::size_t>(std::floor(static_cast<double>(bw) * k)), 1);
    const std::size_t nh = std::max<std::size_t>(static_cast<std::size_t>(std::floor(static_cast<double>(bh) * k)), 1);
    // Filtering colour and alpha separately causes no fringes here, since every pixel carries the
    // same colour, transparent ones included.
    rgba = resize_tent(rgba, 4, bw, bh, nw, nh);
    bw = nw, bh = nh;
  }
  quarn_filters::codec::png::EncodeOptions options;
  auto png = quarn_filters::codec::png::encode(static_cast<std::uint32_t>(bw), static_cast<std::uint32_t>(bh), 4, rgba,
                                               options);
  if (!png) return std::unexpected(ScanError::of(ScanError::Kind::Codec, png.error().message()));
  auto image = si::SignatureImage::from_bytes(*png);
  if (!image) return std::unexpected(ScanError::image(image.error()));
  return std::move(*image);
}

// Shrinks the whole photo, never enlarging it, and returns opaque four-byte pixels. A 4000 by 10
// photo with longest 100 becomes 100 by 1, the height being held at 1 where 0.25 would round to 0.
Rgb SignaturePhoto::thumbnail(std::size_t longest) const {
  const std::size_t W = width(), H = height();
  const float k = std::min(static_cast<float>(std::max<std::size_t>(longest, 1)) /
                               static_cast<float>(std::max<std::size_t>({W, H, 1})),
                           1.0f);
  const std::size_t w = at_least_one(static_cast<float>(W) * k), h = at_least_one(static_cast<float>(H) * k);
  return with_alpha({w, h, resize_tent(image_->data, 3, W, H, w, h)});
}

}  // namespace quarn_engine::signature_scan
