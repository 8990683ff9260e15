// Image extraction: finding the images of pages, deciding between handing
// out a stored JPEG and decoding, colour spaces and samples, and the
// conversion of every pixel to RGB for the PNG writer.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <unordered_set>

#include "extract_jpeg.hpp"
#include "extract_util.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_create::extract {

namespace {

const std::string kBudget = "more image decoding than one operation may do";

// The name comes straight from the document and may not be valid UTF-8, so it goes through lossy
// before it enters the message.
std::string unsupported(std::string_view name) { return fmt::format("{} images can't be exported yet", quarn_platform::utf8::lossy(name)); }

// Maps a colour space name, in its long or abbreviated form, to a space. CalGray and CalRGB are
// treated as their device counterparts, so their calibration has no effect on the output. An empty
// result means the name isn't one of these, and space() turns that into an error.
std::optional<Space> device_space(std::string_view name) {
  if (name == "DeviceGray" || name == "CalGray" || name == "G") return Gray{};
  if (name == "DeviceRGB" || name == "CalRGB" || name == "RGB") return Rgb{};
  if (name == "DeviceCMYK" || name == "CMYK") return Cmyk{};
  return std::nullopt;
}

// Accepts both the bare name and the array form, because space() uses this to look at a base
// colour space before it recurses into it.
bool names_indexed(const Object& object) {
  std::optional<std::string_view> name = object.as_name();
  if (!name)
    if (const auto* a = object.as_array(); a && !a->empty()) name = a->front().as_name();
  return name && (*name == "Indexed" || *name == "I");
}

// Every element a number, or none.
std::optional<std::vector<double>> numbers(const Document& document, const Object& value) {
  const auto* array = value.as_array();
  if (!array) return std::nullopt;
  std::vector<double> out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    auto v = document.resolve(element)->as_f64();
    // One bad element rejects the whole array, so callers never work with values that have shifted
    // position.
    if (!v) return std::nullopt;
    out.push_back(*v);
  }
  return out;
}

// Halves round away from zero, so 127.5 becomes 128. The clamp comes before the cast because
// converting a double that doesn't fit the target type is undefined.
std::uint8_t half_away(double v) {
  return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0));
}

// A sample of `bits` bits (high byte at 16) as a 0..255 component value.
struct ComponentTable {
  // There is an entry for each possible byte, so to_rgb can index with a sample without checking
  // it.
  std::array<std::uint8_t, 256> value{};
};

// Precomputes the mapping from sample to component once per image. With a /Decode pair the sample
// is interpolated between its two ends and invert is ignored. Without one it is stretched to
// 0..255: at 4 bits a sample of 10 gives 10 * 255 / 15 = 170, or 85 when inverted.
ComponentTable component_table(std::uint32_t bits, const std::optional<std::pair<double, double>>& pair,
                               bool invert) {
  ComponentTable t;
  // At 16 bits the samples hold just the high byte, so the maximum is capped at 255. Lower depths
  // give 1, 3 or 15.
  const unsigned maxval = (1u << std::min<std::uint32_t>(bits, 8)) - 1;
  for (unsigned s = 0; s < 256; ++s) {
    // Entries past the largest sample repeat its value.
    const unsigned raw = std::min(s, maxval);
    if (pair) {
      const double x = static_cast<double>(raw) / maxval;
      const double v = std::clamp((1 - x) * pair->first + x * pair->second, 0.0, 1.0) * 255.0;
      t.value[s] = half_away(v);
    } else {
      const unsigned v = raw * 255u / maxval;
      t.value[s] = static_cast<std::uint8_t>(invert ? 255u - v : v);
    }
  }
  return t;
}

// Multiplies the light left by each ink with the light left by black, in integers that truncate.
// With c = 51 and k = 102 the red is 204 * 153 / 255 = 122. The largest product, 255 * 255, fits
// easily in an unsigned.
void cmyk_to_rgb(unsigned c, unsigned m, unsigned y, unsigned k, std::uint8_t* out) {
  out[0] = static_cast<std::uint8_t>((255u - c) * (255u - k) / 255u);
  out[1] = static_cast<std::uint8_t>((255u - m) * (255u - k) / 255u);
  out[2] = static_cast<std::uint8_t>((255u - y) * (255u - k) / 255u);
}

