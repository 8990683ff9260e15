/*
 * Builds small PNG, JPEG, TIFF, BMP, GIF, PCX and JPEG 2000 files in memory, so that tests need no
 * image files on disk. Most builders append fields to one growing byte vector through the endian
 * helpers, and offsets are read from its current size, so the order of the appends is the file's
 * layout. JPEG and JPEG 2000 go through real encoders instead. Callers must pass as many samples
 * as the width, height and channels call for.
 */
#pragma once
// Small image files built in code for the creation tests.

#include <gtest/gtest.h>
#include <openjpeg-2.5/openjpeg.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "../src/decoders.hpp"
#include "quarn_filters/flate.hpp"

namespace create_fixtures {

using Bytes = std::vector<std::uint8_t>;

// Most significant byte first: 0x01020304 is written as 01 02 03 04.
inline void be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}
// Bits above the low 16 are dropped, so callers may pass a wider value.
inline void le16(Bytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}
inline void le32(Bytes& out, std::uint32_t v) {
  le16(out, v & 0xFFFF);
  le16(out, v >> 16);
}

// The bitwise, reflected CRC-32 that PNG uses. `0u - (c & 1)` is all ones or all zeros, so the
// polynomial is mixed in only when the bit shifted out is 1.
inline std::uint32_t crc32(const std::uint8_t* p, std::size_t n) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < n; ++i) {
    c ^= p[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// The length counts the data alone, while the CRC covers type and data, which is why `start` is
// taken after the length is written. An empty IEND has length 0 and a CRC over its four letters.
inline void chunk(Bytes& out, std::string_view type, const Bytes& data) {
  be32(out, static_cast<std::uint32_t>(data.size()));
  std::size_t start = out.size();
  out.insert(out.end(), type.begin(), type.end());
  out.insert(out.end(), data.begin(), data.end());
  be32(out, crc32(out.data() + start, out.size() - start));
}

// A PNG of 8-bit samples (colour type 0 grey, 2 RGB, 3 palette, 4 grey+alpha,
// 6 RGBA) or 16-bit ones (bit_depth 16, samples given big-endian).
inline Bytes png(std::uint32_t w, std::uint32_t h, int colour_type, const Bytes& samples, int bit_depth = 8,
                 const std::vector<std::pair<std::string, Bytes>>& extra = {}) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes ihdr;
  be32(ihdr, w);
  be32(ihdr, h);
  // The three zeros are the compression method, the filter method and no interlacing.
  ihdr.insert(ihdr.end(), {std::uint8_t(bit_depth), std::uint8_t(colour_type), 0, 0, 0});
  chunk(out, "IHDR", ihdr);
  // Extra chunks land between IHDR and IDAT, where a palette or transparency chunk has to be.
  for (const auto& [type, data] : extra) chunk(out, type, data);
  // The row length comes from the sample count, not the colour type, so one path serves all
  // layouts: 8 samples in 1 row make an 8-byte row, be it 2 RGBA pixels or 8 grey ones.
  std::size_t row = h ? samples.size() / h : 0;
  Bytes raw;
  for (std::uint32_t y = 0; y < h; ++y) {
    // Each row starts with its filter type, here 0 for None.
    raw.push_back(0);
    raw.insert(raw.end(), samples.begin() + y * row, samples.begin() + (y + 1) * row);
  }
  chunk(out, "IDAT", quarn_filters::flate::encode(raw));
  chunk(out, "IEND", {});
  return out;
}

// Every sample has the same `value`, so the picture is one flat tone. The result is dereferenced
// unchecked, so the arguments must be ones the encoder accepts.
inline Bytes jpeg(std::uint32_t w, std::uint32_t h, std::uint32_t channels, std::uint8_t value = 128,
                  quarn_create::decoders::Density density = {}) {
  quarn_create::decoders::Pixels px{w, h, channels, Bytes(std::size_t(w) * h * channels, value)};
  return *quarn_create::decoders::jpeg_encode(px, 90, density);
}

// Inserts a segment (marker, payload) right after SOI.
inline Bytes with_segment(Bytes jpeg, std::uint8_t marker, const Bytes& payload) {
  // A JPEG segment's length counts its own two bytes but not the marker: a 32-byte payload gives
  // 34, written 00 22. The payload can therefore be at most 65533 bytes.
  Bytes seg = {0xFF, marker, std::uint8_t((payload.size() + 2) >> 8), std::uint8_t(payload.size() + 2)};
  seg.insert(seg.end(), payload.begin(), payload.end());
  jpeg.insert(jpeg.begin() + 2, seg.begin(), seg.end());
  return jpeg;
}

// An EXIF APP1 payload (big-endian) holding only an orientation.
inline Bytes exif_orientation(int orientation) {
  // After the Exif prefix comes a TIFF header pointing to a directory at offset 8, with one entry:
  // tag 0x0112, type SHORT, count 1. Big-endian TIFF puts a SHORT in the first half of the
  // four-byte value field, so two zeros follow the orientation. The last four zeros say that no
  // directory follows.
  Bytes p = {'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1,
             0, std::uint8_t(orientation), 0, 0, 0, 0, 0, 0};
  return p;
}

// Describes one directory of the file and its single strip. Nothing is derived from `data`, so its
// length must agree with the size, `spp` and `bits`.
struct TiffPage {
  std::uint32_t width, height;
  std::uint16_t photometric;  // 0 min-is-white, 1 min-is-black, 2 RGB, 3 palette, 5 CMYK
  std::uint16_t spp, bits;
  Bytes data;  // uncompressed, contiguous
  bool alpha = false;
  // XResolution/YResolution as rationals, unit (2 inch, 3 cm), when set.
  std::uint32_t res_num = 0, res_den = 0;
  // 0 leaves the ResolutionUnit tag out.
  std::uint16_t unit = 0;
  // The resolution tags' stored type, when not 0: 5 RATIONAL res_num/res_den
  // (written even as 0/0), 3 SHORT or 4 LONG res_num, 12 DOUBLE of
  // res_num/res_den.
  std::uint16_t res_type = 0;
};

// A little-endian uncompressed TIFF with one strip per page.
inline Bytes tiff(const std::vector<TiffPage>& pages) {
  // Each page is laid down as strip, bit depths, resolution, optional colour map and then
  // directory, so every offset is known by the time the directory is written.
  Bytes out = {'I', 'I', 42, 0};
  le32(out, 0);  // patched: offset of the first directory
  // Where the next directory's offset has to be patched in: first in the header, later at the end
  // of the previous directory.
  std::size_t link = 4;
  for (const auto& page : pages) {
    std::uint32_t data_at = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), page.data.begin(), page.data.end());
    // TIFF wants offsets to be even, so an odd-sized strip gets a pad byte.
    if (out.size() % 2) out.push_back(0);
    std::uint32_t bits_at = static_cast<std::uint32_t>(out.size());
    for (int s = 0; s < page.spp; ++s) le16(out, page.bits);
    std::uint32_t res_at = static_cast<std::uint32_t>(out.size());
    if (page.res_type == 12) {
      // The double's bits are written low word first, in keeping with the file's byte order.
      const auto bits = std::bit_cast<std::uint64_t>(double(page.res_num) / double(page.res_den));
      le32(out, static_cast<std::uint32_t>(bits));
      le32(out, static_cast<std::uint32_t>(bits >> 32));
    } else {
      le32(out, page.res_num);
      le32(out, page.res_den);
    }
    // `value` holds the value itself when it fits in four bytes, and otherwise its offset in the
    // file.
    struct Entry {
      std::uint16_t tag, type;
      std::uint32_t count, value;
    };
    std::vector<Entry> e = {{256, 4, 1, page.width}, {257, 4, 1, page.height},
                            {258, 3, page.spp, page.spp == 1 ? page.bits : bits_at},
                            {259, 3, 1, 1}, {262, 3, 1, page.photometric}, {273, 4, 1, data_at},
                            {277, 3, 1, page.spp}, {278, 4, 1, page.height},
                            {279, 4, 1, static_cast<std::uint32_t>(page.data.size())}};
    // Two SHORTs fit in the value field, so they must be stored there and not by offset: 8 bits
    // each gives 0x00080008.
    if (page.spp == 2) e[2].value = std::uint32_t(page.bits) | std::uint32_t(page.bits) << 16;
    // A SHORT or LONG resolution fits in the entry, while the eight-byte types are reached through
    // `res_at`. Both axes get the same value.
    if (page.res_type == 3 || page.res_type == 4) {
      e.push_back({282, page.res_type, 1, page.res_num});
      e.push_back({283, page.res_type, 1, page.res_num});
    } else if (page.res_type || page.res_den || page.res_num) {
      const std::uint16_t type = page.res_type ? page.res_type : 5;
      e.push_back({282, type, 1, res_at});
      e.push_back({283, type, 1, res_at});
    }
    if (page.unit) e.push_back({296, 3, 1, page.unit});
    if (page.alpha) e.push_back({338, 3, 1, 2});
    if (page.photometric == 3) {
      // A grey ramp colour map.
      std::uint32_t map_at = static_cast<std::uint32_t>(out.size());
      // All the reds come first, then the greens, then the blues. With 8 bits, the factor 257
      // stretches 255 to the full 65535.
      for (int c = 0; c < 3; ++c)
        for (int i = 0; i < (1 << page.bits); ++i) le16(out, std::uint32_t(i) * 257);
      e.push_back({320, 3, std::uint32_t(3 << page.bits), map_at});
    }
    // TIFF requires ascending tags, and the optional entries above are not pushed in that order.
    std::sort(e.begin(), e.end(), [](const Entry& a, const Entry& b) { return a.tag < b.tag; });
    if (out.size() % 2) out.push_back(0);
    std::uint32_t dir_at = static_cast<std::uint32_t>(out.size());
    for (int k = 0; k < 4; ++k) out[link + k] = std::uint8_t(dir_at >> (8 * k));
    le16(out, static_cast<std::uint32_t>(e.size()));
    for (const auto& entry : e) {
      le16(out, entry.tag);
      le16(out, entry.type);
      le32(out, entry.count);
      if (entry.type == 3 && entry.count <= 2 && entry.tag != 320) {
        le16(out, entry.value & 0xFFFF);
        le16(out, entry.value >> 16);
      } else {
        le32(out, entry.value);
      }
    }
    // The zero ends the chain unless another page follows and overwrites it.
    link = out.size();
    le32(out, 0);
  }
  return out;
}

