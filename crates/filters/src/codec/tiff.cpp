// libtiff reads and writes through client procedures over memory here, and
// reports through per-file handlers, so two files open at once never mix
// their messages and nothing reaches standard error.

#include "quarn_filters/codec/tiff.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>

#include <tiffio.h>

namespace quarn_filters::codec::tiff {

namespace {

// Borrows the file's bytes, so they must outlive the Reader. `at` may stand past the end after a
// seek; a read from there yields nothing.
struct Source {
  std::span<const std::uint8_t> data;
  std::uint64_t at = 0;
  std::string error;
};

tmsize_t source_read(thandle_t h, void* out, tmsize_t n) {
  auto* s = static_cast<Source*>(h);
  if (n < 0 || s->at >= s->data.size()) return 0;
  // The test above keeps this subtraction from wrapping. With 100 bytes, `at` 90 and a request for
  // 20, `take` is 10 and the next read returns 0.
  const std::uint64_t take = std::min<std::uint64_t>(std::uint64_t(n), s->data.size() - s->at);
  std::memcpy(out, s->data.data() + s->at, take);
  s->at += take;
  return static_cast<tmsize_t>(take);
}
// libtiff refuses to open without a write procedure, even for reading, so this one exists to
// report zero bytes written.
tmsize_t source_write(thandle_t, void*, tmsize_t) { return 0; }
toff_t source_seek(thandle_t h, toff_t off, int whence) {
  auto* s = static_cast<Source*>(h);
  // `off` is unsigned, so a backward step arrives as a huge value and the addition wraps round to
  // it: from 100, an offset of 2^64 - 4 lands on 96.
  const std::uint64_t base = whence == SEEK_CUR ? s->at : whence == SEEK_END ? s->data.size() : 0;
  s->at = base + off;
  return s->at;
}
int no_close(thandle_t) { return 0; }
toff_t source_length(thandle_t h) { return static_cast<Source*>(h)->data.size(); }
// Zero tells libtiff that no mapping is available, which leaves the read procedure as its way to
// the bytes.
int no_map(thandle_t, void**, toff_t*) { return 0; }
void no_unmap(thandle_t, void*, toff_t) {}

// Keeps the first error of the file: later ones are usually its echoes.
int keep_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  // `user` is the string given to open_client, a member of Source or Sink, so it must live until
  // the TIFF is closed.
  auto* error = static_cast<std::string*>(user);
  if (error->empty()) {
    char buffer[512];
    // Longer messages are cut to 511 characters; vsnprintf ends the buffer with a zero either way.
    std::vsnprintf(buffer, sizeof buffer, format, args);
    *error = (module ? std::string(module) + ": " : std::string()) + buffer;
  }
  // A non-zero return marks the message as handled, so libtiff does not pass it on to its global
  // handler.
  return 1;
}
int ignore_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// Shared by the reader and the encoder. Returns null when the options cannot be allocated, with
// `error` left empty, or when libtiff refuses the file. The handle and the error string are kept
// by address, so neither may move while the TIFF is open.
TIFF* open_client(const char* name, const char* mode, thandle_t handle, std::string* error, TIFFReadWriteProc read,
                  TIFFReadWriteProc write, TIFFSeekProc seek, TIFFSizeProc size) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (!options) return nullptr;
  // libtiff's own buffers; page buffers are the caller's and checked apart.
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, 134217728);
  TIFFOpenOptionsSetErrorHandlerExtR(options, keep_error, error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, ignore_warning, nullptr);
  TIFF* tif = TIFFClientOpenExt(name, mode, handle, read, write, seek, no_close, size, no_map, no_unmap, options);
  // libtiff has copied what it needs from the options by now, so they are freed whether or not the
  // open succeeded.
  TIFFOpenOptionsFree(options);
  return tif;
}

CodecError damaged(std::string message) { return CodecError(CodecError::Kind::Damaged, std::move(message)); }

