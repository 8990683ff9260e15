// The only file that includes MuPDF. Every function that calls into MuPDF is
// written C-style: its fz_try frames hold no C++ object with a destructor,
// and results leave through plain values that C++ wrappers turn into ours.

#include "mupdf/adapter.hpp"

extern "C" {
#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_FONT_FORMATS_H
#include <malloc.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_render/system_font.hpp"
#include "quarn_render/raster/appended.hpp"
#include "text/ligatures.hpp"
#include "text/unicode.hpp"

namespace quarn_render::raster {

// Page-sized buffers (the page's pixmap, transparency groups, masks) kept
// between renders: handing them back to the system and mapping them again
// for every page cost more than drawing the page (each new page of memory
// faults and is cleared by the kernel). Bounded in count and bytes.
class BlockCache {
 public:
  static constexpr std::size_t kSmallest = 256 * 1024;
  static constexpr std::size_t kMostBlocks = 8;
  static constexpr std::size_t kMostBytes = 64u << 20;

  // A kept block of at least `size` bytes and not much more; null if none.
  void* take(std::size_t size) {
    std::lock_guard lock(mutex_);
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
      const std::size_t have = blocks_[i].second;
      if (have >= size && have - size <= size / 2) {
        void* block = blocks_[i].first;
        bytes_ -= have;
        blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(i));
        return block;
      }
    }
    return nullptr;
  }
  // Keeps a large block for reuse; false when it is small or the cache full.
  bool keep(void* block) {
    const std::size_t size = malloc_usable_size(block);
    if (size < kSmallest) return false;
    std::lock_guard lock(mutex_);
    if (blocks_.size() >= kMostBlocks || bytes_ + size > kMostBytes) return false;
    blocks_.emplace_back(block, size);
    bytes_ += size;
    return true;
  }
  ~BlockCache() {
    for (auto& [block, size] : blocks_) std::free(block);
  }

 private:
  std::mutex mutex_;
  std::vector<std::pair<void*, std::size_t>> blocks_;
  std::size_t bytes_ = 0;
};

// A lock for MuPDF's shared caches. The allocation lock is taken for every
// allocation the interpreters make, thousands a page, and held only for the
// allocation: a waiter spins a moment before it sleeps, since putting it to
// sleep and waking it again costs far more than the wait, and queues the
// views drawing side by side behind one another.
class CacheLock {
 public:
  void lock() noexcept {
    for (int spin = 0; spin < kSpins; ++spin) {
      int free = 0;
      if (state_.load(std::memory_order_relaxed) == 0 &&
          state_.compare_exchange_weak(free, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return;
      quarn_platform::thread::cpu_pause();
    }
    // 2: held, and a waiter may sleep on it.
    while (state_.exchange(2, std::memory_order_acquire) != 0) state_.wait(2, std::memory_order_relaxed);
  }
  void unlock() noexcept {
    if (state_.exchange(0, std::memory_order_release) == 2) state_.notify_one();
  }

 private:
  static constexpr int kSpins = 200;
  std::atomic<int> state_{0};
};

// What the interpreters of one parse share: the locks MuPDF's shared
// caches (store, fonts, colour; the glyphs of the parse itself) take when
// contexts are cloned, and the lock of the parsed document itself, which
// one thread uses at a time.
struct Sharing {
  std::array<CacheLock, FZ_LOCK_MAX> locks;
  fz_locks_context callbacks{};
  std::recursive_timed_mutex document;
  // Views open over the parse.
  std::atomic<int> views{0};
  // Views open over this parse and over every other opening of the same
  // bytes made to serve beside it (open_sibling); with more than one,
  // pages are interpreted into a display list under the document's lock
  // and drawn outside it, so that a page looks the same whichever opening
  // drew it.
  std::shared_ptr<std::atomic<int>> family = std::make_shared<std::atomic<int>>(0);
  // Counts the openings of the parse made again after a page check (under
  // the document's lock); a view whose count is behind reads the document
  // and pages again.
  std::uint64_t generation = 0;
};

// What the interpreters opened alone over the same bytes learn about each
// font's glyphs from its program, for one another: the glyph's box and its
// advance. Every reader of a file's pages loads each font in an interpreter
// of its own, and asking the font program for a glyph's box or advance
// decodes the glyph anew in each (of the processor time a second reader
// added, most went there). A font is known by its object and by whether
// installed fonts could stand in, as in FontMemo, and only a font whose
// program has the same name, length and glyph count is taken as the same.
// Each value is written once, by the first reader that asks, and read
// without a lock.
class FontMetrics {
 public:
  static constexpr int kBlock = 256;  // advances are learnt a block at a time

  // The font's program: its name, length and glyph count, which every
  // font taken for this one must have too.
  struct Program {
    std::string name;
    std::size_t bytes = 0;
    int glyphs = 0;
    bool operator==(const Program&) const = default;
    static Program of(fz_context* ctx, fz_font* font) {
      return {std::string(font->name, strnlen(font->name, sizeof font->name)),
              font->buffer ? fz_buffer_storage(ctx, font->buffer, nullptr) : 0, font->glyph_count};
    }
  };

  explicit FontMetrics(Program program)
      : program_(std::move(program)),
        glyphs_(program_.glyphs),
        box_state_(std::make_unique<std::atomic<std::uint8_t>[]>(static_cast<std::size_t>(glyphs_))),
        boxes_(std::make_unique<fz_rect[]>(static_cast<std::size_t>(glyphs_))),
        advance_state_(std::make_unique<std::atomic<std::uint8_t>[]>(blocks())),
        advances_(std::make_unique<float[]>(static_cast<std::size_t>(glyphs_))) {}

  const Program& program() const { return program_; }
  int glyphs() const { return glyphs_; }
  std::size_t blocks() const { return (static_cast<std::size_t>(glyphs_) + kBlock - 1) / kBlock; }

  // The glyph's box in glyph space, if some reader has learnt it.
  bool box(int gid, fz_rect& out) const {
    if (box_state_[gid].load(std::memory_order_acquire) != kKnown) return false;
    out = boxes_[gid];
    return true;
  }
  void learn_box(int gid, const fz_rect& box) {
    std::uint8_t expected = kUnknown;
    if (!box_state_[gid].compare_exchange_strong(expected, kWriting, std::memory_order_relaxed)) return;
    boxes_[gid] = box;
    box_state_[gid].store(kKnown, std::memory_order_release);
  }
  bool advance(int gid, float& out) const {
    if (advance_state_[gid / kBlock].load(std::memory_order_acquire) != kKnown) return false;
    out = advances_[gid];
    return true;
  }
  // The block of `gid` is claimed for the caller to learn, unless another
  // reader has (or is about to).
  bool claim_advances(int gid) {
    std::uint8_t expected = kUnknown;
    return advance_state_[gid / kBlock].compare_exchange_strong(expected, kWriting, std::memory_order_relaxed);
  }
  // The claimed block: `advances` holds its values from its first glyph on,
  // or null when they could not be learnt (the block is then asked for
  // again by the next reader).
  void learn_advances(int gid, const float* advances) {
    const std::size_t block = static_cast<std::size_t>(gid / kBlock);
    if (!advances) {
      advance_state_[block].store(kUnknown, std::memory_order_release);
      return;
    }
    const int first = static_cast<int>(block) * kBlock;
    const int count = std::min(kBlock, glyphs_ - first);
    std::copy(advances, advances + count, advances_.get() + first);
    advance_state_[block].store(kKnown, std::memory_order_release);
  }

 private:
  static constexpr std::uint8_t kUnknown = 0, kWriting = 1, kKnown = 2;
  Program program_;
  int glyphs_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> box_state_;
  std::unique_ptr<fz_rect[]> boxes_;
  std::unique_ptr<std::atomic<std::uint8_t>[]> advance_state_;
  std::unique_ptr<float[]> advances_;
};

class FontShare {
 public:
  // Glyphs of all the fonts shared, at about 21 bytes each.
  static constexpr std::size_t kMostGlyphs = std::size_t{1} << 21;

  // The metrics of the font with `key` (as FontMemo's) and `font`'s
  // program; null when a font with another program was taken for that key
  // or the share is full. Entries live as long as the share.
  FontMetrics* metrics(std::uint64_t key, fz_context* ctx, fz_font* font) noexcept {
    if (font->glyph_count <= 0) return nullptr;
    try {
      auto program = FontMetrics::Program::of(ctx, font);
      std::lock_guard lock(mutex_);
      auto it = fonts_.find(key);
      if (it == fonts_.end()) {
        const auto glyphs = static_cast<std::size_t>(program.glyphs);
        if (glyphs > kMostGlyphs - glyphs_) return nullptr;
        it = fonts_.emplace(key, std::make_unique<FontMetrics>(std::move(program))).first;
        glyphs_ += glyphs;
        return it->second.get();
      }
      return it->second->program() == program ? it->second.get() : nullptr;
    } catch (...) {
      return nullptr;  // out of memory: the font is read on its own
    }
  }

 private:
  std::mutex mutex_;
  std::size_t glyphs_ = 0;
  std::unordered_map<std::uint64_t, std::unique_ptr<FontMetrics>> fonts_;
};

// Which glyphs of a composite font only codes its ToUnicode map leaves out
// show (read_uncovered): read once for each font an interpreter keeps, as
// reading it costs a walk of the font's every code. Held by the memo and by
// the runs that read it, each with a reference.
struct Coverage {
  int refs = 1;
  // A stand-in face whose map leaves codes out: every glyph without text
  // is counted.
  bool all = false;
  std::vector<unsigned char> by_glyph;  // kShownUnlisted or not; empty: none left out
};

Coverage* keep_coverage(Coverage* c) noexcept {
  if (c) ++c->refs;
  return c;
}
void drop_coverage(Coverage* c) noexcept {
  if (c && --c->refs == 0) delete c;
}

// The fonts one interpreter opened alone has loaded, by object number, for
// the Tf operators after the first that name each one: the interpreter's
// own cache finds a font by hashing its key under the cache's lock, and on
// a book that lookup, made for every Tf, cost a fiftieth of the reading.
// Each font is kept with a reference of its own, so it lives as long as it
// is kept here, which the cache cannot then take back when it runs short:
// the memo keeps at most kMostBytes of fonts (as the cache counts them). It
// is emptied whenever the interpreter's cache is, and before its document
// goes. Type 3 fonts are not kept (their loading
// guards against a font drawing itself), nor fonts read from a dictionary
// written in place, nor fonts that failed to load. Only the interpreter's
// own thread uses it.
class FontMemo {
 public:
  static constexpr std::size_t kMostFonts = 4096;
  static constexpr std::size_t kMostBytes = 64u << 20;
  static constexpr std::size_t kMostCoverageBytes = 16u << 20;

  // The kept font for object `num` `gen` of `doc` read with `system_fonts`,
  // with a reference for the caller; null if none.
  pdf_font_desc* find(fz_context* ctx, pdf_document* doc, int num, int gen, bool system_fonts) const noexcept {
    if (doc != doc_ || fonts_.empty()) return nullptr;
    const auto it = fonts_.find(key(num, gen, system_fonts));
    return it == fonts_.end() ? nullptr : pdf_keep_font(ctx, it->second);
  }
  // Keeps `font` (a reference of its own is taken). Fonts of another
  // document replace every one kept.
  // With `share`, a font program kept here (never a Type 3 font) learns
  // its glyphs' boxes and advances with the other readers of the share.
  void keep(fz_context* ctx, pdf_document* doc, int num, int gen, bool system_fonts, pdf_font_desc* font,
            FontShare* share = nullptr) noexcept {
    if (doc != doc_) {
      clear(ctx);
      doc_ = doc;
    }
    if (fonts_.size() >= kMostFonts || font->size > kMostBytes - bytes_) return;
    try {
      const auto [it, added] = fonts_.emplace(key(num, gen, system_fonts), font);
      if (added) {
        pdf_keep_font(ctx, font);
        bytes_ += font->size;
        fz_font* program = font->font;
        if (share && program && program->ft_face && !program->t3procs)
          if (FontMetrics* shared = share->metrics(key(num, gen, system_fonts), ctx, program))
            metrics_.emplace(program, shared);
      }
    } catch (...) {
      // Out of memory: the font is simply not kept.
    }
  }
  // The coverage read for a font kept here, with a reference for the
  // caller; null if none.
  Coverage* coverage(const pdf_font_desc* font) const noexcept {
    const auto it = coverage_.find(font);
    return it == coverage_.end() ? nullptr : keep_coverage(it->second);
  }
  // Keeps the coverage of a font kept here (a reference of its own is
  // taken), kMostCoverageBytes of them at most.
  void keep_coverage_of(const pdf_font_desc* font, Coverage* c) noexcept {
    if (!c || coverage_.contains(font) || c->by_glyph.size() > kMostCoverageBytes - coverage_bytes_) return;
    bool kept = false;
    for (const auto& entry : fonts_) kept = kept || entry.second == font;
    if (!kept) return;
    try {
      coverage_.emplace(font, keep_coverage(c));
      coverage_bytes_ += c->by_glyph.size();
    } catch (...) {
      drop_coverage(c);  // out of memory: read again by the next run
    }
  }
  // The shared metrics of a font program kept here; null if none.
  FontMetrics* metrics(const fz_font* program) const noexcept {
    if (metrics_.empty() || !program) return nullptr;
    if (program == last_program_) return last_metrics_;
    const auto it = metrics_.find(program);
    last_program_ = program;
    last_metrics_ = it == metrics_.end() ? nullptr : it->second;
    return last_metrics_;
  }
  void clear(fz_context* ctx) noexcept {
    // The programs' addresses may be taken by others once they are dropped.
    metrics_.clear();
    last_program_ = nullptr;
    last_metrics_ = nullptr;
    for (auto& entry : coverage_) drop_coverage(entry.second);
    coverage_.clear();
    coverage_bytes_ = 0;
    for (auto& entry : fonts_) pdf_drop_font(ctx, entry.second);
    fonts_.clear();
    bytes_ = 0;
    doc_ = nullptr;
  }

 private:
  static std::uint64_t key(int num, int gen, bool system_fonts) {
    return (static_cast<std::uint64_t>(static_cast<std::uint32_t>(num)) << 32) |
           (static_cast<std::uint64_t>(static_cast<std::uint32_t>(gen) & 0x7fffffffu) << 1) | (system_fonts ? 1u : 0u);
  }
  pdf_document* doc_ = nullptr;
  std::size_t bytes_ = 0;
  std::unordered_map<std::uint64_t, pdf_font_desc*> fonts_;
  // Of the programs of fonts kept here, while they are kept.
  std::unordered_map<const fz_font*, FontMetrics*> metrics_;
  std::unordered_map<const pdf_font_desc*, Coverage*> coverage_;
  std::size_t coverage_bytes_ = 0;
  // The last program asked about: most glyphs come in runs of one font.
  mutable const fz_font* last_program_ = nullptr;
  mutable FontMetrics* last_metrics_ = nullptr;
};

class Interpreter {
 public:
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  std::shared_ptr<Sharing> sharing;
  // In a view: the interpreter that parsed the document, which owns `doc`
  // and outlives every view (the views share its allocator and caches).
  std::shared_ptr<Interpreter> parse;
  // A view's own full interpreter for page text, opened when first needed
  // while other views share the parse: marked content is seen only while a
  // page is interpreted, so text cannot be read from a display list.
  Interpreter* own_text = nullptr;
  // In a view: the lock of its own glyph cache (see open_view).
  CacheLock glyph_lock;
  // The bytes the interpreter reads: the file itself, or the copy our
  // writer made of it when the interpreter could not find its pages.
  SharedBytes bytes;
  // An update the interpreter reads after `bytes`, as the end of the same
  // file (open_alone with a tail); none once the two were joined.
  SharedBytes tail;
  // The object number of each page, in order, as our own page tree walk
  // found them; the page count is its size, never a /Count from the file.
  std::vector<int> pages;
  // Whether the interpreter's page map was filled from `pages`.
  bool page_map = false;
  // Pages placed in the map before the interpreter read their objects: each
  // is checked to be a page there too when it is first used (1: not yet).
  // Empty when every page was checked on opening.
  std::vector<unsigned char> unchecked;
  // Set when the pages were found among the interpreter's objects because
  // the page tree could not be read: the repair, in a sentence.
  std::string pages_repair;
  // In a view: the parse's generation its document and pages were read at.
  std::uint64_t generation = 0;
  // What the document was opened with, for an opening made again.
  bool refuse_encrypted = false;
  // Opened without locks for one thread (open_alone): never cloned.
  bool alone = false;
  // Fonts loaded so far, when opened alone (see FontMemo).
  FontMemo fonts;
  // What the interpreters opened alone over the same bytes learn of the
  // fonts' glyphs for each other; none for an interpreter on its own.
  std::shared_ptr<FontShare> font_share;
  // The settings of the call in progress, read by the font and warning hooks.
  const InterpreterSettings* settings = nullptr;
  // The cookie of the call in progress: the allocator raises its abort flag
  // once the caller's cancel flag is set, so the interpreter stops at its
  // next operator even while no drawing happens.
  fz_cookie* cookie = nullptr;
  // Kept here, not on the stack: the context may refer to it for its life.
  fz_alloc_context alloc{};
  // Declared last so it outlives nothing that could still free into it.
  BlockCache blocks;
};

}  // namespace quarn_render::raster

// MuPDF's own (undeclared) making and dropping of a context's glyph cache.
extern "C" {
void fz_new_glyph_cache_context(fz_context* ctx);
void fz_drop_glyph_cache_context(fz_context* ctx);
}

namespace quarn_render::mupdf {

using raster::FontMetrics;
using raster::InterpreterSettings;
using raster::Sharing;

namespace {

constexpr std::size_t kMessage = 512;

void copy_message(char* out, const char* in) {
  std::snprintf(out, kMessage, "%s", in ? in : "unknown error");
}

// ----- hooks called by MuPDF ------------------------------------------------

void report_warning(Interpreter* in, std::uint8_t code) noexcept {
  if (!in || !in->settings || !in->settings->warning_hook || !*in->settings->warning_hook) return;
  try {
    (*in->settings->warning_hook)(code);
  } catch (...) {
  }
}

void log_message(const char* level, const char* message) noexcept {
  try {
    quarn_platform::log::debug("quarn_render::interpreter", "{}: {}", level, message);
  } catch (...) {
  }
}

// While a page's text is read or its drawing recorded: where the first
// warning telling that the interpreter stopped reading the page's content
// (or a stream of it) short is kept, so that the page can say its text or
// its image may be cut there.
constexpr std::size_t kStopNote = 256;
thread_local char* t_stop_note = nullptr;

bool stops_walk(const char* message) {
  static const char* const kStops[] = {"ignoring rest of page", "premature end of data", "read error",
                                       "zlib error", "truncated"};
  for (const char* stop : kStops)
    if (std::strstr(message, stop)) return true;
  return false;
}

// The ligature character of a glyph named by its letters ("f_f_i", "f_l",
// "uni00660069"): the interpreter reads such a name as its first letter
// alone. 0 for any other name, and for letters no ligature character
// stands for.
int ligature_of_name(const char* name) noexcept {
  try {
    if (!name || (!std::strchr(name, '_') && std::strncmp(name, "uni", 3) != 0)) return 0;
    const auto letters = quarn_fonts::pdf::glyph_text(name);
    if (!letters || letters->size() < 2) return 0;
    for (char32_t c = 0xFB00; c <= 0xFB06; ++c) {
      std::string spelt;
      for (char32_t letter : text::ligature_letters(c)) text::unicode::append_utf8(spelt, letter);
      if (spelt == *letters) return static_cast<int>(c);
    }
  } catch (...) {
  }
  return 0;
}

extern "C" void warning_callback(void* user, const char* message) {
  auto* in = static_cast<Interpreter*>(user);
  log_message("warning", message);
  if (t_stop_note && !t_stop_note[0] && message && stops_walk(message))
    std::snprintf(t_stop_note, kStopNote, "%s", message);
  const bool colour = message && (std::strstr(message, "colorspace") || std::strstr(message, "color space"));
  report_warning(in, colour ? 3 : 0);
}

extern "C" void error_callback(void*, const char* message) { log_message("error", message); }

struct FoundFont {
  const unsigned char* data = nullptr;
  std::size_t size = 0;
  std::uint32_t face = 0;
};

// C++ side of the CJK font hook; the bytes live in a process-wide cache.
FoundFont find_cjk_font(Interpreter* in, const char* name, int ordering, int serif) noexcept {
  try {
    system_font::FontQuery q;
    if (name) q.name = name;
    switch (ordering) {
      case FZ_ADOBE_CNS: q.collection = system_font::FontQuery::Collection::TraditionalChinese; break;
      case FZ_ADOBE_GB: q.collection = system_font::FontQuery::Collection::SimplifiedChinese; break;
      case FZ_ADOBE_JAPAN: q.collection = system_font::FontQuery::Collection::Japanese; break;
      case FZ_ADOBE_KOREA: q.collection = system_font::FontQuery::Collection::Korean; break;
      default: q.collection = system_font::FontQuery::Collection::Other; break;
    }
    q.serif = serif != 0;
    // The interpreter passes no weight; it marks bold faces in the name.
    if (name) {
      q.bold = quarn_platform::ascii::lower(name).find("bold") != std::string::npos;
    }
    const bool system = in && in->settings && in->settings->system_fonts;
    auto found = system_font::resolve(q, system);
    if (!found || !found->bytes) return {};
    return {found->bytes->data(), found->bytes->size(), found->face};
  } catch (...) {
    return {};
  }
}

extern "C" fz_font* load_cjk_font(fz_context* ctx, const char* name, int ordering, int serif) {
  const FoundFont found = find_cjk_font(static_cast<Interpreter*>(fz_user_context(ctx)), name, ordering, serif);
  if (!found.data || found.size > 0x7fffffff) return nullptr;
  fz_font* font = nullptr;
  fz_try(ctx) {
    font = fz_new_font_from_memory(ctx, name, found.data, static_cast<int>(found.size), static_cast<int>(found.face), 0);
  }
  fz_catch(ctx) { font = nullptr; }
  return font;
}

bool cancelled(const InterpreterSettings* s) { return s && s->cancel && s->cancel->load(std::memory_order_relaxed); }

// The interpreter whose call runs on this thread. The views of one parse
// share its allocator, whose user is the parse's own interpreter; the call
// in progress is the one whose cancel flag counts.
thread_local Interpreter* t_running = nullptr;

void note_cancel(void* user) {
  auto* in = t_running ? t_running : static_cast<Interpreter*>(user);
  if (in && in->cookie && cancelled(in->settings)) in->cookie->abort = 1;
}

extern "C" void* alloc_malloc(void* user, size_t size) {
  note_cancel(user);
  if (size >= raster::BlockCache::kSmallest && user) {
    if (void* kept = static_cast<Interpreter*>(user)->blocks.take(size)) return kept;
  }
  return std::malloc(size);
}
extern "C" void* alloc_realloc(void* user, void* old, size_t size) {
  note_cancel(user);
  return std::realloc(old, size);
}
extern "C" void alloc_free(void* user, void* ptr) {
  if (!ptr) return;
  if (user && static_cast<Interpreter*>(user)->blocks.keep(ptr)) return;
  std::free(ptr);
}

void check_cancel(fz_context* ctx, const InterpreterSettings* s, fz_cookie* cookie) {
  if (!cancelled(s)) return;
  if (cookie) cookie->abort = 1;
  fz_throw(ctx, FZ_ERROR_ABORT, "rendering was cancelled");
}

void apply_layers(fz_context* ctx, pdf_document* doc, const InterpreterSettings* s) {
  if (!s || !s->layers || s->layers->empty()) return;
  pdf_obj* ocgs = pdf_dict_getp(ctx, pdf_trailer(ctx, doc), "Root/OCProperties/OCGs");
  const int n = pdf_array_len(ctx, ocgs);
  const int count = pdf_count_layers(ctx, doc);
  for (int i = 0; i < n && i < count; ++i) {
    pdf_obj* o = pdf_array_get(ctx, ocgs, i);
    const int num = pdf_to_num(ctx, o), gen = pdf_to_gen(ctx, o);
    for (const auto& choice : *s->layers)
      if (choice.num == num && choice.gen == gen) pdf_enable_layer(ctx, doc, i, choice.visible ? 1 : 0);
  }
}

// ----- filtering device: hidden kinds, reading colours, cancel --------------

struct FilterDevice {
  fz_device super;
  fz_device* target;
  const InterpreterSettings* settings;
  const reading::ReadingParams* reading;
  fz_cookie* cookie;
};

FilterDevice* fd(fz_device* dev) { return reinterpret_cast<FilterDevice*>(dev); }

// The paint in RGB; none when it has no colour space or components.
std::optional<std::array<float, 3>> as_rgb(fz_context* ctx, fz_colorspace* cs, const float* color,
                                           fz_color_params params) {
  if (!cs || !color) return std::nullopt;
  std::array<float, 3> rgb{0, 0, 0};
  fz_convert_color(ctx, cs, color, fz_device_rgb(ctx), rgb.data(), nullptr, params);
  return rgb;
}

// Picks the colour to paint with: the reading text colour for recoloured
// content, else the original. A white paint is paper (a form field's fill, a
// white box behind a caption): it takes the reading background, or the text
// painted on it in the text colour could not be told from it. A paint with
// no colour counts as black.
bool recolour(fz_context* ctx, FilterDevice* d, bool line_art, fz_colorspace* cs, const float* color,
              fz_color_params params, float* rgb) {
  const auto* r = d->reading;
  if (!r || (line_art && !r->line_art)) return false;
  const auto paint = as_rgb(ctx, cs, color, params);
  const auto all = [&](auto near) { return std::all_of(paint->begin(), paint->end(), near); };
  const bool black = !paint || all([](float c) { return c < 0.05f; });
  const bool white = paint && all([](float c) { return c > 0.95f; });
  if (r->only_black && !black) return false;
  const auto& to = white ? r->background : r->text;
  rgb[0] = to[0] / 255.0f;
  rgb[1] = to[1] / 255.0f;
  rgb[2] = to[2] / 255.0f;
  return true;
}

extern "C" {

void f_close(fz_context* ctx, fz_device* dev) { (void)ctx, (void)dev; }

void f_fill_path(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  float rgb[3];
  if (recolour(ctx, d, true, cs, color, cp, rgb)) fz_fill_path(ctx, d->target, path, eo, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_fill_path(ctx, d->target, path, eo, ctm, cs, color, alpha, cp);
}
void f_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  float rgb[3];
  if (recolour(ctx, d, true, cs, color, cp, rgb)) fz_stroke_path(ctx, d->target, path, st, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_stroke_path(ctx, d->target, path, st, ctm, cs, color, alpha, cp);
}
void f_clip_path(fz_context* ctx, fz_device* dev, const fz_path* path, int eo, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_path(ctx, d->target, path, eo, ctm, sc);
}
void f_clip_stroke_path(fz_context* ctx, fz_device* dev, const fz_path* path, const fz_stroke_state* st, fz_matrix ctm,
                        fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_stroke_path(ctx, d->target, path, st, ctm, sc);
}
void f_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace* cs,
                 const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_text) return;
  float rgb[3];
  if (recolour(ctx, d, false, cs, color, cp, rgb)) fz_fill_text(ctx, d->target, text, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_fill_text(ctx, d->target, text, ctm, cs, color, alpha, cp);
}
void f_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st, fz_matrix ctm,
                   fz_colorspace* cs, const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_text) return;
  float rgb[3];
  if (recolour(ctx, d, false, cs, color, cp, rgb)) fz_stroke_text(ctx, d->target, text, st, ctm, fz_device_rgb(ctx), rgb, alpha, cp);
  else fz_stroke_text(ctx, d->target, text, st, ctm, cs, color, alpha, cp);
}
void f_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_text(ctx, d->target, text, ctm, sc);
}
void f_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state* st, fz_matrix ctm,
                        fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_stroke_text(ctx, d->target, text, st, ctm, sc);
}
void f_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  auto* d = fd(dev);
  fz_ignore_text(ctx, d->target, text, ctm);
}
void f_fill_shade(fz_context* ctx, fz_device* dev, fz_shade* shd, fz_matrix ctm, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_fill_shade(ctx, d->target, shd, ctm, alpha, cp);
}
void f_fill_image(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_images) return;
  fz_fill_image(ctx, d->target, img, ctm, alpha, cp);
}
void f_fill_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_colorspace* cs,
                       const float* color, float alpha, fz_color_params cp) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  if (d->settings->hide_images) return;
  fz_fill_image_mask(ctx, d->target, img, ctm, cs, color, alpha, cp);
}
void f_clip_image_mask(fz_context* ctx, fz_device* dev, fz_image* img, fz_matrix ctm, fz_rect sc) {
  auto* d = fd(dev);
  check_cancel(ctx, d->settings, d->cookie);
  fz_clip_image_mask(ctx, d->target, img, ctm, sc);
}
void f_pop_clip(fz_context* ctx, fz_device* dev) { fz_pop_clip(ctx, fd(dev)->target); }
void f_begin_mask(fz_context* ctx, fz_device* dev, fz_rect area, int lum, fz_colorspace* cs, const float* bc,
                  fz_color_params cp) {
  fz_begin_mask(ctx, fd(dev)->target, area, lum, cs, bc, cp);
}
void f_end_mask(fz_context* ctx, fz_device* dev) { fz_end_mask(ctx, fd(dev)->target); }
void f_begin_group(fz_context* ctx, fz_device* dev, fz_rect area, fz_colorspace* cs, int isolated, int knockout,
                   int blend, float alpha) {
  fz_begin_group(ctx, fd(dev)->target, area, cs, isolated, knockout, blend, alpha);
}
void f_end_group(fz_context* ctx, fz_device* dev) { fz_end_group(ctx, fd(dev)->target); }
int f_begin_tile(fz_context* ctx, fz_device* dev, fz_rect area, fz_rect view, float xstep, float ystep, fz_matrix ctm,
                 int id) {
  return fz_begin_tile_id(ctx, fd(dev)->target, area, view, xstep, ystep, ctm, id);
}
void f_end_tile(fz_context* ctx, fz_device* dev) { fz_end_tile(ctx, fd(dev)->target); }
void f_render_flags(fz_context* ctx, fz_device* dev, int set, int clear) { fz_render_flags(ctx, fd(dev)->target, set, clear); }
void f_set_default_colorspaces(fz_context* ctx, fz_device* dev, fz_default_colorspaces* cs) {
  fz_set_default_colorspaces(ctx, fd(dev)->target, cs);
}
void f_begin_layer(fz_context* ctx, fz_device* dev, const char* name) { fz_begin_layer(ctx, fd(dev)->target, name); }
void f_end_layer(fz_context* ctx, fz_device* dev) { fz_end_layer(ctx, fd(dev)->target); }

}  // extern "C"

