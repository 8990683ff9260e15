// Text recognition and scan clean-up: the runs, their progress card and
// their results.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/new_file.hpp"

#include <exception>
#include <filesystem>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/diagnostics.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "workflows/ocr_ui/spawn_reporting.hpp"

namespace quarn_desktop::workflows::ocr_ui {

namespace pk = platform::pickers;
namespace ocr = quarn_engine::ocr;
namespace ou = workflows::ocr_ui;
namespace eu = workflows::ocr_enhance_ui;
namespace wf = quarn_desktop::files;
using quarn_engine::doc_state::DocId;

namespace {

// `card_` holds one of these while the matching run owns the shared progress card, and 0 while
// none of the three does. Comparing against it keeps one run from clearing or rewriting another's
// card.
constexpr std::uint8_t kCardPages = 1, kCardBatch = 2, kCardScans = 3;
constexpr auto kOcrPoll = std::chrono::milliseconds(200);
constexpr auto kScanPoll = std::chrono::milliseconds(50);

std::string stopped_unexpectedly() { return workflows::stopped_unexpectedly("Recognize text"); }

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += (out.empty() ? "" : ", ") + p;
  return out;
}

}  // namespace

// One entry serves both dialogs. `draw` only notes which button was pressed, and `apply` starts
// the work from the results step. The callbacks capture `this`, so this object must outlive the
// registry entry.
void Recognition::register_dialogs(dialogs::Registry& registry) {
  registry.add(kDialogs, dialogs::Entry{
                             .width = {},
                             .body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog,
                                            dialogs::Pending& pending) { draw(ui, dialog, pending); },
                             .results = [this](state::Dialog dialog, dialogs::Pending&) { apply(dialog); },
                             .closed = {},
                         });
}

std::expected<std::shared_ptr<const quarn_ocr::Recognizer>, std::string> Recognition::reader() const {
  return ou::worker_recognizer(recognizer);
}

// ---- The page run ----

void Recognition::start_ocr() {
  open::AppState& docs = services_.documents();
  // The active index is checked against the tab list before use, so an index past its end counts
  // as no active tab.
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  if (run) {
    services_.notify_tr("Text recognition is already running");
    return;
  }
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  if (doc->read_only_reason()) {
    services_.notify(*doc->read_only_reason());
    return;
  }
  // Without a front view the current page falls back to 0, the first page, as page indexes here
  // count from zero.
  const canvas::DocView* view = services_.front_view();
  const std::size_t current = view ? view->current_page : 0;
  start_ocr_pages(id, draft.page_list(current), draft.settings());
}

// Prepares the draft and opens the dialog; no reading starts until the user confirms there. The
// draft counts pages from one, so page index 4 becomes the range 5 to 5.
void Recognition::recognize_text_on_page(std::size_t page) {
  draft.pages = ou::OcrPages::Range;
  draft.first_page = draft.last_page = static_cast<std::uint32_t>(page + 1);
  services_.open_dialog(state::Dialog::of(state::DialogKind::RecognizeText));
}

