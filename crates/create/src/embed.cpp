/*
 * Turns an image file into the records that become PDF image XObjects: a dictionary with colour
 * space and depth, the sample bytes, an optional soft mask, the size and the resolution. embed
 * recognises the format from the bytes and sends the data to one reader per format; TIFF can yield
 * several records, the others yield one. GIF, BMP and TIFF pages with alpha pass through
 * rgba_image, which drops colour and alpha planes that carry nothing, while PNG splits off its
 * alpha itself. Errors carry the source file's name. The TIFF size and RGBA functions of the
 * decoders namespace are defined here too.
 */
#include "quarn_filters/codec/bmp.hpp"
#include "quarn_create/embed.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>

#include "decoders.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "quarn_create/pcx.hpp"

namespace quarn_create {

using namespace quarn_cos::object;
namespace tiff = quarn_filters::codec::tiff;

namespace {

// Passed where no ceiling is imposed on the size; a failed allocation is still reported by the
// call.
constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kPngLimit = 2147483648ull;
// GIF and BMP pixels as RGBA: 4 GiB, a billion pixels.
constexpr std::uint64_t kRgbaLimit = 4294967296ull;

// The result converts to the error side of whatever expected type the caller returns, so readers
// can write return fail(...) directly.
std::unexpected<CreateError> fail(std::string_view name, std::string message) {
  return std::unexpected(CreateError::file(std::string(name), std::move(message)));
}

// Holds just the entries that depend on the samples; width and height travel in the record's own
// fields.
Dict colour_dict(std::string_view space, int bits) {
  Dict d;
  d.set("ColorSpace", Object::name(space));
  d.set("BitsPerComponent", Object(bits));
  return d;
}

// Unlike colour_dict this is a complete image dictionary, since the mask becomes a stream of its
// own. It describes one byte per pixel, so the plane stored with it must hold width × height
// bytes.
Dict soft_mask_dict(std::uint32_t width, std::uint32_t height) {
  Dict d;
  d.set("Type", Object::name("XObject"));
  d.set("Subtype", Object::name("Image"));
  d.set("Width", Object(width));
  d.set("Height", Object(height));
  d.set("ColorSpace", Object::name("DeviceGray"));
  d.set("BitsPerComponent", Object(8));
  return d;
}

}  // namespace

// Goes by content and never by file name. An empty result means the format is unknown, which embed
// answers with the list of accepted formats.
std::optional<ImageFormat> image_format(std::span<const std::uint8_t> d) {
  using quarn_filters::codec::Format;
  const auto format = quarn_filters::codec::sniff(d);
  if (!format) {
    // The sniffer wants a BMP header it can read; here "BM" alone is enough,
    // so a short or odd bitmap hears the decoder's reason for refusing it
    // rather than the list of formats.
    if (d.size() >= 2 && d[0] == 'B' && d[1] == 'M') return ImageFormat::Bmp;
    return std::nullopt;
  }
  switch (*format) {
    case Format::Jpeg: return ImageFormat::Jpeg;
    case Format::Png: return ImageFormat::Png;
    case Format::Gif: return ImageFormat::Gif;
    case Format::Bmp: return ImageFormat::Bmp;
    case Format::Tiff: return ImageFormat::Tiff;
    // Boxed files and bare codestreams are treated as one format from here on.
    case Format::Jp2:
    case Format::J2k: return ImageFormat::Jpeg2000;
    case Format::Pcx: return ImageFormat::Pcx;
  }
  return std::nullopt;
}

// Packs RGBA into the smallest of the 8-bit layouts that loses nothing. A first pass finds out
// whether all pixels are grey and all are opaque, and a second writes one or three bytes per
// pixel. The pixels (10,10,10,255) and (20,20,20,128) give DeviceGray data 10, 20 and a soft mask
// 255, 128.
Embedded rgba_image(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    double dpi_x, double dpi_y) {
  // Takes the smaller of what the buffer holds and what the size calls for, so a short buffer is
  // not read past its end and surplus bytes are ignored.
  std::size_t pixels = std::min<std::size_t>(rgba.size() / 4, std::size_t(width) * height);
  bool grey = true, opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    // One coloured pixel is enough to make the whole image RGB, even if that pixel is fully
    // transparent.
    if (p[0] != p[1] || p[1] != p[2]) grey = false;
    if (p[3] != 255) opaque = false;
  }
  Embedded e;
  e.dict = colour_dict(grey ? "DeviceGray" : "DeviceRGB", 8);
  e.data.reserve(pixels * (grey ? 1 : 3));
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
    e.data.push_back(p[0]);
    if (!grey) e.data.push_back(p[1]), e.data.push_back(p[2]);
  }
  // A mask is attached only if some pixel needs it; an opaque image gets none.
  if (!opaque) {
    std::vector<std::uint8_t> alpha;
    alpha.reserve(pixels);
    for (std::size_t i = 0; i < pixels; ++i) alpha.push_back(rgba[i * 4 + 3]);
    e.soft_mask.emplace(soft_mask_dict(width, height), std::move(alpha));
  }
  e.width = width;
  e.height = height;
  e.dpi_x = dpi_x;
  e.dpi_y = dpi_y;
  return e;
}

