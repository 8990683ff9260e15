#include <fmt/format.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <limits>
#include <cstring>
#include <mutex>
#include <new>

#include "guarded.hpp"
#include "mupdf/adapter.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_platform/guard.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_render/raster/appended.hpp"
#include "quarn_render/raster/per_taker.hpp"
#include "raster/geometry.hpp"
#include "text/extract.hpp"

namespace quarn_render::raster {

namespace {

constexpr float kA4Width = 595.2756f;
constexpr float kA4Height = 841.8898f;
constexpr double kMaxPixels = 64000000.0;
constexpr std::string_view kLogTarget = "quarn_render::raster";

// Floats in messages: the shortest text that reads back to the same value.
std::string num(float v) { return fmt::format("{}", v); }

}  // namespace

class ParsedDocument {
 public:
  ParsedDocument(SharedBytes b, std::shared_ptr<Interpreter> parsed) : bytes(std::move(b)), parsed_(std::move(parsed)) {}
  // One that each taker parses for itself (parse_per_taker), from the
  // object layer's opening when one is given.
  ParsedDocument(SharedBytes b, std::shared_ptr<const quarn_cos::document::Document> checked)
      : bytes(std::move(b)), checked_(std::move(checked)), fonts_(mupdf::share_fonts()) {}
  ParsedDocument(const ParsedDocument&) = delete;
  ParsedDocument& operator=(const ParsedDocument&) = delete;

  // Each taker gets a view of the one parse: its own interpreter context
  // over the shared document and caches; or, without a parse, an
  // interpreter of its own. With more openings allowed (allow_openings),
  // a taker goes to the opening with the fewest views, and a new one is
  // made once every opening has kViewsAnOpening.
  Interpreter* open_view();
  void allow_openings(std::size_t most);
  std::vector<bool> page_groups(std::span<const std::size_t> pages) {
    std::vector<bool> out(pages.size(), false);
    if (!parsed_) return out;
    for (std::size_t i = 0; i < pages.size(); ++i) out[i] = mupdf::page_group(*parsed_, pages[i]);
    return out;
  }

  SharedBytes bytes;

 private:
  // Views of one opening record their pages one at a time, under its
  // document's lock, and recording takes about half of a page's drawing:
  // a second view of an opening waits on the first's recording.
  static constexpr int kViewsAnOpening = 1;
  // What the openings besides the first may hold together. An opening
  // holds its own parse (about four times the file's bytes once every page
  // was drawn: GeoTopo, 1.8 MB, 6 to 7 MB each), cache of loaded resources
  // and kept blocks.
  static constexpr std::uint64_t kOpeningsBytes = 64ull << 20;
  static constexpr std::uint64_t kParseBytesAByte = 4;

  struct Opening {
    std::shared_ptr<Interpreter> parse;
    int reserved = 0;  // views being opened over it
  };