// A bottom-up 24-bit BMP; pixels given top row first as RGB.
inline Bytes bmp24(std::uint32_t w, std::uint32_t h, const Bytes& rgb, std::uint32_t offset_override = 0) {
  // Rows are padded to a multiple of four bytes: 3 pixels take 9 bytes and are stored as 12.
  std::uint32_t stride = (w * 3 + 3) / 4 * 4;
  Bytes out = {'B', 'M'};
  le32(out, 54 + stride * h);
  le32(out, 0);
  // The override changes only this field. The pixels still start at 54, after the 14-byte and
  // 40-byte headers.
  le32(out, offset_override ? offset_override : 54);
  le32(out, 40);
  le32(out, w);
  le32(out, h);
  le16(out, 1);
  le16(out, 24);
  for (int i = 0; i < 6; ++i) le32(out, 0);
  // Testing before the decrement lets the unsigned counter run from h - 1 down to 0 without
  // wrapping.
  for (std::uint32_t y = h; y-- > 0;) {
    for (std::uint32_t x = 0; x < w; ++x) {
      const std::uint8_t* p = rgb.data() + (y * w + x) * 3;
      out.insert(out.end(), {p[2], p[1], p[0]});
    }
    for (std::uint32_t k = w * 3; k < stride; ++k) out.push_back(0);
  }
  return out;
}