// Makes the job, starts its worker and records the run for poll_ocr to finish. `run` is
// overwritten without a check, so the caller makes sure first that none is going, as start_ocr
// does.
void Recognition::start_ocr_pages(DocId doc, std::vector<std::size_t> pages, ocr::OcrSettings settings,
                                  bool automatic) {
  open::AppState& docs = services_.documents();
  settings.language = ou::effective_ocr_language(services_.preferences().ocr_language, settings.language);
  // These values are copied out before `settings` is moved into the job; the log line and the end
  // of the run still need them.
  const bool editable = settings.output_mode == ocr::OutputMode::Editable;
  const bool replace = settings.force_ocr;
  const std::string language = settings.language;
  auto job = docs.session.ocr_job(doc, pages, std::move(settings));
  if (!job) return;
  auto progress = std::make_shared<ou::PageProgress>();
  progress->total = job->pages.size();
  ou::OcrRun started{progress, job->guard, doc, language, editable, replace};
  // An automatic run keeps its first page and the document's change count. poll_ocr compares that
  // count at the end and drops the words if the document has moved on.
  if (automatic && !pages.empty())
    if (const auto* open = docs.session.get(doc)) started.automatic = std::pair{pages.front(), open->changes()};
  try {
    // The models load on the worker, so a first load never holds up the
    // window; a missing model ends the run with its message.
    ou::spawn_reporting("quarn-ocr", progress,
                        [progress, job = std::move(*job), scripted = recognizer]()
                            -> std::expected<std::vector<ocr::OcrPage>, std::string> {
                          auto reader = ou::worker_recognizer(scripted);
                          if (!reader) return std::unexpected(std::move(reader.error()));
                          return ou::run_pages(job, **reader, *progress);
                        });
  } catch (const std::exception& e) {
    // An exception here means no thread started, so nothing else can touch the record and its
    // result is set without the mutex. The poll below then reports the message at once.
    progress->result = std::unexpected(std::string(e.what()));
  }
  std::string listed;
  for (std::size_t p : pages) listed += (listed.empty() ? "" : ", ") + std::to_string(p);
  quarn_engine::diagnostics::log("OCR run: doc " + doc.debug() + " pages [" + listed + "] language " +
                                 language + " automatic " + (started.automatic ? "true" : "false") + " editable " + (editable ? "true" : "false") +
                                 " replace " + (replace ? "true" : "false"));
  // `run` has to be set before the poll, which returns early without one. That first poll puts up
  // the card and asks for the repaint that leads to the next.
  run = std::move(started);
  poll_ocr();
}

// A batch of files and a page run can be going together, so both are looked at, the batch first.
// While one is unfinished a delayed repaint is requested so that its progress is seen again.
void Recognition::poll_ocr() {
  open::AppState& docs = services_.documents();
  auto& card = docs.notices.progress;
  // Only a batch of files can be stopped from its card; a page run reads
  // to its end.
  if (card && card->cancel_requested && card_ == kCardBatch) cancel_ocr_batch();
  // Takes the card down if the given run owns it; a card that now belongs to another run stays.
  auto end_card = [&](std::uint8_t mine) {
    if (card_ != mine) return;
    card_ = 0;
    card.reset();
  };
  // A cancelled batch keeps counting its files, and its Cancel, until the
  // file in hand is finished and the summary comes.
  auto show_card = [&](std::uint8_t mine, std::string text, float fraction, bool cancellable) {
    if (card_ != 0 && card_ != mine && card) return;  // another run holds it
    card_ = mine;
    // The card is rebuilt when its text changes and otherwise left as it is, so a cancel request
    // made on it survives polls between two counts.
    if (!card || card->text != text) card = notify::Progress{std::move(text), fraction, cancellable, false};
    services_.request_repaint_after(kOcrPoll);
  };

  // The batch of files first.
  if (batch) {
    // This copy keeps the record, and the mutex the lock refers to, alive after `batch.reset()`.
    auto files = batch;
    std::unique_lock lock(files->mutex);
    if (files->result) {
      // The summary is moved out under the mutex and the lock given up before anything is shown,
      // so the notification runs without holding the record.
      std::string summary = std::move(*files->result);
      lock.unlock();
      batch.reset();
      end_card(kCardBatch);
      services_.notify(std::move(summary));
    } else {
      // A total of zero would divide by zero, so it shows as an empty bar. With 3 of 12 files done
      // the fraction is 0.25.
      const float fraction = files->total ? float(files->done) / float(files->total) : 0.0f;
      show_card(kCardBatch, ou::file_progress_text(files->done, files->total), fraction, true);
    }
  }

  if (!run) return;
  auto progress = run->progress;
  std::unique_lock lock(progress->mutex);
  if (!progress->result) {
    // A run of its own accord reads quietly.
    if (run->automatic) {
      services_.request_repaint_after(kOcrPoll);
      return;
    }
    const float fraction = progress->total ? float(progress->done) / float(progress->total) : 0.0f;
    show_card(kCardPages, ou::page_progress_text(progress->done, progress->total), fraction, false);
    return;
  }
  // Its words wait while the user reads or answers a dialog.
  if (run->automatic && neighbours_.quiet && !neighbours_.quiet()) {
    services_.request_repaint_after(kOcrPoll);
    return;
  }
  auto result = std::move(*progress->result);
  lock.unlock();
  // The run is moved out and `run` cleared before its result is handled, so the screen counts as
  // free whichever way the code below returns.
  ou::OcrRun done = std::move(*run);
  run.reset();
  end_card(kCardPages);
  if (done.automatic) {
    // Read for a document that has since changed: dropped, and the page may
    // be read again later.
    const auto* doc = docs.session.get(done.document);
    if (!doc || doc->changes() != done.automatic->second) {
      // The page's entry in `requested` is what marks it as asked for; erasing it lets an
      // automatic run take the page again.
      if (auto it = before_edit.find(done.document.value); it != before_edit.end())
        it->second.requested.erase(done.automatic->first);
      return;
    }
  }
  if (!result) {
    services_.notify(result.error());
    return;
  }
  // An automatic run skips the review even with editable output, and its words go straight to the
  // document below.
  if (done.editable && !done.automatic) {
    // The words are reviewed first; Accept on the review screen writes the
    // editable document. A re-read there reads in the run's language.
    neighbours_.review(std::move(done), std::move(*result));
    services_.request_repaint();
    services_.notify_tr("Review the recognition, then Accept to write the editable document");
    return;
  }
  // The guard was taken with the job, so the engine checks the document against the state the
  // words were read from before it writes.
  auto applied = ocr::apply_ocr_checked(docs.session, done.document, *result, done.guard, done.replace);
  if (!applied) {
    services_.notify(applied.error());
    return;
  }
  services_.document_changed(done.document);
  services_.request_repaint();
  // An automatic run that added nothing ends without a message, since the user didn't ask for it.
  if (done.automatic && *applied == 0) return;
  services_.notify(ou::run_summary(*result, *applied, done.language, done.automatic.has_value()));
}

