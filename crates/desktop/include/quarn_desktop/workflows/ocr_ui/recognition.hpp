#pragma once
// Text recognition and scan clean-up of the window: the Recognize Text and
// Enhance Scans dialogs' drafts, the page run, the batch of files and the
// clean-up run, each on a named thread of its own over a private copy of
// what it needs. The frame polls their shared records, shows the progress
// card with its Cancel, and applies a finished result to the document on
// the UI thread, where the engine refuses it if the document changed
// meanwhile. A worker that cannot start or throws still leaves its last
// word, so no run shows "running" for ever.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/workflows/ocr_enhance_ui.hpp"
#include "quarn_desktop/workflows/ocr_ui.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/ocr.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::dialogs {
class Registry;
struct Pending;
}  // namespace quarn_desktop::dialogs

namespace quarn_desktop::workflows::ocr_ui {

class Recognition {
 public:
  static constexpr std::array kDialogs{state::DialogKind::RecognizeText, state::DialogKind::EnhanceScan};

  // What the runs need of their neighbours in the window.
  struct Neighbours {
    // Whether the file-size reduction runs; the clean-up waits for it.
    std::function<bool()> optimizing;
    // Takes an editable run's pages for review before they join the
    // document.
    std::function<void(OcrRun run, std::vector<OcrPage> pages)> review;
    // Whether the window is quiet enough for an automatic run's words to
    // join the document: not reading, no dialog or other modal step open.
    std::function<bool()> quiet;
  };

  Recognition(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  void register_dialogs(dialogs::Registry& registry);

  // Reads pages of the active document with the draft's choices on the
  // "quarn-ocr" thread; the result is applied as one undoable step.
  void start_ocr();
  // Opens Recognize Text with the range set to the 0-based `page` alone.
  void recognize_text_on_page(std::size_t page);
  // `automatic` for recognition before editing: no progress is shown, the
  // words wait for a quiet window and are dropped when the document changed
  // meanwhile.
  void start_ocr_pages(quarn_engine::doc_state::DocId doc, std::vector<std::size_t> pages,
                       quarn_engine::ocr::OcrSettings settings, bool automatic = false);
  // Picks PDF files and writes a searchable copy of each into a folder, on
  // the "quarn-ocr-files" thread.
  void pick_ocr_files();
  void ocr_files(std::vector<BatchFile> files);
  void ocr_files_into(std::vector<BatchFile> files, quarn_engine::ocr::OcrSettings settings,
                      const std::filesystem::path& folder);
  void poll_ocr();
  void cancel_ocr_batch();
  // Cleans the scanned pictures of the active document on the
  // "quarn-scan-clean" thread, written back as one undoable step.
  void start_scan_clean();
  void poll_scan_clean();
  void cancel_scan_clean();
  // The recognizer the runs read with: the scripted one when set, else the
  // installed models.
  std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> reader() const;

  OcrDraft draft;
  std::optional<OcrRun> run;
  std::shared_ptr<BatchProgress> batch;
  ocr_enhance_ui::EnhanceDraft enhance_draft;
  std::shared_ptr<ocr_enhance_ui::EnhanceProgress> scan_clean;
  quarn_engine::doc_state::DocId scan_clean_doc{};
  // Reads in place of the installed models when set (tests script it).
  std::shared_ptr<const quarn_ocr::Recognizer> recognizer;
  // Cleans the scans in place of the engine's job when set (tests script
  // it).
  ocr_enhance_ui::Cleaner cleaner;
  // Recognition before editing, per document: the pages a run was started
  // for (at most once each while the tab lives), and the pages found to need
  // none, with the document's change counter they were tested at.
  struct BeforeEdit {
    std::set<std::size_t> requested;
    std::map<std::size_t, std::uint64_t> tested;
  };
  std::map<std::uint64_t, BeforeEdit> before_edit;

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending);
  void apply(state::Dialog dialog);

  services::Services& services_;
  Neighbours neighbours_;
  // Which run the progress card shows: 0 none, 1 the page run, 2 the
  // batch, 3 the scan clean-up.
  std::uint8_t card_ = 0;
  bool recognize_asked_ = false;  // Recognize Text's Recognize
  bool enhance_asked_ = false;    // Enhance Scans' Enhance
};

}  // namespace quarn_desktop::workflows::ocr_ui
