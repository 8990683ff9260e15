// Settings, jobs, the per-page pipeline and applying recognised pages.
#include "quarn_engine/ocr.hpp"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "document_access.hpp"
#include "font_plan.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_ocr/preprocess.hpp"
#include "quarn_ocr/runtime.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::ocr {

using quarn_render::inspect::model::PageInfo;
using quarn_render::raster::PageRenderer;
using quarn_render::raster::RenderRequest;
using quarn_render::raster::RequestKind;

namespace {

// A word under this confidence is a suspect, whatever the run's threshold.
constexpr float kSuspectBelow = 70;

std::size_t revision_count(const document::Document& doc) {
  const auto& editor = DocumentAccess::editor(doc);
  if (!editor) return 0;
  auto ends = doc.revision_ends();
  return ends ? ends->size() : 0;
}

}  // namespace

// The job's guard is taken by the session, outside this module's namespace.
OcrGuard guard_of(const document::Document& doc) {
  return OcrGuard{doc.current_bytes(), doc.id(), doc.info().pages.size(), revision_count(doc)};
}

namespace {

OcrPage error_page(std::size_t page, std::string message) {
  OcrPage p;
  p.page = page;
  p.error = std::move(message);
  return p;
}

// A point of the displayed page (points, origin top left) in user space.
quarn_geom::Point view_to_user(const PageInfo& info, double vx, double vy) {
  double u = vx / std::max(double(info.size[0]), 0.001), v = vy / std::max(double(info.size[1]), 0.001);
  double uu = u, vv = v;
  switch (info.rotation) {
    case 90: uu = v, vv = 1 - u; break;
    case 180: uu = 1 - u, vv = 1 - v; break;
    case 270: uu = 1 - v, vv = u; break;
    default: break;
  }
  const auto& b = info.bbox;
  return {b[0] + uu * (double(b[2]) - b[0]), b[3] - vv * (double(b[3]) - b[1])};
}

}  // namespace

OutputMode parse_output_mode(std::string_view text) {
  std::string t = quarn_platform::ascii::lower(text);
  const auto first = t.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string::npos) return OutputMode::Searchable;
  t = t.substr(first, t.find_last_not_of(" \t\r\n\f\v") - first + 1);
  for (const char* e : {"editable", "editabletext", "editable-text", "editable_text"})
    if (t == e) return OutputMode::Editable;
  return OutputMode::Searchable;
}

std::optional<float> OcrPage::mean_confidence() const {
  double sum = 0;
  std::size_t n = 0;
  for (const auto& w : words)
    if (w.confidence) sum += *w.confidence, ++n;
  if (n == 0) return std::nullopt;
  return static_cast<float>(sum / double(n));
}

std::vector<std::size_t> OcrPage::suspects() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i].confidence && !(*words[i].confidence >= kSuspectBelow)) out.push_back(i);
  return out;
}

std::string OcrPage::text() const {
  std::string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += ' ';
    out += words[i].text;
  }
  return out;
}

float OcrJob::render_scale(std::size_t page) const {
  const float B = std::clamp(settings.dpi, 72.0f, 600.0f) / 72.0f;
  if (page >= scans.size() || !scans[page].has_image) return B;
  float L = 1;
  if (page < page_info.size())
    L = std::min(1.0f, 842.0f / std::max({page_info[page].size[0], page_info[page].size[1], 0.001f}));
  const float C = B * L;
  const float K = std::clamp(settings.upscale, 1.0f, 4.0f);
  const float M = settings.lift_low_res_scans ? std::min(B, 2.0f) : L;
  const float image = scans[page].image_scale;
  const float S = std::clamp(std::isnan(image) ? M : std::max(image, M), L, std::max(L, C));
  return std::clamp(K * S, L, std::max(C * K, L));
}

