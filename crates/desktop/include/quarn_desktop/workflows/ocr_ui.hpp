#pragma once
// Text recognition from the desktop: the one set of OCR choices the program
// keeps (stored under the preference "ocr"), the Recognize Text dialog that
// edits it, the page worker that reads pages of an open document on its own
// thread, the batch worker that writes searchable copies of files, and the
// texts their runs end with. Starting, polling, cancelling and applying
// the runs is the recognition part's (workflows/ocr_ui/recognition.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::workflows::ocr_ui {

using quarn_engine::doc_state::DocId;
using quarn_engine::ocr::OcrPage;
using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

// Which pages a run over the open document covers.
enum class OcrPages : std::uint8_t { All = 0, Current = 1, Range = 2 };

struct OcrDraft {
  // Stored, in the order of their preference keys.
  std::string language = "auto";  // "en", "ru", "es" or "auto"
  quarn_engine::ocr::OutputMode output_mode = quarn_engine::ocr::OutputMode::Searchable;
  bool auto_rotate = false;
  bool deskew = false;
  bool denoise = false;
  bool binarize = false;
  bool skip_text_files = false;
  bool skip_text_pages = true;
  bool force_ocr = false;
  bool ignore_text_layer = true;  // the OCR editor's switch; this dialog leaves it alone
  std::optional<std::string> output_folder;
  // Back to these at every start.
  std::uint32_t first_page = 1;  // 1-based
  std::uint32_t last_page = 1;
  std::uint32_t dpi = 300;
  bool also_recognize = false;
  OcrPages pages = OcrPages::All;

  // Takes each stored key whose value has the expected kind; anything else
  // (a missing key, another kind, an unknown language, an empty folder)
  // leaves its field as it is.
  void apply_pref(const nlohmann::json& value);
  // The eleven stored keys; "output_folder" is null without a folder.
  nlohmann::json to_pref() const;
  // The engine's settings for a run of these choices; the language may
  // still be "auto".
  quarn_engine::ocr::OcrSettings settings() const;
  // The 0-based pages a run over a document of `page_count` pages asks for,
  // `current` being the view's page; empty means every page.
  std::vector<std::size_t> page_list(std::size_t current) const;
};

// The language a page run reads in: `requested` unless it is "auto", then
// the "ocr_language" preference, and "en" (the recogniser's own reader, the
// one every install has) when that is "auto" too.
std::string effective_ocr_language(std::string_view preference, std::string_view requested);
// "English", "Russian", "Spanish" in the UI language; another code as it is.
std::string ocr_language_label(std::string_view code);

// Whether the page is read before the user edits text on it: one of its
// images alone covers at least half of the page (a page of small tiles is
// not a scan here), and never a page without area. False for a page past
// the document or whose images cannot be listed.
bool scanned_for_editing(const quarn_engine::document::Document& doc, std::size_t page);

struct BodyResult {
  bool recognize = false;
  bool cancel = false;
};
// One frame of the Recognize Text dialog on the draft; `page_count` is the
// active document's (1 without one), `models_found` whether recognition is
// installed.
BodyResult body(weft_ui::tk::Ui& ui, OcrDraft& draft, std::size_t page_count, bool models_found);

// The "from … to …" number fields of a page range, each taking 1 to
// `most`, in a row; greyed unless `enabled`. The scan clean-up's dialog
// shares them. Answers the two fields' ids.
struct RangeFieldIds {
  weft_ui::tk::Id from;
  weft_ui::tk::Id to;
};
RangeFieldIds range_fields(weft_ui::tk::Ui& row, std::string_view salt, std::uint32_t& from, std::uint32_t& to,
                           std::uint32_t most, bool enabled);
// Takes the numbers still being typed in the range fields `ids` (each 1 to
// `most`) as the range, for an action pressed while the caret is still in
// a field: the field itself would take its number only once its focus went.
void take_typed_range(weft_ui::tk::Context& ctx, const RangeFieldIds& ids, std::uint32_t& from, std::uint32_t& to,
                      std::uint32_t most);