std::vector<std::uint8_t> bmp_with_pixel_offset(std::span<const std::uint8_t> data) {
  return quarn_filters::codec::bmp::with_pixel_offset(data);
}

// Handles GIF and BMP, which share the RGBA path and are given a fixed 72 dpi. Any format other
// than GIF is decoded as BMP, so callers must pass one of these two.
std::expected<Embedded, CreateError> decoded(std::string_view name, std::span<const std::uint8_t> data,
                                             ImageFormat format) {
  std::expected<decoders::Pixels, std::string> pixels;
  if (format == ImageFormat::Gif) {
    // The screen size sits in bytes 6 to 9, low byte first: 00 10 means 4096. Checking it here
    // refuses a huge screen before any pixels are allocated. Data too short to hold the size goes
    // on to the decoder, whose message is then reported.
    if (data.size() >= 10) {
      std::uint64_t w = data[6] | data[7] << 8, h = data[8] | data[9] << 8;
      // The area is what counts, not each side: 8192×2048 is exactly 16777216 pixels and passes.
      if (w * h > 16777216) return fail(name, "the GIF's screen is larger than 4096×4096 pixels");
    }
    pixels = decoders::gif_rgba(data, kRgbaLimit);
  } else {
    pixels = decoders::bmp_rgba(bmp_with_pixel_offset(data), kRgbaLimit);
  }
  if (!pixels) return fail(name, pixels.error());
  return rgba_image(pixels->data, pixels->width, pixels->height, 72.0, 72.0);
}

// Keeps the decoded samples as they are when there is no alpha, and otherwise separates them into
// a colour buffer and an alpha plane. The ICC profile is carried along in the record for whoever
// stores the image.
std::expected<Embedded, CreateError> png_image(std::string_view name, std::span<const std::uint8_t> data) {
  auto png = decoders::png_decode(data, kPngLimit);
  if (!png) return fail(name, png.error());
  // The code below reads samples as grey or RGB with optional alpha, so palette indices would be
  // mistaken for grey values.
  if (png->palette_output) return fail(name, "unexpected palette output");
  Embedded e;
  e.width = png->pixels.width;
  e.height = png->pixels.height;
  if (png->phys_per_metre) {
    // An inch is 0.0254 metres, so 11811 pixels per metre become about 300 dpi.
    e.dpi_x = png->phys_per_metre->first * 0.0254;
    e.dpi_y = png->phys_per_metre->second * 0.0254;
  }
  e.icc_profile = std::move(png->icc);
  std::uint32_t channels = png->pixels.channels;
  // Channel counts 2 and 4 are grey and RGB with alpha as the last channel; this is why the colour
  // count further down is channels - 1.
  bool alpha = channels == 2 || channels == 4;
  e.dict = colour_dict(channels <= 2 ? "DeviceGray" : "DeviceRGB", 8);
  if (!alpha) {
    e.data = std::move(png->pixels.data);
    return e;
  }
  std::uint32_t colour = channels - 1;
  std::size_t pixels = png->pixels.data.size() / channels;
  std::vector<std::uint8_t> plane;
  // These calls set the length of both buffers, not just their capacity, which is what allows the
  // loop to write by index. Running out of memory becomes an ordinary error naming the file.
  if (!decoders::reserve(e.data, std::uint64_t(pixels) * colour, kNoLimit) ||
      !decoders::reserve(plane, pixels, kNoLimit))
    return fail(name, decoders::kNoMemory);
  bool opaque = true;
  const std::uint8_t* src = png->pixels.data.data();
  for (std::size_t i = 0; i < pixels; ++i) {
    for (std::uint32_t c = 0; c < colour; ++c) e.data[i * colour + c] = src[i * channels + c];
    plane[i] = src[i * channels + colour];
    opaque = opaque && plane[i] == 255;
  }
  // The plane is dropped when every alpha value was 255, so an opaque PNG with an alpha channel
  // embeds like one without.
  if (!opaque) e.soft_mask.emplace(soft_mask_dict(e.width, e.height), std::move(plane));
  return e;
}