  std::shared_ptr<Interpreter> parsed_;
  std::mutex openings_mutex_;
  // parsed_ first, then the openings made beside it.
  std::vector<Opening> openings_;
  std::size_t most_openings_ = 1;
  std::size_t making_ = 0;  // openings being made
  bool refused_ = false;    // an opening made beside the first failed
  std::shared_ptr<const quarn_cos::document::Document> checked_;
  // What the takers' interpreters learn of the fonts' glyphs (the box and
  // advance of each, read from the font program) for one another.
  std::shared_ptr<mupdf::FontShare> fonts_;
};

std::pair<float, float> page_size(const mupdf::PageGeometry& g) {
  const double vw = std::fmin(g.crop[2], g.media[2]) - std::fmax(g.crop[0], g.media[0]);
  const double vh = std::fmin(g.crop[3], g.media[3]) - std::fmax(g.crop[1], g.media[1]);
  float w, h;
  constexpr double tiny = 1.0 / 4096;
  if (!(vw > tiny) || !(vh > tiny)) {
    w = kA4Width;
    h = kA4Height;
  } else {
    const float uu = g.user_unit;
    auto side = [&](double v) {
      float s = std::max(static_cast<float>(v), 1.0f / uu);
      if (s * uu < 1.0f) s = std::nextafter(s, std::numeric_limits<float>::infinity());
      return s * uu;
    };
    w = side(vw);
    h = side(vh);
  }
  if (g.quarter_turns == 1 || g.quarter_turns == 3) std::swap(w, h);
  return {w, h};
}

std::vector<std::string> page_notes(std::uint64_t number, const InterpreterSettings& settings,
                                    const mupdf::CallResult& run) {
  std::vector<std::string> notes;
  if (run.exhausted) notes.push_back(settings.work.sentence(number, *run.exhausted));
  notes.insert(notes.end(), run.skipped.begin(), run.skipped.end());
  if (!run.stopped.empty())
    notes.push_back(fmt::format("the page's content could not be read to its end: {}", run.stopped));
  else if (run.content_errors == 1)
    notes.push_back("1 error in the page's content was passed over");
  else if (run.content_errors > 1)
    notes.push_back(fmt::format("{} errors in the page's content were passed over", run.content_errors));
  for (const auto& n : notes) quarn_platform::log::debug(kLogTarget, "page {}: {}", number, n);
  return notes;
}

std::string_view warning_sentence(RenderWarning w) {
  return w == RenderWarning::ContentSkipped ? "content past the page's safety budget was skipped"
                                            : "a colour that could not be computed was painted in a fallback colour";
}

std::string OpenError::message() const {
  return kind == Kind::Unreadable ? fmt::format("the file is not a readable PDF: {}", detail) : detail;
}

InterpreterSettings RenderConfig::settings(Flag cancel) const {
  InterpreterSettings s;
  s.system_fonts = system_fonts;
  s.cancel = std::move(cancel);
  if (budget) s.budget = *budget;
  s.work = work;
  s.layers = layers;
  s.hide_annotations = hide_comments;
  s.hide_images = hide_images;
  s.hide_text = hide_text;
  s.pages_once = pages_once;
  return s;
}

InterpreterSettings warning_settings(const InterpreterSettings& settings, const SharedWarnings& sink) {
  InterpreterSettings s = settings;
  s.warning_hook = std::make_shared<std::function<void(std::uint8_t)>>([sink](std::uint8_t code) {
    if (code < 2 || !sink) return;
    const auto kind = code == 2 ? RenderWarning::ContentSkipped : RenderWarning::FallbackColour;
    std::lock_guard lock(sink->mutex);
    if (std::find(sink->list.begin(), sink->list.end(), kind) == sink->list.end()) sink->list.push_back(kind);
  });
  return s;
}

namespace {

constexpr std::string_view kNotParsed = "the document could not be parsed";

std::mutex& encryption_hook_mutex() {
  static std::mutex m;
  return m;
}
std::shared_ptr<std::function<void()>>& encryption_hook() {
  static std::shared_ptr<std::function<void()>> hook;
  return hook;
}
std::shared_ptr<std::function<void()>>& opening_hook() {
  static std::shared_ptr<std::function<void()>> hook;
  return hook;
}

// Every encrypted document is refused, whatever its password (the
// interpreter would open one with an empty password). The decision comes
// from the trailer as the object layer parses it, so linearized files and
// files whose /Encrypt lies far from the end are caught as well; the
// interpreter's own trailer is checked too, for files only it can repair.
// A check that fails unexpectedly answers its sentence: the file is then
// refused, since it can't be shown not to be encrypted. `parsed` receives
// the parse the check made, which the interpreter's opening reads the page
// tree from instead of parsing the file again.
std::expected<bool, std::string> object_layer_says_encrypted(const SharedBytes& bytes,
                                                             std::optional<quarn_cos::document::Document>& parsed) {
  const auto failed = [](const std::string& what) {
    return fmt::format("checking for encryption failed unexpectedly ({})", what);
  };
  auto encrypted = guarded(
      kLogTarget, [&](const std::string& what) { return "the document was refused: " + failed(what); },
      [&] {
        std::shared_ptr<std::function<void()>> hook;
        {
          std::lock_guard lock(encryption_hook_mutex());
          hook = encryption_hook();
        }
        if (hook && *hook) (*hook)();
        auto doc = quarn_cos::document::Document::open_as(bytes, 1073741824);
        if (doc) parsed = std::move(*doc);
        return !doc && doc.error().kind() == quarn_cos::CosError::Kind::Encrypted;
      });
  if (!encrypted) {
    parsed.reset();
    return std::unexpected(failed(encrypted.error().text));
  }
  return *encrypted;
}

}  // namespace

std::string not_parsed_message() { return std::string(kNotParsed); }

namespace {

std::string parse_failed(const std::string& what) { return fmt::format("parsing failed unexpectedly ({})", what); }

// The checks and the opening parse_reporting makes, in an interpreter that
// views are made of or (`alone`) in one for a single thread: no view can be
// made of that one, and its caches take no locks. Null when the file is
// encrypted or not a readable PDF.
// The resource cache of each reader of a parse per taker, which reads pages
// for their text alone: the fonts it uses are kept apart from the cache (the
// interpreter's font memo), and little else it loads (functions and colour
// spaces; a text reading loads no shading at all) serves a later page. At
// the interpreter's default (256 MiB) every worker kept all it had loaded: a
// 350-page book peaked at 51 MiB against 33 MiB with one worker, and the
// memory touched afresh cost processor time too (GeoTopo: 3-5% less, and 24
// instead of 34 MiB).
constexpr std::size_t kTextReaderStore = std::size_t{2} << 20;

std::expected<Interpreter*, std::string> open_checked(const SharedBytes& bytes,
                                                      const quarn_cos::document::Document* given, bool alone,
                                                      const SharedBytes& tail = nullptr,
                                                      std::shared_ptr<mupdf::FontShare> fonts = nullptr) {
  if (!bytes) return nullptr;
  {
    std::shared_ptr<std::function<void()>> hook;
    {
      std::lock_guard lock(encryption_hook_mutex());
      hook = opening_hook();
    }
    if (hook && *hook) (*hook)();
  }
  std::optional<quarn_cos::document::Document> checked;
  if (given) {
    // An opening that succeeded found no encryption to refuse.
    checked = *given;
  } else {
    auto encrypted = object_layer_says_encrypted(bytes, checked);
    if (!encrypted) return std::unexpected(std::move(encrypted.error()));
    if (*encrypted) return nullptr;
  }
  auto opened = guarded(
      kLogTarget, [](const std::string& what) { return "the document was not parsed: " + parse_failed(what); },
      [&]() -> Interpreter* {
        std::string error;
        const quarn_cos::document::Document* layer = checked ? &*checked : nullptr;
        Interpreter* in = alone ? mupdf::open_alone(bytes, true, error, layer, tail, fonts,
                                                    fonts ? kTextReaderStore : 0)
                                : mupdf::open(bytes, true, error, nullptr, layer);
        checked.reset();
        if (!in) quarn_platform::log::debug(kLogTarget, "document not parsed: {}", error);
        return in;
      });
  if (!opened) return std::unexpected(parse_failed(opened.error().text));
  return *opened;
}

}  // namespace

std::expected<std::shared_ptr<ParsedDocument>, std::string> parse_reporting(
    const SharedBytes& bytes, const quarn_cos::document::Document* given) {
  auto opened = open_checked(bytes, given, false);
  if (!opened) return std::unexpected(std::move(opened.error()));
  if (!*opened) return nullptr;
  Interpreter* in = *opened;
  auto made = guarded(
      kLogTarget, [](const std::string& what) { return "the document was not parsed: " + parse_failed(what); },
      [&] {
        // The interpreter is owned before anything else is allocated: a
        // failed allocation closes it.
        std::shared_ptr<Interpreter> owner(std::exchange(in, nullptr), mupdf::close);
        return std::make_shared<ParsedDocument>(bytes, std::move(owner));
      });
  if (!made) return std::unexpected(parse_failed(made.error().text));
  return std::move(*made);
}

Interpreter* ParsedDocument::open_view() {
  if (!parsed_) {
    // Each taker reads a copy of the given opening: copies share its caches
    // and may be read on several threads at once.
    auto opened = open_checked(bytes, checked_.get(), true, nullptr, fonts_);
    if (!opened) {
      quarn_platform::log::warn(kLogTarget, "the document was not opened for another reader: {}", opened.error());
      return nullptr;
    }
    return *opened;
  }
  std::shared_ptr<Interpreter> from;
  std::size_t slot = 0;
  bool make = false;
  {
    std::lock_guard lock(openings_mutex_);
    if (openings_.empty()) openings_.push_back({parsed_, 0});
    int fewest = INT_MAX;
    for (std::size_t i = 0; i < openings_.size(); ++i) {
      const int load = mupdf::views_of(*openings_[i].parse) + openings_[i].reserved;
      if (load < fewest) {
        fewest = load;
        slot = i;
      }
    }
    make = fewest >= kViewsAnOpening && openings_.size() + making_ < most_openings_;
    if (make) ++making_;
    else {
      from = openings_[slot].parse;
      ++openings_[slot].reserved;
    }
  }
  if (make) {
    // Made outside the lock: takers arriving together make theirs side by
    // side, and the others take views meanwhile.
    std::string why;
    std::shared_ptr<Interpreter> made;
    auto opened = guarded(
        kLogTarget, [](const std::string& what) { return "another opening failed unexpectedly: " + what; },
        [&] {
          if (Interpreter* in = mupdf::open_sibling(parsed_, why)) made.reset(in, mupdf::close);
        });
    if (!opened) why = opened.error().text;
    std::lock_guard lock(openings_mutex_);
    --making_;
    if (made) {
      openings_.push_back({std::move(made), 0});
      slot = openings_.size() - 1;
    } else {
      // The file reads otherwise a second time: its pages stay with one
      // opening.
      quarn_platform::log::debug(kLogTarget, "no other opening of the parsed document: {}", why);
      most_openings_ = openings_.size();
      refused_ = true;
      slot = 0;
    }
    from = openings_[slot].parse;
    ++openings_[slot].reserved;
  }
  std::string error;
  Interpreter* view = mupdf::open_view(from, error);
  {
    std::lock_guard lock(openings_mutex_);
    for (auto& o : openings_)
      if (o.parse == from) --o.reserved;
  }
  if (!view) quarn_platform::log::debug(kLogTarget, "no view of the parsed document: {}", error);
  return view;
}

void ParsedDocument::allow_openings(std::size_t most) {
  const std::uint64_t each = std::max<std::uint64_t>(bytes ? bytes->size() : 0, 1) * kParseBytesAByte;
  const std::size_t room = static_cast<std::size_t>(std::min<std::uint64_t>(kOpeningsBytes / each + 1, SIZE_MAX));
  std::lock_guard lock(openings_mutex_);
  if (!refused_) most_openings_ = std::max(most_openings_, std::clamp<std::size_t>(most, 1, room));
}

void allow_openings(ParsedDocument& parsed, std::size_t most) { parsed.allow_openings(most); }

std::vector<bool> page_groups(ParsedDocument& parsed, std::span<const std::size_t> pages) {
  auto groups = guarded(
      kLogTarget, [](const std::string& what) { return fmt::format("reading the pages' groups failed: {}", what); },
      [&] { return parsed.page_groups(pages); });
  return groups ? std::move(*groups) : std::vector<bool>(pages.size(), false);
}

std::shared_ptr<ParsedDocument> parse_per_taker(const SharedBytes& bytes,
                                                std::shared_ptr<const quarn_cos::document::Document> checked) {
  return std::make_shared<ParsedDocument>(bytes, std::move(checked));
}

std::shared_ptr<ParsedDocument> parse(const SharedBytes& bytes) {
  return parse_reporting(bytes).value_or(nullptr);
}

namespace testing {
void set_opening_hook(std::function<void()> hook) {
  std::lock_guard lock(encryption_hook_mutex());
  opening_hook() = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}

void set_encryption_check_hook(std::function<void()> hook) {
  std::lock_guard lock(encryption_hook_mutex());
  encryption_hook() = hook ? std::make_shared<std::function<void()>>(std::move(hook)) : nullptr;
}
}  // namespace testing

std::unique_ptr<Interpreter, void (*)(Interpreter*)> open_interpreter(const std::shared_ptr<ParsedDocument>& parsed) {
  if (!parsed) return {nullptr, mupdf::close};
  return {parsed->open_view(), mupdf::close};
}

RenderOutcome render_page(Interpreter& pages, const InterpreterSettings& given, const RenderConfig& config,
                          const RenderRequest& request, std::vector<std::uint32_t>* spare, bool rgb) {
  const std::uint64_t number = request.page + 1;
  const bool plain = (request.variant & kPlainRenderBit) != 0;
  InterpreterSettings settings = given;
  // A plain render must not reuse fonts that the installed-font hook loaded
  // for earlier renders of this instance.
  const bool fresh_fonts = plain && config.system_fonts;
  // The caches are shared by every view of the parse: no other view may
  // load fonts between the emptying before this render and the one after.
  std::unique_lock<std::recursive_timed_mutex> alone;
  if (fresh_fonts) alone = mupdf::hold_document(pages);
  if (fresh_fonts) {
    settings.system_fonts = false;
    mupdf::empty_cache(pages);
  }
  struct Restore {
    Interpreter& pages;
    bool active;
    ~Restore() {
      if (active) mupdf::empty_cache(pages);
    }
  } restore{pages, fresh_fonts};
  const reading::ReadingParams* reading =
      plain || !config.reading.params ? nullptr : &*config.reading.params;

  if (request.kind == RequestKind::Text || request.kind == RequestKind::PlainText) {
    std::vector<std::string> notes;
    bool cut = false;
    auto text = text::extract_page_filtered(pages, request.page, settings, {}, &notes,
                                            request.kind == RequestKind::PlainText, &cut);
    if (!text) {
      // The interpreter's own errors are failures to read, not crashes; the
      // instance is still opened afresh after one.
      if (text.error().crashed)
        return RenderFailure{fmt::format("page {} could not be read: {}", number, text.error().message), true};
      if (text.error().cancelled) return RenderFailure{text.error().message, false};
      return RenderFailure{fmt::format("page {} does not exist", number), false};
    }
    // The glyphs of a page read for its text alone are let go here, on the
    // thread that made them: the reader then touches only the string.
    if (request.kind == RequestKind::PlainText)
      return RenderSuccess{0, 0, {}, nullptr, std::move(notes), text->plain_text(), cut};
    return RenderSuccess{0, 0, {}, std::make_shared<const text::PageText>(std::move(*text)), std::move(notes), {}, cut};
  }

  mupdf::PageGeometry geometry;
  if (request.page >= mupdf::page_count(pages) || !mupdf::page_geometry(pages, request.page, geometry))
    return RenderFailure{fmt::format("page {} does not exist", number), false};
  const auto [w, h] = page_size(geometry);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 0.5f || h < 0.5f)
    return RenderFailure{fmt::format("page {} has an empty or invalid page box ({}\u00d7{} pt)", number, num(w), num(h)),
                         false};