// A resolution tag of the current directory, read from its entry: libtiff
// converts any numeric type it finds to a float and reads 0/0 as 0, so
// neither the stored type nor a zero denominator could be told from its
// value. Only a RATIONAL with a non-zero denominator or a DOUBLE counts;
// any other type, a missing entry or one whose value lies outside the file
// gives none.
std::optional<double> stored_resolution(TIFF* tif, std::span<const std::uint8_t> file, std::uint16_t tag) {
  const bool big = TIFFIsBigTIFF(tif) != 0, msb_first = TIFFIsBigEndian(tif) != 0;
  // Reads `bytes` bytes in the file's own byte order, whatever the host's: 01 2C is 300 in a
  // big-endian file and 11265 in a little-endian one. The range test subtracts instead of adding,
  // so a large offset from the file cannot wrap past it.
  auto number = [&](std::uint64_t at, unsigned bytes) -> std::optional<std::uint64_t> {
    if (at > file.size() || bytes > file.size() - at) return std::nullopt;
    std::uint64_t v = 0;
    for (unsigned i = 0; i < bytes; ++i) v |= std::uint64_t(file[at + (msb_first ? bytes - 1 - i : i)]) << (8 * i);
    return v;
  };
  constexpr std::uint64_t kRational = 5, kDouble = 12;
  const std::uint64_t directory = TIFFCurrentDirOffset(tif);
  const auto entries = number(directory, big ? 8 : 2);
  if (!entries) return std::nullopt;
  // A classic entry is tag 2, type 2, count 4 and value 4 bytes, after a 2-byte entry number; a
  // big TIFF has 8-byte counts and values after an 8-byte number. A classic directory at offset 8
  // thus has entries at 10, 22, 34 and so on.
  const std::uint64_t entry_size = big ? 20 : 12, first = directory + (big ? 8 : 2);
  // Bounded by the file: an entry past its end stops the search.
  for (std::uint64_t e = 0; e < *entries; ++e) {
    const std::uint64_t at = first + e * entry_size;
    const auto id = number(at, 2), type = number(at + 2, 2), count = number(at + 4, big ? 8 : 4);
    if (!id || !type || !count) return std::nullopt;
    if (*id != tag) continue;
    // The first entry with the tag decides: every path from here returns, so a duplicate further
    // on is not consulted.
    if (*count < 1 || (*type != kRational && *type != kDouble)) return std::nullopt;
    // Both types take eight bytes: in the entry of a big TIFF, elsewhere in
    // a classic one.
    const std::uint64_t field = at + (big ? 12 : 8);
    const auto where = big ? std::optional<std::uint64_t>(field) : number(field, 4);
    // Eight bytes are proved present here, which is why the results of number() below are
    // dereferenced without a test.
    if (!where || *where > file.size() || file.size() - *where < 8) return std::nullopt;
    if (*type == kDouble) return std::bit_cast<double>(*number(*where, 8));
    const auto numerator = number(*where, 4), denominator = number(*where + 4, 4);
    if (*denominator == 0) return std::nullopt;
    // 30000 over 100 gives 300.0, for example.
    return double(*numerator) / double(*denominator);
  }
  return std::nullopt;
}

}  // namespace

// Held through a unique_ptr so that its address stays put when a Reader is moved: libtiff keeps
// pointers to `source` and to its error string.
struct Reader::State {
  Source source;
  TIFF* tif = nullptr;
  ~State() {
    // This body runs before the members are destroyed, so `source` is still there for whatever
    // TIFFClose calls.
    if (tif) TIFFClose(tif);
  }
};

Reader::Reader(std::unique_ptr<State> state) : state_(std::move(state)) {}
// State is a complete type from here on, which unique_ptr needs in order to delete it. A
// moved-from Reader holds no state, so it may only be destroyed or assigned to.
Reader::~Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;

std::expected<Reader, CodecError> Reader::open(std::span<const std::uint8_t> data) {
  auto state = std::make_unique<State>();
  state->source.data = data;
  // "m" turns memory mapping off. Opening for reading also loads the first directory, so page()
  // works before any next_page().
  state->tif = open_client("image", "rm", &state->source, &state->source.error, source_read, source_write,
                           source_seek, source_length);
  // Built before the check because message() needs a Reader to get at the error; with a null `tif`
  // its destruction closes nothing.
  Reader reader(std::move(state));
  if (!reader.state_->tif) return std::unexpected(damaged(reader.message()));
  return reader;
}

const std::string& Reader::first_error() const { return state_->source.error; }