// Every pixel as three bytes of RGB.
Buffer to_rgb(const Space& sp, const Samples& samples, std::size_t pixels,
              const std::optional<std::vector<std::pair<double, double>>>& pairs, bool invert) {
  // Reads pixels * n sample bytes without bounds checks, so the samples must have that length. In
  // image(), unpack and the size checks on JPEG and JPEG 2000 data establish it. When pairs are
  // given there must be one per component, which decode() ensures.
  const std::uint32_t n = components(sp);
  Buffer out;
  out.reserve(pixels * 3);
  out.resize(pixels * 3);
  const std::uint8_t* s = samples.bytes.data();
  // Indexed samples are table positions rather than intensities, so they must not be stretched to
  // 0..255 and take their own path, which ignores invert.
  if (const auto* ix = std::get_if<Indexed>(&sp)) {
    std::array<std::uint32_t, 256> index{};
    const unsigned maxval = (1u << std::min<std::uint32_t>(samples.bits, 8)) - 1;
    for (unsigned v = 0; v < 256; ++v) {
      const unsigned raw = std::min(v, maxval);
      if (pairs) {
        const double x = static_cast<double>(raw) / maxval;
        // Here /Decode yields an index instead of a 0..1 value. At 4 bits, [0 15] maps sample 10
        // to entry 10, while [15 0] maps it to entry 5. The result is clamped to hival.
        const double i = std::round((1 - x) * (*pairs)[0].first + x * (*pairs)[0].second);
        index[v] = static_cast<std::uint32_t>(std::clamp(i, 0.0, static_cast<double>(ix->hival)));
      } else {
        index[v] = std::min<unsigned>(raw, ix->hival);
      }
    }
    const Buffer& lut = ix->lookup;
    // The lookup table may be shorter than hival promises. Each branch checks that the whole entry
    // is present; a missing one becomes black for a grey or RGB base and white for a CMYK base.
    for (std::size_t p = 0; p < pixels; ++p) {
      const std::size_t i = index[s[p]];
      std::uint8_t* o = out.data() + p * 3;
      if (std::holds_alternative<Gray>(ix->base)) {
        o[0] = o[1] = o[2] = i < lut.size() ? lut[i] : 0;
      } else if (std::holds_alternative<Rgb>(ix->base)) {
        if (3 * i + 3 <= lut.size()) std::copy_n(lut.data() + 3 * i, 3, o);
        else o[0] = o[1] = o[2] = 0;
      } else {
        if (4 * i + 4 <= lut.size()) cmyk_to_rgb(lut[4 * i], lut[4 * i + 1], lut[4 * i + 2], lut[4 * i + 3], o);
        else o[0] = o[1] = o[2] = 255;
      }
    }
    return out;
  }
  std::vector<ComponentTable> tables;
  // Each component gets its own table because each may have its own /Decode pair.
  for (std::uint32_t k = 0; k < n; ++k)
    tables.push_back(component_table(samples.bits, pairs ? std::optional((*pairs)[k]) : std::nullopt, invert));
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint8_t* px = s + p * n;
    std::uint8_t* o = out.data() + p * 3;
    if (n == 1) {
      o[0] = o[1] = o[2] = tables[0].value[px[0]];
    } else if (n == 3) {
      for (int k = 0; k < 3; ++k) o[k] = tables[k].value[px[k]];
    } else {
      cmyk_to_rgb(tables[0].value[px[0]], tables[1].value[px[1]], tables[2].value[px[2]], tables[3].value[px[3]], o);
    }
  }
  return out;
}

// Copies the stored bytes unchanged. They form a JPEG file by themselves only if DCT is the sole
// filter, which is why image() turns away JPEG data wrapped in other filters first.
ImageFile raw_jpeg(const Stream& stream) {
  const auto span = stream.data.span();
  return ImageFile{"jpg", Buffer(span.begin(), span.end())};
}

// YCCK samples (after the decoder left them as stored) turned into CMYK.
void ycck_to_cmyk(Buffer& samples) {
  auto to_byte = [](float v) {
    const float r = std::round(v);
    return static_cast<std::uint8_t>(std::clamp(r, 0.0f, 255.0f));
  };
  // The first three bytes are converted to RGB and complemented to give C, M and Y; the fourth, K,
  // stays as it is. With y = 100 and both chroma bytes at 128, the three inks become 155. All
  // inputs of a pixel are read before the first is overwritten.
  for (std::size_t i = 0; i + 3 < samples.size(); i += 4) {
    const float y = samples[i], cb = samples[i + 1] - 128.0f, cr = samples[i + 2] - 128.0f;
    samples[i] = to_byte(255.0f - (y + 1.402f * cr));
    samples[i + 1] = to_byte(255.0f - (y - 0.344136f * cb - 0.714136f * cr));
    samples[i + 2] = to_byte(255.0f - (y + 1.772f * cb));
  }
}

}  // namespace