  mupdf::DrawParams params;
  if (reading) params.background = {reading->background[0] / 255.0f, reading->background[1] / 255.0f,
                                     reading->background[2] / 255.0f, 1.0f};
  if (config.transparent) params.background = {0, 0, 0, 0};
  params.reading = reading;

  std::uint32_t width, height;
  if (request.tile) {
    const float scale = std::isnan(request.scale) ? 0.01f : std::clamp(request.scale, 0.01f, 400.0f);
    params.scale = scale;
    width = std::min<std::uint32_t>(std::max<std::uint32_t>(request.tile->width, 1), 4096);
    height = std::min<std::uint32_t>(std::max<std::uint32_t>(request.tile->height, 1), 4096);
    params.origin_x = request.tile->x;
    params.origin_y = request.tile->y;
  } else {
    const float W = std::max(w, 1.0f), H = std::max(h, 1.0f);
    float M = std::min(8192.0f / std::max(W, H), std::sqrt(64000000.0f / (W * H)));
    M = std::max(M, std::numeric_limits<float>::min());
    const float t = std::isnan(request.scale) ? M : std::min(request.scale, M);
    const float s = t > 0 && std::isfinite(t) ? t : M;
    const float req = request.scale;
    if (config.strict_scale && (!(req > 0) || !std::isfinite(req) || req > s))
      return RenderFailure{fmt::format("requested page {} raster scale {} exceeds renderer limits (maximum scale {})",
                                       number, num(req), num(s)),
                           false};
    if (!(req > 0) || std::isnan(req))
      quarn_platform::log::warn(kLogTarget, "page {} asked for scale {}; rendering at the largest scale {}",
                                number, num(req), num(s));
    params.scale = s;
    auto side = [&](float v) -> std::uint32_t {
      const double px = std::ceil(static_cast<double>(v * s) - 0.01);
      if (!std::isfinite(px)) return 1;
      return static_cast<std::uint32_t>(std::clamp(px, 1.0, 8192.0));
    };
    width = side(w);
    height = side(h);
  }
  if (static_cast<double>(width) * height > kMaxPixels)
    return RenderFailure{fmt::format("page {} raster size {}x{} exceeds renderer pixel limit", number, width, height),
                         false};
  params.width = width;
  params.height = height;