// The stored error is not reset between pages, so the text names the first problem met since the
// file was opened.
std::string Reader::message() const {
  return state_->source.error.empty() ? std::string("the TIFF file could not be read")
                                      : "the TIFF file could not be read: " + state_->source.error;
}

// False stands both for the end of the file and for a directory that could not be read. On success
// page(), samples() and rgba() work on the new page.
bool Reader::next_page() { return TIFFReadDirectory(state_->tif) != 0; }

Page Reader::page() const {
  TIFF* tif = state_->tif;
  Page p;
  std::uint16_t* extra = nullptr;
  // TIFFGetField leaves its target alone when the tag is missing, so the size then keeps Page's
  // initial value. The Defaulted calls below fill in libtiff's default instead.
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &p.width);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &p.height);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &p.samples_per_pixel);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &p.bits_per_sample);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &p.sample_format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &p.planar);
  // `extra` receives a pointer to an array libtiff owns; it is neither used nor freed here, only
  // the count is kept.
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &p.extra_samples, &extra);
  TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &p.resolution_unit);
  std::uint16_t orientation = 1;
  if (TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation) == 1 && orientation >= 1 && orientation <= 8)
    p.orientation = orientation;
  // Without the tag the sample count decides: 3 or more are taken as RGB, 1 or 2 as grey with 0 as
  // black.
  if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &p.photometric) != 1)
    p.photometric = p.samples_per_pixel >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  p.x_resolution = stored_resolution(tif, state_->source.data, TIFFTAG_XRESOLUTION);
  p.y_resolution = stored_resolution(tif, state_->source.data, TIFFTAG_YRESOLUTION);
  p.tiled = TIFFIsTiled(tif) != 0;
  return p;
}