std::optional<std::array<std::uint32_t, 4>> clamp_region(const std::array<float, 4>& r, std::uint32_t width,
                                                         std::uint32_t height) {
  for (float v : r)
    if (!std::isfinite(v)) return std::nullopt;
  const auto cl = [](double v, std::uint32_t hi) {
    return static_cast<std::uint32_t>(std::clamp(v, 0.0, double(hi)));
  };
  const std::uint32_t left = cl(std::floor(r[0]), width), right = cl(std::ceil(r[2]), width);
  if (!(left < right)) return std::nullopt;
  const std::uint32_t top = cl(std::floor(r[1]), height), bottom = cl(std::ceil(r[3]), height);
  if (!(top < bottom)) return std::nullopt;
  return std::array{left, top, right, bottom};
}

float covered(const std::array<float, 4>& r, std::span<const std::array<float, 4>> boxes) {
  const float area = std::max(0.0f, r[2] - r[0]) * std::max(0.0f, r[3] - r[1]);
  if (!(area > 0) || !std::isfinite(area)) return 0;
  float sum = 0;
  for (const auto& b : boxes) {
    const float w = std::max(0.0f, std::min(r[2], b[2]) - std::max(r[0], b[0]));
    const float h = std::max(0.0f, std::min(r[3], b[3]) - std::max(r[1], b[1]));
    const float a = w * h;
    if (std::isfinite(a)) sum += a;
  }
  return std::min(1.0f, sum / area);
}

namespace {

// The boxes of the text the page already shows, blanks left out.
std::vector<std::array<float, 4>> shown_text(PageRenderer& renderer, std::size_t page) {
  std::vector<std::array<float, 4>> boxes;
  RenderRequest request;
  request.page = page;
  request.kind = RequestKind::Text;
  request.scale = 1;
  auto rendered = renderer.render(request);
  if (rendered.text)
    for (const auto& g : rendered.text->glyphs)
      if (g.text.find_first_not_of(" \t\r\n\f\v") != std::string::npos) boxes.push_back(g.rect);
  return boxes;
}

}  // namespace

bool OcrJob::has_text() const {
  quarn_render::raster::RenderConfig config;
  PageRenderer renderer(bytes, config);
  for (std::size_t p : pages)
    if (p < page_info.size() && !shown_text(renderer, p).empty()) return true;
  return false;
}

namespace {
// How often a run that can be stopped looks at its flag while it waits for
// a page's words.
constexpr auto kStopLook = std::chrono::milliseconds(20);
}  // namespace

