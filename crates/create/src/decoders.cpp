#include "decoders.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdio>
#include <cstring>

#include <gif_lib.h>
#include <openjpeg.h>

namespace quarn_create::decoders {

// ---- GIF ----

namespace {

struct GifReader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;
};

int gif_read(GifFileType* gif, GifByteType* out, int length) {
  auto* r = static_cast<GifReader*>(gif->UserData);
  std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(std::max(length, 0)), r->data.size() - r->at);
  std::memcpy(out, r->data.data() + r->at, n);
  r->at += n;
  return static_cast<int>(n);
}

std::string gif_message(int code) {
  const char* text = GifErrorString(code);
  return text ? std::string("the GIF could not be read: ") + text : "the GIF could not be read";
}

}  // namespace

std::expected<Pixels, std::string> gif_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  GifReader reader{data};
  int error = 0;
  GifFileType* gif = DGifOpen(&reader, gif_read, &error);
  if (!gif) return std::unexpected(gif_message(error));
  struct Closer {
    GifFileType* g;
    ~Closer() {
      int e = 0;
      DGifCloseFile(g, &e);
    }
  } closer{gif};

  int transparent = -1;
  while (true) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    if (type == TERMINATE_RECORD_TYPE) return std::unexpected(std::string("the GIF has no image"));
    if (type == EXTENSION_RECORD_TYPE) {
      int code = 0;
      GifByteType* ext = nullptr;
      if (DGifGetExtension(gif, &code, &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      bool first = true;
      while (ext) {
        if (first && code == GRAPHICS_EXT_FUNC_CODE && ext[0] >= 4 && (ext[1] & 1)) transparent = ext[4];
        first = false;
        if (DGifGetExtensionNext(gif, &ext) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
    const GifImageDesc& desc = gif->Image;
    ColorMapObject* map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map) return std::unexpected(std::string("the GIF has no colour table"));
    if (desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0)
      return std::unexpected(std::string("the GIF's frame is damaged"));
    // The logical screen is the picture; a frame reaching past it is
    // clipped. Only a file without a screen size takes the frame's extent.
    bool screen = gif->SWidth > 0 && gif->SHeight > 0;
    std::uint64_t cw = screen ? std::uint64_t(gif->SWidth) : std::uint64_t(desc.Left) + desc.Width;
    std::uint64_t ch = screen ? std::uint64_t(gif->SHeight) : std::uint64_t(desc.Top) + desc.Height;
    Pixels out;
    out.width = static_cast<std::uint32_t>(cw);
    out.height = static_cast<std::uint32_t>(ch);
    out.channels = 4;
    std::vector<std::uint8_t> line;
    if (!reserve(out.data, cw * ch * 4, limit) || !reserve(line, std::uint64_t(desc.Width), limit))
      return std::unexpected(std::string(kNoMemory));
    // Interlaced frames store rows in four passes.
    std::vector<int> order;
    order.reserve(static_cast<std::size_t>(desc.Height));
    if (desc.Interlace) {
      static constexpr int kStart[] = {0, 4, 2, 1}, kStep[] = {8, 8, 4, 2};
      for (int p = 0; p < 4; ++p)
        for (int y = kStart[p]; y < desc.Height; y += kStep[p]) order.push_back(y);
    } else {
      for (int y = 0; y < desc.Height; ++y) order.push_back(y);
    }
    for (int y : order) {
      if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return std::unexpected(gif_message(gif->Error));
      if (std::uint64_t(desc.Top) + y >= ch) continue;
      std::uint8_t* row = out.data.data() + ((std::uint64_t(desc.Top) + y) * cw + desc.Left) * 4;
      for (int x = 0; x < desc.Width && std::uint64_t(desc.Left) + x < cw; ++x) {
        int index = line[x];
        if (index == transparent || index >= map->ColorCount) continue;
        row[x * 4] = map->Colors[index].Red;
        row[x * 4 + 1] = map->Colors[index].Green;
        row[x * 4 + 2] = map->Colors[index].Blue;
        row[x * 4 + 3] = 255;
      }
    }
    return out;
  }
}

// ---- BMP ----

namespace {

std::uint32_t le16(std::span<const std::uint8_t> d, std::size_t at) {
  return at + 2 <= d.size() ? std::uint32_t(d[at] | d[at + 1] << 8) : 0;
}
std::uint32_t le32(std::span<const std::uint8_t> d, std::size_t at) {
  return at + 4 <= d.size() ? std::uint32_t(d[at]) | std::uint32_t(d[at + 1]) << 8 |
                                  std::uint32_t(d[at + 2]) << 16 | std::uint32_t(d[at + 3]) << 24
                            : 0;
}

struct Mask {
  std::uint32_t mask = 0;
  int shift = 0;
  int bits = 0;
  explicit Mask(std::uint32_t m) : mask(m) {
    if (!m) return;
    while (!((m >> shift) & 1)) ++shift;
    while (bits + shift < 32 && ((m >> (shift + bits)) & 1)) ++bits;
  }
  std::uint8_t value(std::uint32_t px) const {
    if (!mask) return 0;
    std::uint32_t v = (px & mask) >> shift;
    std::uint32_t max = bits >= 32 ? 0xFFFFFFFFu : ((1u << bits) - 1);
    return static_cast<std::uint8_t>((std::uint64_t(v) * 255 + max / 2) / max);
  }
};

}  // namespace

std::expected<Pixels, std::string> bmp_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto damaged = [] { return std::unexpected(std::string("the BMP file is damaged")); };
  if (data.size() < 26 || data[0] != 'B' || data[1] != 'M') return damaged();
  std::uint32_t header = le32(data, 14);
  bool core = header == 12;
  if (!core && header < 40) return damaged();
  if (14ull + header > data.size()) return damaged();
  std::int64_t width, height;
  std::uint32_t bpp, compression = 0, colours = 0;
  if (core) {
    width = le16(data, 18);
    height = static_cast<std::int16_t>(le16(data, 20));
    bpp = le16(data, 24);
  } else {
    width = static_cast<std::int32_t>(le32(data, 18));
    height = static_cast<std::int32_t>(le32(data, 22));
    bpp = le16(data, 28);
    compression = le32(data, 30);
    colours = le32(data, 46);
  }
  bool top_down = height < 0;
  if (height < 0) height = -height;
  if (width <= 0 || height <= 0 || width > 0x7FFFFFFF || height > 0x7FFFFFFF) return damaged();
  std::uint32_t rmask = 0, gmask = 0, bmask = 0, amask = 0;
  std::size_t after = 14 + header;
  if (compression == 3 || compression == 6) {
    std::size_t at = header >= 52 ? 54 : after;
    rmask = le32(data, at), gmask = le32(data, at + 4), bmask = le32(data, at + 8);
    if (compression == 6 || header >= 56) amask = le32(data, at + 12);
    if (header < 52) after += compression == 6 ? 16 : 12;
  } else if (bpp == 16) {
    rmask = 0x7C00, gmask = 0x03E0, bmask = 0x001F;
  } else if (bpp == 24 || bpp == 32) {
    rmask = 0x00FF0000, gmask = 0x0000FF00, bmask = 0x000000FF;
  }
  std::vector<std::array<std::uint8_t, 3>> palette;
  if (bpp <= 8) {
    std::uint32_t count = colours ? std::min<std::uint32_t>(colours, 1u << bpp) : (1u << bpp);
    std::size_t entry = core ? 3 : 4;
    for (std::uint32_t i = 0; i < count && after + entry <= data.size(); ++i, after += entry)
      palette.push_back({data[after + 2], data[after + 1], data[after]});
  }
  std::size_t offset = le32(data, 10);
  if (offset < after) offset = after;  // an offset pointing into the headers or palette
  if (offset > data.size()) return damaged();
  auto body = data.subspan(offset);

  // Uncompressed rows must all be present: a short file fails before the
  // pixels are allocated.
  std::uint64_t stride = ((std::uint64_t(bpp) * std::uint64_t(width) + 31) / 32) * 4;
  bool run_length = compression == 1 || compression == 2;
  if (!run_length && stride * std::uint64_t(height) > body.size())
    return std::unexpected(std::string("the BMP file is truncated"));
  Pixels out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  out.channels = 4;
  if (!reserve(out.data, std::uint64_t(width) * std::uint64_t(height) * 4, limit))
    return std::unexpected(std::string(kNoMemory));
  auto put_index = [&](std::uint64_t x, std::uint64_t row, std::uint32_t index) {
    std::uint64_t y = top_down ? row : std::uint64_t(height) - 1 - row;
    std::uint8_t* p = out.data.data() + (y * std::uint64_t(width) + x) * 4;
    if (index < palette.size()) p[0] = palette[index][0], p[1] = palette[index][1], p[2] = palette[index][2];
    p[3] = 255;
  };

  if (run_length) {
    // Run-length data fills whatever it reaches; untouched pixels stay
    // transparent.
    if ((compression == 1 && bpp != 8) || (compression == 2 && bpp != 4)) return damaged();
    std::uint64_t x = 0, row = 0;
    std::size_t i = 0;
    bool four = compression == 2;
    auto put = [&](std::uint32_t index) {
      if (x < std::uint64_t(width) && row < std::uint64_t(height)) put_index(x, row, index);
      ++x;
    };
    while (i + 1 < body.size() && row < std::uint64_t(height)) {
      std::uint8_t n = body[i], v = body[i + 1];
      i += 2;
      if (n > 0) {
        for (int k = 0; k < n; ++k) put(four ? ((k & 1) ? (v & 15) : (v >> 4)) : v);
      } else if (v == 0) {
        x = 0, ++row;
      } else if (v == 1) {
        break;
      } else if (v == 2) {
        if (i + 1 >= body.size()) break;
        x += body[i], row += body[i + 1];
        i += 2;
      } else {
        std::size_t bytes = four ? (v + 1) / 2 : v;
        if (i + bytes > body.size()) break;
        for (int k = 0; k < v; ++k) put(four ? ((k & 1) ? (body[i + k / 2] & 15) : (body[i + k / 2] >> 4)) : body[i + k]);
        i += (bytes + 1) & ~std::size_t(1);
      }
    }
    return out;
  }
  if (compression != 0 && compression != 3 && compression != 6)
    return std::unexpected(std::string("this BMP compression isn't supported"));
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return std::unexpected(std::string("this BMP bit depth isn't supported"));
  Mask mr(rmask), mg(gmask), mb(bmask), ma(amask);
  for (std::uint64_t row = 0; row < std::uint64_t(height); ++row) {
    std::uint64_t start = row * stride;
    if (start + stride > body.size()) return std::unexpected(std::string("the BMP file is truncated"));
    const std::uint8_t* src = body.data() + start;
    for (std::uint64_t x = 0; x < std::uint64_t(width); ++x) {
      if (bpp <= 8) {
        std::uint32_t bit = static_cast<std::uint32_t>(x * bpp);
        std::uint32_t index = (src[bit / 8] >> (8 - bpp - bit % 8)) & ((1u << bpp) - 1);
        put_index(x, row, index);
        continue;
      }
      std::uint32_t px = bpp == 16 ? std::uint32_t(src[x * 2] | src[x * 2 + 1] << 8)
                         : bpp == 24 ? std::uint32_t(src[x * 3] | src[x * 3 + 1] << 8 | src[x * 3 + 2] << 16)
                                     : le32(std::span(src, stride), x * 4);
      std::uint64_t y = top_down ? row : std::uint64_t(height) - 1 - row;
      std::uint8_t* p = out.data.data() + (y * std::uint64_t(width) + x) * 4;
      p[0] = mr.value(px), p[1] = mg.value(px), p[2] = mb.value(px);
      p[3] = amask ? ma.value(px) : 255;
    }
  }
  return out;
}

// ---- PNG and JPEG ----

std::expected<PngImage, std::string> png_decode(std::span<const std::uint8_t> data, std::uint64_t limit) {
  auto image = quarn_filters::codec::png::decode(data, limit);
  if (!image) return std::unexpected(image.error().message());
  return std::move(*image);
}

std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> data) {
  auto header = quarn_filters::codec::jpeg::header(data);
  if (!header) return std::nullopt;
  return JpegHeader{header->width, header->height, static_cast<int>(header->components)};
}