// Returns the current page's samples undecoded in colour, rows top to bottom without padding
// beyond the last byte of each.
std::expected<Bytes, CodecError> Reader::samples(std::uint64_t limit) {
  TIFF* tif = state_->tif;
  const Page p = page();
  const std::uint32_t width = p.width, height = p.height;
  const std::uint16_t spp = p.samples_per_pixel, bits = p.bits_per_sample;
  // Rounded up to whole bytes: 10 pixels of one 1-bit sample take (10 + 7) / 8 = 2 bytes, 100
  // pixels of three 16-bit samples take 600.
  const std::uint64_t row_bytes = (std::uint64_t(width) * spp * bits + 7) / 8;
  Bytes raw;
  if (row_bytes * height > 2147483648ull)
    return std::unexpected(
        CodecError(CodecError::Kind::TooLarge, "the TIFF file could not be read: a page is larger than 2 GiB"));
  // Only contiguous rows arrive strictly in order and can be appended. Tiles and separate planes
  // write at scattered offsets, so their buffer must have its full size first.
  const bool by_rows = !p.tiled && p.planar == kPlanarContig;
  if (by_rows) {
    // Capacity only: rows are filled as they decode, so a file that
    // promises more than it holds stops before touching the whole page.
    if (row_bytes * height > limit) return std::unexpected(CodecError::no_memory());
    try {
      raw.reserve(static_cast<std::size_t>(row_bytes * height));
    } catch (const std::exception&) {
      return std::unexpected(CodecError::no_memory());
    }
  } else if (!reserve(raw, row_bytes * height, limit)) {
    return std::unexpected(CodecError::no_memory());
  }
  if (p.tiled) {
    std::uint32_t tw = 0, th = 0;
    TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
    TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
    const tmsize_t tile_size = TIFFTileSize(tif);
    // A zero tile width or length would keep the loops below from ever advancing.
    if (tw == 0 || th == 0 || tile_size <= 0) return std::unexpected(damaged(message()));
    Bytes tile;
    if (!reserve(tile, std::uint64_t(tile_size), 134217728)) return std::unexpected(CodecError::no_memory());
    const std::uint64_t tile_row = (std::uint64_t(tw) * spp * bits + 7) / 8;
    for (std::uint32_t ty = 0; ty < height; ty += th)
      for (std::uint32_t tx = 0; tx < width; tx += tw) {
        if (TIFFReadTile(tif, tile.data(), tx, ty, 0, 0) < 0) return std::unexpected(damaged(message()));
        const std::uint64_t x_byte = (std::uint64_t(tx) * spp * bits) / 8;
        // Tiles at the right edge reach past the page, so the copy is clipped. With 100 RGB pixels
        // of 8 bits and tiles 64 wide, the second tile starts at byte 192 and gives min(192, 300 -
        // 192) = 108 bytes.
        const std::uint64_t copy = std::min<std::uint64_t>(tile_row, row_bytes - x_byte);
        // The bottom edge is clipped likewise: at height 100 and tile length 64, the second row of
        // tiles gives 36 rows.
        for (std::uint32_t y = 0; y < th && ty + y < height; ++y)
          std::memcpy(raw.data() + (ty + y) * row_bytes + x_byte, tile.data() + y * tile_row, copy);
      }
  } else if (p.planar == kPlanarContig) {
    const tmsize_t line = TIFFScanlineSize(tif);
    // libtiff writes a whole scanline of its own reckoning into the row, so one longer than
    // `row_bytes` would run past the buffer.
    if (line <= 0 || std::uint64_t(line) > row_bytes) return std::unexpected(damaged(message()));
    for (std::uint32_t y = 0; y < height; ++y) {
      // Stays within the capacity reserved above, so growing by a row does not move the data.
      raw.resize(raw.size() + static_cast<std::size_t>(row_bytes));
      if (TIFFReadScanline(tif, raw.data() + std::uint64_t(y) * row_bytes, y, 0) < 0)
        return std::unexpected(damaged(message()));
    }
  } else {
    // Separate planes: one sample per pixel in each plane, interleaved here.
    const std::uint64_t plane_row = (std::uint64_t(width) * bits + 7) / 8;
    Bytes line;
    // The buffer takes the larger of two sizes, as libtiff fills `line_size` bytes while the loop
    // below reads by `plane_row`'s layout.
    const tmsize_t line_size = TIFFScanlineSize(tif);
    if (line_size <= 0 || !reserve(line, std::max<std::uint64_t>(plane_row, line_size), 134217728))
      return std::unexpected(CodecError::no_memory());
    const std::uint32_t bytes_per = bits / 8;
    // Planes outside, rows inside: each plane is read top to bottom, the order compressed strips
    // decode in. With three 8-bit samples, sample 1 of pixel 2 lands at byte 2 * 3 + 1 = 7 of its
    // row.
    for (std::uint16_t s = 0; s < spp; ++s)
      for (std::uint32_t y = 0; y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y, s) < 0) return std::unexpected(damaged(message()));
        for (std::uint32_t x = 0; x < width; ++x)
          std::memcpy(raw.data() + y * row_bytes + (std::uint64_t(x) * spp + s) * bytes_per,
                      line.data() + std::uint64_t(x) * bytes_per, bytes_per);
      }
  }
  return raw;
}

// Leaves the colour conversion to libtiff and returns four 8-bit channels per pixel. `limit`
// bounds the buffer, and `stored_order` keeps rows and columns as the file has them instead of
// turning them upright.
std::expected<Pixels, CodecError> Reader::rgba(std::uint64_t limit, bool stored_order) {
  TIFF* tif = state_->tif;
  std::uint32_t w = 0, h = 0;
  TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h);
  if (!w || !h) return std::unexpected(damaged("the TIFF file could not be read: a page has no size"));
  Pixels out;
  out.width = w;
  out.height = h;
  out.channels = 4;
  if (!reserve(out.data, std::uint64_t(w) * h * 4, limit)) return std::unexpected(CodecError::no_memory());
  // Asking for the file's own orientation makes libtiff flip nothing.
  const int wanted = stored_order ? page().orientation : ORIENTATION_TOPLEFT;
  // The final 0 asks libtiff to carry on after a decoding error, so a partly damaged page can
  // still give an image.
  if (!TIFFReadRGBAImageOriented(tif, w, h, reinterpret_cast<std::uint32_t*>(out.data.data()), wanted, 0))
    return std::unexpected(damaged(message()));
  // libtiff packs each pixel as ABGR in a native 32-bit word.
  for (std::uint64_t i = 0; i < std::uint64_t(w) * h; ++i) {
    // The word is copied out before its four bytes are overwritten in place. 0xFF0000C8 becomes C8
    // 00 00 FF: red 200, alpha 255.
    std::uint32_t v;
    std::memcpy(&v, out.data.data() + i * 4, 4);
    std::uint8_t* px = out.data.data() + i * 4;
    px[0] = TIFFGetR(v), px[1] = TIFFGetG(v), px[2] = TIFFGetB(v), px[3] = TIFFGetA(v);
  }
  return out;
}

