// The work screens: exporting pages, making a smaller copy, comparing two
// versions and making new PDFs.

#include "quarn_desktop/workflows/screens/screens.hpp"

#include <exception>
#include <filesystem>

#include "quarn_create/images.hpp"
#include "quarn_create/pages.hpp"
#include "quarn_create/text.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/editing/save.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/options/page_ranges.hpp"
#include "quarn_desktop/workflows/data_files.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_engine/export.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::workflows::screens {

namespace pk = platform::pickers;
namespace ou = workflows::optimize_ui;
namespace eu = workflows::export_ui;
namespace cu = workflows::compare_ui;
namespace cr = workflows::create_ui;
namespace wf = quarn_desktop::files;
using quarn_engine::doc_state::DocId;

namespace {

// The text of a failure that escaped a run: its message when it carries one.
std::string failure_text(const std::exception& e) {
  const std::string_view what = e.what();
  // An exception may carry an empty message, and a notice that ends in nothing after its colon
  // tells the user little. The text is copied out, since `what` points into the exception.
  return what.empty() ? std::string("unknown error") : std::string(what);
}

// Runs the optimisation and leaves its outcome, or the failure that escaped
// it, in the record the UI thread polls.
void run_optimize(ou::OptimizeProgress& progress, quarn_engine::optimizer::OptimizeJob job) {
  using quarn_engine::error::EditError;
  // The outcome is collected here without the lock, which is held just for each stage report and
  // the final move. The UI thread can therefore poll and cancel while the job works.
  std::optional<std::expected<ou::OptimizeOutcome, EditError>> result;
  try {
    result.emplace(std::move(job).work([&](const ou::OptimizeStage& stage) {
      std::lock_guard lock(progress.mutex);
      progress.stage = stage;
      // This return value carries a cancel into the job: it turns false once cancel_optimize() has
      // set the flag, and the job learns of it at its next stage report.
      return !progress.cancel;
    }));
  } catch (const std::exception& e) {
    // A failure has to become a result, because poll_optimize() keeps the run open until one is
    // there and start_optimize() refuses a second run meanwhile.
    result.emplace(std::unexpected(EditError::optimize_failed(failure_text(e))));
  } catch (...) {
    result.emplace(std::unexpected(EditError::optimize_failed("unknown error")));
  }
  std::lock_guard lock(progress.mutex);
  progress.result = std::move(result);
}

constexpr float kBodySize = 13.0f;

// The lossy text is for messages; files are read and written through the path itself, so an odd
// byte in a name changes what is shown and not which file is used.
std::string path_text(const std::filesystem::path& path) { return quarn_platform::utf8::lossy(path.native()); }

// The document's file name: its file's, or the name it is shown by.
std::string file_name_of(const quarn_engine::document::Document& doc) {
  if (doc.path()) return wf::picked_name(*doc.path());
  return doc.display_name();
}

}  // namespace

// One entry serves the kinds in kDialogs. The body, draw(), just notes what was clicked in the
// *_asked_ flags; the results step, apply(), does the work. The callbacks hold `this`, so the
// screens must live as long as the registry can call them.
void Screens::register_dialogs(dialogs::Registry& registry) {
  registry.add(kDialogs, dialogs::Entry{
                             .width = {},
                             .body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog,
                                            dialogs::Pending& pending) { draw(ui, dialog, pending); },
                             .results = [this](state::Dialog dialog, dialogs::Pending&) { apply(dialog); },
                             // Images chosen for a new PDF that was not made are let go.
                             .closed = [this] { image_import.reset(); },
                         });
}

// ---- Export ----

