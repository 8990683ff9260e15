// Image files from rendered pages, and the bytes a page is drawn from.

#include <cstddef>
#include <cstdio>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdlib>
#include <cstring>

#include "quarn_annot/annot.hpp"
#include "quarn_cli/commands.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_platform/guard.hpp"

namespace quarn_cli::commands {
namespace {

// ---- PNG ----
struct PngSink {
  Bytes* out;
  std::string error;
};

void png_write(png_structp png, png_bytep data, png_size_t size) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out->insert(sink->out->end(), data, data + size);
}
void png_flush(png_structp) {}
void png_fail(png_structp png, png_const_charp message) {
  auto* sink = static_cast<PngSink*>(png_get_error_ptr(png));
  sink->error = message ? message : "unknown error";
  png_longjmp(png, 1);
}
void png_warn(png_structp, png_const_charp) {}

// No C++ object with a destructor lives across the calls that may jump.
bool encode_png(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, bool opaque, PngSink* sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, sink, png_fail, png_warn);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, sink, png_write, png_flush);
  png_set_IHDR(png, info, width, height, 8, opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_compression_level(png, 6);
  // Rendered pages are mostly flat areas and text: unfiltered rows pack
  // smaller there than with libpng's per-row filter search, and in less time.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
  png_write_info(png, info);
  // An opaque page is written as RGB: the rows keep their alpha byte, which
  // the encoder drops.
  if (opaque) png_set_filler(png, 0, PNG_FILLER_AFTER);
  for (std::uint32_t y = 0; y < height; ++y)
    png_write_row(png, const_cast<png_bytep>(rgba + static_cast<std::size_t>(y) * width * 4));
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

// ---- JPEG ----
struct JpegError {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
void jpeg_fail(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegError*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

bool encode_jpeg(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba, int quality, double dpi,
                 unsigned char** data, unsigned long* size, JpegError* err, std::uint8_t* row) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&err->mgr);
  err->mgr.error_exit = jpeg_fail;
  if (setjmp(err->jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, data, size);
  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.write_JFIF_header = TRUE;
  cinfo.density_unit = 1;  // dots per inch
  const double d = std::clamp(std::round(dpi), 1.0, 65535.0);
  cinfo.X_density = cinfo.Y_density = static_cast<UINT16>(d);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < height) {
    const std::uint8_t* src = rgba + static_cast<std::size_t>(cinfo.next_scanline) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) std::memcpy(row + x * 3, src + x * 4, 3);
    JSAMPROW rows[1] = {row};
    jpeg_write_scanlines(&cinfo, rows, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

// ---- TIFF, written to memory through client procedures ----
struct TiffMemory {
  Bytes data;
  toff_t pos = 0;
};
tsize_t tiff_read(thandle_t, tdata_t, tsize_t) { return 0; }
tsize_t tiff_write(thandle_t h, tdata_t buf, tsize_t size) {
  auto* m = static_cast<TiffMemory*>(h);
  if (m->pos + static_cast<toff_t>(size) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(size));
  std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(size));
  m->pos += static_cast<toff_t>(size);
  return size;
}
toff_t tiff_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<TiffMemory*>(h);
  if (whence == SEEK_SET) m->pos = off;
  else if (whence == SEEK_CUR) m->pos += off;
  else m->pos = m->data.size() + off;
  return m->pos;
}
int tiff_close(thandle_t) { return 0; }
toff_t tiff_size(thandle_t h) { return static_cast<TiffMemory*>(h)->data.size(); }
int tiff_map(thandle_t, tdata_t*, toff_t*) { return 0; }
void tiff_unmap(thandle_t, tdata_t, toff_t) {}

std::expected<Bytes, std::string> encode_tiff(std::uint32_t width, std::uint32_t height, const std::uint8_t* rgba,
                                              double dpi) {
  TiffMemory memory;
  TIFF* tif = TIFFClientOpen("page.tif", "w", &memory, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                             tiff_map, tiff_unmap);
  if (!tif) return std::unexpected(std::string("the TIFF encoder could not start"));
  std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 4);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<float>(dpi));
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
  for (std::uint32_t y = 0; y < height; ++y) {
    auto* row = const_cast<std::uint8_t*>(rgba + static_cast<std::size_t>(y) * width * 4);
    if (TIFFWriteScanline(tif, row, y, 0) < 0) {
      TIFFClose(tif);
      return std::unexpected(std::string("the TIFF encoder failed"));
    }
  }
  TIFFClose(tif);
  return std::move(memory.data);
}

}  // namespace

std::expected<Bytes, std::string> encode_image(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba, ImageFormat format,
                                               int jpeg_quality, double dpi) {
  if (width == 0 || height == 0 || rgba.size() != static_cast<std::size_t>(width) * height * 4)
    return std::unexpected(fmt::format("an image of {}x{} pixels cannot be encoded", width, height));
  switch (format) {
    case ImageFormat::Png: {
      Bytes out;
      PngSink sink{&out, {}};
      bool opaque = true;
      for (std::size_t i = 3; i < rgba.size() && opaque; i += 4) opaque = rgba[i] == 255;
      if (!encode_png(width, height, rgba.data(), opaque, &sink))
        return std::unexpected(fmt::format("the PNG encoder failed: {}", sink.error));
      return out;
    }
    case ImageFormat::Jpeg: {
      if (width > 65500 || height > 65500)
        return std::unexpected(fmt::format("an image of {}x{} pixels is too large for JPEG", width, height));
      unsigned char* data = nullptr;
      unsigned long size = 0;
      JpegError err{};
      std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
      bool ok = encode_jpeg(width, height, rgba.data(), jpeg_quality, dpi, &data, &size, &err, row.data());
      Bytes out;
      if (ok && data) out.assign(data, data + size);
      std::free(data);
      if (!ok) return std::unexpected(fmt::format("the JPEG encoder failed: {}", err.message));
      return out;
    }
    case ImageFormat::Tiff:
      return encode_tiff(width, height, rgba.data(), dpi);
  }
  return std::unexpected(std::string("unknown image format"));
}

SharedBytes display_bytes_for(const SharedBytes& bytes) {
  auto drawn = quarn_platform::guard("drawing missing appearances", [&]() -> SharedBytes {
    auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
    if (!doc) return nullptr;
    quarn_annot::draw::AppearanceCache annots;
    quarn_forms::appearances::FieldAppearanceCache fields;
    auto with_annots = quarn_annot::draw::with_missing_appearances_cached(*doc, annots);
    auto with_fields =
        quarn_forms::appearances::with_field_appearances_cached(with_annots ? *with_annots : *doc, fields);
    if (with_fields) with_annots = std::move(with_fields);
    if (!with_annots) return nullptr;
    quarn_cos::writer::WriteOptions options;
    options.id_seed = quarn_cos::writer::kDefaultIdSeed;
    options.object_streams = true;
    auto written = quarn_cos::writer::write_incremental(*with_annots, options);
    if (!written) return nullptr;
    return std::make_shared<const Bytes>(std::move(*written));
  });
  return drawn && *drawn ? *drawn : bytes;
}

}  // namespace quarn_cli::commands
