#pragma once
// Scanned-table export: the request and report of one export, the
// page-level helpers (scan test, page words in pixels, stamp zones, the grids
// of a page, a grid from aligned words), careful three-pass recognition and
// per-cell reading, and the export itself, which writes XLSX and/or ODS
// workbooks. The sheet operations (header rows, joined tables, the summary
// sheet) stay inside the engine with the spreadsheet writers.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/tables.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/text.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_engine::ocr::tables {

using FloatRect = std::array<float, 4>;
using quarn_ocr::tables::PixelRect;

enum class TableFormat : std::uint8_t {
  Xlsx,
  Ods,
  Both,
};
// " XLSX " is Xlsx; anything but xlsx, ods and both (any ASCII case) is none.
std::optional<TableFormat> parse_table_format(std::string_view text);
std::string_view format_name(TableFormat format);

// The failure of an export whose caller was told to stop before its
// workbooks were written.
inline constexpr std::string_view kExportStopped = "the table export was stopped";

struct TableExportSettings {
  std::optional<std::size_t> open_from;  // 1-based first page of a range to the end
  OcrSettings ocr;
  std::vector<FloatRect> stamp_zones;  // page units at scale 1
  std::vector<FloatRect> table_zones;  // one table in each
  std::optional<std::filesystem::path> user_dictionary_dir;
  std::optional<FloatRect> table_zone;
  float highlight_below = 60;
  bool ignore_stamp = false;
  bool merge_similar = false;
  bool careful_ocr = false;
  bool join_tables = false;
  bool highlight_uncertain = false;
  bool use_dictionary = true;
  TableFormat format = TableFormat::Both;
  // Set by a caller that can be told to stop (a tool call past its time
  // limit): once it is, no workbook is written.
  std::shared_ptr<std::atomic<bool>> stop;
};

struct TablePageReport {
  std::size_t page = 0;  // from 1; 0 only for an empty selection
  std::size_t tables = 0;
  std::size_t rows = 0, cols = 0;  // of the first table
  std::size_t words = 0;
  std::string source;  // "text", "ocr", "none", "aligned", "ocr-cells"
  std::optional<std::string> skipped;

  // The page could not be read (rendered or recognised): skipped for
  // another reason than holding no table.
  bool unread() const;
};

// Why a page that was read gave no sheet.
inline constexpr std::string_view kNoRuledTable = "no ruled table found";

struct TableWordReport {
  std::string word;
  std::size_t times = 0;
};

struct TableFixReport {
  std::string from, to;
  std::size_t times = 0;
};

struct TableMergeGroup {
  std::vector<std::vector<std::string>> headers;
  std::vector<std::string> sheets;
  std::size_t rows = 0;
};

struct TableExportReport {
  std::vector<TablePageReport> page_reports;
  std::vector<std::filesystem::path> files;
  std::vector<TableMergeGroup> merged;
  std::vector<TableWordReport> unknown_words;
  std::vector<TableFixReport> fixed_words;
  std::size_t sheets = 0;
  std::size_t words = 0;
  std::size_t uncertain_cells = 0;

  std::size_t tables() const;
};

// Label, done, total; called on the exporting thread.
using Progress = std::function<void(std::string_view, std::size_t, std::size_t)>;

// --- Pages, words and zones -------------------------------------------------

// Pictures cover at least half of the displayed page.
bool page_is_scan(const document::Document& doc, std::size_t page);
// Glyphs joined into words at break flags and line changes; boxes in page points.
std::vector<quarn_ocr::Word> glyph_words(const quarn_render::text::PageText& text);
std::vector<quarn_ocr::Word> scale_words(std::vector<quarn_ocr::Word> words, float scale);
// Recognised words in the pixels of the page rendered at `scale`.
std::vector<quarn_ocr::Word> placed_words(std::span<const quarn_ocr::PlacedWord> words,
                                          const std::optional<quarn_render::inspect::model::PageInfo>& info,
                                          float scale);
std::vector<FloatRect> stamp_zones(const TableExportSettings& settings, std::uint32_t width, std::uint32_t height,
                                   float scale);
std::vector<PixelRect> zones_px(std::span<const FloatRect> zones);
// The page's grids, and the table zone used in pixels.
std::pair<std::vector<quarn_ocr::tables::TableGrid>, std::optional<PixelRect>> detect_page_grids(
    std::span<const std::uint8_t> rgba, const TableExportSettings& settings, float scale, std::uint32_t width,
    std::uint32_t height, bool scanned, std::span<const FloatRect> ignore);
