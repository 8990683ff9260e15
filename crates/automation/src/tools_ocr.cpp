// The text recognition tools: what recognition can do here, and reading
// the words of an open document's pages into an invisible text layer.

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <unicode/uchar.h>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_ocr/lumo.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/staging.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_automation::families {

namespace {

using error::ToolError;
using Json = nlohmann::json;
using quarn_engine::ocr::OcrSettings;
using quarn_engine::ocr::OutputMode;
template <typename T>
using Read = std::expected<T, ToolError>;

// Puts text in JSON quotes with escapes, so a tab or a quote inside a rejected value stays visible
// in the message. dump throws on invalid UTF-8 by default, so hand it only text that came out of
// parsed JSON.
std::string json_quoted(std::string_view text) { return Json(std::string(text)).dump(); }

}  // namespace

// Read in a fixed order so that with several faults the first is the one
// reported.
Read<OcrSettings> ocr_settings(const Json& args) {
  json::Args in(args);
  OcrSettings s;
  if (const Json* v = in.get("dpi")) {
    if (!v->is_number()) return std::unexpected(ToolError::invalid("dpi must be a number"));
    // Values out of range are pulled in, not refused: 50 becomes 72 and 1200 becomes 600.
    s.dpi = static_cast<float>(std::min(std::max(v->get<double>(), 72.0), 600.0));
  }
  if (const Json* v = in.get("language")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("language must be a string"));
    // Matched exactly, unlike output_mode below: "EN" is refused. ocr_status lists the same three
    // codes, so a new language has to be added there, here and in the message.
    const auto code = v->get<std::string>();
    if (code != "en" && code != "ru" && code != "es")
      return std::unexpected(
          ToolError::invalid(fmt::format("unsupported language {} (supported: en, ru, es)", json_quoted(code))));
    s.language = code;
  }
  if (const Json* v = in.get("output_mode")) {
    if (!v->is_string()) return std::unexpected(ToolError::invalid("output_mode must be a string"));
    // Case and surrounding blanks do not count: " Editable-Text " becomes "editable-text" and
    // picks Editable. The trimmed, lowered form is also what the error shows.
    std::string mode = quarn_platform::ascii::lower(v->get<std::string>());
    const auto first = mode.find_first_not_of(" \t\r\n\f\v");
    // find_first_not_of gives npos for an empty or all-blank value, and substr would throw on it,
    // so that case becomes an empty string and ends in the error below.
    mode = first == std::string::npos ? std::string() : mode.substr(first, mode.find_last_not_of(" \t\r\n\f\v") - first + 1);
    if (mode == "searchable" || mode == "searchable-image" || mode == "searchable_image") {
      s.output_mode = OutputMode::Searchable;
    } else if (mode == "editable" || mode == "editable-text" || mode == "editable_text") {
      s.output_mode = OutputMode::Editable;
    } else {
      return std::unexpected(
          ToolError::invalid(fmt::format("unsupported output mode {} (searchable or editable)", json_quoted(mode))));
    }
  }
  // Pairs each argument name with the member it sets, so a new switch takes one row. The table
  // order is also the order in which faults are reported.
  const std::pair<const char*, bool OcrSettings::*> switches[] = {
      {"auto_rotate", &OcrSettings::auto_rotate},         {"deskew", &OcrSettings::deskew},
      {"denoise", &OcrSettings::denoise},                 {"binarize", &OcrSettings::binarize},
      {"ppocr_det", &OcrSettings::ppocr_det},             {"skip_text_pages", &OcrSettings::skip_text_pages},
      {"skip_text_files", &OcrSettings::skip_text_files}, {"force_ocr", &OcrSettings::force_ocr}};
  for (auto [key, field] : switches) {
    auto v = in.opt_bool(key);
    if (!v) return std::unexpected(v.error());
    if (*v) s.*field = **v;
  }
  return s;
}

namespace {

// The `region` argument in pixels of the page image the run renders.
Read<std::optional<std::array<float, 4>>> ocr_region(const Automation& a, const Json& args,
                                                     quarn_engine::doc_state::DocId id, std::size_t page,
                                                     const OcrSettings& settings) {
  const Json* v = json::Args(args).get("region");
  if (!v) return std::nullopt;
  const auto bad = ToolError::invalid("region must be [x0, y0, x1, y1] in points");
  if (!v->is_array() || v->size() != 4) return std::unexpected(bad);
  std::array<double, 4> points{};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!(*v)[i].is_number()) return std::unexpected(bad);
    points[i] = (*v)[i].get<double>();
    if (!std::isfinite(points[i])) return std::unexpected(bad);
  }
  // A job made with the run's own settings gives the scale its page picture will have, so the
  // settings must be final here, apart from the region. At a scale of 2, [36, 72, 180, 144] points
  // become [72, 144, 360, 288] pixels.
  auto job = a.session.ocr_job(id, {page}, settings);
  if (!job) return std::unexpected(ToolError::failure("the document could not be read"));
  const double s = job->render_scale(page);
  std::array<float, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const double px = points[i] * s;
    out[i] = static_cast<float>(std::isfinite(px) ? px : 0.0);
  }
  return out;
}