  auto drawn = guarded(
      kLogTarget,
      [&](const std::string& what) { return fmt::format("renderer crashed on page {}: {}", number, what); },
      [&]() -> RenderOutcome {
        InterpreterSettings draw = settings;
        draw.interpreter_flag = request.interpreter_flag;
        pixels::Pixels pixels;
        mupdf::CallResult r;
        if (rgb && !request.tile && params.background[3] >= 1.0f) {
          // The raster is made once the page is recorded, in the layout the
          // recording allows, over the spare storage (every byte is set).
          // Storage far larger than the layout needs is let go rather than
          // kept a page's worth of words for three bytes a pixel, and
          // storage too small is let go before it grows rather than copied.
          std::vector<std::uint32_t> storage = spare ? std::move(*spare) : std::vector<std::uint32_t>();
          r = mupdf::draw_page_opaque(pages, request.page, draw, params, [&](bool packed) -> std::uint8_t* {
            try {
              if (!pixels.empty()) storage = std::move(pixels).take_storage();
              const std::size_t pixel_count = static_cast<std::size_t>(width) * height;
              const std::size_t words = packed ? (pixel_count * 3 + 3) / 4 : pixel_count;
              if (storage.capacity() < words || storage.capacity() - words > words / 4)
                std::vector<std::uint32_t>().swap(storage);
              pixels = packed ? pixels::Pixels::packed_rgb(width, height, std::move(storage))
                              : pixels::Pixels(width, height, std::move(storage));
              return pixels.bytes_mut().data();
            } catch (const std::bad_alloc&) {
              return nullptr;  // the page fails as out of memory
            }
          });
        } else {
          pixels = spare && spare->capacity() > 0 ? pixels::Pixels(width, height, std::move(*spare))
                                                  : pixels::Pixels(width, height);
          mupdf::fill_raster(pixels.bytes_mut().data(), params);
          r = mupdf::draw_page(pages, request.page, draw, params, pixels.bytes_mut().data());
        }
        if (!r.ok) {
          if (r.cancelled) return RenderFailure{r.message, false};
          return RenderFailure{fmt::format("page {} could not be drawn: {}", number, r.message), true};
        }
        return RenderSuccess{width, height, std::move(pixels), nullptr, page_notes(number, draw, r), {},
                             r.exhausted.has_value()};
      });
  if (!drawn) return RenderFailure{std::move(drawn.error().sentence), true};
  return std::move(*drawn);
}

