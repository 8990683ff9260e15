// Clearing the samples of an image XObject that marks cover in part. The
// image is decoded within the redaction's image allowance, every pixel whose
// own area on the page meets a mark is overwritten, and the result is stored
// losslessly as a new stream; a soft mask or stencil mask drawn with it is
// cleared over the same area. The old objects are never changed.
//
// A JPEG image is cleared by whole coding units (8 × 8 pixels, or 16 for
// subsampled colour): each pixel of a unit is decoded from data computed
// from all of them, so a pixel left beside a cleared one in its unit would
// still carry traces of it. JPEG 2000 data spreads every pixel over a whole
// tile, which is most often the whole picture, so such an image is not
// cleared at all.

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "quarn_cos/decode_parms.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_redact/image.hpp"
#include "samples.hpp"

namespace quarn_redact::image {

using detail::Layout;
using quarn_content::Matrix;
using quarn_cos::Buffer;
using quarn_cos::budget::ImageBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {

enum class Coding : std::uint8_t { Plain, Ccitt, Jbig2, Dct };

NotClearable refuse(std::string why) {
  return NotClearable{std::move(why)};
}

bool is_general(std::string_view n) {
  return n == "FlateDecode" || n == "LZWDecode" || n == "ASCII85Decode" || n == "ASCIIHexDecode" ||
         n == "RunLengthDecode" || n == "Fl" || n == "LZW" || n == "A85" || n == "AHx" || n == "RL";
}

// How the samples are coded, from /Filter as written: a reference there is
// not followed, Crypt is passed over, and only the last filter may be one
// that is not a general one.
std::expected<Coding, NotClearable> coding_of(const Dict& dict) {
  const Object* filter = dict.get("Filter");
  std::vector<std::string_view> names;
  if (!filter || filter->is_null()) {
    return Coding::Plain;
  } else if (auto name = filter->as_name()) {
    names.push_back(*name);
  } else if (const auto* array = filter->as_array()) {
    for (const Object& e : *array) {
      auto n = e.as_name();
      if (!n) return std::unexpected(refuse("its /Filter array holds something other than a filter name"));
      names.push_back(*n);
    }
  } else {
    return std::unexpected(refuse("its /Filter is neither a name nor an array of names"));
  }
  std::erase(names, std::string_view("Crypt"));
  if (names.empty()) return Coding::Plain;
  const std::string_view last = names.back();
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    if (is_general(names[i])) continue;
    return std::unexpected(refuse(fmt::format("its filter /{} can only come last", names[i])));
  }
  if (is_general(last)) return Coding::Plain;
  if (last == "CCITTFaxDecode" || last == "CCF") return Coding::Ccitt;
  if (last == "JBIG2Decode") return Coding::Jbig2;
  if (last == "DCTDecode" || last == "DCT") {
    if (names.size() > 1) return std::unexpected(refuse("its JPEG data lies inside other filters"));
    return Coding::Dct;
  }
  if (last == "JPXDecode")
    return std::unexpected(refuse("its JPEG 2000 data spreads every pixel over a whole tile"));
  return std::unexpected(refuse(fmt::format("its filter /{} can't be decoded", last)));
}

bool is_true(const Object* value) {
  return value && value->as_bool() == true;
}

// Subtracts `price` from the allowance; when it can't be paid the allowance
// is spent and the refusal counted, as for every other image decode.
bool pay(ImageBudget& budget, std::uint64_t price) {
  if (budget.remaining < price) {
    budget.remaining = 0;
    ++budget.refused;
    return false;
  }
  budget.remaining -= price;
  return true;
}

// Where the image lies on the page. Each pixel's cell of the unit square is
// mapped exactly: on a rotated or skewed image a cell is a parallelogram,
// and only the cells whose own area overlaps a mark are cleared.
class Placement {
 public:
  Placement(const Matrix& m, std::uint64_t width, std::uint64_t height)
      : m_(m), width_(static_cast<double>(width)), height_(static_cast<double>(height)), columns_(width) {}

