// Every picture that becomes a signature passes through from_bytes, so the
// limits here are what makes a SignatureImage safe to preview, to keep in
// the preferences and to embed. The checks run cheapest first: the size of
// the file, its leading bytes, the declared dimensions, and only then the
// decoder, itself bounded in memory.

#include "quarn_engine/signature_image.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
#include <utility>

#include "quarn_filters/codec/exif.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/sniff.hpp"

namespace quarn_engine::signature_image {

namespace codec = quarn_filters::codec;
using codec::Pixels;

std::string SignatureImageError::message() const {
  switch (kind_) {
    case Kind::Unsupported:
      return "Choose a PNG or JPEG image.";
    case Kind::TooLarge:
      return "Choose an image smaller than 4 MiB and 32 megapixels (at most 8192 pixels per side).";
    case Kind::TooLargeToPreview:
      return "This signature image is larger than 4 megapixels (or 4096 pixels per side), so it can't be "
             "previewed.";
    case Kind::Read:
      return fmt::format("Couldn't read the signature image: {}", detail_);
    case Kind::Decode:
      return fmt::format("Couldn't decode the signature image: {}", detail_);
  }
  return {};
}

namespace {

using codec::Format;

// Only the two formats a signature picture may be.
std::optional<Format> detect(std::span<const std::uint8_t> b) {
  // The leading bytes decide, so a file of another format is turned away here even when the
  // sniffer recognises it.
  const auto format = codec::sniff(b);
  if (format == Format::Png || format == Format::Jpeg) return format;
  return std::nullopt;
}

// A decoder failure: its limits (samples past the memory cap, sides past
// what it accepts) are the picture being too large, anything else is the
// library's own reason.
SignatureImageError from_codec(const codec::CodecError& e) {
  if (e.kind() == codec::CodecError::Kind::NoMemory || e.kind() == codec::CodecError::Kind::TooLarge)
    return SignatureImageError::too_large();
  return SignatureImageError::decode(e.message());
}

// Runs on the header's declared size, before any pixels are decoded. An empty side is reported as
// too large as well.
std::expected<void, SignatureImageError> check_dimensions(std::uint32_t width, std::uint32_t height) {
  if (width > kMaxDecodedSide || height > kMaxDecodedSide)
    return std::unexpected(SignatureImageError::too_large());
  // The area needs its own test: by the limits the error text gives, 8192 by 8192 passes on each
  // side yet holds 67,108,864 pixels. The product is taken in 64 bits so it cannot wrap.
  if (width == 0 || height == 0 || std::uint64_t(width) * height > kMaxDecodedPixels)
    return std::unexpected(SignatureImageError::too_large());
  return {};
}

// CMYK samples as RGB; an Adobe file stores its inks inverted.
Pixels cmyk_to_rgb(const Pixels& in, bool inverted) {
  Pixels out{in.width, in.height, 3, {}};
  out.data.resize(std::size_t(in.width) * in.height * 3);
  for (std::size_t i = 0, o = 0; i + 3 < in.data.size(); i += 4, o += 3) {
    // Both k and ink are turned into light let through, 255 meaning no ink, and their product
    // gives the RGB sample. With plain samples C = 51 and K = 127, ink is 204 and k is 128, so red
    // is (26112 + 127) / 255 = 102; the 127 rounds to nearest.
    const int k = inverted ? in.data[i + 3] : 255 - in.data[i + 3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? in.data[i + c] : 255 - in.data[i + c];
      out.data[o + c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
  return out;
}

// One output pixel's share of the source along one axis: the first source
// index and the weight of each source index from there.
struct Span {
  std::size_t first = 0;
  std::vector<float> weights;
};

// Gives each output index its slice of the source, with weights that add up to 1. From 5 to 2 the
// step is 2.5: output 0 starts at 0 with weights 0.4, 0.4, 0.2, and output 1 starts at 2 with 0.2,
// 0.4, 0.4, so source index 2 is split between both.
std::vector<Span> spans(std::uint32_t from, std::uint32_t to) {
  std::vector<Span> out(to);
  const double step = double(from) / to;
  for (std::uint32_t o = 0; o < to; ++o) {
    // Capping the end at from stops a rounding error in the last product from adding an index past
    // the source.
    const double start = o * step, end = std::min<double>((o + 1) * step, from);
    Span& s = out[o];
    s.first = static_cast<std::size_t>(start);
    for (std::size_t i = s.first; double(i) < end; ++i) {
      const double w = std::min<double>(i + 1, end) - std::max<double>(i, start);
      s.weights.push_back(static_cast<float>(w / step));
    }
  }
  return out;
}

// Area averaging: every output pixel is the mean of the source area it
// covers. Rows are reduced one at a time, so the extra memory is a few rows.
Pixels reduce(const Pixels& in, std::uint32_t width, std::uint32_t height) {
  const std::uint32_t c = in.channels;
  const auto xs = spans(in.width, width);
  const auto ys = spans(in.height, height);
  Pixels out{width, height, c, {}};
  out.data.resize(std::size_t(width) * height * c);
  // row holds one source row already reduced across, and acc sums those rows by their vertical
  // weights until the output row is complete. A source row that straddles two output rows is
  // reduced once for each.
  std::vector<float> row(std::size_t(width) * c), acc(std::size_t(width) * c);
  for (std::uint32_t oy = 0; oy < height; ++oy) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const Span& sy = ys[oy];
    for (std::size_t k = 0; k < sy.weights.size(); ++k) {
      const std::uint8_t* src = in.data.data() + (sy.first + k) * std::size_t(in.width) * c;
      for (std::uint32_t ox = 0; ox < width; ++ox) {
        const Span& sx = xs[ox];
        for (std::uint32_t ch = 0; ch < c; ++ch) {
          float sum = 0;
          for (std::size_t j = 0; j < sx.weights.size(); ++j)
            sum += sx.weights[j] * src[(sx.first + j) * c + ch];
          row[std::size_t(ox) * c + ch] = sum;
        }
      }
      const float wy = sy.weights[k];
      for (std::size_t i = 0; i < acc.size(); ++i) acc[i] += wy * row[i];
    }
    std::uint8_t* dst = out.data.data() + std::size_t(oy) * width * c;
    // Float weights may add up to slightly more than 1, so the rounded value is clamped before it
    // is narrowed to a byte.
    for (std::size_t i = 0; i < acc.size(); ++i)
      dst[i] = static_cast<std::uint8_t>(std::clamp(std::lround(acc[i]), 0L, 255L));
  }
  return out;
}

// The picture fitted within 4096 pixels a side and 4,194,304 pixels, its
// aspect ratio kept; never enlarged.
Pixels bound(Pixels in) {
  const double w = in.width, h = in.height;
  // The tighter of the side limit and the area limit wins. For 6000 by 4000 the side allows 0.683
  // and the area 0.418, so the result is 2508 by 1672, or 4,193,376 pixels.
  const double s = std::min(double(kMaxSide) / std::max(w, h), std::sqrt(double(kMaxPixels) / (w * h)));
  if (!(s < 1)) return in;
  // The box is floored first and the picture then fitted inside it, so the later rounding cannot
  // climb back over the area limit. The minimum of 1 keeps a very thin picture from losing a side:
  // 8192 by 1 becomes 4096 by 1.
  const double box_w = std::max(1.0, std::floor(w * s)), box_h = std::max(1.0, std::floor(h * s));
  const double ratio = std::min(box_w / w, box_h / h);
  const auto nw = static_cast<std::uint32_t>(std::max(1.0, std::round(w * ratio)));
  const auto nh = static_cast<std::uint32_t>(std::max(1.0, std::round(h * ratio)));
  return reduce(in, nw, nh);
}

// Four channels are passed through as RGBA, so CMYK samples must have been converted before they
// get here. One channel is grey, two are grey with alpha, and three are RGB; those without alpha
// become opaque.
Pixels to_rgba(const Pixels& in) {
  if (in.channels == 4) return in;
  Pixels out{in.width, in.height, 4, {}};
  const std::size_t count = std::size_t(in.width) * in.height;
  out.data.resize(count * 4);
  for (std::size_t p = 0; p < count; ++p) {
    const std::uint8_t* s = in.data.data() + p * in.channels;
    std::uint8_t* d = out.data.data() + p * 4;
    switch (in.channels) {
      case 1:
        d[0] = d[1] = d[2] = s[0], d[3] = 255;
        break;
      case 2:
        d[0] = d[1] = d[2] = s[0], d[3] = s[1];
        break;
      default:
        d[0] = s[0], d[1] = s[1], d[2] = s[2], d[3] = 255;
        break;
    }
  }
  return out;
}

// Expects exactly four channels. A failure to encode is reported under the Decode kind, so the
// user sees the decoding message.
std::expected<codec::Bytes, SignatureImageError> encode_png(const Pixels& rgba) {
  codec::png::EncodeOptions options;
  options.level = 1;
  options.filters = codec::png::Filters::Adaptive;
  options.opaque_as_rgb = false;
  auto encoded = codec::png::encode(rgba.width, rgba.height, 4, rgba.data, options);
  if (!encoded) return std::unexpected(SignatureImageError::decode(encoded.error().message()));
  return std::move(*encoded);
}

}  // namespace

// Returns the picture upright and within the preview bounds, but with whatever channel count the
// decoder produced, CMYK excepted, which comes out as three. Callers must handle the other counts
// themselves. A file of exactly kMaxSourceBytes is still accepted.
std::expected<Pixels, SignatureImageError> decode_source(std::span<const std::uint8_t> bytes) {
  if (bytes.size() > kMaxSourceBytes) return std::unexpected(SignatureImageError::too_large());
  const auto format = detect(bytes);
  if (!format) return std::unexpected(SignatureImageError::unsupported());

  Pixels decoded;
  std::optional<int> orientation;
  if (*format == Format::Png) {
    auto header = codec::png::header(bytes);
    if (!header) return std::unexpected(from_codec(header.error()));
    if (auto ok = check_dimensions(header->width, header->height); !ok) return std::unexpected(ok.error());
    orientation = header->orientation;
    auto image = codec::png::decode(bytes, kMaxDecoderMemory);
    if (!image) return std::unexpected(from_codec(image.error()));
    // Everything after this reads the data as direct samples, and palette indices would pass for
    // grey levels.
    if (image->palette_output)
      return std::unexpected(SignatureImageError::decode("the palette could not be expanded"));
    decoded = std::move(image->pixels);
  } else {
    auto header = codec::jpeg::header(bytes);
    if (!header) return std::unexpected(from_codec(header.error()));
    if (auto ok = check_dimensions(header->width, header->height); !ok) return std::unexpected(ok.error());
    orientation = header->orientation;
    codec::jpeg::DecodeOptions options;
    options.limit = kMaxDecoderMemory;
    auto image = codec::jpeg::decode(bytes, options);
    if (!image) return std::unexpected(from_codec(image.error()));
    const auto space = image->header.space;
    // Conversion has to happen before the picture is averaged or widened, because from here on a
    // fourth channel is taken for alpha.
    decoded = (space == codec::jpeg::ColourSpace::Cmyk || space == codec::jpeg::ColourSpace::Ycck)
                  ? cmyk_to_rgb(image->pixels, image->header.adobe)
                  : std::move(image->pixels);
  }

  // Orientation 1 is already upright. Turning happens at full size, under the same memory cap as
  // decoding, and a failure there is reported as the picture being too large.
  if (orientation && *orientation != 1) {
    auto turned = codec::exif::upright(decoded, *orientation, kMaxDecoderMemory);
    if (!turned) return std::unexpected(SignatureImageError::too_large());
    decoded = std::move(*turned);
  }
  return bound(std::move(decoded));
}

// The stored PNG is encoded afresh from the bounded pixels, never copied from the source file, so
// png, pixels, width and height all describe the same picture. The dimensions are read before
// rgba.data is moved away.
std::expected<SignatureImage, SignatureImageError> SignatureImage::from_bytes(
    std::span<const std::uint8_t> bytes) {
  auto decoded = decode_source(bytes);
  if (!decoded) return std::unexpected(decoded.error());
  Pixels rgba = to_rgba(*decoded);
  auto png = encode_png(rgba);
  if (!png) return std::unexpected(png.error());
  // Bounded pixels can still compress badly, so the encoded size has its own limit.
  if (png->size() > kMaxPngBytes) return std::unexpected(SignatureImageError::too_large());
  SignatureImage out;
  out.width = rgba.width;
  out.height = rgba.height;
  out.png = std::make_shared<const quarn_cos::Contents>(std::move(*png));
  out.pixels = std::make_shared<const quarn_cos::Contents>(std::move(rgba.data));
  return out;
}

std::expected<SignatureImage, SignatureImageError> SignatureImage::read(int fd) {
  // One byte more than the limit lets an oversized file show itself: it fills the buffer and
  // from_bytes rejects it, where a buffer of the exact limit would pass on a truncated file as if
  // whole.
  std::vector<std::uint8_t> bytes(kMaxSourceBytes + 1);
  std::size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
    // A signal may interrupt the call before any data arrives; that is retried, not reported.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(SignatureImageError::read(std::system_category().message(errno)));
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  bytes.resize(got);
  return from_bytes(bytes);
}

// Fades each pixel by its darkest channel, so paper, bright in all three, vanishes while coloured
// ink, low in at least one, stays. With threshold 240 and softness 40, a minimum of 250 becomes
// transparent, 220 keeps half its alpha, and 200 or less is unchanged. The image itself is not
// altered.
std::expected<SignatureImage, SignatureImageError> SignatureImage::remove_white_background(
    std::uint8_t threshold, std::uint8_t softness) const {
  const std::uint64_t size = std::uint64_t(width) * height * 4;
  // Guards the copy below, which takes exactly size bytes from the shared pixels.
  if (!pixels || pixels->size() < size) return std::unexpected(SignatureImageError::too_large());
  Pixels rgba{width, height, 4, std::vector<std::uint8_t>(pixels->begin(), pixels->begin() + size)};
  const float t = threshold;
  // A softness of 0 would divide by zero; 1 gives the sharpest edge instead.
  const float s = std::max<float>(softness, 1);
  for (std::size_t i = 0; i < rgba.data.size(); i += 4) {
    std::uint8_t* p = rgba.data.data() + i;
    const float m = std::min({p[0], p[1], p[2]});
    const float f = std::clamp((t - m) / s, 0.0f, 1.0f);
    p[3] = static_cast<std::uint8_t>(std::clamp(std::round(p[3] * f), 0.0f, 255.0f));
  }
  auto png = encode_png(rgba);
  if (!png) return std::unexpected(png.error());
  // Passing the result through from_bytes again rebuilds png and pixels together and applies the
  // same limits.
  return from_bytes(*png);
}

// Fits the picture, enlarging if need be, into 150 by 32 units, or 150 by 24 for initials. The
// point at is the middle of its left edge as the rotated page is viewed. A 600 by 100 signature
// becomes 150 by 25; at (100, 200) it spans (100, 187.5) to (250, 212.5) unrotated, and (87.5,
// 200) to (112.5, 350) at rotation 90.
std::optional<quarn_geom::Rect> SignatureImage::rect(const quarn_render::inspect::model::PageInfo& page,
                                                     quarn_geom::Point at, bool initials) const {
  if (!std::isfinite(at.x) || !std::isfinite(at.y)) return std::nullopt;
  const double box_h = initials ? 24 : 32;
  const double k = std::min(150.0 / width, box_h / height);
  const double w = width * k, h = height * k;
  // With both sides zero, k is infinite and the products are not numbers, so there is no
  // rectangle.
  if (!std::isfinite(w) || !std::isfinite(h)) return std::nullopt;
  const double x = at.x, y = at.y;
  switch (page.rotation) {
    case 90:
      return quarn_geom::Rect(x - h / 2, y, x + h / 2, y + w);
    case 180:
      return quarn_geom::Rect(x - w, y - h / 2, x, y + h / 2);
    case 270:
      return quarn_geom::Rect(x - h / 2, y - w, x + h / 2, y);
    default:
      return quarn_geom::Rect(x, y - h / 2, x + w, y + h / 2);
  }
}

// Wraps a single stamp in a batch that carries its own label. page must describe the page at
// page_index, since the rectangle is worked out from the first and placed on the second.
std::optional<edit::Edit> SignatureImage::edit(std::size_t page_index,
                                               const quarn_render::inspect::model::PageInfo& page,
                                               quarn_geom::Point at, bool initials,
                                               std::string_view author) const {
  auto placed = rect(page, at, initials);
  if (!placed) return std::nullopt;
  edit::AddPictureStamp stamp;
  stamp.name = initials ? "Initials" : "Signature";
  stamp.picture = edit::PictureSource{"signature.png", png, 0};
  stamp.author = std::string(author);
  stamp.page = page_index;
  stamp.rect = *placed;
  edit::Batch batch;
  batch.label = initials ? "Add initials" : "Add signature";
  batch.edits.emplace_back(std::move(stamp));
  return edit::Edit(std::move(batch));
}

}  // namespace quarn_engine::signature_image
