// The inspector's entry: the page interpreter gives version and page
// geometry, the structure view everything else, each pass under a guard.

#include "quarn_render/inspect/core.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <limits>
#include <variant>

#include <fmt/format.h>

#include "guarded.hpp"
#include "inspect/faults.hpp"
#include "inspect/page_boxes.hpp"
#include "inspect/text_util.hpp"
#include "mupdf/adapter.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/page_tree.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_render::inspect::detail {

namespace {

using Hook = std::shared_ptr<const std::function<void(std::string_view)>>;

std::mutex& fault_mutex() {
  static std::mutex m;
  return m;
}
Hook& fault_slot() {
  static Hook hook;
  return hook;
}

}  // namespace

void fault_stage(std::string_view name) {
  Hook hook;
  {
    std::lock_guard lock(fault_mutex());
    hook = fault_slot();
  }
  if (hook && *hook) (*hook)(name);
}

void set_fault_hook(std::function<void(std::string_view)> hook) {
  std::lock_guard lock(fault_mutex());
  fault_slot() = hook ? std::make_shared<const std::function<void(std::string_view)>>(std::move(hook)) : nullptr;
}

}  // namespace quarn_render::inspect::detail

namespace quarn_render::inspect::core {

namespace {

using detail::kLogTarget;

void stage(std::string_view name) { detail::fault_stage(name); }

constexpr const char* kNoPageTree = "no readable page tree or cross-reference data was found";
constexpr const char* kEncrypted = "encrypted documents are not supported in this fork";
// What the interpreter adapter says when it refuses an encrypted file.
constexpr std::string_view kAdapterEncrypted = "the document is encrypted";

OpenError unreadable(std::string detail) { return OpenError{OpenError::Kind::Unreadable, std::move(detail)}; }

// A crash while reading the page tree: the sentence logged, and the error
// the caller gets.
std::string page_tree_crashed(const std::string& what) {
  return "reading the page tree crashed: " + what;
}
OpenError page_tree_unreadable(const quarn_platform::Caught& caught) {
  return unreadable(fmt::format("the page tree could not be read: {}", caught.text));
}

// Only encryption is reported as such; a file the interpreter could not make
// sense of is unreadable, in words that say what is wrong with the file: an
// empty file is said to be empty; where our object layer reads the file but
// its page tree yields no page, what it could not read of the tree, naming
// the object and the byte (the interpreter's words, such as "invalid key in
// dict", name neither); a file in which no page tree or cross-reference data
// was found says so. The interpreter's own words stand only where nothing
// better is known.
OpenError open_failure(const std::string& error, std::size_t size, const quarn_cos::document::Document* ours) {
  if (error == kAdapterEncrypted) return OpenError{OpenError::Kind::Encrypted, kEncrypted};
  if (size == 0) return unreadable("the file is empty");
  if (ours) {
    const auto walk = quarn_model::page_refs(*ours);
    if (walk.pages.empty())
      for (const auto& gap : walk.gaps)
        if (gap.error) return unreadable(gap.message());
  }
  // "cannot tell in file" and its kin: the interpreter's repair lost its
  // place in a file that holds no object it could read.
  static constexpr std::string_view kStructural[] = {"xref",    "startxref",        "page tree",   "no objects found",
                                                     "trailer", "cannot find Root", "cannot tell", "cannot seek"};
  for (auto s : kStructural)
    if (error.find(s) != std::string::npos) return unreadable(kNoPageTree);
  return unreadable(error.empty() ? std::string(kNoPageTree) : error);
}

// The summary reads every number at single precision itself, so the view
// hands out reals as written rather than copying each object that holds one.
constexpr structure::Reals kReals = structure::Reals::AsWritten;

struct Closer {
  void operator()(mupdf::Interpreter* in) const { mupdf::close(in); }
};
using Opened = std::unique_ptr<mupdf::Interpreter, Closer>;

// With `parsed`, it receives the object layer's parse the interpreter's
// opening made of the bytes, so the structure is read without parsing the
// file again.
std::expected<Opened, OpenError> open_pages(const raster::SharedBytes& bytes,
                                            std::optional<quarn_cos::document::Document>* parsed = nullptr) {
  std::string error;
  auto opened = guarded(
      kLogTarget,
      [](const std::string& what) { return "the page interpreter crashed opening the document: " + what; },
      [&] {
        stage("open");
        return mupdf::open(bytes, true, error, parsed);
      });
  if (!opened) return std::unexpected(unreadable(fmt::format("the parser crashed: {}", opened.error().text)));
  mupdf::Interpreter* in = *opened;
  if (!in) {
    // A damaged encrypted file may fail in the interpreter before its
    // encryption is noticed; the object layer tells.
    auto doc = quarn_cos::document::Document::open_as(bytes, kStructureLimit);
    if (!doc && doc.error().kind() == quarn_cos::CosError::Kind::Encrypted)
      return std::unexpected(OpenError{OpenError::Kind::Encrypted, kEncrypted});
    return std::unexpected(open_failure(error, bytes->size(), doc ? &*doc : nullptr));
  }
  return Opened(in);
}

// The header's version as the object layer reads it; a file without a
// header is read as PDF 1.4 there.
std::string version_text(std::span<const std::uint8_t> b) {
  if (auto header = quarn_cos::document::find_header(b)) return std::move(header->version);
  return "1.4";
}

model::PageInfo page_info(std::size_t index, const mupdf::PageGeometry& g) {
  model::PageInfo p;
  p.label = std::to_string(index + 1);
  const float mx0 = static_cast<float>(g.media[0]), my0 = static_cast<float>(g.media[1]);
  const float mx1 = static_cast<float>(g.media[2]), my1 = static_cast<float>(g.media[3]);
  const float cx0 = static_cast<float>(g.crop[0]), cy0 = static_cast<float>(g.crop[1]);
  const float cx1 = static_cast<float>(g.crop[2]), cy1 = static_cast<float>(g.crop[3]);
  const float x0 = std::fmax(mx0, cx0), y0 = std::fmax(my0, cy0);
  const float x1 = std::fmax(x0, std::fmin(mx1, cx1)), y1 = std::fmax(y0, std::fmin(my1, cy1));
  p.bbox = {x0, y0, x1, y1};
  p.rotation = static_cast<std::uint16_t>(((g.quarter_turns % 4) + 4) % 4 * 90);
  float w = x1 - x0, h = y1 - y0;
  constexpr float kTiny = 0.000244140625f;
  const float unit = g.user_unit;
  if (!(std::fabs(w) > kTiny) || !(std::fabs(h) > kTiny)) {
    w = 595.2756f;
    h = 841.8898f;
  } else {
    // Each side at least one device unit once the user unit applies.
    float m = 1.0f / unit;
    if (std::isfinite(m) && unit * m < 1.0f) m = std::nextafter(m, std::numeric_limits<float>::infinity());
    w = std::fmax(w, m) * unit;
    h = std::fmax(h, m) * unit;
  }
  if (p.rotation == 90 || p.rotation == 270) std::swap(w, h);
  if (!std::isfinite(w) || !std::isfinite(h) || w < 1 || h < 1) w = 612, h = 792;
  p.size = {w, h};
  return p;
}

// A page's box, rotation and size as the object layer reads the page;
// false, with nothing changed, for a box of no area, which keeps the area
// the page is drawn over.
bool measure_page(const quarn_cos::document::Document& doc, const quarn_model::Page& page, model::PageInfo& out) {
  const quarn_model::Rect crop = page.crop(doc);
  const auto [w, h] = page.display_size(doc);
  const std::array<float, 2> size{static_cast<float>(w), static_cast<float>(h)};
  if (!(size[0] >= 1) || !(size[1] >= 1) || !std::isfinite(size[0]) || !std::isfinite(size[1])) return false;
  // A crop box that misses the media box clips the page to nothing; the
  // object layer shows the media box instead, and the summary measures it
  // as a whole reading does (an empty box is an A4 page).
  // Most pages have no crop box, and their boxes are not read again.
  const quarn_cos::object::Object* crop_entry = page.dict.get("CropBox");
  const auto asked = crop_entry ? quarn_model::rect(doc, crop_entry) : std::nullopt;
  const quarn_model::Rect media =
      asked ? quarn_model::rect(doc, page.dict.get("MediaBox")).value_or(quarn_model::kDefaultPageBox) : crop;
  if (asked && !(std::max(media.x0, asked->x0) < std::min(media.x1, asked->x1) &&
                 std::max(media.y0, asked->y0) < std::min(media.y1, asked->y1))) {
    mupdf::PageGeometry g;
    g.media = {media.x0, media.y0, media.x1, media.y1};
    g.crop = {asked->x0, asked->y0, asked->x1, asked->y1};
    g.user_unit = static_cast<float>(page.user_unit(doc));
    g.quarter_turns = page.rotation(doc) / 90;
    const model::PageInfo whole = page_info(0, g);
    out.bbox = whole.bbox;
    out.size = whole.size;
    out.rotation = whole.rotation;
    return true;
  }
  out.bbox = {static_cast<float>(crop.x0), static_cast<float>(crop.y0), static_cast<float>(crop.x1),
              static_cast<float>(crop.y1)};
  out.size = size;
  out.rotation = static_cast<std::uint16_t>(page.rotation(doc));
  return true;
}

// What measure_page gives a page, kept beside the list until every page
// is measured.
struct Measured {
  model::Rect4 bbox{};
  std::array<float, 2> size{};
  std::uint16_t rotation = 0;
  bool measured = false;
};

// The entries of a page's own dictionary that measuring reads.
constexpr std::string_view kMeasuredKeys[] = {"MediaBox", "CropBox", "Rotate", "UserUnit"};
// Pages a thread glances at a time; the threads; the batches after which
// the mapped file gives back its pages.
constexpr std::size_t kMeasureBatch = 512;
constexpr std::size_t kMeasureThreads = 4;
constexpr std::size_t kMeasureLetGo = 8;

// measure_from_objects for a tree the opening read as one node: each page
// of the opening's list is the walk's page, holding the root's inheritable
// entries where its own dictionary lacks them, so only the entries
// measuring reads are glanced at in each page's bytes instead of reading
// and copying every page whole (on a file of 50,000 pages that walk was
// most of opening it and a third of its memory). None where a glance
// cannot tell what the walk would read (a page that is a stream or that a
// glance cannot read alike, inherited data past the walk's budget): the
// walk then measures.
std::optional<std::optional<bool>> measure_as_opened(const quarn_cos::document::Document& doc,
                                                     std::vector<model::PageInfo>& pages) {
  auto opened = quarn_model::opened_root(doc);
  if (!opened) return std::nullopt;
  const std::span<const quarn_cos::object::ObjRef> refs = opened->pages;
  if (refs.size() != pages.size()) return std::optional<bool>();
  // The walk charges each page what it copies from the root and stops past
  // its budget, and so gives fewer pages; within the budget for every page
  // taking all of them, it gives them all.
  std::size_t each = 0;
  for (const char* key : quarn_model::kInheritable)
    if (const auto* value = opened->root.get(key))
      each = std::min(each + std::min(quarn_model::weight(*value, 0), quarn_model::kInheritBudget + 1),
                      quarn_model::kInheritBudget + 1);
  if (each > quarn_model::kInheritBudget || (each != 0 && refs.size() > quarn_model::kInheritBudget / each))
    return std::nullopt;
  std::vector<Measured> measured(refs.size());
  const std::size_t batches = (refs.size() + kMeasureBatch - 1) / kMeasureBatch;
  std::atomic<bool> unsure{false};
  std::atomic<std::size_t> done{0};
  const auto* source = doc.source.get();
  try {
    quarn_platform::thread::share_out(
        batches, batches > 1 ? kMeasureThreads : 1, "quarn-measure", [&](std::size_t batch) {
          if (unsure.load(std::memory_order_relaxed)) return;
          const std::size_t from = batch * kMeasureBatch, to = std::min(refs.size(), from + kMeasureBatch);
          for (std::size_t i = from; i < to; ++i) {
            auto glanced = quarn_cos::document::object_peek::glance_entries(doc, refs[i], kMeasuredKeys);
            if (!glanced) {
              unsure.store(true, std::memory_order_relaxed);
              break;
            }
            quarn_model::Page page{std::move(glanced->entries), refs[i]};
            for (const char* key : {"MediaBox", "CropBox", "Rotate"})
              if (!page.dict.contains(key))
                if (const auto* value = opened->root.get(key)) page.dict.set(key, *value);
            model::PageInfo info;
            if (measure_page(doc, page, info)) measured[i] = {info.bbox, info.size, info.rotation, true};
          }
          if (done.fetch_add(1, std::memory_order_relaxed) % kMeasureLetGo == kMeasureLetGo - 1 && source != nullptr)
            source->let_go();
        });
  } catch (...) {
    return std::nullopt;
  }
  if (unsure.load()) return std::nullopt;
  bool all = true;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    if (!measured[i].measured) {
      all = false;
      continue;
    }
    pages[i].bbox = measured[i].bbox;
    pages[i].size = measured[i].size;
    pages[i].rotation = measured[i].rotation;
  }
  return all;
}

// The pages measured as the object layer reads them, in place of the
// interpreter's, when its walk gives as many pages as the interpreter
// shows: the summary then says what every other reader of the object layer
// says. The answer is whether every page was measured (see measure_page);
// none, with nothing changed, when the walk gives another count.
std::optional<bool> measure_from_objects(const quarn_cos::document::Document& doc, std::vector<model::PageInfo>& pages) {
  if (auto glanced = measure_as_opened(doc, pages)) return *glanced;
  std::vector<quarn_model::Page> found;
  found.reserve(pages.size());
  quarn_model::PageTree walk(doc);
  while (auto page = walk.next()) {
    if (found.size() == pages.size()) return std::nullopt;
    // Only what measuring reads is kept of each page.
    quarn_model::Page kept;
    kept.id = page->id;
    for (const char* key : {"MediaBox", "CropBox", "Rotate", "UserUnit"})
      if (const auto* value = page->dict.get(key)) kept.dict.set(key, *value);
    found.push_back(std::move(kept));
  }
  if (found.size() != pages.size()) return std::nullopt;
  bool all = true;
  for (std::size_t i = 0; i < pages.size(); ++i) all = measure_page(doc, found[i], pages[i]) && all;
  return all;
}

// The first page as the object layer reads it, when its list holds as many
// pages as the interpreter shows.
void measure_first_from_objects(const quarn_cos::document::Document& doc, std::size_t count, model::PageInfo& first) {
  if (quarn_model::page_refs(doc).pages.size() != count) return;
  if (auto page = quarn_model::first_page(doc)) (void)measure_page(doc, *page, first);
}

struct Failed {
  std::string text;
};
struct Crashed {
  std::string text;
};
using PassOutcome = std::variant<DocInfo, Failed, Crashed>;

// A reading's view of the objects and the inspector over it, held together
// so that a caller may keep them past the reading.
struct Held {
  std::unique_ptr<structure::LazyStructure> view;
  std::optional<Inspector> inspector;
};

struct Structured {
  PassOutcome outcome;
  // The object layer's parse the summary was read from.
  std::optional<quarn_cos::document::Document> document;
  // The view and inspector the outcome was read with, when the scope keeps
  // them.
  std::shared_ptr<const void> objects;
  // What a first reading that crashed before the one that gave the outcome
  // threw.
  std::optional<std::string> retried;
};

// The summary being read. It holds the caller's page list while it is read
// instead of a copy (on a large file the list is the biggest thing the
// summary holds), and gives the list back, as it came, when the reading
// gives no summary: a route that failed or threw leaves the next route, or
// the caller's summary without structure, the pages unchanged.
class Draft {
 public:
  explicit Draft(std::vector<model::PageInfo>& pages) : pages_(pages) {}
  DocInfo& start() {
    give_back();
    info_ = DocInfo{};
    info_.pages = std::move(pages_);
    taken_ = true;
    return info_;
  }
  DocInfo finish() {
    taken_ = false;
    return std::move(info_);
  }
  // Reading only ever writes the pages' labels, and every list comes in
  // with each page labelled by its number.
  void give_back() {
    if (!taken_) return;
    taken_ = false;
    pages_ = std::move(info_.pages);
    for (std::size_t i = 0; i < pages_.size(); ++i) pages_[i].label = std::to_string(i + 1);
    info_ = DocInfo{};
  }