// ---- The batch of files ----

void Recognition::pick_ocr_files() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog = wf::files_picker(wf::FilePurpose::of(wf::FilePurpose::Kind::RecognizeText));
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt, [this](pk::Host&, pk::Paths paths) {
    std::vector<ou::BatchFile> files;
    // The files are read before anything starts, and one failure gives up the whole pick, so a
    // batch never runs on part of what was chosen.
    for (const auto& path : paths) {
      // Only regular files are read: a FIFO would hold the window.
      auto read = wf::read_named(path);
      if (!read) {
        services_.notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
        return;
      }
      files.push_back({std::move(read->name),
                       std::make_shared<const quarn_cos::Contents>(std::move(read->bytes))});
    }
    // A pick without paths starts nothing and says nothing.
    if (!files.empty()) ocr_files(std::move(files));
  });
}

void Recognition::ocr_files(std::vector<ou::BatchFile> files) {
  if (batch) {
    services_.notify_tr("Text recognition is already running");
    return;
  }
  // Batches read in the draft's own language: "auto" is the reader's default.
  ocr::OcrSettings settings = draft.settings();
  // A folder remembered from an earlier batch is used without asking again.
  if (draft.output_folder) {
    ocr_files_into(std::move(files), std::move(settings), std::filesystem::u8path(*draft.output_folder));
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Choose a folder for the searchable files");
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [this, files = std::move(files), settings = std::move(settings)](pk::Host&,
                                                                               std::filesystem::path folder) mutable {
                // The lambda is mutable so that the files and settings it owns can be moved on
                // instead of copied.
                ocr_files_into(std::move(files), std::move(settings), folder);
              });
}