void Screens::start_export(state::ExportKind kind) {
  open::AppState& docs = services_.documents();
  // Form typing is committed before the document is read, so the export includes it; if that is
  // refused, nothing starts. `active` is an index and is checked against the tabs before it is
  // used.
  if (!services_.commit_form_typing() || !docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  // The settings are gathered before the folder is asked for, so changing them while the picker is
  // open does not alter this export.
  eu::ExportRequest request;
  request.source = quarn_engine::exports::export_source(*doc);
  request.page_count = doc->info().pages.size();
  request.pages = export_settings.range.pages(request.page_count);
  request.stem = eu::export_stem(file_name_of(*doc));
  request.dpi = export_settings.dpi;
  request.min_size = export_settings.min_size;
  request.format = export_settings.format;
  request.quality = export_settings.quality;
  request.kind = kind;

  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Choose a folder for the exported files");
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), id,
              [this, request = std::move(request)](pk::Host&, std::filesystem::path folder) mutable {
                // The progress is shared by the worker, `finish` and the screen. Each holds its
                // own pointer, so a run whose place on the screen was taken by a newer one still
                // has somewhere to write.
                auto progress = std::make_shared<ExportProgress>();
                progress->done_of = std::pair<std::uint64_t, std::uint64_t>{0, request.pages.size()};
                const std::string dir = path_text(folder);
                // Captures by value, because it is called on the worker after this callback and
                // its locals are gone.
                auto finish = [progress, dir](const std::string& message) {
                  std::lock_guard lock(progress->mutex);
                  auto [done, total] = progress->done_of.value_or(std::pair<std::uint64_t, std::uint64_t>{0, 0});
                  // A finished run shows a full count even if it stopped early: 3 of 10 becomes 10
                  // of 10. With no count at all it stays 0 of 0.
                  progress->done_of = std::pair{std::max(done, total), total};
                  progress->final_message =
                      i18n::fmt(i18n::t("{msg} to {dir}"), {{"msg", message}, {"dir", dir}});
                };
                // Read on this thread and set again in the worker, so the messages built there
                // come out in the language that was current when the export began.
                const i18n::Lang lang = i18n::current();
                try {
                  // The worker does not capture `this`; it reaches the screen through the shared
                  // progress alone. Keep it so, since nothing waits for the thread before the
                  // screens go away.
                  auto worker = quarn_platform::thread::spawn(
                      "quarn-export", [progress, finish, lang, request = std::move(request), folder]() {
                        i18n::set_current(lang);
                        finish(workflows::last_word("Export", [&] {
                          return eu::run(request, folder, [&](std::uint64_t done, std::uint64_t total) {
                            std::lock_guard lock(progress->mutex);
                            progress->done_of = std::pair{done, total};
                          });
                        }));
                      });
                  // Nobody joins the thread: its end is seen through final_message.
                  worker.detach();
                } catch (const std::exception&) {
                  // Reached when the thread could not be started. `finish` was copied into the
                  // worker's function, not moved, so it can still be called here and the screen
                  // gets a last message instead of a count stuck at 0.
                  finish(stopped_unexpectedly("Export"));
                }
                // A run still going on keeps writing, but only the newest is shown.
                export_progress = std::move(progress);
              });
}

// ---- Optimisation ----

void Screens::reduce_file_size() {
  // Default options and nothing to discard. The Reduce mode matters later: save_optimized() then
  // refuses a copy that is not smaller.
  start_optimize(ou::OptimizeMode::Reduce, quarn_optimize::OptimizeOptions{}, {});
}

void Screens::optimize_with_draft() {
  // The draft is passed by value, so it keeps its choices for the next time the dialog opens.
  start_optimize(ou::OptimizeMode::Optimize, optimize_draft.options, optimize_draft.discard);
}

