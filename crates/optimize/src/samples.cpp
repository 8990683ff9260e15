/*
 * Turns a PDF image's stream into plain grey or RGB samples, and samples back into an image
 * stream. decode_samples checks mask flag, filters, colour space, depth, size and decode array in
 * turn, then reads the data through pixels or unpack_bits and returns either Samples or a
 * NotDecoded naming the obstacle it met first. Samples remember whether the source was JPEG,
 * one-bit or inverted, so that encode_samples can write the same sort of stream again. Decoding
 * goes through an ImageBudget passed by reference, so the JPEG work charged for one image is no
 * longer there for the next.
 */
#include "quarn_optimize/samples.hpp"

#include <cstring>
#include <limits>

#include "images_util.hpp"
#include "quarn_filters/codec/jpeg.hpp"

namespace quarn_optimize::images {

using namespace util;

namespace {

bool is_plain_name(std::string_view n) {
  return n == "FlateDecode" || n == "Fl" || n == "RunLengthDecode" || n == "RL" || n == "ASCII85Decode" ||
         n == "A85" || n == "ASCIIHexDecode" || n == "AHx" || n == "LZWDecode" || n == "LZW";
}
bool is_dct_name(std::string_view n) {
  return n == "DCTDecode" || n == "DCT";
}

}  // namespace

// Gives 1 for grey and 3 for RGB, and nullopt for the rest, such as DeviceCMYK, Indexed or an ICC
// profile whose N is 4. The colour space and the profile are resolved first, but the family name
// at the head of the array is read where it stands, without resolving it.
std::optional<std::size_t> components(const Document& document, const Object& color_space) {
  auto cs = document.resolve(color_space);
  if (auto n = cs->as_name()) {
    if (*n == "G" || *n == "DeviceGray") return 1;
    if (*n == "RGB" || *n == "DeviceRGB") return 3;
    return std::nullopt;
  }
  const auto* arr = cs->as_array();
  if (!arr || arr->empty()) return std::nullopt;
  auto first = (*arr)[0].as_name();
  if (!first) return std::nullopt;
  if (*first == "CalGray") return 1;
  if (*first == "CalRGB") return 3;
  if (*first == "ICCBased" && arr->size() >= 2) {
    auto profile = document.resolve((*arr)[1]);
    if (const auto* s = profile->as_stream()) {
      // A direct integer, written as an integer or as a whole real (3.0).
      auto v = s->dict.integer("N");
      if (v == 1 || v == 3) return static_cast<std::size_t>(*v);
    }
  }
  return std::nullopt;
}

// Sorts images by how pixels() can read them. A missing filter and an empty array both count as
// Plain. Dct needs the JPEG filter to stand alone: [FlateDecode DCTDecode] gives Other, because
// jpeg_samples reads the raw stream bytes and would meet deflated data instead of a JPEG.
ChainClass is_dct(const Dict& dict) {
  const Object* f = dict.get("Filter");
  if (!f) return ChainClass::Plain;
  if (auto n = f->as_name()) {
    if (is_dct_name(*n)) return ChainClass::Dct;
    return is_plain_name(*n) ? ChainClass::Plain : ChainClass::Other;
  }
  const auto* arr = f->as_array();
  if (!arr) return ChainClass::Other;
  bool all_plain = true;
  for (const auto& e : *arr) {
    auto n = e.as_name();
    if (!n) return ChainClass::Other;
    if (!is_plain_name(*n)) all_plain = false;
  }
  // The loop has already returned for an element that is not a name, so the name can be
  // dereferenced here unchecked.
  if (arr->size() == 1 && is_dct_name(*(*arr)[0].as_name())) return ChainClass::Dct;
  return all_plain ? ChainClass::Plain : ChainClass::Other;
}

// Identity means one 0 1 pair per component, so n = 3 needs exactly [0 1 0 1 0 1]; the remainder i
// % 2 yields the expected value at each place. An array of another length is refused even if it
// starts that way.
bool is_identity_decode(const Document& document, const Object& decode, std::size_t n) {
  const auto resolved = document.resolve(decode);
  const auto* arr = resolved->as_array();
  if (!arr || arr->size() != 2 * n) return false;
  for (std::size_t i = 0; i < arr->size(); ++i) {
    auto v = num_of(*document.resolve((*arr)[i]));
    if (!v || *v != double(i % 2)) return false;
  }
  return true;
}

// Settles whether a colour JPEG stores YCbCr or RGB by comparing the dictionary's ColorTransform
// with the transform byte of the file's Adobe segment. Headers that break off, and settings that
// contradict each other, come back as Undecidable, so callers can refuse the image rather than
// pick colours for it.
Transform ycc_encoded(const Document& document, const Stream& image) {
  // The /ColorTransform the dictionary asks for: unset, a value, or a
  // combination that cannot be read.
  std::optional<std::int64_t> asked;
  if (const Object* parms = image.dict.get("DecodeParms")) {
    auto resolved = document.resolve(*parms);
    const Object* filter = image.dict.get("Filter");
    bool filter_array = filter && filter->as_array();
    Object param;
    // The parameters must have the same shape as the filter: an array goes with a filter array and
    // holds one entry, a dictionary goes with a filter name. A null, whether whole or as that
    // entry, counts as no parameters.
    if (resolved->as_array() && filter_array) {
      if (resolved->as_array()->size() != 1) return Transform::Undecidable;
      param = *document.resolve((*resolved->as_array())[0]);
    } else if ((filter && filter->as_name()) || resolved->is_null()) {
      param = *resolved;
    } else {
      return Transform::Undecidable;
    }
    if (!param.is_null()) {
      const Dict* d = param.as_dict();
      if (!d) return Transform::Undecidable;
      if (const Object* ct = d->get("ColorTransform")) {
        auto v = document.resolve(*ct);
        if (v->kind() != Object::Kind::Integer) return Transform::Undecidable;
        asked = *v->as_int();
      }
    }
  }
  auto data = image.data.span();
  if (data.size() < 2 || data[0] != 0xFF || data[1] != 0xD8) return Transform::Undecidable;
  std::optional<std::uint8_t> adobe;
  std::size_t pos = 2;
  bool decided = false;
  // Steps from marker to marker and stops at start of scan or end of image, so compressed picture
  // data is not searched. Fill bytes use up steps too; running out of them leaves decided false
  // and the answer Undecidable.
  for (int markers = 0; markers < 4096; ++markers) {
    if (pos + 1 >= data.size() || data[pos] != 0xFF) return Transform::Undecidable;
    std::uint8_t code = data[pos + 1];
    if (code == 0xFF) {
      pos += 1;
      continue;
    }
    // These markers stand alone without a length field, so reading one would take the next
    // marker's bytes for a length.
    if (code == 0x01 || (code >= 0xD0 && code <= 0xD8)) {
      pos += 2;
      continue;
    }
    if (code == 0xD9 || code == 0xDA) {
      decided = true;
      break;
    }
    if (pos + 3 >= data.size()) return Transform::Undecidable;
    // The length counts its own two bytes but not the marker. FF EE 00 0E gives len 14: the
    // payload is the 12 bytes from pos + 4, and the next marker is 16 bytes on from pos.
    std::size_t len = (std::size_t(data[pos + 2]) << 8) | data[pos + 3];
    if (len < 2 || pos + 2 + len > data.size()) return Transform::Undecidable;
    if (code == 0xEE) {
      auto payload = data.subspan(pos + 4, len - 2);
      if (payload.size() >= 5 && std::memcmp(payload.data(), "Adobe", 5) == 0) {
        // The transform byte sits at offset 11, after the name, version and two flag fields, hence
        // at least 12 bytes. If several Adobe segments occur, the last one counts.
        if (payload.size() < 12) return Transform::Undecidable;
        adobe = payload[11];
      }
    }
    pos += 2 + len;
  }
  if (!decided) return Transform::Undecidable;
  // With no Adobe segment the dictionary decides, and with no word from it either, three
  // components are taken as YCbCr.
  if (!adobe) {
    if (!asked || *asked == 1) return Transform::YCbCr;
    if (*asked == 0) return Transform::NotTransformed;
    return Transform::Undecidable;
  }
  // Where both sources speak they must agree: ColorTransform 0 beside an Adobe value of 1 is
  // Undecidable. Adobe values above 1 do not describe three-component data.
  if (*adobe > 1) return Transform::Undecidable;
  if (asked && *asked != *adobe) return Transform::Undecidable;
  return *adobe == 1 ? Transform::YCbCr : Transform::NotTransformed;
}

std::optional<Buffer> jpeg(std::span<const std::uint8_t> samples, std::size_t comps, std::uint32_t width,
                           std::uint32_t height, std::uint8_t quality) {
  // A JPEG frame header stores each side in 16 bits, so 65535 is the largest that fits.
  if (width < 1 || width > 65535 || height < 1 || height > 65535) return std::nullopt;
  if (comps != 1 && comps != 3) return std::nullopt;
  if (samples.size() < std::uint64_t(comps) * width * height) return std::nullopt;
  namespace jpeg = quarn_filters::codec::jpeg;
  // Every colour sample kept: recompressed pictures are often small, where
  // halved chroma shows.
  jpeg::EncodeOptions options;
  options.quality = quality == 0 ? 1 : (quality > 100 ? 100 : quality);
  options.subsample_chroma = false;
  auto out = jpeg::encode(width, height, static_cast<std::uint32_t>(comps), samples, options);
  if (!out) return std::nullopt;
  return std::move(*out);
}

// Compares the JPEG's own header with the size and component count expected before decoding, so a
// file that disagrees is turned away without the cost of a full decode. The checks after decoding
// make sure the buffer has exactly comps * width * height bytes.
std::optional<Buffer> jpeg_samples(std::span<const std::uint8_t> data, std::uint32_t width,
                                   std::uint32_t height, std::size_t comps, bool ycbcr) {
  if (std::uint64_t(width) * height > kMaxPixels || data.empty()) return std::nullopt;
  namespace jpeg = quarn_filters::codec::jpeg;
  auto head = jpeg::header(data);
  if (!head || head->width != width || head->height != height || head->components != comps) return std::nullopt;
  // Three components come out as RGB: converted from YCbCr when the file
  // says it was transformed, else the stored values as they are.
  jpeg::Output output = jpeg::Output::Converted;
  if (comps == 3) {
    // The caller's verdict outranks the header's reading. A file that looks like YCbCr but was
    // ruled untransformed is read as Native, which skips the conversion; a file ruled YCbCr that
    // the header does not see that way is refused.
    const bool stored_ycc = head->space == jpeg::ColourSpace::YCbCr;
    if (ycbcr) {
      if (!stored_ycc) return std::nullopt;
    } else if (stored_ycc || head->space == jpeg::ColourSpace::Rgb) {
      output = jpeg::Output::Native;
    } else {
      return std::nullopt;
    }
  } else if (comps != 1 || head->space != jpeg::ColourSpace::Gray) {
    return std::nullopt;
  }
  auto decoded = jpeg::decode(data, {output, std::nullopt});
  if (!decoded || decoded->pixels.channels != comps) return std::nullopt;
  if (decoded->pixels.data.size() != std::uint64_t(comps) * width * height) return std::nullopt;
  return std::move(decoded->pixels.data);
}

// Returns exactly comps * width * height bytes, or nullopt. The pixel limit is tested before the
// component count is multiplied in, and the division after it catches a product that wrapped.
std::optional<Buffer> pixels(const Document& document, const Stream& image, std::size_t comps,
                             ImageBudget& budget) {
  auto w = dim(image.dict, "Width");
  auto h = dim(image.dict, "Height");
  if (!w || !h || std::uint64_t(*w) * *h > kMaxPixels) return std::nullopt;
  const std::uint64_t n = std::uint64_t(comps) * *w * *h;
  if (comps != 0 && n / comps != std::uint64_t(*w) * *h) return std::nullopt;
  switch (is_dct(image.dict)) {
    case ChainClass::Plain: {
      // The size figure grows with the picture and leaves room for one extra byte per row. At 100
      // by 50 in RGB, n is 15000 and the figure is (50 + 15000) * 3 + 4096 = 49246.
      auto d = budget.decode_filters(document, image, sat_add(sat_mul(sat_add(*h, n), 3), 4096));
      if (!d || d->size() < n) return std::nullopt;
      // Surplus bytes at the end are dropped, since encode_samples rejects data whose length is
      // not exact.
      d->resize(n);
      return std::move(*d);
    }
    case ChainClass::Dct: {
      bool ycbcr = false;
      if (comps == 3) {
        auto t = ycc_encoded(document, image);
        if (t == Transform::Undecidable) return std::nullopt;
        ycbcr = t == Transform::YCbCr;
      }
      // The charge is made before decoding and is not returned if decoding fails. A 200,000-byte
      // file of 1000 by 1000 RGB pixels costs 800,000 + 6,000,000. An image that cannot pay
      // empties the budget, so later JPEGs with a cost are refused as well.
      std::uint64_t cost = sat_add(sat_mul(4, image.data.size()), sat_mul(2, n));
      if (budget.remaining < cost) {
        budget.remaining = 0;
        ++budget.refused;
        return std::nullopt;
      }
      budget.remaining -= cost;
      return jpeg_samples(image.data.span(), *w, *h, comps, ycbcr);
    }
    case ChainClass::Other:
      break;
  }
  return std::nullopt;
}

}  // namespace quarn_optimize::images