// Page indexes are 0-based inside and 1-based in the reply, so index 0 is shown as page 1. A page
// with an error gives just its number and the reason, without text, word count or notes.
Json pages_json(const std::vector<quarn_engine::ocr::OcrPage>& pages) {
  Json out = Json::array();
  for (const auto& p : pages) {
    if (p.error) {
      out.push_back(Json{{"page", p.page + 1}, {"skipped", *p.error}});
      continue;
    }
    Json o{{"already_on_page", p.dropped_words}, {"page", p.page + 1}, {"text", p.text()}, {"words", p.words.size()}};
    if (!p.notes.empty()) o["notes"] = p.notes;
    out.push_back(std::move(o));
  }
  return out;
}

// Asks Models::find instead of making a recognizer, so missing models are part of the answer and
// not a failure of the call. The folders searched are listed in either case.
dispatch::Output ocr_status(Automation&, const Json&) {
  Json dirs = Json::array();
  for (const auto& d : quarn_ocr::lumo::Models::search_dirs()) dirs.push_back(path_text(d));
  const bool available = quarn_ocr::lumo::Models::find().has_value();
  Json engine{{"available", available}, {"id", "lumo"}};
  if (!available) engine["unavailable"] = quarn_ocr::OcrError::models_missing().message();
  Json languages = Json::array({Json{{"code", "en"}, {"name", "English"}}, Json{{"code", "ru"}, {"name", "Russian"}},
                                Json{{"code", "es"}, {"name", "Spanish"}}});
  return one(Json{{"available", available},
                  {"engines", Json::array({std::move(engine)})},
                  {"languages", std::move(languages)},
                  {"search_dirs", std::move(dirs)}});
}

// What every recognition of an open document reads first: the settings,
// the pages (none for all), the document and a region of its one page.
struct RunArgs {
  OcrSettings settings;
  std::vector<std::size_t> pages;
  quarn_engine::doc_state::DocId id;
};

// The order of steps matters: settings, then pages, then the document, then the region, which
// needs all three. ocr_recognize and ocr_words both start here, so they reject the same faults in
// the same order.
Read<RunArgs> run_args(const Automation& a, const Json& args) {
  auto settings = ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  json::Args in(args);
  RunArgs run{std::move(*settings), {}, {}};
  // A scan of low resolution is read from a picture of at least 144 dpi,
  // as the desktop reads it: the same page gives the same words either way.
  run.settings.lift_low_res_scans = true;
  if (in.get("pages")) {
    // opt_ints runs only for its error, so a list of the wrong type is reported before a.pages
    // turns the entries into page indexes.
    if (auto ints = in.opt_ints("pages"); !ints) return std::unexpected(ints.error());
    auto listed = a.pages(args);
    if (!listed) return std::unexpected(listed.error());
    run.pages = std::move(*listed);
  }
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  run.id = (*d)->id();
  if (in.get("region")) {
    // An empty list, which stands for all pages, is refused here as well, even if the document has
    // a single page.
    if (run.pages.size() != 1) return std::unexpected(ToolError::invalid("region reads one page: name it in pages"));
    auto region = ocr_region(a, args, run.id, run.pages.front(), run.settings);
    if (!region) return std::unexpected(region.error());
    run.settings.region = *region;
  }
  return run;
}

// The new file an editable output goes to: never the document's own file,
// never anything that exists. The two tools word the advice differently.
Read<std::filesystem::path> editable_out(const Automation& a, const json::Args& in,
                                         const quarn_engine::document::Document& doc, std::string_view source_advice,
                                         std::string_view exists_advice) {
  auto text = in.str("out");
  if (!text) return std::unexpected(text.error());
  auto out = a.resolve_for(*text, true, true);
  if (!out) return std::unexpected(out.error());
  // Tested before mere existence, since the source exists too and would otherwise get the general
  // message. canonical resolves links and needs both files to exist, so a link to the source is
  // caught, while a new out sets e2 and moves on.
  if (const auto& source = doc.path()) {
    std::error_code e1, e2;
    const auto a_path = std::filesystem::canonical(*source, e1), b_path = std::filesystem::canonical(*out, e2);
    if (!e1 && !e2 && a_path == b_path)
      return std::unexpected(ToolError::failure(fmt::format("out is the source document; {}", source_advice)));
  }
  // symlink_status looks at the link itself, so a link that points nowhere still counts as
  // existing. If the look fails, the status is unknown and exists answers false; the write then
  // has the last word.
  std::error_code probe;
  if (std::filesystem::exists(std::filesystem::symlink_status(*out, probe)))
    return std::unexpected(
        ToolError::failure(fmt::format("out already exists ({}); {}", path_text(*out), exists_advice)));
  return *out;
}

// Writes the editable document; the final rename refuses a file that
// appeared since editable_out looked.
std::expected<void, ToolError> write_editable(const Automation& a, const std::filesystem::path& out,
                                              std::span<const std::uint8_t> bytes) {
  std::error_code ec;
  if (out.has_parent_path()) std::filesystem::create_directories(out.parent_path(), ec);
  if (ec)
    return std::unexpected(
        ToolError::failure(fmt::format("{}: {}", path_text(out.parent_path()), ec.message())));
  if (auto written = a.write_new(out, bytes); !written)
    return std::unexpected(ToolError::failure(written.error().message()));
  return {};
}

