// The scanned-table export: words for every page (text layer or
// recognition), the grids of each page, one sheet per table, the optional
// joins and summary, and the workbooks.
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <map>

#include <fmt/format.h>

#include "quarn_engine/diagnostics.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_export/sheet.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_platform/quote.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_render/raster.hpp"
#include "table_sheets.hpp"

namespace quarn_engine::ocr::tables {

using quarn_ocr::Word;
using quarn_render::raster::PageRenderer;
using quarn_render::raster::RenderRequest;
using quarn_render::raster::RequestKind;

namespace {

std::string quoted_path(const std::filesystem::path& p) { return quarn_platform::quote::quoted(p.string()); }

// What the system says about a failed write, as the folder's failure says it
// ("Is a directory"); the file layer refuses a folder before the system is
// asked, so that refusal is said as the system's write of a folder would.
std::string write_failure_text(const quarn_platform::files::FileError& e) {
  using Kind = quarn_platform::files::FileError::Kind;
  if (e.os_error() != 0) return std::system_category().message(e.os_error());
  // The error_code form keeps is_directory from throwing; if the probe itself fails, the answer is
  // false and the text becomes "not a regular file".
  std::error_code probe;
  if (e.kind() == Kind::NotRegular && std::filesystem::is_directory(e.path(), probe))
    return std::system_category().message(EISDIR);
  if (e.kind() == Kind::Io && !e.detail().empty()) return e.detail();
  return e.kind() == Kind::NotRegular ? "not a regular file" : e.message();
}

// The words of every listed page, in pixels of its rendered image, and what
// the dictionary did to the recognised ones (keys in lower case). A page
// recognition could not read keeps why, so that its entry says so rather
// than showing an empty table.
struct PageWords : WordCounts {
  // All three lists are indexed by position in the job's page list, not by page number. A page
  // that has text words is not recognised, so ocr and unread are filled only for the others.
  std::vector<std::optional<std::vector<Word>>> text, ocr;
  std::vector<std::optional<std::string>> unread;
};

}  // namespace

// Runs each word through the dictionary and lets its confidence follow the verdict. The export
// clamps its highlight threshold to 50 to 90, so a corrected word at 90 is not below the highest
// threshold, while a doubtful one at 30 is below the lowest. Any other verdict leaves the word as
// it was.
void correct_recognised(std::vector<quarn_ocr::PlacedWord>& words, std::string_view language, const UserWords* user,
                        WordCounts& out) {
  using Kind = RunVerdict::Kind;
  for (auto& w : words) {
    std::vector<RunNote> notes;
    auto [text, verdict] = correct_dictionary_run(w.text, language, user, notes);
    if (verdict.kind == Kind::Corrected) {
      w.text = std::move(text);
      w.confidence = 90.0f;
    } else if (verdict.kind == Kind::Ambiguous || verdict.kind == Kind::Unmatched) {
      w.text = std::move(text);
      // The cap only lowers: 72 becomes 30, 12 stays 12, and a word without a confidence gets 30.
      w.confidence = std::min(w.confidence.value_or(30.0f), 30.0f);
    }
    for (auto& note : notes) {
      // Readings that differ only in case share one entry. The limit of 48 is in bytes, and a
      // longer reading is left out of the counts.
      std::string read = dictionary::lower(note.reading);
      if (read.size() > 48) continue;
      if (note.replacement) ++out.fixed[{std::move(read), *note.replacement}];
      else if (note.unresolved) ++out.unknown[std::move(read)];
    }
  }
}

namespace {

// Gives each page words from one of two sources. Pages that are not scans are asked for their text
// layer; scans, and pages that yielded no text words, go to recognition. Both kinds end up in the
// pixels of the image the grid search will use, so scales and scanned must run parallel to
// job.pages.
std::expected<PageWords, std::string> word_phase(const session::Session& session, doc_state::DocId doc,
                                                 const OcrJob& job, const std::vector<float>& scales,
                                                 const std::vector<bool>& scanned,
                                                 const TableExportSettings& settings, const Progress& progress) {
  const auto& pages = job.pages;
  const std::size_t n = pages.size();
  PageWords out;
  out.text.resize(n);
  out.ocr.resize(n);
  out.unread.resize(n);
  {
    PageRenderer renderer(job.bytes, quarn_render::raster::RenderConfig{});
    for (std::size_t i = 0; i < n; ++i) {
      if (!scanned[i]) {
        RenderRequest request;
        request.page = pages[i];
        request.kind = RequestKind::Text;
        request.scale = 1;
        const auto rendered = renderer.render(request);
        if (rendered.text) {
          auto words = glyph_words(*rendered.text);
          // An empty result is not stored, because a missing entry is what sends the page to
          // recognition below.
          if (!words.empty()) out.text[i] = scale_words(std::move(words), scales[i]);
        }
      }
      progress("text", i + 1, n);
    }
  }
  std::vector<std::size_t> ocr_pages;
  for (std::size_t i = 0; i < n; ++i)
    if (!out.text[i]) ocr_pages.push_back(pages[i]);
  if (ocr_pages.empty()) return out;

  // The choice of pages has been made above, so the recognition must not choose again: a scan in
  // this list may carry a text layer and still has to be read.
  OcrSettings recognition = settings.ocr;
  recognition.skip_text_pages = false;
  recognition.force_ocr = true;
  recognition.keep_covered_words = true;
  recognition.lift_low_res_scans = true;
  CarefulResult recognised;
  std::vector<std::pair<std::size_t, std::string>> unread;
  if (settings.careful_ocr) {
    auto careful = recognize_careful(session, doc, ocr_pages, recognition, progress, &unread);
    if (!careful) return std::unexpected(careful.error());
    recognised = std::move(*careful);
  } else {
    auto ocr_job = session.ocr_job(doc, ocr_pages, recognition);
    if (!ocr_job) return std::unexpected(std::string("no such document"));
    auto recognizer = lumo_recognizer();
    if (!recognizer) return std::unexpected(recognizer.error());
    // One run over every page: the job reads the document and builds its
    // renderers once, and calls the hook before each page and at the end.
    auto hook = [&](std::size_t done, std::size_t total) { progress("ocr", done, total); };
    for (auto& page : ocr_job->run(**recognizer, hook)) {
      if (page.error) unread.emplace_back(page.page, std::move(*page.error));
      else recognised.emplace_back(page.page, std::move(page.words));
    }
  }
  // Results name pages by number, while the output goes by position: with pages 4 and 7 selected,
  // page 7 belongs at index 1. For a repeated page, find gives the first position.
  for (auto& [page, why] : unread) {
    const auto at = std::find(pages.begin(), pages.end(), page);
    if (at != pages.end()) out.unread[static_cast<std::size_t>(at - pages.begin())] = std::move(why);
  }
  std::optional<UserWords> user;
  if (settings.use_dictionary) {
    auto folder = settings.user_dictionary_dir;
    if (!folder) folder = default_user_dictionary_dir();
    if (folder) user = load_user_dictionary(*folder, settings.ocr.language);
  }
  for (auto& [page, words] : recognised) {
    const auto at = std::find(pages.begin(), pages.end(), page);
    if (at == pages.end()) continue;
    const auto i = static_cast<std::size_t>(at - pages.begin());
    // Correction comes before placed_words, which is given the words with their corrected text and
    // confidence. Without a user dictionary it still runs, with a null pointer in its place.
    if (settings.use_dictionary) correct_recognised(words, settings.ocr.language, user ? &*user : nullptr, out);
    // A page listed twice keeps the words of its first reading: the careful
    // passes give its repeat no words, which must not empty the first entry.
    if (out.ocr[i]) continue;
    std::optional<quarn_render::inspect::model::PageInfo> info;
    if (page < job.page_info.size()) info = job.page_info[page];
    out.ocr[i] = placed_words(words, info, scales[i]);
  }
  return out;
}

std::string page_list(const std::vector<std::size_t>& pages) {
  return fmt::format("[{}]", fmt::join(pages, ", "));
}

std::filesystem::path with_extension(std::filesystem::path base, std::string_view ext) {
  return base.replace_extension(ext);
}

}  // namespace

// Goes in stages: choose the pages, gather their words, then render each page, find its grids and
// fill sheets, and last build the workbooks in memory and write them. A page that cannot be read
// or holds no table gets an entry with the reason and the export goes on. A missing document, a
// failed word phase, a stop or a failed write ends it with an error.
std::expected<TableExportReport, std::string> export_tables_with_progress(
    session::Session& session, doc_state::DocId doc, const std::vector<std::size_t>& pages,
    const TableExportSettings& settings, const std::filesystem::path& out_base, const Progress& progress_in) {
  const Progress progress = progress_in ? progress_in : Progress([](std::string_view, std::size_t, std::size_t) {});
  diagnostics::log(fmt::format("tables engine: out_base {} pages {} format {} join_tables {} ppocr_det {}",
                               quoted_path(out_base), page_list(pages), format_name(settings.format),
                               settings.join_tables, settings.ocr.ppocr_det));
  std::vector<std::size_t> list = pages;
  if (settings.open_from && pages.empty()) {
    if (const auto* d = session.get(doc)) {
      const std::size_t count = d->info().pages.size();
      // open_from counts from 1, and 0 is taken as 1: with 5 pages, 3 gives the indices 2, 3 and
      // 4. Pages listed by the caller take precedence, as this runs only for an empty list.
      for (std::size_t p = *settings.open_from == 0 ? 0 : *settings.open_from - 1; p < count; ++p) list.push_back(p);
      // A range starting past the last page exports nothing rather than
      // falling back to every page.
      if (list.empty()) list.push_back(count);
    }
  }
  auto job = session.ocr_job(doc, list, table_ocr_settings(settings.ocr));
  if (!job) return std::unexpected(std::string("no such document"));
  TableExportReport report;
  // Having nothing to export is a success with one entry that says so; no file is written.
  if (job->pages.empty()) {
    TablePageReport empty;
    empty.skipped = "no pages selected";
    report.page_reports.push_back(std::move(empty));
    return report;
  }
  const std::size_t n = job->pages.size();
  // Filled in the order of job->pages, so index i means the same page in the scales, the scan
  // flags and the words.
  std::vector<float> scales;
  std::vector<bool> scanned;
  const auto* document = session.get(doc);
  for (std::size_t p : job->pages) {
    scales.push_back(job->render_scale(p));
    scanned.push_back(document && page_is_scan(*document, p));
  }
  auto words = word_phase(session, doc, *job, scales, scanned, settings, progress);
  if (!words) return std::unexpected(words.error());

  std::vector<TableSheet> sheets;
  {
    PageRenderer renderer(job->bytes, quarn_render::raster::RenderConfig{});
    const float highlight_below = std::clamp(settings.highlight_below, 50.0f, 90.0f);
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t p = job->pages[i];
      progress("tables", i + 1, n);
      TablePageReport entry;
      entry.page = p + 1;
      // Rules found on a page whose words could not be read would give an
      // empty table, as if the page held none: the page says why instead.
      if (words->unread[i]) {
        entry.source = "ocr";
        entry.skipped = std::move(*words->unread[i]);
        report.page_reports.push_back(std::move(entry));
        continue;
      }
      RenderRequest request;
      request.page = p;
      request.kind = RequestKind::Pixels;
      // This has to be the scale word_phase used, or the words and the grid lines would lie in
      // different coordinates.
      request.scale = scales[i];
      auto rendered = renderer.render(request);
      if (rendered.error) {
        entry.skipped = *rendered.error;
        report.page_reports.push_back(std::move(entry));
        continue;
      }
      const std::uint32_t w = rendered.width, h = rendered.height;
      const auto px = rendered.pixels.bytes();
      // The sides and the area are limited separately: 8000 by 8000 is exactly 64 million pixels
      // and passes, while 10000 by 10000 does not. The product is taken in 64 bits so that it
      // cannot wrap, and the buffer must hold four bytes for each pixel.
      if (w < 1 || h < 1 || w > 10000 || h > 10000 || std::uint64_t{w} * h > 64'000'000 ||
          px.size() != std::size_t{w} * h * 4) {
        entry.skipped = "the page could not be rasterised";
        report.page_reports.push_back(std::move(entry));
        continue;
      }
      const auto page_stamps = stamp_zones(settings, w, h, scales[i]);
      std::vector<FloatRect> scaled;
      // The configured zones are brought to the pixels of this image: an edge at 50 lies at 100
      // when the scale is 2.
      for (const auto& z : settings.stamp_zones)
        scaled.push_back({z[0] * scales[i], z[1] * scales[i], z[2] * scales[i], z[3] * scales[i]});
      auto [grids, zone] = detect_page_grids(px, settings, scales[i], w, h, scanned[i], scaled);
      std::vector<Word> page_words;
      std::string source = "none";
      if (words->text[i]) {
        page_words = *words->text[i];
        source = "text";
      } else if (words->ocr[i]) {
        page_words = *words->ocr[i];
        source = "ocr";
      }
      // When the image gave no grid, the alignment of the words may still form one. This adds at
      // most one grid, and the source then reads "aligned" instead of naming where the words came
      // from.
      if (grids.empty()) {
        const auto ignore = zones_px(scaled);
        if (auto aligned = aligned_grid(page_words, w, h, zone, ignore)) {
          grids.push_back(std::move(*aligned));
          source = "aligned";
        }
      }
      if (grids.empty()) {
        entry.source = source;
        entry.skipped = std::string(kNoRuledTable);
        report.page_reports.push_back(std::move(entry));
        continue;
      }
      // Has to come before the sheets are filled, since it works with the grids and words they are
      // made from. If no image can be made, the words stay as they are.
      if (settings.ocr.ppocr_det) {
        auto image = quarn_ocr::OcrImage::make(w, h, std::vector<std::uint8_t>(px.begin(), px.end()));
        if (image) apply_cell_reading(*image, grids, settings, page_words, source);
      }
      std::vector<BoxedSheet> page_sheets;
      std::size_t page_word_count = 0;
      for (std::size_t k = 0; k < grids.size(); ++k) {
        const auto& g = grids[k];
        // The first table has the bare page name: for page index 2 the sheets are p3, p3-2, p3-3
        // and so on.
        const std::string name = k == 0 ? fmt::format("p{}", p + 1) : fmt::format("p{}-{}", p + 1, k + 1);
        auto sheet = quarn_export::table::sheet_from_grid_marked(g, page_words, w, h, name, page_stamps,
                                                                 settings.highlight_uncertain, highlight_below);
        // Words are counted from the filled cells, so text outside the tables is not in the total.
        for (const auto& c : sheet.cells) page_word_count += count_words(c.text);
        // The box goes along with the sheet to join_side_by_side. A grid without lines gives
        // zeros, as front and back must not be called on an empty vector.
        const PixelRect box{g.xs.empty() ? 0 : g.xs.front(), g.ys.empty() ? 0 : g.ys.front(),
                            g.xs.empty() ? 0 : g.xs.back(), g.ys.empty() ? 0 : g.ys.back()};
        page_sheets.emplace_back(std::move(sheet), box);
      }
      entry.source = source;
      // The entry counts every grid, but its rows and columns are those of the first. The checks
      // above leave grids with at least one element, which makes grids[0] valid.
      entry.tables = grids.size();
      entry.rows = grids[0].rows();
      entry.cols = grids[0].cols();
      entry.words = page_word_count;
      report.page_reports.push_back(std::move(entry));
      std::optional<TableSheet> joined;
      if (settings.join_tables && page_sheets.size() >= 2) joined = join_side_by_side(page_sheets);
      if (joined) {
        sheets.push_back(std::move(*joined));
      } else {
        for (auto& s : page_sheets) sheets.push_back(std::move(s.first));
      }
    }
  }
  if (settings.merge_similar) {
    if (auto summary = summary_sheet(sheets)) {
      sheets.push_back(std::move(summary->first));
      report.merged = std::move(summary->second);
    }
  }
  report.uncertain_cells = count_uncertain_cells(sheets);
  // Most frequent first; the sort is stable, so ties keep the maps' byte
  // order of the lower-cased word (and then of the replacement).
  for (const auto& [word, times] : words->unknown) report.unknown_words.push_back({word, times});
  for (const auto& [pair, times] : words->fixed) report.fixed_words.push_back({pair.first, pair.second, times});
  std::stable_sort(report.unknown_words.begin(), report.unknown_words.end(),
                   [](const auto& a, const auto& b) { return a.times > b.times; });
  std::stable_sort(report.fixed_words.begin(), report.fixed_words.end(),
                   [](const auto& a, const auto& b) { return a.times > b.times; });
  constexpr std::size_t kListed = 200;
  // The lists are cut after the sort, so the most frequent entries are the ones that remain.
  if (report.unknown_words.size() > kListed) report.unknown_words.resize(kListed);
  if (report.fixed_words.size() > kListed) report.fixed_words.resize(kListed);
  if (sheets.empty()) return report;