RenderedPage finish(const RenderRequest& request, std::chrono::steady_clock::time_point start, RenderOutcome outcome,
                    std::vector<RenderWarning> warnings) {
  RenderedPage page;
  page.request = request;
  page.warnings = std::move(warnings);
  const auto now = std::chrono::steady_clock::now();
  if (now >= start) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count();
    page.elapsed_ms = static_cast<std::uint32_t>(std::min<long long>(ms, UINT32_MAX));
  }
  if (auto* ok = std::get_if<RenderSuccess>(&outcome)) {
    page.notes = std::move(ok->notes);
    // Only a cut at the work budget is content past the safety budget: a
    // skipped image or a stream that ends early says so in its own note.
    if (ok->cut &&
        std::find(page.warnings.begin(), page.warnings.end(), RenderWarning::ContentSkipped) == page.warnings.end())
      page.warnings.push_back(RenderWarning::ContentSkipped);
    page.pixels = std::move(ok->pixels);
    page.text = std::move(ok->text);
    page.plain_text = std::move(ok->plain_text);
    page.width = ok->width;
    page.height = ok->height;
  } else {
    page.error = std::move(std::get<RenderFailure>(outcome).message);
  }
  return page;
}

std::string panic_message(std::exception_ptr payload) {
  return quarn_platform::exception_text(payload, kNoPanicText);
}

