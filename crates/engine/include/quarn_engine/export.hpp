#pragma once
// Exports of an open document to other kinds of file. The office export
// turns the chosen pages into layout pages (text blocks, pictures,
// sticky-note comments, background) and hands them to the writer of the
// chosen format; it returns the file's bytes and never writes a file.
//
// The namespace is `exports`: `export` is a keyword of the language.

#include <array>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_create/extract.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_filters::flate {
class Crew;
}

namespace quarn_engine::document {
class Document;
}

namespace quarn_render::raster::pool {
class RenderPool;
}

namespace quarn_engine::exports {

struct OfficeFormat {
  enum Value : std::uint8_t { Docx = 0, Odt = 1, Pptx = 2, Html = 3, HtmlSimple = 4, Rtf = 5, Markdown = 6 };
  Value value = Docx;

  constexpr OfficeFormat(Value v) : value(v) {}
  // docx, odt, pptx, html or htm, rtf, md or markdown, ASCII case ignored;
  // rich HTML for html and htm.
  static std::optional<OfficeFormat> from_extension(std::string_view extension);
  // The name a report gives the format: docx, odt, pptx, html, rtf or md.
  std::string_view name() const;
  bool operator==(const OfficeFormat&) const = default;
};

struct OfficeOptions {
  std::vector<std::size_t> pages;  // 0-based; empty: every page
  std::vector<quarn_cos::object::ObjRef> hide_layers;
  bool text = true;
  bool images = true;  // never for Markdown
  bool annotations = false;
  bool comments = false;
};

struct OfficeExport {
  std::vector<std::uint8_t> bytes;
  // 0-based, in page order: pages on which a limit left content out.
  std::vector<std::size_t> truncated_pages;
};

using Bytes = std::vector<std::uint8_t>;

// ---- encoders ----
// Every encoder takes the renderer's raster: 8-bit RGBA, rows from the top,
// colour premultiplied by alpha.

// The encoders' thread count for an image encoded beside others, each on
// its own worker: see encode_png.
inline constexpr unsigned kEncodeHereInBlocks = ~0u;

// The raster's sentence when it is empty, too large or not width x height
// RGBA pixels.
std::expected<void, std::string> check_raster(std::uint32_t width, std::uint32_t height, std::size_t length);
// RGB when every pixel is opaque, RGBA with the premultiplication undone
// otherwise; no ancillary chunk (the file carries no resolution).
// A large image is compressed on `threads` threads (0: as many as the
// machine has); the file is the same for any count above 1, and for
// kEncodeHereInBlocks, which makes that file on the calling thread alone.
std::expected<Bytes, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba, unsigned threads = 0);
// Flattened onto white; quality held to 1..100; the density in dots per inch.
std::expected<Bytes, std::string> encode_jpeg(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba, int quality, double dpi);
// Flattened onto white, RGB, LZW, the resolution in dots per inch.
std::expected<Bytes, std::string> encode_tiff(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba, double dpi);

enum class ImageFormat : std::uint8_t { Png = 0, Jpeg = 1, Tiff = 2 };
// "png", "jpg" or "tif".
std::string_view extension_of(ImageFormat format);
// `threads` as for encode_png (the other formats use one).
std::expected<Bytes, std::string> encode_image(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba, int quality, double dpi,
                                               unsigned threads = 0);
// The same file as encode_image, from a raster the caller lets go: it is
// un-premultiplied or flattened where it lies instead of copied, so a page
// being written holds one raster, not two, and is left changed. With a
// crew, a PNG's threads beyond the calling one are the crew's.
std::expected<Bytes, std::string> encode_image_over(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                                    std::span<std::uint8_t> rgba, int quality, double dpi,
                                                    unsigned threads = 0,
                                                    const quarn_filters::flate::Crew* crew = nullptr);
