/*
 * Produces new pixel data and streams for images, and answers questions about their dictionaries.
 * It resizes samples, packs two-valued images to one bit per pixel, wraps samples as JPEG or
 * Flate, and moves a batch of JBIG2 images onto one shared globals stream. Where a case cannot be
 * decided or handled, the functions return none, false or a matching enum value, and the caller is
 * left to keep what it has. Only share changes the document; the others read it at most.
 */
#include <algorithm>
#include <cmath>
#include <limits>

#include "images_util.hpp"
#include "quarn_cos/decode_parms.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_optimize/recompress.hpp"

namespace quarn_optimize::images {

using namespace util;

namespace {

// Cubic weight for a sample at distance x: 1 at 0, 0 at 1 and from 2 onwards, and slightly
// negative in between, such as -0.0625 at 1.5. Because whole distances other than 0 weigh nothing,
// a pass that keeps the size reproduces its input.
float catmull_rom(float x) {
  x = std::fabs(x);
  if (x < 1.0f) return (9.0f * x * x * x - 15.0f * x * x + 6.0f) / 6.0f;
  if (x < 2.0f) return (-3.0f * x * x * x + 15.0f * x * x - 24.0f * x + 12.0f) / 6.0f;
  return 0.0f;
}

// The weights for one output sample: w[k] applies to input sample start + k.
struct Taps {
  std::size_t start = 0;
  std::vector<float> w;
};

// Computes the weights for turning n samples into m; both must be nonzero. When shrinking, the
// kernel is widened by the ratio so that no input is skipped. For n = 4 and m = 2, output 0 has
// its centre at c = 1 with s = 2, and its range -3 to 5 is cut to 0 to 4, so all four inputs
// contribute.
std::vector<Taps> taps(std::uint32_t n, std::uint32_t m) {
  std::vector<Taps> out(m);
  const float ratio = float(n) / float(m);
  const float s = std::max(ratio, 1.0f);
  for (std::uint32_t o = 0; o < m; ++o) {
    const float c = (float(o) + 0.5f) * ratio;
    auto lo = static_cast<std::int64_t>(std::floor(c - 2 * s));
    lo = std::clamp<std::int64_t>(lo, 0, std::int64_t(n) - 1);
    auto hi = static_cast<std::int64_t>(std::ceil(c + 2 * s));
    // The lower bound of lo + 1 guarantees at least one weight.
    hi = std::clamp<std::int64_t>(hi, lo + 1, n);
    Taps t;
    t.start = std::size_t(lo);
    float sum = 0;
    for (std::int64_t i = lo; i < hi; ++i) {
      // c is measured from the image edge, where sample i has its centre at i + 0.5, hence the
      // shift by half.
      float w = catmull_rom((float(i) - (c - 0.5f)) / s);
      t.w.push_back(w);
      sum += w;
    }
    // At the borders part of the kernel is cut off. Scaling the weights to a sum of 1 keeps the
    // brightness there the same as elsewhere.
    if (sum != 0)
      for (auto& w : t.w) w /= sum;
    out[o] = std::move(t);
  }
  return out;
}

// One resize: vertical pass to the new height in floats, then horizontal.
Buffer resize(std::span<const std::uint8_t> in, std::size_t comps, std::uint32_t w, std::uint32_t h,
              std::uint32_t nw, std::uint32_t nh) {
  // Starts at zero because the rows are summed into it. Values stay unrounded and may leave 0 to
  // 255 until the second pass is done.
  std::vector<float> mid(std::size_t(w) * nh * comps);
  auto vt = taps(h, nh);
  const std::size_t stride = std::size_t(w) * comps;
  for (std::uint32_t y = 0; y < nh; ++y) {
    float* dst = mid.data() + y * stride;
    for (std::size_t k = 0; k < vt[y].w.size(); ++k) {
      const std::uint8_t* src = in.data() + (vt[y].start + k) * stride;
      const float wt = vt[y].w[k];
      for (std::size_t i = 0; i < stride; ++i) dst[i] += wt * float(src[i]);
    }
  }
  Buffer out(std::size_t(nw) * nh * comps);
  auto ht = taps(w, nw);
  for (std::uint32_t y = 0; y < nh; ++y) {
    const float* row = mid.data() + y * stride;
    std::uint8_t* dst = out.data() + std::size_t(y) * nw * comps;
    for (std::uint32_t x = 0; x < nw; ++x) {
      for (std::size_t ch = 0; ch < comps; ++ch) {
        float acc = 0;
        for (std::size_t k = 0; k < ht[x].w.size(); ++k)
          acc += ht[x].w[k] * row[(ht[x].start + k) * comps + ch];
        // Negative weights can push a sum past either end, and converting such a float to a byte
        // would be undefined.
        dst[x * comps + ch] = static_cast<std::uint8_t>(std::clamp(std::round(acc), 0.0f, 255.0f));
      }
    }
  }
  return out;
}

}  // namespace

std::optional<Buffer> resample(std::span<const std::uint8_t> samples, std::size_t components,
                               std::uint32_t width, std::uint32_t height, std::uint32_t new_width,
                               std::uint32_t new_height) {
  // Any count other than 1 is treated as 3, so the size check below is made for three bytes per
  // pixel.
  const std::size_t comps = components == 1 ? 1 : 3;
  const std::uint64_t need = sat_mul(sat_mul(comps, width), height);
  if (samples.size() < need) return std::nullopt;
  if (samples.empty() && width != 0 && height != 0) return std::nullopt;
  // Samples beyond the needed size are cut off. This precedes the zero check, so an empty image
  // kept at its size gives an empty buffer, not none.
  if (width == new_width && height == new_height) return Buffer(samples.begin(), samples.begin() + need);
  if (width == 0 || height == 0 || new_width == 0 || new_height == 0) return std::nullopt;
  // A request to enlarge (a target resolution above the source's) must not
  // build an image larger than any the optimiser would decode.
  if (sat_mul(new_width, new_height) > kMaxPixels) return std::nullopt;
  // resize goes vertical first, through an image of width by new_height. If that is over 1.25
  // times the larger of source and result, the width is changed first instead. From 1000x100 to
  // 100x1000 the middle image would have 1000000 pixels against 100000, so the first call goes to
  // 100x100.
  const std::uint64_t lhs = sat_mul(sat_mul(4, width), new_height);
  const std::uint64_t rhs = sat_mul(5, std::max(sat_mul(width, height), sat_mul(new_width, new_height)));
  if (lhs > rhs) {
    Buffer first = resize(samples, comps, width, height, new_width, height);
    return resize(first, comps, new_width, height, new_width, new_height);
  }
  return resize(samples, comps, width, height, new_width, new_height);
}

// Gives the brightness of one palette entry on a scale of 0 to 255000, the same for grey and RGB
// because the three factors add up to 1000. Pure red gives 299 * 255 = 76245. Only DeviceRGB and
// DeviceGray bases are handled.
std::optional<std::uint32_t> lightness(const Document& document, const Object& indexed, std::int64_t index) {
  const auto arr_obj = document.resolve(indexed);
  const auto* arr = arr_obj->as_array();
  if (!arr || arr->size() < 2) return std::nullopt;
  auto base = document.resolve((*arr)[1]);
  // A base written as a one-element array, such as [/DeviceRGB], is unwrapped.
  if (const auto* one = base->as_array(); one && one->size() == 1) base = document.resolve((*one)[0]);
  std::size_t comps = 0;
  if (base->as_name() == "DeviceRGB")
    comps = 3;
  else if (base->as_name() == "DeviceGray")
    comps = 1;
  else
    return std::nullopt;
  if (arr->size() < 4) return std::nullopt;
  auto lookup = document.resolve((*arr)[3]);
  Buffer table;
  if (const auto* s = lookup->as_stream()) {
    if (s->data.size() > 16384) return std::nullopt;
    auto d = document.with_direct_parms(*s).decoded_within(4096);
    if (!d || d->size() > 4096) return std::nullopt;
    table = std::move(*d);
  } else if (const auto* str = lookup->as_string()) {
    if (str->bytes.size() > 4096) return std::nullopt;
    table.assign(str->bytes.begin(), str->bytes.end());
  } else {
    return std::nullopt;
  }
  if (index < 0) return std::nullopt;
  const std::uint64_t at = std::uint64_t(index) * comps;
  // The whole entry must lie inside the table: index 2 in RGB reads bytes 6 to 8 and needs at
  // least 9.
  if (at + comps > table.size()) return std::nullopt;
  if (comps == 1) return 1000u * table[at];
  return 299u * table[at] + 587u * table[at + 1] + 114u * table[at + 2];
}

// Tells whether sample value 1 is the darker of the two in a one-bit image, or none if that cannot
// be settled. d0 and d1 are what samples 0 and 1 decode to. On DeviceGray, /Decode [1 0] maps 1 to
// black and gives true; the default gives false.
std::optional<bool> dark_is_one(const Document& document, const Dict& image) {
  double d0 = 0, d1 = 1;
  if (const Object* dec = image.get("Decode")) {
    auto r = document.resolve(*dec);
    const auto* arr = r->as_array();
    if (!arr || arr->size() != 2) return std::nullopt;
    auto a = num_of(*document.resolve((*arr)[0]));
    auto b = num_of(*document.resolve((*arr)[1]));
    if (!a || !b || !std::isfinite(*a) || !std::isfinite(*b) || *a == *b) return std::nullopt;
    d0 = *a;
    d1 = *b;
  }
  // A stencil mask paints where the decoded value is 0, so the painted value counts as the dark
  // one.
  if (const Object* m = image.get("ImageMask"); m && m->as_bool() == true) return d1 < d0;
  // An array here lists sample values to be treated as transparent, so dark and light alone do not
  // describe the image.
  if (const Object* m = image.get("Mask"); m && document.resolve(*m)->as_array()) return std::nullopt;
  const Object* cs_obj = image.get("ColorSpace");
  if (!cs_obj) return std::nullopt;
  auto cs = document.resolve(*cs_obj);
  if (auto n = cs->as_name()) {
    if (*n == "G" || *n == "DeviceGray") return d1 < d0;
    return std::nullopt;
  }
  const auto* arr = cs->as_array();
  if (arr && arr->size() >= 3 && !arr->empty() && document.resolve((*arr)[0])->as_name() == "Indexed") {
    auto hival = document.resolve((*arr)[2]);
    if (hival->kind() != Object::Kind::Integer) return std::nullopt;
    std::int64_t hv = *hival->as_int();
    if (hv < 0 || hv > 255) return std::nullopt;
    // For a palette the decoded values are indexes. With a hival of 0 both land on entry 0, the
    // brightnesses are equal, and the answer is none.
    auto idx = [&](double d) { return std::clamp<std::int64_t>(std::int64_t(std::round(d)), 0, hv); };
    auto l0 = lightness(document, *cs, idx(d0));
    auto l1 = lightness(document, *cs, idx(d1));
    if (!l0 || !l1 || *l0 == *l1) return std::nullopt;
    return *l1 < *l0;
  }
  return std::nullopt;
}

// Tells whether each pixel is a single sample. Indexed counts, since a pixel is then one index
// whatever its base. Unrecognised spaces give false.
bool one_component(const Document& document, const Object& color_space) {
  auto cs = document.resolve(color_space);
  if (auto n = cs->as_name()) return *n == "G" || *n == "DeviceGray";
  const auto* arr = cs->as_array();
  if (!arr || arr->empty()) return false;
  const auto first_object = document.resolve((*arr)[0]);
  auto first = first_object->as_name();
  if (!first) return false;
  if (*first == "I" || *first == "Indexed" || *first == "CalGray" || *first == "Separation") return true;
  if (*first == "DeviceN" && arr->size() >= 2) {
    const auto names = document.resolve((*arr)[1]);
    return names->as_array() && names->as_array()->size() == 1;
  }
  if (*first == "ICCBased" && arr->size() >= 2) {
    const auto profile = document.resolve((*arr)[1]);
    if (const auto* s = profile->as_stream()) return s->dict.integer("N") == 1;
  }
  return false;
}

namespace one_bit {

// The classifiers map a pixel to a 0 bit (Leave) or a 1 bit (Set). Any other value is Fail, which
// makes packed_rows give up on the whole image, so no shade is ever rounded.
Bit index(std::span<const std::uint8_t> px) {
  if (px.size() != 1) return Bit::Fail;
  return px[0] == 0 ? Bit::Leave : px[0] == 1 ? Bit::Set : Bit::Fail;
}
Bit grey(std::span<const std::uint8_t> px) {
  if (px.size() != 1) return Bit::Fail;
  return px[0] == 0 ? Bit::Leave : px[0] == 255 ? Bit::Set : Bit::Fail;
}
Bit rgb(std::span<const std::uint8_t> px) {
  if (px.size() != 3) return Bit::Fail;
  if (px[0] == 0 && px[1] == 0 && px[2] == 0) return Bit::Leave;
  if (px[0] == 255 && px[1] == 255 && px[2] == 255) return Bit::Set;
  return Bit::Fail;
}
// /Matte means the colours were blended in advance with a matte colour and belong together with
// their soft mask.
bool matte(const Document& document, const Dict& image) {
  const Object* sm = image.get("SMask");
  if (!sm) return false;
  auto s = document.resolve(*sm);
  return s->as_stream() && s->as_stream()->dict.contains("Matte");
}

}  // namespace one_bit

// Packs rows into one bit per pixel, with classify deciding each bit. Input is 8-bit with any
// number of components, or 1, 2 or 4 bits with exactly one.
std::optional<Buffer> packed_rows(std::span<const std::uint8_t> data, std::size_t stride, std::uint32_t width,
                                  std::uint32_t height, std::size_t components, std::size_t bits,
                                  const one_bit::Classifier& classify) {
  const bool eight = bits == 8 && components >= 1;
  const bool low = components == 1 && (bits == 1 || bits == 2 || bits == 4);
  if (!eight && !low) return std::nullopt;
  const std::uint64_t row_bits = sat_mul(sat_mul(width, components), bits);
  // Rows are padded to whole bytes: 10 pixels of one bit need 2 bytes.
  const std::uint64_t min_stride = std::max<std::uint64_t>((row_bits + 7) / 8, 1);
  if (stride < min_stride) return std::nullopt;
  const std::uint64_t need = sat_mul(stride, height);
  // The maximum value marks a product that overflowed.
  if (need == std::numeric_limits<std::uint64_t>::max() || data.size() < need) return std::nullopt;
  const std::size_t out_row = (std::size_t(width) + 7) / 8;
  Buffer out(out_row * height, 0);
  std::uint8_t value = 0;
  for (std::size_t y = 0; y < height; ++y) {
    const std::uint8_t* row = data.data() + y * stride;
    for (std::size_t x = 0; x < width; ++x) {
      one_bit::Bit b;
      if (eight) {
        b = classify(std::span<const std::uint8_t>(row + x * components, components));
      } else {
        const std::size_t bit = x * bits;
        // Samples are packed from the high bit down. With 2 bits and x = 5, bit is 10, so row[1]
        // is shifted right by 4 and masked with 3.
        value = std::uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        b = classify(std::span<const std::uint8_t>(&value, 1));
      }
      if (b == one_bit::Bit::Fail) return std::nullopt;
      if (b == one_bit::Bit::Set) out[y * out_row + x / 8] |= std::uint8_t(0x80 >> (x % 8));
    }
  }
  return out;
}

std::optional<std::uint64_t> stored_size(const Stream& stream) {
  return stored_len(stream);
}

// Tries to replace the JBIG2 data of the held images with versions that share one globals stream.
// held is emptied in every case, even when nothing is changed.
void share(Document& document, std::vector<Held>& held, OptimizeReport& report) {
  std::vector<Held> batch = std::move(held);
  held.clear();
  if (batch.size() < 2) return;
  std::vector<quarn_filters::jbig2::SharedPage> pages;
  for (const auto& h : batch) pages.push_back({h.bits, h.width, h.height});
  auto enc = quarn_filters::jbig2::encode_jbig2_shared(pages);
  if (!enc || !*enc) return;
  const auto& shared = **enc;
  // Keeps the image dictionary, its /Filter included, and replaces /DecodeParms. It serves both to
  // measure and to store, so the two cannot drift apart.
  auto candidate = [&](const Stream& s, ObjRef globals, const Buffer& page) {
    Dict d = s.dict;
    Dict parms;
    parms.set("JBIG2Globals", Object(globals));
    d.set("DecodeParms", Object(std::move(parms)));
    return Stream::from_raw(std::move(d), page);
  };
  // The real number is unknown until the globals are added. This one has as many digits as a
  // reference can have, so the measured size is never too small.
  const ObjRef placeholder{4294967295u, 65535};
  std::vector<std::size_t> kept;
  std::uint64_t saving = 0;
  for (std::size_t i = 0; i < batch.size() && i < shared.pages.size(); ++i) {
    if (!shared.pages[i]) continue;
    auto obj = document.get(batch[i].image);
    const Stream* s = obj->as_stream();
    if (!s) continue;
    auto before = stored_len(*s);
    auto after = stored_len(candidate(*s, placeholder, *shared.pages[i]));
    if (before && after && *after < *before) {
      kept.push_back(i);
      saving = sat_add(saving, *before - *after);
    }
  }
  Stream globals = Stream::from_raw(Dict{}, shared.globals);
  auto gsize = stored_len(globals);
  // Each image was judged without the cost of the globals; here the total saving must exceed that
  // cost plus 96. With a saving of 500, globals of 404 are refused and 403 accepted.
  if (kept.empty() || !gsize || sat_add(*gsize, 96) >= saving) return;
  const std::uint64_t glen = globals.data.size();
  ObjRef gref = document.add(Object(std::move(globals)));
  report.image_bytes_after = sat_add(report.image_bytes_after, glen);
  for (std::size_t i : kept) {
    auto obj = document.get(batch[i].image);
    const Stream* s = obj->as_stream();
    if (!s) continue;
    const std::uint64_t old_len = s->data.size();
    // The report counts stream data only: the globals once, and for each image the new size in
    // place of the old. Stopping at zero keeps the unsigned value from wrapping.
    report.image_bytes_after = report.image_bytes_after > old_len ? report.image_bytes_after - old_len : 0;
    report.image_bytes_after = sat_add(report.image_bytes_after, shared.pages[i]->size());
    Stream next = candidate(*s, gref, *shared.pages[i]);
    document.set(batch[i].image.num, batch[i].image.generation, Object(std::move(next)));
  }
}

// Wraps 8-bit samples in a new stream under a copy of the image dictionary. /Decode is removed, so
// the samples must already be in default form, and the colour space is kept, so components must
// fit it.
std::optional<Stream> image_stream(const Dict& dict, std::span<const std::uint8_t> samples,
                                   std::size_t components, std::uint32_t width, std::uint32_t height,
                                   const ColorCompression& compression, std::uint8_t quality, bool was_dct) {
  Dict d = dict;
  for (auto k : {"Filter", "DecodeParms", "Decode", "Length", "DL"}) d.remove(k);
  d.set("Width", Object(std::int64_t(width)));
  d.set("Height", Object(std::int64_t(height)));
  d.set("BitsPerComponent", Object(8));
  // Retain keeps the kind of compression: a former JPEG is stored as JPEG at quality 80, anything
  // else as Flate. If JPEG encoding fails the result is none, with no fallback to Flate.
  bool use_jpeg = compression.is_jpeg() || (compression.is_retain() && was_dct);
  std::uint8_t q = compression.is_jpeg() ? quality : 80;
  if (use_jpeg) {
    auto j = jpeg(samples, components, width, height, q);
    if (!j) return std::nullopt;
    d.set("Filter", Object::name("DCTDecode"));
    return Stream::from_raw(std::move(d), std::move(*j));
  }
  return Stream::flate(std::move(d), samples);
}

bool shares(const Dict& dict) {
  auto w = dict.integer("Width"), h = dict.integer("Height");
  if (!w || !h || *w < 0 || *h < 0) return false;
  // Division tests for overflow before the multiplication below is made. The limit equals 8192 by
  // 8192, which still passes.
  if (*w != 0 && std::uint64_t(*h) > std::numeric_limits<std::uint64_t>::max() / std::uint64_t(*w))
    return false;
  if (std::uint64_t(*w) * std::uint64_t(*h) > 67108864) return false;
  if (const Object* m = dict.get("ImageMask"); m && m->as_bool() == true) return true;
  return dict.name("ColorSpace") == "DeviceGray";
}

// Unknown means the number of components could not be found; No means it is known but the filters
// or the /Decode array rule decoding out.
Answer decodable(const Document& document, const Stream& image) {
  const Dict& dict = image.dict;
  const Object* cs = dict.get("ColorSpace");
  if (!cs) return Answer::Unknown;
  auto n = components(document, *cs);
  if (!n) return Answer::Unknown;
  const ChainClass chain = is_dct(dict);
  if (chain == ChainClass::Other) return Answer::No;
  if (const Object* dec = dict.get("Decode"); dec && !is_identity_decode(document, *dec, *n))
    return Answer::No;
  // Three components in a JPEG may be RGB or YCbCr. If the data does not settle which, decoding
  // could give wrong colours.
  if (chain == ChainClass::Dct && *n == 3)
    return ycc_encoded(document, image) == Transform::Undecidable ? Answer::No : Answer::Yes;
  return Answer::Yes;
}

}  // namespace quarn_optimize::images
