/*
 * Builds black and white images for the fax tests and runs them through libtiff, so that results
 * can be compared with a second coder. Images come from white_image, optionally marked by
 * random_image, and keep the unused bits at the end of each row at 0 so that whole byte vectors
 * can be compared. The two libtiff functions go through a temporary TIFF file with a single strip,
 * using raw strip access on the coded side and normal strip access on the pixel side. Both invert
 * the pixels, since libtiff's fax codec has black as 1.
 */
#pragma once
// Bilevel test images (1 white, 0 black, rows of ceil(width / 8) bytes) and
// libtiff as an independent fax coder.

#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace quarn_filters::test {

// The leftmost pixel is the top bit of its byte. Coordinates are not checked, so callers keep x
// below width and y below height.
struct Bilevel {
  std::uint32_t width = 0, height = 0;
  std::vector<std::uint8_t> bytes;
  // A width of 17 gives 24 / 8 = 3 bytes.
  std::size_t stride() const { return (width + 7) / 8; }
  // For x = 10 the byte is the row's second and the mask is 0x80 >> 2 = 0x20; a clear bit there
  // means black.
  bool black(std::uint32_t x, std::uint32_t y) const {
    return !(bytes[y * stride() + x / 8] & (0x80 >> (x % 8)));
  }
  void set_black(std::uint32_t x, std::uint32_t y) {
    bytes[y * stride() + x / 8] &= static_cast<std::uint8_t>(~(0x80 >> (x % 8)));
  }
};

// Starting point for the other images. A width of 13 takes 2 bytes a row, and the second is 0xFF
// << 3 cut to a byte, 0xF8.
inline Bilevel white_image(std::uint32_t w, std::uint32_t h) {
  Bilevel b{w, h, {}};
  b.bytes.assign(b.stride() * h, 0xFF);
  // Padding bits after the last pixel are 0 in the canonical layout.
  if (w % 8) {
    for (std::uint32_t y = 0; y < h; ++y)
      b.bytes[y * b.stride() + b.stride() - 1] = static_cast<std::uint8_t>(0xFF << (8 - w % 8));
  }
  return b;
}