// The same file as encode_image_over gives for an opaque raster, from its
// three colour bytes a pixel (`rgb`, width × height × 3 bytes, opaque).
std::expected<Bytes, std::string> encode_rgb(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgb, int quality, double dpi,
                                             unsigned threads = 0, const quarn_filters::flate::Crew* crew = nullptr);

// ---- page images ----

// A snapshot of a document that page images, text export and image
// extraction read on any thread while the document itself goes on
// changing: the bytes as displayed, the render settings, the page sizes,
// the document's parse and its page text as it stood.
struct ExportSource {
  std::shared_ptr<const quarn_cos::Contents> bytes;
  quarn_render::raster::RenderConfig config;
  std::shared_ptr<quarn_render::raster::ParsedDocument> parsed;  // none: `failure` says why
  std::string failure;
  std::vector<std::array<float, 2>> sizes;  // points, per page
  // Set: renders under way stop early and answer that they were cancelled.
  quarn_render::raster::Flag cancel;
  // The document's page text at the snapshot, sharing what the document
  // already read; none: the text is read for the exporter alone.
  std::optional<page_text::Reader> text;
};
ExportSource export_source(const document::Document& document);

// The resolution a page is drawn at: the request held to 18..1200, lowered
// so that the longer side stays within 8,192 pixels and the page within
// 64,000,000; the held request for a page outside the document.
double dpi_used(const ExportSource& source, std::size_t page, double dpi);
// Threads worth drawing the pages on: at most one a processor the process
// may use, 8, the pages, and as many page rasters (8 bytes a pixel) as fit
// in 1 GiB.
std::size_t image_workers(const ExportSource& source, std::span<const std::size_t> pages, double dpi);

// One page drawn at `dpi` and encoded at the resolution `used`, or the
// page's sentence ("page 3: ...").
std::expected<Bytes, std::string> draw_image(quarn_render::raster::PageRenderer& renderer, std::size_t page,
                                             double dpi, ImageFormat format, int quality, double used);

// Receives each page image in list order, on the calling thread.
using WriteImage = std::function<std::expected<void, std::string>(std::size_t page, const Bytes& bytes)>;
// Draws one list position on a worker: (worker's renderer, position).
using DrawImage = std::function<std::expected<Bytes, std::string>(std::size_t worker, std::size_t position)>;

// What the pages in flight of an ordered run may hold in memory: a position
// holds `drawing(position)` bytes while it is drawn (its raster and the
// encoder's work), then its image's bytes until it is written.
struct InFlight {
  std::function<std::uint64_t(std::size_t position)> drawing;
  std::uint64_t budget = 0;
};

// The ordered worker loop: positions are drawn on `workers` threads while
// the calling thread writes them in list order. Without `in_flight`, a
// worker starts position i only while i is below the positions written plus
// `workers`; with it, while what the positions in flight hold leaves room
// for i within the budget, so that a slow page holds up the others only
// once the pages drawn after it fill that room. The next position to write
// always starts. The first failure in list order ends the run; every thread
// is joined before return. With fewer than two workers everything runs on
// the calling thread.
std::expected<void, std::string> run_ordered(std::span<const std::size_t> pages, std::size_t workers,
                                             const DrawImage& draw, const WriteImage& write,
                                             const InFlight* in_flight = nullptr);

// Images of the chosen pages displayed at least `min_side` pixels on their
// smaller side, each as a file, read from a private opening of the
// snapshot's bytes; the object layer's message when they cannot be opened.
std::expected<quarn_create::extract::ImageExport, std::string> extract_images(const ExportSource& source,
                                                                             std::span<const std::size_t> pages,
                                                                             std::uint32_t min_side);
// "{stem}_Page_{page}_Image_{number}.{ext}": the 1-based page padded to the
// digits of the page count, the running number (1-based) to `number_digits`
// (the desktop's export pads it to four, the automation tool not at all).
std::string image_file_name(std::string_view stem, const quarn_create::extract::ExtractedImage& image,
                            std::size_t number, std::size_t page_count, std::size_t number_digits = 4);