// Checks everything that can refuse the batch before a worker starts: a running batch, names that
// clash, outputs already there, then the reader. A refusal therefore comes before any output is
// written.
void Recognition::ocr_files_into(std::vector<ou::BatchFile> files, ocr::OcrSettings settings,
                                 const std::filesystem::path& folder) {
  // Asked again although ocr_files has checked: another batch may have started while the folder
  // picker was open.
  if (batch) {
    services_.notify_tr("Text recognition is already running");
    return;
  }
  // Remembered for later batches, even when this one is refused below.
  draft.output_folder = quarn_platform::utf8::lossy(folder.native());
  services_.preferences().ocr = draft.to_pref();
  // Two inputs both named "a.pdf" from different folders would share one output name.
  if (auto twice = ou::duplicate_names(files); !twice.empty()) {
    services_.notify_fmt("Several files have the same name, so their results would overwrite each other; nothing was "
               "written: {list}",
               {{"list", join(twice)}});
    return;
  }
  if (auto taken = ou::existing_outputs(folder, files); !taken.empty()) {
    std::vector<std::string> shown;
    for (const auto& p : taken) shown.push_back(quarn_platform::utf8::lossy(p.native()));
    services_.notify_fmt("The output folder already holds files of these names; nothing was written: {list}",
               {{"list", join(shown)}});
    return;
  }
  // The reader is fetched before the worker starts, unlike in a page run, so a missing one refuses
  // the batch as a whole.
  auto reader = this->reader();
  if (!reader) {
    services_.notify(reader.error());
    return;
  }
  auto progress = std::make_shared<ou::BatchProgress>();
  progress->total = files.size();
  // The language is read on this thread and set again in the worker, so that messages made there
  // match the window's.
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "quarn-ocr-files",
        [progress, folder, files = std::move(files), settings = std::move(settings), reader = *reader, lang]() {
          i18n::set_current(lang);
          // An exception leaving a thread's function would end the program. It becomes the batch's
          // result instead, which also lets poll_ocr take the card down.
          try {
            ou::run_batch_files(folder, files, settings, *reader, *progress);
          } catch (...) {
            std::lock_guard lock(progress->mutex);
            progress->result = stopped_unexpectedly();
          }
        });
    worker.detach();
  } catch (const std::exception& e) {
    // No worker exists when the spawn throws, so the record is written without its mutex.
    progress->result = std::string(e.what());
  }
  batch = std::move(progress);
  poll_ocr();
}

// Sets the flag and nothing more. `batch` stays until the worker reports a result, so a new batch
// is refused in the meantime.
void Recognition::cancel_ocr_batch() {
  if (!batch) return;
  std::lock_guard lock(batch->mutex);
  batch->cancel = true;
}

// ---- Scan clean-up ----

void Recognition::start_scan_clean() {
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  if (scan_clean) {
    services_.notify_tr("Scanned pages are already being enhanced");
    return;
  }
  // The callback may be unset, which counts as no optimization going on.
  if (neighbours_.optimizing && neighbours_.optimizing()) {
    services_.notify_tr("Optimization is already running");
    return;
  }
  // Typing still open in a form field is committed first, so the job is made from a document that
  // includes it. If that is refused, nothing starts.
  if (!services_.commit_form_typing()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const canvas::DocView* view = services_.front_view();
  const std::size_t current = view ? view->current_page : 0;
  auto job = quarn_engine::scan_clean::scan_clean_job(docs.session, id, enhance_draft.page_list(current),
                                                      enhance_draft.settings);
  if (!job) {
    services_.notify(job.error().message());
    return;
  }
  auto progress = std::make_shared<eu::EnhanceProgress>();
  progress->total = job->targets.size();
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn("quarn-scan-clean", [progress, job = std::move(*job),
                                                                     scripted = cleaner, lang]() mutable {
      i18n::set_current(lang);
      // A scripted cleaner takes the place of the job when one is set. Otherwise the job's work
      // consumes it, so this cleaner can run once; the job lives in the thread's own closure while
      // it does.
      eu::run_clean(scripted ? scripted : eu::Cleaner([&](const quarn_engine::scan_clean::Progress& report) {
                      return std::move(job).work(report);
                    }),
                    *progress);
    });
    worker.detach();
  } catch (const std::exception& e) {
    progress->with(
        [&](eu::EnhanceProgress& p) { p.outcome = std::unexpected(eu::EditError::failed(e.what())); });
  }
  scan_clean = std::move(progress);
  // The document is remembered because the user may switch tabs before the outcome arrives, and
  // the result belongs to this one.
  scan_clean_doc = id;
  poll_scan_clean();
}