  const std::string stem = out_base.filename().string();
  // A file name can hold bytes that are not valid UTF-8, which the workbook's XML could not carry
  // as a title, so such a name gives way to a fixed one.
  const std::string title = quarn_platform::utf8::valid(stem) ? stem : "tables";
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
  // Each test excludes only the opposite format: a setting that is neither Ods nor Xlsx passes
  // both and gives two workbooks.
  if (settings.format != TableFormat::Ods) files.emplace_back("xlsx", quarn_export::sheet::xlsx(sheets, title));
  if (settings.format != TableFormat::Xlsx) files.emplace_back("ods", quarn_export::sheet::ods(sheets, title));
  // A caller told to stop meanwhile has answered already: nothing of the
  // export is left behind it.
  if (settings.stop && settings.stop->load()) return std::unexpected(std::string(kExportStopped));
  // A workbook of the same name is replaced: running the export again into
  // the same folder writes it afresh. Callers that must not replace a file
  // check before they call.
  for (const auto& [ext, bytes] : files) {
    const auto path = with_extension(out_base, ext);
    const auto parent = path.parent_path();
    if (!parent.empty()) {
      std::error_code ec;
      std::filesystem::create_directories(parent, ec);
      if (ec) return std::unexpected(fmt::format("{}: {}", parent.string(), ec.message()));
    }
    if (auto written = quarn_platform::files::write_atomic(path, bytes, quarn_platform::files::Mode::Replace); !written)
      return std::unexpected(fmt::format("{}: {}", path.string(), write_failure_text(written.error())));
    std::error_code ec;
    // The size is only for the log, so a failed query shows 0 and does not fail the export.
    const auto size = std::filesystem::file_size(path, ec);
    diagnostics::log(fmt::format("tables engine: wrote {} bytes to {}", ec ? 0 : size, quoted_path(path)));
    report.files.push_back(path);
  }
  report.sheets = sheets.size();
  // The page entries were counted before any join or summary, so words repeated in the summary
  // sheet do not raise the total.
  for (const auto& p : report.page_reports) report.words += p.words;
  std::vector<std::string> shown;
  for (const auto& f : report.files) shown.push_back(quoted_path(f));
  diagnostics::log(fmt::format("tables engine: done sheets {} words {} files [{}]", report.sheets, report.words,
                               fmt::join(shown, ", ")));
  return report;
}