void Screens::start_optimize(ou::OptimizeMode mode, quarn_optimize::OptimizeOptions options,
                             std::vector<quarn_redact::sanitize::Hidden> discard) {
  open::AppState& docs = services_.documents();
  if (!services_.commit_form_typing() || !docs.active || *docs.active >= docs.tabs.size()) return;
  // A set mode is the sign that a run is going on; poll_optimize() clears it when the run ends.
  // There is one run at a time for the whole window, not one per document.
  if (optimize_run.mode) {
    services_.notify_tr("Optimization is already running");
    return;
  }
  // Both rewrite the document's pictures; the enhancement finishes first.
  if (neighbours_.enhancing && neighbours_.enhancing()) {
    services_.notify_tr("Scanned pages are already being enhanced");
    return;
  }
  const DocId doc = docs.tabs[*docs.active].doc;
  // The job is made on this thread, while the session can be read, and then handed over whole; the
  // worker never touches the session.
  auto job = docs.session.optimize_job(doc, options, std::move(discard));
  if (!job) {
    // A job that can't be made is reported by the same path as a run that failed, so both give the
    // same message.
    save_optimized(doc, mode, std::unexpected(job.error().message()));
    return;
  }
  auto progress = std::make_shared<ou::OptimizeProgress>();
  // With this hook on, the whole job is done before the function goes on, and the poll at the end
  // picks up its result at once.
  if (neighbours_.synchronous_jobs && neighbours_.synchronous_jobs()) {
    run_optimize(*progress, std::move(*job));
  } else {
    const i18n::Lang lang = i18n::current();
    try {
      auto worker = quarn_platform::thread::spawn("quarn-optimize", [progress, job = std::move(*job), lang]() mutable {
        i18n::set_current(lang);
        run_optimize(*progress, std::move(job));
      });
      worker.detach();
    } catch (const std::exception& e) {
      // If no thread could be started, the failure is stored as the run's result and the poll
      // below reports it. The lock keeps to the rule that the record is touched under its mutex.
      std::lock_guard lock(progress->mutex);
      progress->result = std::unexpected(quarn_engine::error::EditError::optimize_failed(failure_text(e)));
    }
  }
  // Recorded last because it gives away the local pointer; the worker already has its own copy.
  optimize_run = ou::OptimizeRun{std::move(progress), doc, mode};
  // Shows the progress card without waiting for the next poll, or finishes the run if the result
  // is already there.
  poll_optimize();
}

void Screens::poll_optimize() {
  // Each call either renews the progress card or, once a result is there, takes it and ends the
  // run.
  if (!optimize_run.mode || !optimize_run.progress) return;
  open::AppState& docs = services_.documents();
  // The card's own Cancel asks for the stop.
  if (docs.notices.progress && docs.notices.progress->cancel_requested) cancel_optimize();
  // A pointer of our own keeps the record and its mutex alive after end_run() clears optimize_run,
  // while `lock` still refers to them.
  auto progress = optimize_run.progress;
  // Taken after the cancel check above, because cancel_optimize() locks the same mutex itself.
  std::unique_lock lock(progress->mutex);
  auto end_run = [&] {
    optimize_run = {};
    docs.notices.progress.reset();
  };
  if (!progress->result) {
    ou::Card card = ou::stage_card(progress->stage);
    if (progress->cancel) card.text = i18n::t("Cancelling\u2026");
    // The card is built anew on each poll, so a request to stop is remembered in progress->cancel
    // and not on the card.
    docs.notices.progress = notify::Progress{std::move(card.text), card.fraction, !progress->cancel, false};
    return;
  }
  // The result is moved out and the lock released before anything is shown, so no notice or save
  // dialog runs with the mutex held.
  auto result = std::move(*progress->result);
  lock.unlock();
  // Document and mode are copied first: end_run() empties optimize_run, and the mode could not be
  // read after it.
  const DocId doc = optimize_run.doc;
  const ou::OptimizeMode mode = *optimize_run.mode;
  end_run();
  if (!result) {
    // A stop the user asked for gets a plain note, not the "Couldn't optimize" message.
    if (result.error().kind() == quarn_engine::error::EditErrorKind::Cancelled)
      services_.notify_tr("Optimization cancelled");
    else
      save_optimized(doc, mode, std::unexpected(result.error().message()));
    return;
  }
  // Reduce passes an empty detail, so the {detail} at the end of the saved message adds nothing.
  std::string detail = mode == ou::OptimizeMode::Optimize ? ou::detail_text(*result) : std::string();
  save_optimized(doc, mode, std::pair{result->bytes, std::move(detail)});
}