// ---- Small readers ----

std::optional<std::pair<std::uint32_t, std::uint32_t>> util::image_size(const Dict& dict) {
  // Yields nothing for a size that is absent, below 1 or above the pixel limit; image() reads the
  // entries again to tell these cases apart in its message.
  const auto w = dict.integer("Width"), h = dict.integer("Height");
  if (!w || !h || *w < 1 || *h < 1) return std::nullopt;
  // Each side is bounded before the two are multiplied, so huge dictionary values don't reach the
  // product and wrap it round.
  if (static_cast<std::uint64_t>(*w) > kMaxPixels || static_cast<std::uint64_t>(*h) > kMaxPixels) return std::nullopt;
  if (static_cast<std::uint64_t>(*w) * static_cast<std::uint64_t>(*h) > kMaxPixels) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(*w), static_cast<std::uint32_t>(*h)};
}

// Takes the cost from the budget before the work is done. A refusal also empties the budget, so
// later charges above zero fail too, and raises the refused counter. image() compares that counter
// to tell a mask the budget refused from one that is merely unreadable.
bool util::charge(quarn_cos::budget::ImageBudget& budget, std::uint64_t bytes) {
  if (bytes <= budget.remaining) {
    budget.remaining -= bytes;
    return true;
  }
  budget.remaining = 0;
  ++budget.refused;
  return false;
}

// A missing entry and a value that isn't a boolean both count as false.
bool util::is_true(const Document& document, const Object* value) {
  if (!value) return false;
  const auto b = document.resolve(*value)->as_bool();
  return b && *b;
}

std::uint32_t components(const BaseSpace& space) {
  return std::holds_alternative<Gray>(space) ? 1 : std::holds_alternative<Rgb>(space) ? 3 : 4;
}

// Counts components per stored sample, so Indexed is 1 whatever its base is.
std::uint32_t components(const Space& space) {
  if (std::holds_alternative<Gray>(space) || std::holds_alternative<Indexed>(space)) return 1;
  return std::holds_alternative<Rgb>(space) ? 3 : 4;
}

bool is_cmyk(const Space& space) { return std::holds_alternative<Cmyk>(space); }

// Keeps the order in which the filters are applied when decoding, so the last name describes the
// innermost image format. Array elements that aren't names are skipped, and no /Filter gives an
// empty list.
std::vector<std::string> filters(const Dict& dict) {
  std::vector<std::string> out;
  const Object* f = dict.get("Filter");
  if (!f) return out;
  if (auto n = f->as_name()) {
    out.emplace_back(*n);
  } else if (const auto* a = f->as_array()) {
    for (const auto& e : *a)
      if (auto n = e.as_name()) out.emplace_back(*n);
  }
  return out;
}

// ---- Colour spaces ----