fz_device* new_filter_device(fz_context* ctx, fz_device* target, const InterpreterSettings* s,
                             const reading::ReadingParams* reading, fz_cookie* cookie) {
  FilterDevice* d = fz_new_derived_device(ctx, FilterDevice);
  d->target = target;
  d->settings = s;
  d->reading = reading;
  d->cookie = cookie;
  d->super.close_device = f_close;
  d->super.fill_path = f_fill_path;
  d->super.stroke_path = f_stroke_path;
  d->super.clip_path = f_clip_path;
  d->super.clip_stroke_path = f_clip_stroke_path;
  d->super.fill_text = f_fill_text;
  d->super.stroke_text = f_stroke_text;
  d->super.clip_text = f_clip_text;
  d->super.clip_stroke_text = f_clip_stroke_text;
  d->super.ignore_text = f_ignore_text;
  d->super.fill_shade = f_fill_shade;
  d->super.fill_image = f_fill_image;
  d->super.fill_image_mask = f_fill_image_mask;
  d->super.clip_image_mask = f_clip_image_mask;
  d->super.pop_clip = f_pop_clip;
  d->super.begin_mask = f_begin_mask;
  d->super.end_mask = f_end_mask;
  d->super.begin_group = f_begin_group;
  d->super.end_group = f_end_group;
  d->super.begin_tile = f_begin_tile;
  d->super.end_tile = f_end_tile;
  d->super.render_flags = f_render_flags;
  d->super.set_default_colorspaces = f_set_default_colorspaces;
  d->super.begin_layer = f_begin_layer;
  d->super.end_layer = f_end_layer;
  return &d->super;
}

// ----- the page's work budget ------------------------------------------------
//
// Every run processor the interpreter makes while a page is walked (the
// page's own, each annotation's, each Type 3 glyph procedure's) is made
// through the wrapper below, which puts these hooks in front of its
// operators: they count the page's work, cap the graphics states kept, and
// turn the failure of one element into a sentence about it while the rest
// of the page goes on. Content streams are opened through a wrapper that
// counts the bytes read. The link gives the wrappers the interpreter's own
// calls (--wrap), so nothing of the interpreter is copied here.

using WorkKind = quarn_cos::budget::PageWork::Kind;

constexpr int kMaxNotes = 8;
constexpr std::size_t kNote = 256;
constexpr std::size_t kName = 64;
// Forms, patterns and glyph procedures drawn within one another. Each level
// takes a few of the interpreter's 256 exception frames; this leaves room.
constexpr int kMaxNesting = 32;
constexpr int kMappedFonts = 64;

struct PageBudget {
  std::uint64_t max_ops, max_glyphs, max_forms, max_bytes, max_saved;
  std::uint64_t ops, glyphs, forms, bytes;
  // States the interpreter saved for q, and saves past max_saved (or after
  // the work ran out) that kept nothing: the Q operators that pair with
  // those restore nothing. q and Q nest across processors, so the unsaved
  // ones are always the innermost.
  std::uint64_t saved, unsaved;
  int nesting;
  // The object numbers of the forms being drawn, outermost first: the
  // interpreter passes over a form drawn inside itself without a word.
  int forms_open;
  int form_nums[kMaxNesting];
  int exhausted;  // 0, or 1 + WorkKind
  fz_cookie* cookie;
  // Handed to the interpreter for an image that could not be loaded, so
  // that it goes on past the image; never drawn.
  fz_image* stand_in;
  // A run that reads the page for its text alone: no shading it names is
  // ever painted, so none is decoded (stand_in_shade).
  bool reading_text;
  fz_shade* shade_stand_in;
  // For a page drawn once: the shadings the run asked for, which leave the
  // cache once the page is drawn (forget_shadings). Null: they stay.
  std::vector<pdf_obj*>* shadings;
  char load_error[kNote];  // why the last image could not be loaded
  char font_error[kNote];  // why the last font could not be loaded
  char pattern[kName];     // the pattern last selected, for sentences
  char font[kName];        // the font last selected, for sentences
  int notes;
  char note[kMaxNotes][kNote];
  // The faces of the fonts selected so far whose PDF font has a ToUnicode
  // map, and those PDF fonts: a code it gives no text has none on purpose
  // (its text may ride on another glyph: a composite font's map gives the
  // first glyph of a shaped cluster the cluster's text and leaves the
  // others out), so neither the face's own map nor a warning stands in. A
  // simple font's map leaving a code out is no such choice (unlisted).
  // A composite font's map that lists a code with no text (<>) chose so;
  // one that does not list the code at all did not, and the glyphs only
  // such codes show are told apart by the map's own text (mapped_dict),
  // read the first time one of them shows no text (read_uncovered), or
  // taken from the interpreter's memo when an earlier page read it.
  // Each is held until the run ends (release_mapped): a face the cache let
  // go of could otherwise come back at the same address as another font.
  fz_font* mapped[kMappedFonts];
  pdf_font_desc* mapped_desc[kMappedFonts];
  pdf_obj* mapped_dict[kMappedFonts];      // a composite font's dictionary, else null
  raster::Coverage* coverage[kMappedFonts];  // a reference; null until read, or unreadable
  bool coverage_read[kMappedFonts];
  int mapped_count;
  bool mapped_overflow;  // more fonts than the list holds: none is taken as unmapped
  // The font the interpreter loaded last, and its dictionary, which the Tf
  // that asked for it selects next.
  pdf_font_desc* loaded_desc;
  pdf_obj* loaded_dict;
};

thread_local PageBudget* t_budget = nullptr;

bool has_text_map(const PageBudget* b, const fz_font* font) {
  if (!b || b->mapped_overflow) return true;
  for (int i = 0; i < b->mapped_count; ++i)
    if (b->mapped[i] == font) return true;
  return false;
}

void init_budget(PageBudget* b, const InterpreterSettings* s) {
  std::memset(b, 0, sizeof *b);
  b->max_ops = s->work.operators;
  b->max_glyphs = s->work.glyphs;
  b->max_forms = s->work.forms;
  b->max_bytes = s->work.bytes;
  b->max_saved = s->max_saved;
}

// Lets go of the faces the run held for has_text_map.
void release_mapped(fz_context* ctx, PageBudget* b) noexcept {
  for (int i = 0; i < b->mapped_count; ++i) {
    fz_drop_font(ctx, b->mapped[i]);
    pdf_drop_font(ctx, b->mapped_desc[i]);
    pdf_drop_obj(ctx, b->mapped_dict[i]);
    raster::drop_coverage(b->coverage[i]);
  }
  b->mapped_count = 0;
  b->loaded_desc = nullptr;
  b->loaded_dict = nullptr;
}

constexpr unsigned char kShownListed = 1;    // a code the font's map lists shows the glyph
constexpr unsigned char kShownUnlisted = 2;  // only codes the map does not list show it
constexpr std::uint64_t kMostCodes = 1u << 18;
constexpr std::size_t kMostMapBytes = 16u << 20;
constexpr FT_Long kMostCoveredGlyphs = 65536;

bool passes(int code);

// For a composite font, which glyphs only codes its ToUnicode map does not
// list show: read from the map's own text, since the interpreter keeps no
// trace of a code listed with no text. Codes are taken from the encoding's
// code space ranges, 262,144 at most (every two-byte code and more); a map
// that cannot be read, or a larger one than 16 MiB, leaves every glyph as
// listed, as before. A face
// standing in for a font the file does not hold numbers its glyphs its own
// way, so glyphs tell no codes apart: once the map leaves a code out, every
// glyph without text is counted, even where the map also lists codes with
// no text (<>, or a destination that cannot be read), since any of them may
// show a code left out and nothing else would tell it was lost. Null when
// the map cannot be read; the coverage comes with a reference.
raster::Coverage* read_uncovered(fz_context* ctx, pdf_font_desc* desc, pdf_obj* dict) {
  fz_font* program = desc->font;
  if (!desc->encoding || !program || !program->ft_face) return nullptr;
  const int glyphs = static_cast<int>(
      std::min<FT_Long>(std::max<FT_Long>(static_cast<FT_Face>(program->ft_face)->num_glyphs, 0), kMostCoveredGlyphs));
  if (glyphs == 0) return nullptr;
  fz_buffer* text = nullptr;
  fz_var(text);
  fz_try(ctx) {
    pdf_obj* stream = pdf_dict_get(ctx, dict, PDF_NAME(ToUnicode));
    if (pdf_is_stream(ctx, stream)) text = pdf_load_stream(ctx, stream);
  }
  fz_catch(ctx) {
    if (passes(fz_caught(ctx))) fz_rethrow(ctx);
  }
  if (!text) return nullptr;
  raster::Coverage* out = nullptr;
  try {
    quarn_fonts::pdf::Unicode listed;
    if (text->len <= kMostMapBytes) {
      quarn_fonts::pdf::parse_to_unicode(std::span<const std::uint8_t>(text->data, text->len), listed);
      out = new raster::Coverage;
    }
    const bool stand_in = program->flags.ft_substitute;
    if (out && !stand_in) out->by_glyph.assign(static_cast<std::size_t>(glyphs), 0);
    std::uint64_t spent = 0;
    bool left_out = false;
    const pdf_cmap* encoding = desc->encoding;
    for (int r = 0; out && r < encoding->codespace_len && spent < kMostCodes; ++r) {
      const unsigned low = encoding->codespace[r].low, high = encoding->codespace[r].high;
      for (std::uint64_t code = low; code <= high && spent < kMostCodes; ++code, ++spent) {
        const int cid = pdf_lookup_cmap(desc->encoding, static_cast<unsigned>(code));
        if (cid < 0) continue;
        const auto own = listed.text(static_cast<std::uint32_t>(code));
        const bool lists = own || listed.lists(static_cast<std::uint32_t>(code));
        if (stand_in) {
          left_out = left_out || !lists;
          continue;
        }
        const int gid = pdf_font_cid_to_gid(ctx, desc, cid);
        if (gid <= 0 || gid >= glyphs || out->by_glyph[gid] == kShownListed) continue;
        out->by_glyph[gid] = lists ? kShownListed : kShownUnlisted;
        left_out = left_out || !lists;
      }
    }
    if (out) {
      out->all = stand_in && left_out;
      if (!left_out) out->by_glyph.clear();
    }
  } catch (const std::exception&) {
    delete out;  // unread: every glyph stays as listed
    out = nullptr;
  }
  fz_drop_buffer(ctx, text);
  return out;
}

// Whether the glyph is one of a simple font (one byte a code) whose
// ToUnicode map lists none of the codes that show it: the interpreter then
// read the code by its glyph name, and a glyph it found no text for is left
// to the font program and counted as for a font without a map. So is a
// glyph of a composite font (composite is set) that only codes its map does
// not list show; a code the map lists with no text stays without.
bool unlisted(fz_context* ctx, PageBudget* b, const fz_font* font, int gid, bool* composite) {
  if (!b || gid < 0) return false;
  const pdf_font_desc* desc = nullptr;
  int at = 0;
  for (; at < b->mapped_count && !desc; ++at)
    if (b->mapped[at] == font) desc = b->mapped_desc[at];
  if (desc && b->mapped_dict[--at]) {
    *composite = true;
    if (!b->coverage_read[at]) {
      b->coverage_read[at] = true;
      Interpreter* in = t_running;
      raster::FontMemo* memo = in && in->ctx == ctx ? &in->fonts : nullptr;
      pdf_font_desc* font_desc = b->mapped_desc[at];
      b->coverage[at] = memo ? memo->coverage(font_desc) : nullptr;
      if (!b->coverage[at]) {
        b->coverage[at] = read_uncovered(ctx, font_desc, b->mapped_dict[at]);
        if (memo) memo->keep_coverage_of(font_desc, b->coverage[at]);
      }
    }
    const raster::Coverage* c = b->coverage[at];
    if (!c) return false;
    if (c->all) return true;
    return static_cast<std::size_t>(gid) < c->by_glyph.size() && c->by_glyph[gid] == kShownUnlisted;
  }
  if (!desc || !desc->to_unicode || !desc->encoding || desc->encoding->codespace_len != 1 ||
      desc->encoding->codespace[0].n != 1 || !desc->cid_to_gid || desc->cid_to_gid_len > 256)
    return false;
  int text[PDF_MRANGE_CAP];
  bool shown = false;
  for (std::size_t code = 0; code < desc->cid_to_gid_len; ++code) {
    if (desc->cid_to_gid[code] != gid) continue;
    if (pdf_lookup_cmap_full(desc->to_unicode, static_cast<unsigned>(code), text) > 0) return false;
    shown = true;
  }
  return shown;
}

// Cut to kName - 1 bytes as a formatted copy would be; taken for every Tf,
// where formatting cost a fiftieth of reading a book's text.
void copy_name(char* out, const char* name) {
  const std::size_t length = name ? strnlen(name, kName - 1) : 0;
  if (length > 0) std::memcpy(out, name, length);
  out[length] = 0;
}

void copy_note(char* out, const char* in) { std::snprintf(out, kNote, "%s", in && *in ? in : "unknown error"); }

void keep_note(PageBudget* b, const char* text) {
  for (int i = 0; i < b->notes; ++i)
    if (std::strcmp(b->note[i], text) == 0) return;
  if (b->notes < kMaxNotes) std::memcpy(b->note[b->notes++], text, kNote);
}

