#pragma once
// The seam to the page interpreter (MuPDF). This header is free of MuPDF
// types; adapter.cpp is the only file that includes MuPDF headers. Every call
// into MuPDF stays inside fz_try/fz_catch in C-style functions, with no C++
// object that has a destructor alive across a call that may longjmp.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_content/inline_image.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_render/raster.hpp"
#include "text/device.hpp"

namespace quarn_render::raster {
class Interpreter;
class FontShare;
}

namespace quarn_render::mupdf {

using raster::FontShare;
using raster::Interpreter;

// Opens the bytes in a fresh, independent interpreter context. With
// `refuse_encrypted`, any document whose trailer names /Encrypt is refused.
// Null on failure, with the reason in `error`.
// Pages are placed unread when the file's page tree agrees with our walk;
// each is read when first used. With `parsed`, it receives the object
// layer's parse of the bytes (its caches hold the page tree just walked),
// for a caller that reads more of them. With `given`, the pages are walked
// in that parse of the same bytes (opened with kStreamLimit) instead of a
// new one.
Interpreter* open(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                  std::optional<quarn_cos::document::Document>* parsed = nullptr,
                  const quarn_cos::document::Document* given = nullptr);
// A view of an opened interpreter's document for another thread: a context
// of its own that shares the parsed document and the interpreter's caches
// (fonts, images, glyphs) with every other view. The document is used by one
// view at a time: each page is interpreted into a display list under the
// document's lock, and while several views are open drawn outside it. The
// view keeps `parse` alive. Null on failure, with the reason in `error`.
Interpreter* open_view(const std::shared_ptr<Interpreter>& parse, std::string& error);
// Another opening of the bytes `parse` read, to make views of beside it:
// views of one opening record their pages one at a time, so views drawing
// side by side are spread over a few. Every page of both is checked first,
// and an opening that finds other pages than `parse` holds is refused. Its
// views and those of `parse` record every page while more than one is open
// among them, so that a page is drawn alike whichever opening it came from.
// Null on failure, with the reason in `error`.
Interpreter* open_sibling(const std::shared_ptr<Interpreter>& parse, std::string& error);
// The views open over a parse.
int views_of(const Interpreter& parse);
// As open, for one thread alone: no view is ever made of it (open_view
// refuses it), so its caches take no locks, which every allocation and
// reference count would otherwise pay for.
// With `tail`, an update the interpreter reads after `bytes` as the end of
// the same file, without the two joined into one buffer while `given` (the
// opening of `bytes` alone, whose page list the update leaves alone:
// update_keeps_pages) serves; every other opening of them reads them joined.
// With `fonts` (share_fonts), what it learns of its fonts' glyphs is shared
// with the other interpreters given the same share, which must read the same
// bytes. With `store`, its cache of loaded resources holds that many bytes
// instead of the interpreter's default.
Interpreter* open_alone(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                        const quarn_cos::document::Document* given = nullptr,
                        const raster::SharedBytes& tail = nullptr, std::shared_ptr<FontShare> fonts = nullptr,
                        std::size_t store = 0);
// A share of glyph boxes and advances for the interpreters opened alone over
// one file's bytes.
std::shared_ptr<FontShare> share_fonts();
void close(Interpreter* interpreter);

namespace testing {
// What the interpreter reads of `head` followed by `tail` after seeking to
// `offset` from `whence` (SEEK_SET, SEEK_CUR after reading `first` bytes,
// SEEK_END): up to `length` bytes, and the position it then tells.
struct PartsRead {
  std::vector<std::uint8_t> bytes;
  std::int64_t told = 0;
};
PartsRead read_parts(const raster::Bytes& head, const raster::Bytes& tail, std::size_t first, std::int64_t offset,
                     int whence, std::size_t length);
// A number's text as the content lexer has it converted (`converted`) and
// as the interpreter's own conversion reads it (`own`).
struct RealNumber {
  float converted = 0;
  float own = 0;
};
RealNumber real_number(const char* text);
// The glyph of each name in the font program `program`, as the interpreter's
// fonts find it (`found`) and as the program itself answers (`own`); empty
// when the program cannot be opened.
struct GlyphsByName {
  std::vector<unsigned> found;
  std::vector<unsigned> own;
};
GlyphsByName glyphs_by_name(const std::vector<std::uint8_t>& program, const std::vector<std::string>& names);
}  // namespace testing

// Holds the parse's document for the caller alone: every other view waits.
// For work that must not interleave with theirs, such as emptying the
// shared caches around a render with other font settings.
std::unique_lock<std::recursive_timed_mutex> hold_document(Interpreter& in);

std::size_t page_count(Interpreter& in);
// When the pages were found without the file's page tree, which could not
// be read: that repair in a sentence; empty otherwise.
std::string pages_repair(const Interpreter& in);

// Whether the interpreter holds the pages of `bytes` themselves, placed by
// object number from our walk `pages` and none of them read yet, in a file
// it opened without repairing it: its page i is then object pages[i].num of
// the object layer's opening, and is read as a page when first used only if
// that opening reads it as one.
bool placed_unread(const Interpreter& in, const raster::SharedBytes& bytes,
                   std::span<const quarn_cos::object::ObjRef> pages);

// The single-precision value the interpreter reads a real number written
// as `text` (a plain decimal) as, which is not always the nearest float.
float real_as_read(const char* text);

struct PageGeometry {
  std::array<double, 4> media{};     // as written, normalised
  std::array<double, 4> crop{};      // CropBox, or MediaBox when absent
  float user_unit = 1;
  int quarter_turns = 0;             // 0..3
  std::array<double, 4> visible{};   // crop ∩ media through the page transform (y down)
};
bool page_geometry(Interpreter& in, std::size_t page, PageGeometry& out);
// Whether the interpreter draws the page inside a group of its own (a
// transparency group, or blending in its resources): a page-sized RGBA
// raster beside the page's. False for a page that cannot be read.
bool page_group(Interpreter& in, std::size_t page);

struct DrawParams {
  std::uint32_t width = 0, height = 0;
  float scale = 1;
  std::uint32_t origin_x = 0, origin_y = 0;
  std::array<float, 4> background{1, 1, 1, 1};
  const reading::ReadingParams* reading = nullptr;  // null: colours left alone
  // Three bytes a pixel (red, green, blue) without alpha, for opaque paper.
  bool rgb = false;
};

struct CallResult {
  bool ok = true;
  bool crashed = false;
  bool cancelled = false;
  std::string message;
  // The walk used up this part of the page's work and ended there; what it
  // drew or read before stays (ok is true).
  std::optional<quarn_cos::budget::PageWork::Kind> exhausted;
  // Elements that failed and were left out while the rest of the page was
  // walked, one sentence each ("image Im0 was skipped: image is too wide").
  std::vector<std::string> skipped;
  // Read by text walks alone: errors in the content that the interpreter
  // passed over, and its warning when it stopped reading the content short
  // ("too many syntax errors; ignoring rest of page"), empty otherwise.
  std::size_t content_errors = 0;
  std::string stopped;
};

// Every page walk runs under settings.work and keeps at most
// settings.max_saved graphics states: saves past it keep nothing, and the
// restores that pair with them restore nothing. An image, font, form,
// pattern or text that fails is left out with a sentence in `skipped`.
//
// Paints the page into `pixels` (width × height words, filled with the
// background; params.rgb is not read).
CallResult draw_page(Interpreter& in, std::size_t page, const raster::InterpreterSettings& settings,
                     const DrawParams& params, std::uint8_t* pixels);
// The raster a page is drawn into, asked for once the page is recorded
// (and again should it be drawn afresh): three bytes a pixel when `rgb`,
// width × height words otherwise; null when it could not be had. draw_page
// clears it to the background.
using RasterFor = std::function<std::uint8_t*(bool rgb)>;
// As draw_page, for a writer of image files on opaque paper: the page is
// drawn into three bytes a pixel wherever that gives the very colours of
// RGBA words with their alpha dropped, and into words otherwise (the
// interpreter composites groups, soft masks, pattern tiles and translucent
// shadings and images onto paper without alpha in other roundings).
CallResult draw_page_opaque(Interpreter& in, std::size_t page, const raster::InterpreterSettings& settings,
                            const DrawParams& params, const RasterFor& raster);

// Runs the page content and annotation appearances into the text device.
CallResult run_text(Interpreter& in, std::size_t page, const raster::InterpreterSettings& settings,
                    text::TextDevice& device);

// The first pixel's word of a raster cleared to `background` (premultiplied
// RGBA bytes in memory order).
std::uint32_t background_word(const std::array<float, 4>& background);
// The raster params describe (words or, with params.rgb, three bytes a
// pixel) cleared to the background.
void fill_raster(std::uint8_t* pixels, const DrawParams& params);

// Forgets fonts and other resources the interpreter cached for this
// instance, so a render with other font settings loads them again.
void empty_cache(Interpreter& in);

// The interpreter's reading of the instruction at an inline image's "BI":
// where its data starts and ends and how many bytes the instruction takes,
// as offsets into `from_bi`. Nothing when the interpreter does not read an
// inline image there (or cannot say, e.g. for a colour space named from the
// page's resources, which it is not given).
std::optional<quarn_content::ContentReaderAnswer> read_inline_image(std::span<const std::uint8_t> from_bi);

}  // namespace quarn_render::mupdf