// ---- TIFF ----

namespace {

// The 72 that stands in for a missing value is a value per inch or per
// centimetre like any other.
double tiff_resolution(std::optional<double> value, bool centimetre) {
  // Worked through: 118 per centimetre gives 299.72 dpi, and a missing value in a centimetre file
  // gives 182.88.
  double r = value.value_or(72.0);
  if (centimetre) r *= 2.54;
  // The finiteness test is needed besides the lower bound because NaN is not less than 1 and would
  // otherwise get through. Values below 1 also fall back to 72.
  if (!std::isfinite(r) || r < 1) return 72.0;
  return r;
}

// The page's colour type as named in messages.
std::string tiff_type_name(std::uint16_t photometric, std::uint16_t spp, std::uint16_t bits, std::uint16_t extra) {
  auto multiband = [&] { return fmt::format("Multiband {{ bit_depth: {}, num_samples: {} }}", bits, spp); };
  namespace ph = tiff::photometric;
  switch (photometric) {
    case ph::kMinIsBlack:
    case ph::kMinIsWhite:
      if (spp == 1) return fmt::format("Gray({})", bits);
      if (spp == 2 && extra) return fmt::format("GrayA({})", bits);
      return multiband();
    case ph::kRgb:
      if (spp == 3) return fmt::format("RGB({})", bits);
      if (spp == 4 && extra) return fmt::format("RGBA({})", bits);
      return multiband();
    case ph::kPalette: return fmt::format("Palette({})", bits);
    case ph::kSeparated: return fmt::format("{}({})", spp == 5 ? "CMYKA" : "CMYK", bits);
    case ph::kYCbCr: return fmt::format("YCbCr({})", bits);
    case ph::kCieLab:
    case ph::kIccLab:
    case ph::kItuLab: return fmt::format("Lab({})", bits);
    default: return multiband();
  }
}

}  // namespace

namespace decoders {

// Opens the file and reads the page's directory without decoding samples. A page with a zero side
// counts as having no size.
std::optional<std::pair<std::uint32_t, std::uint32_t>> tiff_size(std::span<const std::uint8_t> data) {
  auto reader = tiff::Reader::open(data);
  if (!reader) return std::nullopt;
  const auto page = reader->page();
  if (!page.width || !page.height) return std::nullopt;
  return std::make_pair(page.width, page.height);
}

std::expected<Pixels, std::string> tiff_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto reader = tiff::Reader::open(data);
  if (!reader) return std::unexpected(reader.error().message());
  auto pixels = reader->rgba(limit);
  if (!pixels) return std::unexpected(pixels.error().message());
  return std::move(*pixels);
}

}  // namespace decoders

