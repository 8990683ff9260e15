// Printing in the window: opening the Print dialog, reading the printers in
// the background, building the print-ready PDF when the user confirms, and
// the jobs that hand it to the spooler.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <thread>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/workflows/print_ui/print_dialog.hpp"
#include "quarn_desktop/dialogs/print_preview.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/editing/save.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_print/spool.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_print/sheets.hpp"
#include "weft_print/print.hpp"
#include "weft_ui/shell.hpp"

namespace quarn_desktop::workflows::print_ui {

namespace tk = weft_ui::tk;
namespace pk = platform::pickers;
namespace dr = draft;
namespace jb = jobs;

namespace {

using PrinterList = std::vector<weft_print::Printer>;

// Closes the list channel and asks for a repaint however the lister ends,
// so the next frame takes in the list (or the lister's early end) at once.
struct WakeOnExit {
  std::shared_ptr<jb::Channel<PrinterList>> channel;
  std::shared_ptr<tk::RepaintSignal> repaint;
  ~WakeOnExit() {
    channel->close();
    if (repaint) repaint->request();
  }
};

void list_printers_in_background(std::shared_ptr<weft_print::platform::Platform> service,
                                 std::shared_ptr<jb::Channel<PrinterList>> channel,
                                 std::shared_ptr<tk::RepaintSignal> repaint) {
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

void Printing::register_dialogs(dialogs::Registry& registry) {
  registry.add(kDialogs, dialogs::Entry{
                             .width = [](state::Dialog) { return 820.0f; },
                             .body = [this](tk::Ui& ui, state::Dialog, dialogs::Pending& pending) { draw(ui, pending); },
                             .results = [this](state::Dialog, dialogs::Pending& pending) { finish(pending); },
                             .closed = {},
                         });
}

void Printing::open_print() {
  const open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const canvas::DocView* shown = services_.front_view();
  if (!shown) return;
  const canvas::DocView& view = *shown;
  if (!tasks.printer_list) {
    auto channel = std::make_shared<jb::Channel<PrinterList>>();
    tasks.printer_list = channel;
    list_printers_in_background(service_, channel, services_.repaint_signal());
  }
  dr::PrintDraft next = std::exchange(draft, {});
  // The paper is the dialog's one choice kept from the last run of the
  // program; the rest starts afresh each run.
  if (!paper_restored_) {
    paper_restored_ = true;
    const auto& stored = services_.preferences().print_paper;
    if (stored && *stored < prefs::kPapers.size())
      for (std::size_t i = 0; i < quarn_print::settings::PAPERS.size(); ++i)
        if (quarn_print::settings::PAPERS[i].name == prefs::kPapers[*stored].name) next.paper = i;
  }
  next.looking = true;
  const PrinterList known = next.printers;
  dr::choose_printer(next, known);
  next.selected_pages.assign(view.selected_pages.begin(), view.selected_pages.end());
  if (!next.selected_pages.empty())
    next.pages = dr::Pages::Selected;
  else if (next.pages == dr::Pages::Selected)
    next.pages = dr::Pages::All;
  next.current_page = view.current_page;
  next.units = services_.preferences().units;
  next.sheet = 0;
  next.label_areas.clear();
  next.label_areas_pages.reset();
  draft = std::move(next);
  services_.open_dialog(state::Dialog::of(state::DialogKind::Print));
}

void Printing::poll_print() {
  if (auto& list = tasks.printer_list) {
    bool closed = false;
    std::optional<PrinterList> arrived = list->try_take(closed);
    if (arrived || closed) {
      const PrinterList fresh = arrived ? std::move(*arrived) : draft.printers;
      list->drop_receiver();
      list.reset();
      dr::choose_printer(draft, fresh);
      draft.printers = fresh;
      draft.looking = false;
    }
  }
  const std::vector<jb::Finished> finished = jb::poll_jobs(tasks);
  // The progress notice belongs to printing while a job runs, unless
  // another long job holds it.
  auto& progress = services_.documents().notices.progress;
  if (tasks.jobs.empty()) {
    if (std::exchange(tasks.showing_status, false)) progress.reset();
  } else if (!progress || tasks.showing_status) {
    const jb::Status status = jb::progress_status(tasks.jobs.front());
    progress = notify::Progress{status.text, status.fraction, false, false};
    tasks.showing_status = true;
    services_.request_repaint_after(std::chrono::milliseconds(100));
  }
  for (const jb::Finished& f : finished) services_.notify(jb::finished_text(f));
}

bool Printing::print_now() {
  if (!services_.commit_form_typing()) return false;
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  const canvas::DocView* view = services_.front_view();
  const auto* doc = view ? docs.session.get(view->doc) : nullptr;
  if (!doc) return false;
  std::vector<std::string> labels;
  for (const auto& page : doc->info().pages) labels.push_back(page.label);
  auto settings = draft.settings(labels.size(), labels);
  if (!settings) {
    services_.notify_tr(settings.error());
    return false;
  }
  auto pdf = docs.session.print_pdf(doc->id(), *settings);
  if (!pdf) {
    docs.notices.notify_error(pdf.error());
    return false;
  }
  if (!draft.printer) return save_print_pdf(doc->name(), std::move(*pdf));
  std::string printer = *draft.printer;
  weft_print::Job job = draft.job(doc->name());
  std::shared_ptr<weft_print::platform::Platform> service = service_;
  jb::Submit submit = [service](std::span<const std::uint8_t> bytes, const weft_print::Job& j,
                                const weft_print::Progress& progress) {
    return service ? quarn_print::spool::submit_with_progress(bytes, j, progress, *service)
                   : quarn_print::spool::submit_with_progress(bytes, j, progress);
  };
  std::shared_ptr<tk::RepaintSignal> repaint = services_.repaint_signal();
  jb::send_to_printer(tasks, std::move(printer), std::move(job), std::move(*pdf), std::move(submit),
                      [repaint] {
                        if (repaint) repaint->request();
                      });
  poll_print();
  return true;
}

bool Printing::save_print_pdf(std::string name, std::vector<std::uint8_t> pdf) {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t("Save as PDF");
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  ask.dialog.file_name = jb::save_name(name);
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(pdf));
  // A picker that could not be shown keeps the dialog open with its choices.
  return pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
                     [bytes](pk::Host& host, std::filesystem::path path) {
                       // The print-ready PDF replaces the chosen file only
                       // once it is written whole, and never a read-only one.
                       auto written = editing::save::write_atomically(path, *bytes);
                       if (!written)
                         host.notify_fmt("Could not save: {e}", {{"e", written.error().message()}});
                       else
                         host.notify_fmt("Saved the print-ready PDF to {path}", {{"path", path.string()}});
                     });
}

void Printing::measure_label_areas(const quarn_engine::document::Document& doc,
                                   const std::vector<std::pair<double, double>>& sizes,
                                   const std::vector<std::string>& labels) {
  const auto settings = draft.settings(sizes.size(), labels);
  if (!settings) return;
  const std::vector<std::uint64_t> pages = dialogs::print_preview::box_pages(settings->pages);
  if (draft.label_areas_pages == pages) return;
  // Measured here in the frame, only when the set of pages changes: at most
  // fifty pages of about a thousand pixels each.
  const std::vector<std::size_t> asked(pages.begin(), pages.end());
  const std::vector<bool> up = services_.documents().session.print_text_up(doc.id(), asked);
  const auto draw = [&doc](std::uint64_t page, double scale) -> std::optional<dialogs::print_preview::PageImage> {
    quarn_render::raster::RenderRequest request;
    request.page = page;
    request.scale = static_cast<float>(scale);
    auto drawn = doc.render_pool().render_here(request, false);
    if (!drawn || drawn->error || drawn->width == 0 || drawn->height == 0) return std::nullopt;
    const auto bytes = drawn->pixels.bytes();
    return dialogs::print_preview::PageImage{{bytes.begin(), bytes.end()}, drawn->width, drawn->height};
  };
  draft.label_areas = dialogs::print_preview::label_areas(sizes, pages, up, draw);
  draft.label_areas_pages = pages;
}

void Printing::ask_previews(tk::Context& ctx, canvas::DocView& view, const std::vector<std::pair<double, double>>& sizes,
                            const std::vector<std::string>& labels) {
  const float ppp = weft_ui::shell::pixels_per_point(ctx);
  const double pixels_per_point = std::isfinite(ppp) ? std::max(1.0, static_cast<double>(ppp)) : 1.0;
  const std::uint32_t side = ctx.max_texture_side();
  const double max_side = side == 0 ? 4096.0 : std::min(4096.0, static_cast<double>(side));
  std::vector<dialogs::print_preview::Wish> wishes;
  if (const auto settings = draft.settings(sizes.size(), labels)) {
    if (auto sheets = quarn_print::sheets::layout(sizes, *settings); sheets && !sheets->empty())
      wishes = dialogs::print_preview::preview_wishes(*sheets, draft.sheet, sizes, pixels_per_point, max_side);
  }
  dialogs::print_preview::serve_wishes(view.cache, wishes, draft.grayscale);
}

void Printing::draw(tk::Ui& ui, dialogs::Pending& pending) {
  open::AppState& docs = services_.documents();
  canvas::DocView* view = docs.active && *docs.active < docs.tabs.size() ? services_.front_view() : nullptr;
  if (!view) {
    pending.close = true;
    return;
  }
  // A document not (or no longer) in the session is drawn once it is back.
  const auto* doc = docs.session.get(view->doc);
  if (!doc) return;
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::string> labels;
  for (const auto& page : doc->info().pages) {
    sizes.emplace_back(page.size[0], page.size[1]);
    labels.push_back(page.label);
  }
  if (draft.layout == dr::LayoutTab::Label) measure_label_areas(*doc, sizes, labels);
  ask_previews(ui.ctx(), *view, sizes, labels);
  // A page shows its print preview once it has come, the page thumbnail the
  // side panel also shows until then.
  auto thumbnail = [view](std::size_t page) -> std::optional<tk::TextureId> {
    canvas::cache::need_thumbnail(*view, page, true);
    if (auto it = view->cache.print_previews.find(page); it != view->cache.print_previews.end() && it->second.texture)
      return it->second.texture;
    if (auto it = view->cache.thumbnails.find(page); it != view->cache.thumbnails.end() && it->second.texture)
      return it->second.texture;
    return std::nullopt;
  };
  dialogs::title_row(ui, "", i18n::t("Print"), 18.0f);
  ui.add_space(8.0f);
  const auto buttons = print_dialog::body(ui, draft, {sizes, labels, thumbnail});
  confirmed_ = buttons.confirmed;
  preferences_ = buttons.preferences;
  if (buttons.cancelled) pending.close = true;
}

void Printing::finish(dialogs::Pending& pending) {
  const bool confirmed = std::exchange(confirmed_, false);
  if (draft.paper < quarn_print::settings::PAPERS.size())
    if (auto paper = prefs::parse_paper(quarn_print::settings::PAPERS[draft.paper].name))
      services_.preferences().print_paper = *paper;
  if (std::exchange(preferences_, false) && draft.printer) {
    // The driver's own page opens beside the program; a failure stays shown
    // in the dialog until another printer is chosen or a later try works.
    auto opened = service_ ? quarn_print::spool::open_printer_preferences(*draft.printer, *service_)
                           : quarn_print::spool::open_printer_preferences(*draft.printer);
    if (opened)
      draft.preferences_error.reset();
    else
      draft.preferences_error = opened.error().message();
  }
  // Printing closes the dialog; a print that could not start keeps it open
  // with the reason shown.
  if (confirmed && !pending.close && print_now()) pending.close = true;
}

}  // namespace quarn_desktop::workflows::print_ui