 private:
  std::vector<model::PageInfo>& pages_;
  DocInfo info_;
  bool taken_ = false;
};

// The object layer's parse of the bytes: the one given, read under the
// inspector's stream limit, or a new one.
std::expected<quarn_cos::document::Document, quarn_cos::CosError> open_structure(
    const raster::SharedBytes& bytes, const std::optional<quarn_cos::document::Document>& parsed) {
  if (!parsed) return quarn_cos::document::Document::open_as(bytes, kStructureLimit);
  quarn_cos::document::Document doc = *parsed;
  doc.stream_limit = kStructureLimit;
  return doc;
}

Structured structure_pass(const raster::SharedBytes& bytes, std::vector<model::PageInfo>& pages,
                          const Scope& scope, std::optional<quarn_cos::document::Document> parsed) {
  Structured out;
  Draft draft(pages);
  std::optional<quarn_cos::document::Document> opened;
  // Object-layer route: only for files that needed no repair, and whose
  // page tree agrees with the interpreter's page count.
  auto first = guarded(
      kLogTarget,
      [](const std::string& what) {
        return "reading the document structure crashed, reading it again: " + what;
      },
      [&] {
        auto doc = open_structure(bytes, parsed);
        if (doc) {
          opened = *doc;
          if (!doc->repairs || doc->repairs->empty()) {
            if (auto view = structure::LazyStructure::over(std::move(*doc), kReals)) {
              auto held = std::make_shared<Held>();
              held->view = std::move(*view);
              Inspector& inspector = held->inspector.emplace(*held->view);
              if (inspector.distinct_pages() == pages.size()) {
                DocInfo& s = draft.start();
                stage("structure");
                inspector.fill(s, scope);
                if (!held->view->failed()) {
                  out.outcome = draft.finish();
                  out.document = std::move(opened);
                  if (scope.keep_objects) out.objects = std::move(held);
                  return true;
                }
                draft.give_back();
              }
            }
          }
        }
        return false;
      });
  if (first && *first) return out;
  draft.give_back();
  if (!first) {
    out.retried = first.error().text;
    opened.reset();
    // A reading that crashed may have left the shared caches half filled.
    parsed.reset();
  }
  // General route: the same object layer, repaired documents accepted and
  // objects that fail to load simply missing.
  auto general = guarded(
      kLogTarget,
      [](const std::string& what) {
        return "reading the document structure crashed and was skipped: " + what;
      },
      [&] {
        if (!opened) {
          auto doc = open_structure(bytes, parsed);
          if (!doc) {
            out.outcome = Failed{doc.error().message()};
            return;
          }
          opened = std::move(*doc);
        }
        out.document = opened;
        auto view = structure::LazyStructure::over(std::move(*opened), kReals);
        if (!view) {
          out.outcome = Failed{view.error().message()};
          return;
        }
        auto held = std::make_shared<Held>();
        held->view = std::move(*view);
        Inspector& inspector = held->inspector.emplace(*held->view);
        DocInfo& s = draft.start();
        stage("structure");
        inspector.fill(s, scope);
        // A file whose page tree had to be mended on opening is summarised
        // as mended, and the summary says what was changed.
        if (out.document && out.document->repairs) {
          for (const auto& note : *out.document->repairs)
            if (quarn_cos::document::page_tree::changes_pages(note))
              s.warnings.push_back(fmt::format("The file was repaired: {}.", note));
        }
        out.outcome = draft.finish();
        if (scope.keep_objects) out.objects = std::move(held);
      });
  if (!general) {
    draft.give_back();
    out.outcome = Crashed{general.error().text};
  }
  return out;
}

// The summary from the pages' reading (`first`: version, size and pages)
// and the structure pass over the same bytes.
std::expected<Inspection, OpenError> summarised(const raster::SharedBytes& bytes, DocInfo first,
                                                std::vector<std::string> open_warnings, const Scope& scope,
                                                std::optional<quarn_cos::document::Document> parsed) {
  Inspection result;
  auto structured = structure_pass(bytes, first.pages, scope, std::move(parsed));
  if (auto* s = std::get_if<DocInfo>(&structured.outcome)) {
    result.info = std::move(*s);
    result.info.version = first.version;
    result.info.file_size = first.file_size;
  } else if (auto* f = std::get_if<Failed>(&structured.outcome)) {
    result.info = std::move(first);
    result.info.warnings.push_back(
        fmt::format("Some document structure (bookmarks, comments, fields) could not be read: {}", f->text));
  } else {
    result.info = std::move(first);
    result.info.warnings.push_back(fmt::format("Document structure inspection crashed and was skipped: {}",
                                               std::get<Crashed>(structured.outcome).text));
  }
  // A first reading that crashed is reported unless the second crashed too,
  // whose warning already says the structure was skipped.
  if (structured.retried && !std::holds_alternative<Crashed>(structured.outcome))
    result.info.warnings.push_back(
        fmt::format("Document structure inspection crashed once and was read again: {}", *structured.retried));
  result.info.warnings.insert(result.info.warnings.begin(), std::make_move_iterator(open_warnings.begin()),
                              std::make_move_iterator(open_warnings.end()));
  // Objects read, for the pages or the summary, with a value left out.
  if (structured.document)
    for (const auto& note : structured.document->values_left_out())
      result.info.warnings.push_back(fmt::format("The file was repaired: {}.", note));
  if (result.info.pages.empty()) return std::unexpected(unreadable("the document has no pages"));
  result.document = std::move(structured.document);
  result.objects = std::move(structured.objects);
  return result;
}

}  // namespace