// One sentence about an element left out ("image Im0 was skipped: ...");
// repeats are kept once.
void note(PageBudget* b, const char* what, const char* name, const char* why) {
  char text[kNote];
  if (!why || !*why) why = "unknown error";
  if (name && *name)
    std::snprintf(text, kNote, "%s %s was skipped: %s", what, name, why);
  else
    std::snprintf(text, kNote, "%s was skipped: %s", what, why);
  keep_note(b, text);
}

void exhaust(PageBudget* b, WorkKind kind) {
  if (!b->exhausted) b->exhausted = 1 + static_cast<int>(kind);
  // The interpreter ends each content stream at its next token.
  if (b->cookie) b->cookie->abort = 1;
}

// Spends n of a part of the work; false once it is used up.
bool spend(PageBudget* b, std::uint64_t& used, std::uint64_t n, std::uint64_t max, WorkKind kind) {
  if (b->exhausted) return false;
  if (n > max || used > max - n) {
    exhaust(b, kind);
    return false;
  }
  used += n;
  return true;
}

// Whether an element may not start: nested past kMaxNesting, or with too few
// of the interpreter's exception frames left for the interpreter's own
// levels inside it.
bool too_deep(fz_context* ctx, const PageBudget* b) {
  constexpr std::ptrdiff_t kFramesKept = 64;
  const fz_error_stack_slot* end = ctx->error.stack + sizeof ctx->error.stack / sizeof ctx->error.stack[0];
  return b->nesting >= kMaxNesting || end - ctx->error.top < kFramesKept;
}

bool passes(int code) { return code == FZ_ERROR_ABORT || code == FZ_ERROR_TRYLATER; }

// The run processor's own operators. A run processor leaves out some of
// them for some devices, but those it has are the same functions in every
// one; each is learnt from the first processor that has it and never
// changes after (written under the mutex, and read by a hook only after its
// own processor was learnt).
pdf_processor g_real;
std::mutex g_real_mutex;

// What an element is called in a sentence, for the operators that draw one.
enum class Element { Path, Text, Shading, Image, InlineImage, Form };

void note_element(PageBudget* b, Element e, const char* name, const char* why) {
  switch (e) {
    case Element::Path:
      if (b->pattern[0]) note(b, "pattern", b->pattern, why);
      else note(b, "a path", nullptr, why);
      break;
    case Element::Text: note(b, "text in font", b->font, why); break;
    case Element::Shading: note(b, "shading", name, why); break;
    case Element::Image: note(b, "image", name, why); break;
    case Element::InlineImage: note(b, "an inline image", nullptr, why); break;
    case Element::Form: note(b, "form", name, why); break;
  }
}

template <typename Fn>
struct Hook;

template <typename... A>
struct Hook<void (*)(fz_context*, pdf_processor*, A...)> {
  // Counted as one operator; skipped once the work is used up.
  template <auto M>
  static void counted(fz_context* ctx, pdf_processor* proc, A... a) {
    PageBudget* b = t_budget;
    if (b && !spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
    (g_real.*M)(ctx, proc, a...);
  }

  // Counted, and run as one element: what fails inside it (an image that
  // can't be decoded, a pattern or glyph that draws itself past the nesting
  // limit) leaves it out and the page goes on.
  template <auto M, Element E>
  static void element(fz_context* ctx, pdf_processor* proc, A... a) {
    PageBudget* b = t_budget;
    if (!b) {
      (g_real.*M)(ctx, proc, a...);
      return;
    }
    if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
    run_element<M, E>(ctx, proc, b, nullptr, a...);
  }

  template <auto M, Element E>
  static void run_element(fz_context* ctx, pdf_processor* proc, PageBudget* b, const char* name, A... a) {
    // Too deep is told before the element starts: a failure thrown from
    // inside a pattern or group would leave the device's stack unbalanced.
    if (too_deep(ctx, b)) {
      char why[kNote];
      std::snprintf(why, kNote, "it is drawn more than %d levels deep", b->nesting);
      note_element(b, E, name, why);
      return;
    }
    ++b->nesting;
    fz_try(ctx) { (g_real.*M)(ctx, proc, a...); }
    fz_always(ctx) { --b->nesting; }
    fz_catch(ctx) {
      if (passes(fz_caught(ctx))) fz_rethrow(ctx);
      note_element(b, E, name, fz_caught_message(ctx));
    }
  }
};

// Pointer-to-member types name the field's type; Hook is keyed on the
// function pointer type.
template <typename T>
struct FieldType;
template <typename T>
struct FieldType<T pdf_processor::*> {
  using type = T;
};
template <auto M>
using OpType = typename FieldType<decltype(M)>::type;

template <auto M>
constexpr OpType<M> counted_op = &Hook<OpType<M>>::template counted<M>;
template <auto M, Element E>
constexpr OpType<M> element_op = &Hook<OpType<M>>::template element<M, E>;

extern "C" {

void b_q(fz_context* ctx, pdf_processor* proc) {
  PageBudget* b = t_budget;
  if (b) {
    if (b->unsaved > 0 || b->saved >= b->max_saved || !spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) {
      ++b->unsaved;
      return;
    }
    ++b->saved;
  }
  g_real.op_q(ctx, proc);
}

void b_Q(fz_context* ctx, pdf_processor* proc) {
  PageBudget* b = t_budget;
  if (b) {
    if (b->unsaved > 0) {
      --b->unsaved;
      return;
    }
    if (b->saved > 0) --b->saved;
    // Restores still run once the work is used up, so that every state
    // saved is given back in order.
    if (!b->exhausted) ++b->ops;
  }
  g_real.op_Q(ctx, proc);
}

void b_Tf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size) {
  PageBudget* b = t_budget;
  if (b) {
    if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
    copy_name(b->font, name);
    if (font && font->font && font->to_unicode && !has_text_map(b, font->font)) {
      if (b->mapped_count < kMappedFonts) {
        const int at = b->mapped_count++;
        b->mapped[at] = fz_keep_font(ctx, font->font);
        b->mapped_desc[at] = pdf_keep_font(ctx, font);
        b->mapped_dict[at] = nullptr;
        b->coverage[at] = nullptr;
        b->coverage_read[at] = false;
        if (font == b->loaded_desc && b->loaded_dict) {
          fz_try(ctx) {
            if (pdf_name_eq(ctx, pdf_dict_get(ctx, b->loaded_dict, PDF_NAME(Subtype)), PDF_NAME(Type0)))
              b->mapped_dict[at] = pdf_keep_obj(ctx, b->loaded_dict);
          }
          fz_catch(ctx) {
            if (passes(fz_caught(ctx))) fz_rethrow(ctx);
          }
        }
      } else {
        b->mapped_overflow = true;
      }
    }
    if (b->font_error[0]) {
      char text[kNote];
      std::snprintf(text, kNote, "font %.60s was replaced by a substitute: %.180s", name ? name : "", b->font_error);
      keep_note(b, text);
      b->font_error[0] = 0;
    }
  }
  g_real.op_Tf(ctx, proc, name, font, size);
}

// Text: each byte of a shown string is charged as a glyph before the
// interpreter lays any of it out.
bool spend_glyphs(PageBudget* b, std::size_t len) {
  return spend(b, b->ops, 1, b->max_ops, WorkKind::Operators) &&
         spend(b, b->glyphs, len, b->max_glyphs, WorkKind::Glyphs);
}

void b_Tj(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_Tj(ctx, proc, str, len);
  if (!spend_glyphs(b, len)) return;
  Hook<OpType<&pdf_processor::op_Tj>>::run_element<&pdf_processor::op_Tj, Element::Text>(ctx, proc, b, nullptr, str,
                                                                                        len);
}
void b_squote(fz_context* ctx, pdf_processor* proc, char* str, size_t len) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_squote(ctx, proc, str, len);
  if (!spend_glyphs(b, len)) return;
  Hook<OpType<&pdf_processor::op_squote>>::run_element<&pdf_processor::op_squote, Element::Text>(ctx, proc, b, nullptr,
                                                                                              str, len);
}
void b_dquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* str, size_t len) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_dquote(ctx, proc, aw, ac, str, len);
  if (!spend_glyphs(b, len)) return;
  Hook<OpType<&pdf_processor::op_dquote>>::run_element<&pdf_processor::op_dquote, Element::Text>(ctx, proc, b, nullptr,
                                                                                              aw, ac, str, len);
}
void b_TJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_TJ(ctx, proc, array);
  std::size_t len = 0;
  const int n = pdf_array_len(ctx, array);
  for (int i = 0; i < n; ++i) len += pdf_to_str_len(ctx, pdf_array_get(ctx, array, i));
  if (!spend_glyphs(b, len)) return;
  Hook<OpType<&pdf_processor::op_TJ>>::run_element<&pdf_processor::op_TJ, Element::Text>(ctx, proc, b, nullptr, array);
}

void b_Do_image(fz_context* ctx, pdf_processor* proc, const char* name, fz_image* image) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_Do_image(ctx, proc, name, image);
  if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
  if (image && image == b->stand_in) {
    note(b, "image", name, b->load_error);
    return;
  }
  Hook<OpType<&pdf_processor::op_Do_image>>::run_element<&pdf_processor::op_Do_image, Element::Image>(ctx, proc, b, name,
                                                                                                    name, image);
}
void b_BI(fz_context* ctx, pdf_processor* proc, fz_image* image, const char* colorspace) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_BI(ctx, proc, image, colorspace);
  if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
  if (image && image == b->stand_in) {
    note(b, "an inline image", nullptr, b->load_error);
    return;
  }
  Hook<OpType<&pdf_processor::op_BI>>::run_element<&pdf_processor::op_BI, Element::InlineImage>(ctx, proc, b, nullptr,
                                                                                              image, colorspace);
}
void b_Do_form(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* resources) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_Do_form(ctx, proc, name, form, resources);
  if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators) ||
      !spend(b, b->forms, 1, b->max_forms, WorkKind::Forms))
    return;
  const int num = pdf_to_num(ctx, form);
  for (int i = 0; num > 0 && i < b->forms_open && i < kMaxNesting; ++i)
    if (b->form_nums[i] == num) {
      note(b, "form", name, "it draws itself");
      return;
    }
  if (b->forms_open < kMaxNesting) b->form_nums[b->forms_open] = num;
  ++b->forms_open;
  fz_try(ctx) {
    Hook<OpType<&pdf_processor::op_Do_form>>::run_element<&pdf_processor::op_Do_form, Element::Form>(
        ctx, proc, b, name, name, form, resources);
  }
  fz_always(ctx) { --b->forms_open; }
  fz_catch(ctx) { fz_rethrow(ctx); }
}
void b_sh(fz_context* ctx, pdf_processor* proc, const char* name, fz_shade* shade) {
  PageBudget* b = t_budget;
  if (!b) return g_real.op_sh(ctx, proc, name, shade);
  if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
  Hook<OpType<&pdf_processor::op_sh>>::run_element<&pdf_processor::op_sh, Element::Shading>(ctx, proc, b, name, name,
                                                                                          shade);
}

void b_sc_pattern(fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern* pat, int n, float* color) {
  PageBudget* b = t_budget;
  if (b) {
    if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
    copy_name(b->pattern, name);
  }
  g_real.op_sc_pattern(ctx, proc, name, pat, n, color);
}
void b_SC_pattern(fz_context* ctx, pdf_processor* proc, const char* name, pdf_pattern* pat, int n, float* color) {
  PageBudget* b = t_budget;
  if (b) {
    if (!spend(b, b->ops, 1, b->max_ops, WorkKind::Operators)) return;
    copy_name(b->pattern, name);
  }
  g_real.op_SC_pattern(ctx, proc, name, pat, n, color);
}

// Text shown before the work ran out is still given to the device.
void b_ET(fz_context* ctx, pdf_processor* proc) {
  PageBudget* b = t_budget;
  if (b && !b->exhausted) ++b->ops;
  g_real.op_ET(ctx, proc);
}

}  // extern "C"

// Every operator the hooks stand in front of: counted ones (C), elements
// (E, with what they draw), and those with hooks of their own (S).
#define QUARN_RUN_OPS(C, E, S)                                                                             \
  C(op_w) C(op_j) C(op_J) C(op_M) C(op_d) C(op_ri) C(op_i) C(op_gs_begin) C(op_gs_BM) C(op_gs_ca)            \
  C(op_gs_CA) C(op_gs_SMask) C(op_gs_end) C(op_cm) C(op_m) C(op_l) C(op_c) C(op_v) C(op_y) C(op_h)         \
  C(op_re) E(op_S, Path) E(op_s, Path) E(op_F, Path) E(op_f, Path) E(op_fstar, Path) E(op_B, Path)          \
  E(op_Bstar, Path) E(op_b, Path) E(op_bstar, Path) E(op_n, Path) C(op_W) C(op_Wstar) C(op_BT) C(op_Tc)     \
  C(op_Tw) C(op_Tz) C(op_TL) C(op_Tr) C(op_Ts) C(op_Td) C(op_TD) C(op_Tm) C(op_Tstar) C(op_d0) C(op_d1)     \
  C(op_CS) C(op_cs) C(op_SC_shade) C(op_sc_shade) C(op_SC_color) C(op_sc_color) C(op_G) C(op_g) C(op_RG)   \
  C(op_rg) C(op_K) C(op_k) C(op_MP) C(op_DP) C(op_BMC) C(op_BDC) C(op_EMC) C(op_BX) C(op_EX) C(op_gs_OP)    \
  C(op_gs_op) C(op_gs_OPM) C(op_gs_UseBlackPtComp) S(op_q, b_q) S(op_Q, b_Q) S(op_ET, b_ET) S(op_Tf, b_Tf) \
  S(op_Tj, b_Tj) S(op_TJ, b_TJ) S(op_squote, b_squote) S(op_dquote, b_dquote) S(op_Do_image, b_Do_image)   \
  S(op_BI, b_BI) S(op_Do_form, b_Do_form) S(op_sh, b_sh) S(op_sc_pattern, b_sc_pattern)                     \
  S(op_SC_pattern, b_SC_pattern)

// Learns the processor's operators; false when one differs from what was
// learnt before, and the processor is then left as it is.
bool learn(const pdf_processor* proc) {
  std::lock_guard lock(g_real_mutex);
  bool same = true;
#define QUARN_CHECK(op, ...) \
  if (proc->op && g_real.op && proc->op != g_real.op) same = false;
  QUARN_RUN_OPS(QUARN_CHECK, QUARN_CHECK, QUARN_CHECK)
#undef QUARN_CHECK
  if (!same) return false;
#define QUARN_LEARN(op, ...) \
  if (proc->op && !g_real.op) g_real.op = proc->op;
  QUARN_RUN_OPS(QUARN_LEARN, QUARN_LEARN, QUARN_LEARN)
#undef QUARN_LEARN
  return true;
}

// Puts the hooks in front of a new run processor's operators.
void install_hooks(pdf_processor* proc) {
  if (!learn(proc)) {
    log_message("warning", "a run processor with operators of its own is walked without the page's work budget");
    return;
  }
  using P = pdf_processor;
#define QUARN_COUNTED(op) \
  if (proc->op) proc->op = counted_op<&P::op>;
#define QUARN_ELEMENT(op, kind) \
  if (proc->op) proc->op = element_op<&P::op, Element::kind>;
#define QUARN_OWN(op, hook) \
  if (proc->op) proc->op = hook;
  QUARN_RUN_OPS(QUARN_COUNTED, QUARN_ELEMENT, QUARN_OWN)
#undef QUARN_COUNTED
#undef QUARN_ELEMENT
#undef QUARN_OWN
}

// A stream that counts the bytes of content it passes on against the page's
// work, and ends once they are used up.
struct CountedStream {
  fz_stream* chain;
  PageBudget* budget;
};

extern "C" int counted_next(fz_context* ctx, fz_stream* stm, size_t max) {
  auto* s = static_cast<CountedStream*>(stm->state);
  PageBudget* b = s->budget;
  if (b->exhausted) return EOF;
  const std::size_t n = fz_available(ctx, s->chain, max);
  if (n == 0) return EOF;
  if (!spend(b, b->bytes, n, b->max_bytes, WorkKind::Bytes)) return EOF;
  stm->rp = s->chain->rp;
  stm->wp = stm->rp + n;
  s->chain->rp += n;
  stm->pos += static_cast<int64_t>(n);
  return *stm->rp++;
}

extern "C" void counted_drop(fz_context* ctx, void* state) {
  auto* s = static_cast<CountedStream*>(state);
  fz_drop_stream(ctx, s->chain);
  fz_free(ctx, s);
}

// Filters that decode whole pictures, sized by what their data claims:
// content is text, so a content stream behind one of these is no content.
const char* picture_filter(fz_context* ctx, pdf_obj* stream) {
  static const char* const kNames[] = {"JBIG2Decode", "JPXDecode", "DCTDecode", "DCT"};
  pdf_obj* filter = pdf_dict_get(ctx, stream, PDF_NAME(Filter));
  const int n = pdf_is_array(ctx, filter) ? pdf_array_len(ctx, filter) : 1;
  for (int i = 0; i < n; ++i) {
    pdf_obj* f = pdf_is_array(ctx, filter) ? pdf_array_get(ctx, filter, i) : filter;
    if (!pdf_is_name(ctx, f)) continue;
    for (const char* name : kNames)
      if (std::strcmp(pdf_to_name(ctx, f), name) == 0) return name;
  }
  return nullptr;
}

fz_image* stand_in_image(fz_context* ctx, PageBudget* b) {
  if (!b->stand_in) {
    fz_pixmap* pix = fz_new_pixmap(ctx, fz_device_gray(ctx), 1, 1, nullptr, 0);
    fz_try(ctx) {
      fz_clear_pixmap_with_value(ctx, pix, 255);
      b->stand_in = fz_new_image_from_pixmap(ctx, pix, nullptr);
    }
    fz_always(ctx) { fz_drop_pixmap(ctx, pix); }
    fz_catch(ctx) { fz_rethrow(ctx); }
  }
  return fz_keep_image(ctx, b->stand_in);
}

// What a text reading is handed for every shading it names: the text
// device paints no shading, and the run processor only keeps the shading
// as a fill, bounds it and hands it to the device, so the shading's
// dictionary, function and mesh (the larger part of the loading, and 33 KiB
// apiece) would be read and decoded for nothing. Text filled with a
// shading pattern still reaches the device clipped by it.
fz_shade* stand_in_shade(fz_context* ctx, PageBudget* b) {
  if (!b->shade_stand_in) {
    fz_shade* shade = fz_malloc_struct(ctx, fz_shade);
    FZ_INIT_STORABLE(shade, 1, fz_drop_shade_imp);
    shade->type = FZ_LINEAR;
    shade->bbox = fz_infinite_rect;
    shade->matrix = fz_identity;
    b->shade_stand_in = shade;
  }
  return fz_keep_shade(ctx, b->shade_stand_in);
}

}  // namespace
}  // namespace quarn_render::mupdf

using quarn_render::mupdf::t_budget;

extern "C" {
pdf_processor* __real_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm, const char* usage,
                                            pdf_gstate* gstate, fz_default_colorspaces* default_cs, fz_cookie* cookie);
fz_stream* __real_pdf_open_contents_stream(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
fz_image* __real_pdf_load_image(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
fz_image* __real_pdf_load_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict,
                                       fz_stream* file);
pdf_font_desc* __real_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* obj);
fz_shade* __real_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj);
fz_rect __real_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm);
float __real_fz_atof(const char* s);
FT_UInt __real_FT_Get_Name_Index(FT_Face face, const FT_String* glyph_name);
fz_link* __real_pdf_load_link_annots(fz_context* ctx, pdf_document* doc, pdf_page* page, pdf_obj* annots, int pagenum,
                                     fz_matrix page_ctm);

pdf_processor* __wrap_pdf_new_run_processor(fz_context* ctx, fz_device* dev, fz_matrix ctm, const char* usage,
                                            pdf_gstate* gstate, fz_default_colorspaces* default_cs, fz_cookie* cookie) {
  pdf_processor* proc = __real_pdf_new_run_processor(ctx, dev, ctm, usage, gstate, default_cs, cookie);
  if (t_budget) quarn_render::mupdf::install_hooks(proc);
  return proc;
}

fz_stream* __wrap_pdf_open_contents_stream(fz_context* ctx, pdf_document* doc, pdf_obj* obj) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (!b) return __real_pdf_open_contents_stream(ctx, doc, obj);
  const int parts = pdf_is_array(ctx, obj) ? pdf_array_len(ctx, obj) : 1;
  for (int i = 0; i < parts; ++i)
    if (const char* name = picture_filter(ctx, pdf_is_array(ctx, obj) ? pdf_array_get(ctx, obj, i) : obj)) {
      char why[kNote];
      std::snprintf(why, kNote, "its filter %s decodes pictures", name);
      note(b, "a content stream", nullptr, why);
      return fz_open_memory(ctx, nullptr, 0);
    }
  fz_stream* chain = __real_pdf_open_contents_stream(ctx, doc, obj);
  CountedStream* state = nullptr;
  fz_try(ctx) {
    state = fz_malloc_struct(ctx, CountedStream);
    state->chain = chain;
    state->budget = b;
  }
  fz_catch(ctx) {
    fz_drop_stream(ctx, chain);
    fz_rethrow(ctx);
  }
  // On failure the stream drops its state, and the chain with it.
  return fz_new_stream(ctx, state, counted_next, counted_drop);
}

fz_image* __wrap_pdf_load_image(fz_context* ctx, pdf_document* doc, pdf_obj* obj) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (!b) return __real_pdf_load_image(ctx, doc, obj);
  fz_image* image = nullptr;
  fz_var(image);
  fz_try(ctx) { image = __real_pdf_load_image(ctx, doc, obj); }
  fz_catch(ctx) {
    if (passes(fz_caught(ctx))) fz_rethrow(ctx);
    copy_note(b->load_error, fz_caught_message(ctx));
    image = stand_in_image(ctx, b);
  }
  return image;
}