// A GIF with a 4-colour global table; LZW codes stay 3 bits wide by
// clearing the table after every two pixels.
inline Bytes gif(std::uint16_t w, std::uint16_t h, const Bytes& indices, const Bytes& palette12,
                 int transparent = -1, std::uint16_t screen_w = 0, std::uint16_t screen_h = 0) {
  Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
  // The logical screen takes the frame's size unless told otherwise, so a frame smaller than its
  // screen can be built.
  le16(out, screen_w ? screen_w : w);
  le16(out, screen_h ? screen_h : h);
  out.insert(out.end(), {0x81, 0, 0});  // global table of 4 entries
  out.insert(out.end(), palette12.begin(), palette12.end());
  if (transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, std::uint8_t(transparent), 0});
  out.push_back(0x2C);
  le16(out, 0);
  le16(out, 0);
  le16(out, w);
  le16(out, h);
  out.push_back(0);
  out.push_back(2);  // LZW minimum code size
  std::vector<int> codes;
  for (std::size_t i = 0; i < indices.size(); ++i) {
    // With a minimum code size of 2, 4 is the clear code and 5 the end code. Indices 0, 1, 2
    // become 4 0 1 4 2 5.
    if (i % 2 == 0) codes.push_back(4);
    codes.push_back(indices[i]);
  }
  codes.push_back(5);
  Bytes packed;
  std::uint32_t acc = 0;
  int nbits = 0;
  for (int c : codes) {
    // GIF packs codes from the low bit up: 4, 0, 1 give the byte 0x44 with one bit carried over.
    acc |= std::uint32_t(c) << nbits;
    nbits += 3;
    while (nbits >= 8) {
      packed.push_back(std::uint8_t(acc));
      acc >>= 8;
      nbits -= 8;
    }
  }
  if (nbits) packed.push_back(std::uint8_t(acc));
  // A sub-block's length is a single byte, so data is cut at 255. The zero after the loop is the
  // empty block that ends it.
  for (std::size_t at = 0; at < packed.size(); at += 255) {
    std::size_t n = std::min<std::size_t>(255, packed.size() - at);
    out.push_back(std::uint8_t(n));
    out.insert(out.end(), packed.begin() + at, packed.begin() + at + n);
  }
  out.push_back(0);
  out.push_back(0x3B);
  return out;
}