std::expected<DocInfo, OpenError> inspect(const raster::SharedBytes& bytes) {
  auto inspected = inspect_scoped(bytes, Scope{});
  if (!inspected) return std::unexpected(inspected.error());
  return std::move(inspected->info);
}

std::expected<Inspection, OpenError> inspect_scoped(const raster::SharedBytes& bytes_in, const Scope& scope) {
  const raster::SharedBytes bytes = bytes_in ? bytes_in : std::make_shared<const quarn_cos::Contents>();
  std::optional<quarn_cos::document::Document> parsed;
  auto opened = open_pages(bytes, &parsed);
  if (!opened) return std::unexpected(opened.error());

  DocInfo first;
  first.version = version_text(*bytes);
  first.file_size = bytes->size();
  // Pages whose boxes the interpreter could not read are shown at the
  // default size, and said so.
  std::size_t unmeasured = 0, first_unmeasured = 0;
  std::vector<std::string> open_warnings;
  // Pages found without the file's tree are summarised as a repair.
  if (auto repair = mupdf::pages_repair(**opened); !repair.empty())
    open_warnings.push_back(fmt::format("The file was repaired: {}.", repair));
  // Set when the object layer reads every page but some have no area.
  bool by_objects = false;
  auto measured = guarded(kLogTarget, page_tree_crashed, [&] {
    stage("pages");
    const std::size_t count = mupdf::page_count(**opened);
    // Measured by the object layer when it reads every page.
    if (scope.page_geometry && parsed && count > 0) {
      std::vector<model::PageInfo> pages(count);
      for (std::size_t i = 0; i < count; ++i) pages[i].label = std::to_string(i + 1);
      const auto all = measure_from_objects(*parsed, pages);
      if (all && *all) {
        opened->reset();
        first.pages = std::move(pages);
        return;
      }
      by_objects = all.has_value();
    }
    // The pages the interpreter placed unread from our walk are measured
    // from the object layer where it reads them as the interpreter would:
    // its own measuring reads every page object again and then frees it.
    if (scope.page_geometry && parsed && count > 0 && (!parsed->repairs || parsed->repairs->empty())) {
      const quarn_model::PageRefs walk = quarn_model::page_refs(*parsed);
      if (mupdf::placed_unread(**opened, bytes, walk.pages)) {
        if (auto boxes = detail::page_boxes(*parsed, walk.pages)) {
          opened->reset();
          first.pages.reserve(count);
          for (std::size_t i = 0; i < count; ++i) first.pages.push_back(page_info(i, (*boxes)[i]));
          return;
        }
      }
    }
    // With only the first page measured, the interpreter is closed before
    // the list of the other pages is made beside it.
    const std::size_t measure = scope.page_geometry ? count : std::min<std::size_t>(count, 1);
    if (measure == count) first.pages.reserve(count);
    for (std::size_t i = 0; i < measure; ++i) {
      mupdf::PageGeometry g;
      if (!mupdf::page_geometry(**opened, i, g)) {
        g = mupdf::PageGeometry{};
        if (unmeasured++ == 0) first_unmeasured = i + 1;
      }
      first.pages.push_back(page_info(i, g));
    }
    // The first page's size is the object layer's whenever the others are
    // left unmeasured, a one-page file's too.
    if (!scope.page_geometry && parsed && measure > 0) measure_first_from_objects(*parsed, count, first.pages[0]);
    if (measure < count) {
      opened->reset();
      // The other pages made in place at once, each labelled by its number.
      first.pages.resize(count);
      char digits[24];
      for (std::size_t i = measure; i < count; ++i) {
        const char* const end = std::to_chars(digits, digits + sizeof digits, i + 1).ptr;
        first.pages[i].label.assign(digits, static_cast<std::size_t>(end - digits));
      }
    }
  });
  if (!measured) return std::unexpected(page_tree_unreadable(measured.error()));
  opened->reset();
  // A page of no area is measured by the interpreter, the others as above.
  if (by_objects && unmeasured == 0) {
    auto from_objects = guarded(kLogTarget, page_tree_crashed, [&] { (void)measure_from_objects(*parsed, first.pages); });
    if (!from_objects) return std::unexpected(page_tree_unreadable(from_objects.error()));
  }
  if (unmeasured > 0) {
    std::string size_warning = unmeasured == 1
                       ? fmt::format("The page box of page {} could not be read; the page is shown at the default size.",
                                     first_unmeasured)
                       : fmt::format("The page boxes of {} pages, from page {} on, could not be read; those pages are "
                                     "shown at the default size.",
                                     unmeasured, first_unmeasured);
    quarn_platform::log::warn(kLogTarget, "{}", size_warning);
    open_warnings.insert(open_warnings.begin(), std::move(size_warning));
  }
  return summarised(bytes, std::move(first), std::move(open_warnings), scope, std::move(parsed));
}