fz_image* __wrap_pdf_load_inline_image(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* dict,
                                       fz_stream* file) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (!b) return __real_pdf_load_inline_image(ctx, doc, rdb, dict, file);
  fz_image* image = nullptr;
  fz_var(image);
  // A failure leaves the stream at the image's data, which the interpreter
  // then passes over to EI as after any inline image.
  fz_try(ctx) { image = __real_pdf_load_inline_image(ctx, doc, rdb, dict, file); }
  fz_catch(ctx) {
    if (passes(fz_caught(ctx))) fz_rethrow(ctx);
    copy_note(b->load_error, fz_caught_message(ctx));
    image = stand_in_image(ctx, b);
  }
  return image;
}

// A page read for its text alone has no use for its links, which the
// interpreter otherwise reads with the page: each link's action and named
// destination resolved (a twentieth of loading a book's pages, in every
// reader of them).
fz_link* __wrap_pdf_load_link_annots(fz_context* ctx, pdf_document* doc, pdf_page* page, pdf_obj* annots, int pagenum,
                                     fz_matrix page_ctm) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (b && b->reading_text) return nullptr;
  return __real_pdf_load_link_annots(ctx, doc, page, annots, pagenum, page_ctm);
}

fz_shade* __wrap_pdf_load_shading(fz_context* ctx, pdf_document* doc, pdf_obj* obj) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (b && b->reading_text) return stand_in_shade(ctx, b);
  fz_shade* shade = __real_pdf_load_shading(ctx, doc, obj);
  if (b && b->shadings && obj) {
    try {
      b->shadings->push_back(pdf_keep_obj(ctx, obj));
    } catch (const std::bad_alloc&) {
      // Not noted, it stays in the cache as for a page drawn again.
      pdf_drop_obj(ctx, obj);
    }
  }
  return shade;
}

// The map of a simple font's codes whose glyph names spell more than the
// interpreter's one 16-bit unit a code holds; so named to be known again
// when the interpreter's store hands the font out once more.
constexpr char kNamedTextMap[] = "Quarn-GlyphNameText";

// The characters a glyph name spells, read by the shared reader of glyph
// names; empty for a name it gives no text.
std::vector<char32_t> name_text(const char* name) {
  if (!name || !*name) return {};
  const auto text = quarn_fonts::pdf::glyph_text(name);
  return text ? quarn_render::text::unicode::decode(*text) : std::vector<char32_t>{};
}

// A simple font's codes take the text their glyph names spell. The name is
// the encoding's, else the font program's own for the code's glyph. A map
// of the font's own (ToUnicode) comes before either, as it always does.
// The interpreter reads a name into one 16-bit unit, so three kinds of name
// are read again here:
// - a ligature named by its letters (f_f_i, f_l, uni00660069), which the
//   interpreter reads as its first letter alone ("stuff" read "stuf"),
//   takes the ligature's character, which page text spells in its letters;
// - a name beyond the basic plane (u1F600), which lost its high bits, and
//   one that spells several characters (uni00410042), which read as
//   nothing, go into a map of their own that the interpreter consults
//   before its 16-bit units, behind the font's own map;
// - an encoding's name of one character takes that character, so that the
//   shared reader decides every name it knows. A name it gives no text
//   (one outside its Latin table, such as Gamma) keeps the interpreter's
//   reading from its larger list.
void name_texts(fz_context* ctx, pdf_obj* dict, pdf_font_desc* font) {
  using namespace quarn_render::mupdf;
  if (!font || !font->cid_to_ucs || font->cid_to_ucs_len < 256) return;
  // Written only where it changes: a font the interpreter's store hands out
  // again may be read by other threads meanwhile.
  auto set_unit = [&](int at, int unit) {
    if (unit > 0 && unit <= 0xFFFF && font->cid_to_ucs[at] != unit)
      font->cid_to_ucs[at] = static_cast<unsigned short>(unit);
  };
  const bool mapped_before =
      font->to_unicode && std::strncmp(font->to_unicode->cmap_name, kNamedTextMap, sizeof kNamedTextMap) == 0;
  std::vector<std::pair<int, std::vector<char32_t>>> longer;
  // by_encoding: whether the name is the encoding's, whose one-character
  // text replaces the interpreter's reading.
  // Runs inside the interpreter's own error handling, which no exception
  // may cross: a name that cannot be read for want of memory keeps the
  // interpreter's reading.
  auto read_name = [&](int at, const char* name, bool by_encoding) noexcept {
    try {
      if (const int ligature = ligature_of_name(name)) {
        set_unit(at, ligature);
        return;
      }
      auto chars = name_text(name);
      if (chars.size() == 1 && chars[0] <= 0xFFFF) {
        if (by_encoding) set_unit(at, static_cast<int>(chars[0]));
      } else if (!chars.empty() && !mapped_before) {
        longer.emplace_back(at, std::move(chars));
      }
    } catch (...) {
    }
  };
  pdf_cmap* names = nullptr;
  fz_var(names);
  fz_try(ctx) {
    if (!pdf_name_eq(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Subtype)), PDF_NAME(Type0))) {
      bool named[256] = {};
      pdf_obj* differences =
          pdf_dict_get(ctx, pdf_dict_get(ctx, dict, PDF_NAME(Encoding)), PDF_NAME(Differences));
      const int n = std::min(pdf_array_len(ctx, differences), 4096);
      int code = 0;
      for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, differences, i);
        if (pdf_is_number(ctx, item)) {
          code = pdf_to_int(ctx, item);
          continue;
        }
        if (!pdf_is_name(ctx, item)) continue;
        const int at = code++;
        if (at < 0 || at >= 256) continue;
        named[at] = true;
        read_name(at, pdf_to_name(ctx, item), true);
      }
      fz_font* program = font->font;
      const bool own_names = program && program->ft_face && !program->flags.ft_substitute &&
                             !program->t3procs && FT_HAS_GLYPH_NAMES(static_cast<FT_Face>(program->ft_face));
      for (int at = 0; own_names && at < 256; ++at) {
        if (named[at] || !font->cid_to_gid || static_cast<std::size_t>(at) >= font->cid_to_gid_len) continue;
        char name[64];
        name[0] = 0;
        fz_get_glyph_name(ctx, program, font->cid_to_gid[at], name, sizeof name);
        read_name(at, name, false);
      }
      int text[PDF_MRANGE_CAP];
      for (auto& [at, chars] : longer) {
        const auto code = static_cast<unsigned>(at);
        if (chars.size() > PDF_MRANGE_CAP) continue;
        if (font->to_unicode && pdf_lookup_cmap_full(font->to_unicode, code, text) > 0) continue;
        if (!names) {
          names = pdf_new_cmap(ctx);
          fz_strlcpy(names->cmap_name, kNamedTextMap, sizeof names->cmap_name);
        }
        for (std::size_t k = 0; k < chars.size(); ++k) text[k] = static_cast<int>(chars[k]);
        pdf_map_one_to_many(ctx, names, code, text, chars.size());
      }
      if (names) {
        pdf_sort_cmap(ctx, names);
        // The font's own map stays behind this one for every code it lists.
        pdf_cmap* own = font->to_unicode;
        if (own) pdf_set_usecmap(ctx, names, own);
        font->to_unicode = names;
        names = nullptr;
        pdf_drop_cmap(ctx, own);
      }
    }
  }
  fz_always(ctx) { pdf_drop_cmap(ctx, names); }
  fz_catch(ctx) {
    if (passes(fz_caught(ctx))) fz_rethrow(ctx);
  }
}

pdf_font_desc* __wrap_pdf_load_font(fz_context* ctx, pdf_document* doc, pdf_obj* rdb, pdf_obj* obj) {
  using namespace quarn_render::mupdf;
  PageBudget* b = t_budget;
  if (!b) {
    pdf_font_desc* font = __real_pdf_load_font(ctx, doc, rdb, obj);
    name_texts(ctx, obj, font);
    return font;
  }
  // A font named by reference is looked up in the interpreter's memo first
  // when it runs alone on this thread.
  Interpreter* in = t_running;
  const bool memo = in && in->alone && in->ctx == ctx && in->doc == doc && pdf_is_indirect(ctx, obj);
  const int num = memo ? pdf_to_num(ctx, obj) : 0;
  const int gen = memo ? pdf_to_gen(ctx, obj) : 0;
  const bool system_fonts = memo && in->settings && in->settings->system_fonts;
  b->loaded_desc = nullptr;
  b->loaded_dict = obj;
  if (memo)
    if (pdf_font_desc* kept = in->fonts.find(ctx, doc, num, gen, system_fonts)) return b->loaded_desc = kept;
  pdf_font_desc* font = nullptr;
  fz_var(font);
  fz_try(ctx) { font = __real_pdf_load_font(ctx, doc, rdb, obj); }
  fz_catch(ctx) {
    if (passes(fz_caught(ctx))) fz_rethrow(ctx);
    // Text in a font that can't be loaded is shown in the interpreter's
    // substitute, as when the font is missing.
    copy_note(b->font_error, fz_caught_message(ctx));
    return pdf_load_hail_mary_font(ctx, doc);
  }
  name_texts(ctx, obj, font);
  if (memo && font && font->font && !font->font->t3procs)
    in->fonts.keep(ctx, doc, num, gen, system_fonts, font, in->font_share.get());
  b->loaded_desc = font;
  return font;
}

// A glyph's box is the same in every interpreter that loaded its font from
// the same bytes: it is taken from the readers' share when one has learnt
// it, else learnt here in glyph space (the interpreter's own answer before
// the glyph's matrix is applied) for the others.
fz_rect __wrap_fz_bound_glyph(fz_context* ctx, fz_font* font, int gid, fz_matrix trm) {
  using namespace quarn_render::mupdf;
  Interpreter* in = t_running;
  FontMetrics* shared = in && in->ctx == ctx ? in->fonts.metrics(font) : nullptr;
  if (!shared || gid < 0 || gid >= shared->glyphs()) return __real_fz_bound_glyph(ctx, font, gid, trm);
  fz_rect box;
  if (!shared->box(gid, box)) {
    box = __real_fz_bound_glyph(ctx, font, gid, fz_identity);
    shared->learn_box(gid, box);
  }
  return fz_transform_rect(box, trm);
}

}  // extern "C"

namespace quarn_render::mupdf {
namespace {

// The glyph names of a font program, each with the first glyph that has
// it: loading a simple font asks the program for the glyph of every name
// its encoding uses, and the program answers each by comparing the name
// with its glyphs' names one by one (two fifths of loading GeoTopo's fonts,
// in every reader that loads them). Read once per face, from the names the
// program gives its glyphs in order, for the formats whose answer is the
// first glyph of that name; null where the table cannot stand in for the
// program's answer (a name longer than the buffer, too many glyphs).
struct GlyphNames {
  bool usable = false;
  std::unordered_map<std::string, FT_UInt> first;
};

constexpr FT_Long kMostNamedGlyphs = 65536;
constexpr std::size_t kLongestName = 256;

extern "C" void drop_glyph_names(void* object) {
  auto* face = static_cast<FT_Face>(object);
  delete static_cast<GlyphNames*>(face->generic.data);
  face->generic.data = nullptr;
  face->generic.finalizer = nullptr;
}

GlyphNames* glyph_names(FT_Face face) noexcept {
  if (face->generic.finalizer == drop_glyph_names) return static_cast<GlyphNames*>(face->generic.data);
  if (face->generic.data || face->generic.finalizer) return nullptr;  // another's
  try {
    auto names = std::make_unique<GlyphNames>();
    const char* format = FT_Get_Font_Format(face);
    const bool first_match = format && (std::strcmp(format, "CFF") == 0 || std::strcmp(format, "Type 1") == 0 ||
                                        std::strcmp(format, "TrueType") == 0);
    if (first_match && FT_HAS_GLYPH_NAMES(face) && face->num_glyphs > 0 && face->num_glyphs <= kMostNamedGlyphs) {
      names->usable = true;
      char name[kLongestName];
      for (FT_Long gid = 0; gid < face->num_glyphs && names->usable; ++gid) {
        if (FT_Get_Glyph_Name(face, static_cast<FT_UInt>(gid), name, sizeof name) != 0 || !name[0]) continue;
        if (strnlen(name, sizeof name) >= sizeof name - 1) names->usable = false;
        else names->first.emplace(name, static_cast<FT_UInt>(gid));
      }
      if (!names->usable) names->first.clear();
    }
    face->generic.data = names.release();
    face->generic.finalizer = drop_glyph_names;
    return static_cast<GlyphNames*>(face->generic.data);
  } catch (...) {
    return nullptr;  // out of memory: the program is asked itself
  }
}

}  // namespace
}  // namespace quarn_render::mupdf

extern "C" {

FT_UInt __wrap_FT_Get_Name_Index(FT_Face face, const FT_String* glyph_name) {
  using namespace quarn_render::mupdf;
  if (!face || !glyph_name || !glyph_name[0]) return __real_FT_Get_Name_Index(face, glyph_name);
  const GlyphNames* names = glyph_names(face);
  if (!names || !names->usable) return __real_FT_Get_Name_Index(face, glyph_name);
  try {
    const auto it = names->first.find(glyph_name);
    return it == names->first.end() ? 0 : it->second;
  } catch (...) {
    return __real_FT_Get_Name_Index(face, glyph_name);
  }
}

// The content lexer hands every real number of a content stream to
// fz_atof, and its correctly rounded conversion costs some two hundred
// instructions a number: a twentieth of reading a page's text. A number
// whose digits, read as one integer, are at most 2^24 and that has at most
// ten decimals (nearly all a page holds) is that integer over a power of
// ten, both exact in a float: one float division rounds the quotient
// correctly (Clinger's fast path), giving the same float as the
// interpreter's conversion. Anything else (exponents, larger digits, no
// digit at all) is the interpreter's own.
float __wrap_fz_atof(const char* s) {
  static constexpr float kPowers[] = {1e0f, 1e1f, 1e2f, 1e3f, 1e4f, 1e5f, 1e6f, 1e7f, 1e8f, 1e9f, 1e10f};
  constexpr std::uint64_t kExact = std::uint64_t{1} << 24;  // every integer up to it is a float
  // Past this many digits their value may not fit 64 bits (and wraps).
  constexpr std::ptrdiff_t kMostDigits = 19;
  if (!s) return __real_fz_atof(s);
  const char* p = s;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  auto digit = [](char c) { return static_cast<unsigned char>(c - '0') <= 9; };
  std::uint64_t value = 0;
  const char* first = p;
  for (; digit(*p); ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
  std::ptrdiff_t count = p - first, decimals = 0;
  if (*p == '.') {
    const char* point = ++p;
    for (; digit(*p); ++p) value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    decimals = p - point;
    count += decimals;
  }
  if (*p != 0 || count == 0 || count > kMostDigits || value > kExact ||
      decimals >= static_cast<std::ptrdiff_t>(std::size(kPowers)))
    return __real_fz_atof(s);
  const float quotient = static_cast<float>(value) / kPowers[decimals];
  return negative ? -quotient : quotient;
}
}  // extern "C"

namespace quarn_render::mupdf {
namespace {

// ----- text-collecting device and marked-content hooks ----------------------

constexpr int kMaxGlyphChars = 64;

struct RawGlyph {
  int chars[kMaxGlyphChars];
  int char_count;
  bool type3;
  bool vertical;
  double advance;
  fz_matrix m, transform, glyph_transform;
  text::DrawMode mode;
  const char* font;
  bool text_map;  // the PDF font has a ToUnicode map
};

// The advances of the glyphs a page shows, by font and glyph: most glyphs
// recur many times on a page, and asking the interpreter for each one costs
// an error frame and a lock. A table of slots addressed by font and glyph
// (a later glyph may take a slot over); every font with a slot is kept until
// the page is done, so no other font can come to live at its address.
constexpr std::size_t kAdvanceSlots = 1024;  // a power of two
constexpr int kAdvanceFonts = 64;            // past these, new fonts are asked every time

struct AdvanceSlot {
  const fz_font* font;
  int gid;
  double advance;
};

// The text the font program itself gives its glyphs, for fonts whose PDF
// dictionary maps some codes to no text (a composite font with Identity
// encoding and no ToUnicode, a simple font whose glyph names say nothing):
// the glyph's character in the program's Unicode character map, else its
// own glyph name. Read once for each such font a page shows, and only then.
constexpr int kFallbackFonts = 16;  // past these, glyphs without text stay without
constexpr int kMostGlyphs = 65536;

struct FallbackText {
  fz_font* font;
  int glyphs;
  int* by_glyph;  // glyphs entries: the character, 0 for none, -1 not looked up by name yet
};

struct TextCollector {
  fz_device super;
  text::TextDevice* target;
  const InterpreterSettings* settings;
  fz_cookie* cookie;
  int failed;  // a C++ failure inside a hook (out of memory)
  AdvanceSlot* advances;  // kAdvanceSlots of them; null when they could not be allocated
  fz_font* advance_fonts[kAdvanceFonts];
  int advance_font_count;
  FallbackText fallbacks[kFallbackFonts];
  int fallback_count;
};

text::Matrix to_matrix(fz_matrix m) { return {m.a, m.b, m.c, m.d, m.e, m.f}; }

bool deliver_glyph(text::TextDevice* device, const RawGlyph& raw) noexcept {
  try {
    text::GlyphEvent ev;
    if (raw.char_count > 0) {
      std::string s;
      for (int i = 0; i < raw.char_count; ++i) text::unicode::append_utf8(s, static_cast<char32_t>(raw.chars[i]));
      ev.unicode = std::move(s);
    }
    ev.type3 = raw.type3;
    ev.vertical = raw.vertical;
    ev.advance = raw.advance;
    ev.m = to_matrix(raw.m);
    ev.transform = to_matrix(raw.transform);
    ev.glyph_transform = to_matrix(raw.glyph_transform);
    ev.mode = raw.mode;
    if (raw.font) ev.font = raw.font;
    ev.text_map = raw.text_map;
    device->draw_glyph(ev);
    return true;
  } catch (...) {
    return false;
  }
}

// The program's advance of a glyph, through the readers' share when the
// font has one: the first reader to ask for a glyph learns its whole block
// (the interpreter reads a font's advances a block at a time anyway).
float program_advance(fz_context* ctx, fz_font* font, int gid) {
  Interpreter* in = t_running;
  FontMetrics* shared = in && in->ctx == ctx ? in->fonts.metrics(font) : nullptr;
  if (!shared || gid < 0 || gid >= shared->glyphs()) return fz_advance_glyph(ctx, font, gid, 0);
  float known;
  if (shared->advance(gid, known)) return known;
  if (!shared->claim_advances(gid)) return fz_advance_glyph(ctx, font, gid, 0);
  const int first = gid / FontMetrics::kBlock * FontMetrics::kBlock;
  const int count = std::min(FontMetrics::kBlock, shared->glyphs() - first);
  float block[FontMetrics::kBlock];
  volatile bool learnt = false;
  fz_try(ctx) {
    for (int i = 0; i < count; ++i) block[i] = fz_advance_glyph(ctx, font, first + i, 0);
    learnt = true;
  }
  fz_catch(ctx) {
    // The block is left to the next reader; this glyph is asked alone.
  }
  shared->learn_advances(gid, learnt ? block : nullptr);
  return learnt ? block[gid - first] : fz_advance_glyph(ctx, font, gid, 0);
}

double glyph_advance(fz_context* ctx, fz_font* font, int gid, bool type3) {
  volatile double w = 0;
  fz_try(ctx) {
    if (type3) {
      w = gid > 255 ? 0 : fz_advance_glyph(ctx, font, gid, 0) * 1000.0;
      if (!(w > 0) || !std::isfinite(w)) w = 600;
    } else {
      w = program_advance(ctx, font, gid) * 1000.0;
      if (!(w > 0) || !std::isfinite(w)) {
        const fz_rect b = fz_bound_glyph(ctx, font, gid, fz_identity);
        w = std::fmax((b.x1 - b.x0) * 1000.0, 500.0);
        if (!std::isfinite(w)) w = 500;
      }
    }
  }
  fz_catch(ctx) { w = type3 ? 600 : 500; }
  return w;
}

// glyph_advance through the collector's table.
double known_advance(fz_context* ctx, TextCollector* c, fz_font* font, int gid, bool type3) {
  if (!c->advances || !font) return glyph_advance(ctx, font, gid, type3);
  const std::uintptr_t key = reinterpret_cast<std::uintptr_t>(font) >> 4;
  AdvanceSlot& slot = c->advances[(key * 0x9E3779B1u ^ static_cast<unsigned>(gid) * 0x85EBCA6Bu) & (kAdvanceSlots - 1)];
  if (slot.font == font && slot.gid == gid) return slot.advance;
  const double advance = glyph_advance(ctx, font, gid, type3);
  bool kept = false;
  for (int i = c->advance_font_count; i-- > 0 && !kept;) kept = c->advance_fonts[i] == font;
  if (!kept) {
    if (c->advance_font_count == kAdvanceFonts) return advance;
    c->advance_fonts[c->advance_font_count++] = fz_keep_font(ctx, font);
  }
  slot = {font, gid, advance};
  return advance;
}

extern "C" void t_drop_collector(fz_context* ctx, fz_device* dev) {
  auto* c = reinterpret_cast<TextCollector*>(dev);
  for (int i = 0; i < c->advance_font_count; ++i) fz_drop_font(ctx, c->advance_fonts[i]);
  c->advance_font_count = 0;
  fz_free(ctx, c->advances);
  c->advances = nullptr;
  for (int i = 0; i < c->fallback_count; ++i) {
    fz_drop_font(ctx, c->fallbacks[i].font);
    fz_free(ctx, c->fallbacks[i].by_glyph);
  }
  c->fallback_count = 0;
}

// The interpreter's FreeType lock, taken as its own calls take it (the
// header's inline lock also calls a checker the library is built without).
void lock_faces(fz_context* ctx) { ctx->locks.lock(ctx->locks.user, FZ_LOCK_FREETYPE); }
void unlock_faces(fz_context* ctx) { ctx->locks.unlock(ctx->locks.user, FZ_LOCK_FREETYPE); }

// The characters of the face's Unicode character maps, by glyph: the
// lowest character of each glyph. The face's selected map is put back.
void read_unicode_maps(FT_Face face, int* by_glyph, int glyphs) {
  FT_CharMap selected = face->charmap;
  for (int m = 0; m < face->num_charmaps; ++m) {
    FT_CharMap map = face->charmaps[m];
    if (map->encoding != FT_ENCODING_UNICODE || FT_Set_Charmap(face, map) != 0) continue;
    FT_UInt gid = 0;
    for (FT_ULong code = FT_Get_First_Char(face, &gid); gid != 0; code = FT_Get_Next_Char(face, code, &gid))
      if (static_cast<int>(gid) < glyphs && by_glyph[gid] == -1 && code <= 0x10FFFF && code != 0xFFFD &&
          text::unicode::is_printable(static_cast<char32_t>(code)))
        by_glyph[gid] = static_cast<int>(code);
  }
  if (selected) FT_Set_Charmap(face, selected);
}

// The font program's text for a glyph its PDF font maps to none, or 0.
// A glyph name's character. The math extension fonts of TeX name their
// larger sizes of a sign after it ("parenleftbig", "summationdisplay"): the
// sign's name without the size is read when the name itself is unknown.
// The interpreter answers U+FFFD for a name it does not know.
int unicode_of_name(const char* name) {
  auto known = [](int u) { return u > 0 && u != 0xFFFD; };
  if (const int ligature = ligature_of_name(name)) return ligature;
  if (const int u = fz_unicode_from_glyph_name(name); known(u)) return u;
  static const char* const kSizes[] = {"Bigg", "bigg", "Big", "big", "display", "text"};
  const std::size_t length = std::strlen(name);
  for (const char* size : kSizes) {
    const std::size_t cut = std::strlen(size);
    if (length <= cut || std::strcmp(name + length - cut, size) != 0) continue;
    char base[64];
    std::snprintf(base, sizeof base, "%.*s", static_cast<int>(length - cut), name);
    if (const int u = fz_unicode_from_glyph_name(base); known(u)) return u;
  }
  return 0;
}

// A face standing in for a font the file does not hold shows other glyphs
// than the font meant: its characters would be no reading of the page.
int fallback_unicode(fz_context* ctx, TextCollector* c, fz_font* font, int gid, bool by_name) {
  if (!font || !font->ft_face || font->flags.ft_substitute || gid < 0) return 0;
  FallbackText* f = nullptr;
  for (int i = 0; i < c->fallback_count && !f; ++i)
    if (c->fallbacks[i].font == font) f = &c->fallbacks[i];
  FT_Face face = static_cast<FT_Face>(font->ft_face);
  if (!f) {
    if (c->fallback_count == kFallbackFonts) return 0;
    const int glyphs = static_cast<int>(std::min<FT_Long>(std::max<FT_Long>(face->num_glyphs, 0), kMostGlyphs));
    int* by_glyph = static_cast<int*>(fz_malloc_no_throw(ctx, sizeof(int) * static_cast<std::size_t>(std::max(glyphs, 1))));
    if (!by_glyph) return 0;
    for (int g = 0; g < glyphs; ++g) by_glyph[g] = -1;
    lock_faces(ctx);
    read_unicode_maps(face, by_glyph, glyphs);
    unlock_faces(ctx);
    f = &c->fallbacks[c->fallback_count++];
    f->font = fz_keep_font(ctx, font);
    f->glyphs = glyphs;
    f->by_glyph = by_glyph;
  }
  if (gid >= f->glyphs) return 0;
  if (f->by_glyph[gid] == -1 && !by_name) return 0;
  if (f->by_glyph[gid] == -1) {
    int u = 0;
    lock_faces(ctx);
    char name[64];
    if (FT_HAS_GLYPH_NAMES(face) && FT_Get_Glyph_Name(face, static_cast<FT_UInt>(gid), name, sizeof name) == 0)
      u = unicode_of_name(name);
    unlock_faces(ctx);
    f->by_glyph[gid] = u > 0 && text::unicode::is_printable(static_cast<char32_t>(u)) ? u : 0;
  }
  return f->by_glyph[gid];
}

void collect_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, text::DrawMode mode) {
  auto* c = reinterpret_cast<TextCollector*>(dev);
  check_cancel(ctx, c->settings, c->cookie);
  RawGlyph raw;
  for (const fz_text_span* span = text->head; span; span = span->next) {
    fz_font* font = span->font;
    const bool type3 = font && font->t3procs != nullptr;
    const bool text_map = has_text_map(t_budget, font);
    for (int i = 0; i < span->len;) {
      const fz_text_item* it = &span->items[i];
      int j = i + 1;
      while (j < span->len && span->items[j].gid < 0) ++j;
      if (it->gid < 0) {
        i = j;
        continue;
      }
      raw.char_count = 0;
      for (int k = i; k < j && raw.char_count < kMaxGlyphChars; ++k) {
        const int u = span->items[k].ucs;
        if (u >= 0 && u != 0xFFFD) raw.chars[raw.char_count++] = u;
      }
      // Codes the PDF font maps to nothing, or to control characters alone
      // (a subset numbered from 1), take the font program's text; so do the
      // codes a simple font's ToUnicode map leaves out.
      bool printable = false;
      for (int k = 0; k < raw.char_count && !printable; ++k)
        printable = text::unicode::is_printable(static_cast<char32_t>(raw.chars[k]));
      bool composite = false;
      const bool mapped = text_map && (printable || !unlisted(ctx, t_budget, font, it->gid, &composite));
      if (!printable && !mapped) {
        // A composite font's map leaving a code out takes the program's
        // character map alone: a name like uni0628.init belongs to a shaped
        // form whose letter another glyph's text may already hold.
        const int u = fallback_unicode(ctx, c, font, it->gid, !composite);
        if (u > 0) {
          raw.chars[0] = u;
          raw.char_count = 1;
        }
      }
      raw.font = font ? font->name : nullptr;
      raw.text_map = mapped;
      raw.type3 = type3;
      raw.vertical = span->wmode != 0;
      raw.advance = known_advance(ctx, c, font, it->gid, type3);
      fz_matrix trm = span->trm;
      trm.e = it->x;
      trm.f = it->y;
      raw.glyph_transform = trm;
      raw.transform = ctm;
      raw.m = fz_concat(fz_concat(fz_scale(0.001f, 0.001f), trm), ctm);
      raw.mode = mode;
      if (!deliver_glyph(c->target, raw)) c->failed = 1;
      i = j;
    }
  }
}

extern "C" {
void t_fill_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*,
                 float, fz_color_params) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Fill);
}
void t_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                   fz_colorspace*, const float*, float, fz_color_params) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Stroke);
}
void t_clip_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Clip);
}
void t_clip_stroke_text(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                        fz_rect) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Clip);
}
void t_ignore_text(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm) {
  collect_text(ctx, dev, text, ctm, text::DrawMode::Invisible);
}
}  // extern "C"

