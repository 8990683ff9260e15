/*
 * Cleans the large pictures of scanned pages in three steps, so that the slow one can run apart
 * from the session. scan_clean_job decides which pages count as scans and takes a clone of the
 * document along with its change counter. ScanCleanJob::work decodes, filters and encodes each
 * chosen picture on that clone and collects the new objects as bytes. apply_scan_clean hands them
 * to the session as a single edit, provided the counter still matches, and write_back stores such
 * bytes in a document. enhance_scanned_pages runs the three steps in a row.
 */
#include "quarn_engine/scan_clean.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <optional>

#include "document_access.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_engine/camera_clean.hpp"
#include "quarn_engine/copy_image.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_optimize/samples.hpp"

namespace quarn_engine::scan_clean {

namespace {

using quarn_cos::object::Object;
using quarn_cos::object::Stream;

// The job's copy reads every picture once: a cache of its own keeps the
// worker off the cache the session's readers share.
constexpr std::size_t kJobCacheObjects = 4096;
// 64 MiB.
constexpr std::size_t kJobCacheBytes = 64u << 20;
constexpr std::uint8_t kJpegQuality = 90;

// Reasons shown to the user for pictures that choose_page finds on a scanned page but can't offer
// for cleaning.
constexpr const char* kInForm = "it is drawn inside grouped artwork (a form XObject), which can't be cleaned up yet";
constexpr const char* kInline = "it is stored inside the page's resources rather than as an object of its own";

// Keeps the first-seen order and ignores a page already listed, as when one picture is drawn twice
// on the same page.
void add_page(std::vector<std::size_t>& pages, std::size_t page) {
  if (std::find(pages.begin(), pages.end(), page) == pages.end()) pages.push_back(page);
}

double area(const quarn_geom::Rect& r) { return (r.x1 - r.x0) * (r.y1 - r.y0); }

// The overlap's area, 0 when the two do not meet.
double overlap(const quarn_geom::Rect& a, const quarn_geom::Rect& b) {
  // Boxes that only touch have a width or height of 0 and so count as not meeting.
  const double w = std::min(a.x1, b.x1) - std::max(a.x0, b.x0);
  const double h = std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
  if (!(w > 0) || !(h > 0)) return 0;
  return w * h;
}

// /Width × /Height of the form's largest image; 0 unless both are whole
// numbers of at least 1.
double form_picture_pixels(const quarn_cos::document::Document& document, ObjRef form) {
  auto image = copy_image::picture_in_form(document, form);
  if (!image) return 0;
  auto object = document.get(*image);
  const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
  if (!dict) return 0;
  auto w = dict->integer("Width"), h = dict->integer("Height");
  if (!w || !h || *w < 1 || *h < 1) return 0;
  return static_cast<double>(*w) * static_cast<double>(*h);
}

// What choose_page gathers over all the requested pages. A page lands in not_scanned, or its
// larger pictures go to targets or skipped.
struct Choice {
  std::vector<Target> targets;
  std::vector<std::size_t> not_scanned;
  std::vector<SkippedImage> skipped;
};

// A page counts as a scan when pictures cover at least half of it. `forms` maps a form object to
// its entry in out.skipped and must be the same map for every page, so that a form shared by pages
// is reported once.
void choose_page(const quarn_cos::document::Document& document, const quarn_render::inspect::model::PageInfo& info,
                 std::size_t page, Choice& out,
                 std::map<ObjRef, std::size_t>& forms) {
  const quarn_geom::Rect box{info.bbox[0], info.bbox[1], info.bbox[2], info.bbox[3]};
  const double page_area = area(box);
  // Coverage is a fraction of this area, so a page without a usable area can't be judged.
  if (!std::isfinite(page_area) || !(page_area > 0)) {
    out.not_scanned.push_back(page);
    return;
  }
  auto listed = quarn_edit::images::page_images(document, page);
  struct Counted {
    const quarn_edit::images::PageImage* image;
    double coverage;
  };
  std::vector<Counted> in_forms, direct;
  double total = 0, direct_sum = 0;
  if (listed) {
    for (const auto& image : *listed) {
      // A clipped picture counts only with the part that shows.
      const quarn_geom::Rect shown = image.visible.value_or(image.bbox);
      // Shares are simply added up, so pictures lying on top of each other can bring the total
      // above 1.
      const double c = overlap(shown, box) / page_area;
      if (!std::isfinite(c)) continue;
      if (image.is_form) {
        if (!image.object) continue;
        // c * page_area is the area the form covers, and its largest picture needs a pixel for
        // every 4 square units of it. On a 612 by 792 page fully covered that is 121,176 pixels; a
        // form holding just a small logo falls short and is ignored.
        if (form_picture_pixels(document, *image.object) < 0.25 * c * page_area) continue;
        in_forms.push_back({&image, c});
        total += c;
      } else if (image.width >= 2 && image.height >= 2) {
        direct.push_back({&image, c});
        total += c;
        direct_sum += c;
      }
    }
  }
  // Small forms are dropped only after they were added to the total: they help a page to reach
  // half but can't make it a scan by themselves.
  std::erase_if(in_forms, [](const Counted& c) { return c.coverage < 0.1; });
  // Direct pictures at 0.3 plus one form at 0.3 pass. Direct pictures at 0.45 plus two forms at
  // 0.05 reach 0.55 but fail, because no form is left and the direct share is below half. A page
  // whose images could not be listed has a total of 0 and fails too.
  if (total < 0.5 || (direct_sum < 0.5 && in_forms.empty())) {
    out.not_scanned.push_back(page);
    return;
  }
  for (const auto& [image, c] : in_forms) {
    // The index is that of the entry about to be pushed. Entries are only ever appended while
    // pages are chosen, so it stays valid.
    auto [it, fresh] = forms.try_emplace(*image->object, out.skipped.size());
    if (fresh)
      out.skipped.push_back({{page}, image->name, kInForm});
    else
      add_page(out.skipped[it->second].pages, page);
  }
  for (const auto& [image, c] : direct) {
    // Small pictures counted towards the coverage above but are left as they are, without a report
    // entry.
    if (c < 0.1) continue;
    if (!image->object) {
      out.skipped.push_back({{page}, image->name, kInline});
      continue;
    }
    // One image object drawn on several pages becomes one target listing them all, so it is
    // cleaned and replaced once.
    auto same = std::find_if(out.targets.begin(), out.targets.end(),
                             [&](const Target& t) { return t.object == *image->object; });
    if (same != out.targets.end())
      add_page(same->pages, page);
    else
      out.targets.push_back({image->name, {page}, *image->object});
  }
}

// The new picture for `target`, or why it stays as it is.
std::expected<Stream, std::string> clean_one(const quarn_cos::document::Document& document, const Target& target,
                                             const ScanCleanSettings& settings,
                                             quarn_cos::budget::ImageBudget& budget) {
  // Given both when no filter is on and when the filters ran without changing a sample.
  constexpr const char* kClean = "it is already clean: nothing changes at these settings";
  auto object = document.get(target.object);
  const Stream* stream = object ? object->as_stream() : nullptr;
  if (!stream || stream->dict.name("Subtype") != "Image") return std::unexpected("it is not an image");
  if (const Object* mask = stream->dict.get("Mask")) {
    // /Mask may be an array of sample ranges to hide or a separate mask stream. Only the array
    // depends on the sample values, and it may sit behind a reference, so it is resolved first.
    auto resolved = document.resolve(*mask);
    if (resolved && resolved->as_array())
      return std::unexpected("it has a colour-key mask, which cleaning would change");
  }
  auto decoded = quarn_optimize::samples::decode_samples(document, *stream, budget);
  if (auto* refused = std::get_if<quarn_optimize::samples::NotDecoded>(&decoded))
    return std::unexpected(refused->message());
  auto& samples = std::get<quarn_optimize::samples::Samples>(decoded);
  ScanCleanSettings used = settings;
  std::size_t channels = samples.components;
  // One-bit pictures have no shades to adjust, so every setting but Despeckle is switched off for
  // them and they are filtered as a single channel.
  if (samples.one_bit) {
    if (!settings.despeckle)
      return std::unexpected("it is black and white, which only Despeckle changes, and Despeckle is off");
    used = {false, true, 0};
    channels = 1;
  } else if (!settings.edge_shadows && !settings.despeckle && settings.level == 0) {
    return std::unexpected(kClean);
  }
  auto filtered = camera_clean::clean_samples(samples.data, channels, samples.width, samples.height, used);
  if (!filtered) return std::unexpected("its samples don't match its size");
  // Stopping here spares an unchanged picture a needless new encoding and keeps it out of the
  // edit.
  if (*filtered == samples.data) return std::unexpected(kClean);
  samples.data = std::move(*filtered);
  auto encoded = quarn_optimize::samples::encode_samples(stream->dict, samples, kJpegQuality);
  if (!encoded) return std::unexpected("it could not be written back");
  return std::move(*encoded);
}

// The new stream as an indirect object's text: an edit carries bytes.
doc_state::SharedBytes written(ObjRef ref, Stream stream) {
  // Carries the target's own number and generation; write_back parses this text again.
  quarn_cos::Buffer out;
  quarn_cos::writer::write_indirect(ref.num, ref.generation, Object(std::move(stream)), out);
  return std::make_shared<const quarn_cos::Contents>(std::move(out));
}

}  // namespace

// An empty `pages` means the whole document. Indexes start at 0, but the error counts from 1:
// index 5 in a document of 5 pages is reported as page 6.
std::expected<ScanCleanJob, EditError> scan_clean_job(const session::Session& session, doc_state::DocId id,
                                                      std::vector<std::size_t> pages,
                                                      const ScanCleanSettings& settings) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  const auto& editor = DocumentAccess::editor(*doc);
  if (!editor) return std::unexpected(EditError::read_only(doc->read_only_reason().value_or("")));
  const auto& infos = doc->info().pages;
  const std::size_t count = infos.size();
  if (pages.empty()) {
    pages.resize(count);
    for (std::size_t i = 0; i < count; ++i) pages[i] = i;
  }
  for (auto p : pages) {
    if (p >= count)
      return std::unexpected(EditError::failed(fmt::format("there is no page {}: the document has {}", p + 1, count)));
  }
  // Repeated pages would be listed twice in the report: 3, 1, 3 becomes 1, 3. Page order also
  // makes the first page of each target its lowest.
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  Choice choice;
  std::map<ObjRef, std::size_t> forms;
  for (auto p : pages) choose_page(editor->doc, infos[p], p, choice, forms);
  // The clone lets the work go on while the session's document changes; the counter stored beside
  // it lets apply_scan_clean notice such a change.
  ScanCleanJob job{editor->doc.clone(), std::move(choice.targets), {}, doc->changes(), settings};
  job.report.not_scanned = std::move(choice.not_scanned);
  job.report.skipped = std::move(choice.skipped);
  return job;
}

