#pragma once
// The scanned-table screen: the pages of the open document whose ruled
// tables go into a spreadsheet, how they are read, the export on a worker
// thread with its progress and Cancel, and the word fixes the table reader
// applies. Everything the screen shows lives in one `Draft` the
// application holds; the screen itself keeps nothing between frames.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_print/error.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::tables_ui {

using quarn_engine::doc_state::DocId;
using quarn_engine::doc_state::SharedBytes;
using quarn_engine::ocr::tables::TableExportReport;
using quarn_engine::ocr::tables::TableFixReport;
using quarn_engine::ocr::tables::TableWordReport;

// What a worker and the UI thread share, always under `mutex`: the stage
// the worker reports and the worker's one outcome.
template <class T>
struct Shared {
  std::mutex mutex;
  std::string stage;  // "find", "text", "ocr", "ocr-1" … "tables"
  std::size_t done = 0, total = 0;
  std::optional<T> outcome;
  bool ended = false;  // the worker is gone, with or without an outcome
};

using Pages = std::vector<std::pair<std::size_t, std::size_t>>;  // (1-based page, tables)
struct Found {
  Pages pages;
  std::vector<std::pair<std::size_t, std::string>> unreadable;  // (1-based page, why)
};
using ExportShared = Shared<std::expected<TableExportReport, std::string>>;
using FindShared = Shared<std::expected<Found, std::string>>;
// The opening of the written workbook: done, or why no program opened it.
using OpenShared = Shared<std::expected<void, std::string>>;

struct Job {
  std::shared_ptr<ExportShared> shared;
  DocId doc;
};

using Zone = std::array<float, 4>;  // x0, y0, x1, y1 in page points, y down

// What dictionary training does with a word: teach it (its misreadings are
// repaired from then on), leave it alone (neither repaired nor marked), or
// bring a word left alone back to normal treatment.
enum class TrainTarget : std::uint8_t { Learn, LeaveAlone, BringBack };

// One per-language word file as last read, read again only when the file on
// disk is another one (its identity, size or change time moved), so a
// window drawn every frame does not read and parse it every frame.
template <class T>
struct WordFileCache {
  std::optional<std::filesystem::path> path;
  std::array<std::int64_t, 5> stamp{};  // device, inode, size, change time (s, ns); all zero: no file
  bool known = false;
  T value{};
  std::size_t reads = 0;  // how often the file was read, for the tests
};

// What the screen shows for one document: its pages, the export options,
// the running search or export and the last outcome.
struct Draft {
  std::optional<DocId> doc;
  std::set<std::size_t> pages;  // 0-based
  std::optional<std::size_t> found;
  std::string range;
  std::string language = "ru";
  std::optional<Zone> zone;
  std::optional<std::size_t> zone_page;
  std::optional<std::array<float, 2>> zone_drag;  // screen point the drag began at
  bool marking = false;
  bool xlsx = true;
  bool ods = true;
  bool ignore_stamp = false;
  bool open_result = true;
  bool merge_similar = false;
  bool join_tables = false;
  bool careful_ocr = false;
  bool ppocr_det = false;
  bool highlight_uncertain = false;
  float highlight_below = 60;
  bool use_dictionary = true;

  std::optional<Job> job;
  std::shared_ptr<FindShared> finding;
  std::optional<std::variant<TableExportReport, std::string>> result;
  std::optional<std::string> find_note;  // pages the search could not look at
  bool result_opened = false;
  std::shared_ptr<OpenShared> opening;  // the written workbook being opened
  std::optional<std::string> open_error;
  std::vector<TableWordReport> unknown_words;
  std::vector<TableFixReport> fixed_words;

  // Dictionary training.
  bool training = false;  // the "Dictionary training" window is open
  std::string word;       // typed or picked in the window's Word field
  std::optional<std::string> fix_word;  // lower-case; its replacement options are open
  std::vector<std::string> fix_options;  // dictionary words close to `fix_word`
  std::string fix_text;
  std::optional<std::string> message;
  mutable WordFileCache<std::vector<std::pair<std::string, std::string>>> fixes_file;
  mutable WordFileCache<std::vector<std::string>> ignored_file;

  Draft() = default;
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;

  // Binds the draft to `id`; another document resets everything but the
  // options and the language.
  void remember(DocId id, std::size_t page_count);
  void set_page(DocId id, std::size_t page_count, std::size_t page, bool on);
  void add_range(DocId id, std::size_t page_count, std::size_t a, std::size_t b);
  // "All": pages 1 to the page count, at most 5000, replacing the ticks.
  void tick_all(std::size_t page_count);
  // "Mark": the pages `range` names (the range rule) join the ticks; an
  // invalid text changes nothing. True when the text was valid.
  bool mark_range(std::size_t page_count);

