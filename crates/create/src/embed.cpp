#include "quarn_create/embed.hpp"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include <fmt/format.h>
#include <tiffio.h>

#include "decoders.hpp"
#include "quarn_create/pcx.hpp"

namespace quarn_create {

using namespace quarn_cos::object;

namespace {

constexpr std::uint64_t kNoLimit = std::numeric_limits<std::uint64_t>::max();
constexpr std::uint64_t kPngLimit = 2147483648ull;
// GIF and BMP pixels as RGBA: 4 GiB, a billion pixels.
constexpr std::uint64_t kRgbaLimit = 4294967296ull;

std::unexpected<CreateError> fail(std::string_view name, std::string message) {
  return std::unexpected(CreateError::file(std::string(name), std::move(message)));
}

Dict colour_dict(std::string_view space, int bits) {
  Dict d;
  d.set("ColorSpace", Object::name(space));
  d.set("BitsPerComponent", Object(bits));
  return d;
}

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

std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 | std::uint32_t(d[at + 2]) << 16 |
         std::uint32_t(d[at + 3]) << 24;
}

}  // namespace

std::optional<ImageFormat> image_format(std::span<const std::uint8_t> d) {
  if (d.size() < 2) return std::nullopt;
  if (d[0] == 0xFF && d[1] == 0xD8) return ImageFormat::Jpeg;
  static constexpr std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (d.size() >= 8 && std::memcmp(d.data(), kPng, 8) == 0) return ImageFormat::Png;
  if (d.size() >= 4 && ((d[0] == 'I' && d[1] == 'I' && (d[2] == 0x2A || d[2] == 0x2B) && d[3] == 0) ||
                        (d[0] == 'M' && d[1] == 'M' && d[2] == 0 && (d[3] == 0x2A || d[3] == 0x2B))))
    return ImageFormat::Tiff;
  if (d[0] == 'B' && d[1] == 'M') return ImageFormat::Bmp;
  if (d.size() >= 6 && (std::memcmp(d.data(), "GIF87a", 6) == 0 || std::memcmp(d.data(), "GIF89a", 6) == 0))
    return ImageFormat::Gif;
  if (d.size() >= 4 && d[0] == 0x0A && (d[1] == 0 || (d[1] >= 2 && d[1] <= 5)) && d[2] == 1 &&
      (d[3] == 1 || d[3] == 8))
    return ImageFormat::Pcx;
  static constexpr std::uint8_t kJp2[] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  if (d.size() >= 12 && std::memcmp(d.data(), kJp2, 12) == 0) return ImageFormat::Jpeg2000;
  if (d.size() >= 4 && d[0] == 0xFF && d[1] == 0x4F && d[2] == 0xFF && d[3] == 0x51) return ImageFormat::Jpeg2000;
  return std::nullopt;
}

Embedded rgba_image(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    double dpi_x, double dpi_y) {
  std::size_t pixels = std::min<std::size_t>(rgba.size() / 4, std::size_t(width) * height);
  bool grey = true, opaque = true;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* p = rgba.data() + i * 4;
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
  std::vector<std::uint8_t> out(data.begin(), data.end());
  if (data.size() < 30 || data[0] != 'B' || data[1] != 'M') return out;
  std::uint32_t header = le32(data, 14);
  if (header != 12 && header < 40) return out;
  std::uint64_t end = 14ull + header;
  std::uint32_t bpp = header == 12 ? std::uint32_t(data[24] | data[25] << 8) : std::uint32_t(data[28] | data[29] << 8);
  std::uint32_t compression = header >= 40 && data.size() >= 34 ? le32(data, 30) : 0;
  if (header == 40 && compression == 3) end += 12;
  if (header == 40 && compression == 6) end += 16;
  if (bpp <= 8 && bpp > 0) {
    std::uint32_t colours = header >= 40 && data.size() >= 50 ? le32(data, 46) : 0;
    std::uint64_t count = colours ? std::min<std::uint64_t>(colours, 1ull << bpp) : (1ull << bpp);
    end += count * (header == 12 ? 3 : 4);
  }
  if (le32(data, 10) < end && end <= 0xFFFFFFFFull) {
    auto v = static_cast<std::uint32_t>(end);
    out[10] = v & 0xFF, out[11] = (v >> 8) & 0xFF, out[12] = (v >> 16) & 0xFF, out[13] = v >> 24;
  }
  return out;
}

