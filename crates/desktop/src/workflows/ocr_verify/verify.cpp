// OCR Verify: the screen, its runs and re-reads, and what it asked for,
// carried out after drawing on the review taken out of the part for that
// time.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"

#include <exception>
#include <filesystem>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/workflows/data_files.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "workflows/ocr_ui/spawn_reporting.hpp"
#include "workflows/page_preview.hpp"

namespace quarn_desktop::workflows::ocr_verify {

namespace pk = platform::pickers;
namespace ov = workflows::ocr_verify;
using DocId = quarn_engine::doc_state::DocId;

namespace {

constexpr auto kPoll = std::chrono::milliseconds(200);

std::string path_text(const std::filesystem::path& path) {
  return quarn_platform::utf8::lossy(path.native());
}

}  // namespace

void load_preview(weft_ui::tk::Context& ctx, const quarn_engine::document::Document* doc, DocId id,
                  std::uint64_t page, std::optional<Preview>& preview, std::string label) {
  if (preview && preview->doc == id && preview->page == page) return;
  if (!doc || page >= doc->info().pages.size()) return;
  const auto& info = doc->info().pages[page];
  const float w = std::max(info.size[0], 1.0f), h = std::max(info.size[1], 1.0f);
  quarn_render::raster::RenderRequest request;
  request.page = page;
  request.scale = std::clamp(std::min(900.0f / w, 1200.0f / h), 0.2f, 2.0f);
  // A page that can't be drawn now is tried again next frame.
  auto drawn = doc->render_pool().render_here(request, false);
  if (!drawn || drawn->error || drawn->width == 0 || drawn->height == 0) return;
  auto image = canvas::cache::texture_image(drawn->width, drawn->height, drawn->pixels.bytes(),
                                            ctx.max_texture_side());
  if (!image) return;
  if (preview) ctx.free_texture(preview->texture);
  preview = Preview{ctx.load_texture(std::move(label), *image),
                    id,
                    page,
                    float(drawn->width) / w,
                    drawn->width,
                    drawn->height};
}

void Verify::review_run(ocr_ui::OcrRun run, std::vector<ocr_ui::OcrPage> pages) {
  verify.language = run.language;
  verify.load(run.document, std::move(run.guard), std::move(pages), run.replace);
  verify.open = true;
}

void Verify::draw(weft_ui::tk::Ui& ui) {
  open::AppState& docs = services_.documents();
  if (verify.doc)
    load_preview(ui.ctx(), docs.session.get(*verify.doc), *verify.doc, verify.current_page, preview_,
                 "ocr-verify-page");
  const std::vector<quarn_render::inspect::model::PageInfo>* pages = nullptr;
  if (verify.doc)
    if (const auto* doc = docs.session.get(*verify.doc)) pages = &doc->info().pages;
  ov::ScreenView view{verify, preview_, pages, &verify.drag_start};
  std::string edit_text = verify.edit_text;
  ov::VerifyActions actions = ov::show(ui, view, edit_text, recognition_.draft);
  verify.edit_text = std::move(edit_text);
  if (actions.cycle_focus) verify.focus = static_cast<std::uint8_t>((verify.focus + 1) % 4);
  carry_out(std::move(actions));
}

void Verify::carry_out(ov::VerifyActions a) {
  open::AppState& docs = services_.documents();
  // The review is worked on outside the application, so that it can be
  // handed the session and the notices at the same time.
  ov::OcrVerify v = std::exchange(verify, ov::OcrVerify{});
  if (a.exit) v.open = false;
  if (a.region) v.region = a.region;
  if (a.select_page) {
    v.current_page = *a.select_page;
    if (v.selected && v.selected->first != *a.select_page) v.selected.reset();
  }
  if (a.select_word) v.select(a.select_word->first, a.select_word->second);
  if (a.toggle_page_verified)
    v.set_page_verified(v.current_page, !v.review.verified_pages.contains(v.current_page));
  if (a.next_uncertain) v.goto_uncertain(true);
  if (a.previous_uncertain) v.goto_uncertain(false);
  if (a.undo) v.undo();
  if (a.correction && v.selected) {
    v.correct(v.selected->first, v.selected->second, *a.correction);
    const auto* w = v.word(v.selected->first, v.selected->second);
    v.edit_text = w ? w->text : std::string();
  }
  if (a.set_removed && v.selected) v.set_removed(v.selected->first, v.selected->second, *a.set_removed);
  if (a.set_word_verified && v.selected)
    v.set_word_verified(v.selected->first, v.selected->second, *a.set_word_verified);
  if (a.add_to_dictionary && v.selected)
    if (const auto* w = v.word(v.selected->first, v.selected->second)) {
      const std::string text = w->text;
      v.add_to_dictionary(text, v.language);
    }
  // A re-read asked for with its cancel in one frame starts, then stops.
  if (a.reread_page) start_reread(v, v.current_page);
  if (a.reread_region && v.region) start_reread(v, v.current_page, v.region);
  if (a.cancel_reread) v.cancel_reread();
  if (a.accept_page) {
    auto written = v.accept_page(docs.session, v.current_page);
    if (!written) {
      docs.notices.notify_error(written.error());
    } else if (*written > 0) {
      if (v.doc) services_.document_changed(*v.doc);
      services_.notify_fmt("The page's words were applied as one undoable step ({n} words)",
                           {{"n", std::to_string(*written)}});
    }
  }
  if (a.reject_page && v.reject_page(v.current_page))
    services_.notify_tr("The page's words were cleared (undo in the panel)");
  // Likewise a run: a start and a cancel in one frame leave no run going.
  if (a.run) start_run(v);
  if (a.cancel_run) v.cancel();
  std::optional<ov::EditableOutput> editable;
  if (a.accept) {
    if (recognition_.draft.output_mode == quarn_engine::ocr::OutputMode::Editable) {
      auto out = v.editable_output(docs.session);
      if (!out)
        docs.notices.notify_error(out.error());
      else
        editable = std::move(*out);
    } else {
      const auto noted = v.doc;
      auto written = v.accept(docs.session);
      if (!written) {
        docs.notices.notify_error(written.error());
      } else {
        if (noted) services_.document_changed(*noted);
        if (*written > 0)
          services_.notify_fmt("Recognized text applied ({n} words, one undoable step)",
                               {{"n", std::to_string(*written)}});
      }
    }
  }
  if (a.reject && v.reject()) services_.notify_tr("OCR results rejected.");
  verify = std::move(v);
  if (editable) save_editable(std::move(*editable));
}

void Verify::start_reread(std::uint64_t page, std::optional<ov::Region> region) { start_reread(verify, page, region); }

void Verify::start_run() { start_run(verify); }

void Verify::start_reread(ov::OcrVerify& v, std::uint64_t page, std::optional<ov::Region> region) {
  open::AppState& docs = services_.documents();
  if (v.state != ov::State::Reviewing || v.reread || !v.doc) return;
  auto settings = recognition_.draft.settings();
  settings.skip_text_pages = false;
  settings.force_ocr = true;
  settings.language = v.language;  // the review's own, whatever the toolbar says now
  auto job = docs.session.ocr_job(*v.doc, {static_cast<std::size_t>(page)}, settings);
  if (job && job->pages.empty()) job.reset();
  if (region) {
    // Checked as the job will cut it, so a region that passes is read.
    const auto* doc = docs.session.get(*v.doc);
    if (!doc || page >= doc->info().pages.size()) {
      docs.notices.notify_error(i18n::t("the page is gone"));
      return;
    }
    const float scale = job ? job->render_scale(static_cast<std::size_t>(page)) : 1.0f;
    if (!ov::region_pixels(doc->info().pages[page], scale, *region)) {
      docs.notices.notify_error(i18n::t("the selected region is empty or outside the page"));
      return;
    }
  }
  if (!job) {
    docs.notices.notify_error(i18n::t("the document is no longer open"));
    return;
  }
  if (region) {
    const float s = job->render_scale(static_cast<std::size_t>(page));
    job->settings.region =
        std::array<float, 4>{(*region)[0] * s, (*region)[1] * s, (*region)[2] * s, (*region)[3] * s};
  }
  v.replace = true;
  auto progress = std::make_shared<ov::RereadProgress>();
  const bool part = region.has_value();
  try {
    // The models load on the worker, as for a run: a first load never holds
    // up the screen, and a missing model ends the re-read with its message
    // in the status line.
    ocr_ui::spawn_reporting("quarn-ocr-reread", progress,
                            [job = std::move(*job), scripted = recognition_.recognizer, part]() {
      using Result = std::expected<std::vector<quarn_ocr::PlacedWord>, std::string>;
      auto reader = workflows::ocr_ui::worker_recognizer(scripted);
      if (!reader) return Result(std::unexpected(std::move(reader.error())));
      return Result(ov::reread_words(job.run(**reader), part));
    });
  } catch (const std::exception& e) {
    // No worker: nothing will ever arrive, so nothing waits for it.
    docs.notices.notify_error(std::string(e.what()));
    return;
  }
  v.status = region ? i18n::t("Re-reading the region\u2026") : i18n::t("Re-reading the page\u2026");
  v.reread = ov::Reread{progress, page, region};
}

void Verify::start_run(ov::OcrVerify& v) {
  open::AppState& docs = services_.documents();
  // Not while a run or a re-read is going: both would fill the one review.
  if (!(v.state == ov::State::Idle || v.state == ov::State::Reviewing || v.state == ov::State::Failed) || v.reread)
    return;
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const auto* doc = docs.session.get(id);
  if (!doc) return;
  if (auto reason = doc->read_only_reason()) {
    v.status = *reason;
    v.state = ov::State::Failed;
    return;
  }
  // Every chosen page is read, whatever text it already has. The run reads
  // in the toolbar's language as it stands: "auto" goes to the recogniser,
  // whose own reader takes it, and the "ocr_language" preference, which
  // stands in for "auto" in page runs, is not asked here.
  auto settings = recognition_.draft.settings();
  settings.skip_text_pages = false;
  settings.force_ocr = true;
  const canvas::DocView* front = services_.front_view();
  const std::size_t current = front ? front->current_page : 0;
  auto job = docs.session.ocr_job(id, recognition_.draft.page_list(current), settings);
  if (!job) return;
  v.begin_run(id, job->guard, job->settings.language, job->pages.size());
  auto progress = v.progress;
  try {
    // The models load on the worker, so a first load never holds up the
    // screen; a missing model ends the run with its message.
    ocr_ui::spawn_reporting("quarn-ocr-verify", progress,
                            [progress, job = std::move(*job), scripted = recognition_.recognizer]()
                                -> std::expected<std::vector<quarn_engine::ocr::OcrPage>, std::string> {
                              auto reader = workflows::ocr_ui::worker_recognizer(scripted);
                              if (!reader) return std::unexpected(std::move(reader.error()));
                              return workflows::ocr_ui::run_pages(job, **reader, *progress);
                            });
  } catch (const std::exception& e) {
    // A worker that never started must not leave the screen running.
    v.failed(e.what());
    return;
  }
  // The first progress shows in this frame.
  if (v.state == ov::State::Running && v.poll()) services_.request_repaint_after(kPoll);
}

void Verify::poll() {
  open::AppState& docs = services_.documents();
  if (verify.state == ov::State::Running && verify.poll()) services_.request_repaint_after(kPoll);
  if (!verify.reread) return;
  auto outcome = verify.collect_reread(docs.session);
  if (outcome.waiting) services_.request_repaint_after(kPoll);
  if (outcome.notice) {
    if (outcome.error)
      docs.notices.notify_error(*outcome.notice);
    else
      services_.notify(*outcome.notice);
  }
}

void Verify::save_editable(ov::EditableOutput output) {
  open::AppState& docs = services_.documents();
  std::optional<std::string> source;
  if (verify.doc)
    if (const auto* doc = docs.session.get(*verify.doc)) source = doc->path();
  auto write = [this, source](const std::filesystem::path& target, const ov::SharedBytes& bytes,
                              bool may_replace) {
    if (ov::is_source_file(target, source)) {
      services_.notify_tr("That is the source file; choose another destination");
      return;
    }
    if (auto wrote = verify.write_editable(target, bytes, may_replace); !wrote) {
      services_.documents().notices.notify_error(wrote.error());
      return;
    }
    services_.notify_fmt("Wrote {name}", {{"name", path_text(target)}});
  };
  if (recognition_.draft.output_folder) {
    // Only the name's last part is taken, and nothing is written over.
    const std::filesystem::path name = std::filesystem::path(output.name).filename();
    write(std::filesystem::path(*recognition_.draft.output_folder) / name, output.bytes, false);
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  ask.dialog.file_name = output.name;
  if (source) ask.dialog.start_folder = data_files::document_folder(source);
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [write, bytes = output.bytes](pk::Host&, std::filesystem::path target) {
                // The save dialog asked before a file was chosen over.
                write(target, bytes, true);
              });
}

}  // namespace quarn_desktop::workflows::ocr_verify