// Uses the job up: the document and report are moved out, so it can run only once.
std::expected<ScanCleaned, EditError> ScanCleanJob::work(const Progress& progress) && {
  quarn_cos::document::Document working = std::move(document);
  working.own_object_cache(kJobCacheObjects, kJobCacheBytes);
  auto budget = quarn_cos::budget::ImageBudget::new_(working);
  ScanCleaned out{{}, std::move(report), edit_count};
  const std::size_t n = targets.size();
  for (std::size_t i = 0; i < n; ++i) {
    // Asked before each picture with the number already handled. A false answer drops everything
    // cleaned so far, and since the session was never touched there is nothing to undo.
    if (!progress(i, n)) return std::unexpected(EditError::cancelled());
    const Target& target = targets[i];
    auto cleaned = clean_one(working, target, settings, budget);
    // A picture that can't be cleaned is reported with its reason and the others go on.
    if (!cleaned) {
      out.report.skipped.push_back({target.pages, target.name, std::move(cleaned.error())});
      continue;
    }
    out.replacements.push_back({target.object, written(target.object, std::move(*cleaned))});
    out.report.pages_cleaned.insert(out.report.pages_cleaned.end(), target.pages.begin(), target.pages.end());
  }
  auto& cleaned_pages = out.report.pages_cleaned;
  // A page with two cleaned pictures was added twice and is listed once.
  std::sort(cleaned_pages.begin(), cleaned_pages.end());
  cleaned_pages.erase(std::unique(cleaned_pages.begin(), cleaned_pages.end()), cleaned_pages.end());
  // Pictures refused during the work were appended after those passed over when choosing. Sorting
  // by first page brings them together, and the stable sort keeps that order within a page.
  std::stable_sort(out.report.skipped.begin(), out.report.skipped.end(),
                   [](const SkippedImage& a, const SkippedImage& b) {
                     // Entries without pages come first; testing for them also keeps front() off
                     // an empty list.
                     if (a.pages.empty() || b.pages.empty()) return a.pages.empty() && !b.pages.empty();
                     return a.pages.front() < b.pages.front();
                   });
  out.report.images = out.replacements.size();
  return out;
}

