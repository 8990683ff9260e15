// Text recognition and scan clean-up as operations of the application. Each
// run works on a named thread of its own over a private copy of what it
// needs and meets the frame only in its shared record; the frame polls that
// record, shows the progress card with its Cancel, and applies a finished
// result to the document on the UI thread, where the engine refuses it if
// the document changed meanwhile. A worker that cannot start or throws
// still leaves its last word, so no run shows "running" for ever.

#include <exception>
#include <filesystem>

#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/files.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;
namespace ocr = quarn_engine::ocr;
namespace ou = workflows::ocr_ui;
namespace eu = workflows::ocr_enhance_ui;
namespace wf = workflows::files;

namespace {

constexpr std::uint8_t kCardPages = 1, kCardBatch = 2, kCardScans = 3;
constexpr auto kOcrPoll = std::chrono::milliseconds(200);
constexpr auto kScanPoll = std::chrono::milliseconds(50);

std::string stopped_unexpectedly() {
  return i18n::fmt("{action}: the run stopped unexpectedly", {{"action", i18n::t("Recognize text")}});
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> QuarnApp::ocr_reader() const {
  if (ocr_recognizer) return ocr_recognizer;
  return ocr::lumo_recognizer();
}

// ---- The page run ----

void QuarnApp::start_ocr() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  if (ocr_run) {
    notify_tr("Text recognition is already running");
    return;
  }
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  if (doc->read_only_reason()) {
    notify(*doc->read_only_reason());
    return;
  }
  const std::size_t current =
      *docs.active < view_state.views.size() ? view_state.views[*docs.active].current_page : 0;
  start_ocr_pages(id, ocr_draft.page_list(current), ocr_draft.settings());
}

void QuarnApp::recognize_text_on_page(std::size_t page) {
  ocr_draft.pages = ou::OcrPages::Range;
  ocr_draft.first_page = ocr_draft.last_page = static_cast<std::uint32_t>(page + 1);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::RecognizeText);
}

void QuarnApp::start_ocr_pages(DocId doc, std::vector<std::size_t> pages, ocr::OcrSettings settings) {
  settings.language = ou::effective_ocr_language(prefs.ocr_language, settings.language);
  const bool editable = settings.output_mode == ocr::OutputMode::Editable;
  const bool replace = settings.force_ocr;
  const std::string language = settings.language;
  auto job = docs.session.ocr_job(doc, pages, std::move(settings));
  if (!job) return;
  auto progress = std::make_shared<ou::PageProgress>();
  progress->total = job->pages.size();
  ou::OcrRun run{progress, job->guard, doc, language, editable, replace};
  auto reader = ocr_reader();
  if (!reader) {
    progress->result = std::unexpected(reader.error());
  } else {
    const i18n::Lang lang = i18n::current();
    try {
      auto worker = quarn_platform::thread::spawn(
          "quarn-ocr", [progress, job = std::move(*job), reader = *reader, lang]() {
            i18n::set_current(lang);
            std::expected<std::vector<ocr::OcrPage>, std::string> result;
            try {
              result = ou::run_pages(job, *reader, *progress);
            } catch (...) {
              result = std::unexpected(stopped_unexpectedly());
            }
            std::lock_guard lock(progress->mutex);
            progress->result = std::move(result);
          });
      worker.detach();
    } catch (const std::exception& e) {
      progress->result = std::unexpected(std::string(e.what()));
    }
  }
  std::string listed;
  for (std::size_t p : pages) listed += (listed.empty() ? "" : ", ") + std::to_string(p);
  quarn_engine::diagnostics::log("OCR run: doc " + doc.debug() + " pages [" + listed + "] language " +
                                 language + " automatic false editable " + (editable ? "true" : "false") +
                                 " replace " + (replace ? "true" : "false"));
  ocr_run = std::move(run);
  poll_ocr();
}