std::expected<Embedded, CreateError> decoded(std::string_view name, std::span<const std::uint8_t> data,
                                             ImageFormat format) {
  std::expected<decoders::Pixels, std::string> pixels;
  if (format == ImageFormat::Gif) {
    if (data.size() >= 10) {
      std::uint64_t w = data[6] | data[7] << 8, h = data[8] | data[9] << 8;
      if (w * h > 16777216) return fail(name, "the GIF's screen is larger than 4096×4096 pixels");
    }
    pixels = decoders::gif_rgba(data, kRgbaLimit);
  } else {
    pixels = decoders::bmp_rgba(bmp_with_pixel_offset(data), kRgbaLimit);
  }
  if (!pixels) return fail(name, pixels.error());
  return rgba_image(pixels->data, pixels->width, pixels->height, 72.0, 72.0);
}

std::expected<Embedded, CreateError> png_image(std::string_view name, std::span<const std::uint8_t> data) {
  auto png = decoders::png_decode(data, kPngLimit);
  if (!png) return fail(name, png.error());
  if (png->palette_output) return fail(name, "unexpected palette output");
  Embedded e;
  e.width = png->pixels.width;
  e.height = png->pixels.height;
  if (png->phys_per_metre) {
    e.dpi_x = png->phys_per_metre->first * 0.0254;
    e.dpi_y = png->phys_per_metre->second * 0.0254;
  }
  e.icc_profile = std::move(png->icc);
  std::uint32_t channels = png->pixels.channels;
  bool alpha = channels == 2 || channels == 4;
  e.dict = colour_dict(channels <= 2 ? "DeviceGray" : "DeviceRGB", 8);
  if (!alpha) {
    e.data = std::move(png->pixels.data);
    return e;
  }
  std::uint32_t colour = channels - 1;
  std::size_t pixels = png->pixels.data.size() / channels;
  std::vector<std::uint8_t> plane;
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
  if (!opaque) e.soft_mask.emplace(soft_mask_dict(e.width, e.height), std::move(plane));
  return e;
}

// ---- TIFF ----

namespace {

struct TiffSource {
  std::span<const std::uint8_t> data;
  std::uint64_t at = 0;
  std::string error;
};

tmsize_t tiff_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<TiffSource*>(h);
  if (n < 0 || s->at >= s->data.size()) return 0;
  std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), s->data.size() - s->at);
  std::memcpy(out, s->data.data() + s->at, take);
  s->at += take;
  return static_cast<tmsize_t>(take);
}
tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<TiffSource*>(h);
  std::uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->data.size() : 0;
  s->at = base + off;
  return s->at;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_length(thandle_t h) { return static_cast<TiffSource*>(h)->data.size(); }
int tiff_map(thandle_t, void**, toff_t*) { return 0; }
void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user, const char* module, const char* fmt_text, va_list args) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->error.empty()) {
    char buffer[512];
    std::vsnprintf(buffer, sizeof buffer, fmt_text, args);
    s->error = std::string("the TIFF file could not be read: ") + (module ? std::string(module) + ": " : "") + buffer;
  }
  return 1;
}
int tiff_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

double tiff_resolution(TIFF* tif, ttag_t tag, bool centimetre) {
  float value = 0;
  double r = 72.0;
  if (TIFFGetField(tif, tag, &value) == 1 && std::isfinite(value)) r = value;
  if (centimetre) r *= 2.54;
  if (!std::isfinite(r) || r < 1) return 72.0;
  return r;
}

