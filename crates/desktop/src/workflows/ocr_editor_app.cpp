// The OCR editor as an operation of the application: the screen is drawn in
// place of the document window, the reading runs on the program's page
// worker, and what the screen asked for is carried out after drawing. The
// document changes only through the engine's edits: the text layer as one
// step, a link as another, each on the editor's own document whichever tab
// is in front.

#include <exception>
#include <filesystem>
#include <system_error>

#include "app/hosts.hpp"
#include "page_preview.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop {

namespace pk = platform::pickers;
namespace oe = workflows::ocr_editor;

namespace {

// Whether two spellings name the same file: the same absolute path, or
// the same file on disk.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code ec;
  const auto pa = std::filesystem::absolute(a, ec).lexically_normal();
  const auto pb = std::filesystem::absolute(b, ec).lexically_normal();
  if (pa == pb) return true;
  // Asked every frame while a project waits: the disk only for a likely pair.
  if (pa.filename() != pb.filename()) return false;
  return std::filesystem::equivalent(pa, pb, ec) && !ec;
}

}  // namespace

oe::OcrEditor& QuarnApp::ocr_editor() {
  if (!ocr_editor_) ocr_editor_ = std::make_shared<oe::OcrEditor>();
  return *ocr_editor_;
}

void QuarnApp::open_ocr_editor() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const std::size_t page =
      *docs.active < view_state.views.size() ? view_state.views[*docs.active].current_page : 0;
  auto& e = ocr_editor();
  e.open_document(id, page);
  e.guard = quarn_engine::ocr::ocr_guard(docs.session, id);
}

void QuarnApp::draw_ocr_editor(weft_ui::tk::Ui& ui) {
  auto& e = ocr_editor();
  if (e.state == oe::State::Reading) request_repaint_after(std::chrono::milliseconds(100));
  load_editor_preview(ui.ctx());
  oe::EditorView view;
  if (e.document)
    if (const auto* doc = docs.session.get(*e.document)) view.pages = &doc->info().pages;
  const oe::EditorActions a = oe::show(ui, e, view);
  if (a.ignore_text_layer) recognition_->draft.ignore_text_layer = *a.ignore_text_layer;
  if (a.cancel && e.progress) {
    std::lock_guard lock(e.progress->mutex);
    e.progress->cancel = true;
  }
  if (a.open_file) run_command("file.open");
  if (a.recognize) start_ocr_editor_read(std::nullopt);
  if (a.read_region) start_ocr_editor_read(*a.read_region);
  if (a.apply) apply_ocr_editor();
  if (a.add_link) ocr_editor_add_link(*a.add_link);
  if (a.save_project) pick_ocr_project(true);
  if (a.open_project) pick_ocr_project(false);
}

void QuarnApp::load_editor_preview(weft_ui::tk::Context& ctx) {
  auto& e = ocr_editor();
  if (!e.document) return;
  workflows::ocr_verify::load_preview(ctx, docs.session.get(*e.document), *e.document, e.page, e.preview,
                                      "ocr-editor-page");
}

void QuarnApp::start_ocr_editor_read(std::optional<std::array<double, 4>> region) {
  auto& e = ocr_editor();
  auto job = e.begin_read(docs.session, recognition_->draft.settings(), region);
  if (!job) return;
  auto reader = recognition_->reader();
  if (!reader) {
    e.read_failed(reader.error());
    return;
  }
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "quarn-ocr-editor", [progress = e.progress, job = std::move(*job), reader = *reader, lang]() {
          i18n::set_current(lang);
          std::expected<std::vector<quarn_engine::ocr::OcrPage>, std::string> result;
          try {
            result = workflows::ocr_ui::run_pages(job, *reader, *progress);
          } catch (...) {
            result = std::unexpected(
                i18n::fmt("{action}: the run stopped unexpectedly", {{"action", i18n::t("Recognize text")}}));
          }
          std::lock_guard lock(progress->mutex);
          progress->result = std::move(result);
        });
    worker.detach();
  } catch (const std::exception& e_) {
    // A worker that never started must not leave the editor reading.
    e.read_failed(e_.what());
    return;
  }
  poll_ocr_editor();
}