std::expected<TableExportReport, std::string> export_tables(session::Session& session, doc_state::DocId doc,
                                                            const std::vector<std::size_t>& pages,
                                                            const TableExportSettings& settings,
                                                            const std::filesystem::path& out_base) {
  return export_tables_with_progress(session, doc, pages, settings, out_base, nullptr);
}

namespace {

// The second check lets callers dereference session.get for the returned id without testing it
// again.
std::expected<doc_state::DocId, std::string> open_private(session::Session& session, std::string_view name,
                                                          doc_state::SharedBytes bytes) {
  auto opened = session.open(name, std::nullopt, std::move(bytes));
  if (!opened) return std::unexpected(opened.error().message());
  if (!session.get(*opened)) return std::unexpected(std::string("the document could not be read"));
  return *opened;
}

}  // namespace

// Looks for pages with a sizeable ruled table, without gathering any words. Each hit is a page
// number counted from 1 and the number of tables kept. A page that cannot be rendered is reported
// through unreadable, if given, and the search goes on.
std::expected<std::vector<std::pair<std::size_t, std::size_t>>, std::string> find_table_pages_bytes(
    std::string_view name, doc_state::SharedBytes bytes, float dpi,
    std::vector<std::pair<std::size_t, std::string>>* unreadable, const Progress& progress) {
  session::Session private_session;
  auto id = open_private(private_session, name, bytes);
  if (!id) return std::unexpected(id.error());
  const std::size_t count = private_session.get(*id)->info().pages.size();
  PageRenderer renderer(bytes, quarn_render::raster::RenderConfig{});
  // clamp would let a NaN through, so it is replaced first. 150 dpi gives a scale of about 2.08;
  // 1000 is held at 300 and gives about 4.17.
  const float scale = (std::isnan(dpi) ? 72.0f : std::clamp(dpi, 72.0f, 300.0f)) / 72.0f;
  std::vector<std::pair<std::size_t, std::size_t>> hits;
  for (std::size_t p = 0; p < count; ++p) {
    RenderRequest request;
    request.page = p;
    request.scale = scale;
    const auto rendered = renderer.render(request);
    if (rendered.error) {
      if (unreadable) unreadable->emplace_back(p + 1, *rendered.error);
      continue;
    }
    const std::uint32_t w = rendered.width, h = rendered.height;
    const auto px = rendered.pixels.bytes();
    if (w == 0 || h == 0 || w > 10000 || h > 10000 || std::uint64_t{w} * h > 64'000'000 ||
        px.size() != std::size_t{w} * h * 4) {
      if (unreadable) unreadable->emplace_back(p + 1, "the page could not be rasterised");
      continue;
    }
    quarn_ocr::tables::TableDetectOptions options;
    const auto grids = quarn_ocr::tables::detect_tables_in(px, w, h, options, {});
    std::size_t kept = 0;
    for (const auto& g : grids) {
      // Four lines each way bound three columns and three rows, the smallest grid that counts. The
      // test also makes front and back valid below.
      if (g.xs.size() < 4 || g.ys.size() < 4) continue;
      const float span_x = g.xs.back() > g.xs.front() ? float(g.xs.back() - g.xs.front()) : 0.0f;
      const float span_y = g.ys.back() > g.ys.front() ? float(g.ys.back() - g.ys.front()) : 0.0f;
      // The grid must span at least a tenth of the image: on 1000 by 1400 pixels the mark is
      // 140000, so 700 by 300 counts and 300 by 300 does not.
      if (span_x * span_y >= 0.1f * float(w) * float(h)) ++kept;
    }
    if (kept > 0) hits.emplace_back(p + 1, kept);
    if (progress) progress("find", p + 1, count);
  }
  return hits;
}

// Opens the bytes in a session that lasts for this call only and runs the ordinary export on it. A
// document with a read-only reason is refused before this export renders a page.
std::expected<TableExportReport, std::string> export_tables_bytes(std::string_view name, doc_state::SharedBytes bytes,
                                                                  const std::vector<std::size_t>& pages,
                                                                  const TableExportSettings& settings,
                                                                  const std::filesystem::path& out_base,
                                                                  const Progress& progress) {
  session::Session private_session;
  auto id = open_private(private_session, name, std::move(bytes));
  if (!id) return std::unexpected(id.error());
  if (auto reason = private_session.get(*id)->read_only_reason()) return std::unexpected(std::string(*reason));
  return export_tables_with_progress(private_session, *id, pages, settings, out_base, progress);
}

}  // namespace quarn_engine::ocr::tables