// ---- The page run ----

// What the page worker and the UI thread share, always under `mutex`.
struct PageProgress {
  std::mutex mutex;
  // The pages read, or why the run could not read any.
  std::optional<std::expected<std::vector<OcrPage>, std::string>> result;
  std::size_t done = 0;
  std::size_t total = 0;
  bool cancel = false;
  bool stopped = false;  // the worker saw `cancel` and left pages unread
};

// The one page run of the program.
struct OcrRun {
  std::shared_ptr<PageProgress> progress;
  quarn_engine::ocr::OcrGuard guard;
  DocId document{};
  std::string language;  // after "auto" was resolved
  bool editable = false;
  bool replace = false;  // a forced run replaces earlier recognised text
  // A run started by recognition before editing: its page and the
  // document's change count when it started; none for a run the user asked for.
  std::optional<std::pair<std::size_t, std::uint64_t>> automatic;
};

// The recogniser a worker reads with, asked for on the worker itself: the
// scripted one when given, else the installed models, or the message that
// they are missing or cannot be loaded.
std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> worker_recognizer(
    std::shared_ptr<const quarn_ocr::Recognizer> scripted);

// Reads the job's pages one at a time, telling `progress` before each and
// stopping before the next page once `cancel` is set; the pages read so
// far. Every per-page failure is that page's reason.
std::vector<OcrPage> run_pages(const quarn_engine::ocr::OcrJob& job, const quarn_ocr::Recognizer& recognizer,
                               PageProgress& progress);

// "Recognized 57 words on 3 pages; OCR language: Russian; 1 page already
// had text; …; the text is an invisible searchable layer: select or search it",
// headed "Page recognized automatically: " for a run recognition before
// editing started.
std::string run_summary(const std::vector<OcrPage>& pages, std::size_t words, std::string_view language,
                        bool automatic = false);

// "Recognizing text… page 2 of 5": `done` pages finished of `total`.
std::string page_progress_text(std::size_t done, std::size_t total);

// ---- The batch of files ----

struct BatchFile {
  std::string name;
  SharedBytes bytes;
};

// What the batch worker and the UI thread share, always under `mutex`.
struct BatchProgress {
  std::mutex mutex;
  std::optional<std::string> result;  // the closing summary
  std::size_t done = 0;
  std::size_t total = 0;
  bool cancel = false;
};

// The names that occur more than once ignoring letter case (full Unicode
// lower-casing: "Ä.pdf" meets "ä.pdf"), each listed once as spelled at its
// second occurrence.
std::vector<std::string> duplicate_names(const std::vector<BatchFile>& files);
// Up to five paths of `folder` that the files' names already take.
std::vector<std::filesystem::path> existing_outputs(const std::filesystem::path& folder,
                                                    const std::vector<BatchFile>& files);

// What a batch came to, for its closing summary.
struct BatchTally {
  std::size_t written = 0;
  std::size_t words = 0;
  std::size_t had_text = 0;
  std::vector<std::string> failures;  // "name: why"
  std::vector<std::string> notes;     // low-confidence words of written files
  std::optional<std::size_t> not_run;  // set when cancelled
};
std::string batch_summary(const BatchTally& tally);

// Recognises every file in order and writes its searchable copy into
// `folder` under its own name, atomically: the path holds the whole copy or
// what it held before (a file that took the name after the check is
// replaced). Stops before the next file once `cancel` is set. Stores the
// summary in `progress` and answers it.
std::string run_batch_files(const std::filesystem::path& folder, const std::vector<BatchFile>& files,
                            const quarn_engine::ocr::OcrSettings& settings, const quarn_ocr::Recognizer& recognizer,
                            BatchProgress& progress);

// "Recognizing text… file 2 of 5".
std::string file_progress_text(std::size_t done, std::size_t total);

}  // namespace quarn_desktop::workflows::ocr_ui
