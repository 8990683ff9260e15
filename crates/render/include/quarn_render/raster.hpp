#pragma once
// One page of a PDF file turned into pixels or page text on the calling
// thread. Every answer is a complete RenderedPage: a raster, the page text,
// or a sentence for the user; a crash inside the page interpreter becomes a
// failure and the bytes are parsed afresh before the next request.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_render/pixels.hpp"
#include "quarn_render/reading.hpp"
#include "quarn_render/text.hpp"

namespace quarn_cos::document {
class Document;
}

namespace quarn_render::raster {

using Bytes = std::vector<std::uint8_t>;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;
using Flag = std::shared_ptr<std::atomic<bool>>;

// PlainText reads a page as Text does and answers only its text as one
// string (PageText::plain_text), made on the thread that read the page: for
// a reader that wants nothing else of it.
enum class RequestKind : std::uint8_t { Pixels = 0, Text = 1, PlainText = 2 };

struct Tile {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Tile&) const = default;
};

// Bit 60 of `variant` asks for a plain render: no reading colours and no
// installed system fonts (printing, scanned-table export).
inline constexpr std::uint64_t kPlainRenderBit = 0x1000000000000000ull;

struct RenderRequest {
  std::uint64_t page = 0;
  RequestKind kind = RequestKind::Pixels;
  std::optional<Tile> tile;
  float scale = 1;
  std::uint64_t variant = 0;
  std::uint8_t interpreter_flag = 0;
  // Compares scale as a number (the work queue compares bit patterns).
  bool operator==(const RenderRequest&) const = default;
};

enum class RenderWarning : std::uint8_t { ContentSkipped = 0, FallbackColour = 1 };

// "content past the page's safety budget was skipped", ...
std::string_view warning_sentence(RenderWarning warning);

struct RenderedPage {
  pixels::Pixels pixels;
  std::vector<RenderWarning> warnings;
  // What was left out of a page that was still drawn or read, one sentence
  // each: "page 2 is too complex to read (more than 50000000 operators)",
  // "image Im0 was skipped: image is too wide". A walk cut at the page's
  // work budget (the first of them) also puts ContentSkipped in `warnings`;
  // the others are told by their own sentences alone.
  std::vector<std::string> notes;
  std::optional<std::string> error;
  RenderRequest request;
  std::shared_ptr<const text::PageText> text;
  std::optional<std::string> plain_text;  // a PlainText request's answer
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t elapsed_ms = 0;
};

struct LayerChoice {
  std::int32_t num = 0;
  std::int32_t gen = 0;
  bool visible = true;
};

// The page interpreter's settings for one render: a plain record the
// interpreter adapter reads.
struct InterpreterSettings {
  bool system_fonts = false;  // the CJK font hook may use installed fonts
  // Warning codes: 0 and 1 unreported, 2 content skipped, 3 and above a
  // colour painted in a fallback colour.
  std::shared_ptr<std::function<void(std::uint8_t)>> warning_hook;
  Flag cancel;
  std::uint64_t budget = 1073741824;
  // The work one walk of the page may do, and the graphics states it keeps.
  quarn_cos::budget::PageWork work;
  std::size_t max_saved = 4096;
  std::shared_ptr<const std::vector<LayerChoice>> layers;
  bool hide_annotations = false;
  bool hide_images = false;
  bool hide_text = false;
  std::uint8_t interpreter_flag = 0;
  // Each page is drawn once (a page image export): the shadings a page
  // loads leave the cache once it is drawn instead of staying for pages
  // drawn again.
  bool pages_once = false;
};

struct RenderConfig {
  std::optional<std::uint64_t> budget;
  quarn_cos::budget::PageWork work;
  reading::ReadingColors reading;
  std::shared_ptr<const std::vector<LayerChoice>> layers;
  bool hide_comments = false;
  bool hide_images = false;
  bool hide_text = false;
  bool strict_scale = false;
  bool transparent = false;
  bool system_fonts = false;
  bool pages_once = false;  // as InterpreterSettings::pages_once
  // The object layer's opening of the same bytes under a 1 GiB stream
  // limit, when the caller already made one: the renderer's first opening
  // reads the page tree from it instead of parsing the file again.
  std::shared_ptr<const quarn_cos::document::Document> parsed;

  InterpreterSettings settings(Flag cancel = nullptr) const;
};

struct Warnings {
  std::mutex mutex;
  std::vector<RenderWarning> list;
};
using SharedWarnings = std::shared_ptr<Warnings>;

// A copy of `settings` whose warning hook records into `sink`, each kind once.
InterpreterSettings warning_settings(const InterpreterSettings& settings, const SharedWarnings& sink);

// The interpreter's parsed form of the file's bytes, parsed once: each
// holder opens its own view of it (open_interpreter), an interpreter
// context for one thread that shares the parsed document and the immutable
// font and image data with the other views. The document itself is used by
// one view at a time.
class ParsedDocument;
class Interpreter;

// Parses the bytes; none when the file is encrypted or not a readable PDF,
// or when parsing failed unexpectedly (which is logged).
std::shared_ptr<ParsedDocument> parse(const SharedBytes& bytes);
// As parse, telling an unexpected failure (exhausted memory, a fault in the
// encryption check or the parser) apart: its sentence, already logged. A
// file whose encryption could not be checked is refused.
// With `parsed` (the object layer's opening of the same bytes under a 1 GiB
// stream limit), the encryption check and the page tree are read from it.
std::expected<std::shared_ptr<ParsedDocument>, std::string> parse_reporting(
    const SharedBytes& bytes, const quarn_cos::document::Document* parsed = nullptr);
// "the document could not be parsed": the answer of every request on a file
// that was not parsed. An unexpected failure that stopped the parse is
// logged where it happened and is not part of the answer.
std::string not_parsed_message();