// Two routes: editable output is recognized, turned into bytes and written to a new file here,
// while the other mode is handed whole to recognize_text. The target is settled before any
// recognition, so a bad out costs no wait.
dispatch::Output ocr_recognize(Automation& a, const Json& args) {
  auto run = run_args(a, args);
  if (!run) return std::unexpected(run.error());
  // These names refer into *run, so run must outlive them. The last branch moves settings away,
  // and it must not be read after that.
  auto& [settings, pages, id] = *run;
  json::Args in(args);
  std::optional<std::filesystem::path> out;
  if (settings.output_mode == OutputMode::Editable) {
    auto d = a.doc(args);
    if (!d) return std::unexpected(d.error());
    auto target = editable_out(a, in, **d, "the editable output is a new file, so choose another path",
                               "the editable output is a new file, so choose a path that does not exist yet");
    if (!target) return std::unexpected(target.error());
    out = std::move(*target);
  } else if (in.get("out")) {
    return std::unexpected(ToolError::invalid("out is only used with output_mode editable; remove it, or choose editable"));
  }
  if (out) {
    auto recognizer = quarn_engine::ocr::lumo_recognizer();
    if (!recognizer) return std::unexpected(ToolError::failure(recognizer.error()));
    auto job = a.session.ocr_job(id, pages, settings);
    if (!job) return std::unexpected(ToolError::failure("the document could not be read"));
    // A call told to stop ends at the page it is on and writes nothing.
    auto read = job->run(**recognizer, {}, call_control::current());
    if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_engine::ocr::kStopped)));
    // Pages that could not be read are not pages without words: when no
    // page gave a word, the first page's reason is the answer.
    if (std::ranges::none_of(read, [](const auto& p) { return !p.words.empty(); }))
      for (const auto& p : read)
        if (p.error) return std::unexpected(ToolError::failure(*p.error));
    // A failed page does not stop the output once some page gave a word; its reason still reaches
    // the caller through pages_json.
    auto bytes = quarn_engine::ocr::editable_ocr_bytes(a.session, id, read);
    if (!bytes) return std::unexpected(error::failed(bytes.error()));
    if (auto written = write_editable(a, *out, **bytes); !written) return std::unexpected(written.error());
    std::size_t words = 0;
    for (const auto& p : read) words += p.words.size();
    return one(Json{{"out", path_text(*out)}, {"pages", pages_json(read)}, {"words", words}});
  }
  // The engine looks at the document (open, not read-only) before it
  // loads the models, so a read-only document says so whatever the models.
  auto result = quarn_engine::ocr::recognize_text(a.session, id, pages, std::move(settings), call_control::current());
  if (!result) return std::unexpected(ToolError::failure(result.error()));
  std::size_t words = 0;
  for (const auto& p : *result) words += p.words.size();
  return one(Json{{"pages", pages_json(*result)}, {"words", words}});
}


// These limits are repeated as digits in the error messages below, so a changed value needs its
// message changed too.
constexpr std::size_t kMaxReviews = 8;
constexpr std::size_t kMaxReviewPages = 65536;
constexpr std::size_t kMaxCorrections = 65536;
constexpr std::size_t kMaxCorrectionBytes = 4 * 1024 * 1024;
// The largest signed 64-bit value. ocr_review_apply reads a handle as a signed integer, so a
// larger one could be given out but not matched again.
constexpr std::uint64_t kLastHandle = 9223372036854775807ull;

// One decimal, halves away from zero, as the reply shows confidences.
Json tenth(std::optional<float> value) {
  // 87.25 gives 872.5, rounds to 873 and is shown as 87.3. An absent value becomes null, which
  // keeps it apart from a confidence of 0.
  if (!value) return nullptr;
  return static_cast<float>(std::round(static_cast<float>(*value * 10.0f)) / 10.0f);
}

Json finite_or_null(float v) { return std::isfinite(v) ? Json(v) : Json(nullptr); }

// The word's box on the page as displayed: the extent of its four corners
// after the page's rotation, y measured down from the top.
Json view_box(const quarn_render::inspect::model::PageInfo& info, const quarn_ocr::PlacedWord& w) {
  // A placed word is a corner plus two edge vectors, so its corners are origin, origin + along,
  // origin + up and origin + both. With origin (10, 20), along (30, 0) and up (0, 8) they span x
  // 10 to 40 and y 20 to 28.
  const double xs[4] = {w.origin.x, w.origin.x + w.along.x, w.origin.x + w.up.x, w.origin.x + w.along.x + w.up.x};
  const double ys[4] = {w.origin.y, w.origin.y + w.along.y, w.origin.y + w.up.y, w.origin.y + w.along.y + w.up.y};
  float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
  bool finite = true;
  for (int i = 0; i < 4; ++i) {
    // Each corner is mapped by itself because the page's rotation can swap the axes; which corner
    // is topmost or leftmost in view is known only after mapping.
    auto [vx, vy] = info.user_to_view(static_cast<float>(xs[i]), static_cast<float>(ys[i]));
    finite = finite && std::isfinite(vx) && std::isfinite(vy);
    x0 = std::min(x0, vx), y0 = std::min(y0, vy), x1 = std::max(x1, vx), y1 = std::max(y1, vy);
  }
  // One bad corner voids the whole box: std::min and std::max can pass over a NaN, so the four
  // extents might look sound without this flag.
  if (!finite) return Json::array({nullptr, nullptr, nullptr, nullptr});
  // The box goes out as x, y, width and height, not as two corners. The difference of two finite
  // floats can still overflow, hence the check on each entry.
  return Json::array({finite_or_null(x0), finite_or_null(y0), finite_or_null(x1 - x0), finite_or_null(y1 - y0)});
}