std::expected<Pixels, std::string> jpeg_decode(std::span<const std::uint8_t> data, std::uint64_t limit) {
  namespace jpeg = quarn_filters::codec::jpeg;
  auto decoded = jpeg::decode(data, {jpeg::Output::Converted, limit});
  if (!decoded) return std::unexpected(decoded.error().message());
  Pixels& px = decoded->pixels;
  if (px.channels == 4) {
    // CMYK to RGB in place; files with an Adobe segment store inverted inks.
    const bool inverted = decoded->header.adobe;
    std::uint64_t n = std::uint64_t(px.width) * px.height;
    for (std::uint64_t i = 0; i < n; ++i) {
      const std::uint8_t* s = px.data.data() + i * 4;
      std::uint32_t c = s[0], m = s[1], y = s[2], k = s[3];
      if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
      std::uint8_t* d = px.data.data() + i * 3;
      d[0] = static_cast<std::uint8_t>(c * k / 255);
      d[1] = static_cast<std::uint8_t>(m * k / 255);
      d[2] = static_cast<std::uint8_t>(y * k / 255);
    }
    px.data.resize(n * 3);
    px.channels = 3;
  }
  return std::move(px);
}

std::optional<std::vector<std::uint8_t>> jpeg_encode(const Pixels& px, int quality, Density density) {
  if (px.channels != 1 && px.channels != 3) return std::nullopt;
  auto out = quarn_filters::codec::jpeg::encode(px.width, px.height, px.channels, px.data, {quality, density, true});
  if (!out) return std::nullopt;
  return std::move(*out);
}