std::expected<Inspection, OpenError> inspect_with_pages(const raster::SharedBytes& bytes_in,
                                                        std::vector<model::PageInfo> pages, const Scope& scope) {
  const raster::SharedBytes bytes = bytes_in ? bytes_in : std::make_shared<const quarn_cos::Contents>();
  DocInfo first;
  first.version = version_text(*bytes);
  first.file_size = bytes->size();
  // Labels are the structure's to give, as on a first reading.
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i].label = std::to_string(i + 1);
  first.pages = std::move(pages);
  return summarised(bytes, std::move(first), {}, scope, std::nullopt);
}

std::expected<std::uint64_t, OpenError> page_count(const raster::SharedBytes& bytes_in,
                                                   std::optional<quarn_cos::document::Document>* parsed) {
  const raster::SharedBytes bytes = bytes_in ? bytes_in : std::make_shared<const quarn_cos::Contents>();
  auto opened = open_pages(bytes, parsed);
  if (!opened) return std::unexpected(opened.error());
  auto counted = guarded(kLogTarget, page_tree_crashed, [&]() -> std::uint64_t {
    stage("pages");
    return mupdf::page_count(**opened);
  });
  if (!counted) return std::unexpected(page_tree_unreadable(counted.error()));
  const std::uint64_t count = *counted;
  if (count == 0) return std::unexpected(unreadable("the document has no pages"));
  return count;
}