// Uses the unrounded confidence, so 89.96 is "medium" although tenth shows it as 90. Each bound
// belongs to the upper band: 90 is "high" and 70 is "medium".
Json band(std::optional<float> c) {
  if (!c) return nullptr;
  return *c >= 90 ? "high" : *c >= 70 ? "medium" : "low";
}

// Reads the pages and reports each word with its box and confidence, without applying the words to
// the document. With retain_review the result is also kept in a.ocr_reviews, where
// ocr_review_apply finds it by document and handle.
dispatch::Output ocr_words(Automation& a, const Json& args) {
  auto run = run_args(a, args);
  if (!run) return std::unexpected(run.error());
  auto& [settings, pages, id] = *run;
  json::Args in(args);
  bool retain = false;
  if (const Json* v = in.get("retain_review")) {
    if (!v->is_boolean()) return std::unexpected(ToolError::invalid("retain_review must be true or false"));
    retain = v->get<bool>();
    // Checked before recognition, so a full store is found without a long wait. A document that
    // already holds a review may go on with eight kept, because its new one replaces the old and
    // adds no entry.
    if (retain && !a.ocr_reviews.contains(id.value) && a.ocr_reviews.size() >= kMaxReviews)
      return std::unexpected(ToolError::failure("at most 8 OCR reviews may be retained; discard one first"));
  }
  auto recognizer = quarn_engine::ocr::lumo_recognizer();
  if (!recognizer) return std::unexpected(error::failed(recognizer.error()));
  const bool forced = settings.force_ocr;
  auto job = a.session.ocr_job(id, pages, settings);
  if (!job) return std::unexpected(ToolError::failure("the document could not be read"));
  const auto info = job->page_info;
  auto result = job->run(**recognizer, {}, call_control::current());
  // Nor is a review kept of a call told to stop.
  if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_engine::ocr::kStopped)));
  if (result.size() > kMaxReviewPages)
    return std::unexpected(ToolError::failure("at most 65536 OCR review pages are allowed"));
  if (auto valid = quarn_engine::ocr::validate_ocr_words(result); !valid)
    return std::unexpected(error::failed(valid.error()));

  Json out_pages = Json::array();
  std::size_t words = 0, suspects = 0;
  for (const auto& p : result) {
    Json o{{"already_on_page", p.dropped_words}, {"mean_confidence", tenth(p.mean_confidence())}, {"page", p.page + 1}};
    if (p.error) o["skipped"] = *p.error;
    Json list = Json::array();
    const std::vector<std::size_t> flagged = p.suspects();
    suspects += flagged.size();
    for (std::size_t i = 0; i < p.words.size(); ++i) {
      const auto& w = p.words[i];
      const bool suspect = std::binary_search(flagged.begin(), flagged.end(), i);
      // A page index beyond page_info gives a null box instead of a read past the end. A word's
      // place in this list, counted from 1, is the number that a correction in ocr_review_apply
      // uses.
      list.push_back(Json{{"band", band(w.confidence)},
                          {"box", p.page < info.size() ? view_box(info[p.page], w) : Json(nullptr)},
                          {"confidence", tenth(w.confidence)},
                          {"source", w.source},
                          {"suspect", suspect},
                          {"text", w.text}});
    }
    words += p.words.size();
    o["words"] = std::move(list);
    out_pages.push_back(std::move(o));
  }
  Json reply{{"pages", std::move(out_pages)}, {"suspects", suspects}, {"words", words}};
  if (retain) {
    if (a.ocr_review_handles >= kLastHandle) return std::unexpected(ToolError::failure("OCR review handles exhausted"));
    // The counter only goes up here, so a handle is not given out twice. A second review of the
    // same document overwrites the first, and the old handle then no longer matches in
    // ocr_review_apply.
    const std::uint64_t handle = ++a.ocr_review_handles;
    reply["review"] = handle;
    a.ocr_reviews[id.value] = OcrReview{std::move(result), job->guard, handle, forced};
  }
  return one(std::move(reply));
}

// True for empty text as well. White space is meant in the Unicode sense, so a no-break space
// (U+00A0) is blank but a zero width space (U+200B) is not. The range test comes first because
// UChar32 is a signed type.
bool blank(std::string_view text) {
  for (char32_t c : quarn_platform::utf8::decode_lossy(text))
    if (c > 0x10FFFF || !u_isUWhiteSpace(static_cast<UChar32>(c))) return false;
  return true;
}

