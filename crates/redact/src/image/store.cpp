// Sample layouts, colour component counts, and storing cleared samples in
// the smallest lossless encoding.

#include <limits>
#include <utility>

#include "quarn_cos/serialize.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/encode.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_redact/image.hpp"
#include "samples.hpp"

namespace quarn_redact::image {

using quarn_cos::Buffer;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace detail {

namespace {

std::optional<std::uint64_t> mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return std::nullopt;
  return out;
}

std::optional<std::uint64_t> add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return std::nullopt;
  return out;
}

}  // namespace

std::optional<std::pair<std::uint64_t, std::uint64_t>> size_of(const Dict& dict) {
  const auto w = dict.integer("Width");
  const auto h = dict.integer("Height");
  // The sign is tested before the casts below: a negative size cast to unsigned would turn into a
  // huge positive one.
  if (!w || !h || *w <= 0 || *h <= 0) return std::nullopt;
  const auto pixels = mul(static_cast<std::uint64_t>(*w), static_cast<std::uint64_t>(*h));
  // Exactly kMaxPixels passes: 8192 × 8192 is 2^26 and is accepted, 8193 × 8192 is not.
  if (!pixels || *pixels > kMaxPixels) return std::nullopt;
  return std::pair{static_cast<std::uint64_t>(*w), static_cast<std::uint64_t>(*h)};
}

std::optional<Layout> layout(std::uint64_t width, std::uint64_t height, std::uint64_t components,
                             std::uint64_t bits) {
  constexpr std::uint64_t kBound = std::uint64_t{1} << 61;
  Layout l{width, height, components, bits};
  const auto p = mul(components, bits);
  if (!p) return std::nullopt;
  l.pixel_bits = *p;
  const auto row_bits = mul(width, l.pixel_bits);
  if (!row_bits) return std::nullopt;
  // Rounds up to whole bytes without adding 7 first, which could overflow: 10 pixels of 1 bit give
  // 10 / 8 = 1 byte plus 1 for the remainder, so 2.
  l.row_bytes = *row_bits / 8 + (*row_bits % 8 != 0);
  const auto total = mul(l.row_bytes, height);
  // The row is tested on its own, since a height of 0 makes the total 0 however long the row is.
  if (!total || l.row_bytes >= kBound || *total >= kBound) return std::nullopt;
  l.total = *total;
  return l;
}

// For 5 rows of 2 bytes the total is 10, and the limit is 3 × (10 + 5) + 4096 = 4141.
std::optional<std::uint64_t> decode_limit(const Layout& l) {
  const auto sum = add(l.total, l.height);
  if (!sum) return std::nullopt;
  const auto times = mul(*sum, 3);
  if (!times) return std::nullopt;
  return add(*times, 4096);
}

}  // namespace detail

std::optional<std::uint32_t> components(const quarn_cos::document::Document& document, const Dict& image) {
  const Object* entry = image.get("ColorSpace");
  if (!entry) return std::nullopt;
  // Held until the function returns, since the array and the name taken below point into this
  // object.
  const auto space = document.resolve(*entry);
  std::optional<std::string_view> family = space->as_name();
  const auto* array = space->as_array();
  if (!family && array && !array->empty()) family = (*array)[0].as_name();
  if (!family || family->size() > 10) return std::nullopt;
  const std::string_view f = *family;
  // An Indexed sample is one palette index, however many components its base space has, and a
  // Separation sample is one tint.
  if (f == "G" || f == "I" || f == "CalGray" || f == "Indexed" || f == "Separation" || f == "DeviceGray")
    return 1;
  if (f == "RGB" || f == "Lab" || f == "CalRGB" || f == "DeviceRGB") return 3;
  if (f == "CMYK" || f == "DeviceCMYK") return 4;
  if (f == "ICCBased" && array && array->size() >= 2) {
    const auto profile = document.resolve((*array)[1]);
    if (const auto* s = profile->as_stream()) {
      // The count comes from the N of the profile's stream, and only 1, 3 and 4 are taken; another
      // value, or none, ends in no count.
      const auto n = s->dict.integer("N");
      if (n && (*n == 1 || *n == 3 || *n == 4)) return static_cast<std::uint32_t>(*n);
    }
  }
  return std::nullopt;
}

// Counts the serialized dictionary as well as the data, and stops at the largest 64-bit value
// instead of wrapping, so an enormous stream can't pass for a short one.
std::uint64_t stored_len(const Stream& stream) {
  Buffer written;
  quarn_cos::writer::serialize(Object(stream.dict), written);
  const std::uint64_t a = written.size(), b = stream.data.size();
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max()
                                                           : a + b;
}

// Builds each candidate from the same dictionary and samples and keeps the shortest by stored_len.
// Plain Flate comes first, so there is a result even when the other encoders return nothing.
// Samples are packed as Layout describes, and bilevel is for one bit per pixel.
Stream smallest(Dict dict, std::vector<std::uint8_t> samples, std::uint32_t width, std::uint32_t height,
                bool bilevel, bool try_jbig2, std::uint32_t colors, std::uint32_t bits) {
  Stream best = Stream::flate(dict, samples);
  std::uint64_t best_len = stored_len(best);
  auto consider = [&](Stream candidate) {
    const std::uint64_t len = stored_len(candidate);
    // A tie keeps the earlier candidate. Since the dictionary counts too, 100 data bytes with a
    // dictionary of 60 lose to 120 with one of 30.
    if (len < best_len) {
      best = std::move(candidate);
      best_len = len;
    }
  };

  // Rows that repeat or change slowly compress far better after the PNG
  // filter that suits each row.
  if (colors > 0 && bits > 0) {
    quarn_filters::Params params;
    params.predictor = 15;
    params.colors = colors;
    params.bits_per_component = bits;
    params.columns = width;
    if (auto coded = quarn_filters::encode(quarn_filters::FilterKind::Flate, params, samples)) {
      Dict d = dict;
      d.set("Filter", Object::name("FlateDecode"));
      Dict parms;
      // These four entries must repeat the encoder's parameters, or a reader would undo the row
      // filters with the wrong row length.
      parms.set("Predictor", Object(15));
      parms.set("Colors", Object(colors));
      parms.set("BitsPerComponent", Object(bits));
      parms.set("Columns", Object(width));
      d.set("DecodeParms", Object(std::move(parms)));
      consider(Stream::from_raw(std::move(d), std::move(*coded)));
    }
  }

  if (!bilevel) return best;

  if (auto coded = quarn_filters::ccitt::encode_g4(samples, width, height)) {
    Dict d = dict;
    d.set("Filter", Object::name("CCITTFaxDecode"));
    Dict parms;
    // A negative K tells readers that the data is Group 4. Columns has to be written because its
    // default is 1728.
    parms.set("K", Object(-1));
    parms.set("Columns", Object(width));
    parms.set("Rows", Object(height));
    d.set("DecodeParms", Object(std::move(parms)));
    consider(Stream::from_raw(std::move(d), std::move(*coded)));
  }
  if (try_jbig2) {
    // The generic region alone: it refers to no shared symbol data and
    // reproduces every pixel.
    if (auto coded = quarn_filters::jbig2::encode_jbig2_generic(samples, width, height)) {
      Dict d = dict;
      d.set("Filter", Object::name("JBIG2Decode"));
      d.remove("DecodeParms");
      consider(Stream::from_raw(std::move(d), std::move(*coded)));
    }
  }
  return best;
}

}  // namespace quarn_redact::image