PageRenderer::PageRenderer(SharedBytes bytes, RenderConfig config, Flag cancel)
    : config_(std::move(config)), interpreter_(nullptr, mupdf::close), bytes_(std::move(bytes)) {
  settings_ = config_.settings(std::move(cancel));
  reparse();
}

PageRenderer::PageRenderer(SharedBytes bytes, std::shared_ptr<ParsedDocument> parsed, RenderConfig config,
                           Flag cancel)
    : config_(std::move(config)),
      document_(std::move(parsed)),
      interpreter_(nullptr, mupdf::close),
      bytes_(std::move(bytes)) {
  settings_ = config_.settings(std::move(cancel));
  if (document_) interpreter_ = open_interpreter(document_);
}

PageRenderer::~PageRenderer() = default;
PageRenderer::PageRenderer(PageRenderer&&) noexcept = default;
PageRenderer& PageRenderer::operator=(PageRenderer&&) noexcept = default;

void PageRenderer::reparse() {
  interpreter_.reset();
  document_.reset();
  // The caller's parse serves the first opening only: one after a crash
  // starts afresh.
  const auto given = std::exchange(config_.parsed, nullptr);
  // No other thread ever shares a parse the renderer made itself: it is
  // opened without locks.
  // A failure met on the way was logged there; the answers say only that
  // the document could not be parsed.
  auto opened = open_checked(bytes_, given.get(), true);
  if (opened) interpreter_.reset(*opened);
}