std::expected<ScanCleanReport, EditError> apply_scan_clean(session::Session& session, doc_state::DocId id,
                                                           ScanCleaned cleaned) {
  const auto* doc = session.get(id);
  if (!doc) return std::unexpected(EditError::no_such_document());
  // The change counter moves with every edit, undo and redo: pictures
  // cleaned from one state never land on another.
  if (doc->changes() != cleaned.edit_count)
    return std::unexpected(EditError::failed(
        "the document changed while its scans were being cleaned up; nothing was changed, try again"));
  // With nothing to replace no edit is made, so the document isn't marked as changed; the report
  // still tells why.
  if (cleaned.replacements.empty()) return std::move(cleaned.report);
  if (auto applied = session.apply(id, edit::CleanScans{std::move(cleaned.replacements)}); !applied)
    return std::unexpected(applied.error());
  return std::move(cleaned.report);
}

std::expected<ScanCleanReport, EditError> enhance_scanned_pages(session::Session& session, doc_state::DocId id,
                                                                std::vector<std::size_t> pages,
                                                                const ScanCleanSettings& settings) {
  auto job = scan_clean_job(session, id, std::move(pages), settings);
  // The job's own errors, such as a page out of range, return before any cleaning starts.
  if (!job) return std::unexpected(job.error());
  // A fault inside the work fails this run only, with nothing applied.
  auto guarded = doc_state::guard([&] { return std::move(*job).work([](std::size_t, std::size_t) { return true; }); });
  if (!guarded)
    return std::unexpected(
        EditError::failed(fmt::format("cleaning up the scans failed unexpectedly ({})", guarded.error())));
  // The result has two layers: guard's, for an unexpected fault, was handled above, and this one
  // holds the errors that work itself returns.
  if (!*guarded) return std::unexpected(guarded->error());
  return apply_scan_clean(session, id, std::move(**guarded));
}