  bool can_start() const;
  bool running() const { return job.has_value() || finding != nullptr; }

  // The export of the ticked pages to `out_base`(.xlsx/.ods) on the thread
  // "ocr-tables", over a private copy of the document's bytes.
  void start(DocId id, std::string_view name, SharedBytes bytes, const std::filesystem::path& out_base,
             std::optional<std::filesystem::path> dictionary_dir);
  // The search of every page for ruled tables on the thread "ocr-tables-find".
  void find(std::string_view name, SharedBytes bytes);
  // Takes finished outcomes of `shown`; `open` is set to the written file
  // to open now, once per result.
  void poll(DocId shown, std::optional<std::filesystem::path>& open);
  // Opens `file` in the program the system has for it, on the thread
  // "quarn-open-file", which waits for the opener's verdict; the next poll
  // after it turns a failure into `open_error`.
  void open_file(const std::filesystem::path& file);

  // Word fixes in `folder` for `language`: the list in file order, adding
  // `fix_word` -> replacement (the clicked option, else `fix_text`), and
  // removing one. The outcome is said in `message`.
  std::vector<std::pair<std::string, std::string>> word_fixes(
      const std::optional<std::filesystem::path>& folder) const;
  void apply_fix(const std::optional<std::filesystem::path>& folder, std::optional<std::string> chosen);
  void remove_fix(const std::optional<std::filesystem::path>& folder, std::string_view from);
  // The words left alone in `language`; empty when the file can't be found
  // or read.
  std::vector<std::string> ignored_words(const std::optional<std::filesystem::path>& folder) const;
  // Teaches, leaves alone or brings back `text` (trimmed) in the word files
  // of `language`; the outcome is said in `message`.
  void train(const std::optional<std::filesystem::path>& folder, std::string_view text, TrainTarget target);
  // Opens the replacement options of `text`, or closes them when they are
  // open for it already.
  void open_fix_options(const std::optional<std::filesystem::path>& folder, std::string_view text);

  // Repaints asked for by the workers; set by the application.
  std::function<void()> repaint;
};

// ---- The rules the screen shows ----

// The 0-based pages a Range text names; an invalid text is the range
// parser's error naming what is wrong.
std::expected<std::set<std::size_t>, quarn_print::PrintError> range_pages(std::string_view text,
                                                                          std::size_t page_count);
// "1–3, 7, 9–10" of 0-based pages.
std::string pages_text(const std::set<std::size_t>& pages);
// "Page zone 3: 36, 120 – 560, 410".
std::string zone_text(const Zone& zone, std::optional<std::size_t> page);
// The stage line of a progress key.
std::string stage_text(std::string_view key);
// "page 1 of 5": done limited to 1 … total; empty for a total of 0.
std::string page_of_text(std::size_t done, std::size_t total);
// The path without extension the export writes to: next to the document,
// or in `private_folder` for one without a path; numbered from -tables-2
// while a workbook of the name exists.
std::filesystem::path output_base(const std::optional<std::string>& path, std::string_view name,
                                  const std::filesystem::path& private_folder);
// The per-user folder (0700) of workbooks of documents without a path.
std::optional<std::filesystem::path> private_folder();

// "Return" on a repair of the last export: the user's own correction of
// `from` is removed; a repair the dictionary made itself is stopped by
// leaving the word alone.
void return_repair(Draft& draft, const std::optional<std::filesystem::path>& folder, std::string_view from);
// The "Dictionary training" window's content for one frame.
void training(weft_ui::tk::Ui& ui, Draft& draft, const std::optional<std::filesystem::path>& folder,
              const theme::Tokens& tokens, float window_height);

// ---- The screen ----

// The open document as the screen sees it.
struct Document {
  DocId id;
  std::size_t pages = 0;
  std::string name;
  std::optional<std::string> path;
  SharedBytes bytes;
};

struct Clicks {
  bool back = false;
  bool close = false;
};

// One frame of the screen in the tools panel; `doc` is none without a
// document tab. Starting and stopping jobs happen here; the caller carries
// out the header's clicks and opens `open` when set.
Clicks panel(weft_ui::tk::Ui& ui, Draft& draft, const std::optional<Document>& doc, const theme::Tokens& tokens,
             const std::optional<std::filesystem::path>& dictionary_dir, std::optional<std::filesystem::path>& open);

// The screen's header alone, for a tab whose document is no longer open.
Clicks header_only(weft_ui::tk::Ui& ui, const theme::Tokens& tokens);

}  // namespace quarn_desktop::workflows::tables_ui