void QuarnApp::poll_ocr() {
  auto& card = docs.notices.progress;
  if (card && card->cancel_requested) {
    if (ocr_card_ == kCardPages) cancel_ocr();
    if (ocr_card_ == kCardBatch) cancel_ocr_batch();
  }
  auto end_card = [&](std::uint8_t mine) {
    if (ocr_card_ != mine) return;
    ocr_card_ = 0;
    card.reset();
  };
  auto show_card = [&](std::uint8_t mine, std::string text, float fraction, bool cancelling) {
    if (ocr_card_ != 0 && ocr_card_ != mine && card) return;  // another run holds it
    ocr_card_ = mine;
    if (cancelling) text = i18n::t("Cancelling\u2026");
    if (!card || card->text != text) card = notify::Progress{std::move(text), fraction, !cancelling, false};
    request_repaint_after(kOcrPoll);
  };

  // The batch of files first.
  if (ocr_batch) {
    auto batch = ocr_batch;
    std::unique_lock lock(batch->mutex);
    if (batch->result) {
      std::string summary = std::move(*batch->result);
      lock.unlock();
      ocr_batch.reset();
      end_card(kCardBatch);
      notify(std::move(summary));
    } else {
      const float fraction = batch->total ? float(batch->done) / float(batch->total) : 0.0f;
      show_card(kCardBatch, ou::file_progress_text(batch->done, batch->total), fraction, batch->cancel);
    }
  }

  if (!ocr_run) return;
  auto progress = ocr_run->progress;
  std::unique_lock lock(progress->mutex);
  if (!progress->result) {
    const float fraction = progress->total ? float(progress->done) / float(progress->total) : 0.0f;
    show_card(kCardPages, ou::page_progress_text(progress->done, progress->total), fraction, progress->cancel);
    return;
  }
  auto result = std::move(*progress->result);
  const bool cancelled = progress->stopped;
  lock.unlock();
  ou::OcrRun run = std::move(*ocr_run);
  ocr_run.reset();
  end_card(kCardPages);
  if (!result) {
    notify(result.error());
    return;
  }
  if (cancelled) {
    // Pages read before the stop are let go: the document stays as it was.
    notify_tr("Text recognition was cancelled; the document was not changed");
    return;
  }
  if (run.editable) {
    // The words are reviewed first; Accept on the review screen writes the
    // editable document. A re-read there reads in the run's language.
    ocr_verify.language = run.language;
    ocr_verify.load(run.document, std::move(run.guard), std::move(*result), run.replace);
    ocr_verify.open = true;
    if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
    notify_tr("Review the recognition, then Accept to write the editable document");
    return;
  }
  auto applied = ocr::apply_ocr_checked(docs.session, run.document, *result, run.guard, run.replace);
  if (!applied) {
    notify(applied.error());
    return;
  }
  if (const auto* doc = docs.session.get(run.document))
    for (auto& view : view_state.views)
      if (view.doc == run.document) canvas::cache::document_changed(view, doc->info());
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
  notify(ou::run_summary(*result, *applied, run.language));
}

void QuarnApp::cancel_ocr() {
  if (!ocr_run) return;
  std::lock_guard lock(ocr_run->progress->mutex);
  ocr_run->progress->cancel = true;
}

// ---- The batch of files ----

void QuarnApp::pick_ocr_files() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog = wf::files_picker(wf::FilePurpose::of(wf::FilePurpose::Kind::RecognizeText));
  pk::ask(pickers, hosts_->pickers, std::move(ask), std::nullopt, [this](pk::Host&, pk::Paths paths) {
    std::vector<ou::BatchFile> files;
    for (const auto& path : paths) {
      // Only regular files are read: a FIFO would hold the window.
      auto read = wf::read_named(path);
      if (!read) {
        notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
        return;
      }
      files.push_back({std::move(read->name),
                       std::make_shared<const quarn_cos::Contents>(std::move(read->bytes))});
    }
    if (!files.empty()) ocr_files(std::move(files));
  });
}

void QuarnApp::ocr_files(std::vector<ou::BatchFile> files) {
  if (ocr_batch) {
    notify_tr("Text recognition is already running");
    return;
  }
  // Batches read in the draft's own language: "auto" is the reader's default.
  ocr::OcrSettings settings = ocr_draft.settings();
  if (ocr_draft.output_folder) {
    ocr_files_into(std::move(files), std::move(settings), std::filesystem::u8path(*ocr_draft.output_folder));
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Choose a folder for the searchable files");
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
              [this, files = std::move(files), settings = std::move(settings)](pk::Host&,
                                                                               std::filesystem::path folder) mutable {
                ocr_files_into(std::move(files), std::move(settings), folder);
              });
}

void QuarnApp::ocr_files_into(std::vector<ou::BatchFile> files, ocr::OcrSettings settings,
                              const std::filesystem::path& folder) {
  if (ocr_batch) {
    notify_tr("Text recognition is already running");
    return;
  }
  // Remembered for later batches, even when this one is refused below.
  ocr_draft.output_folder = quarn_platform::utf8::lossy(folder.native());
  prefs.ocr = ocr_draft.to_pref();
  if (auto twice = ou::duplicate_names(files); !twice.empty()) {
    notify_fmt("Several files have the same name, so their results would overwrite each other; nothing was "
               "written: {list}",
               {{"list", join(twice)}});
    return;
  }
  if (auto taken = ou::existing_outputs(folder, files); !taken.empty()) {
    std::vector<std::string> shown;
    for (const auto& p : taken) shown.push_back(quarn_platform::utf8::lossy(p.native()));
    notify_fmt("The output folder already holds files of these names; nothing was written: {list}",
               {{"list", join(shown)}});
    return;
  }
  auto reader = ocr_reader();
  if (!reader) {
    notify(reader.error());
    return;
  }
  auto progress = std::make_shared<ou::BatchProgress>();
  progress->total = files.size();
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "quarn-ocr-files",
        [progress, folder, files = std::move(files), settings = std::move(settings), reader = *reader, lang]() {
          i18n::set_current(lang);
          try {
            ou::run_batch_files(folder, files, settings, *reader, *progress);
          } catch (...) {
            std::lock_guard lock(progress->mutex);
            progress->result = stopped_unexpectedly();
          }
        });
    worker.detach();
  } catch (const std::exception& e) {
    progress->result = std::string(e.what());
  }
  ocr_batch = std::move(progress);
  poll_ocr();
}