std::expected<Space, std::string> space(const Document& document, const Object* entry) {
  // The Indexed branch also gets here when its array has no base element, since it passes a null
  // pointer in that case.
  if (!entry) return std::unexpected(std::string("the image has no colour space"));
  const auto resolved = document.resolve(*entry);
  if (auto name = resolved->as_name()) {
    if (auto s = device_space(*name)) return *s;
    return std::unexpected(unsupported(*name));
  }
  const auto* array = resolved->as_array();
  if (!array || array->empty() || !array->front().as_name())
    return std::unexpected(std::string("a damaged colour space"));
  const std::string_view family = *array->front().as_name();
  if (family == "CalGray") return Gray{};
  if (family == "CalRGB") return Rgb{};
  if (family == "ICCBased") {
    if (array->size() < 2) return std::unexpected(std::string("a damaged ICC colour space"));
    const auto profile = document.resolve((*array)[1]);
    const auto* stream = profile->as_stream();
    if (!stream) return std::unexpected(std::string("a damaged ICC colour space"));
    // The component count alone picks the space. The profile itself isn't applied, so ICC colours
    // are treated as device colours.
    const auto n = stream->dict.integer("N");
    if (n && *n == 1) return Gray{};
    if (n && *n == 3) return Rgb{};
    if (n && *n == 4) return Cmyk{};
    return std::unexpected(std::string("an ICC colour space with an unusual number of components"));
  }
  if (family == "Indexed" || family == "I") {
    // This check has to come before the recursive call. It limits the recursion to one level, so
    // an Indexed array that names itself as its base ends in an error instead of recursing
    // forever.
    if (array->size() >= 2 && names_indexed(*document.resolve((*array)[1])))
      return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
    auto base = space(document, array->size() >= 2 ? &(*array)[1] : nullptr);
    if (!base) return std::unexpected(base.error());
    Indexed ix;
    if (std::holds_alternative<Gray>(*base)) ix.base = Gray{};
    else if (std::holds_alternative<Rgb>(*base)) ix.base = Rgb{};
    else if (std::holds_alternative<Cmyk>(*base)) ix.base = Cmyk{};
    else return std::unexpected(std::string("nested indexed colour spaces aren't valid"));
    std::optional<std::int64_t> hival;
    if (array->size() >= 3) {
      const auto h = document.resolve((*array)[2]);
      // Only an integer object is accepted; a real number such as 15.0 leaves hival unset and
      // fails the range check below.
      if (h->kind() == Object::Kind::Integer) hival = h->as_int();
    }
    if (!hival || *hival < 0 || *hival > 255)
      return std::unexpected(std::string("an indexed colour space with an invalid hival"));
    ix.hival = static_cast<std::uint8_t>(*hival);
    if (array->size() < 4) return std::unexpected(std::string("an indexed colour space without a lookup table"));
    const auto table = document.resolve((*array)[3]);
    // The table may be a string or a stream. Its length isn't compared with hival here, because
    // to_rgb supplies a colour for entries that are missing.
    if (const auto* s = table->as_string()) {
      ix.lookup.assign(s->bytes.begin(), s->bytes.end());
    } else if (const auto* st = table->as_stream()) {
      auto data = document.with_direct_parms(*st).decoded_within(65'536);
      if (!data || data->size() > 65'536)
        return std::unexpected(std::string("an indexed colour space with an oversized or damaged lookup table"));
      ix.lookup = std::move(*data);
    } else {
      return std::unexpected(std::string("an indexed colour space without a lookup table"));
    }
    return ix;
  }
  return std::unexpected(unsupported(family));
}

// ---- Samples ----

std::expected<Buffer, std::string> decoded(const Document& document, const Stream& stream,
                                           quarn_cos::budget::ImageBudget& budget) {
  auto r = budget.decode(document, stream, kMaxDecoded);
  if (!r) return std::unexpected(r.error().message());
  return std::move(*r);
}

std::optional<Samples> unpack(std::span<const std::uint8_t> data, std::uint32_t width, std::uint32_t height,
                              std::uint32_t components, std::uint32_t bits) {
  // The arithmetic is 64-bit because width times components times bits can exceed 32 bits.
  const std::uint64_t per_row = std::uint64_t{width} * components;
  // Rows start on a byte boundary, so the length is rounded up. Ten one-bit samples take (10 + 7)
  // / 8 = 2 bytes, and the last six bits are padding that is never read.
  const std::uint64_t row_len = (per_row * bits + 7) / 8;
  if (row_len == 0 || height == 0) return Samples{{}, bits};
  // Dividing the data size avoids a product of row length and height that could overflow. Surplus
  // data after the last row is accepted and ignored.
  if (data.size() / row_len < height) return std::nullopt;
  Samples out;
  out.bits = bits;
  out.bytes.resize(per_row * height);
  std::uint8_t* o = out.bytes.data();
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + row_len * y;
    switch (bits) {
      case 16:
        // Keeps the high byte of each big-endian sample. out.bits stays 16, which tells image() to
        // reduce colour key bounds in the same way.
        for (std::uint64_t i = 0; i < per_row; ++i) *o++ = row[2 * i];
        break;
      case 8:
        o = std::copy_n(row, per_row, o);
        break;
      default: {
        // Handles 1, 2 and 4 bits; other depths would break the division or the shift, so callers
        // must check first.
        const unsigned per_byte = 8 / bits, mask = (1u << bits) - 1;
        for (std::uint64_t i = 0; i < per_row; ++i) {
          // Samples are packed from the high bits down. At 4 bits the first sample of a byte has
          // shift 4 and the second has shift 0.
          const unsigned shift = 8 - bits * (1 + i % per_byte);
          *o++ = static_cast<std::uint8_t>((row[i / per_byte] >> shift) & mask);
        }
      }
    }
  }
  return out;
}

// Returns one pair per component or nothing at all. A wrong count or an infinite or NaN value
// discards the whole entry, and to_rgb then uses the default mapping.
std::optional<std::vector<std::pair<double, double>>> decode(const Document& document, const Dict& dict,
                                                             std::uint32_t components) {
  const Object* entry = dict.get("Decode");
  if (!entry) return std::nullopt;
  auto values = numbers(document, *document.resolve(*entry));
  if (!values || values->size() != 2 * std::size_t{components}) return std::nullopt;
  std::vector<std::pair<double, double>> out;
  for (std::size_t i = 0; i < values->size(); i += 2) {
    if (!std::isfinite((*values)[i]) || !std::isfinite((*values)[i + 1])) return std::nullopt;
    out.emplace_back((*values)[i], (*values)[i + 1]);
  }
  return out;
}

// ---- One image ----

std::expected<ImageFile, std::string> image(const Document& document, const Stream& stream,
                                            quarn_cos::budget::ImageBudget& budget) {
  const Dict& dict = stream.dict;
  // The last filter selects the path: Jpeg may be handed out as stored, Jpx has its own decoder,
  // and Plain data is run through its filters and unpacked.
  enum class Kind { Plain, Jpeg, Jpx };
  Kind kind = Kind::Plain;
  const auto names = filters(dict);
  if (!names.empty()) {
    const std::string& last = names.back();
    if (last == "DCTDecode" || last == "DCT") {
      if (names.size() > 1) return std::unexpected(std::string("JPEG images inside other filters can't be exported yet"));
      kind = Kind::Jpeg;
    } else if (last == "JPXDecode") {
      if (names.size() > 1)
        return std::unexpected(std::string("JPEG 2000 images inside other filters can't be exported yet"));
      kind = Kind::Jpx;
    }
  }

  const auto size = util::image_size(dict);
  if (!size) {
    // A JPEG carries its own dimensions, so it can still be exported when the dictionary's size is
    // missing or over the limit. The other kinds can't be laid out without one.
    if (kind == Kind::Jpeg) return raw_jpeg(stream);
    const auto w = dict.integer("Width"), h = dict.integer("Height");
    if (!w || !h || *w < 1 || *h < 1) return std::unexpected(std::string("the image has no size"));
    return std::unexpected(fmt::format("{} × {} is too large to export", *w, *h));
  }
  const auto [width, height] = *size;
  const std::size_t pixels = std::size_t{width} * height;

  // Masks: a soft mask wins over a stencil /Mask; a mask that cannot be
  // read is left out unless the budget refused it.
  const bool stencil = util::is_true(document, dict.get("ImageMask"));
  std::optional<Buffer> mask_alpha;
  std::optional<std::vector<std::pair<std::uint32_t, std::uint32_t>>> key;
  if (!stencil) {
    // Remembers the count before the masks are read. Without it a mask dropped for lack of budget
    // would look like a damaged one, and the image would come out opaque without any error.
    const std::uint64_t refused = budget.refused;
    if (auto ref = dict.reference("SMask")) {
      const auto obj = document.get(*ref);
      if (const auto* s = obj->as_stream()) mask_alpha = gray_plane(document, *s, width, height, budget);
    }
    if (!mask_alpha) {
      if (auto ref = dict.reference("Mask")) {
        const auto obj = document.get(*ref);
        if (const auto* s = obj->as_stream()) {
          mask_alpha = gray_plane(document, *s, width, height, budget);
          if (mask_alpha)
            for (auto& v : *mask_alpha) v = static_cast<std::uint8_t>(255 - v);
        }
      }
    }
    if (budget.refused > refused) return std::unexpected(kBudget);
    if (const Object* m = dict.get("Mask")) {
      // A /Mask array holds a low and high bound per component. An empty list, an odd count or a
      // non-number means no colour key.
      if (auto values = numbers(document, *document.resolve(*m)); values && !values->empty() && values->size() % 2 == 0) {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
        for (std::size_t i = 0; i < values->size(); i += 2) {
          // Makes the conversion to an integer well defined for all input: NaN and -3 become 0,
          // 12.9 becomes 12, and anything larger than 16 bits becomes 65535.
          auto bound = [](double v) {
            if (std::isnan(v)) return std::uint32_t{0};
            return static_cast<std::uint32_t>(std::clamp(v, 0.0, 65535.0));
          };
          ranges.emplace_back(bound((*values)[i]), bound((*values)[i + 1]));
        }
        key = std::move(ranges);
      }
    }
  }

  // Stencil masks and JPEG images only learn the direction of /Decode.
  bool descends = false;
  if (stencil || kind == Kind::Jpeg) {
    if (const Object* d = dict.get("Decode")) {
      const auto resolved = document.resolve(*d);
      if (const auto* a = resolved->as_array(); a && a->size() >= 2) {
        const auto d0 = document.resolve((*a)[0])->as_f64(), d1 = document.resolve((*a)[1])->as_f64();
        if (d0 && d1 && std::isfinite(*d0) && std::isfinite(*d1)) descends = *d1 < *d0;
      }
    }
  }
  // Without /Decode a stencil is inverted, so sample 0 becomes 255 and sample 1 becomes 0; a
  // descending /Decode cancels that. For a JPEG the descending /Decode is itself what inverts.
  // Plain and JPEG 2000 images that aren't stencils always get false and use their /Decode pairs
  // instead.
  const bool invert = stencil != descends;

  // A failure is kept rather than returned at once, since a JPEG may pass as stored without a
  // known space and JPEG 2000 data may supply its own.
  std::expected<Space, std::string> declared = stencil ? std::expected<Space, std::string>(Gray{})
                                                       : space(document, dict.get("ColorSpace"));
  const bool cmyk = declared && is_cmyk(*declared);
  // A JPEG passes through as stored unless a mask must be applied or its
  // samples need computing: CMYK without a descending /Decode is converted,
  // and grey or RGB with one is decoded and inverted (the file as stored
  // would show the negative of what the page shows). CMYK with a
  // descending /Decode is the usual inverted-ink CMYK and passes.
  const bool grey_or_rgb =
      declared && (std::holds_alternative<Gray>(*declared) || std::holds_alternative<Rgb>(*declared));
  const bool jpeg_as_stored = cmyk ? descends : !(grey_or_rgb && descends);
  if (kind == Kind::Jpeg && !mask_alpha && !key && jpeg_as_stored) return raw_jpeg(stream);
  if (!declared && kind != Kind::Jpx) return std::unexpected(declared.error());

  // The grey is a placeholder for JPEG 2000 data without a usable declared space; it is replaced
  // once the data has been read.
  Space sp = declared ? *declared : Space(Gray{});
  Samples samples;
  std::optional<Buffer> jpx_alpha;
  if (kind == Kind::Jpeg) {
    const std::uint32_t comps = components(sp);
    // Charges four times the compressed size plus twice the decoded size before decoding starts. A
    // 500,000-byte RGB JPEG of 1000 by 1000 pixels costs 2,000,000 + 6,000,000 = 8,000,000. The
    // saturating helpers keep a huge size from wrapping to a small price.
    const std::uint64_t price =
        util::sat_add(util::sat_mul(4, stream.data.size()), util::sat_mul(2, util::sat_mul(pixels, comps)));
    if (!util::charge(budget, price)) return std::unexpected(kBudget);
    const auto raw = stream.data.span();
    if (std::holds_alternative<Cmyk>(sp)) {
      // The header is checked before the costly full decode. If it disagrees with the dictionary,
      // or decoding fails, the stored file is returned without its mask rather than an error.
      const auto head = jpeg::header(raw);
      if (!head || head->components != 4 ||
          (head->transform != jpeg::Transform::Ycck && head->transform != jpeg::Transform::Cmyk) ||
          head->width != width || head->height != height)
        return raw_jpeg(stream);
      auto img = jpeg::decode(raw, true);
      if (!img || img->components != 4 || img->width != width || img->height != height) return raw_jpeg(stream);
      if (head->transform == jpeg::Transform::Ycck) ycck_to_cmyk(img->samples);
      samples.bytes = std::move(img->samples);
    } else if (std::holds_alternative<Gray>(sp) || std::holds_alternative<Rgb>(sp)) {
      auto img = jpeg_of_size(raw, width, height);
      if (!img) return raw_jpeg(stream);
      // Converts to the declared space rather than the one inside the JPEG, so the samples per
      // pixel match components(sp).
      samples.bytes = std::holds_alternative<Gray>(sp) ? jpeg::to_gray(*img) : jpeg::to_rgb(*img);
    } else {
      return raw_jpeg(stream);
    }
    samples.bits = 8;
  } else if (kind == Kind::Jpx) {
    auto j = jpx(stream.data.span(), width, height, dict.contains("ColorSpace"), budget);
    if (!j) return std::unexpected(j.error());
    if (!declared) {
      if (!j->space) return std::unexpected(declared.error());
      sp = *j->space;
    }
    // Must follow the choice of sp, because the expected length depends on its component count.
    // to_rgb relies on this length.
    if (j->samples.size() != pixels * components(sp))
      return std::unexpected(std::string("the JPEG 2000 image doesn't match its dictionary's size or colour space"));
    samples.bytes = std::move(j->samples);
    samples.bits = 8;
    jpx_alpha = std::move(j->alpha);
  } else {
    // Eight bits is the default when /BitsPerComponent is absent. A stencil is read at one bit
    // whatever the dictionary says.
    std::uint32_t bits = 8;
    if (stencil) {
      bits = 1;
    } else if (auto b = dict.integer("BitsPerComponent")) {
      if (*b != 1 && *b != 2 && *b != 4 && *b != 8 && *b != 16)
        return std::unexpected(fmt::format("{} bits per component isn't supported", *b));
      bits = static_cast<std::uint32_t>(*b);
    }
    auto data = decoded(document, stream, budget);
    if (!data) return std::unexpected(data.error());
    auto unpacked = unpack(*data, width, height, components(sp), bits);
    if (!unpacked) return std::unexpected(std::string("the image data is shorter than its size says"));
    samples = std::move(*unpacked);
  }

  const std::uint32_t comps = components(sp);
  std::optional<Buffer> alpha = std::move(mask_alpha);
  // Transparency has an order of preference: a mask from the dictionary, then alpha from the JPEG
  // 2000 data, then the colour key.
  if (!alpha && jpx_alpha) alpha = std::move(jpx_alpha);
  // The key is compared with samples as stored, before /Decode or colour conversion. A key whose
  // number of ranges differs from the component count is ignored.
  if (!alpha && key && key->size() == comps) {
    const bool wide = samples.bits == 16;
    Buffer a(pixels);
    for (std::size_t p = 0; p < pixels; ++p) {
      bool inside = true;
      for (std::uint32_t k = 0; k < comps && inside; ++k) {
        std::uint32_t lo = (*key)[k].first, hi = (*key)[k].second;
        // Samples were cut to their high byte, so the bounds are too: 0x1200..0x12FF becomes
        // 0x12..0x12.
        if (wide) lo >>= 8, hi >>= 8;
        const std::uint32_t s = samples.bytes[p * comps + k];
        inside = lo <= s && s <= hi;
      }
      // A pixel turns transparent only when every component lies within its range, bounds
      // included.
      a[p] = inside ? 0 : 255;
    }
    alpha = std::move(a);
  }
  // Reached when a colour key forced the decode but then didn't fit the component count. With
  // nothing to apply, the stored file is the better result.
  if (kind == Kind::Jpeg && !alpha && jpeg_as_stored) return raw_jpeg(stream);

  std::optional<std::vector<std::pair<double, double>>> pairs;
  // Waits until comps is final, since the pair count must match it. Stencils and JPEG images leave
  // pairs empty and rely on invert.
  if (!stencil && kind != Kind::Jpeg) pairs = decode(document, dict, comps);
  Buffer rgb = to_rgb(sp, samples, pixels, pairs, invert);

  if (alpha) {
    // /Matte names the colour the image was blended with in advance, which has to be taken out
    // again to recover the true colours. This works on RGB, so a grey value is repeated three
    // times. It is applied for grey and RGB images with a matching count; other spaces skip it.
    std::optional<Buffer> matte;
    if (auto ref = dict.reference("SMask")) {
      const auto obj = document.get(*ref);
      if (const auto* s = obj->as_stream()) {
        if (const Object* m = s->dict.get("Matte")) {
          if (auto values = numbers(document, *document.resolve(*m))) {
            Buffer bytes;
            for (double v : *values) bytes.push_back(util::round_unit(std::isnan(v) ? 0.0 : v));
            if (std::holds_alternative<Gray>(sp) && bytes.size() == 1) matte = Buffer{bytes[0], bytes[0], bytes[0]};
            else if (std::holds_alternative<Rgb>(sp) && bytes.size() == 3) matte = std::move(bytes);
          }
        }
      }
    }
    if (matte) unpremultiply(rgb, *alpha, *matte);
  }

  auto file = alpha ? png(width, height, rgb, std::span<const std::uint8_t>(*alpha)) : png(width, height, rgb, std::nullopt);
  if (!file) return std::unexpected(file.error());
  return ImageFile{"png", std::move(*file)};
}

// ---- By reference ----

std::expected<ImageFile, std::string> image_file_within(const Document& document, ObjRef object,
                                                        quarn_cos::budget::ImageBudget& budget) {
  const auto obj = document.get(object);
  const auto* stream = obj->as_stream();
  // A missing /Subtype fails this comparison as well, so objects that aren't declared as images
  // never reach the decoder.
  if (!stream || stream->dict.name("Subtype") != std::optional<std::string_view>("Image"))
    return std::unexpected(std::string("not an image"));
  return image(document, *stream, budget);
}

std::expected<ImageFile, std::string> image_file(const Document& document, ObjRef object) {
  // Each call starts with a new budget. Callers exporting several images under one limit use
  // image_file_within and pass their own.
  auto budget = quarn_cos::budget::ImageBudget::new_(document);
  return image_file_within(document, object, budget);
}

// ---- Pages ----

void collect(const Document& document, const Dict& resources, std::uint32_t depth,
             std::unordered_set<ObjRef>& forms_seen, std::vector<ObjRef>& found) {
  if (depth > kMaxFormDepth) return;
  const auto xobjects = quarn_cos::held::dict_entry(document, resources, "XObject");
  if (!xobjects) return;
  for (const auto& [key, value] : *xobjects) {
    const auto ref = value.as_ref();
    // Images are reported by reference, so entries that aren't references are passed over.
    if (!ref) continue;
    const auto obj = document.get(*ref);
    const auto* stream = obj->as_stream();
    if (!stream) continue;
    const auto subtype = stream->dict.name("Subtype");
    if (!subtype) continue;
    if (*subtype == "Image") {
      // The form is recorded before it is searched, so forms that contain each other don't loop
      // and a shared form is searched once. The depth limit also bounds the recursion for long
      // chains of distinct forms.
      found.push_back(*ref);
    } else if (*subtype == "Form" && forms_seen.insert(*ref).second) {
      // A form is searched through its own resources only; it does not
      // inherit the page's.
      if (const auto inner = quarn_cos::held::dict_entry(document, stream->dict, "Resources"))
        collect(document, *inner, depth + 1, forms_seen, found);
    }
  }
}

ImageExport extract_images(const Document& document, std::span<const std::uint32_t> pages, std::uint32_t min_side) {
  // One budget serves the whole export, so costly images early on leave less for later ones.
  auto budget = quarn_cos::budget::ImageBudget::new_(document);
  const auto all = quarn_model::pages(document);
  // Output may reach 2 GiB or twice the source size, whichever is larger: a 3 GiB document gets 6
  // GiB.
  const std::uint64_t limit =
      std::max<std::uint64_t>(2'147'483'648ull, util::sat_mul(2, document.source_bytes().size()));
  std::unordered_set<ObjRef> seen;
  std::uint64_t total = 0;
  ImageExport result;
  for (const std::uint32_t index : pages) {
    // Indexes count from zero, and those past the last page are skipped without an entry in
    // failed.
    if (index >= all.size()) continue;
    const auto resources = quarn_cos::held::dict_entry(document, all[index].dict, "Resources");
    if (!resources) continue;
    // A new set for each page, because a form shared by two pages must be searched for both.
    // Repeated images are caught by seen, which spans all pages.
    std::unordered_set<ObjRef> forms;
    std::vector<ObjRef> found;
    collect(document, *resources, 0, forms, found);
    for (const ObjRef ref : found) {
      // An image used on several pages is reported once, under the first requested page that shows
      // it. It is marked before decoding, so a failed image isn't tried again either.
      if (!seen.insert(ref).second) continue;
      const auto obj = document.get(ref);
      const auto* stream = obj->as_stream();
      if (!stream) continue;
      const auto w = stream->dict.integer("Width"), h = stream->dict.integer("Height");
      if (!w || !h || *w < 1 || *h < 1) continue;
      // The shorter side counts: with min_side at 40, an image of 30 by 500 is left out, and not
      // listed as a failure.
      if (static_cast<std::uint64_t>(std::min(*w, *h)) < min_side) continue;
      // Checked before each image, so the last one accepted may carry the total past the limit.
      // From then on every further candidate is recorded as failed.
      if (total >= limit) {
        result.failed.push_back({index, ref, "more images than one export can hold"});
        continue;
      }
      auto file = image(document, *stream, budget);
      if (!file) {
        result.failed.push_back({index, ref, std::move(file.error())});
        continue;
      }
      // The size has to be read here, before the bytes are moved into the result.
      total = util::sat_add(total, file->bytes.size());
      // A JPEG can be passed through with a declared size beyond the pixel limit, so the values
      // may not fit 32 bits. They are capped instead of wrapping; both are already known to be at
      // least 1.
      auto clamp32 = [](std::int64_t v) {
        return static_cast<std::uint32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::uint32_t>::max()));
      };
      result.images.push_back({std::move(file->bytes), std::move(file->extension), index, ref, clamp32(*w), clamp32(*h)});
    }
  }
  return result;
}

}  // namespace quarn_create::extract