// Ends a review that ocr_words kept, in one of three ways: discarding it, applying it to the
// document, or writing a new file. The entry is erased only once that has worked, so after a
// refused argument the caller can correct the request and use the same handle again.
dispatch::Output ocr_review_apply(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  json::Args in(args);
  auto handle = in.int_("review");
  if (!handle) return std::unexpected(handle.error());
  auto found = a.ocr_reviews.find(id.value);
  // Both the document and the handle must match. The sign is tested before the cast, as -1 would
  // otherwise turn into a huge unsigned number.
  if (found == a.ocr_reviews.end() || *handle < 0 || found->second.handle != static_cast<std::uint64_t>(*handle))
    return std::unexpected(
        ToolError::failure("unknown OCR review for this document; call ocr_words with retain_review"));
  // A reference into a.ocr_reviews: it dies with the entry, which is why the handle is copied
  // before each erase below.
  const OcrReview& review = found->second;
  // Discarding comes ahead of the stale check, so a review whose document has changed since can
  // still be dropped to free its slot.
  if (const Json* v = in.get("discard")) {
    if (!v->is_boolean()) return std::unexpected(ToolError::invalid("discard must be true or false"));
    if (v->get<bool>()) {
      if (in.get("corrections")) return std::unexpected(ToolError::invalid("discard cannot include corrections"));
      const std::uint64_t gone = review.handle;
      a.ocr_reviews.erase(found);
      return one(Json{{"discarded", gone}});
    }
  }
  if (auto stale = quarn_engine::ocr::stale_reason(a.session, review.guard)) return std::unexpected(ToolError::failure(*stale));

  struct Fix {
    std::size_t page, word;
    std::string text;
  };
  std::vector<Fix> fixes;
  std::map<std::size_t, std::size_t> page_at;  // page index -> its last place in the review
  // Later places overwrite earlier ones. Pages read as 3, 5, 3 have indexes 2, 4, 2, and page_at
  // ends as 2 -> 2 and 4 -> 1.
  for (std::size_t i = 0; i < review.pages.size(); ++i) page_at[review.pages[i].page] = i;
  if (const Json* list = in.get("corrections")) {
    if (!list->is_array()) return std::unexpected(ToolError::invalid("corrections must be an array"));
    if (list->size() > kMaxCorrections)
      return std::unexpected(ToolError::failure("at most 65536 OCR corrections are allowed"));
    // Holds the 1-based numbers as given. Two texts for one word are refused, as otherwise the
    // later one would silently win.
    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    std::size_t total = 0;
    for (const Json& item : *list) {
      bool plain = item.is_object();
      if (plain)
        for (const auto& [key, _] : item.items()) plain = plain && (key == "page" || key == "word" || key == "text");
      if (!plain) return std::unexpected(ToolError::invalid("corrections accept only page, word and text"));
      json::Args fix(item);
      auto page = fix.int_("page");
      if (!page) return std::unexpected(page.error());
      if (*page < 1) return std::unexpected(ToolError::invalid("page must be a 1-based position"));
      auto word = fix.int_("word");
      if (!word) return std::unexpected(word.error());
      if (*word < 1) return std::unexpected(ToolError::invalid("word must be a 1-based position"));
      auto text = fix.str("text");
      if (!text) return std::unexpected(text.error());
      total += text->size();
      if (total > kMaxCorrectionBytes) return std::unexpected(ToolError::failure("OCR corrections exceed 4 MiB"));
      if (!seen.insert({*page, *word}).second)
        return std::unexpected(ToolError::failure("duplicate OCR word correction"));
      auto at = page_at.find(static_cast<std::size_t>(*page - 1));
      if (at == page_at.end()) return std::unexpected(ToolError::failure("page is not in this OCR review"));
      if (static_cast<std::uint64_t>(*word) > review.pages[at->second].words.size())
        return std::unexpected(ToolError::failure("word is not in this OCR review"));
      // Stores places, not the numbers as given: word 1 becomes index 0, and the page becomes its
      // place in the review. The review itself is not touched.
      fixes.push_back(Fix{at->second, static_cast<std::size_t>(*word - 1), std::string(*text)});
    }
  }
  // A review that read a page more than once holds it more than once; the
  // corrections address its last reading, and the page gets that one only:
  // writing every reading would layer uncorrected words over the page, and
  // a removed word would stay in an earlier one.
  std::vector<quarn_engine::ocr::OcrPage> pages;
  // With pages read as 3, 5, 3, place 0 is passed over and places 1 and 2 are copied, so copied
  // ends as 1 -> 0 and 2 -> 1. A correction for page 3 thus lands in pages[1].
  std::map<std::size_t, std::size_t> copied;  // place in the review -> place in the copy
  pages.reserve(page_at.size());
  for (std::size_t i = 0; i < review.pages.size(); ++i) {
    if (page_at[review.pages[i].page] != i) continue;
    copied[i] = pages.size();
    pages.push_back(review.pages[i]);
  }
  // copied.at cannot miss: a fix holds a place from page_at, and just those places were copied.
  // Only the copy changes, so the kept review still has its recognized texts if a later step
  // fails.
  for (auto& f : fixes) pages[copied.at(f.page)].words[f.word].text = std::move(f.text);
  if (auto valid = quarn_engine::ocr::validate_ocr_words(pages); !valid)
    return std::unexpected(error::failed(valid.error()));
  std::size_t words = 0;
  for (auto& p : pages) {
    // An empty or blank correction is how a word is removed. Removal waits until all texts are
    // set, since erasing earlier would shift the word indexes held in fixes.
    std::erase_if(p.words, [](const quarn_ocr::PlacedWord& w) { return blank(w.text); });
    words += p.words.size();
  }
  if (words == 0) return std::unexpected(ToolError::failure("the OCR review has no words to apply"));
  auto mode = in.opt_str("output_mode");
  if (!mode) return std::unexpected(mode.error());
  // The mode must be spelled exactly here, unlike in ocr_settings, which trims it and knows more
  // spellings.
  const std::string_view chosen = mode->value_or("searchable");
  if (chosen == "searchable") {
    if (in.get("out")) return std::unexpected(ToolError::invalid("out is only for editable output"));
    // forced comes from the ocr_words run that made the review, not from the arguments of this
    // call.
    auto applied = quarn_engine::ocr::apply_ocr_checked(a.session, id, pages, review.guard, review.forced);
    if (!applied) return std::unexpected(error::failed(applied.error()));
    const std::uint64_t done = review.handle;
    a.ocr_reviews.erase(found);
    return one(Json{{"applied", *applied}, {"review", done}});
  }
  if (chosen == "editable") {
    auto out = editable_out(a, in, **d, "choose a new file", "choose a path that does not exist yet");
    if (!out) return std::unexpected(out.error());
    auto bytes = quarn_engine::ocr::editable_ocr_bytes(a.session, id, pages);
    if (!bytes) return std::unexpected(error::failed(bytes.error()));
    if (auto written = write_editable(a, *out, **bytes); !written) return std::unexpected(written.error());
    const std::uint64_t done = review.handle;
    a.ocr_reviews.erase(found);
    return one(Json{{"out", path_text(*out)}, {"review", done}, {"words", words}});
  }
  return std::unexpected(ToolError::invalid("output_mode must be searchable or editable"));
}