void QuarnApp::cancel_ocr_batch() {
  if (!ocr_batch) return;
  std::lock_guard lock(ocr_batch->mutex);
  ocr_batch->cancel = true;
}

// ---- Scan clean-up ----

void QuarnApp::start_scan_clean() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  if (scan_clean) {
    notify_tr("Scanned pages are already being enhanced");
    return;
  }
  if (optimize_run.mode) {
    notify_tr("Optimization is already running");
    return;
  }
  if (!commit_form_typing()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const std::size_t current =
      *docs.active < view_state.views.size() ? view_state.views[*docs.active].current_page : 0;
  auto job = quarn_engine::scan_clean::scan_clean_job(docs.session, id, enhance_draft.page_list(current),
                                                      enhance_draft.settings);
  if (!job) {
    notify(job.error().message());
    return;
  }
  auto progress = std::make_shared<eu::EnhanceProgress>();
  progress->total = job->targets.size();
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn("quarn-scan-clean", [progress, job = std::move(*job), lang]() mutable {
      i18n::set_current(lang);
      std::expected<eu::ScanCleaned, eu::EditError> outcome;
      try {
        outcome = std::move(job).work([&](std::size_t done, std::size_t total) {
          std::lock_guard lock(progress->mutex);
          progress->done = done;
          progress->total = total;
          return !progress->cancel;
        });
      } catch (const std::exception& e) {
        outcome = std::unexpected(eu::EditError::failed(
            i18n::fmt("cleaning up the scans failed unexpectedly ({e})", {{"e", e.what()}})));
      } catch (...) {
        outcome = std::unexpected(eu::EditError::failed(
            i18n::fmt("cleaning up the scans failed unexpectedly ({e})", {{"e", "unknown"}})));
      }
      std::lock_guard lock(progress->mutex);
      progress->outcome = std::move(outcome);
    });
    worker.detach();
  } catch (const std::exception& e) {
    progress->outcome = std::unexpected(eu::EditError::failed(e.what()));
  }
  scan_clean = std::move(progress);
  scan_clean_doc = id;
  poll_scan_clean();
}

void QuarnApp::poll_scan_clean() {
  if (!scan_clean) return;
  auto& card = docs.notices.progress;
  if (card && card->cancel_requested && ocr_card_ == kCardScans) cancel_scan_clean();
  auto progress = scan_clean;
  std::unique_lock lock(progress->mutex);
  if (!progress->outcome) {
    if (ocr_card_ == 0 || ocr_card_ == kCardScans || !card) {
      const eu::Card shown = eu::progress_card(progress->done, progress->total, progress->cancel);
      ocr_card_ = kCardScans;
      card = notify::Progress{shown.text, shown.fraction, !progress->cancel, false};
    }
    request_repaint_after(kScanPoll);
    return;
  }
  auto outcome = std::move(*progress->outcome);
  lock.unlock();
  scan_clean.reset();
  if (ocr_card_ == kCardScans) {
    ocr_card_ = 0;
    card.reset();
  }
  if (!outcome) {
    if (outcome.error().kind() == quarn_engine::error::EditErrorKind::Cancelled)
      notify_tr("Enhancing the scanned pages was cancelled");
    else
      notify(outcome.error().message());
    return;
  }
  auto report = quarn_engine::scan_clean::apply_scan_clean(docs.session, scan_clean_doc, std::move(*outcome));
  if (!report) {
    notify(report.error().message());
    return;
  }
  if (const auto* doc = docs.session.get(scan_clean_doc))
    for (auto& view : view_state.views)
      if (view.doc == scan_clean_doc) canvas::cache::document_changed(view, doc->info());
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
  notify(eu::summary(*report));
}

void QuarnApp::cancel_scan_clean() {
  if (!scan_clean) return;
  std::lock_guard lock(scan_clean->mutex);
  scan_clean->cancel = true;
}