// Turns the bytes made by `written` back into objects and puts each under its existing number, so
// whatever refers to the picture finds the new one.
std::expected<void, EditError> write_back(quarn_cos::document::Document& document,
                                          const std::vector<edit::CleanedImage>& replacements) {
  for (const auto& [ref, bytes] : replacements) {
    auto current = document.get(ref);
    const Stream* stream = current ? current->as_stream() : nullptr;
    // The object is looked up again at this point, so a number that now holds something other than
    // an image is refused and not overwritten. Missing bytes are refused in the same way.
    if (!stream || stream->dict.name("Subtype") != "Image" || !bytes)
      return std::unexpected(
          EditError::failed(fmt::format("object {} is no longer an image; the scan was not changed", ref.num)));
    auto parsed = quarn_cos::parser::parse_indirect_in(*bytes, nullptr, 0, quarn_cos::parser::LengthResolver::none(),
                                                       nullptr);
    if (!parsed || !parsed->object.as_stream())
      return std::unexpected(EditError::failed(fmt::format("the cleaned picture of object {} can't be read", ref.num)));
    if (auto set = document.set_existing(ref.num, ref.generation, std::move(parsed->object)); !set)
      return std::unexpected(EditError::failed(set.error().message()));
  }
  return {};
}

}  // namespace quarn_engine::scan_clean