void QuarnApp::poll_ocr_editor() {
  auto& e = ocr_editor();
  if (e.bind_path) {
    // The restored project's own document, once the opener has it.
    for (const auto& tab : docs.tabs)
      if (const auto* doc = docs.session.get(tab.doc);
          doc && doc->path() && same_file(*doc->path(), *e.bind_path)) {
        e.bind(tab.doc);
        break;
      }
  }
  if (!e.open) return;
  const bool was_reading = e.state == oe::State::Reading;
  if (e.poll()) {
    request_repaint_after(std::chrono::milliseconds(100));
  } else if (was_reading) {
    request_repaint_after(std::chrono::milliseconds(0));
  }
}

void QuarnApp::apply_ocr_editor() {
  auto& e = ocr_editor();
  if (!e.document) return;
  const DocId id = *e.document;
  if (e.apply(docs.session)) refresh_verified_view(id);
}

void QuarnApp::ocr_editor_add_link(std::size_t index) {
  auto& e = ocr_editor();
  if (index >= e.lines.size() || !e.document) return;
  const oe::Line& line = e.lines[index];
  const auto address = oe::link_address(line.text);
  if (!address) {
    e.status = i18n::t("The line has no URL to link");
    return;
  }
  // The edit road works on the tab in front: the editor's document is put
  // there for the one edit, and the tab that was in front comes back.
  const auto tab = docs.tab_of(*e.document);
  if (!tab) {
    e.status = i18n::t("the document is no longer open");
    return;
  }
  quarn_engine::edit::AddLink link;
  link.target = {quarn_render::inspect::model::LinkTarget::Uri{*address}};
  link.style.colour = {0, 0, 1};
  link.style.width = 1;
  link.style.visible = false;
  link.style.dashed = false;
  link.style.highlight = quarn_annot::links::LinkHighlight::Invert;
  link.page = static_cast<std::size_t>(line.page);
  link.rect = {line.bbox[0], line.bbox[1], line.bbox[2], line.bbox[3]};
  const auto front = docs.active;
  docs.active = *tab;
  const bool added = apply_edit(quarn_engine::edit::Edit(std::move(link)));
  docs.active = front;
  if (added) e.status = i18n::t("Link added over the line");
}

void QuarnApp::save_ocr_project(const std::filesystem::path& path) {
  auto& e = ocr_editor();
  if (auto saved = e.save_project(docs.session, path); !saved) e.status = saved.error();
}

void QuarnApp::open_ocr_project(const std::filesystem::path& path) {
  auto& e = ocr_editor();
  auto document = e.restore_project(path);
  if (!document) {
    e.status = document.error();
    return;
  }
  // The editor goes over to the project's document once that is open
  // (through the opener's own checks), not to whatever tab is in front.
  e.bind_path = *document;
  open::open_path_request(docs, std::filesystem::path(*document), std::nullopt, std::nullopt);
  poll_ocr_editor();
}

void QuarnApp::pick_ocr_project(bool save) {
  auto& e = ocr_editor();
  std::optional<std::string> path;
  if (e.document)
    if (const auto* doc = docs.session.get(*e.document)) path = doc->path();
  const auto [folder, name] = oe::document_dir_name(path);
  pk::Ask ask;
  ask.kind = save ? pk::Ask::Kind::Save : pk::Ask::Kind::File;
  ask.dialog.title = save ? i18n::t("Save OCR project") : i18n::t("Open OCR project");
  pk::add_filter_any_case(ask.dialog, i18n::t("OCR project"), {"quarnocr"});
  ask.dialog.start_folder = folder;
  if (save) ask.dialog.file_name = name;
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), std::nullopt,
              [this, save](pk::Host&, std::filesystem::path chosen) {
                if (save)
                  save_ocr_project(chosen);
                else
                  open_ocr_project(chosen);
              });
}

}  // namespace quarn_desktop