namespace {

// One request on an opened interpreter: the outcome and the warnings it
// raised.
std::pair<RenderOutcome, std::vector<RenderWarning>> render_once(Interpreter& interpreter,
                                                                 const InterpreterSettings& base,
                                                                 const RenderConfig& config,
                                                                 const RenderRequest& request,
                                                                 std::vector<std::uint32_t>* spare = nullptr,
                                                                 bool rgb = false) {
  auto sink = std::make_shared<Warnings>();
  const auto settings = warning_settings(base, sink);
  auto rendered = guarded(
      kLogTarget,
      [&](const std::string& what) {
        return request.kind != RequestKind::Pixels
                   ? fmt::format("text extraction crashed on page {}: {}", request.page + 1, what)
                   : fmt::format("renderer crashed on page {}: {}", request.page + 1, what);
      },
      [&] { return render_page(interpreter, settings, config, request, spare, rgb); });
  RenderOutcome outcome;
  if (rendered)
    outcome = std::move(*rendered);
  else
    outcome = RenderFailure{std::move(rendered.error().sentence), true};
  std::vector<RenderWarning> warnings;
  {
    std::lock_guard lock(sink->mutex);
    warnings = std::move(sink->list);
  }
  return {std::move(outcome), std::move(warnings)};
}

}  // namespace