std::vector<OcrPage> OcrJob::run(const quarn_ocr::Recognizer& recognizer,
                                 const std::function<void(std::size_t, std::size_t)>& progress,
                                 const std::shared_ptr<std::atomic<bool>>& cancel) const {
  std::vector<OcrPage> out;
  const auto stopped = [&] { return cancel && cancel->load(); };
  // Hidden comments are hidden from both passes: the text of a comment
  // not drawn is no reason to pass a page over.
  quarn_render::raster::RenderConfig text_config;
  text_config.hide_comments = settings.hide_comments;
  PageRenderer text_renderer(bytes, text_config, cancel);
  quarn_render::raster::RenderConfig image_config;
  // A page read although it shows text (a forced read, or text pages not
  // skipped) is read as it looks, its text drawn: with the text hidden a
  // page of real text reads as blank and the read reports no words as if
  // there were none. Otherwise only pages without text are read, and their
  // text-free picture is the scan alone.
  image_config.hide_text = settings.skip_text_pages && !settings.force_ocr;
  image_config.hide_comments = settings.hide_comments;
  PageRenderer image_renderer(bytes, image_config, cancel);
  const quarn_ocr::RecognizeOptions options{settings.language, settings.ppocr_det};
  // A page drawn and made ready, waiting for its words.
  struct Ready {
    std::size_t page = 0;
    std::vector<std::array<float, 4>> text_boxes;
    double rendered_width = 0;
    double off_x = 0, off_y = 0;
    quarn_geom::Matrix transform;
  };
  using Lines = std::expected<std::vector<quarn_ocr::Line>, quarn_ocr::OcrError>;
  // A page's words in place, from what the recogniser read on its picture.
  const auto place = [&](const Ready& ready, const Lines& lines) -> OcrPage {
    const std::size_t p = ready.page;
    if (!lines) return error_page(p, lines.error().message());
    const PageInfo& info = page_info[p];
    const auto& text_boxes = ready.text_boxes;
    const quarn_geom::Matrix& T = ready.transform;
    const double off_x = ready.off_x, off_y = ready.off_y;
    OcrPage page;
    page.page = p;
    const double s = ready.rendered_width / std::max(double(info.size[0]), 0.001);
    const bool filter = !settings.force_ocr && !settings.keep_covered_words;
    // A point of the recognised picture in points of the displayed page:
    // back through turning, straightening and lifting to the rendered
    // picture first, so that words on a turned or skewed scan land where
    // their text is.
    const auto view = [&](double x, double y) {
      const auto q = T.apply(x, y);
      return quarn_geom::Point{(float(q[0]) + off_x) / s, (float(q[1]) + off_y) / s};
    };
    for (const auto& line : *lines) {
      for (const auto& w : line.words) {
        const auto& b = w.box;
        const double bw = double(b[2]) - b[0], bh = double(b[3]) - b[1];
        if (!(bw > 0) || !(bh > 0) || !std::isfinite(bw) || !std::isfinite(bh)) continue;
        const auto lb = view(b[0], b[3]), rb = view(b[2], b[3]), lt = view(b[0], b[1]), rt = view(b[2], b[1]);
        if (filter) {
          const std::array<float, 4> box{float(std::min({lb.x, rb.x, lt.x, rt.x})),
                                         float(std::min({lb.y, rb.y, lt.y, rt.y})),
                                         float(std::max({lb.x, rb.x, lt.x, rt.x})),
                                         float(std::max({lb.y, rb.y, lt.y, rt.y}))};
          if (covered(box, text_boxes) >= 0.5f) {
            ++page.dropped_words;
            continue;
          }
        }
        quarn_ocr::PlacedWord placed;
        placed.text = w.text;
        placed.source = w.source;
        placed.confidence = w.confidence;
        placed.origin = view_to_user(info, lb.x, lb.y);
        const auto right = view_to_user(info, rb.x, rb.y), top = view_to_user(info, lt.x, lt.y);
        placed.along = {right.x - placed.origin.x, right.y - placed.origin.y};
        placed.up = {top.x - placed.origin.x, top.y - placed.origin.y};
        page.words.push_back(std::move(placed));
      }
    }
    // Editable output draws the words in visible fonts: say how many
    // characters will show as "?" there.
    if (settings.output_mode == OutputMode::Editable && !page.words.empty())
      if (const std::size_t missing = missing_glyphs(page.words); missing > 0)
        page.notes.push_back(
            fmt::format("{} characters had no font that could show them and appear as ? in the output", missing));
    return page;
  };
  // One page is read while the next is drawn and made ready, and its text
  // searched for. Drawing a page at 300 dpi holds its raster and its picture
  // (some 35 MB each) at once, which on top of the search's working memory
  // (tens of MB a page, most of what recognition needs) was the peak of a
  // run of many pages; only one page is searched at a time.
  // Where the processors allow two recognitions' threads at once (one
  // processor left over), a page's search starts as soon as the page
  // before has been searched, beside the reading of that page's lines, and
  // the page after it is drawn while it is searched, once the lines of the
  // page before are read: the search is most of a page's time, the lines
  // little more than a third of it, so a run of many pages takes about as
  // long as its searches.
  // Elsewhere the next page is drawn once the page being read has been
  // searched, and its recognition starts once that page is read, the
  // recogniser spreading one page's work over its threads already.
  // Either way at most two pages are in hand at once; they come out in
  // their order.
  const bool overlap =
      quarn_platform::thread::usable_cpus() > 2 * static_cast<unsigned>(std::max(1, quarn_ocr::runtime::pool_size()));
  struct Searched {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    void set() {
      {
        std::lock_guard held(lock);
        done = true;
      }
      changed.notify_all();
    }
  };
  struct InFlight {
    Ready ready;
    std::future<Lines> lines;
    std::shared_ptr<Searched> searched;
  };
  // The pages in hand, the oldest first.
  std::deque<InFlight> reading;
  // Waits for the oldest page in hand and places its words.
  const auto finish_oldest = [&] {
    if (reading.empty()) return;
    InFlight& oldest = reading.front();
    // A stopped run does not wait for the pages being read: those reads
    // end on their own threads and their words go with them. A run that
    // can be stopped looks at its flag while it waits.
    if (cancel)
      while (!stopped() && oldest.lines.wait_for(kStopLook) != std::future_status::ready) {
      }
    if (stopped()) {
      reading.clear();
      return;
    }
    // The wait ends before the page is placed, so what a read throws
    // (exhausted memory) comes out here, on the caller's thread.
    Lines lines = oldest.lines.get();
    out.push_back(place(oldest.ready, lines));
    reading.pop_front();
  };
  const auto finish = [&] {
    while (!reading.empty()) finish_oldest();
  };
  // Waits until the newest page in hand has been searched, or the run is
  // stopped.
  const auto await_search = [&] {
    if (reading.empty()) return;
    Searched& searched = *reading.back().searched;
    std::unique_lock held(searched.lock);
    if (!cancel) {
      searched.changed.wait(held, [&] { return searched.done; });
      return;
    }
    while (!searched.done && !stopped()) searched.changed.wait_for(held, kStopLook);
  };
  // A page given up before it is read takes its place after those being
  // read.
  const auto give_up = [&](OcrPage page) {
    finish();
    out.push_back(std::move(page));
  };
  for (std::size_t entry = 0; entry < pages.size() && !stopped(); ++entry) {
    if (progress) progress(entry, pages.size());
    const std::size_t p = pages[entry];
    if (p >= page_info.size()) continue;
    // Text the page already shows: a reason to skip it, and words not to
    // read a second time.
    auto text_boxes = shown_text(text_renderer, p);
    if (stopped()) break;
    if (settings.skip_text_pages && !settings.force_ocr && !text_boxes.empty()) {
      give_up(error_page(p, std::string(kPageHasText)));
      continue;
    }
    RenderRequest request;
    request.page = p;
    request.kind = RequestKind::Pixels;
    request.scale = render_scale(p);
    // The page before the newest is done with before this one is drawn;
    // with two recognitions at once this page is drawn while the newest is
    // searched, otherwise once it has been.
    if (!overlap) await_search();
    while (reading.size() > 1 && !stopped()) finish_oldest();
    if (stopped()) break;
    auto rendered = image_renderer.render(request);
    if (stopped()) break;
    // Each page is drawn once: the scan decoded for it (some 9 MB a page at
    // 300 dpi) would otherwise stay cached for pages that never use it, and
    // a batch would grow with every page.
    text_renderer.empty_caches();
    image_renderer.empty_caches();
    if (rendered.error || rendered.width == 0) {
      give_up(error_page(p, rendered.error.value_or("the page could not be rendered")));
      continue;
    }
    // The raster's own words become the picture, uncopied.
    auto image = [&] {
      if (!rendered.pixels.rgb())
        return quarn_ocr::OcrImage::from_words(rendered.width, rendered.height,
                                               std::move(rendered.pixels).take_storage());
      const auto px = rendered.pixels.bytes();
      return quarn_ocr::OcrImage::make(rendered.width, rendered.height, std::vector<std::uint8_t>(px.begin(), px.end()));
    }();
    const double rendered_width = rendered.width;
    // Each picture of the page goes as soon as the next step has its own:
    // a page at 300 dpi is some 35 MB a copy.
    rendered = {};
    if (!image) {
      give_up(error_page(p, image.error().message()));
      continue;
    }
    double off_x = 0, off_y = 0;
    if (settings.region) {
      const auto& r = *settings.region;
      auto cut = clamp_region(r, image->width(), image->height());
      if (!cut) {
        give_up(error_page(p, "the selected region is outside the page"));
        continue;
      }
      // The region is widened to whole pixels, so a sliver of the page
      // narrower or lower than a pixel is read as one pixel across or down.
      const auto [l, t, rr, b] = *cut;
      auto cropped = tables::crop(*image, l, t, rr, b);
      if (!cropped) {
        give_up(error_page(p, "the selected region is empty"));
        continue;
      }
      image = std::move(*cropped);
      off_x = l, off_y = t;
    }
    const quarn_ocr::preprocess::PreprocessOptions switches{settings.auto_rotate, settings.deskew, settings.denoise,
                                                            settings.binarize};
    auto prepared = quarn_ocr::preprocess::preprocess(std::move(*image), request.scale * 72.0f, switches);
    if (!prepared) {
      give_up(error_page(p, prepared.error().message()));
      continue;
    }
    Ready ready{p, std::move(text_boxes), rendered_width, off_x, off_y, prepared->transform};
    // The picture goes with its read, and is let go as soon as its words
    // are out; a grey page goes in one byte a pixel, so that the two pages
    // in hand hold some 16 MB between them rather than 70. The read runs on
    // a thread nobody waits for, so that a run told to stop can leave it: it
    // holds its own copy of the options. One page is searched at a time.
    if (overlap) await_search();
    else finish();
    if (stopped()) break;
    auto promise = std::make_shared<std::promise<Lines>>();
    std::future<Lines> lines = promise->get_future();
    auto searched = std::make_shared<Searched>();
    quarn_ocr::RecognizeOptions page_options = options;
    page_options.searched = [searched] { searched->set(); };
    auto read = [&recognizer, page_options, promise, searched,
                 picture = std::make_shared<const quarn_ocr::OcrImage>(std::move(prepared->image).compact())] {
      try {
        promise->set_value(recognizer.recognize(*picture, page_options));
      } catch (...) {
        searched->set();
        promise->set_exception(std::current_exception());
        return;
      }
      // A recogniser that never says its search is over is done with it now.
      searched->set();
    };
    try {
      quarn_platform::thread::spawn_detached("quarn-ocr-read", read);
    } catch (const std::system_error&) {
      // No thread to be had: the page is read here, beside nothing.
      read();
    }
    reading.push_back(InFlight{std::move(ready), std::move(lines), std::move(searched)});
  }
  finish();
  if (progress) progress(pages.size(), pages.size());
  return out;
}