namespace quarn_optimize::samples {

using namespace quarn_optimize::images::util;
using quarn_optimize::images::ChainClass;

// Each text completes a sentence about the image. Only BitsPerSample uses the bits field, where 0
// stands for a depth that is missing or not an integer. The pixel limit is written out in words
// and does not follow kMaxPixels.
std::string NotDecoded::message() const {
  switch (kind) {
    case Kind::StencilMask:
      return "it is a stencil mask, not a picture";
    case Kind::ColourSpace:
      return "its colour space is not grey or RGB (CMYK, indexed and special colours are not supported yet)";
    case Kind::BitsPerSample:
      return fmt::format("it has {} bits per sample (8, and 1 for black and white, are supported)", bits);
    case Kind::DecodeArray:
      return "its decode array remaps the samples";
    case Kind::Compression:
      return "it is compressed in a format QUARN cannot read back yet (JPEG 2000, JBIG2 or CCITT fax)";
    case Kind::AmbiguousTransform:
      return "its JPEG colour transform is ambiguous, so readers may disagree about its colours";
    case Kind::TooLarge:
      return "it is larger than 80 million pixels";
    case Kind::Undecodable:
      return "its data could not be decoded, or is shorter than its size says";
  }
  return {};
}

bool is_inverted_decode(const Document& document, const Object& decode) {
  const auto resolved = document.resolve(decode);
  const auto* arr = resolved->as_array();
  if (!arr || arr->size() != 2) return false;
  auto a = num_of(*document.resolve((*arr)[0]));
  auto b = num_of(*document.resolve((*arr)[1]));
  return a && b && *a == 1 && *b == 0;
}

// Widens each bit to a byte of 0 or 255. Rows begin on a whole byte, so a width of 10 takes 2
// bytes per row and the last 6 bits are padding that is skipped.
std::optional<Buffer> unpack_bits(const Document& document, const Stream& image, std::uint32_t width,
                                  std::uint32_t height, bool inverted, ImageBudget& budget) {
  const std::uint64_t r = (std::uint64_t(width) + 7) / 8;
  const std::uint64_t e = r * height;
  auto d = budget.decode_filters(document, image, sat_add(sat_mul(sat_add(e, height), 3), 4096));
  if (!d || d->size() < e) return std::nullopt;
  Buffer out(std::uint64_t(width) * height);
  for (std::uint64_t y = 0; y < height; ++y) {
    const std::uint8_t* row = d->data() + y * r;
    for (std::uint64_t x = 0; x < width; ++x) {
      // The leftmost pixel is the highest bit: x = 9 reads row[1] shifted right by 6. With
      // inverted set, a 0 bit becomes 255.
      bool bit = (row[x / 8] >> (7 - x % 8)) & 1;
      out[y * width + x] = (bit != inverted) ? 255 : 0;
    }
  }
  return out;
}

// The order of the tests fixes which reason is reported. Stencil masks come first because they
// carry no colour space and would otherwise be reported for lacking one.
std::variant<Samples, NotDecoded> decode_samples(const Document& document, const Stream& image,
                                                 ImageBudget& budget) {
  using K = NotDecoded::Kind;
  const Dict& d = image.dict;
  if (const Object* m = d.get("ImageMask"); m && document.resolve(*m)->as_bool() == true)
    return NotDecoded{K::StencilMask};
  const ChainClass chain = images::is_dct(d);
  if (chain == ChainClass::Other) return NotDecoded{K::Compression};
  const Object* cs = d.get("ColorSpace");
  if (!cs) return NotDecoded{K::ColourSpace};
  auto comps = images::components(document, *cs);
  if (!comps) return NotDecoded{K::ColourSpace};
  const Object* bpc_obj = d.get("BitsPerComponent");
  std::optional<std::int64_t> bpc = bpc_obj ? document.resolve(*bpc_obj)->as_int() : std::nullopt;
  if (!bpc) return NotDecoded{K::BitsPerSample, 0};
  const bool one_bit = *bpc == 1 && *comps == 1;
  if (!one_bit && *bpc != 8) return NotDecoded{K::BitsPerSample, *bpc};
  // Missing, negative and oversized values all become 0, which the test below turns into
  // Undecodable.
  auto read_dim = [&](std::string_view key) -> std::uint32_t {
    auto v = resolved_int(document, d, key);
    if (!v || *v < 0 || *v > std::int64_t(std::numeric_limits<std::uint32_t>::max())) return 0;
    return static_cast<std::uint32_t>(*v);
  };
  const std::uint32_t w = read_dim("Width"), h = read_dim("Height");
  if (w == 0 || h == 0) return NotDecoded{K::Undecodable};
  if (std::uint64_t(w) * h > images::kMaxPixels) return NotDecoded{K::TooLarge};
  const Object* decode = d.get("Decode");
  if (!one_bit) {
    if (decode && !images::is_identity_decode(document, *decode, *comps)) return NotDecoded{K::DecodeArray};
    // Asked here as well as inside pixels(), which returns a bare nullopt and could not tell this
    // case from damaged data.
    if (chain == ChainClass::Dct && *comps == 3 &&
        images::ycc_encoded(document, image) == images::Transform::Undecidable)
      return NotDecoded{K::AmbiguousTransform};
    auto px = images::pixels(document, image, *comps, budget);
    if (!px) return NotDecoded{K::Undecodable};
    return Samples{std::move(*px), *comps, w, h, chain == ChainClass::Dct, false, false};
  }
  if (chain == ChainClass::Dct) return NotDecoded{K::Undecodable};
  bool inverted = false;
  if (decode) {
    if (is_inverted_decode(document, *decode))
      inverted = true;
    else if (!images::is_identity_decode(document, *decode, 1))
      return NotDecoded{K::DecodeArray};
  }
  auto bits = unpack_bits(document, image, w, h, inverted, budget);
  if (!bits) return NotDecoded{K::Undecodable};
  return Samples{std::move(*bits), 1, w, h, false, true, inverted};
}

// Writes samples under a copy of dict. Width, Height, ColorSpace and Decode stay as given, so a
// caller whose samples have a new size must set the size in dict itself. The data length has to
// match the dimensions exactly.
std::optional<Stream> encode_samples(const Dict& dict, const Samples& s, std::uint8_t quality) {
  if (s.components != 1 && s.components != 3) return std::nullopt;
  const std::uint64_t px = std::uint64_t(s.width) * s.height;
  if (px != 0 && s.components > std::numeric_limits<std::uint64_t>::max() / px) return std::nullopt;
  if (s.data.size() != px * s.components) return std::nullopt;
  Dict d = dict;
  // These entries describe the old encoded bytes and would misdescribe the new ones.
  for (auto k : {"Filter", "DecodeParms", "Length", "DL"}) d.remove(k);
  if (s.one_bit) {
    if (s.components != 1) return std::nullopt;
    d.set("BitsPerComponent", Object(1));
    const std::size_t r = (std::size_t(s.width) + 7) / 8;
    Buffer rows(r * s.height, 0);
    // Undoes unpack_bits, with 128 as the threshold between black and white. Because the Decode
    // entry stays in the dictionary, an inverted image needs its bits flipped back: a sample of
    // 255 is written as 0, which [1 0] again shows as white.
    for (std::size_t y = 0; y < s.height; ++y)
      for (std::size_t x = 0; x < s.width; ++x)
        if ((s.data[y * s.width + x] >= 128) != s.inverted)
          rows[y * r + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    return Stream::flate(std::move(d), rows);
  }
  d.set("BitsPerComponent", Object(8));
  if (s.dct) {
    auto j = images::jpeg(s.data, s.components, s.width, s.height,
                          static_cast<std::uint8_t>(quality > 100 ? 100 : quality));
    if (!j) return std::nullopt;
    d.set("Filter", Object::name("DCTDecode"));
    return Stream::from_raw(std::move(d), std::move(*j));
  }
  return Stream::flate(std::move(d), s.data);
}

}  // namespace quarn_optimize::samples
