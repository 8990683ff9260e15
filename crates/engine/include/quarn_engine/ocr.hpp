#pragma once
// Text recognition of open documents: the settings of a run, the job that
// chooses pages and render scales, the per-page pipeline, applying the
// results as one undoable step with a guard against a changed document, and
// the invisible text layer the edit writes.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_ocr/ocr.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::ocr {

enum class OutputMode : std::uint8_t { Searchable = 0, Editable = 1 };
// "editable" (and its spellings with -text) is Editable; anything else Searchable.
OutputMode parse_output_mode(std::string_view text);

struct OcrSettings {
  std::string language = "ru";
  std::optional<std::array<float, 4>> region;  // pixels of the rendered page
  float dpi = 300;
  float upscale = 1;
  float confidence_threshold = 60;
  bool skip_text_pages = true;
  bool hide_comments = false;
  bool skip_text_files = false;
  bool force_ocr = false;
  bool keep_covered_words = false;
  bool lift_low_res_scans = false;
  bool auto_rotate = false, deskew = false, denoise = false, binarize = false;
  bool ppocr_det = false;
  OutputMode output_mode = OutputMode::Searchable;
};

// The state of a document a recognition was taken from.
struct OcrGuard {
  doc_state::SharedBytes bytes;  // compared by identity
  doc_state::DocId doc{};
  std::size_t page_count = 0;
  std::size_t revisions = 0;
};

struct PageScan {
  bool has_image = false;
  float image_scale = 0;  // pixels per point of the largest picture
};

// The error of a page left alone because it already shows text
// (`OcrSettings::skip_text_pages`): passed over, not failed.
inline constexpr std::string_view kPageHasText = "the page already contains text";

struct OcrPage {
  std::vector<quarn_ocr::PlacedWord> words;
  std::vector<std::string> notes;
  std::optional<std::string> error;
  std::size_t page = 0;
  std::size_t dropped_words = 0;

  std::optional<float> mean_confidence() const;
  // Ascending indices of the words a reviewer should look at first: those
  // with a confidence that is not at least 70, whatever the run's threshold.
  std::vector<std::size_t> suspects() const;
  // The words' texts in their stored order, one space between neighbours;
  // an empty word still takes its place.
  std::string text() const;
};

struct OcrJob {
  std::vector<quarn_render::inspect::model::PageInfo> page_info;
  std::vector<PageScan> scans;
  std::vector<std::size_t> pages;
  OcrSettings settings;
  doc_state::SharedBytes bytes;
  OcrGuard guard;

  float render_scale(std::size_t page) const;
  // Whether any page of the job shows text that is not blank.
  bool has_text() const;
  // Pages recognised in order; a skipped or failed page carries its reason.
  // `progress` hears (position in `pages`, count of `pages`) before each
  // entry, one passed over included, and (count, count) after the last.
  // Once `cancel` is set no further page is drawn or read, the page being
  // drawn stops inside, and the page being read is left to finish on its
  // own thread unwaited (so `recognizer` must outlive the run by that read,
  // as the process's own recogniser does): the pages answered are the ones
  // read before.
  std::vector<OcrPage> run(const quarn_ocr::Recognizer& recognizer,
                           const std::function<void(std::size_t, std::size_t)>& progress = {},
                           const std::shared_ptr<std::atomic<bool>>& cancel = nullptr) const;
};

// One whole file recognised: an account of every page, why the whole file
// was left alone, and the bytes to write (the input itself when nothing was
// added).
struct FileResult {
  std::vector<OcrPage> pages;
  std::optional<std::string> skipped;
  doc_state::SharedBytes bytes;

  std::size_t words() const;
};

// The words whose confidence is at most `threshold`, counted, with the
// 1-based pages that hold them; none when there are none.
struct LowConfidence {
  std::size_t count = 0;
  std::vector<std::size_t> pages;
};
std::optional<LowConfidence> low_confidence_pages(std::span<const OcrPage> pages, float threshold);

// The one recogniser of the process, loaded on first success; the
// not-installed message when no usable models load.
std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> lumo_recognizer();
// Whether model files can be found (nothing is loaded).
bool available();

std::optional<std::array<std::uint32_t, 4>> clamp_region(const std::array<float, 4>& region, std::uint32_t width,
                                                         std::uint32_t height);
// Sum of the overlaps with `boxes` over the area of `rect`, capped at 1.
float covered(const std::array<float, 4>& rect, std::span<const std::array<float, 4>> boxes);

std::optional<OcrGuard> ocr_guard(const session::Session& session, doc_state::DocId id);
// Why a result taken under `guard` can no longer be applied; none when it can.
std::optional<std::string> stale_reason(const session::Session& session, const OcrGuard& guard);
// The pages' words as one step "Recognize text"; the number of words.
std::expected<std::size_t, error::EditError> apply_ocr(session::Session& session, doc_state::DocId id,
                                                       const std::vector<OcrPage>& pages, bool replace);
std::expected<std::size_t, std::string> apply_ocr_checked(session::Session& session, doc_state::DocId id,
                                                          const std::vector<OcrPage>& pages, const OcrGuard& guard,
                                                          bool replace);
// The limits of a text layer over all the pages together: at most 65536
// words and 4 MiB of word text, every placement finite.
std::expected<void, std::string> validate_ocr_words(std::span<const OcrPage> pages);
// The failure of a recognition told to stop.
inline constexpr std::string_view kStopped = "text recognition was stopped";

// Recognises the pages (all when empty) and adds their text layer. A run
// stopped through `cancel` adds nothing and fails with kStopped.
std::expected<std::vector<OcrPage>, std::string> recognize_text(session::Session& session, doc_state::DocId id,
                                                                const std::vector<std::size_t>& pages,
                                                                OcrSettings settings,
                                                                std::shared_ptr<std::atomic<bool>> cancel = nullptr);

// A new document of the pages' words as visible text, one blank page of
// the displayed size per page of the document; the document is unchanged.
std::expected<doc_state::SharedBytes, std::string> editable_ocr_bytes(const session::Session& session,
                                                                      doc_state::DocId id,
                                                                      const std::vector<OcrPage>& pages);
// Opens the file in a session of its own, recognises every page and gives
// back the document with its text layer; writes nothing. A file no page of
// which could be read for want of the language's models fails with that.
std::expected<FileResult, std::string> recognize_file(std::string_view name, doc_state::SharedBytes bytes,
                                                      OcrSettings settings, const quarn_ocr::Recognizer& recognizer);

namespace layer {
// Writes the words into the page as an invisible text layer above its
// content, after removing an earlier one when `replace` is set.
std::expected<void, quarn_edit::EditError> add_text(quarn_cos::document::Document& document, std::size_t page,
                                                    std::span<const quarn_ocr::PlacedWord> words, bool replace);
// Removes the page's earlier invisible text: streams marked as a text
// layer, /OCR sequences and text drawn in rendering mode 3.
std::expected<void, quarn_edit::EditError> remove(quarn_cos::document::Document& document, std::size_t page);
}  // namespace layer

}  // namespace quarn_engine::ocr