RenderedPage PageRenderer::render(const RenderRequest& request) { return render_as(request, false); }

RenderedPage PageRenderer::render_rgb(const RenderRequest& request) { return render_as(request, true); }

RenderedPage PageRenderer::render_as(const RenderRequest& request, bool rgb) {
  const auto start = std::chrono::steady_clock::now();
  if (!interpreter_)
    return finish(request, start, RenderFailure{not_parsed_message(), false}, {});
  auto [outcome, warnings] = render_once(*interpreter_, settings_, config_, request, &spare_, rgb);
  if (auto* f = std::get_if<RenderFailure>(&outcome); f && f->crashed) reparse();
  return finish(request, start, std::move(outcome), std::move(warnings));
}

void PageRenderer::empty_caches() {
  if (interpreter_) mupdf::empty_cache(*interpreter_);
}

SharedBytes joined(const SharedBytes& head, const SharedBytes& tail) {
  Bytes out;
  out.reserve((head ? head->size() : 0) + (tail ? tail->size() : 0));
  if (head) out.insert(out.end(), head->begin(), head->end());
  if (tail) out.insert(out.end(), tail->begin(), tail->end());
  return std::make_shared<const quarn_cos::Contents>(std::move(out));
}

RenderedPage render_appended(AppendedFile file, RenderConfig config, const RenderRequest& request, Flag cancel) {
  const auto start = std::chrono::steady_clock::now();
  config.parsed = nullptr;
  const InterpreterSettings settings = config.settings(std::move(cancel));
  // As PageRenderer's first opening, from the file's own opening: no check
  // for encryption or walk of the page tree beyond it.
  auto opened = file.prior ? open_checked(file.head, file.prior.get(), true, file.tail)
                           : open_checked(joined(file.head, file.tail), nullptr, true);
  // The interpreter holds the page list it took from the opening; the rest
  // of the opening would only add to what drawing holds.
  file.prior.reset();
  if (!opened || !*opened)
    return finish(request, start, RenderFailure{not_parsed_message(), false}, {});
  std::unique_ptr<Interpreter, void (*)(Interpreter*)> interpreter(*opened, mupdf::close);
  // One request: a crash is answered as PageRenderer answers it, with no
  // next request to open the bytes again for.
  auto [outcome, warnings] = render_once(*interpreter, settings, config, request);
  return finish(request, start, std::move(outcome), std::move(warnings));
}

std::expected<std::shared_ptr<const text::PageText>, std::string> PageRenderer::filtered_text(std::uint64_t page,
                                                                                             text::TextFilter filter) {
  if (!interpreter_) return std::unexpected(not_parsed_message());
  const auto failed = [](const std::string& what) { return fmt::format("text extraction failed: {}", what); };
  auto extracted = guarded(
      kLogTarget, [&](const std::string& what) { return fmt::format("page {}: {}", page + 1, failed(what)); },
      [&]() -> std::expected<std::shared_ptr<const text::PageText>, std::string> {
        auto text = text::extract_page_filtered(*interpreter_, page, settings_, std::move(filter));
        if (!text) {
          if (text.error().crashed) return std::unexpected(failed(text.error().message));
          return std::unexpected(text.error().message);
        }
        return std::make_shared<const text::PageText>(std::move(*text));
      });
  if (!extracted) return std::unexpected(failed(extracted.error().text));
  return std::move(*extracted);
}

}  // namespace quarn_render::raster
