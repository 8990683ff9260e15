// Printing in the desktop program: opening the Print dialog, reading the
// printers in the background, building the print-ready PDF when the user
// confirms, and the jobs that hand it to the spooler.

#include "printing.hpp"

#include "hosts.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/print_dialog.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/pickers/pickers.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_print/spool.hpp"
#include "weft_print/print.hpp"

namespace quarn_desktop {

namespace tk = weft_ui::tk;
namespace pk = platform::pickers;
namespace dr = workflows::print_ui::draft;
namespace jb = workflows::print_ui::jobs;

namespace {

using PrinterList = std::vector<weft_print::Printer>;

// Closes the list channel and asks for a repaint however the lister ends,
// so the next frame takes in the list (or the lister's early end) at once.
struct WakeOnExit {
  std::shared_ptr<jb::Channel<PrinterList>> channel;
  std::shared_ptr<tk::RepaintSignal> repaint;
  // Closing comes before the repaint request, so the frame this wakes already finds the channel
  // closed and can end the reading. In the other order a quick frame could poll too early and
  // leave the dialog looking until something else drew.
  ~WakeOnExit() {
    channel->close();
    if (repaint) repaint->request();
  }
};

// The thread is detached and nothing joins it, so it owns a share of everything it touches: the
// service, the channel and the repaint signal. It holds no reference to the application, which may
// be gone before the lister returns.
void list_printers_in_background(std::shared_ptr<weft_print::platform::Platform> service,
                                 std::shared_ptr<jb::Channel<PrinterList>> channel,
                                 std::shared_ptr<tk::RepaintSignal> repaint) {
  // std::thread throws std::system_error when no thread can be started. The lambda never runs
  // then, so there is no WakeOnExit to close the channel and the handler has to do it.
  try {
    std::thread([service = std::move(service), channel, repaint]() {
      WakeOnExit wake{channel, repaint};
      try {
        channel->send(service ? weft_print::printers(*service) : weft_print::printers());
      } catch (...) {
        // The list is not sent: the frame keeps the list it had.
      }
    }).detach();
  } catch (const std::system_error&) {
    channel->close();  // no thread: the next poll ends the reading
  }
}

}  // namespace

// Made on first use. poll_print tests the pointer itself instead of calling this, so frames drawn
// before any printing do not create the state.
app::PrintWork& QuarnApp::print_work() {
  if (!print_work_) print_work_ = std::make_shared<app::PrintWork>();
  return *print_work_;
}

// Work already under way keeps the service it started with, because the lister and each submit
// hold their own shared pointer. The new one serves what starts later.
void QuarnApp::use_print_service(std::shared_ptr<weft_print::platform::Platform> service) {
  print_work().service = std::move(service);
}

void QuarnApp::open_print() {
  if (!docs.active || *docs.active >= view_state.views.size()) return;
  app::PrintWork& work = print_work();
  const canvas::DocView& view = view_state.views[*docs.active];
  // A reading still in progress is reused: opening the dialog again before the list arrives starts
  // no second thread, and poll_print fills whichever draft is current by then.
  if (!work.tasks.printer_list) {
    auto channel = std::make_shared<jb::Channel<PrinterList>>();
    work.tasks.printer_list = channel;
    list_printers_in_background(work.service, channel, frame_ctx_ ? frame_ctx_->repaint_signal() : nullptr);
  }
  // The last draft is the starting point, so choices made in an earlier dialog carry over. Only
  // what depends on the front view, the preferences or the sheet being shown is set afresh below.
  dr::PrintDraft next = std::exchange(work.draft, {});
  next.looking = true;
  // A copy, so choose_printer does not read its list out of the very draft it is changing.
  const PrinterList known = next.printers;
  dr::choose_printer(next, known);
  next.selected_pages.assign(view.selected_pages.begin(), view.selected_pages.end());
  // Pages selected in the view take precedence over the remembered choice. With none selected, a
  // leftover Selected would name no pages and falls back to All; any other remembered choice
  // stays.
  if (!next.selected_pages.empty())
    next.pages = dr::Pages::Selected;
  else if (next.pages == dr::Pages::Selected)
    next.pages = dr::Pages::All;
  next.current_page = view.current_page;
  next.units = prefs.units;
  next.sheet = 0;
  next.label_areas.clear();
  next.label_areas_pages.reset();
  work.draft = std::move(next);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::Print);
}