std::vector<std::string> repair_warnings(const raster::SharedBytes& bytes, const quarn_cos::document::Document& document,
                                         std::optional<std::uint64_t> pages) {
  namespace page_tree = quarn_cos::document::page_tree;
  std::vector<std::string> out;
  const auto said = [&](const std::string& note) {
    std::string line = fmt::format("The file was repaired: {}.", note);
    if (std::find(out.begin(), out.end(), line) == out.end()) out.push_back(std::move(line));
  };
  if (document.repairs)
    for (const auto& note : *document.repairs)
      if (page_tree::changes_pages(note) || page_tree::drops_value(note)) said(note);
  for (const auto& note : document.values_left_out()) said(note);
  // Pages found without a tree: only a damaged file is counted again.
  if (document.pages_as_opened() == nullptr &&
      (!page_tree::tree_root_readable(document) || quarn_model::page_refs(document).among_objects)) {
    if (!pages)
      if (auto counted = page_count(bytes)) pages = *counted;
    if (pages && *pages > 0) said(page_tree::found_among_objects(document, static_cast<std::size_t>(*pages)));
  }
  return out;
}

std::expected<void, OpenError> check_pages(const raster::SharedBytes& bytes, std::uint64_t expected) {
  auto opened = open_pages(bytes);
  if (!opened) return std::unexpected(opened.error());
  const std::uint64_t found = mupdf::page_count(**opened);
  if (found == expected) return {};
  return std::unexpected(unreadable(fmt::format("the edit changed the page count from {} to {}", expected, found)));
}