std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> lumo_recognizer() {
  static std::mutex lock;
  static std::shared_ptr<const quarn_ocr::Recognizer> cache;
  std::lock_guard held(lock);
  // Once loaded, the models stay for the life of the process: every caller
  // after that only takes a reference, and nothing on disk is looked at
  // again (files moved, replaced or added later do not matter). `available`
  // still answers what the disk holds now.
  if (cache) return cache;
  auto found = quarn_ocr::lumo::LumoRecognizer::find();
  // Whatever failed to load, the user's remedy is the same.
  if (!found) return std::unexpected(quarn_ocr::OcrError::models_missing().message());
  cache = std::move(*found);
  return cache;
}

bool available() { return quarn_ocr::lumo::Models::find().has_value(); }

std::optional<OcrGuard> ocr_guard(const session::Session& session, doc_state::DocId id) {
  const document::Document* doc = session.get(id);
  if (!doc) return std::nullopt;
  return guard_of(*doc);
}

std::optional<std::string> stale_reason(const session::Session& session, const OcrGuard& guard) {
  const document::Document* doc = session.get(guard.doc);
  if (!doc) return "the document is no longer open";
  if (doc->current_bytes() != guard.bytes) return "the document changed since recognition started";
  const std::size_t pages = doc->info().pages.size();
  if (pages != guard.page_count)
    return fmt::format("the page count changed from {} to {} since recognition started", guard.page_count, pages);
  const std::size_t revisions = revision_count(*doc);
  if (revisions != guard.revisions)
    return fmt::format("the document gained revisions ({} \u2192 {}) since recognition started", guard.revisions,
                       revisions);
  return std::nullopt;
}

