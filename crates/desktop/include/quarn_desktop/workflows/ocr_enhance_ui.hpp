#pragma once
// Cleaning up the scanned pictures of the open document: the Enhance Scanned
// File dialog's choices (kept while the program runs), its body, what the
// cleanup worker and the UI thread share, and the closing summary. Starting,
// polling and cancelling are QuarnApp's, in workflows/ocr_app.cpp.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "quarn_engine/error.hpp"
#include "quarn_engine/scan_clean.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::ocr_enhance_ui {

using quarn_engine::error::EditError;
using quarn_engine::scan_clean::ScanCleaned;
using quarn_engine::scan_clean::ScanCleanReport;
using quarn_engine::scan_clean::ScanCleanSettings;

enum class Scope : std::uint8_t { All = 0, Current = 1, Range = 2 };

struct EnhanceDraft {
  Scope scope = Scope::All;
  std::uint32_t from = 1;  // 1-based
  std::uint32_t to = 1;
  ScanCleanSettings settings;  // edge shadows on, despeckle off, level 50

  // The 0-based pages asked for, `current` being the view's page; empty
  // means every page.
  std::vector<std::size_t> page_list(std::size_t current) const;
};

// Whether any filter is on: some background removal or either box.
bool can_enhance(const ScanCleanSettings& settings);

struct BodyResult {
  bool enhance = false;
  bool cancel = false;
};
// One frame of the dialog; `page_count` is the document's (1 without one).
BodyResult body(weft_ui::tk::Ui& ui, EnhanceDraft& draft, std::size_t page_count);

// What the worker and the UI thread share, reached only through `with`.
struct EnhanceProgress {
  std::optional<std::expected<ScanCleaned, EditError>> outcome;
  std::size_t done = 0;
  std::size_t total = 0;
  bool cancel = false;

  // Runs `step` on the record with its lock held and gives true; gives
  // false, running nothing, once the record is broken. A step that throws
  // leaves what it was writing half done: the record is then broken for
  // good and the exception goes on to the thread that failed.
  template <class Step>
  bool with(Step&& step) {
    std::lock_guard lock(mutex_);
    if (broken_) return false;
    try {
      step(*this);
    } catch (...) {
      broken_ = true;
      throw;
    }
    return true;
  }

 private:
  std::mutex mutex_;
  bool broken_ = false;
};

// The clean-up's slow step, the engine's `ScanCleanJob::work` in the
// program: it reports (images done, total) before each image and stops
// when told false.
using Cleaner =
    std::function<std::expected<ScanCleaned, EditError>(const quarn_engine::scan_clean::Progress&)>;

// The worker's whole run: the cleaner's counts go into `progress`, which
// stops it once cancelled or broken; a cleaner that throws ends in the edit
// error "cleaning up the scans failed unexpectedly (…)". The outcome is
// stored unless the record broke meanwhile. Never throws.
void run_clean(const Cleaner& clean, EnhanceProgress& progress);

// "Enhancing scans… image 2 of 5" and the bar's share; "Cancelling…" once
// asked to stop.
struct Card {
  std::string text;
  float fraction = 0;
};
Card progress_card(std::size_t done, std::size_t total, bool cancelling);

// "Cleaned up the scans on 2 pages. 1 page is not a scan. …", worded by
// the plural forms of the UI language.
std::string summary(const ScanCleanReport& report);

}  // namespace quarn_desktop::workflows::ocr_enhance_ui