// Takes in what the background threads have produced, without waiting for them. It does nothing
// until print_work has been called once.
void QuarnApp::poll_print() {
  if (!print_work_) return;
  app::PrintWork& work = *print_work_;
  if (auto& list = work.tasks.printer_list) {
    bool closed = false;
    // There are three outcomes: a list arrived, the channel closed without one, or neither, in
    // which case the reading goes on and is asked about again at the next poll.
    std::optional<PrinterList> arrived = list->try_take(closed);
    if (arrived || closed) {
      // When the lister ended without a list, the draft's own printers stand in for it, so the
      // steps below run the same way and looking still ends.
      const PrinterList fresh = arrived ? std::move(*arrived) : work.draft.printers;
      list->drop_receiver();
      list.reset();
      // Runs before the draft's list is replaced, so choose_printer sees the fresh list beside a
      // draft that still holds the previous one.
      dr::choose_printer(work.draft, fresh);
      work.draft.printers = fresh;
      work.draft.looking = false;
    }
  }
  const std::vector<jb::Finished> finished = jb::poll_jobs(work.tasks);
  // The progress notice belongs to printing while a job runs, unless
  // another long job holds it.
  auto& progress = docs.notices.progress;
  // showing_status records that the notice on show was put there by printing. Only then is it
  // cleared when the last job ends; a notice owned by other work is left alone.
  if (work.tasks.jobs.empty()) {
    if (std::exchange(work.tasks.showing_status, false)) progress.reset();
  } else if (!progress || work.tasks.showing_status) {
    // One notice serves all the jobs and follows the one at the front of the queue.
    const jb::Status status = jb::progress_status(work.tasks.jobs.front());
    progress = notify::Progress{status.text, status.fraction, false, false};
    work.tasks.showing_status = true;
    // Progress is only read when this method runs, so a repaint is asked for every tenth of a
    // second while a job is left.
    if (frame_ctx_) frame_ctx_->request_repaint_after(0.1);
  }
  for (const jb::Finished& f : finished) notify(jb::finished_text(f));
}

// True tells finish_print_dialog that the dialog may close. Each false return leaves it open with
// the draft untouched, so the user can correct the settings and confirm again.
bool QuarnApp::print_now() {
  // Typing still open in a form field is committed before the PDF is built, so that it is part of
  // what is printed. If it can't be committed, nothing is printed.
  if (!commit_form_typing()) return false;
  if (!docs.active || *docs.active >= view_state.views.size()) return false;
  const auto* doc = docs.session.get(view_state.views[*docs.active].doc);
  if (!doc) return false;
  app::PrintWork& work = print_work();
  std::vector<std::string> labels;
  for (const auto& page : doc->info().pages) labels.push_back(page.label);
  auto settings = work.draft.settings(labels.size(), labels);
  if (!settings) {
    notify_tr(settings.error());
    return false;
  }
  auto pdf = docs.session.print_pdf(doc->id(), *settings);
  if (!pdf) {
    docs.notices.notify_error(pdf.error());
    return false;
  }
  // No printer in the draft means saving to a file. This must be settled before the optional is
  // read on the next line.
  if (!work.draft.printer) return save_print_pdf(doc->name(), std::move(*pdf));
  std::string printer = *work.draft.printer;
  weft_print::Job job = work.draft.job(doc->name());
  std::shared_ptr<weft_print::platform::Platform> service = work.service;
  // The service is captured by value, so a job keeps the one it was sent with even if
  // use_print_service changes it meanwhile.
  jb::Submit submit = [service](std::span<const std::uint8_t> bytes, const weft_print::Job& j,
                                const weft_print::Progress& progress) {
    return service ? quarn_print::spool::submit_with_progress(bytes, j, progress, *service)
                   : quarn_print::spool::submit_with_progress(bytes, j, progress);
  };
  std::shared_ptr<tk::RepaintSignal> repaint = frame_ctx_ ? frame_ctx_->repaint_signal() : nullptr;
  jb::send_to_printer(work.tasks, std::move(printer), std::move(job), std::move(*pdf), std::move(submit),
                      [repaint] {
                        if (repaint) repaint->request();
                      });
  // Polled at once, so the progress notice for the new job need not wait for the next poll.
  poll_print();
  return true;
}