// Lets the views of `parsed` spread over up to `most` openings of its bytes
// (one parse each, made as views come), for takers that draw side by side:
// the views of one opening record their pages one at a time. Each opening
// holds a parse's memory.
void allow_openings(ParsedDocument& parsed, std::size_t most);

// For each of `pages`, whether the interpreter draws it inside a group of
// its own, in a page-sized RGBA raster beside the page's: what drawing the
// page holds at its most. False where that is not known.
std::vector<bool> page_groups(ParsedDocument& parsed, std::span<const std::size_t> pages);

// A page interpreter view of a parsed document, used by one thread.
std::unique_ptr<Interpreter, void (*)(Interpreter*)> open_interpreter(const std::shared_ptr<ParsedDocument>& parsed);

struct RenderSuccess {
  std::uint32_t width = 0, height = 0;
  pixels::Pixels pixels;
  std::shared_ptr<const text::PageText> text;
  std::vector<std::string> notes;  // as RenderedPage::notes
  std::optional<std::string> plain_text;
  bool cut = false;  // the walk stopped at the page's work budget
};
struct RenderFailure {
  std::string message;
  bool crashed = false;
};
using RenderOutcome = std::variant<RenderSuccess, RenderFailure>;

// A raster is drawn over `spare`'s storage when one is given, and
// allocated otherwise. With `rgb`, a whole page on opaque paper is drawn
// into Pixels::packed_rgb wherever that gives the colours of its RGBA words
// with the alpha dropped, and into words otherwise.
RenderOutcome render_page(Interpreter& pages, const InterpreterSettings& settings, const RenderConfig& config,
                          const RenderRequest& request, std::vector<std::uint32_t>* spare = nullptr,
                          bool rgb = false);

RenderedPage finish(const RenderRequest& request, std::chrono::steady_clock::time_point start,
                    RenderOutcome outcome, std::vector<RenderWarning> warnings);

// The message of a caught exception (the platform's exception_text):
// "out of memory" for a failed allocation, the exception's own text, or
// "unknown panic" for anything that carries none.
std::string panic_message(std::exception_ptr payload);

struct RequestFailureKey {
  std::uint64_t page = 0;
  RequestKind kind = RequestKind::Pixels;
  bool operator==(const RequestFailureKey&) const = default;
};

class PageRenderer {
 public:
  // With `cancel`, a render or text extraction stops early once the flag is
  // set and answers that it was cancelled.
  PageRenderer(SharedBytes bytes, RenderConfig config, Flag cancel = nullptr);
  // Over a parse made already (`parsed`, or none when it failed), such as a
  // render pool's: no second parse of `bytes` unless a render crashes.
  PageRenderer(SharedBytes bytes, std::shared_ptr<ParsedDocument> parsed, RenderConfig config,
               Flag cancel = nullptr);
  ~PageRenderer();
  PageRenderer(PageRenderer&&) noexcept;
  PageRenderer& operator=(PageRenderer&&) noexcept;

  RenderedPage render(const RenderRequest& request);
  // The page for a writer of image files: render's pixels, on opaque paper
  // in three bytes a pixel (Pixels::packed_rgb, three quarters of the
  // memory) wherever those are the same colours as the words with their
  // alpha dropped, and in words otherwise. A tile, or a page on transparent
  // paper, is drawn as render draws it.
  RenderedPage render_rgb(const RenderRequest& request);
  // Whether a page that cannot be drawn at the scale asked for fails
  // (RenderConfig::strict_scale) from the next render on.
  void set_strict_scale(bool strict) { config_.strict_scale = strict; }
  // The flag the renders from the next one on stop at (none: they never
  // stop), for a renderer that serves one caller after another.
  void set_cancel(Flag cancel) { settings_.cancel = std::move(cancel); }
  std::expected<std::shared_ptr<const text::PageText>, std::string> filtered_text(std::uint64_t page,
                                                                                 text::TextFilter filter);
  // Lets go of what the renders so far kept for the next ones (decoded
  // images, fonts), for a caller that draws each page once.
  void empty_caches();
  // Takes back the raster of a page drawn and used: the next raster is drawn
  // over its storage, allocated once for the pages of a run on this
  // renderer's thread rather than for every page (freed rasters of pages
  // drawn side by side stayed in the threads' heaps).
  void recycle(pixels::Pixels&& used) { spare_ = std::move(used).take_storage(); }

 private:
  void reparse();
  RenderedPage render_as(const RenderRequest& request, bool rgb);

  RenderConfig config_;
  std::shared_ptr<ParsedDocument> document_;
  std::unique_ptr<Interpreter, void (*)(Interpreter*)> interpreter_;
  InterpreterSettings settings_;
  SharedBytes bytes_;
  std::vector<std::uint32_t> spare_;
};

// The error of opening a file for display.
struct OpenError {
  enum class Kind { Unreadable, Encrypted } kind;
  std::string detail;
  // "the file is not a readable PDF: {}" or the detail alone.
  std::string message() const;
};

namespace testing {
// Called inside the encryption check, before the object layer parses the
// file; lets tests make the check fail. Process-wide.
void set_encryption_check_hook(std::function<void()> hook);
// Called each time the interpreter opens the file (a parse, or a view of
// one for another reader). Process-wide.
void set_opening_hook(std::function<void()> hook);
}  // namespace testing

}  // namespace quarn_render::raster

template <>
struct std::hash<quarn_render::raster::RequestFailureKey> {
  std::size_t operator()(const quarn_render::raster::RequestFailureKey& k) const noexcept {
    return std::hash<std::uint64_t>()(k.page * 2 + static_cast<std::uint64_t>(k.kind));
  }
};