using BdcFn = void (*)(fz_context*, pdf_processor*, const char*, pdf_obj*, pdf_obj*);
using BmcFn = void (*)(fz_context*, pdf_processor*, const char*);
using PlainFn = void (*)(fz_context*, pdf_processor*);

struct MarkedHooks {
  BdcFn bdc;
  BmcFn bmc;
  PlainFn emc;
  PlainFn et;
  text::TextDevice* target;
  int failed;
};

// The run processor reports no marked content to devices, so extraction
// wraps its operator callbacks; one extraction runs per thread at a time.
thread_local MarkedHooks* t_hooks = nullptr;

bool deliver_begin(text::TextDevice* device, const char* tag, bool has_mcid, int mcid, const char* actual,
                   std::size_t actual_len) noexcept {
  try {
    device->begin_marked_content(tag ? std::string_view(tag) : std::string_view(),
                                 has_mcid ? std::optional<std::int32_t>(mcid) : std::nullopt);
    if (actual) device->actual_text(std::string_view(actual, actual_len));
    return true;
  } catch (...) {
    return false;
  }
}

bool deliver_end(text::TextDevice* device) noexcept {
  try {
    device->end_marked_content();
    return true;
  } catch (...) {
    return false;
  }
}

extern "C" {
void hook_BDC(fz_context* ctx, pdf_processor* proc, const char* tag, pdf_obj* raw, pdf_obj* cooked) {
  MarkedHooks* h = t_hooks;
  // Text shown so far inside BT..ET is still pending in the processor; it
  // must reach the device before the marked-content boundary does.
  if (h->et) h->et(ctx, proc);
  pdf_obj* m = pdf_dict_get(ctx, cooked, PDF_NAME(MCID));
  const bool has_mcid = pdf_is_int(ctx, m);
  const int mcid = has_mcid ? pdf_to_int(ctx, m) : 0;
  pdf_obj* at = pdf_dict_get(ctx, cooked, PDF_NAME(ActualText));
  const char* actual = pdf_is_string(ctx, at) ? pdf_to_str_buf(ctx, at) : nullptr;
  const std::size_t actual_len = actual ? pdf_to_str_len(ctx, at) : 0;
  if (!deliver_begin(h->target, tag, has_mcid, mcid, actual, actual_len)) h->failed = 1;
  if (h->bdc) h->bdc(ctx, proc, tag, raw, cooked);
}
void hook_BMC(fz_context* ctx, pdf_processor* proc, const char* tag) {
  MarkedHooks* h = t_hooks;
  if (h->et) h->et(ctx, proc);
  if (!deliver_begin(h->target, tag, false, 0, nullptr, 0)) h->failed = 1;
  if (h->bmc) h->bmc(ctx, proc, tag);
}
void hook_EMC(fz_context* ctx, pdf_processor* proc) {
  MarkedHooks* h = t_hooks;
  if (h->et) h->et(ctx, proc);
  if (!deliver_end(h->target)) h->failed = 1;
  if (h->emc) h->emc(ctx, proc);
}
}  // extern "C"

void hook_processor(pdf_processor* proc, MarkedHooks* hooks) {
  hooks->bdc = proc->op_BDC;
  hooks->bmc = proc->op_BMC;
  hooks->emc = proc->op_EMC;
  hooks->et = proc->op_ET;
  proc->op_BDC = hook_BDC;
  proc->op_BMC = hook_BMC;
  proc->op_EMC = hook_EMC;
}

// Loads a page through the page map. Looking a page up in the map hands its
// object over with one reference more than this interpreter version ever
// drops; the count is put right here, or every page object read would
// outlive its document.
pdf_page* load_page(fz_context* ctx, Interpreter* in, int index) {
  pdf_obj* obj = pdf_load_object(ctx, in->doc, in->pages[static_cast<std::size_t>(index)]);
  pdf_page* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    const int before = pdf_obj_refs(ctx, obj);
    page = reinterpret_cast<pdf_page*>(fz_load_chapter_page(ctx, &in->doc->super, 0, index));
    if (in->page_map && page && page->obj == obj && pdf_obj_refs(ctx, obj) - before == 2) pdf_drop_obj(ctx, obj);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, obj); }
  fz_catch(ctx) { fz_rethrow(ctx); }
  return page;
}

// ----- C-style bodies --------------------------------------------------------

struct CResult {
  int ok;
  int crashed;
  int cancelled;
  char message[kMessage];
  // A text walk's errors the interpreter passed over, and its warning that
  // it stopped reading the content short.
  int content_errors;
  char stopped[kStopNote];
};

// What a failed or cancelled run reports. Called from inside fz_catch, so it
// only reads the caught error and writes plain fields.
void fail_cancelled(CResult* out, const char* text) {
  out->ok = 0;
  out->cancelled = 1;
  copy_message(out->message, text);
}

void fail_from_caught(fz_context* ctx, const InterpreterSettings* s, CResult* out, const char* cancelled_text) {
  if (fz_caught(ctx) == FZ_ERROR_ABORT || cancelled(s)) {
    fail_cancelled(out, cancelled_text);
    return;
  }
  out->ok = 0;
  out->crashed = 1;
  copy_message(out->message, fz_caught_message(ctx));
}

// Whether a caught error ends the run as a failure: an abort raised only
// because the page's work was used up does not.
bool failed_run(fz_context* ctx, const PageBudget* budget) {
  return !(budget->exhausted && fz_caught(ctx) == FZ_ERROR_ABORT);
}

// Whether the run was cancelled rather than ended by the page's work.
bool was_cancelled(const fz_cookie& cookie, const InterpreterSettings* s, const PageBudget* budget) {
  return cancelled(s) || (cookie.abort && !budget->exhausted);
}

void run_text_c(Interpreter* in, int page_number, const InterpreterSettings* s, text::TextDevice* device,
                PageBudget* budget, CResult* out) {
  fz_context* ctx = in->ctx;
  pdf_page* page = nullptr;
  TextCollector* collector = nullptr;
  pdf_processor* proc = nullptr;
  fz_cookie cookie;
  std::memset(&cookie, 0, sizeof cookie);
  MarkedHooks hooks;
  std::memset(&hooks, 0, sizeof hooks);
  hooks.target = device;
  MarkedHooks* previous = t_hooks;
  t_hooks = &hooks;
  in->cookie = &cookie;
  PageBudget* previous_budget = t_budget;
  budget->cookie = &cookie;
  budget->reading_text = true;
  t_budget = budget;
  char* previous_stop = t_stop_note;
  t_stop_note = out->stopped;
  volatile int collector_failed = 0;
  fz_var(page);
  fz_var(collector);
  fz_var(proc);
  fz_try(ctx) {
    apply_layers(ctx, in->doc, s);
    page = load_page(ctx, in, page_number);
    fz_rect mediabox;
    fz_matrix ctm;
    pdf_page_transform(ctx, page, &mediabox, &ctm);
    collector = fz_new_derived_device(ctx, TextCollector);
    collector->target = device;
    collector->settings = s;
    collector->cookie = &cookie;
    collector->super.fill_text = t_fill_text;
    collector->super.stroke_text = t_stroke_text;
    collector->super.clip_text = t_clip_text;
    collector->super.clip_stroke_text = t_clip_stroke_text;
    collector->super.ignore_text = t_ignore_text;
    collector->super.drop_device = t_drop_collector;
    // Without the table every advance is asked of the interpreter.
    collector->advances = static_cast<AdvanceSlot*>(fz_calloc_no_throw(ctx, kAdvanceSlots, sizeof(AdvanceSlot)));

    proc = pdf_new_run_processor(ctx, &collector->super, ctm, "View", nullptr, nullptr, &cookie);
    hook_processor(proc, &hooks);
    pdf_process_contents(ctx, proc, in->doc, pdf_page_resources(ctx, page), pdf_page_contents(ctx, page), &cookie);
    pdf_close_processor(ctx, proc);
    pdf_drop_processor(ctx, proc);
    proc = nullptr;

    if (!s->hide_annotations) {
      for (int pass = 0; pass < 2; ++pass) {
        pdf_annot* annot = pass == 0 ? pdf_first_annot(ctx, page) : pdf_first_widget(ctx, page);
        for (; annot; annot = pass == 0 ? pdf_next_annot(ctx, annot) : pdf_next_widget(ctx, annot)) {
          proc = pdf_new_run_processor(ctx, &collector->super, ctm, "View", nullptr, nullptr, &cookie);
          hook_processor(proc, &hooks);
          pdf_process_annot(ctx, proc, annot, &cookie);
          pdf_close_processor(ctx, proc);
          pdf_drop_processor(ctx, proc);
          proc = nullptr;
        }
      }
    }
    fz_close_device(ctx, &collector->super);
  }
  fz_always(ctx) {
    pdf_drop_processor(ctx, proc);
    if (collector) {
      collector_failed = collector->failed;
      t_drop_collector(ctx, &collector->super);
      fz_drop_device(ctx, &collector->super);
    }
    fz_drop_page(ctx, page ? &page->super : nullptr);
    t_hooks = previous;
    in->cookie = nullptr;
    t_budget = previous_budget;
    t_stop_note = previous_stop;
    fz_drop_image(ctx, budget->stand_in);
    budget->stand_in = nullptr;
    fz_drop_shade(ctx, budget->shade_stand_in);
    budget->shade_stand_in = nullptr;
    budget->reading_text = false;
    release_mapped(ctx, budget);
    budget->cookie = nullptr;
  }
  fz_catch(ctx) {
    if (failed_run(ctx, budget)) {
      fail_from_caught(ctx, s, out, "text extraction was cancelled");
      return;
    }
  }
  out->content_errors = cookie.errors;
  if (was_cancelled(cookie, s, budget)) {
    fail_cancelled(out, "text extraction was cancelled");
    return;
  }
  if (hooks.failed || collector_failed) {
    out->ok = 0;
    out->crashed = 1;
    copy_message(out->message, "out of memory while collecting page text");
    return;
  }
  out->ok = 1;
}

// The caller's raster as the interpreter's pixmap: RGBA words, or three
// bytes a pixel without alpha.
fz_pixmap* raster_pixmap(fz_context* ctx, const DrawParams* p, std::uint8_t* pixels) {
  const int bytes = p->rgb ? 3 : 4;
  return fz_new_pixmap_with_data(ctx, fz_device_rgb(ctx), static_cast<int>(p->width), static_cast<int>(p->height),
                                 nullptr, p->rgb ? 0 : 1, static_cast<int>(p->width) * bytes, pixels);
}

void draw_c(Interpreter* in, int page_number, const InterpreterSettings* s, const DrawParams* p, std::uint8_t* pixels,
            PageBudget* budget, CResult* out) {
  fz_context* ctx = in->ctx;
  pdf_page* page = nullptr;
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_device* filter = nullptr;
  fz_cookie cookie;
  std::memset(&cookie, 0, sizeof cookie);
  fz_var(page);
  fz_var(pix);
  fz_var(draw);
  fz_var(filter);
  in->cookie = &cookie;
  PageBudget* previous_budget = t_budget;
  budget->cookie = &cookie;
  t_budget = budget;
  fz_try(ctx) {
    apply_layers(ctx, in->doc, s);
    page = load_page(ctx, in, page_number);
    // The run functions apply the page's own transform (crop, rotation,
    // user unit, y down) before this one.
    fz_matrix ctm = fz_scale(p->scale, p->scale);
    ctm = fz_concat(ctm, fz_translate(-static_cast<float>(p->origin_x), -static_cast<float>(p->origin_y)));
    pix = raster_pixmap(ctx, p, pixels);
    draw = fz_new_draw_device(ctx, fz_identity, pix);
    if (s->interpreter_flag) fz_enable_device_hints(ctx, draw, FZ_DONT_INTERPOLATE_IMAGES);
    filter = new_filter_device(ctx, draw, s, p->reading, &cookie);
    pdf_run_page_contents_with_usage(ctx, page, filter, ctm, "View", &cookie);
    if (!s->hide_annotations) {
      pdf_run_page_annots_with_usage(ctx, page, filter, ctm, "View", &cookie);
      pdf_run_page_widgets_with_usage(ctx, page, filter, ctm, "View", &cookie);
    }
    fz_close_device(ctx, filter);
    fz_close_device(ctx, draw);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, filter);
    fz_drop_device(ctx, draw);
    fz_drop_pixmap(ctx, pix);
    fz_drop_page(ctx, page ? &page->super : nullptr);
    in->cookie = nullptr;
    t_budget = previous_budget;
    fz_drop_image(ctx, budget->stand_in);
    budget->stand_in = nullptr;
    release_mapped(ctx, budget);
    budget->cookie = nullptr;
  }
  fz_catch(ctx) {
    if (failed_run(ctx, budget)) {
      fail_from_caught(ctx, s, out, "rendering was cancelled");
      return;
    }
  }
  if (was_cancelled(cookie, s, budget)) {
    fail_cancelled(out, "rendering was cancelled");
    return;
  }
  out->ok = 1;
}

// The page's transform for a raster: the run functions apply the page's
// own transform (crop, rotation, user unit, y down) before this one.
fz_matrix raster_ctm(const DrawParams* p) {
  const fz_matrix ctm = fz_scale(p->scale, p->scale);
  return fz_concat(ctm, fz_translate(-static_cast<float>(p->origin_x), -static_cast<float>(p->origin_y)));
}

// Interprets the page into a display list, under the document's lock which
// the caller holds; the budget's hooks count its work as in draw_c. Null
// when the run failed (`out` says why) or when the work ran out (the page is
// then drawn directly, as a page cut short always was).
fz_display_list* record_c(Interpreter* in, int page_number, const InterpreterSettings* s, const DrawParams* p,
                          PageBudget* budget, fz_cookie* cookie, CResult* out) {
  fz_context* ctx = in->ctx;
  pdf_page* page = nullptr;
  fz_display_list* list = nullptr;
  fz_device* dev = nullptr;
  fz_var(page);
  fz_var(list);
  fz_var(dev);
  in->cookie = cookie;
  PageBudget* previous_budget = t_budget;
  budget->cookie = cookie;
  t_budget = budget;
  char* previous_stop = t_stop_note;
  t_stop_note = out->stopped;
  volatile int failed = 0;
  fz_try(ctx) {
    apply_layers(ctx, in->doc, s);
    page = load_page(ctx, in, page_number);
    const fz_matrix ctm = raster_ctm(p);
    list = fz_new_display_list(ctx, fz_infinite_rect);
    dev = fz_new_list_device(ctx, list);
    pdf_run_page_contents_with_usage(ctx, page, dev, ctm, "View", cookie);
    if (!s->hide_annotations) {
      pdf_run_page_annots_with_usage(ctx, page, dev, ctm, "View", cookie);
      pdf_run_page_widgets_with_usage(ctx, page, dev, ctm, "View", cookie);
    }
    fz_close_device(ctx, dev);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, dev);
    fz_drop_page(ctx, page ? &page->super : nullptr);
    in->cookie = nullptr;
    t_budget = previous_budget;
    t_stop_note = previous_stop;
    fz_drop_image(ctx, budget->stand_in);
    budget->stand_in = nullptr;
    release_mapped(ctx, budget);
    budget->cookie = nullptr;
  }
  fz_catch(ctx) {
    failed = 1;
    if (failed_run(ctx, budget)) fail_from_caught(ctx, s, out, "rendering was cancelled");
  }
  // The content's errors the interpreter passed over, as a text walk counts
  // them; the drawing's own are counted apart (play_c).
  if (!failed) out->content_errors = cookie->errors;
  if (failed || budget->exhausted || was_cancelled(*cookie, s, budget)) {
    fz_drop_display_list(ctx, list);
    if (!failed && !budget->exhausted) fail_cancelled(out, "rendering was cancelled");
    return nullptr;
  }
  return list;
}