  // Whether the cell u0..u1 × v0..v1 of the unit square, mapped to the
  // page, overlaps the mark with positive area. Both shapes are convex, so
  // they overlap exactly when their projections overlap, with more than a
  // point in common, on each side's normal.
  bool meets(const Area& mark, double u0, double u1, double v0, double v1) const {
    const std::array<std::array<double, 2>, 4> cell = {m_.apply(u0, v0), m_.apply(u1, v0), m_.apply(u1, v1),
                                                       m_.apply(u0, v1)};
    const std::array<std::array<double, 2>, 4> box = {
        std::array<double, 2>{mark[0], mark[1]}, {mark[2], mark[1]}, {mark[2], mark[3]}, {mark[0], mark[3]}};
    auto apart = [&](double ax, double ay) {
      double lo = std::numeric_limits<double>::infinity(), hi = -lo, mlo = lo, mhi = -lo;
      for (const auto& p : cell) {
        const double t = p[0] * ax + p[1] * ay;
        lo = std::min(lo, t);
        hi = std::max(hi, t);
      }
      for (const auto& p : box) {
        const double t = p[0] * ax + p[1] * ay;
        mlo = std::min(mlo, t);
        mhi = std::max(mhi, t);
      }
      return !(std::max(lo, mlo) < std::min(hi, mhi));
    };
    return !apart(1, 0) && !apart(0, 1) && !apart(-m_.b, m_.a) && !apart(-m_.d, m_.c);
  }

  // The columns [first, last) that can meet the mark: along the image's
  // rows, a column's cell projects onto the normal of its side edges as an
  // interval of the row coordinate alone. One column of slack on each side
  // keeps rounding from cutting a column that `meets` would accept.
  std::pair<std::uint64_t, std::uint64_t> columns(const Area& mark) const {
    const double s = m_.b * m_.c - m_.a * m_.d;
    const double k = m_.c * m_.f - m_.d * m_.e;
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const auto& [x, y] :
         {std::pair{mark[0], mark[1]}, {mark[2], mark[1]}, {mark[2], mark[3]}, {mark[0], mark[3]}}) {
      const double t = -m_.d * x + m_.c * y;
      lo = std::min(lo, t);
      hi = std::max(hi, t);
    }
    if (s == 0) return {0, 0};
    double u0 = (lo - k) / s, u1 = (hi - k) / s;
    if (u0 > u1) std::swap(u0, u1);
    const double first = std::floor(u0 * width_) - 1, last = std::ceil(u1 * width_) + 2;
    if (!std::isfinite(first) || !std::isfinite(last)) return {0, columns_};
    const auto clamp = [&](double v) {
      return v <= 0 ? std::uint64_t{0} : v >= width_ ? columns_ : static_cast<std::uint64_t>(v);
    };
    return {clamp(first), clamp(last)};
  }

  double width() const { return width_; }
  double height() const { return height_; }

 private:
  Matrix m_;
  double width_;
  double height_;
  std::uint64_t columns_;
};

void fill_pixel(Buffer& samples, const Layout& l, std::uint64_t x, std::uint64_t y, bool ones) {
  std::uint64_t bit = y * l.row_bytes * 8 + x * l.pixel_bits;
  if (l.pixel_bits % 8 == 0) {
    std::memset(samples.data() + bit / 8, ones ? 0xFF : 0, l.pixel_bits / 8);
    return;
  }
  for (std::uint64_t i = 0; i < l.pixel_bits; ++i, ++bit) {
    const auto mask = static_cast<std::uint8_t>(0x80u >> (bit % 8));
    if (ones)
      samples[bit / 8] |= mask;
    else
      samples[bit / 8] &= static_cast<std::uint8_t>(~mask);
  }
}

// The pixels coded together: a pixel under a mark takes its whole unit.
struct Unit {
  std::uint64_t width = 1;
  std::uint64_t height = 1;
};