// The page's colour type as named in messages.
std::string tiff_type_name(std::uint16_t photometric, std::uint16_t spp, std::uint16_t bits, std::uint16_t extra) {
  auto multiband = [&] { return fmt::format("Multiband {{ bit_depth: {}, num_samples: {} }}", bits, spp); };
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
      if (spp == 1) return fmt::format("Gray({})", bits);
      if (spp == 2 && extra) return fmt::format("GrayA({})", bits);
      return multiband();
    case PHOTOMETRIC_RGB:
      if (spp == 3) return fmt::format("RGB({})", bits);
      if (spp == 4 && extra) return fmt::format("RGBA({})", bits);
      return multiband();
    case PHOTOMETRIC_PALETTE: return fmt::format("Palette({})", bits);
    case PHOTOMETRIC_SEPARATED: return fmt::format("{}({})", spp == 5 ? "CMYKA" : "CMYK", bits);
    case PHOTOMETRIC_YCBCR: return fmt::format("YCbCr({})", bits);
    case PHOTOMETRIC_CIELAB:
    case PHOTOMETRIC_ICCLAB:
    case PHOTOMETRIC_ITULAB: return fmt::format("Lab({})", bits);
    default: return multiband();
  }
}

struct TiffFile {
  TiffSource source;
  TIFF* tif = nullptr;
  explicit TiffFile(std::span<const std::uint8_t> data) : source{data} {
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // libtiff's own buffers; the page buffers are ours and checked apart.
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, 134217728);
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error, &source);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning, &source);
    tif = TIFFClientOpenExt("image", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_length,
                            tiff_map, tiff_unmap, options);
    TIFFOpenOptionsFree(options);
  }
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
  TiffFile(const TiffFile&) = delete;
  TiffFile& operator=(const TiffFile&) = delete;
  std::string message() const {
    return source.error.empty() ? std::string("the TIFF file could not be read") : source.error;
  }
};

}  // namespace