// Looks at the clean-up once: shows its progress and asks for another repaint, or takes its
// outcome and applies it. It is separate from poll_ocr but shares the card with it.
void Recognition::poll_scan_clean() {
  if (!scan_clean) return;
  open::AppState& docs = services_.documents();
  auto& card = docs.notices.progress;
  // The progress card's Cancel stops the clean-up whichever job's card it
  // was, as it stops a size reduction.
  if (card && card->cancel_requested) cancel_scan_clean();
  auto progress = scan_clean;
  std::optional<std::expected<eu::ScanCleaned, eu::EditError>> taken;
  std::size_t done = 0, total = 0;
  bool cancel = false;
  // Everything needed is copied out inside this one call, so the counts belong together and the
  // work below holds no lock. The exchange empties the record, so an outcome is applied once.
  const bool usable = progress->with([&](eu::EnhanceProgress& p) {
    taken = std::exchange(p.outcome, std::nullopt);
    done = p.done;
    total = p.total;
    cancel = p.cancel;
  });
  auto drop_card = [&] {
    if (card_ == kCardScans) {
      card_ = 0;
      card.reset();
    }
  };
  // A thread failed while holding the record: neither its counts nor an
  // outcome in it can be trusted, so the run ends with nothing applied.
  if (!usable) {
    scan_clean.reset();
    drop_card();
    services_.notify_tr("Couldn't enhance the scanned pages");
    return;
  }
  if (!taken) {
    // The card is left alone while a recognition run holds it; the clean-up goes on and the
    // repaint below is still requested.
    if (card_ == 0 || card_ == kCardScans || !card) {
      const eu::Card shown = eu::progress_card(done, total, cancel);
      card_ = kCardScans;
      // The card is rebuilt at each poll, so whether Cancel is offered comes from the record's own
      // flag and not from the previous card.
      card = notify::Progress{shown.text, shown.fraction, !cancel, false};
    }
    services_.request_repaint_after(kScanPoll);
    return;
  }
  auto outcome = std::move(*taken);
  scan_clean.reset();
  drop_card();
  if (!outcome) {
    // Cancelling is reported in its own words, as it isn't a failure.
    if (outcome.error().kind() == quarn_engine::error::EditErrorKind::Cancelled)
      services_.notify_tr("Enhancing the scanned pages was cancelled");
    else
      services_.notify(outcome.error().message());
    return;
  }
  auto report = quarn_engine::scan_clean::apply_scan_clean(docs.session, scan_clean_doc, std::move(*outcome));
  if (!report) {
    services_.notify(report.error().message());
    return;
  }
  services_.document_changed(scan_clean_doc);
  services_.request_repaint();
  services_.notify(eu::summary(*report));
}

// Asks the worker to stop. The run ends when poll_scan_clean sees its outcome.
void Recognition::cancel_scan_clean() {
  if (!scan_clean) return;
  scan_clean->with([](eu::EnhanceProgress& p) { p.cancel = true; });
}

// ---- The dialogs ----

void Recognition::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  open::AppState& docs = services_.documents();
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  const auto* doc = tab ? docs.session.get(docs.tabs[*docs.active].doc) : nullptr;
  // Without a document, or with one that has no pages, the dialogs work with one page, so a page
  // range is never empty.
  const std::size_t pages = doc ? std::max<std::size_t>(doc->info().pages.size(), 1) : 1;
  if (dialog.kind == state::DialogKind::RecognizeText) {
    const auto r = ou::body(ui, draft, pages, ocr::available() || recognizer != nullptr);
    // The choices are saved each time the dialog is drawn, so they are kept even when it is
    // cancelled.
    services_.preferences().ocr = draft.to_pref();
    recognize_asked_ = r.recognize;
    pending.close = r.recognize || r.cancel;
    return;
  }
  // Any kind other than RecognizeText is drawn as the enhance dialog, so a further entry in
  // `kDialogs` would need its own branch above.
  const auto r = eu::body(ui, enhance_draft, pages);
  enhance_asked_ = r.enhance;
  pending.close = r.enhance || r.cancel;
}

// Taking the flag also clears it, so one press starts one run however often the results are
// applied.
void Recognition::apply(state::Dialog dialog) {
  if (dialog.kind == state::DialogKind::RecognizeText && std::exchange(recognize_asked_, false)) start_ocr();
  if (dialog.kind == state::DialogKind::EnhanceScan && std::exchange(enhance_asked_, false)) start_scan_clean();
}

}  // namespace quarn_desktop::workflows::ocr_ui