// Overwrites every pixel whose cell meets a mark, with all the pixels of
// its unit; gives how many.
std::uint64_t wipe(Buffer& samples, const Layout& l, const Matrix& matrix, std::span<const Area> marks,
                   bool ones, Unit unit = {}) {
  const Placement place(matrix, l.width, l.height);
  std::uint64_t count = 0;
  std::vector<const Area*> near;
  std::vector<bool> done(l.width);
  const bool units = unit.width > 1 || unit.height > 1;
  const std::uint64_t unit_columns = (l.width + unit.width - 1) / unit.width;
  std::vector<bool> met(units ? unit_columns * ((l.height + unit.height - 1) / unit.height) : 0);
  for (std::uint64_t y = 0; y < l.height; ++y) {
    // Image rows run from the top of the unit square down.
    const double v0 = 1.0 - static_cast<double>(y + 1) / place.height();
    const double v1 = 1.0 - static_cast<double>(y) / place.height();
    near.clear();
    for (const Area& mark : marks)
      if (place.meets(mark, 0, 1, v0, v1)) near.push_back(&mark);
    if (near.empty()) continue;
    std::fill(done.begin(), done.end(), false);
    for (const Area* mark : near) {
      const auto [first, last] = place.columns(*mark);
      for (std::uint64_t x = first; x < last; ++x) {
        if (done[x]) continue;
        const double u0 = static_cast<double>(x) / place.width();
        const double u1 = static_cast<double>(x + 1) / place.width();
        if (!place.meets(*mark, u0, u1, v0, v1)) continue;
        done[x] = true;
        if (units) {
          met[y / unit.height * unit_columns + x / unit.width] = true;
          continue;
        }
        fill_pixel(samples, l, x, y, ones);
        ++count;
      }
    }
  }
  for (std::uint64_t i = 0; i < met.size(); ++i) {
    if (!met[i]) continue;
    const std::uint64_t x0 = i % unit_columns * unit.width, y0 = i / unit_columns * unit.height;
    for (std::uint64_t y = y0; y < std::min(y0 + unit.height, l.height); ++y)
      for (std::uint64_t x = x0; x < std::min(x0 + unit.width, l.width); ++x) {
        fill_pixel(samples, l, x, y, ones);
        ++count;
      }
  }
  return count;
}

// A stencil mask is filled so that a cleared pixel stops painting; every
// other image gets all its bits 0.
bool fill_ones(const Document& document, const Dict& dict, bool stencil) {
  if (!stencil) return false;
  const Object* decode = dict.get("Decode");
  if (!decode) return true;
  const auto array = document.resolve(*decode);
  const auto* a = array->as_array();
  if (!a || a->empty()) return true;
  const auto first = document.resolve((*a)[0]);
  const auto value = first->as_f64();
  if (!value) return true;
  return *value != 1.0;
}

// Decoded samples with the dictionary the stored image is to take.
struct Decoded {
  Dict dict;
  Buffer samples;  // exactly layout.total bytes
  Layout layout;
  bool stencil = false;
  bool jbig2 = false;
  Unit unit;
  std::uint64_t cleared = 0;
};

// The copy that the stored image starts from: what described the old
// coding, and what could still show the old picture, goes.
Dict stored_dict(const Dict& dict) {
  Dict d = dict;
  for (const char* key : {"Length", "DecodeParms", "Alternates", "Metadata", "OPI"}) d.remove(key);
  return d;
}

std::expected<Layout, NotClearable> layout_of(const Document& document, const Dict& dict, bool stencil,
                                              Coding coding) {
  const auto size = detail::size_of(dict);
  if (!size) return std::unexpected(refuse("its /Width and /Height aren't a size that can be decoded"));
  std::uint64_t c = 1, b = 1;
  if (!stencil) {
    const auto comps = components(document, dict);
    if (!comps) return std::unexpected(refuse("its colour space has no fixed number of components"));
    const auto bits = dict.integer("BitsPerComponent");
    if (!bits || (*bits != 1 && *bits != 2 && *bits != 4 && *bits != 8 && *bits != 16))
      return std::unexpected(refuse("its /BitsPerComponent isn't 1, 2, 4, 8 or 16"));
    c = *comps;
    b = static_cast<std::uint64_t>(*bits);
    if (coding == Coding::Jbig2 && (c != 1 || b != 1))
      return std::unexpected(refuse("a JBIG2 image must have one 1-bit component"));
    if (coding == Coding::Dct && b != 8)
      return std::unexpected(refuse("a JPEG image must have 8 bits per component"));
  }
  auto l = detail::layout(size->first, size->second, c, b);
  if (!l) return std::unexpected(refuse("its sample size is too large"));
  return *l;
}