constexpr std::size_t kMaxListItems = 65536;
constexpr std::uint64_t kMaxWordFileRead = 4 * 1024 * 1024 + 1;

// Judges the bare name: up to 64 bytes, a lower-case .txt ending and one of three prefixes.
// "ocr-fixes-en.txt" passes, while "ocr-fixes-en.TXT" and "notes.txt" do not. The cast to unsigned
// char is needed because isalnum is undefined for most negative values.
bool word_file_name(std::string_view name) {
  if (name.size() > 64 || !name.ends_with(".txt")) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') return false;
  return name.starts_with("ocr-dictionary") || name.starts_with("ocr-ignored") || name.starts_with("ocr-fixes");
}

// What the system said when the file could not be read ("No such file or
// directory (os error 2)"). A folder opens but is no file to read, which
// the system says as its read of one would.
std::string system_error_text(const quarn_platform::files::FileError& e) {
  if (e.os_error() != 0) return quarn_platform::staging::system_text(e.os_error());
  std::error_code probe;
  if (e.kind() == quarn_platform::files::FileError::Kind::NotRegular && std::filesystem::is_directory(e.path(), probe))
    return quarn_platform::staging::system_text(EISDIR);
  return e.message();
}

// missing_is_empty lets an update start a list that has no file yet; a plain look at a missing
// file stays an error. The text must be valid UTF-8 before it goes further, since the replies
// carry its words as JSON.
Read<std::string> read_word_file(const Automation& a, const std::filesystem::path& path, bool missing_is_empty) {
  auto bytes = a.read_file(path, {.max_bytes = kMaxWordFileRead});
  if (!bytes) {
    if (missing_is_empty && bytes.error().kind() == quarn_platform::files::FileError::Kind::NotFound)
      return std::string();
    if (bytes.error().kind() == quarn_platform::files::FileError::Kind::TooLarge)
      return std::unexpected(ToolError::failure("OCR dictionary exceeds 4 MiB"));
    return std::unexpected(ToolError::failure("OCR dictionary: " + system_error_text(bytes.error())));
  }
  std::string text(bytes->begin(), bytes->end());
  if (!quarn_platform::utf8::valid(text))
    return std::unexpected(ToolError::failure("OCR dictionary: the file is not UTF-8 text"));
  return text;
}

// The ocr-fixes files hold pairs instead of single words, so they get their own route: the engine
// works by folder and language and changes the pairs if asked, and the reply is parsed from the
// file as it reads afterwards.
dispatch::Output ocr_corrections(const Automation& a, const std::filesystem::path& path, std::string_view name,
                                 const std::vector<std::string>& add, const std::vector<std::string>& remove,
                                 bool update) {
  std::string language;
  // The prefix is 10 characters and the ending 4: "ocr-fixes-en.txt" has 16, so 2 are left for
  // "en". For "ocr-fixes.txt" the language stays empty.
  if (name.size() >= 14 && name.starts_with("ocr-fixes-") && name.ends_with(".txt"))
    language = std::string(name.substr(10, name.size() - 14));
  const auto folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
  if (auto file = quarn_engine::ocr::tables::word_fix_file(folder, language); !file)
    return std::unexpected(error::failed(file.error()));
  if (update) {
    std::vector<quarn_engine::ocr::tables::WordFix> pairs;
    for (const auto& item : add) {
      const auto arrow = item.find("->");
      if (arrow == std::string::npos)
        return std::unexpected(ToolError::failure(fmt::format("a correction must read \"from -> to\": \"{}\"", item)));
      pairs.emplace_back(item.substr(0, arrow), item.substr(arrow + 2));
    }
    if (auto done = quarn_engine::ocr::tables::update_word_fixes(folder, language, pairs, remove); !done)
      return std::unexpected(error::failed(done.error()));
  }
  auto text = read_word_file(a, path, false);
  if (!text) return std::unexpected(text.error());
  Json fixes = Json::array();
  const auto parsed = quarn_engine::ocr::tables::parse_word_fixes(*text);
  for (const auto& [from, to] : parsed) fixes.push_back(Json{{"from", from}, {"to", to}});
  return one(Json{{"count", parsed.size()}, {"fixes", std::move(fixes)}, {"path", path_text(path)}});
}