std::expected<std::size_t, error::EditError> apply_ocr(session::Session& session, doc_state::DocId id,
                                                       const std::vector<OcrPage>& pages, bool replace) {
  std::size_t count = 0;
  edit::Batch batch{"Recognize text", {}};
  for (const auto& p : pages) {
    count += p.words.size();
    if (p.words.empty()) continue;
    batch.edits.emplace_back(edit::AddTextLayer{p.words, p.page, replace});
  }
  if (batch.edits.empty()) return count;
  if (auto applied = session.apply(id, std::move(batch)); !applied) return std::unexpected(applied.error());
  return count;
}

std::expected<std::size_t, std::string> apply_ocr_checked(session::Session& session, doc_state::DocId id,
                                                          const std::vector<OcrPage>& pages, const OcrGuard& guard,
                                                          bool replace) {
  if (id != guard.doc) return std::unexpected(std::string("the result belongs to another document"));
  if (auto stale = stale_reason(session, guard)) return std::unexpected(*stale);
  auto applied = apply_ocr(session, id, pages, replace);
  if (!applied) return std::unexpected(applied.error().message());
  return *applied;
}

std::expected<std::vector<OcrPage>, std::string> recognize_text(session::Session& session, doc_state::DocId id,
                                                                const std::vector<std::size_t>& pages,
                                                                OcrSettings settings,
                                                                std::shared_ptr<std::atomic<bool>> cancel) {
  const document::Document* doc = session.get(id);
  if (!doc) return std::unexpected(std::string("no such document"));
  if (doc->read_only_reason()) return std::unexpected(*doc->read_only_reason());
  const bool replace = settings.force_ocr;
  auto job = session.ocr_job(id, pages, std::move(settings));
  if (!job) return std::unexpected(std::string("no such document"));
  auto recognizer = lumo_recognizer();
  if (!recognizer) return std::unexpected(recognizer.error());
  auto result = job->run(**recognizer, {}, cancel);
  // A stopped run leaves the document as it was: no part of its pages.
  if (cancel && cancel->load()) return std::unexpected(std::string(kStopped));
  if (auto applied = apply_ocr(session, id, result, replace); !applied) return std::unexpected(applied.error().message());
  return result;
}

}  // namespace quarn_engine::ocr