std::expected<Decoded, NotClearable> decode_filtered(const Document& document, const Stream& image,
                                                     ImageBudget& budget, Coding coding) {
  const Dict& dict = image.dict;
  if (coding == Coding::Ccitt) {
    const auto fax = quarn_cos::document::fax_params(document, image);
    if (!fax) return std::unexpected(refuse("its fax parameters can't be read"));
    if (fax->k >= 0 && fax->encoded_byte_align)
      return std::unexpected(refuse("byte-aligned Group 3 fax data isn't decoded here"));
  }
  const bool stencil = is_true(dict.get("ImageMask"));
  auto l = layout_of(document, dict, stencil, coding);
  if (!l) return std::unexpected(l.error());
  std::optional<std::uint64_t> limit;
  if (coding == Coding::Ccitt) {
    std::uint64_t cells = 0, sum = 0;
    if (!__builtin_mul_overflow(l->width + 4, l->height, &cells) &&
        !__builtin_add_overflow(cells, 4096, &sum))
      limit = sum;
  } else {
    limit = detail::decode_limit(*l);
  }
  if (!limit) return std::unexpected(refuse("its sample size is too large"));
  auto data = budget.decode(document, image, *limit);
  if (!data) return std::unexpected(refuse(data.error().message()));
  if (data->empty() || data->size() < l->total)
    return std::unexpected(refuse("its data is shorter than its size says"));
  data->resize(l->total);
  return Decoded{stored_dict(dict), std::move(*data), *l, stencil, coding == Coding::Jbig2, {}, 0};
}

// Whether JPEG data ends with its end-of-image marker (trailing padding
// aside). The decoder fills a cut-off image with grey without failing, and
// a guess must not pass for the picture.
bool jpeg_complete(std::span<const std::uint8_t> data) {
  std::size_t end = data.size();
  while (end > 0 &&
         (data[end - 1] == 0 || data[end - 1] == ' ' || data[end - 1] == '\r' || data[end - 1] == '\n'))
    --end;
  return end >= 2 && data[end - 2] == 0xFF && data[end - 1] == 0xD9;
}

std::expected<Decoded, NotClearable> decode_dct(const Document& document, const Stream& image,
                                                ImageBudget& budget) {
  namespace jpeg = quarn_filters::codec::jpeg;
  const Dict& dict = image.dict;
  if (is_true(dict.get("ImageMask"))) return std::unexpected(refuse("a JPEG image can't be a stencil mask"));
  auto l = layout_of(document, dict, false, Coding::Dct);
  if (!l) return std::unexpected(l.error());
  const auto limit = detail::decode_limit(*l);
  if (!limit) return std::unexpected(refuse("its sample size is too large"));
  const auto raw = image.data.span();
  const auto head = jpeg::header(raw);
  if (!head) return std::unexpected(refuse(head.error().message()));
  if (head->width != l->width || head->height != l->height || head->components != l->components)
    return std::unexpected(refuse("its JPEG data doesn't match its size or colour space"));
  if (!jpeg_complete(raw)) return std::unexpected(refuse("its JPEG data is cut short"));

  // Whether the decoder is to turn YCbCr (YCCK) into RGB (CMYK): an Adobe
  // segment decides, else /ColorTransform, which defaults to on for three
  // components only.
  auto output = jpeg::Output::Converted;
  if (!head->adobe && l->components > 1) {
    const auto transform = quarn_cos::document::last_filter_parms(document, image).integer("ColorTransform");
    const bool wanted = transform.value_or(l->components == 3 ? 1 : 0) != 0;
    const bool stored_transformed =
        head->space == jpeg::ColourSpace::YCbCr || head->space == jpeg::ColourSpace::Ycck;
    if (wanted && !stored_transformed)
      return std::unexpected(refuse("its JPEG colour transform can't be applied"));
    if (!wanted && stored_transformed) output = jpeg::Output::Native;
  }

  if (!pay(budget, l->total))
    return std::unexpected(refuse("the image allowance of this redaction is used up"));
  jpeg::DecodeOptions options;
  options.output = output;
  options.units_apart = true;
  // Room for the decoder's own tables and coefficient buffers.
  options.limit =
      std::min<std::uint64_t>(*limit + (std::uint64_t{1} << 20), quarn_cos::document::kStreamLimit);
  auto decoded = jpeg::decode(raw, options);
  if (!decoded) return std::unexpected(refuse(decoded.error().message()));
  const auto& px = decoded->pixels;
  if (px.width != l->width || px.height != l->height || px.channels != l->components ||
      px.data.size() < l->total)
    return std::unexpected(refuse("its JPEG data doesn't match its size or colour space"));
  Buffer samples = std::move(decoded->pixels.data);
  samples.resize(l->total);
  return Decoded{stored_dict(dict), std::move(samples), *l, false, false,
                 Unit{decoded->header.unit_width, decoded->header.unit_height}, 0};
}