// Draws a recorded page into the pixels, without the document. Elements
// that fail to draw are counted in `cookie->errors`.
void play_c(Interpreter* in, fz_display_list* list, const InterpreterSettings* s, const DrawParams* p,
            std::uint8_t* pixels, fz_cookie* cookie, CResult* out) {
  fz_context* ctx = in->ctx;
  fz_pixmap* pix = nullptr;
  fz_device* draw = nullptr;
  fz_device* filter = nullptr;
  fz_var(pix);
  fz_var(draw);
  fz_var(filter);
  in->cookie = cookie;
  fz_try(ctx) {
    pix = raster_pixmap(ctx, p, pixels);
    draw = fz_new_draw_device(ctx, fz_identity, pix);
    if (s->interpreter_flag) fz_enable_device_hints(ctx, draw, FZ_DONT_INTERPOLATE_IMAGES);
    filter = new_filter_device(ctx, draw, s, p->reading, cookie);
    fz_run_display_list(ctx, list, filter, fz_identity, fz_infinite_rect, cookie);
    fz_close_device(ctx, filter);
    fz_close_device(ctx, draw);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, filter);
    fz_drop_device(ctx, draw);
    fz_drop_pixmap(ctx, pix);
    fz_drop_display_list(ctx, list);
    in->cookie = nullptr;
  }
  fz_catch(ctx) {
    fail_from_caught(ctx, s, out, "rendering was cancelled");
    return;
  }
  if (cancelled(s) || cookie->abort) {
    fail_cancelled(out, "rendering was cancelled");
    return;
  }
  out->ok = 1;
}

// ----- opening and the page list --------------------------------------------

// The root node of our page list read without its /Kids: the object's bytes
// with that one entry cut out (PageList::KidsEntry). The interpreter finds
// its pages in the page map we fill, so of the root it reads only the
// /Count and what pages inherit; reading its kids too would parse, hold and
// free an array as long as the document.
struct LightRoot {
  int num = 0;
  int gen = 0;
  std::int64_t offset = 0;
  std::string text;
};

// Caches `light` as the interpreter's object light->num when the
// interpreter would read that object from the same place of the same bytes
// (an object of the file itself at light->offset, not read yet, no repair
// made, no encryption), so that it never reads the kids. Returns the object
// cached, or null when nothing was cached.
pdf_obj* place_light_root_c(fz_context* ctx, pdf_document* doc, const LightRoot* light) {
  fz_stream* stream = nullptr;
  pdf_obj* obj = nullptr;
  pdf_obj* volatile placed = nullptr;
  fz_var(stream);
  fz_var(obj);
  fz_try(ctx) {
    if (light->num > 0 && light->num < pdf_xref_len(ctx, doc) && doc->crypt == nullptr && doc->repair_attempted == 0 &&
        doc->local_xref == nullptr) {
      pdf_xref_entry* x = pdf_get_xref_entry(ctx, doc, light->num);
      if (x && x->type == 'n' && x->obj == nullptr && x->stm_buf == nullptr && x->ofs == light->offset &&
          x->gen == light->gen) {
        stream = fz_open_memory(ctx, reinterpret_cast<const unsigned char*>(light->text.data()), light->text.size());
        int num = 0, gen = 0, try_repair = 0;
        std::int64_t stm_ofs = 0;
        obj = pdf_parse_ind_obj(ctx, doc, stream, &num, &gen, &stm_ofs, &try_repair);
        if (num == light->num && gen == light->gen && try_repair == 0 && stm_ofs == 0 && pdf_is_dict(ctx, obj)) {
          pdf_set_obj_parent(ctx, obj, light->num);
          x->obj = obj;
          placed = obj;
          obj = nullptr;
        }
      }
    }
  }
  fz_always(ctx) {
    fz_drop_stream(ctx, stream);
    pdf_drop_obj(ctx, obj);
  }
  fz_catch(ctx) { placed = nullptr; }
  return placed;
}

// Takes back an object place_light_root_c cached, before the interpreter
// has read anything else: the object is then read whole from the file when
// it is next needed, as if it had never been cached.
void remove_light_root_c(fz_context* ctx, pdf_document* doc, int num, pdf_obj* placed) {
  fz_try(ctx) {
    pdf_xref_entry* x = pdf_get_xref_entry(ctx, doc, num);
    if (x && x->obj == placed) {
      x->obj = nullptr;
      pdf_drop_obj(ctx, placed);
    }
  }
  fz_catch(ctx) {}
}

// A stream over two runs of bytes read as one: a file's bytes and an update
// appended to them, without copying either into one buffer. Positions count
// from the first run's first byte; the runs outlive the stream. A file alone
// is read through it too, as one run and an empty one: the interpreter's own
// memory stream moves its read pointer by an int when it seeks, so a seek of
// 2 GiB or more in a larger file would land outside the bytes.
struct Parts {
  const unsigned char* data[2];
  std::size_t size[2];
};

// Stands the stream at `at` (at most the whole length): the rest of the run
// holding it is what the reader reads next.
void stand_at(fz_stream* stm, std::int64_t at) {
  const auto* parts = static_cast<const Parts*>(stm->state);
  const auto first = static_cast<std::int64_t>(parts->size[0]);
  const int run = at < first ? 0 : 1;
  const std::int64_t from = run == 0 ? 0 : first;
  stm->rp = const_cast<unsigned char*>(parts->data[run]) + (at - from);
  stm->wp = const_cast<unsigned char*>(parts->data[run]) + parts->size[run];
  stm->pos = from + static_cast<std::int64_t>(parts->size[run]);
}

extern "C" int next_part(fz_context*, fz_stream* stm, std::size_t) {
  const auto* parts = static_cast<const Parts*>(stm->state);
  const auto total = static_cast<std::int64_t>(parts->size[0] + parts->size[1]);
  // `pos` is where the run just read ends: the next one starts there.
  if (stm->pos >= total) return EOF;
  stand_at(stm, stm->pos);
  if (stm->rp == stm->wp) return EOF;
  return *stm->rp++;
}

extern "C" void seek_part(fz_context*, fz_stream* stm, std::int64_t offset, int whence) {
  const auto* parts = static_cast<const Parts*>(stm->state);
  const auto total = static_cast<std::int64_t>(parts->size[0] + parts->size[1]);
  const std::int64_t here = stm->pos - (stm->wp - stm->rp);
  std::int64_t at = whence == SEEK_CUR ? here + offset : whence == SEEK_END ? total + offset : offset;
  at = std::clamp<std::int64_t>(at, 0, total);
  stand_at(stm, at);
}

extern "C" void drop_parts(fz_context* ctx, void* state) { fz_free(ctx, state); }

fz_stream* open_parts_c(fz_context* ctx, std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail) {
  Parts* parts = fz_malloc_struct(ctx, Parts);
  parts->data[0] = head.data();
  parts->size[0] = head.size();
  // An empty second run stands where the first ends, so that standing at
  // the end reads nothing from either.
  parts->data[1] = tail.empty() ? head.data() + head.size() : tail.data();
  parts->size[1] = tail.size();
  // The stream owns the state from here, freed by its drop even when
  // making the stream fails.
  fz_stream* stm = fz_new_stream(ctx, parts, next_part, drop_parts);
  stm->seek = seek_part;
  stand_at(stm, 0);
  return stm;
}

// Opens `bytes` in the context, followed by `tail` when there is one. With
// `check_encrypted`, `encrypted` tells
// whether the interpreter saw encryption. `claimed` gets the page count the
// root node of the tree claims (-1 when unreadable): it is only compared with
// the pages found, never used as a count.
int open_doc_c(fz_context* ctx, const quarn_cos::Contents* bytes, const quarn_cos::Contents* tail, int check_encrypted,
               pdf_document** out, int* encrypted, int* claimed, char* message, const LightRoot* light,
               pdf_obj** placed_root) {
  fz_stream* stream = nullptr;
  pdf_document* doc = nullptr;
  volatile int failed = 0;
  fz_var(stream);
  fz_var(doc);
  *out = nullptr;
  *encrypted = 0;
  *claimed = -1;
  fz_try(ctx) {
    stream = open_parts_c(ctx, *bytes, tail != nullptr ? tail->span() : std::span<const std::uint8_t>());
    doc = pdf_open_document_with_stream(ctx, stream);
    // A trailer /Encrypt that names no dictionary (a missing object, a
    // null, a number) encrypts nothing: the file is read as it is.
    if (check_encrypted && (doc->crypt || pdf_is_dict(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Encrypt)))))
      *encrypted = 1;
  }
  fz_always(ctx) { fz_drop_stream(ctx, stream); }
  fz_catch(ctx) {
    copy_message(message, fz_caught_message(ctx));
    failed = 1;
  }
  if (failed) {
    pdf_drop_document(ctx, doc);
    return 0;
  }
  if (light && !*encrypted) *placed_root = place_light_root_c(ctx, doc, light);
  fz_try(ctx) { *claimed = pdf_count_pages(ctx, doc); }
  fz_catch(ctx) { *claimed = -1; }
  *out = doc;
  return 1;
}

// Whether the interpreter reads the object as a page, by the rule our page
// tree walk uses: a dictionary that is no inner node of a tree.
int is_page_c(fz_context* ctx, pdf_obj* obj) {
  if (!pdf_is_dict(ctx, obj)) return 0;
  pdf_obj* type = pdf_dict_get(ctx, obj, PDF_NAME(Type));
  if (pdf_name_eq(ctx, type, PDF_NAME(Pages))) return 0;
  if (pdf_dict_get(ctx, obj, PDF_NAME(Kids)) && !pdf_name_eq(ctx, type, PDF_NAME(Page))) return 0;
  return 1;
}

// Checks every page of our list against the interpreter's objects and, when
// all of them are pages there too, fills the interpreter's page map from the
// list. Pages are then found by number in constant time instead of by a walk
// from the root guided by the /Count entries of the tree, which costs time in
// proportion to the pages before it and trusts counts the file may invent.
// `by_object` is the list sorted by object number, as the reverse map needs.
// With `check` 0 the objects are not read: the caller checks each page
// when it is first used (check_page_c).
int place_pages_c(fz_context* ctx, pdf_document* doc, const int* nums, const pdf_rev_page_map* by_object, int n,
                  int check) {
  pdf_obj* obj = nullptr;
  int* forward = nullptr;
  pdf_rev_page_map* reverse = nullptr;
  volatile int ok = 1;
  fz_var(obj);
  fz_var(forward);
  fz_var(reverse);
  fz_try(ctx) {
    for (int i = 0; check && i < n && ok; ++i) {
      obj = pdf_load_object(ctx, doc, nums[i]);
      if (!is_page_c(ctx, obj)) ok = 0;
      pdf_drop_obj(ctx, obj);
      obj = nullptr;
    }
    if (ok && doc->page_map_nesting == 0) {
      const int size = n > 0 ? n : 1;
      forward = fz_malloc_array(ctx, size, int);
      reverse = fz_malloc_array(ctx, size, pdf_rev_page_map);
      if (n > 0) {
        std::memcpy(forward, nums, sizeof(int) * static_cast<std::size_t>(n));
        std::memcpy(reverse, by_object, sizeof(pdf_rev_page_map) * static_cast<std::size_t>(n));
      }
      // Held as if loaded once by the interpreter's own call, so that its
      // matching drop frees both maps.
      doc->fwd_page_map = forward;
      doc->rev_page_map = reverse;
      doc->map_page_count = n;
      doc->page_map_nesting = 1;
      forward = nullptr;
      reverse = nullptr;
    } else {
      ok = 0;
    }
  }
  fz_always(ctx) {
    pdf_drop_obj(ctx, obj);
    fz_free(ctx, forward);
    fz_free(ctx, reverse);
  }
  fz_catch(ctx) { return 0; }
  return ok;
}

// Whether the interpreter reads object `num` as a page, as place_pages_c
// checks it, without repairing the file on the way: a repair made now
// would be made after the page map was filled, where an opening that reads
// every page first makes it before.
int check_page_c(fz_context* ctx, pdf_document* doc, int num) {
  pdf_obj* obj = nullptr;
  volatile int ok = 0;
  fz_var(obj);
  const int repaired = doc->repair_attempted;
  fz_try(ctx) {
    obj = pdf_load_object(ctx, doc, num);
    ok = is_page_c(ctx, obj);
  }
  fz_always(ctx) { pdf_drop_obj(ctx, obj); }
  fz_catch(ctx) { ok = 0; }
  return ok && doc->repair_attempted == repaired;
}

int object_count_c(fz_context* ctx, pdf_document* doc) {
  volatile int n = 0;
  fz_try(ctx) { n = pdf_xref_len(ctx, doc); }
  fz_catch(ctx) { n = 0; }
  return n < 0 ? 0 : n;
}

// The interpreter's object `num`, or null when it cannot be read.
pdf_obj* load_or_null(fz_context* ctx, pdf_document* doc, int num) {
  pdf_obj* obj = nullptr;
  fz_var(obj);
  fz_try(ctx) { obj = pdf_load_object(ctx, doc, num); }
  fz_catch(ctx) { obj = nullptr; }
  return obj;
}

struct WalkLevel {
  int node;
  int next;
};

// A node of the interpreter's tree by number; 0 stands for a /Pages
// dictionary written directly in the catalog.
pdf_obj* load_node(fz_context* ctx, pdf_document* doc, int num) {
  if (num > 0) return load_or_null(ctx, doc, num);
  pdf_obj* direct = nullptr;
  fz_var(direct);
  fz_try(ctx) {
    direct = pdf_keep_obj(ctx, pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(Pages)));
  }
  fz_catch(ctx) { direct = nullptr; }
  return direct;
}

// The pages of the interpreter's own objects, for a file in which our
// object layer finds none: found by the rules of our page tree walk (each
// node once, which ends cycles; unreadable kids skipped; when the tree root
// is missing, every page object in number order), and also under a /Pages
// dictionary written directly in the catalog, which page operations cannot
// address but a reader still shows. Nodes are held by number and read again
// at each step, so that no borrowed object outlives a repair the
// interpreter may make while reading. `stack`, `seen` and `out` hold
// `objects` entries, which bounds both the depth and the pages found.
// Returns the number of pages, or -1 when the walk failed.
int walk_pages_c(fz_context* ctx, pdf_document* doc, int objects, WalkLevel* stack, unsigned char* seen, int* out,
                 std::size_t max_visited) {
  volatile int found = 0;
  volatile int failed = 0;
  fz_try(ctx) {
    int count = 0;
    pdf_obj* pages = pdf_dict_get(ctx, pdf_dict_get(ctx, pdf_trailer(ctx, doc), PDF_NAME(Root)), PDF_NAME(Pages));
    const int root = pdf_is_indirect(ctx, pages) ? pdf_to_num(ctx, pages) : 0;
    const int direct = root == 0 && pdf_is_dict(ctx, pages) && !is_page_c(ctx, pages) && objects > 0;
    pdf_obj* root_obj = root > 0 && root < objects ? load_or_null(ctx, doc, root) : nullptr;
    const int root_is_dict = pdf_is_dict(ctx, root_obj);
    pdf_drop_obj(ctx, root_obj);
    if (root > 0 && !root_is_dict) {
      for (int num = 1; num < objects; ++num) {
        pdf_obj* obj = load_or_null(ctx, doc, num);
        if (pdf_is_dict(ctx, obj) && pdf_name_eq(ctx, pdf_dict_get(ctx, obj, PDF_NAME(Type)), PDF_NAME(Page)))
          out[count++] = num;
        pdf_drop_obj(ctx, obj);
      }
    } else if (root > 0 || direct) {
      std::size_t visited = 0;
      int depth = 0;
      int next = root;
      if (direct) stack[depth++] = {0, 0};
      while (next > 0 || depth > 0) {
        if (next > 0) {
          const int num = next;
          next = 0;
          if (num >= objects || seen[num]) continue;
          if (++visited > max_visited) break;
          seen[num] = 1;
          pdf_obj* obj = load_or_null(ctx, doc, num);
          if (pdf_is_dict(ctx, obj)) {
            if (is_page_c(ctx, obj)) out[count++] = num;
            else if (depth < objects) stack[depth++] = {num, 0};
          }
          pdf_drop_obj(ctx, obj);
          continue;
        }
        WalkLevel& level = stack[depth - 1];
        pdf_obj* node = load_node(ctx, doc, level.node);
        pdf_obj* kids = pdf_dict_get(ctx, node, PDF_NAME(Kids));
        if (level.next >= pdf_array_len(ctx, kids)) {
          --depth;
        } else {
          pdf_obj* kid = pdf_array_get(ctx, kids, level.next++);
          next = pdf_is_indirect(ctx, kid) ? pdf_to_num(ctx, kid) : 0;
        }
        pdf_drop_obj(ctx, node);
      }
    }
    found = count;
  }
  fz_catch(ctx) { failed = 1; }
  return failed ? -1 : found;
}

void drop_doc_c(fz_context* ctx, pdf_document* doc, int page_map) {
  if (!doc) return;
  fz_try(ctx) {
    if (page_map) pdf_drop_page_tree(ctx, doc);
    pdf_drop_document(ctx, doc);
  }
  fz_catch(ctx) {}
}

std::array<double, 4> normalised(fz_rect r) {
  return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

// A page box as the page model reads one: the array's numbers (other
// elements skipped), exactly four of them and all finite.
int read_box(fz_context* ctx, pdf_obj* array, std::array<double, 4>* out) {
  if (!pdf_is_array(ctx, array)) return 0;
  const int n = pdf_array_len(ctx, array);
  double v[4];
  int found = 0;
  for (int i = 0; i < n; ++i) {
    pdf_obj* e = pdf_array_get(ctx, array, i);
    if (!pdf_is_number(ctx, e)) continue;
    if (found == 4) return 0;
    v[found++] = pdf_to_real(ctx, e);
  }
  if (found != 4) return 0;
  for (double x : v)
    if (!std::isfinite(x)) return 0;
  *out = {std::fmin(v[0], v[2]), std::fmin(v[1], v[3]), std::fmax(v[0], v[2]), std::fmax(v[1], v[3])};
  return 1;
}

int geometry_c(Interpreter* in, int page_number, PageGeometry* g) {
  fz_context* ctx = in->ctx;
  int ok = 1;
  pdf_obj* page = nullptr;
  fz_var(page);
  fz_try(ctx) {
    page = pdf_load_object(ctx, in->doc, in->pages[static_cast<std::size_t>(page_number)]);
    // A page whose media box is missing or unreadable everywhere up its
    // tree is US Letter, as the interpreter draws it.
    if (!read_box(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(MediaBox)), &g->media)) g->media = {0, 0, 612, 792};
    if (!read_box(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(CropBox)), &g->crop)) g->crop = g->media;
    pdf_obj* uu = pdf_dict_get(ctx, page, PDF_NAME(UserUnit));
    const float unit = pdf_is_number(ctx, uu) ? pdf_to_real(ctx, uu) : 1.0f;
    g->user_unit = unit > 0 && std::isfinite(unit) ? unit : 1.0f;
    int rotate = pdf_to_int(ctx, pdf_dict_get_inheritable(ctx, page, PDF_NAME(Rotate)));
    rotate = ((rotate % 360) + 360) % 360;
    g->quarter_turns = (rotate / 90) % 4;
    fz_rect visible;
    visible.x0 = static_cast<float>(std::fmax(g->crop[0], g->media[0]));
    visible.y0 = static_cast<float>(std::fmax(g->crop[1], g->media[1]));
    visible.x1 = static_cast<float>(std::fmin(g->crop[2], g->media[2]));
    visible.y1 = static_cast<float>(std::fmin(g->crop[3], g->media[3]));
    if (visible.x1 < visible.x0) visible.x1 = visible.x0;
    if (visible.y1 < visible.y0) visible.y1 = visible.y0;
    fz_rect box;
    fz_matrix ctm;
    pdf_page_obj_transform(ctx, page, &box, &ctm);
    // A box of no area (/MediaBox [0 0 0 0]) is drawn over the area the
    // interpreter gives such a page: what it shows is read there too.
    const bool empty = !(visible.x1 > visible.x0) || !(visible.y1 > visible.y0);
    g->visible = normalised(fz_transform_rect(empty ? box : visible, ctm));
  }
  fz_always(ctx) { pdf_drop_obj(ctx, page); }
  fz_catch(ctx) { ok = 0; }
  return ok;
}

void empty_c(Interpreter* in) {
  in->fonts.clear(in->ctx);
  fz_try(in->ctx) { fz_empty_store(in->ctx); }
  fz_catch(in->ctx) {}
}

CallResult to_result(const CResult& r, const PageBudget& budget) {
  CallResult out{r.ok != 0, r.crashed != 0, r.cancelled != 0, r.ok ? std::string() : std::string(r.message), {}, {}};
  if (!r.ok) return out;
  if (budget.exhausted) out.exhausted = static_cast<WorkKind>(budget.exhausted - 1);
  for (int i = 0; i < budget.notes; ++i) out.skipped.emplace_back(budget.note[i]);
  out.content_errors = r.content_errors > 0 ? static_cast<std::size_t>(r.content_errors) : 0;
  out.stopped = r.stopped;
  return out;
}

}  // namespace