// ---- Encoding ----

namespace {

// The encoder's growing output file. `full` records a failed allocation, so that callers can
// report lack of memory apart from other failures.
struct Sink {
  Bytes data;
  toff_t pos = 0;
  bool full = false;
  std::string error;
};

tmsize_t sink_read(thandle_t, void*, tmsize_t) { return 0; }
tmsize_t sink_write(thandle_t h, void* buf, tmsize_t size) {
  auto* m = static_cast<Sink*>(h);
  if (size < 0) return -1;
  try {
    // Grows only when the write ends past the data. libtiff also goes back to fill in offsets: 4
    // bytes at position 4 of a 1000-byte file overwrite in place. An exception must not travel
    // through libtiff's C code, so it becomes -1 and `full`.
    if (m->pos + static_cast<toff_t>(size) > m->data.size()) m->data.resize(m->pos + static_cast<toff_t>(size));
  } catch (const std::exception&) {
    m->full = true;
    return -1;
  }
  std::memcpy(m->data.data() + m->pos, buf, static_cast<std::size_t>(size));
  m->pos += static_cast<toff_t>(size);
  return size;
}
toff_t sink_seek(thandle_t h, toff_t off, int whence) {
  auto* m = static_cast<Sink*>(h);
  // Seeking moves the position only; the data grows when something is written there.
  if (whence == SEEK_SET) m->pos = off;
  else if (whence == SEEK_CUR) m->pos += off;
  else m->pos = m->data.size() + off;
  return m->pos;
}
toff_t sink_size(thandle_t h) { return static_cast<Sink*>(h)->data.size(); }

}  // namespace

namespace {

// How the two encoders differ: samples per pixel (an alpha sample is
// unassociated), the compression and the strip height.
struct Layout {
  std::uint16_t channels;
  std::uint16_t compression;
  // Dots per inch, as encode_contig sets the unit to inches.
  float resolution;
  std::uint32_t rows_per_strip;  // 0: libtiff's default
};

std::expected<Bytes, CodecError> encode_contig(std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> pixels, const Layout& layout) {
  // The exact size match is what lets the row loop below index `pixels` without further checks.
  if (width == 0 || height == 0 || pixels.size() != std::uint64_t(width) * height * layout.channels)
    return std::unexpected(CodecError(CodecError::Kind::Failed, "the TIFF encoder failed"));
  Sink sink;
  // Mode "w" writes a classic TIFF in the host's byte order, which is why hundredths_resolution
  // copes with both orders.
  TIFF* tif = open_client("page.tif", "w", &sink, &sink.error, sink_read, sink_write, sink_seek, sink_size);
  if (!tif) return std::unexpected(CodecError(CodecError::Kind::Failed, "the TIFF encoder could not start"));
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, layout.channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
  if (layout.channels == 4) {
    std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra);
  }
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression);
  // The predictor tag belongs to the codec and is known to libtiff only once the compression is
  // set, so this must follow it.
  if (layout.compression == COMPRESSION_LZW) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_NONE);
  TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, layout.resolution);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, layout.resolution);
  // The default strip size is worked out from the scanline size, so the width, samples and bits
  // must be set before this.
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP,
               layout.rows_per_strip ? layout.rows_per_strip : TIFFDefaultStripSize(tif, 0));
  const std::size_t stride = static_cast<std::size_t>(width) * layout.channels;
  for (std::uint32_t y = 0; y < height; ++y) {
    // TIFFWriteScanline takes a mutable pointer, hence the cast.
    auto* row = const_cast<std::uint8_t*>(pixels.data() + static_cast<std::size_t>(y) * stride);
    if (TIFFWriteScanline(tif, row, y, 0) < 0) {
      TIFFClose(tif);
      return std::unexpected(sink.full ? CodecError::no_memory()
                                       : CodecError(CodecError::Kind::Failed, "the TIFF encoder failed"));
    }
  }
  // Closing flushes the last strip and writes the directory, so memory can still run out here.
  // `full` is therefore tested afterwards, and the data is complete only then.
  TIFFClose(tif);
  if (sink.full) return std::unexpected(CodecError::no_memory());
  return std::move(sink.data);
}