std::expected<Decoded, NotClearable> decode_and_clear(const Document& document, const Stream& image,
                                                      const Matrix& matrix, std::span<const Area> marks,
                                                      ImageBudget& budget) {
  const auto coding = coding_of(image.dict);
  if (!coding) return std::unexpected(coding.error());
  std::expected<Decoded, NotClearable> d = *coding == Coding::Dct
                                               ? decode_dct(document, image, budget)
                                               : decode_filtered(document, image, budget, *coding);
  if (!d) return d;
  d->cleared =
      wipe(d->samples, d->layout, matrix, marks, fill_ones(document, image.dict, d->stencil), d->unit);
  return d;
}

Stream stored(Decoded d) {
  const Layout& l = d.layout;
  const bool bilevel = l.components == 1 && l.bits == 1;
  return smallest(std::move(d.dict), std::move(d.samples), static_cast<std::uint32_t>(l.width),
                  static_cast<std::uint32_t>(l.height), bilevel, d.jbig2,
                  static_cast<std::uint32_t>(l.components), static_cast<std::uint32_t>(l.bits));
}

// A mask drawn with the image: what its entry holds, resolved.
struct MaskEntry {
  const char* key;
  quarn_cos::object::ObjectPtr held;
};

}  // namespace

Result clear(Document& document, const Stream& image, const Matrix& matrix, std::span<const Area> marks,
             ImageBudget& budget) {
  // Far beyond any page, the products that place a pixel would overflow
  // and a pixel under a mark could read as lying nowhere.
  constexpr double kFar = 1e100;
  for (double v : {matrix.a, matrix.b, matrix.c, matrix.d, matrix.e, matrix.f})
    if (!(std::fabs(v) < kFar)) return refuse("its placement is not a usable matrix");
  for (const auto& [u, v] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}, {1.0, 1.0}})
    for (double p : matrix.apply(u, v))
      if (!(std::fabs(p) < kFar)) return refuse("its placement is not a usable matrix");
  for (const Area& mark : marks)
    for (double v : mark)
      if (!(std::fabs(v) < kFar)) return refuse("a mark lies beyond any page");

  // The masks first found, so that one that can't be handled stops the
  // image before anything is decoded.
  std::vector<MaskEntry> masks;
  for (const char* key : {"SMask", "Mask"}) {
    const Object* entry = image.dict.get(key);
    if (!entry) continue;
    auto held = document.resolve(*entry);
    if (held->is_null()) continue;
    // A colour key compares samples; cleared samples simply meet it or not.
    if (std::string_view(key) == "Mask" && held->as_array()) continue;
    const Stream* mask = held->as_stream();
    if (!mask) return refuse(fmt::format("its /{} is neither an image nor a colour key", key));
    const Object* inner_soft = mask->dict.get("SMask");
    const Object* inner = mask->dict.get("Mask");
    if ((inner_soft && !inner_soft->is_null()) || (inner && document.resolve(*inner)->is_stream()))
      return refuse(fmt::format("its /{} has a mask of its own", key));
    masks.push_back({key, std::move(held)});
  }

  auto main = decode_and_clear(document, image, matrix, marks, budget);
  if (!main) return main.error();

  std::vector<std::pair<const char*, Stream>> replaced;
  for (const MaskEntry& m : masks) {
    auto cleared = decode_and_clear(document, *m.held->as_stream(), matrix, marks, budget);
    if (!cleared) return refuse(fmt::format("its /{}: {}", m.key, cleared.error().why));
    if (cleared->cleared > 0) replaced.emplace_back(m.key, stored(std::move(*cleared)));
  }
  if (main->cleared == 0 && replaced.empty()) return Unchanged{};

  Stream out;
  if (main->cleared > 0) {
    out = stored(std::move(*main));
  } else {
    out = Stream(stored_dict(image.dict), image.data);
    if (const Object* parms = image.dict.get("DecodeParms")) out.dict.set("DecodeParms", *parms);
  }
  for (auto& [key, stream] : replaced) out.dict.set(key, Object(document.add(Object(std::move(stream)))));
  return Cleared{std::move(out)};
}

}  // namespace quarn_redact::image