namespace quarn_engine::session {

std::optional<ocr::OcrJob> Session::ocr_job(doc_state::DocId id, const std::vector<std::size_t>& pages,
                                            ocr::OcrSettings settings) const {
  const document::Document* doc = get(id);
  if (!doc) return std::nullopt;
  ocr::OcrJob job;
  const std::size_t count = doc->info().pages.size();
  if (pages.empty()) {
    for (std::size_t p = 0; p < count; ++p) job.pages.push_back(p);
  } else {
    for (std::size_t p : pages)
      if (p < count) job.pages.push_back(p);
  }
  job.scans.resize(count);
  if (const auto& editor = DocumentAccess::editor(*doc)) {
    for (std::size_t p : job.pages) {
      auto images = quarn_edit::images::page_images(editor->doc, p);
      if (!images) continue;
      for (const auto& im : *images) {
        if (im.is_form || im.width <= 1 || im.height <= 1) continue;
        const auto& m = im.placement;
        const double sx = double(im.width) / std::max(std::hypot(m[0], m[1]), 1e-6);
        const double sy = double(im.height) / std::max(std::hypot(m[2], m[3]), 1e-6);
        const float scale = static_cast<float>(std::max(sx, sy));
        // An image of unusable placement still makes the page a scan; its
        // scale never wins over a usable one.
        auto& scan = job.scans[p];
        if (!scan.has_image || (!std::isnan(scale) && (std::isnan(scan.image_scale) || scale > scan.image_scale)))
          scan.image_scale = scale;
        scan.has_image = true;
      }
    }
  }
  job.guard = ocr::guard_of(*doc);
  job.page_info = doc->info().pages;
  job.settings = std::move(settings);
  job.bytes = doc->current_bytes();
  return job;
}

}  // namespace quarn_engine::session