void Screens::cancel_optimize() {
  if (!optimize_run.mode || !optimize_run.progress) return;
  std::lock_guard lock(optimize_run.progress->mutex);
  // This asks for a stop and does not wait for it. The run stays open until the job answers, and a
  // job that finishes before it sees the flag is offered for saving as usual.
  optimize_run.progress->cancel = true;
}

void Screens::save_optimized(DocId doc, ou::OptimizeMode mode,
                             std::expected<std::pair<wf::SharedBytes, std::string>, std::string> result) {
  const auto* document = services_.documents().session.get(doc);
  // The document may have been closed while the job ran; its outcome is then dropped without a
  // message.
  if (!document) return;
  if (!result) {
    services_.notify_fmt("Couldn't optimize the file: {e}", {{"e", result.error()}});
    return;
  }
  auto [bytes, detail] = std::move(*result);
  const std::uint64_t before = document->current_bytes() ? document->current_bytes()->size() : 0;
  const std::uint64_t after = bytes ? bytes->size() : 0;
  // In Reduce mode an equal size counts as no gain: 500 bytes before and 500 after saves nothing,
  // 499 goes on. Optimize mode goes on even when the result is larger, and the last message then
  // says "not smaller".
  if (mode == ou::OptimizeMode::Reduce && after >= before) {
    services_.notify_fmt("This file is already as small as it can be made ({size}). No copy was saved.",
               {{"size", ou::size_text(before)}});
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  ask.dialog.file_name = ou::suggested_name(file_name_of(*document), mode);
  // A mail program's temporary copy is no place to offer for the copy.
  // The copy is offered beside its document, not where the last dialog
  // was answered.
  if (auto folder = data_files::document_folder(document->path())) {
    ask.dialog.start_folder = *folder;
    ask.dialog.keep_start_folder = true;
  }
  // The callback carries the bytes and both sizes itself and does not look the document up again,
  // so closing it while the dialog is open does no harm.
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [this, bytes, before, after, detail](pk::Host&, std::filesystem::path target) {
                // The save dialog asked before it named an existing file,
                // so the copy replaces it, in one step: a failed write
                // leaves it as it was.
                if (auto wrote = editing::save::write_atomically(target, *bytes); !wrote) {
                  services_.notify_fmt("Couldn't write {path}: {e}",
                                       {{"path", path_text(target)}, {"e", wrote.error().message()}});
                  return;
                }
                const notify::Pairs pairs{{"place", path_text(target)},
                                          {"before", ou::size_text(before)},
                                          {"after", ou::size_text(after)},
                                          {"detail", detail}};
                // A percentage is worked out just for a smaller copy, which also means that
                // `before` is above zero there.
                if (after < before) {
                  notify::Pairs with = pairs;
                  with.emplace_back("pct", ou::smaller_percent(before, after));
                  services_.notify_fmt("Saved {place}: {before} \u2192 {after} ({pct}% smaller){detail}", with);
                } else {
                  services_.notify_fmt("Saved {place}: {before} \u2192 {after} (not smaller){detail}", pairs);
                }
              });
}

// Called on each frame the audit dialog is drawn, so the rows are kept and counted again just when
// the document or its change count differs.
void Screens::refresh_space_audit() {
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) {
    space_audit.rows.clear();
    space_audit.valid = false;
    return;
  }
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  // Rows taken when changes() gave 3 serve until it gives another value or another document
  // becomes active.
  if (space_audit.valid && space_audit.of == std::pair{id, doc->changes()}) return;
  space_audit.rows.clear();
  if (auto rows = doc->audit_space()) {
    for (const auto& use : *rows) space_audit.rows.push_back(ou::SpaceRow{use.bytes, use.percent, use.category});
  } else if (doc->has_object_layer()) {
    // A file the audit can't walk is said to be so, not shown as one
    // without content; a document read only for viewing has no rows.
    services_.notify(std::string(rows.error().message()));
  }
  // Set after a failed audit too; otherwise the failure would be announced again on each frame.
  space_audit.valid = true;
  space_audit.of = std::pair{id, doc->changes()};
  // Counts the audits really made; calls answered from the kept rows return earlier.
  ++space_audit.computed;
}

