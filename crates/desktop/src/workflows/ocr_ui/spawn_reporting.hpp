#pragma once
// Starting a recognition worker whose record always gets a result: OCR
// Verify's runs and re-reads and the OCR editor's reads share it.

#include <expected>
#include <memory>
#include <mutex>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::workflows::ocr_ui {

// Starts `work` on a detached thread named `name`, in the current UI
// language; whatever it ends with, or why it stopped, lands in the record's
// result under its mutex, so the screen never waits for ever. Throws when
// no thread starts.
template <typename Record, typename Work>
void spawn_reporting(const char* name, std::shared_ptr<Record> progress, Work work) {
  const i18n::Lang lang = i18n::current();
  auto worker = quarn_platform::thread::spawn(name, [progress, work = std::move(work), lang]() mutable {
    i18n::set_current(lang);
    decltype(work()) result;
    try {
      result = work();
    } catch (...) {
      result = std::unexpected(workflows::stopped_unexpectedly("Recognize text"));
    }
    std::lock_guard lock(progress->mutex);
    progress->result = std::move(result);
  });
  worker.detach();
}

}  // namespace quarn_desktop::workflows::ocr_ui