// Shows a word list, after changing it if add or remove is given. Type and length of both lists
// are checked before the path is looked at.
dispatch::Output ocr_dictionary(Automation& a, const Json& args) {
  json::Args in(args);
  for (const char* key : {"add", "remove"}) {
    const Json* v = in.get(key);
    if (!v) continue;
    if (!v->is_array()) return std::unexpected(ToolError::invalid(fmt::format("{} must be an array of strings", key)));
    if (v->size() > kMaxListItems)
      return std::unexpected(ToolError::failure("at most 65536 dictionary words are allowed"));
  }
  std::vector<std::string> add, remove;
  // An empty list counts as an update too: with an empty add, a word list is written back, and a
  // missing one is created.
  const bool update = in.get("add") || in.get("remove");
  if (in.get("add")) {
    auto list = in.strs("add");
    if (!list) return std::unexpected(list.error());
    add = std::move(*list);
  }
  if (in.get("remove")) {
    auto list = in.strs("remove");
    if (!list) return std::unexpected(list.error());
    remove = std::move(*list);
  }
  auto given = in.str("path");
  if (!given) return std::unexpected(given.error());
  const std::string name = std::filesystem::path(std::string(*given)).filename().string();
  if (!quarn_platform::utf8::valid(name) || !word_file_name(name))
    return std::unexpected(ToolError::failure(
        "path must name a dictionary file: ocr-dictionary-<language>.txt, ocr-ignored-<language>.txt or "
        "ocr-fixes-<language>.txt (letters, digits, '-', '_' and '.' only)"));
  auto path = a.resolve_for(*given, update, update);
  if (!path) return std::unexpected(path.error());
  if (name.starts_with("ocr-fixes")) return ocr_corrections(a, *path, name, add, remove, update);
  auto text = read_word_file(a, *path, update);
  if (!text) return std::unexpected(text.error());
  // Runs for a plain look as well, with both lists empty, so reading and updating pass through the
  // same parsing; only an update is written.
  auto merged = quarn_engine::ocr::dictionary::update(*text, add, remove);
  if (!merged) return std::unexpected(error::failed(merged.error()));
  if (update) {
    auto written = a.write_atomic(*path, std::span(reinterpret_cast<const std::uint8_t*>(merged->data()), merged->size()));
    if (!written) return std::unexpected(written.error());
  }
  auto set = quarn_engine::ocr::dictionary::words(*merged);
  if (!set) return std::unexpected(error::failed(set.error()));
  Json words = Json::array();
  for (const auto& w : *set) words.push_back(w);
  return one(Json{{"count", set->size()}, {"path", path_text(*path)}, {"words", std::move(words)}});
}

// The last component of a path as the caller wrote it.
std::string input_file_name(std::string_view text) {
  const std::filesystem::path given{std::string(text)};
  const std::filesystem::path last = given.filename();
  // "scans/a.pdf" gives "a.pdf". A path that ends in a slash has an empty last part, and "." and
  // ".." name folders, so these get a fixed name that can serve as an output file.
  if (last.empty() || last == "." || last == "..") return "document.pdf";
  return quarn_platform::utf8::lossy(last.string());
}

// Names that differ only in case or in trailing dots and spaces land on
// one file on some systems.
std::string collision_key(const std::filesystem::path& output) {
  std::string name = quarn_platform::utf8::lossy(output.filename().string());
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  // "Scan.PDF" and "scan.pdf. " both end as "scan.pdf". The key is only for comparing; the output
  // keeps its own name.
  return lower(name);
}

// count is the number of paths and names holds the different spellings, and the two can differ:
// a/x.pdf and b/x.pdf give a count of 2 but one name. Groups are tested by count, so that pair is
// still reported, with "x.pdf" listed once.
std::vector<std::string> shared_file_names(const std::vector<std::filesystem::path>& outputs) {
  std::map<std::string, std::pair<std::size_t, std::vector<std::string>>> groups;
  for (const auto& o : outputs) {
    auto& [count, names] = groups[collision_key(o)];
    ++count;
    std::string shown = quarn_platform::utf8::lossy(o.filename().string());
    if (std::find(names.begin(), names.end(), shown) == names.end()) names.push_back(std::move(shown));
  }
  std::vector<std::string> out;
  for (const auto& [key, group] : groups)
    if (group.first >= 2) out.insert(out.end(), group.second.begin(), group.second.end());
  return out;
}