namespace {

constexpr std::string_view kCameraStep = "Enhance camera image";

}  // namespace

commands::Outcome QuarnApp::enhance_camera_page() {
  using commands::Outcome;
  namespace cam = tools::camera_ui;
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size())
    return Outcome::Declined;
  if (!commit_form_typing()) return Outcome::Failed;
  const DocId id = docs.tabs[*docs.active].doc;
  const bool review = camera_review && camera_review->doc == id;
  const std::size_t page = review ? camera_review->page : view_state.views[*docs.active].current_page;
  // Enhancing starts in colour at the bar's strength; a look chosen on the
  // bar is its own.
  std::uint8_t look = cam::kColour;
  std::uint8_t level = 0;
  if (review) {
    if (camera_review->settings.look && *camera_review->settings.look != cam::kOriginal)
      look = *camera_review->settings.look;
    level = camera_review->settings.level;
  }
  auto corners = quarn_engine::camera::detect_camera_corners(docs.session, id, page);
  if (!corners) {
    notify_tr("The document's edges could not be found on this page");
    return Outcome::Declined;
  }
  auto done = quarn_engine::camera::enhance_camera_page_at(docs.session, id, page, *corners,
                                                           static_cast<quarn_engine::camera_clean::Look>(look), level);
  if (!done) {
    notify_fmt("{label} failed: {e}", {{"label", i18n::t(kCameraStep)}, {"e", done.error().message()}});
    return Outcome::Failed;
  }
  if (const auto* doc = docs.session.get(id)) {
    for (auto& view : view_state.views)
      if (view.doc == id) canvas::cache::document_changed(view, doc->info());
    if (review) {
      camera_review->settings.look = camera_review->settings.applied_look = look;
      camera_review->settings.applied_level = level;
      camera_review->enhanced_at = doc->changes();
    }
  }
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
  return Outcome::Done;
}

void QuarnApp::open_camera_review() {
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size()) return;
  camera_review = tools::camera_ui::Review{docs.tabs[*docs.active].doc, view_state.views[*docs.active].current_page,
                                           {}, std::nullopt};
  tools.quick_tool = state::tool::EnhanceCamera{};
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
}

void QuarnApp::apply_camera_look() {
  namespace cam = tools::camera_ui;
  if (!camera_review) return;
  cam::Review& review = *camera_review;
  const DocId id = review.doc;
  const auto* doc = docs.session.get(id);
  if (!doc || !review.settings.look) return;
  // The bar's enhancement is taken back and made again with the new look,
  // so the page carries one enhancement; a change made since then is never
  // undone in its place.
  if (review.enhanced_at) {
    if (doc->changes() != *review.enhanced_at || doc->undo_label() != kCameraStep) {
      notify_tr("The page changed after it was enhanced; enhance it again to choose another look.");
      review.settings.look.reset();
      review.enhanced_at.reset();
      return;
    }
    if (auto undone = docs.session.undo(id); !undone) {
      notify(std::string(undone.error().message()));
      return;
    }
    review.enhanced_at.reset();
    if (const auto* now = docs.session.get(id))
      for (auto& view : view_state.views)
        if (view.doc == id) canvas::cache::document_changed(view, now->info());
  }
  if (*review.settings.look == cam::kOriginal) {
    // The photo as it came: nothing of the enhancement stays.
    review.settings.applied_look = cam::kOriginal;
    review.settings.applied_level = review.settings.level;
    if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();
    return;
  }
  if (enhance_camera_page() != commands::Outcome::Done) {
    // What the page shows now is the photo.
    review.settings.applied_look = cam::kOriginal;
  }
}

// ---- The dialogs ----

void QuarnApp::draw_ocr_dialogs(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  const auto* doc = tab ? docs.session.get(docs.tabs[*docs.active].doc) : nullptr;
  const std::size_t pages = doc ? std::max<std::size_t>(doc->info().pages.size(), 1) : 1;
  if (dialog.kind == state::DialogKind::RecognizeText) {
    const auto r = ou::body(ui, ocr_draft, pages, ocr::available() || ocr_recognizer != nullptr);
    prefs.ocr = ocr_draft.to_pref();
    pending.recognize_text = r.recognize;
    pending.close = r.recognize || r.cancel;
    return;
  }
  const auto r = eu::body(ui, enhance_draft, pages);
  pending.enhance_scan = r.enhance;
  pending.close = r.enhance || r.cancel;
}

void QuarnApp::apply_ocr_dialogs(state::Dialog dialog, dialogs::Pending& pending) {
  if (dialog.kind == state::DialogKind::RecognizeText && pending.recognize_text) start_ocr();
  if (dialog.kind == state::DialogKind::EnhanceScan && pending.enhance_scan) start_scan_clean();
}

}  // namespace quarn_desktop