namespace {

constexpr std::string_view kEncrypted = "the document is encrypted";

// The pages as our object layer finds them.
struct OurPages {
  enum class State { Read, Encrypted, Unreadable, Crashed };
  State state = State::Unreadable;
  std::string detail;
  std::optional<quarn_cos::document::Document> document;
  std::vector<int> nums;
  // Some page has a number the interpreter cannot address.
  bool out_of_range = false;
  // The depth of the page tree our walk read.
  std::size_t depth = 0;
  // Set when the walk found its pages among the file's objects, the tree
  // root being unreadable: that repair in a sentence.
  std::string repair;
  // The tree's root without its kids, when the opening's list says where
  // they are written in these bytes.
  std::optional<LightRoot> light_root;
};

// The root node of the document's list without its /Kids entry, when the
// document still reads its one-node tree as opened from `bytes` themselves
// (object_peek::root_kids).
std::optional<LightRoot> light_root(const quarn_cos::document::Document& doc, std::span<const std::uint8_t> bytes) {
  const quarn_cos::document::page_tree::PageList* list = doc.pages_as_opened();
  if (list == nullptr) return std::nullopt;
  const auto source = doc.source_bytes();
  if (source.data() != bytes.data() || source.size() != bytes.size()) return std::nullopt;
  const auto found = quarn_cos::document::object_peek::root_kids(doc);
  if (!found) return std::nullopt;
  const auto& kids = *found;
  auto entry = doc.xref_entry(list->root.num);
  if (!entry || entry->kind != quarn_cos::document::xref::XrefEntry::Kind::InUse || entry->offset != kids.object ||
      entry->generation != list->root.generation)
    return std::nullopt;
  if (!(kids.object < kids.from && kids.from < kids.to && kids.to <= kids.end && kids.end <= source.size()))
    return std::nullopt;
  if (list->root.num > static_cast<std::uint32_t>(std::numeric_limits<int>::max()) ||
      kids.object > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
    return std::nullopt;
  LightRoot out;
  out.num = static_cast<int>(list->root.num);
  out.gen = list->root.generation;
  out.offset = static_cast<std::int64_t>(kids.object);
  const auto* at = reinterpret_cast<const char*>(source.data());
  out.text.assign(at + kids.object, at + kids.from);
  out.text += ' ';
  out.text.append(at + kids.to, at + kids.end);
  out.text += "\nendobj\n";
  return out;
}

// The interpreter gives up on pages nested deeper than about a hundred
// levels (it reads inherited attributes through a bounded chain of parents),
// where our walk reads any depth: a deeper tree is read from our flat
// rewrite, so that the pages it shows are the pages we count.
constexpr std::size_t kInterpreterDepth = 64;

OurPages read_our_pages(const raster::SharedBytes& bytes, const quarn_cos::document::Document* given = nullptr) {
  OurPages out;
  try {
    auto doc = given ? std::expected<quarn_cos::document::Document, quarn_cos::CosError>(*given)
                     : quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
    if (!doc) {
      out.state = doc.error().kind() == quarn_cos::CosError::Kind::Encrypted ? OurPages::State::Encrypted
                                                                              : OurPages::State::Unreadable;
      out.detail = doc.error().message();
      return out;
    }
    {
      // The opening's own walk when the document is still read as opened.
      const quarn_model::PageRefs walk = quarn_model::page_refs(*doc);
      out.nums.reserve(walk.pages.size());
      for (const auto& id : walk.pages) {
        if (id.num > static_cast<std::uint32_t>(std::numeric_limits<int>::max())) out.out_of_range = true;
        else out.nums.push_back(static_cast<int>(id.num));
      }
      out.depth = walk.depth;
      if (!out.nums.empty() && walk.among_objects)
        out.repair = quarn_cos::document::page_tree::found_among_objects(*doc, walk.pages.size());
    }
    out.light_root = light_root(*doc, *bytes);
    out.document = std::move(*doc);
    out.state = OurPages::State::Read;
  } catch (...) {
    out = OurPages{};
    out.state = OurPages::State::Crashed;
    out.detail = raster::panic_message(std::current_exception());
  }
  return out;
}

// One opening of some bytes in the interpreter, with our page list placed
// in its page map when the two agree.
struct Opening {
  pdf_document* doc = nullptr;
  bool encrypted = false;
  bool placed = false;
  // Placed without reading the pages' objects.
  bool unchecked = false;
  int claimed = -1;
  std::string message;
};

bool place(fz_context* ctx, pdf_document* doc, const std::vector<int>& nums, bool check = true) {
  std::vector<pdf_rev_page_map> by_object(nums.size());
  for (std::size_t i = 0; i < nums.size(); ++i) by_object[i] = {static_cast<int>(i), nums[i]};
  // Pages are mostly numbered in the order they are listed: a list rising
  // strictly is its own sorted order, with nothing to sort.
  const bool rising = std::adjacent_find(nums.begin(), nums.end(), [](int a, int b) { return a >= b; }) == nums.end();
  if (!rising)
    std::sort(by_object.begin(), by_object.end(), [](const auto& a, const auto& b) { return a.object < b.object; });
  return place_pages_c(ctx, doc, nums.data(), by_object.data(), static_cast<int>(nums.size()), check ? 1 : 0) != 0;
}

// With `lazy`, a file whose root /Count and depth agree with our walk has
// its pages placed unread: opening then costs the cross-reference table and
// the page tree walk, not a reading of every page in the interpreter too.
Opening open_bytes(fz_context* ctx, const raster::SharedBytes& bytes, bool check_encrypted, const OurPages& ours,
                   bool lazy = false, const raster::SharedBytes& tail = nullptr) {
  Opening o;
  char message[kMessage] = {0};
  int encrypted = 0;
  // The root is read without its kids only where the pages are placed
  // unread, the one opening that never reads a page before it is used.
  const bool usable = ours.state == OurPages::State::Read && !ours.out_of_range && !ours.nums.empty();
  const LightRoot* light = lazy && usable && ours.light_root && ours.depth <= kInterpreterDepth ? &*ours.light_root
                                                                                                : nullptr;
  pdf_obj* placed_root = nullptr;
  if (!open_doc_c(ctx, bytes.get(), tail.get(), check_encrypted ? 1 : 0, &o.doc, &encrypted, &o.claimed, message,
                  light, &placed_root)) {
    o.message = message;
    return o;
  }
  o.encrypted = encrypted != 0;
  const bool trusted = lazy && o.claimed == static_cast<int>(ours.nums.size()) && ours.depth <= kInterpreterDepth;
  // Any other opening may walk the tree in the interpreter: it reads the
  // root whole.
  if (placed_root && (o.encrypted || !usable || !trusted)) {
    remove_light_root_c(ctx, o.doc, light->num, placed_root);
    placed_root = nullptr;
  }
  if (o.encrypted || !usable) return o;
  o.placed = place(ctx, o.doc, ours.nums, !trusted);
  if (placed_root && !o.placed) remove_light_root_c(ctx, o.doc, light->num, placed_root);
  o.unchecked = o.placed && trusted;
  return o;
}

bool interpreter_pages(fz_context* ctx, pdf_document* doc, std::vector<int>& pages) {
  const int objects = object_count_c(ctx, doc);
  std::vector<WalkLevel> stack(static_cast<std::size_t>(objects));
  std::vector<unsigned char> seen(static_cast<std::size_t>(objects));
  std::vector<int> found(static_cast<std::size_t>(objects));
  const int n = walk_pages_c(ctx, doc, objects, stack.data(), seen.data(), found.data(), quarn_model::kMaxVisited);
  if (n < 0) return false;
  found.resize(static_cast<std::size_t>(n));
  pages = std::move(found);
  return true;
}

// The document rewritten by our full writer over a page tree rebuilt from
// the pages our walk found: the copy the interpreter is given when it finds
// no pages, or other pages, in the file itself.
std::optional<raster::SharedBytes> repaired_copy(const quarn_cos::document::Document& document, std::string& why) {
  try {
    quarn_cos::document::Document copy = document.clone();
    auto flattened = quarn_model::flatten_page_tree(copy);
    if (!flattened) {
      why = flattened.error().message();
      return std::nullopt;
    }
    quarn_cos::writer::WriteOptions options;
    options.id_seed = quarn_cos::writer::kDefaultIdSeed;
    auto written = quarn_cos::writer::write_full(copy, options);
    if (!written) {
      why = written.error().message();
      return std::nullopt;
    }
    return std::make_shared<const quarn_cos::Contents>(std::move(*written));
  } catch (...) {
    why = raster::panic_message(std::current_exception());
    return std::nullopt;
  }
}

void take(Interpreter& in, Opening& o, raster::SharedBytes bytes, std::vector<int> pages,
          raster::SharedBytes tail = nullptr) {
  in.fonts.clear(in.ctx);
  in.doc = std::exchange(o.doc, nullptr);
  in.page_map = o.placed;
  in.bytes = std::move(bytes);
  in.tail = std::move(tail);
  in.pages = std::move(pages);
  in.unchecked.assign(o.unchecked ? in.pages.size() : 0, 1);
}

// What the reading that found `found` pages among the interpreter's objects
// says of them.
std::string found_without_tree(const OurPages& ours, std::size_t found) {
  if (ours.document) {
    try {
      return quarn_cos::document::page_tree::found_among_objects(*ours.document, found);
    } catch (...) {
    }
  }
  return fmt::format("the page tree could not be read; {} {} found among the file's objects", found,
                     found == 1 ? "page was" : "pages were");
}

// Opens the interpreter over the file, or over our rewrite of it. The page
// list is always ours: the file's own is kept when the interpreter finds the
// same pages (same objects, and a root /Count that agrees); otherwise the
// interpreter reads our rewrite, whose tree holds exactly the pages we found.
bool open_document(Interpreter& in, const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                   bool lazy, std::optional<quarn_cos::document::Document>* parsed = nullptr,
                   const quarn_cos::document::Document* given = nullptr, const raster::SharedBytes& tail = nullptr) {
  if (tail && !tail->empty()) {
    // An update read after the file's bytes, with `given` the opening of
    // the file alone, whose page list the update leaves as it is
    // (update_keeps_pages). Only the opening that takes that list as it
    // stands reads the two apart; any other reads them joined, exactly as
    // it reads any file.
    if (given && !parsed && lazy) {
      OurPages ours = read_our_pages(bytes, given);
      if (ours.state == OurPages::State::Read) {
        Opening o = open_bytes(in.ctx, bytes, refuse_encrypted, ours, true, tail);
        if (!o.encrypted && o.placed && o.claimed == static_cast<int>(ours.nums.size()) &&
            ours.depth <= kInterpreterDepth) {
          take(in, o, bytes, std::move(ours.nums), tail);
          return true;
        }
        drop_doc_c(in.ctx, o.doc, o.placed);
      }
    }
    return open_document(in, raster::joined(bytes, tail), refuse_encrypted, error, lazy, parsed);
  }
  OurPages ours = read_our_pages(bytes, given);
  in.pages_repair = ours.repair;
  if (parsed) *parsed = ours.document;
  if (refuse_encrypted) {
    if (ours.state == OurPages::State::Encrypted) {
      error = kEncrypted;
      return false;
    }
    // Only a completed check may say that a file is not encrypted.
    if (ours.state == OurPages::State::Crashed) {
      error = "the check for encryption failed: " + ours.detail;
      return false;
    }
  }
  Opening original = open_bytes(in.ctx, bytes, refuse_encrypted, ours, lazy);
  if (original.encrypted) {
    drop_doc_c(in.ctx, original.doc, original.placed);
    error = kEncrypted;
    return false;
  }
  if (original.placed && original.claimed == static_cast<int>(ours.nums.size()) && ours.depth <= kInterpreterDepth) {
    take(in, original, bytes, std::move(ours.nums));
    return true;
  }

  if (original.doc && !original.placed && (ours.state != OurPages::State::Read || ours.nums.empty())) {
    // Our object layer cannot read the file, or finds no page in it, but
    // the interpreter opens it: its own objects are walked for the pages
    // they hold.
    quarn_platform::log::debug("quarn_render::interpreter", "pages read from the interpreter's objects: {}",
                               ours.state == OurPages::State::Read ? "no page tree" : ours.detail);
    std::vector<int> theirs;
    if (interpreter_pages(in.ctx, original.doc, theirs) && !theirs.empty() && place(in.ctx, original.doc, theirs)) {
      original.placed = true;
      // Pages our reading of the file did not find through its tree.
      if (ours.state == OurPages::State::Read) in.pages_repair = found_without_tree(ours, theirs.size());
      take(in, original, bytes, std::move(theirs));
      return true;
    }
  }

  std::string why;
  if (ours.state == OurPages::State::Read && (!ours.nums.empty() || ours.out_of_range)) {
    if (auto copy = repaired_copy(*ours.document, why)) {
      OurPages rewritten = read_our_pages(*copy);
      Opening repaired = open_bytes(in.ctx, *copy, refuse_encrypted, rewritten);
      if (repaired.placed && !rewritten.nums.empty()) {
        quarn_platform::log::debug("quarn_render::interpreter",
                                   "the interpreter reads our rewrite of the file ({} pages; it found {} in the file)",
                                   rewritten.nums.size(), original.doc ? original.claimed : -1);
        drop_doc_c(in.ctx, original.doc, original.placed);
        take(in, repaired, *copy, std::move(rewritten.nums));
        return true;
      }
      drop_doc_c(in.ctx, repaired.doc, repaired.placed);
      why = repaired.message.empty() ? "the interpreter found other pages in the rewritten file" : repaired.message;
    }
  }
  if (original.placed) {
    // The rewrite failed, but the interpreter holds every page we found.
    quarn_platform::log::debug("quarn_render::interpreter", "the file is read as it is: {}", why);
    take(in, original, bytes, std::move(ours.nums));
    return true;
  }
  if (original.doc && ours.state == OurPages::State::Read && ours.nums.empty() &&
      place(in.ctx, original.doc, ours.nums)) {
    // Our object layer reads the file and finds no page in it, nor does
    // the interpreter: a document without pages.
    original.placed = true;
    take(in, original, bytes, {});
    return true;
  }
  drop_doc_c(in.ctx, original.doc, 0);
  if (!original.message.empty()) error = original.message;
  else if (ours.state != OurPages::State::Read) error = ours.detail;
  else if (!why.empty()) error = "the page tree could not be read: " + why;
  else error = "the interpreter found other pages than the page tree holds";
  return false;
}

// Checks a page placed unread before its first use. A page the interpreter
// reads otherwise than our walk sends the document through the opening that
// reads every page first (and reads our rewrite when they disagree), so the
// pages shown are those an opening that checked them all would show.
// A view reads the parse's document and pages again after the parse was
// opened again. Under the document's lock.
void sync_view(Interpreter& in) {
  if (!in.parse || in.generation == in.sharing->generation) return;
  in.doc = in.parse->doc;
  in.pages = in.parse->pages;
  in.page_map = in.parse->page_map;
  in.bytes = in.parse->bytes;
  in.tail = in.parse->tail;
  in.generation = in.sharing->generation;
}

bool check_parse_page(Interpreter& in, std::size_t page);

// Pages are checked in the parse that owns the document, under its lock, so
// that every view sees one opening.
bool check_page(Interpreter& in, std::size_t page) {
  Interpreter& owner = in.parse ? *in.parse : in;
  std::lock_guard lock(in.sharing->document);
  const bool ok = check_parse_page(owner, page);
  sync_view(in);
  return ok;
}

bool check_parse_page(Interpreter& in, std::size_t page) {
  if (page >= in.unchecked.size() || !in.unchecked[page]) return true;
  if (check_page_c(in.ctx, in.doc, in.pages[page])) {
    in.unchecked[page] = 0;
    return true;
  }
  quarn_platform::log::debug("quarn_render::interpreter",
                             "page {} is read otherwise by the interpreter; every page is checked now", page + 1);
  // An update read apart from the file is joined to it: the opening that
  // checks every page reads one run of bytes.
  const raster::SharedBytes bytes = in.tail ? raster::joined(in.bytes, in.tail) : in.bytes;
  in.fonts.clear(in.ctx);
  drop_doc_c(in.ctx, in.doc, in.page_map ? 1 : 0);
  in.doc = nullptr;
  in.page_map = false;
  in.pages.clear();
  in.unchecked.clear();
  if (in.sharing) ++in.sharing->generation;
  std::string error;
  if (!open_document(in, bytes, in.refuse_encrypted, error, false)) {
    quarn_platform::log::warn("quarn_render::interpreter", "the document could not be opened again: {}", error);
    return false;
  }
  return page < in.pages.size();
}

}  // namespace

namespace {

extern "C" void lock_shared(void* user, int lock) { static_cast<Sharing*>(user)->locks[lock].lock(); }
extern "C" void unlock_shared(void* user, int lock) { static_cast<Sharing*>(user)->locks[lock].unlock(); }
// A view's locks: MuPDF's shared ones, but for its own glyph cache's.
extern "C" void lock_view(void* user, int lock) {
  auto* in = static_cast<Interpreter*>(user);
  (lock == FZ_LOCK_GLYPHCACHE ? in->glyph_lock : in->sharing->locks[lock]).lock();
}
extern "C" void unlock_view(void* user, int lock) {
  auto* in = static_cast<Interpreter*>(user);
  (lock == FZ_LOCK_GLYPHCACHE ? in->glyph_lock : in->sharing->locks[lock]).unlock();
}

// The call in progress on this thread: the hooks read its settings, the
// allocator its cancel flag.
struct Running {
  Interpreter& in;
  const InterpreterSettings* previous;
  Interpreter* previous_running;
  Running(Interpreter& i, const InterpreterSettings& settings)
      : in(i), previous(i.settings), previous_running(t_running) {
    in.settings = &settings;
    t_running = &in;
  }
  ~Running() {
    in.settings = previous;
    t_running = previous_running;
  }
  Running(const Running&) = delete;
  Running& operator=(const Running&) = delete;
};

// Takes the document's lock, giving up once the call is cancelled: a view
// waiting for another's long page must still stop when asked.
std::unique_lock<std::recursive_timed_mutex> hold(Interpreter& in, const InterpreterSettings* s) {
  std::unique_lock lock(in.sharing->document, std::defer_lock);
  while (!lock.try_lock_for(std::chrono::milliseconds(10)))
    if (cancelled(s)) return lock;
  return lock;
}

CallResult cancelled_result(const char* text) { return CallResult{false, false, true, text, {}, {}}; }

// Whether a page recorded under the lock may be drawn outside it: in a view
// while other views of the same parse may draw at the same time. Alone, the
// lock is held while the recording is drawn too: the document is then never
// opened again under the recording, and no page is checked ahead for that.
bool recorded(const Interpreter& in) { return in.parse && in.sharing->family->load() > 1; }


}  // namespace

std::uint32_t background_word(const std::array<float, 4>& bg) {
  const std::uint8_t px[4] = {static_cast<std::uint8_t>(std::lround(bg[0] * bg[3] * 255)),
                              static_cast<std::uint8_t>(std::lround(bg[1] * bg[3] * 255)),
                              static_cast<std::uint8_t>(std::lround(bg[2] * bg[3] * 255)),
                              static_cast<std::uint8_t>(std::lround(bg[3] * 255))};
  std::uint32_t word;
  std::memcpy(&word, px, sizeof word);
  return word;
}

void fill_raster(std::uint8_t* pixels, const DrawParams& params) {
  const std::size_t count = static_cast<std::size_t>(params.width) * params.height;
  const std::uint32_t word = background_word(params.background);
  std::uint8_t px[4];
  std::memcpy(px, &word, sizeof px);
  const std::size_t bytes = params.rgb ? 3 : 4;
  if (count == 0) return;
  // Paper of one grey level, white above all, is one byte throughout; other
  // paper is its first row copied down, each byte pattern a pixel at a time
  // only once.
  if (px[0] == px[1] && px[1] == px[2] && (params.rgb || px[2] == px[3])) {
    std::memset(pixels, px[0], count * bytes);
    return;
  }
  const std::size_t row = static_cast<std::size_t>(params.width) * bytes;
  for (std::size_t x = 0; x < params.width; ++x) std::memcpy(pixels + x * bytes, px, bytes);
  for (std::size_t y = 1; y < params.height; ++y) std::memcpy(pixels + y * row, pixels, row);
}

namespace {

// `locked`: the context takes real locks around its caches, as one that
// views clone must; a context no other is ever cloned from is used by one
// thread at a time and goes without them.
Interpreter* open_context(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                          std::optional<quarn_cos::document::Document>* parsed,
                          const quarn_cos::document::Document* given, bool locked,
                          const raster::SharedBytes& tail = nullptr, std::size_t store = 0) {
  if (!bytes) {
    error = "no bytes";
    return nullptr;
  }
  auto* in = new Interpreter();
  in->bytes = bytes;
  in->sharing = std::make_shared<Sharing>();
  in->sharing->callbacks = {in->sharing.get(), lock_shared, unlock_shared};
  in->alloc = {in, alloc_malloc, alloc_realloc, alloc_free};
  in->ctx = fz_new_context(&in->alloc, locked ? &in->sharing->callbacks : nullptr, store ? store : static_cast<std::size_t>(FZ_STORE_DEFAULT));
  if (!in->ctx) {
    delete in;
    error = "the page interpreter could not start";
    return nullptr;
  }
  fz_set_user_context(in->ctx, in);
  fz_set_warning_callback(in->ctx, warning_callback, in);
  fz_set_error_callback(in->ctx, error_callback, in);
  fz_install_load_system_font_funcs(in->ctx, nullptr, load_cjk_font, nullptr);
  in->refuse_encrypted = refuse_encrypted;
  if (!open_document(*in, bytes, refuse_encrypted, error, true, parsed, given, tail)) {
    close(in);
    return nullptr;
  }
  return in;
}

}  // namespace

Interpreter* open(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                  std::optional<quarn_cos::document::Document>* parsed, const quarn_cos::document::Document* given) {
  return open_context(bytes, refuse_encrypted, error, parsed, given, true);
}

Interpreter* open_alone(const raster::SharedBytes& bytes, bool refuse_encrypted, std::string& error,
                        const quarn_cos::document::Document* given, const raster::SharedBytes& tail,
                        std::shared_ptr<FontShare> fonts, std::size_t store) {
  Interpreter* in = open_context(bytes, refuse_encrypted, error, nullptr, given, false, tail, store);
  if (in) {
    in->alone = true;
    in->font_share = std::move(fonts);
  }
  return in;
}

std::shared_ptr<FontShare> share_fonts() { return std::make_shared<FontShare>(); }

Interpreter* open_view(const std::shared_ptr<Interpreter>& parse, std::string& error) {
  if (parse && parse->alone) {
    error = "the interpreter was opened for one thread alone";
    return nullptr;
  }
  if (!parse || !parse->ctx || !parse->sharing) {
    error = "no parsed document";
    return nullptr;
  }
  auto* in = new Interpreter();
  in->parse = parse;
  in->sharing = parse->sharing;
  {
    // The parse's context is only ever used under the document's lock.
    std::lock_guard lock(in->sharing->document);
    // Views that draw side by side record pages under the lock and draw
    // them outside it, so the document must never be opened again under
    // them: with a second view, every page placed unread is checked first.
    if (in->sharing->family->load() > 0)
      for (std::size_t page = 0; page < parse->unchecked.size(); ++page) check_parse_page(*parse, page);
    in->doc = parse->doc;
    in->bytes = parse->bytes;
    in->tail = parse->tail;
    in->pages = parse->pages;
    in->page_map = parse->page_map;
    in->generation = in->sharing->generation;
    in->ctx = fz_clone_context(parse->ctx);
  }
  if (!in->ctx) {
    delete in;
    error = "the page interpreter could not start another thread";
    return nullptr;
  }
  // The rendered glyphs are cached per view: in one cache, whose lock is
  // held while a glyph missing from it is rendered, the views drawing side
  // by side waited for one another's glyphs (seven views took 15 ms a page
  // where one takes 3). The store, fonts and colours stay shared.
  fz_drop_glyph_cache_context(in->ctx);
  in->ctx->glyph_cache = nullptr;
  in->ctx->locks = fz_locks_context{in, lock_view, unlock_view};
  fz_try(in->ctx) { fz_new_glyph_cache_context(in->ctx); }
  fz_catch(in->ctx) { in->ctx->glyph_cache = nullptr; }
  if (!in->ctx->glyph_cache) {
    fz_drop_context(in->ctx);
    delete in;
    error = "the page interpreter could not start another thread";
    return nullptr;
  }
  fz_set_user_context(in->ctx, in);
  fz_set_warning_callback(in->ctx, warning_callback, in);
  fz_set_error_callback(in->ctx, error_callback, in);
  in->sharing->views.fetch_add(1);
  in->sharing->family->fetch_add(1);
  return in;
}

Interpreter* open_sibling(const std::shared_ptr<Interpreter>& parse, std::string& error) {
  if (!parse || !parse->ctx || !parse->sharing || parse->parse || parse->alone) {
    error = "no parsed document";
    return nullptr;
  }
  raster::SharedBytes bytes;
  std::vector<int> pages;
  std::string repair;
  {
    // The parse reads every page it will ever read before another opening
    // is compared with it: a page check may open it again, otherwise.
    std::lock_guard lock(parse->sharing->document);
    for (std::size_t page = 0; page < parse->unchecked.size(); ++page) check_parse_page(*parse, page);
    bytes = parse->tail ? raster::joined(parse->bytes, parse->tail) : parse->bytes;
    pages = parse->pages;
    repair = parse->pages_repair;
  }
  Interpreter* in = open_context(bytes, parse->refuse_encrypted, error, nullptr, nullptr, true);
  if (!in) return nullptr;
  for (std::size_t page = 0; page < in->unchecked.size(); ++page) check_parse_page(*in, page);
  if (in->pages != pages) {
    close(in);
    error = "another opening of the file found other pages";
    return nullptr;
  }
  in->pages_repair = std::move(repair);
  in->sharing->family = parse->sharing->family;
  return in;
}

int views_of(const Interpreter& parse) { return parse.sharing ? parse.sharing->views.load() : 0; }

void close(Interpreter* in) {
  if (!in) return;
  close(std::exchange(in->own_text, nullptr));
  if (in->ctx) {
    in->fonts.clear(in->ctx);
    if (!in->parse) drop_doc_c(in->ctx, in->doc, in->page_map ? 1 : 0);
    fz_drop_context(in->ctx);
  }
  if (in->parse) {
    in->sharing->views.fetch_sub(1);
    in->sharing->family->fetch_sub(1);
  }
  delete in;
}

std::unique_lock<std::recursive_timed_mutex> hold_document(Interpreter& in) {
  return std::unique_lock(in.sharing->document);
}

std::size_t page_count(Interpreter& in) { return in.pages.size(); }

std::string pages_repair(const Interpreter& in) { return in.parse ? in.parse->pages_repair : in.pages_repair; }

bool page_group(Interpreter& in, std::size_t page) {
  if (page >= page_count(in)) return false;
  std::lock_guard lock(in.sharing->document);
  if (!check_page(in, page) || page >= page_count(in)) return false;
  fz_context* ctx = in.ctx;
  pdf_page* loaded = nullptr;
  fz_var(loaded);
  volatile bool group = false;
  fz_try(ctx) {
    loaded = load_page(ctx, &in, static_cast<int>(page));
    group = loaded && loaded->transparency;
  }
  fz_always(ctx) { fz_drop_page(ctx, loaded ? &loaded->super : nullptr); }
  fz_catch(ctx) { group = false; }
  return group;
}

float real_as_read(const char* text) { return fz_atof(text); }

bool placed_unread(const Interpreter& in, const raster::SharedBytes& bytes,
                   std::span<const quarn_cos::object::ObjRef> pages) {
  if (in.parse || in.tail || !in.doc || in.bytes != bytes || !in.pages_repair.empty() || in.doc->repair_attempted)
    return false;
  if (in.pages.size() != pages.size() || in.unchecked.size() != pages.size()) return false;
  for (std::size_t i = 0; i < pages.size(); ++i)
    if (!in.unchecked[i] || in.pages[i] < 0 || static_cast<std::uint32_t>(in.pages[i]) != pages[i].num) return false;
  return true;
}

bool page_geometry(Interpreter& in, std::size_t page, PageGeometry& out) {
  if (page >= page_count(in)) return false;
  std::lock_guard lock(in.sharing->document);
  if (!check_page(in, page) || page >= page_count(in)) return false;
  return geometry_c(&in, static_cast<int>(page), &out) != 0;
}

namespace {

// A device that only looks at a recording for what the interpreter paints
// otherwise onto paper without alpha: a group, a soft mask or a pattern
// tile is drawn aside and composited, and so are a translucent shading and
// an image that is translucent or masked. It stops the recording's run at
// the first.
struct Compositing {
  fz_device super;
  fz_cookie* cookie;
  bool found;
};

Compositing* compositing(fz_device* dev) { return reinterpret_cast<Compositing*>(dev); }
void composites(fz_device* dev) {
  compositing(dev)->found = true;
  compositing(dev)->cookie->abort = 1;
}
void look_shade(fz_context*, fz_device* dev, fz_shade*, fz_matrix, float alpha, fz_color_params) {
  if (alpha < 1.0f) composites(dev);
}
void look_image(fz_context*, fz_device* dev, fz_image* image, fz_matrix, float alpha, fz_color_params) {
  if (alpha < 1.0f || image->mask || image->use_colorkey || image->imagemask) composites(dev);
}
void look_image_mask(fz_context*, fz_device* dev, fz_image*, fz_matrix, fz_colorspace*, const float*, float alpha,
                     fz_color_params) {
  if (alpha < 1.0f) composites(dev);
}
void look_mask(fz_context*, fz_device* dev, fz_rect, int, fz_colorspace*, const float*, fz_color_params) {
  composites(dev);
}
void look_group(fz_context*, fz_device* dev, fz_rect, fz_colorspace*, int, int, int, float) { composites(dev); }
int look_tile(fz_context*, fz_device* dev, fz_rect, fz_rect, float, float, fz_matrix, int) {
  composites(dev);
  return 1;  // nothing of the tile's content to run
}

// Whether the recording draws the same colours into three bytes a pixel as
// into RGBA words; false too when it could not be looked through.
bool draws_alike_without_alpha(fz_context* ctx, fz_display_list* list) {
  fz_cookie cookie;
  std::memset(&cookie, 0, sizeof cookie);
  Compositing* dev = nullptr;
  fz_var(dev);
  volatile bool alike = false;
  fz_try(ctx) {
    dev = fz_new_derived_device(ctx, Compositing);
    dev->cookie = &cookie;
    dev->found = false;
    dev->super.fill_shade = look_shade;
    dev->super.fill_image = look_image;
    dev->super.fill_image_mask = look_image_mask;
    dev->super.begin_mask = look_mask;
    dev->super.begin_group = look_group;
    dev->super.begin_tile = look_tile;
    fz_run_display_list(ctx, list, &dev->super, fz_identity, fz_infinite_rect, &cookie);
    fz_close_device(ctx, &dev->super);
    alike = !dev->found;
  }
  fz_always(ctx) { fz_drop_device(ctx, dev ? &dev->super : nullptr); }
  fz_catch(ctx) { alike = false; }
  return alike;
}

CallResult out_of_memory_result() { return CallResult{false, true, false, "out of memory"}; }

// The shadings a page drawn once loaded, out of the cache: a mesh shading
// holds some 34 KB however few its colours, and a map of hundreds of them
// stayed in the cache of the view that drew it to the end of an export.
// Those the page's recording still holds go with it.
struct ForgetShadings {
  fz_context* ctx;
  std::vector<pdf_obj*> keys;
  ~ForgetShadings() {
    for (pdf_obj* key : keys) {
      fz_try(ctx) { pdf_remove_item(ctx, fz_drop_shade_imp, key); }
      fz_catch(ctx) {}
      pdf_drop_obj(ctx, key);
    }
  }
};

// draw_page and draw_page_opaque: `filled`, the first raster the caller
// gives is cleared to the background already.
CallResult draw_into(Interpreter& in, std::size_t page, const InterpreterSettings& settings, const DrawParams& given,
                     const RasterFor& raster, bool filled) {
  if (page >= page_count(in) || !check_page(in, page)) return CallResult{false, false, false, "the page does not exist"};
  CResult r;
  std::memset(&r, 0, sizeof r);
  ForgetShadings loaded{in.ctx, {}};
  PageBudget budget;
  init_budget(&budget, &settings);
  if (settings.pages_once) budget.shadings = &loaded.keys;
  Running running(in, settings);
  const int number = static_cast<int>(page);
  DrawParams params = given;
  // Every page is recorded and the recording drawn, alone or beside other
  // views: the interpreter's recording and its direct drawing differ at some
  // anti-aliased edges of strokes, so a page drawn directly when alone
  // looked otherwise than the same page drawn beside others.
  {
    fz_cookie cookie;
    std::memset(&cookie, 0, sizeof cookie);
    fz_display_list* list = nullptr;
    auto lock = hold(in, &settings);
    if (!lock.owns_lock()) return cancelled_result("rendering was cancelled");
    sync_view(in);
    if (page >= page_count(in)) return CallResult{false, false, false, "the page does not exist"};
    list = record_c(&in, number, &settings, &params, &budget, &cookie, &r);
    if (recorded(in)) lock.unlock();
    if (!list && (r.crashed || r.cancelled)) return to_result(r, budget);
    if (list) {
      params.rgb = given.rgb && draws_alike_without_alpha(in.ctx, list);
      std::uint8_t* pixels = raster(params.rgb);
      if (!pixels) {
        fz_drop_display_list(in.ctx, list);
        return out_of_memory_result();
      }
      if (!filled) fill_raster(pixels, params);
      fz_cookie drawing;
      std::memset(&drawing, 0, sizeof drawing);
      play_c(&in, list, &settings, &params, pixels, &drawing, &r);
      if (!r.ok || drawing.errors == 0) return to_result(r, budget);
      // An element failed while drawing, where a direct drawing tells
      // which one: the page is drawn again that way.
    }
    // A page whose work ran out, or that failed to draw, is drawn directly,
    // as it always was.
    // The recording read the content; the direct drawing reads it again
    // but decodes the images too, whose own ends and errors are none of the
    // content's. What the recording found is what the page tells.
    char stopped[kStopNote];
    std::memcpy(stopped, r.stopped, sizeof stopped);
    const int content_errors = r.content_errors;
    std::memset(&r, 0, sizeof r);
    std::memcpy(r.stopped, stopped, sizeof stopped);
    r.content_errors = content_errors;
    init_budget(&budget, &settings);
    if (settings.pages_once) budget.shadings = &loaded.keys;
  }
  params.rgb = false;
  std::uint8_t* pixels = raster(false);
  if (!pixels) return out_of_memory_result();
  fill_raster(pixels, params);
  auto lock = hold(in, &settings);
  if (!lock.owns_lock()) return cancelled_result("rendering was cancelled");
  sync_view(in);
  if (page >= page_count(in)) return CallResult{false, false, false, "the page does not exist"};
  draw_c(&in, number, &settings, &params, pixels, &budget, &r);
  return to_result(r, budget);
}

}  // namespace

CallResult draw_page(Interpreter& in, std::size_t page, const InterpreterSettings& settings, const DrawParams& params,
                     std::uint8_t* pixels) {
  DrawParams words = params;
  words.rgb = false;
  return draw_into(in, page, settings, words, [pixels](bool) { return pixels; }, true);
}

CallResult draw_page_opaque(Interpreter& in, std::size_t page, const InterpreterSettings& settings,
                            const DrawParams& params, const RasterFor& raster) {
  DrawParams opaque = params;
  opaque.rgb = true;
  return draw_into(in, page, settings, opaque, raster, false);
}

CallResult run_text(Interpreter& in, std::size_t page, const InterpreterSettings& settings, text::TextDevice& device) {
  if (page >= page_count(in) || !check_page(in, page)) return CallResult{false, false, false, "the page does not exist"};
  CResult r;
  std::memset(&r, 0, sizeof r);
  PageBudget budget;
  init_budget(&budget, &settings);
  // While other views share the parse, text is read from this view's own
  // interpreter, so that reading text never waits for their pages. Only
  // this view uses it, one call at a time, and nothing is cloned from it:
  // its caches need no locks (taken for every allocation, they cost the
  // text a twentieth of its time).
  if (in.parse && !in.own_text && recorded(in)) {
    std::string error;
    in.own_text = open_context(in.bytes, false, error, nullptr, nullptr, false);
    if (in.own_text && in.own_text->pages != in.pages) {
      close(std::exchange(in.own_text, nullptr));
      error = "it found other pages";
    }
    if (!in.own_text) quarn_platform::log::debug("quarn_render::interpreter", "text read from the shared parse: {}", error);
  }
  Interpreter& target = in.own_text ? *in.own_text : in;
  Running running(target, settings);
  auto lock = hold(target, &settings);
  if (!lock.owns_lock()) return cancelled_result("text extraction was cancelled");
  sync_view(target);
  if (page >= page_count(target)) return CallResult{false, false, false, "the page does not exist"};
  run_text_c(&target, static_cast<int>(page), &settings, &device, &budget, &r);
  return to_result(r, budget);
}

namespace testing {

RealNumber real_number(const char* text) { return {fz_atof(text), __real_fz_atof(text)}; }

GlyphsByName glyphs_by_name(const std::vector<std::uint8_t>& program, const std::vector<std::string>& names) {
  GlyphsByName out;
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return out;
  FT_Face face = nullptr;
  if (FT_New_Memory_Face(library, program.data(), static_cast<FT_Long>(program.size()), 0, &face) == 0) {
    for (const auto& name : names) {
      out.found.push_back(FT_Get_Name_Index(face, name.c_str()));
      out.own.push_back(__real_FT_Get_Name_Index(face, name.c_str()));
    }
    FT_Done_Face(face);
  }
  FT_Done_FreeType(library);
  return out;
}

PartsRead read_parts(const raster::Bytes& head, const raster::Bytes& tail, std::size_t first, std::int64_t offset,
                     int whence, std::size_t length) {
  PartsRead out;
  out.bytes.resize(length);
  fz_context* ctx = fz_new_context(nullptr, nullptr, FZ_STORE_DEFAULT);
  if (!ctx) return out;
  fz_stream* stm = nullptr;
  std::size_t got = 0;
  std::vector<std::uint8_t> skipped(first);
  fz_var(stm);
  fz_try(ctx) {
    stm = open_parts_c(ctx, head, tail);
    if (first > 0) fz_read(ctx, stm, skipped.data(), first);
    fz_seek(ctx, stm, offset, whence);
    got = fz_read(ctx, stm, out.bytes.data(), length);
    out.told = fz_tell(ctx, stm);
  }
  fz_always(ctx) { fz_drop_stream(ctx, stm); }
  fz_catch(ctx) { got = 0; }
  fz_drop_context(ctx);
  out.bytes.resize(got);
  return out;
}

}  // namespace testing

void empty_cache(Interpreter& in) {
  empty_c(&in);
  if (in.own_text) empty_c(in.own_text);
}

namespace {

// One context per thread for reading inline images, its memory capped: the
// image is decoded to find where its data ends, and the dictionary is the
// file's to choose.
constexpr std::size_t kInlineReadMemory = std::size_t(256) << 20;

struct InlineReadContext {
  std::size_t live = 0;
  fz_alloc_context alloc{};
  fz_context* ctx = nullptr;
  InlineReadContext();
  ~InlineReadContext() {
    if (ctx) fz_drop_context(ctx);
  }
};

extern "C" void* inline_malloc(void* user, size_t size) {
  auto* c = static_cast<InlineReadContext*>(user);
  if (size > kInlineReadMemory - std::min(c->live, kInlineReadMemory)) return nullptr;
  void* p = std::malloc(size);
  if (p) c->live += malloc_usable_size(p);
  return p;
}
extern "C" void* inline_realloc(void* user, void* old, size_t size) {
  auto* c = static_cast<InlineReadContext*>(user);
  const std::size_t had = old ? malloc_usable_size(old) : 0;
  if (size > had && size - had > kInlineReadMemory - std::min(c->live, kInlineReadMemory)) return nullptr;
  void* p = std::realloc(old, size);
  if (!p) return nullptr;
  c->live = c->live - std::min(c->live, had) + malloc_usable_size(p);
  return p;
}
extern "C" void inline_free(void* user, void* ptr) {
  if (!ptr) return;
  auto* c = static_cast<InlineReadContext*>(user);
  c->live -= std::min(c->live, malloc_usable_size(ptr));
  std::free(ptr);
}

InlineReadContext::InlineReadContext() {
  alloc = {this, inline_malloc, inline_realloc, inline_free};
  ctx = fz_new_context(&alloc, nullptr, std::size_t(1) << 20);
  // What it can't read is left to the other methods, not told.
  if (ctx) {
    fz_set_warning_callback(ctx, [](void*, const char*) {}, nullptr);
    fz_set_error_callback(ctx, [](void*, const char*) {}, nullptr);
  }
}

// The interpreter is given no document, so a reference would lead nowhere:
// such a dictionary is left to the other methods.
bool holds_reference(fz_context* ctx, pdf_obj* obj, int depth) {
  if (depth > 8) return true;
  if (pdf_is_indirect(ctx, obj)) return true;
  if (pdf_is_array(ctx, obj)) {
    for (int i = 0, n = pdf_array_len(ctx, obj); i < n; ++i)
      if (holds_reference(ctx, pdf_array_get(ctx, obj, i), depth + 1)) return true;
  } else if (pdf_is_dict(ctx, obj)) {
    for (int i = 0, n = pdf_dict_len(ctx, obj); i < n; ++i)
      if (holds_reference(ctx, pdf_dict_get_val(ctx, obj, i), depth + 1)) return true;
  }
  return false;
}

// C-style: nothing with a destructor lives across the calls that may longjmp.
bool read_inline_c(fz_context* ctx, const unsigned char* data, size_t size, quarn_content::ContentReaderAnswer* out) {
  fz_stream* stm = nullptr;
  pdf_obj* dict = nullptr;
  fz_image* image = nullptr;
  pdf_lexbuf lexbuf;
  bool ok = false;
  pdf_lexbuf_init(ctx, &lexbuf, PDF_LEXBUF_SMALL);
  fz_var(stm);
  fz_var(dict);
  fz_var(image);
  fz_var(ok);
  fz_try(ctx) {
    stm = fz_open_memory(ctx, data, size);
    if (pdf_lex(ctx, stm, &lexbuf) == PDF_TOK_KEYWORD && std::strcmp(lexbuf.scratch, "BI") == 0) {
      // The dictionary runs to the keyword ID, then one separator byte.
      dict = pdf_parse_dict(ctx, nullptr, stm, &lexbuf);
      if (!holds_reference(ctx, dict, 0)) {
        int ch = fz_read_byte(ctx, stm);
        if (ch == '\r' && fz_peek_byte(ctx, stm) == '\n') fz_read_byte(ctx, stm);
        if (ch != EOF) {
          out->data_start = static_cast<std::uint64_t>(fz_tell(ctx, stm));
          image = pdf_load_inline_image(ctx, nullptr, nullptr, dict, stm);
          out->data_end = static_cast<std::uint64_t>(fz_tell(ctx, stm));
          // EI followed by white space, a delimiter that starts the next
          // operand, or the end.
          for (ch = fz_read_byte(ctx, stm); ch != EOF;) {
            if (ch != 'E') {
              ch = fz_read_byte(ctx, stm);
              continue;
            }
            ch = fz_read_byte(ctx, stm);
            if (ch != 'I') continue;
            const int next = fz_peek_byte(ctx, stm);
            if (next == EOF || next <= 32 || next == '<' || next == '/') {
              out->consumed = static_cast<std::uint64_t>(fz_tell(ctx, stm));
              ok = true;
              break;
            }
            ch = fz_read_byte(ctx, stm);
          }
        }
      }
    }
  }
  fz_always(ctx) {
    fz_drop_image(ctx, image);
    pdf_drop_obj(ctx, dict);
    fz_drop_stream(ctx, stm);
    pdf_lexbuf_fin(ctx, &lexbuf);
  }
  fz_catch(ctx) { ok = false; }
  return ok;
}

}  // namespace

std::optional<quarn_content::ContentReaderAnswer> read_inline_image(std::span<const std::uint8_t> from_bi) {
  thread_local InlineReadContext reader;
  if (!reader.ctx) return std::nullopt;
  quarn_content::ContentReaderAnswer out;
  out.is_inline_image = true;
  if (!read_inline_c(reader.ctx, from_bi.data(), from_bi.size(), &out)) return std::nullopt;
  if (out.data_start > out.data_end || out.consumed > from_bi.size()) return std::nullopt;
  return out;
}

}  // namespace quarn_render::mupdf