// What one whole export may hold of picture files.
inline constexpr std::uint64_t kPictureAllowance = 536'870'912;

class Exporter {
 public:
  explicit Exporter(const document::Document& document);
  // Page images and extraction only: the office export of such an exporter
  // has no document and so no pages.
  static Exporter from_source(ExportSource source);

  const ExportSource& source() const { return source_; }
  double dpi_used(std::size_t page, double dpi) const { return exports::dpi_used(source_, page, dpi); }
  std::size_t image_workers(std::span<const std::size_t> pages, double dpi) const {
    return exports::image_workers(source_, pages, dpi);
  }
  // One page image, on the calling thread.
  std::expected<Bytes, std::string> image(std::size_t page, double dpi, ImageFormat format, int quality) const;
  // The pages as images handed to `write` in list order, drawn and
  // encoded on `workers` threads (image_workers is the usual count), each
  // page on one of them, with no more pages in flight than the memory of
  // the largest page on each worker holds. Every page is drawn from a
  // recording of it, however many workers draw, so the images are the same
  // for any count of workers.
  std::expected<void, std::string> images_on(std::span<const std::size_t> pages, double dpi, ImageFormat format,
                                             int quality, std::size_t workers, const WriteImage& write) const;
  // The same run, the same files, with the pages drawn on `pool`'s worker
  // (the document's render pool) while the calling thread encodes the page
  // before on the export's crew: no more pages in flight than images_on
  // holds. The pool serves PNG pages when it has one worker and draws the
  // snapshot's bytes from the snapshot's parse; otherwise, and for fewer
  // than two pages, this is images_on. The pool's wanted list is left
  // empty afterwards. A page the pool could not draw is drawn once more on
  // the calling thread, so its error is the one images_on reports.
  std::expected<void, std::string> images_on_pool(quarn_render::raster::pool::RenderPool& pool,
                                                  std::span<const std::size_t> pages, double dpi,
                                                  ImageFormat format, int quality, std::size_t workers,
                                                  const WriteImage& write) const;

  // One page's text as the text tools read it, or the page's sentence:
  // "page 12 does not exist", "page 3: why", "page 3: no text layer" when
  // the page gave neither text nor a failure.
  std::expected<std::string, std::string> text(std::size_t page, const page_text::Flag& stop = nullptr) const;
  // The pages' text as one plain-text file: each page without its trailing
  // white space and ended by a line feed, the pages after the first led by
  // a form feed; no pages, no text. The first page in list order that
  // fails answers its sentence instead, and nothing read is kept of the
  // call. The pages are read together (on several threads when there are
  // enough of them). With `read_in_part`, each page read only in part
  // leaves (page, the reader's sentences) there.
  using ReadInPart = std::vector<std::pair<std::size_t, std::vector<std::string>>>;
  std::expected<std::string, std::string> text_of(std::span<const std::size_t> pages,
                                                  const page_text::Flag& stop = nullptr,
                                                  ReadInPart* read_in_part = nullptr) const;

  // The chosen pages in the chosen format. Never fails: a page that went
  // past a limit is exported with what could be read and listed as
  // truncated; a document without a parsed structure exports no pages.
  OfficeExport office(OfficeFormat format, const OfficeOptions& options) const;

  // The 0-based pages a Print dialog range ("1-3, 6", page labels too)
  // selects, in the order written; the range parser's message otherwise.
  std::expected<std::vector<std::size_t>, std::string> pages_in(std::string_view range) const;

  // The title an export carries: the document's, or its file name without
  // every trailing ".pdf".
  std::string title() const;

 private:
  Exporter(const document::Document* document, ExportSource source)
      : document_(document), source_(std::move(source)) {}
  quarn_render::raster::PageRenderer renderer() const;

  const document::Document* document_ = nullptr;
  ExportSource source_;
};

}  // namespace quarn_engine::exports