std::string pretty_date(std::string_view text) {
  std::string_view s = text;
  while (s.substr(0, 2) == "D:") s.remove_prefix(2);
  if (s.size() >= 12 && (s.size() == 12 || (static_cast<unsigned char>(s[12]) & 0xC0) != 0x80) &&
      std::all_of(s.begin(), s.begin() + 12, [](char c) { return c >= '0' && c <= '9'; }))
    return fmt::format("{}-{}-{} {}:{}", s.substr(0, 4), s.substr(4, 2), s.substr(6, 2), s.substr(8, 2),
                       s.substr(10, 2));
  return std::string(text);
}

std::optional<std::string> trimmed_text(const Object& object) {
  if (auto n = object.as_name()) return detail::trim_nul_and_space(detail::utf8_lossy(*n));
  if (auto s = object.as_string()) return detail::trim_nul_and_space(navigation::text_string(s->bytes));
  return std::nullopt;
}

std::optional<std::string> spend(std::uint64_t& budget, std::string_view bytes) {
  const std::uint64_t stored = bytes.size();
  if (budget < stored) return std::nullopt;
  std::string text = detail::utf8_lossy(bytes);
  if (text.size() > budget) {
    budget -= std::min(budget, stored);
    return std::nullopt;
  }
  budget -= std::min<std::uint64_t>(budget, std::max<std::uint64_t>(stored, text.size()));
  return text;
}