// Reads page after page into records, in file order, until the file ends or max_pages is reached.
// The result is all or nothing: a page that cannot be used fails the whole file, and records
// already built are discarded.
std::expected<std::vector<Embedded>, CreateError> tiff_pages(std::string_view name,
                                                             std::span<const std::uint8_t> data,
                                                             std::uint32_t max_pages) {
  auto reader = tiff::Reader::open(data);
  if (!reader) return fail(name, reader.error().message());
  namespace ph = tiff::photometric;

  std::vector<Embedded> pages;
  std::uint64_t total = 0;
  bool clean = true;
  do {
    // Tested before the page is looked at, so an unsupported page beyond the limit does no harm.
    if (pages.size() >= max_pages) break;
    const tiff::Page p = reader->page();
    const std::uint32_t width = p.width, height = p.height;
    const std::uint16_t spp = p.samples_per_pixel, bits = p.bits_per_sample, photometric = p.photometric;
    if (width == 0 || height == 0) return fail(name, "the TIFF file could not be read: a page has no size");
    bool cm = p.resolution_unit == tiff::kUnitCentimetre;
    double dpi_x = tiff_resolution(p.x_resolution, cm);
    double dpi_y = tiff_resolution(p.y_resolution, cm);

    // Samples wider than 16 bits, signed or floating are a sample format of
    // their own, whatever colour they carry.
    if (p.sample_format != tiff::kSampleUint || bits > 16)
      return fail(name, "this TIFF sample format isn't supported");
    // Both grey kinds are accepted, and the difference between them is evened out later by
    // inverting the samples.
    bool grey = photometric == ph::kMinIsBlack || photometric == ph::kMinIsWhite;
    // The kinds that can be embedded. Apart from 1-bit grey they need 8 or 16 bits per sample, so
    // 4-bit grey is refused as Gray(4). The alpha kinds need exactly one extra sample.
    enum class Kind { Bilevel, Grey, GreyAlpha, Rgb, Rgba, Cmyk } kind;
    bool deep = bits == 8 || bits == 16;
    if (grey && spp == 1 && bits == 1) kind = Kind::Bilevel;
    else if (grey && spp == 1 && deep) kind = Kind::Grey;
    else if (grey && spp == 2 && p.extra_samples == 1 && deep) kind = Kind::GreyAlpha;
    else if (photometric == ph::kRgb && spp == 3 && deep) kind = Kind::Rgb;
    else if (photometric == ph::kRgb && spp == 4 && p.extra_samples == 1 && deep) kind = Kind::Rgba;
    else if (photometric == ph::kSeparated && spp == 4 && deep) kind = Kind::Cmyk;
    else return fail(name, fmt::format("{} TIFF images aren't supported yet",
                                       tiff_type_name(photometric, spp, bits, p.extra_samples)));
    if (p.tiled && p.planar != tiff::kPlanarContig)
      return fail(name, "the TIFF file could not be read: tiled pages with separate planes aren't supported");

    // The page's raw samples, contiguous, rows packed as the file stores them.
    auto samples = reader->samples(kNoLimit);
    if (!samples) return fail(name, samples.error().message());
    std::vector<std::uint8_t> raw = std::move(*samples);
    Embedded page;
    page.width = width;
    page.height = height;
    page.dpi_x = dpi_x;
    page.dpi_y = dpi_y;
    if (kind == Kind::Bilevel) {
      // 1 is white in the image's grey space; a min-is-white file stores the
      // opposite.
      if (photometric == ph::kMinIsWhite)
        for (auto& b : raw) b = static_cast<std::uint8_t>(~b);
      // The rows stay packed at eight pixels per byte, so the depth of 1 here has to match the
      // untouched layout.
      page.dict = colour_dict("DeviceGray", 1);
      page.data = std::move(raw);
    } else {
      if (bits == 16) {
        // libtiff hands samples over in native order: keep each high byte.
        std::uint64_t n = raw.size() / 2;
        // Narrowing in place works because sample i is read from bytes 2i and 2i+1 and written to
        // byte i, which is never ahead of the reading position. A sample of 0xABCD becomes 0xAB.
        for (std::uint64_t i = 0; i < n; ++i) {
          std::uint16_t v;
          std::memcpy(&v, raw.data() + i * 2, 2);
          raw[i] = static_cast<std::uint8_t>(v >> 8);
        }
        // Everything below counts on one byte per sample, so the length must be halved before the
        // inversion and the pixel loops.
        raw.resize(n);
      }
      // Stepping by the samples per pixel inverts grey alone. With grey and alpha, bytes 0, 2, 4
      // change and the alpha bytes between them stay as they are.
      if (photometric == ph::kMinIsWhite)
        for (std::uint64_t i = 0; i < raw.size(); i += spp) raw[i] = static_cast<std::uint8_t>(255 - raw[i]);
      if (kind == Kind::Grey || kind == Kind::Rgb || kind == Kind::Cmyk) {
        page.dict = colour_dict(kind == Kind::Grey ? "DeviceGray" : kind == Kind::Rgb ? "DeviceRGB" : "DeviceCMYK", 8);
        page.data = std::move(raw);
      } else {
        std::vector<std::uint8_t> rgba;
        std::uint64_t pixels = std::uint64_t(width) * height;
        if (kind == Kind::GreyAlpha) {
          if (!decoders::reserve(rgba, pixels * 4, kNoLimit)) return fail(name, decoders::kNoMemory);
          // Grey is repeated into three channels so that rgba_image can take it; the pair 90, 128
          // becomes 90, 90, 90, 128. rgba_image then finds the colour grey again and stores one
          // byte per pixel.
          for (std::uint64_t i = 0; i < pixels; ++i) {
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = raw[i * 2];
            rgba[i * 4 + 3] = raw[i * 2 + 1];
          }
          // The source samples are no longer needed and are let go before rgba_image builds
          // further buffers.
          raw.clear();
          raw.shrink_to_fit();
        } else {
          rgba = std::move(raw);
        }
        // This replaces the whole record, which is why the size and resolution are handed over
        // again. An alpha channel that is 255 throughout disappears here.
        page = rgba_image(rgba, width, height, dpi_x, dpi_y);
      }
    }
    // Soft masks count towards the sum as well. The ceiling is on all pages together, since many
    // pages of moderate size can add up to more than one large page; a total of exactly 4096 MiB
    // still passes.
    total += page.data.size() + (page.soft_mask ? page.soft_mask->second.size() : 0);
    if (total > 4294967296ull) return fail(name, fmt::format("the TIFF's pages take more than {} MiB together", 4096));
    pages.push_back(std::move(page));
    // Remembers whether the reader was free of errors before it moves on. An error that appears
    // only after next_page then belongs to the next directory and fails the file, while one noted
    // during a page whose samples did arrive does not.
    clean = reader->first_error().empty();
  } while (reader->next_page());
  // A further directory that is there but cannot be read is a failure of
  // the file, not its end: a scan must not lose its later pages unsaid.
  if (clean && !reader->first_error().empty()) return fail(name, reader->message());
  if (!reader->first_error().empty() && pages.empty()) return fail(name, reader->message());
  return pages;
}

// The way in for a file of any supported kind. The name serves for messages only, and max_pages
// matters to TIFF alone.
std::expected<std::vector<Embedded>, CreateError> embed(std::string_view name, std::span<const std::uint8_t> data,
                                                        std::uint32_t max_pages) {
  auto format = image_format(data);
  if (!format) return fail(name, "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
  // Wraps a single record in a list so that one-image formats return the same type as TIFF; an
  // error passes through unchanged.
  auto one = [](std::expected<Embedded, CreateError> r) -> std::expected<std::vector<Embedded>, CreateError> {
    if (!r) return std::unexpected(r.error());
    std::vector<Embedded> v;
    v.push_back(std::move(*r));
    return v;
  };
  switch (*format) {
    case ImageFormat::Jpeg: return one(jpeg(name, data));
    case ImageFormat::Png: return one(png_image(name, data));
    case ImageFormat::Tiff: return tiff_pages(name, data, max_pages);
    case ImageFormat::Bmp:
    case ImageFormat::Gif: return one(decoded(name, data, *format));
    case ImageFormat::Pcx: return one(pcx(name, data));
    case ImageFormat::Jpeg2000: return one(jpx(name, data));
  }
  return fail(name, "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
}

}  // namespace quarn_create