// Rectangles, discs, speckle and a few rows of noise: every fax mode and
// long runs beyond 2560 pixels when the image is wide enough.
inline Bilevel random_image(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  // The generator's sequence is fixed by the C++ standard and is reduced with a plain remainder,
  // so a seed gives the same image on each run.
  std::mt19937 rng(seed);
  Bilevel b = white_image(w, h);
  // A range of 0 yields 0 rather than dividing by zero.
  auto r = [&](std::uint32_t n) { return n == 0 ? 0u : static_cast<std::uint32_t>(rng() % n); };
  for (int i = 0; i < 12; ++i) {
    // The end lies at least one past the start and is clipped to the image, so each rectangle
    // covers at least one pixel of a non-empty image.
    std::uint32_t x0 = r(w), y0 = r(h), x1 = std::min(w, x0 + 1 + r(w / 2 + 1)),
                  y1 = std::min(h, y0 + 1 + r(h / 3 + 1));
    for (std::uint32_t y = y0; y < y1; ++y)
      for (std::uint32_t x = x0; x < x1; ++x) b.set_black(x, y);
  }
  for (int i = 0; i < 10; ++i) {
    // Signed coordinates, because a disc near an edge reaches below zero; the test in the loop
    // drops what falls outside.
    int cx = static_cast<int>(r(w)), cy = static_cast<int>(r(h)), rad = 1 + static_cast<int>(r(40));
    for (int y = cy - rad; y <= cy + rad; ++y)
      for (int x = cx - rad; x <= cx + rad; ++x)
        if (x >= 0 && y >= 0 && x < static_cast<int>(w) && y < static_cast<int>(h) &&
            (x - cx) * (x - cx) + (y - cy) * (y - cy) <= rad * rad) {
          // Hollow discs make near-vertical edges that shift by one to three pixels.
          if ((x - cx) * (x - cx) + (y - cy) * (y - cy) >= (rad - 3) * (rad - 3))
            b.set_black(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
        }
  }
  // About one row in ten is noise with a third of its pixels black. About a quarter of the other
  // rows get a single black pixel.
  for (std::uint32_t y = 0; y < h; ++y) {
    if (r(10) == 0) {
      for (std::uint32_t x = 0; x < w; ++x)
        if (r(3) == 0) b.set_black(x, y);
    } else if (r(4) == 0) {
      b.set_black(r(w), y);
    }
  }
  return b;
}

// The process id keeps test processes running side by side apart. Within one process a stem always
// names the same file, so the coder functions use different stems and remove the file when done.
inline std::string temp_path(const char* stem) {
  return (std::filesystem::temp_directory_path() /
          (std::string(stem) + "-" + std::to_string(::getpid()) + ".tif"))
      .string();
}

// Decodes fax data with libtiff. Returns rows in our layout (1 white).
inline std::vector<std::uint8_t> libtiff_decode(const std::vector<std::uint8_t>& coded, std::uint32_t w,
                                                std::uint32_t h, int compression,
                                                std::uint32_t group3_options = 0) {
  const std::string path = temp_path("quarn-fax-dec");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  // All rows go into one strip, so strip 0 is the whole image.
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, h);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  // This tag belongs to the Group 3 codec, so it is set only after that compression has been
  // chosen.
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, group3_options);
  // The raw write stores the coded bytes as they are, without running the codec. The cast is
  // needed because libtiff takes a non-const pointer.
  TIFFWriteRawStrip(t, 0, const_cast<std::uint8_t*>(coded.data()), static_cast<tmsize_t>(coded.size()));
  TIFFClose(t);
  // Reopened for reading, so that the strip read below does run the fax decoder.
  t = TIFFOpen(path.c_str(), "r");
  const std::size_t stride = (w + 7) / 8;
  std::vector<std::uint8_t> out(stride * h);
  TIFFReadEncodedStrip(t, 0, out.data(), static_cast<tmsize_t>(out.size()));
  TIFFClose(t);
  std::filesystem::remove(path);
  // libtiff's fax codec writes black as 1.
  for (std::size_t y = 0; y < h; ++y) {
    for (std::size_t i = 0; i < stride; ++i) {
      std::uint8_t v = static_cast<std::uint8_t>(~out[y * stride + i]);
      // Inverting turns zero padding into ones, so the bits past the last pixel are cleared again
      // to match white_image.
      if (i == stride - 1 && w % 8) v &= static_cast<std::uint8_t>(0xFF << (8 - w % 8));
      out[y * stride + i] = v;
    }
  }
  return out;
}

// Encodes an image with libtiff's fax coder; returns the raw strip.
inline std::vector<std::uint8_t> libtiff_encode(const Bilevel& img, int compression,
                                                std::uint32_t group3_options = 0) {
  const std::string path = temp_path("quarn-fax-enc");
  TIFF* t = TIFFOpen(path.c_str(), "w");
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 1);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, img.height);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
  TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
  if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(t, TIFFTAG_GROUP3OPTIONS, group3_options);
  // A copy is inverted to libtiff's polarity, and the caller's image stays as it was.
  std::vector<std::uint8_t> inverted(img.bytes);
  for (auto& v : inverted) v = static_cast<std::uint8_t>(~v);
  TIFFWriteEncodedStrip(t, 0, inverted.data(), static_cast<tmsize_t>(inverted.size()));
  TIFFClose(t);
  // The file has to be closed and reopened to fetch the strip as stored; the raw read then returns
  // the coded bytes undecoded.
  t = TIFFOpen(path.c_str(), "r");
  std::vector<std::uint8_t> raw(static_cast<std::size_t>(TIFFRawStripSize(t, 0)));
  TIFFReadRawStrip(t, 0, raw.data(), static_cast<tmsize_t>(raw.size()));
  TIFFClose(t);
  std::filesystem::remove(path);
  return raw;
}

}  // namespace quarn_filters::test