// Columns from the gaps between words that line up in rows, for a page
// without rules.
std::optional<quarn_ocr::tables::TableGrid> aligned_grid(std::span<const quarn_ocr::Word> words, std::uint32_t width,
                                                         std::uint32_t height, std::optional<PixelRect> zone,
                                                         std::span<const PixelRect> ignore);

// --- Careful reading --------------------------------------------------------

OcrSettings table_ocr_settings(OcrSettings settings);
using CarefulResult = std::vector<std::pair<std::size_t, std::vector<quarn_ocr::PlacedWord>>>;
// Three readings of every page (normal, binarised, upscaled) merged word by
// word: a word two readings agree on is confirmed, any other is capped at 30.
// A page none of the readings could read is left out of the result and
// listed in `unread` with the first reason given.
std::expected<CarefulResult, std::string> recognize_careful(
    const session::Session& session, doc_state::DocId doc, const std::vector<std::size_t>& pages,
    const OcrSettings& settings, const Progress& progress,
    std::vector<std::pair<std::size_t, std::string>>* unread = nullptr);
// The merge of one page's readings, the first being the base.
std::vector<quarn_ocr::PlacedWord> merge_readings(std::span<const std::vector<quarn_ocr::PlacedWord>> readings);
// The rectangle [left, right) x [top, bottom) of the image, each row read at
// the image's own stride; an error when a row would run past the pixels or the
// result is no valid picture. The rectangle is not cut to the image: callers
// clamp it first.
std::expected<quarn_ocr::OcrImage, std::string> crop(const quarn_ocr::OcrImage& image, std::uint32_t left,
                                                     std::uint32_t top, std::uint32_t right, std::uint32_t bottom);
// Every cell of the grids read on its own; replaces the page's words (and
// sets `source` to "ocr-cells") once any cell gave a word.
void apply_cell_reading(const quarn_ocr::OcrImage& image, std::span<const quarn_ocr::tables::TableGrid> grids,
                        const TableExportSettings& settings, std::vector<quarn_ocr::Word>& words,
                        std::string& source, const quarn_ocr::Recognizer* recognizer = nullptr);

// --- The dictionary step ----------------------------------------------------

struct UserWords;

// What the dictionary did to an export's recognised words, by lower-case
// reading (readings over 48 bytes are not counted).
struct WordCounts {
  std::map<std::string, std::size_t> unknown;
  std::map<std::pair<std::string, std::string>, std::size_t> fixed;
};

// Each recognised word tested against the dictionary: a corrected word is
// trusted (90), one left doubtful is capped at 30 so the sheet marks it.
void correct_recognised(std::vector<quarn_ocr::PlacedWord>& words, std::string_view language,
                        const UserWords* user, WordCounts& counts);

// --- The export -------------------------------------------------------------

// The tables of the pages (all, or from `open_from`, when empty) as
// workbooks at `out_base` with the extension .xlsx and/or .ods, replacing
// workbooks of the same names. The export always runs to its end.
std::expected<TableExportReport, std::string> export_tables_with_progress(
    session::Session& session, doc_state::DocId doc, const std::vector<std::size_t>& pages,
    const TableExportSettings& settings, const std::filesystem::path& out_base, const Progress& progress);
std::expected<TableExportReport, std::string> export_tables(session::Session& session, doc_state::DocId doc,
                                                            const std::vector<std::size_t>& pages,
                                                            const TableExportSettings& settings,
                                                            const std::filesystem::path& out_base);

// Files not open anywhere, opened in a session of their own for the call.
// 1-based pages holding a large ruled table, with how many. Pages that
// could not be rendered or were too large to look at go to `unreadable`
// (1-based page, why), so that "no table" is never said of them.
std::expected<std::vector<std::pair<std::size_t, std::size_t>>, std::string> find_table_pages_bytes(
    std::string_view name, doc_state::SharedBytes bytes, float dpi,
    std::vector<std::pair<std::size_t, std::string>>* unreadable = nullptr, const Progress& progress = nullptr);
std::expected<TableExportReport, std::string> export_tables_bytes(std::string_view name, doc_state::SharedBytes bytes,
                                                                  const std::vector<std::size_t>& pages,
                                                                  const TableExportSettings& settings,
                                                                  const std::filesystem::path& out_base,
                                                                  const Progress& progress = nullptr);

}  // namespace quarn_engine::ocr::tables