// ---- Compare ----

void Screens::run_compare() {
  open::AppState& docs = services_.documents();
  // The active tab is the newer side and the draft names the older one. Without both there is
  // nothing to compare.
  if (!docs.active || *docs.active >= docs.tabs.size() || !compare_draft.old_doc) return;
  const DocId newer = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(newer);
  if (!doc) return;
  // The page list is read against the newer document's page count. An empty list sets no limit:
  // the filter on the visual regions below then lets all of them through.
  auto pages = options::page_ranges::parse(compare_draft.pages_text, doc->info().pages.size());
  if (!pages) {
    services_.notify(pages.error().said(i18n::words));
    return;
  }
  const DocId older = *compare_draft.old_doc;
  auto compared = quarn_engine::compare::compare_pages(docs.session, older, newer, *pages);
  if (!compared) {
    services_.notify(compared.error().message());
    return;
  }
  // The new state is built aside and stored at the end, so an error above leaves the earlier
  // comparison on screen.
  cu::CompareState state;
  state.comparison = std::move(*compared);
  state.pages = *pages;
  state.old_doc = older;
  state.new_doc = newer;
  // The picture comparison is an extra: if it fails, the result goes ahead without visual regions.
  // It is not given the page list, so its regions are filtered here by their page.
  if (auto visual = quarn_engine::compare::compare_visual(docs.session, older, newer, 72.0f)) {
    for (auto& region : *visual)
      if (pages->empty() || std::find(pages->begin(), pages->end(), region.first) != pages->end())
        state.visual.push_back(region);
  }
  // Side by side when a tab shows the older file and the window has room
  // for two pages.
  const bool old_shown =
      std::any_of(docs.tabs.begin(), docs.tabs.end(), [&](const auto& tab) { return tab.doc == older; });
  // The width is the one draw() last saw. An unknown width counts as wide enough, and so does
  // exactly 1000.
  state.side_by_side = old_shown && (!window_width_ || *window_width_ >= 1000.0f);
  // Counted before the state is moved away on the next line.
  const std::size_t differences = state.comparison.changes.size();
  compare_state = std::move(state);
  services_.choose_right_panel(state::RightPanel::Compare);
  services_.notify(cu::outcome_text(differences));
}

void Screens::shade_compare(canvas::DocView& shown) {
  // The shading follows the comparison: it stays on the pages until the
  // comparison is cleared or replaced.
  shown.compare_shading.clear();
  if (!compare_state) return;
  // A view that shows neither side stays cleared. If one document were both sides, it would be
  // shaded as the old one.
  const bool old_side = shown.doc == compare_state->old_doc;
  if (!old_side && shown.doc != compare_state->new_doc) return;
  cu::set_shading(shown, cu::shading(*compare_state, old_side));
}

// ---- New PDFs ----

void Screens::open_new_pdf(const std::string& name, std::expected<wf::SharedBytes, std::string> bytes) {
  if (!bytes) {
    services_.notify_fmt("Couldn't create a PDF: {e}", {{"e", bytes.error()}});
    return;
  }
  // Bytes made here that do not open are a failed creation too.
  if (auto opened = services_.open_created_bytes(name, std::move(*bytes)); !opened)
    services_.notify_fmt("Couldn't create a PDF: {e}", {{"e", opened.error()}});
}

namespace {

// Turns a made document into file bytes and brings both kinds of failure, making and writing, to
// the plain text open_new_pdf() reports.
std::expected<wf::SharedBytes, std::string> written(
    const quarn_engine::session::Session& session,
    std::expected<quarn_cos::document::Document, quarn_create::CreateError> made) {
  if (!made) return std::unexpected(std::string(made.error().message()));
  auto bytes = session.write_new(*made);
  if (!bytes) return std::unexpected(bytes.error().message());
  return *bytes;
}

}  // namespace