// ---- JPEG 2000 ----

namespace {

struct JpxStream {
  std::span<const std::uint8_t> data;
  std::uint64_t at = 0;
};

OPJ_SIZE_T jpx_read(void* out, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<JpxStream*>(user);
  std::uint64_t left = s->data.size() - s->at;
  if (left == 0) return static_cast<OPJ_SIZE_T>(-1);
  OPJ_SIZE_T take = static_cast<OPJ_SIZE_T>(std::min<std::uint64_t>(n, left));
  std::memcpy(out, s->data.data() + s->at, take);
  s->at += take;
  return take;
}
OPJ_OFF_T jpx_skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<JpxStream*>(user);
  if (n < 0) return -1;
  std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), s->data.size() - s->at);
  s->at += take;
  return static_cast<OPJ_OFF_T>(take);
}
OPJ_BOOL jpx_seek(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<JpxStream*>(user);
  if (n < 0 || std::uint64_t(n) > s->data.size()) return OPJ_FALSE;
  s->at = std::uint64_t(n);
  return OPJ_TRUE;
}
void jpx_quiet(const char*, void*) {}

}  // namespace

std::expected<Pixels, std::string> jpx_rgba(std::span<const std::uint8_t> data, std::uint64_t limit) {
  static constexpr std::uint8_t kJp2[] = {0, 0, 0, 0x0C, 0x6A, 0x50, 0x20, 0x20, 0x0D, 0x0A, 0x87, 0x0A};
  bool jp2 = data.size() >= 12 && std::memcmp(data.data(), kJp2, 12) == 0;
  JpxStream source{data};
  opj_stream_t* stream = opj_stream_create(1 << 16, OPJ_TRUE);
  opj_codec_t* codec = opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_image_t* image = nullptr;
  auto finish = [&] {
    if (image) opj_image_destroy(image);
    if (codec) opj_destroy_codec(codec);
    if (stream) opj_stream_destroy(stream);
  };
  if (!stream || !codec) {
    finish();
    return std::unexpected(std::string(kNoMemory));
  }
  opj_stream_set_user_data(stream, &source, nullptr);
  opj_stream_set_user_data_length(stream, data.size());
  opj_stream_set_read_function(stream, jpx_read);
  opj_stream_set_skip_function(stream, jpx_skip);
  opj_stream_set_seek_function(stream, jpx_seek);
  opj_set_info_handler(codec, jpx_quiet, nullptr);
  opj_set_warning_handler(codec, jpx_quiet, nullptr);
  opj_set_error_handler(codec, jpx_quiet, nullptr);
  opj_dparameters_t params;
  opj_set_default_decoder_parameters(&params);
  if (!opj_setup_decoder(codec, &params) || !opj_read_header(stream, codec, &image) || !image ||
      image->numcomps == 0) {
    finish();
    return std::unexpected(std::string("a damaged JPEG 2000 image"));
  }
  std::uint64_t w = image->x1 - image->x0, h = image->y1 - image->y0;
  // The decoder keeps a 32-bit sample per component and pixel.
  if (w == 0 || h == 0 || w * h * (4ull + 4ull * image->numcomps) > limit) {
    finish();
    return std::unexpected(std::string(w == 0 || h == 0 ? "a damaged JPEG 2000 image" : kNoMemory));
  }
  if (!opj_decode(codec, stream, image) || !opj_end_decompress(codec, stream)) {
    finish();
    return std::unexpected(std::string("a damaged JPEG 2000 image"));
  }
  Pixels out;
  out.width = static_cast<std::uint32_t>(w);
  out.height = static_cast<std::uint32_t>(h);
  out.channels = 4;
  if (!reserve(out.data, w * h * 4, limit)) {
    finish();
    return std::unexpected(std::string(kNoMemory));
  }
  auto comp_value = [&](std::uint32_t c, std::uint64_t x, std::uint64_t y) -> std::uint8_t {
    const opj_image_comp_t& comp = image->comps[c];
    if (!comp.data || comp.dx == 0 || comp.dy == 0) return 0;
    std::uint64_t cx = std::min<std::uint64_t>(x / comp.dx, comp.w ? comp.w - 1 : 0);
    std::uint64_t cy = std::min<std::uint64_t>(y / comp.dy, comp.h ? comp.h - 1 : 0);
    std::int64_t v = comp.data[cy * comp.w + cx];
    if (comp.sgnd) v += std::int64_t(1) << (comp.prec - 1);
    int prec = static_cast<int>(std::clamp<OPJ_UINT32>(comp.prec, 1, 31));
    std::int64_t max = (std::int64_t(1) << prec) - 1;
    v = std::clamp<std::int64_t>(v, 0, max);
    return static_cast<std::uint8_t>(v * 255 / max);
  };
  std::uint32_t n = image->numcomps;
  bool colour = n >= 3;
  for (std::uint64_t y = 0; y < h; ++y)
    for (std::uint64_t x = 0; x < w; ++x) {
      std::uint8_t* p = out.data.data() + (y * w + x) * 4;
      if (colour) {
        p[0] = comp_value(0, x, y), p[1] = comp_value(1, x, y), p[2] = comp_value(2, x, y);
        p[3] = n >= 4 ? comp_value(3, x, y) : 255;
      } else {
        p[0] = p[1] = p[2] = comp_value(0, x, y);
        p[3] = n == 2 ? comp_value(1, x, y) : 255;
      }
    }
  finish();
  return out;
}

}  // namespace quarn_create::decoders