// Works in two stages. First the paths, the output names and the folder are checked, and a fault
// there ends the call before any file is recognized. Then each file is handled by itself: one that
// cannot be read or recognized gets an error entry and the next goes on.
dispatch::Output ocr_recognize_files(Automation& a, const Json& args) {
  auto settings = ocr_settings(args);
  if (!settings) return std::unexpected(settings.error());
  json::Args in(args);
  auto folder_text = in.str("folder");
  if (!folder_text) return std::unexpected(folder_text.error());
  auto folder = a.resolve_for(*folder_text, true, true);
  if (!folder) return std::unexpected(folder.error());
  auto paths = in.strs("paths");
  if (!paths) return std::unexpected(paths.error());
  for (const auto& p : *paths)
    if (auto confined = a.resolve_for(p, false, true); !confined) return std::unexpected(confined.error());
  std::vector<std::filesystem::path> outputs;
  for (const auto& p : *paths) outputs.push_back(paths::child(*folder, input_file_name(p)));
  if (auto shared = shared_file_names(outputs); !shared.empty())
    return std::unexpected(ToolError::invalid(fmt::format(
        "several paths share a file name, so their outputs in folder would overwrite each other (rename or run them "
        "separately): {}",
        fmt::join(shared, ", "))));
  std::error_code ec;
  std::filesystem::create_directories(*folder, ec);
  if (ec) return std::unexpected(ToolError::failure(ec.message()));
  std::set<std::string> existing;
  // This also covers a folder that holds the sources: an output there would have its source's
  // name, which exists, so the call is refused instead of replacing the source.
  for (std::size_t i = 0; i < paths->size(); ++i) {
    std::error_code probe;
    if (std::filesystem::exists(outputs[i], probe)) existing.insert(input_file_name((*paths)[i]));
  }
  if (!existing.empty()) {
    std::vector<std::string> shown(existing.begin(), existing.end());
    // With seven names, five are shown in sorted order, followed by "and 2 more". Singular or
    // plural is chosen from existing, whose size the shortening leaves alone.
    if (shown.size() > 5) {
      const std::size_t more = shown.size() - 5;
      shown.resize(5);
      shown.push_back(fmt::format("and {} more", more));
    }
    return std::unexpected(ToolError::failure(fmt::format(
        "the output folder already holds {} (delete or move them, or choose another folder): {}",
        existing.size() == 1 ? "a file of that name" : "files of those names", fmt::join(shown, ", "))));
  }
  auto recognizer = quarn_engine::ocr::lumo_recognizer();
  if (!recognizer) return std::unexpected(error::failed(recognizer.error()));

  Json files = Json::array();
  // A file with an error entry raises none of these, so recognized plus skipped_files can be less
  // than the number of files.
  std::size_t recognized = 0, skipped_files = 0, words = 0;
  for (std::size_t i = 0; i < paths->size(); ++i) {
    // A call told to stop reads no further file; the outputs written so
    // far go with its failure.
    if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_engine::ocr::kStopped)));
    const std::string& given = (*paths)[i];
    auto failed_entry = [&](std::string message) { files.push_back(Json{{"error", std::move(message)}, {"path", given}}); };
    auto resolved = a.resolve_for(given, false, false);
    if (!resolved) {
      failed_entry(resolved.error().message());
      continue;
    }
    auto bytes = a.read_input_bytes(*resolved);
    if (!bytes) {
      failed_entry(bytes.error());
      continue;
    }
    auto shared = std::make_shared<const quarn_cos::Contents>(std::move(*bytes));
    auto result = quarn_engine::ocr::recognize_file(input_file_name(given), std::move(shared), *settings, **recognizer);
    // Told to stop while the file was read: its output is not written, so
    // nothing is left behind after the answer that the call stopped.
    if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_engine::ocr::kStopped)));
    if (!result) {
      failed_entry(result.error());
      continue;
    }
    Json skipped_pages = Json::array();
    for (const auto& p : result->pages)
      if (p.error) skipped_pages.push_back(p.page + 1);
    // A file skipped as a whole gets its reason and no output, so this comes before result->bytes
    // is used.
    if (result->skipped) {
      files.push_back(Json{{"path", given}, {"skipped", *result->skipped}, {"skipped_pages", std::move(skipped_pages)}});
      ++skipped_files;
      continue;
    }
    // In one step through a staging file; a file of the name that appeared
    // since the look above is replaced, a read-only one refused.
    auto written = a.write_atomic(outputs[i], *result->bytes);
    // Unlike a failed read, a failed write ends the call. Outputs written earlier stay in the
    // folder, but the error does not list them.
    if (!written) return std::unexpected(written.error());
    const std::size_t n = result->words();
    Json entry{{"output", path_text(outputs[i])}, {"path", given}, {"skipped_pages", std::move(skipped_pages)}, {"words", n}};
    if (auto low = quarn_engine::ocr::low_confidence_pages(result->pages, settings->confidence_threshold))
      entry["low_confidence"] = Json{{"count", low->count}, {"pages", low->pages}, {"threshold", settings->confidence_threshold}};
    files.push_back(std::move(entry));
    ++recognized;
    words += n;
  }
  return one(Json{{"files", std::move(files)}, {"recognized", recognized}, {"skipped_files", skipped_files}, {"words", words}});
}

}  // namespace

// The strings are the tool names. The handlers have internal linkage, so this table is how calls
// reach them.
void add_ocr(Table& t) {
  t.insert({"ocr_status", ocr_status});
  t.insert({"ocr_recognize", ocr_recognize});
  t.insert({"ocr_words", ocr_words});
  t.insert({"ocr_review_apply", ocr_review_apply});
  t.insert({"ocr_dictionary", ocr_dictionary});
  t.insert({"ocr_recognize_files", ocr_recognize_files});
}

}  // namespace quarn_automation::families