// libtiff writes a resolution as the fraction it picks for a float; an
// exported page keeps it to hundredths of a dot per inch, so both entries
// are set to exactly `hundredths`/100 in the written directory.
void hundredths_resolution(Bytes& file, std::uint32_t hundredths) {
  if (file.size() < 8) return;
  const bool little = file[0] == 'I' && file[1] == 'I';
  if (!little && !(file[0] == 'M' && file[1] == 'M')) return;
  auto u16 = [&](std::size_t at) {
    return little ? std::uint32_t(file[at]) | std::uint32_t(file[at + 1]) << 8
                  : std::uint32_t(file[at]) << 8 | std::uint32_t(file[at + 1]);
  };
  auto u32 = [&](std::size_t at) {
    return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
  };
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      file[at + k] = static_cast<std::uint8_t>(v >> (little ? 8 * k : 8 * (3 - k)));
  };
  // 42 marks a classic TIFF, the one layout the offsets below fit; anything else is left
  // unchanged.
  if (u16(2) != 42) return;
  const std::size_t ifd = u32(4);
  if (ifd > file.size() || file.size() - ifd < 2) return;
  const std::size_t entries = u16(ifd);
  for (std::size_t k = 0; k < entries; ++k) {
    const std::size_t e = ifd + 2 + k * 12;
    if (e + 12 > file.size()) return;
    const std::uint32_t tag = u16(e);
    // Only a single RATIONAL is patched: its entry holds the offset of a numerator and denominator
    // of four bytes each.
    if ((tag != TIFFTAG_XRESOLUTION && tag != TIFFTAG_YRESOLUTION) || u16(e + 2) != TIFF_RATIONAL || u32(e + 4) != 1)
      continue;
    const std::size_t at = u32(e + 8);
    if (at > file.size() || file.size() - at < 8) continue;
    // Overwrites the eight bytes in place, so no other offset shifts. 30000 gives 30000/100,
    // exactly 300 dots per inch.
    put32(at, hundredths);
    put32(at + 4, 100);
  }
}

}  // namespace

std::expected<Bytes, CodecError> encode_rgba(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba, double dpi) {
  // The 0 leaves the strip height to libtiff, and the resolution stays the fraction libtiff picks.
  return encode_contig(width, height, rgba, Layout{4, COMPRESSION_ADOBE_DEFLATE, static_cast<float>(dpi), 0});
}

// Exported pages: LZW in strips of about a megabyte, the resolution kept to
// hundredths of a dot per inch.
std::expected<Bytes, CodecError> encode_rgb(std::uint32_t width, std::uint32_t height,
                                            std::span<const std::uint8_t> rgb, double dpi) {
  // The clamp makes the later cast to 32 bits well defined, and a NaN or infinite `dpi` becomes 0.
  // 299.999 rounds to 30000, 96.123 to 9612.
  const double hundredths = std::isfinite(dpi) ? std::clamp(std::round(dpi * 100.0), 0.0, 4294967295.0) : 0.0;
  // A million bytes divided by the row size, rounded up: width 1000 gives 1002999 / 3000 = 334
  // rows. Above 333,333 one row already holds a million bytes, and the early answer also keeps 3 *
  // width from overflowing. Width 0 avoids a division by zero here and is refused by
  // encode_contig.
  const std::uint32_t rows = width == 0 ? 1 : width > 333'333 ? 1 : (1'000'000 + 3 * width - 1) / (3 * width);
  auto file = encode_contig(width, height, rgb, Layout{3, COMPRESSION_LZW, static_cast<float>(hundredths / 100.0), rows});
  if (file) hundredths_resolution(*file, static_cast<std::uint32_t>(hundredths));
  return file;
}

}  // namespace quarn_filters::codec::tiff