void Screens::create_blank() {
  const bool letter = neighbours_.paper() == persist::paper::Paper::Letter;
  // Sizes are in points, 72 to the inch: Letter is 8.5 × 72 = 612 by 11 × 72 = 792. Any other
  // paper setting gets A4, 595.28 by 841.89.
  open_new_pdf("Untitled.pdf",
               written(services_.documents().session, quarn_create::blank(letter ? 612.0 : 595.28, letter ? 792.0 : 841.89, 1)));
}

void Screens::create_from_clipboard() {
  auto clip = cr::read_clipboard(neighbours_.clipboard());
  if (!clip) {
    services_.notify_tr("The clipboard has no image or text");
    return;
  }
  const auto& session = services_.documents().session;
  if (const auto* text = std::get_if<cr::Clip::Text>(&clip->value)) {
    open_new_pdf("Clipboard.pdf", written(session, quarn_create::from_text("Clipboard", text->text, 612, 792, 11)));
    return;
  }
  // What is not text is taken to be an image. std::get throws on anything else, so a further kind
  // of clip needs its own branch before this line.
  const auto& image = std::get<cr::Clip::Image>(clip->value);
  // The maker takes image files, a name with encoded bytes, so the raw pixels are packed as PNG
  // first.
  auto png = cr::png_from_rgba(image.width, image.height, image.rgba);
  if (!png) {
    services_.notify_fmt("Couldn't create a PDF: {e}", {{"e", png.error()}});
    return;
  }
  std::vector<quarn_create::ImageFile> images{{"Clipboard.png", std::move(*png)}};
  open_new_pdf("Clipboard.pdf", written(session, quarn_create::from_images_with_resolution(images, std::nullopt)));
}

void Screens::create_from_images_dialog() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog.title = i18n::t("Choose images");
  pk::add_filter_any_case(ask.dialog, "Images",
                          {"png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [this](pk::Host&, pk::Paths paths) {
    Images images;
    for (const auto& path : paths) {
      // Only regular files are read: a FIFO would hold the window.
      auto read = wf::read_named(path);
      if (!read) {
        services_.notify_fmt("Couldn't read {name}: {e}", {{"name", path_text(path)}, {"e", read.error().error}});
        // One unreadable file gives up the whole choice; the images already read are dropped, and
        // no PDF with missing pages is offered.
        return;
      }
      images.emplace_back(std::move(read->name), std::move(read->bytes));
    }
    begin_image_import(std::move(images));
  });
}

void Screens::begin_image_import(Images images) {
  if (images.empty()) return;
  // The images wait here while the dialog is open, and a new choice replaces one still waiting.
  // Mode 0 means no fixed resolution, as apply() reads it.
  image_import = cr::ImageImport{std::move(images), 0, 300};
  services_.open_dialog(state::Dialog::of(state::DialogKind::CreateImages));
}

// Does the same as the image dialog's callback, but hands the error to the caller instead of
// showing it. An empty list succeeds and opens no dialog.
std::expected<void, std::string> Screens::begin_image_import_paths(const std::vector<std::filesystem::path>& paths) {
  Images images;
  for (const auto& path : paths) {
    auto read = wf::read_named(path);
    if (!read) return std::unexpected("Couldn't read " + path_text(path) + ": " + read.error().error);
    images.emplace_back(std::move(read->name), std::move(read->bytes));
  }
  begin_image_import(std::move(images));
  return {};
}

void Screens::create_from_images_with_resolution(Images images, bool fixed, double dpi) {
  if (images.empty()) return;
  const std::string name = cr::images_document_name(images);
  // The resolution is passed on just when `fixed` is set; otherwise `dpi` is ignored.
  open_new_pdf(name, written(services_.documents().session, quarn_create::from_images_with_resolution(
                                               images, fixed ? std::optional<double>(dpi) : std::nullopt)));
}

// ---- The dialogs ----