// A PCX header (128 bytes) followed by the given body.
inline Bytes pcx(std::uint8_t bits, std::uint8_t planes, std::uint16_t xmin, std::uint16_t xmax,
                 std::uint16_t ymin, std::uint16_t ymax, std::uint16_t bytes_per_line, const Bytes& body,
                 std::uint16_t hres = 0, std::uint16_t vres = 0) {
  // The maximum coordinates are inclusive, so xmin 0 and xmax 1 make a width of 2. The body is
  // appended as given, so the caller does any run-length coding.
  Bytes out(128, 0);
  out[0] = 0x0A, out[1] = 5, out[2] = 1, out[3] = bits;
  auto put16 = [&](std::size_t at, std::uint16_t v) { out[at] = std::uint8_t(v), out[at + 1] = std::uint8_t(v >> 8); };
  put16(4, xmin), put16(6, ymin), put16(8, xmax), put16(10, ymax), put16(12, hres), put16(14, vres);
  out[65] = planes;
  put16(66, bytes_per_line);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

// A lossless JPEG 2000 file (JP2 or bare codestream) of interleaved 8-bit
// samples; the last component is marked as alpha when asked.
namespace jpx_sink {
// The position is kept apart from the size because the encoder may seek back to fill in lengths,
// and must then overwrite bytes instead of appending.
struct Sink {
  Bytes bytes;
  std::size_t pos = 0;
};
inline OPJ_SIZE_T write(void* data, OPJ_SIZE_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  if (s->pos + n > s->bytes.size()) s->bytes.resize(s->pos + n);
  std::memcpy(s->bytes.data() + s->pos, data, n);
  s->pos += n;
  return n;
}
// Grows the buffer with zeros, so that a skipped stretch exists even if nothing is written there
// later.
inline OPJ_OFF_T skip(OPJ_OFF_T n, void* user) {
  auto* s = static_cast<Sink*>(user);
  s->pos += static_cast<std::size_t>(n);
  if (s->pos > s->bytes.size()) s->bytes.resize(s->pos);
  return n;
}
inline OPJ_BOOL seek(OPJ_OFF_T n, void* user) {
  static_cast<Sink*>(user)->pos = static_cast<std::size_t>(n);
  return OPJ_TRUE;
}
}  // namespace jpx_sink

inline Bytes jpeg2000_of(std::uint32_t w, std::uint32_t h, std::uint32_t comps, const Bytes& px, bool jp2, bool alpha,
                         OPJ_COLOR_SPACE space) {
  std::vector<opj_image_cmptparm_t> params(comps);
  for (auto& p : params) {
    std::memset(&p, 0, sizeof p);
    p.dx = p.dy = 1;
    p.w = w;
    p.h = h;
    p.prec = 8;
    p.sgnd = 0;
  }
  opj_image_t* image = opj_image_create(comps, params.data(), space);
  // The image area has to be set by hand, as creating the image takes only the component sizes.
  image->x1 = w;
  image->y1 = h;
  for (std::uint32_t c = 0; c < comps; ++c)
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i) image->comps[c].data[i] = px[i * comps + c];
  if (alpha) image->comps[comps - 1].alpha = 1;
  opj_cparameters_t cp;
  opj_set_default_encoder_parameters(&cp);
  // One resolution means no wavelet levels, which suits pictures only a few pixels across.
  cp.numresolution = 1;
  opj_codec_t* codec = opj_create_compress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K);
  opj_setup_encoder(codec, &cp, image);
  jpx_sink::Sink sink;
  opj_stream_t* stream = opj_stream_default_create(OPJ_FALSE);
  // No free function is given, since the sink lives on this stack frame.
  opj_stream_set_user_data(stream, &sink, nullptr);
  opj_stream_set_write_function(stream, jpx_sink::write);
  opj_stream_set_skip_function(stream, jpx_sink::skip);
  opj_stream_set_seek_function(stream, jpx_sink::seek);
  const bool ok = opj_start_compress(codec, image, stream) && opj_encode(codec, stream) && opj_end_compress(codec, stream);
  // A failure is recorded without leaving the function, so the codec objects below are still
  // released.
  EXPECT_TRUE(ok);
  opj_stream_destroy(stream);
  opj_destroy_codec(codec);
  opj_image_destroy(image);
  return sink.bytes;
}

}  // namespace create_fixtures