namespace decoders {

std::optional<std::pair<std::uint32_t, std::uint32_t>> tiff_size(std::span<const std::uint8_t> data) {
  TiffFile file(data);
  if (!file.tif) return std::nullopt;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(file.tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(file.tif, TIFFTAG_IMAGELENGTH, &h);
  if (!w || !h) return std::nullopt;
  return std::make_pair(w, h);
}

std::expected<Pixels, std::string> tiff_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  TiffFile file(data);
  if (!file.tif) return std::unexpected(file.message());
  std::uint32_t w = 0, h = 0;
  TIFFGetField(file.tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(file.tif, TIFFTAG_IMAGELENGTH, &h);
  if (!w || !h) return std::unexpected(std::string("the TIFF file could not be read: a page has no size"));
  Pixels out;
  out.width = w;
  out.height = h;
  out.channels = 4;
  if (!reserve(out.data, std::uint64_t(w) * h * 4, limit)) return std::unexpected(std::string(kNoMemory));
  if (!TIFFReadRGBAImageOriented(file.tif, w, h, reinterpret_cast<std::uint32_t*>(out.data.data()),
                                 ORIENTATION_TOPLEFT, 0))
    return std::unexpected(file.message());
  // libtiff packs each pixel as ABGR in a native 32-bit word.
  for (std::uint64_t i = 0; i < std::uint64_t(w) * h; ++i) {
    std::uint32_t v;
    std::memcpy(&v, out.data.data() + i * 4, 4);
    std::uint8_t* p = out.data.data() + i * 4;
    p[0] = TIFFGetR(v), p[1] = TIFFGetG(v), p[2] = TIFFGetB(v), p[3] = TIFFGetA(v);
  }
  return out;
}

}  // namespace decoders

std::expected<std::vector<Embedded>, CreateError> tiff_pages(std::string_view name,
                                                             std::span<const std::uint8_t> data,
                                                             std::uint32_t max_pages) {
  TiffFile file(data);
  TIFF* tif = file.tif;
  auto message = [&] { return file.message(); };
  if (!tif) return fail(name, message());

  std::vector<Embedded> pages;
  std::uint64_t total = 0;
  do {
    if (pages.size() >= max_pages) break;
    std::uint32_t width = 0, height = 0;
    std::uint16_t spp = 1, bits = 1, photometric = PHOTOMETRIC_MINISBLACK, format = SAMPLEFORMAT_UINT,
                  planar = PLANARCONFIG_CONTIG, extra_count = 0, unit = RESUNIT_INCH;
    std::uint16_t* extra = nullptr;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1)
      photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    if (width == 0 || height == 0) return fail(name, "the TIFF file could not be read: a page has no size");
    bool cm = unit == RESUNIT_CENTIMETER;
    double dpi_x = tiff_resolution(tif, TIFFTAG_XRESOLUTION, cm);
    double dpi_y = tiff_resolution(tif, TIFFTAG_YRESOLUTION, cm);

    bool grey = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE;
    enum class Kind { Bilevel, Grey, GreyAlpha, Rgb, Rgba, Cmyk } kind;
    bool deep = bits == 8 || bits == 16;
    if (grey && spp == 1 && bits == 1) kind = Kind::Bilevel;
    else if (grey && spp == 1 && deep) kind = Kind::Grey;
    else if (grey && spp == 2 && extra_count == 1 && deep) kind = Kind::GreyAlpha;
    else if (photometric == PHOTOMETRIC_RGB && spp == 3 && deep) kind = Kind::Rgb;
    else if (photometric == PHOTOMETRIC_RGB && spp == 4 && extra_count == 1 && deep) kind = Kind::Rgba;
    else if (photometric == PHOTOMETRIC_SEPARATED && spp == 4 && deep) kind = Kind::Cmyk;
    else return fail(name, fmt::format("{} TIFF images aren't supported yet",
                                       tiff_type_name(photometric, spp, bits, extra_count)));
    if (format != SAMPLEFORMAT_UINT) return fail(name, "this TIFF sample format isn't supported");
    if (TIFFIsTiled(tif) && planar != PLANARCONFIG_CONTIG)
      return fail(name, "the TIFF file could not be read: tiled pages with separate planes aren't supported");

    // The page's raw samples, contiguous, rows packed as the file stores them.
    std::uint64_t row_bytes = (std::uint64_t(width) * spp * bits + 7) / 8;
    std::vector<std::uint8_t> raw;
    if (row_bytes * height > 2147483648ull) return fail(name, "the TIFF file could not be read: a page is larger than 2 GiB");
    bool by_rows = !TIFFIsTiled(tif) && planar == PLANARCONFIG_CONTIG;
    if (by_rows) {
      // Capacity only: rows are filled as they decode, so a file that
      // promises more than it holds stops before touching the whole page.
      try {
        raw.reserve(static_cast<std::size_t>(row_bytes * height));
      } catch (const std::exception&) {
        return fail(name, decoders::kNoMemory);
      }
    } else if (!decoders::reserve(raw, row_bytes * height, kNoLimit)) {
      return fail(name, decoders::kNoMemory);
    }
    if (TIFFIsTiled(tif)) {
      std::uint32_t tw = 0, th = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
      tmsize_t tile_size = TIFFTileSize(tif);
      if (tw == 0 || th == 0 || tile_size <= 0) return fail(name, message());
      std::vector<std::uint8_t> tile;
      if (!decoders::reserve(tile, std::uint64_t(tile_size), 134217728)) return fail(name, decoders::kNoMemory);
      std::uint64_t tile_row = (std::uint64_t(tw) * spp * bits + 7) / 8;
      for (std::uint32_t ty = 0; ty < height; ty += th)
        for (std::uint32_t tx = 0; tx < width; tx += tw) {
          if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return fail(name, message());
          std::uint64_t x_byte = (std::uint64_t(tx) * spp * bits) / 8;
          std::uint64_t copy = std::min<std::uint64_t>(tile_row, row_bytes - x_byte);
          for (std::uint32_t y = 0; y < th && ty + y < height; ++y)
            std::memcpy(raw.data() + (ty + y) * row_bytes + x_byte, tile.data() + y * tile_row, copy);
        }
    } else if (planar == PLANARCONFIG_CONTIG) {
      tmsize_t line = TIFFScanlineSize(tif);
      if (line <= 0 || std::uint64_t(line) > row_bytes) return fail(name, message());
      for (std::uint32_t y = 0; y < height; ++y) {
        raw.resize(raw.size() + static_cast<std::size_t>(row_bytes));
        if (TIFFReadScanline(tif, raw.data() + std::uint64_t(y) * row_bytes, y, 0) < 0) return fail(name, message());
      }
    } else {
      // Separate planes: one sample per pixel in each plane, interleaved here.
      std::uint64_t plane_row = (std::uint64_t(width) * bits + 7) / 8;
      std::vector<std::uint8_t> line;
      tmsize_t line_size = TIFFScanlineSize(tif);
      if (line_size <= 0 || !decoders::reserve(line, std::max<std::uint64_t>(plane_row, line_size), 134217728))
        return fail(name, decoders::kNoMemory);
      std::uint32_t bytes_per = bits / 8;
      for (std::uint16_t s = 0; s < spp; ++s)
        for (std::uint32_t y = 0; y < height; ++y) {
          if (TIFFReadScanline(tif, line.data(), y, s) < 0) return fail(name, message());
          for (std::uint32_t x = 0; x < width; ++x)
            std::memcpy(raw.data() + y * row_bytes + (std::uint64_t(x) * spp + s) * bytes_per,
                        line.data() + std::uint64_t(x) * bytes_per, bytes_per);
        }
    }

    Embedded page;
    page.width = width;
    page.height = height;
    page.dpi_x = dpi_x;
    page.dpi_y = dpi_y;
    if (kind == Kind::Bilevel) {
      // 1 is white in the image's grey space; a min-is-white file stores the
      // opposite.
      if (photometric == PHOTOMETRIC_MINISWHITE)
        for (auto& b : raw) b = static_cast<std::uint8_t>(~b);
      page.dict = colour_dict("DeviceGray", 1);
      page.data = std::move(raw);
    } else {
      if (bits == 16) {
        // libtiff hands samples over in native order: keep each high byte.
        std::uint64_t n = raw.size() / 2;
        for (std::uint64_t i = 0; i < n; ++i) {
          std::uint16_t v;
          std::memcpy(&v, raw.data() + i * 2, 2);
          raw[i] = static_cast<std::uint8_t>(v >> 8);
        }
        raw.resize(n);
      }
      if (photometric == PHOTOMETRIC_MINISWHITE)
        for (std::uint64_t i = 0; i < raw.size(); i += spp) raw[i] = static_cast<std::uint8_t>(255 - raw[i]);
      if (kind == Kind::Grey || kind == Kind::Rgb || kind == Kind::Cmyk) {
        page.dict = colour_dict(kind == Kind::Grey ? "DeviceGray" : kind == Kind::Rgb ? "DeviceRGB" : "DeviceCMYK", 8);
        page.data = std::move(raw);
      } else {
        std::vector<std::uint8_t> rgba;
        std::uint64_t pixels = std::uint64_t(width) * height;
        if (kind == Kind::GreyAlpha) {
          if (!decoders::reserve(rgba, pixels * 4, kNoLimit)) return fail(name, decoders::kNoMemory);
          for (std::uint64_t i = 0; i < pixels; ++i) {
            rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = raw[i * 2];
            rgba[i * 4 + 3] = raw[i * 2 + 1];
          }
          raw.clear();
          raw.shrink_to_fit();
        } else {
          rgba = std::move(raw);
        }
        page = rgba_image(rgba, width, height, dpi_x, dpi_y);
      }
    }
    total += page.data.size() + (page.soft_mask ? page.soft_mask->second.size() : 0);
    if (total > 4294967296ull) return fail(name, fmt::format("the TIFF's pages take more than {} MiB together", 4096));
    pages.push_back(std::move(page));
  } while (TIFFReadDirectory(tif));
  if (!file.source.error.empty() && pages.empty()) return fail(name, file.source.error);
  return pages;
}

std::expected<std::vector<Embedded>, CreateError> embed(std::string_view name, std::span<const std::uint8_t> data,
                                                        std::uint32_t max_pages) {
  auto format = image_format(data);
  if (!format) return fail(name, "use a PNG, JPEG, JPEG 2000, TIFF, GIF or BMP image");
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