void Screens::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  open::AppState& docs = services_.documents();
  // Kept for run_compare(), which has no Ui to ask when it decides on side by side.
  window_width_ = ui.ctx().screen_rect().width();
  const bool tab = docs.active && *docs.active < docs.tabs.size();
  const auto* doc = tab ? docs.session.get(docs.tabs[*docs.active].doc) : nullptr;
  switch (dialog.kind) {
    case state::DialogKind::Export: {
      // The payload is limited before the cast, so 7 is read as 2 and no value past the last
      // expected kind gets through. apply() must limit it the same way, or the dialog and the
      // export could differ.
      const auto kind = static_cast<state::ExportKind>(std::min<std::uint8_t>(dialog.payload, 2));
      const auto r = eu::body(ui, export_settings, doc ? doc->info().pages.size() : 0, kind, kBodySize);
      // The flag is written on each frame, so it holds the latest frame's answer until apply()
      // takes it.
      export_asked_ = r.export_;
      pending.close = r.export_ || r.cancel;
      return;
    }
    case state::DialogKind::Optimize: {
      const auto r = ou::body(ui, optimize_draft, kBodySize);
      optimize_asked_ = r.confirm;
      pending.close = r.confirm || r.cancel;
      // The request is read and cleared in one step; left set, it would send the user back to the
      // audit each time this dialog is drawn again.
      if (std::exchange(optimize_draft.audit, false)) {
        refresh_space_audit();
        pending.next_dialog = state::Dialog::of(state::DialogKind::AuditSpace);
      }
      return;
    }
    case state::DialogKind::AuditSpace:
      refresh_space_audit();
      if (ou::audit_body(ui, space_audit.rows, kBodySize))
        pending.next_dialog = state::Dialog::of(state::DialogKind::Optimize);
      return;
    case state::DialogKind::CompareFiles: {
      if (!doc) {
        pending.close = true;
        return;
      }
      // Built afresh on each frame from the open tabs, so a file closed meanwhile is no longer
      // offered. The active document is left out, as it is the newer side.
      std::vector<cu::Candidate> candidates;
      for (const auto& other : docs.tabs)
        if (other.doc != docs.tabs[*docs.active].doc)
          if (const auto* d = docs.session.get(other.doc)) candidates.push_back({other.doc, file_name_of(*d)});
      const auto r = cu::body(ui, compare_draft, candidates, file_name_of(*doc), doc->info().pages.size(), kBodySize);
      compare_asked_ = r.compare;
      pending.close = r.compare || r.cancel;
      return;
    }
    case state::DialogKind::CreateImages: {
      if (!image_import) {
        // Without waiting images there is nothing to draw or create, so the dialog closes itself.
        pending.close = true;
        return;
      }
      const auto r = cr::image_import_body(ui, *image_import);
      create_asked_ = r.create;
      pending.close = r.create || r.cancel;
      return;
    }
    default:
      pending.close = true;
      return;
  }
}

void Screens::apply(state::Dialog dialog) {
  // Each flag is cleared as it is read, so one click acts once. The exchange stands first in the
  // conditions below for that reason: the flag is cleared even when the other half fails.
  if (std::exchange(optimize_asked_, false)) optimize_with_draft();
  if (std::exchange(export_asked_, false) && dialog.kind == state::DialogKind::Export)
    start_export(static_cast<state::ExportKind>(std::min<std::uint8_t>(dialog.payload, 2)));
  if (std::exchange(create_asked_, false) && image_import) {
    // The images are taken out before the work starts, so the dialog's closing step finds nothing
    // left to let go.
    cr::ImageImport import = std::move(*image_import);
    image_import.reset();
    // Mode 0 fixes no resolution, mode 1 fixes 72, and other modes use the custom value; with mode
    // 0 the number passed along is ignored.
    create_from_images_with_resolution(std::move(import.images), import.mode != 0,
                                       import.mode == 1 ? 72.0 : import.custom_dpi);
  }
  if (std::exchange(compare_asked_, false)) run_compare();
}

}  // namespace quarn_desktop::workflows::screens