// ---- Inspector ----

Inspector::Inspector(const structure::Structure& structure) : structure_(structure) {
  pages_ = structure_.page_ids();
  page_index_.reserve(pages_.size());
  bool ascending = true;
  for (std::size_t i = 0; i < pages_.size(); ++i) {
    ascending = ascending && (i == 0 || pages_[i - 1] < pages_[i]);
    page_index_.emplace_back(pages_[i], i);
  }
  // Pages are mostly numbered in the order they are listed, which leaves
  // nothing to sort; a page listed again keeps its last place.
  if (!ascending) {
    std::stable_sort(page_index_.begin(), page_index_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::size_t kept = 0;
    for (std::size_t i = 0; i < page_index_.size(); ++i) {
      if (i + 1 < page_index_.size() && page_index_[i + 1].first == page_index_[i].first) continue;
      page_index_[kept++] = page_index_[i];
    }
    page_index_.resize(kept);
  }
  auto cat = structure_.catalog();
  if (!cat) return;
  const Dict* names = dict_entry(**cat, "Names");
  if (!names) return;
  const Object* dests_entry = names->get("Dests");
  if (!dests_entry) return;
  navigation::NameTreeSeen seen;
  const Dict* dests = name_tree_node(*dests_entry, seen);
  if (!dests) return;
  name_tree_raw(*dests, seen, 0, named_dests_);
}

std::optional<std::size_t> Inspector::page_index(ObjRef id) const {
  auto it = std::lower_bound(page_index_.begin(), page_index_.end(), id,
                             [](const auto& entry, ObjRef key) { return entry.first < key; });
  if (it == page_index_.end() || it->first != id) return std::nullopt;
  return it->second;
}

const Object& Inspector::resolve(const Object& object) const {
  if (!object.is_ref()) return object;
  auto r = structure_.dereference(object);
  return r ? *r->object : object;
}

const Dict* Inspector::dict(const Object& object) const { return resolve(object).dict_or_stream_dict(); }

const Dict* Inspector::dict_entry(const Dict& d, std::string_view key) const {
  const Object* v = d.get(key);
  return v ? dict(*v) : nullptr;
}

std::optional<std::string> Inspector::name(const Dict& d, std::string_view key) const {
  const Object* v = d.get(key);
  if (!v) return std::nullopt;
  if (auto n = resolve(*v).as_name()) return detail::utf8_lossy(*n);
  return std::nullopt;
}

std::optional<std::string> Inspector::text(const Dict& d, std::string_view key) const {
  const Object* v = d.get(key);
  if (!v) return std::nullopt;
  const Object& o = resolve(*v);
  // Text typed on the page keeps its own spacing and line breaks.
  if (key == "Contents" && d.name("Subtype") == "FreeText" && d.name("IT") == "FreeTextTypeWriter") {
    std::optional<std::string> raw;
    if (auto n = o.as_name()) raw = detail::utf8_lossy(*n);
    else if (auto s = o.as_string()) raw = navigation::text_string(s->bytes);
    if (!raw) return std::nullopt;
    std::string t = detail::trim_nul(*raw);
    if (detail::all_space(t)) return std::nullopt;
    return t;
  }
  auto t = trimmed_text(o);
  if (!t || t->empty()) return std::nullopt;
  return t;
}

std::optional<std::string> Inspector::budgeted_text(const Dict& d, std::string_view key,
                                                    std::uint64_t& budget) const {
  const Object* v = d.get(key);
  if (!v) return std::nullopt;
  const Object& o = resolve(*v);
  std::uint64_t raw;
  if (auto n = o.as_name()) raw = n->size();
  else if (auto s = o.as_string()) raw = s->bytes.size();
  else return std::nullopt;
  if (raw > budget) return std::nullopt;
  auto t = trimmed_text(o);
  if (t->size() > budget) {
    budget -= std::min(budget, raw);
    return std::nullopt;
  }
  budget -= std::min<std::uint64_t>(budget, std::max<std::uint64_t>(raw, t->size()));
  if (t->empty()) return std::nullopt;
  return t;
}

void Inspector::fill(DocInfo& info, const Scope& scope) {
  read_info(info);
  auto cat = structure_.catalog();
  if (!cat) return;
  const Dict& catalog = **cat;
  if (const Dict* mark = dict_entry(catalog, "MarkInfo"))
    if (const Object* m = mark->get("Marked")) info.tagged = resolve(*m).as_bool().value_or(false);
  read_page_labels(catalog, info);
  read_outline(catalog, info);
  std::uint64_t budget = kTextBudget;
  annotations(info, budget);
  read_transitions(info);
  read_fields(catalog, info);
  read_xfa(catalog, info);
  read_layers(catalog, info);
  if (scope.fonts) read_fonts(info);
  read_embedded_files(catalog, info, budget);
  read_open_action(catalog, info);
}

namespace testing {
void set_fault_hook(std::function<void(std::string_view stage)> hook) { detail::set_fault_hook(std::move(hook)); }
}  // namespace testing

}  // namespace quarn_render::inspect::core