// Returns true as soon as the question is put, not when the file is written. The outcome of the
// write is told by a notice from the callback.
bool QuarnApp::save_print_pdf(std::string name, std::vector<std::uint8_t> pdf) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Save as PDF");
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  ask.dialog.file_name = jb::save_name(name);
  // The callback may run after this method has returned, so it shares ownership of the bytes
  // instead of referring to the parameter.
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(pdf));
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
              [bytes](pk::Host& host, std::filesystem::path path) {
                // The print-ready PDF replaces the chosen file only once it
                // is written whole.
                auto written = quarn_platform::files::write_atomic(path, *bytes);
                if (!written)
                  host.notify_fmt("Could not save: {e}", {{"e", written.error().message()}});
                else
                  host.notify_fmt("Saved the print-ready PDF to {path}", {{"path", path.string()}});
              });
  return true;
}

namespace app {

// The document can go away while the dialog is open; the dialog then closes without drawing a
// body.
void draw_print_dialog(QuarnApp& app, tk::Ui& ui, dialogs::Pending& pending) {
  PrintWork& work = app.print_work();
  const auto* doc = app.docs.active && *app.docs.active < app.view_state.views.size()
                        ? app.docs.session.get(app.view_state.views[*app.docs.active].doc)
                        : nullptr;
  if (!doc) {
    pending.close = true;
    return;
  }
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::string> labels;
  for (const auto& page : doc->info().pages) {
    sizes.emplace_back(page.size[0], page.size[1]);
    labels.push_back(page.label);
  }
  // Points into the views vector, so it holds only while that vector is unchanged. The thumbnail
  // callback that captures it is for this one call of the body.
  canvas::DocView* view = &app.view_state.views[*app.docs.active];
  // The pictures are the page thumbnails the side panel also shows.
  auto thumbnail = [view](std::size_t page) -> std::optional<tk::TextureId> {
    // Asks for the picture and then looks for it. Until its texture exists the page has no
    // thumbnail, and a later frame finds it.
    canvas::cache::need_thumbnail(*view, page, true);
    if (auto it = view->cache.thumbnails.find(page); it != view->cache.thumbnails.end() && it->second.texture)
      return it->second.texture;
    return std::nullopt;
  };
  const auto buttons = dialogs::print_dialog::body(ui, work.draft, {sizes, labels, thumbnail});
  // The buttons are only recorded here. Printing from inside the draw could change the views and
  // the dialog while they are still in use.
  work.confirmed = buttons.confirmed;
  work.cancelled = buttons.cancelled;
  work.preferences = buttons.preferences;
  if (buttons.cancelled) pending.close = true;
}

// `shown` is the dialog as it was drawn in this frame; for any other dialog the recorded buttons
// are left alone.
void finish_print_dialog(QuarnApp& app, std::optional<state::Dialog> shown) {
  if (!shown || shown->kind != state::DialogKind::Print) return;
  PrintWork& work = app.print_work();
  // Read and cleared in one step, so a single click can't print again on the next frame.
  const bool confirmed = std::exchange(work.confirmed, false);
  work.cancelled = false;
  if (std::exchange(work.preferences, false) && work.draft.printer) {
    // The driver's own page opens beside the program; a failure stays shown
    // in the dialog until another printer is chosen or a later try works.
    auto opened = work.service ? quarn_print::spool::open_printer_preferences(*work.draft.printer, *work.service)
                               : quarn_print::spool::open_printer_preferences(*work.draft.printer);
    if (opened)
      work.draft.preferences_error.reset();
    else
      work.draft.preferences_error = opened.error().message();
  }
  // The order of the tests matters: print_now runs only if the dialog on show is still the one
  // that was drawn, and the dialog closes only if print_now succeeded.
  if (confirmed && app.dialog_state.dialog == shown && app.print_now()) app.dialog_state.dialog.reset();
}

}  // namespace app

}  // namespace quarn_desktop
