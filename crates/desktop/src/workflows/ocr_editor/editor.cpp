// The OCR editor: the screen, its reading on the "quarn-ocr-editor" thread,
// its projects, and what the screen asked for, carried out after drawing.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/workflows/ocr_editor/editor.hpp"

#include <exception>
#include <filesystem>
#include <system_error>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/workflows/ocr_editor_ui.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"
#include "workflows/ocr_ui/spawn_reporting.hpp"
#include "workflows/page_preview.hpp"

namespace quarn_desktop::workflows::ocr_editor {

namespace pk = platform::pickers;
namespace oe = workflows::ocr_editor;
using DocId = quarn_engine::doc_state::DocId;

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

void Editor::open() {
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId id = docs.tabs[*docs.active].doc;
  const canvas::DocView* front = services_.front_view();
  const std::size_t page = front ? front->current_page : 0;
  auto& e = editor;
  // The page image of an earlier opening may show the page as it was
  // before later edits: it is made afresh.
  if (e.preview) {
    if (weft_ui::tk::Context* ctx = services_.frame_context()) ctx->free_texture(e.preview->texture);
    e.preview.reset();
  }
  e.open_document(id, page);
  e.guard = quarn_engine::ocr::ocr_guard(docs.session, id);
}

void Editor::draw(weft_ui::tk::Ui& ui) {
  open::AppState& docs = services_.documents();
  auto& e = editor;
  if (e.state == oe::State::Reading) services_.request_repaint_after(std::chrono::milliseconds(100));
  if (e.document)
    ocr_verify::load_preview(ui.ctx(), docs.session.get(*e.document), *e.document, e.page, e.preview,
                             "ocr-editor-page");
  oe::EditorView view;
  if (e.document)
    if (const auto* doc = docs.session.get(*e.document)) view.pages = &doc->info().pages;
  const oe::EditorActions a = oe::show(ui, e, view);
  if (a.ignore_text_layer) recognition_.draft.ignore_text_layer = *a.ignore_text_layer;
  if (a.cancel && e.progress) {
    std::lock_guard lock(e.progress->mutex);
    e.progress->cancel = true;
  }
  if (a.open_file) services_.run_command("file.open");
  if (a.recognize) start_read(std::nullopt);
  if (a.read_region) start_read(*a.read_region);
  if (a.apply) apply();
  if (a.add_link) add_link(*a.add_link);
  if (a.save_project) pick_project(true);
  if (a.open_project) pick_project(false);
}

void Editor::start_read(std::optional<std::array<double, 4>> region) {
  auto& e = editor;
  auto job = e.begin_read(services_.documents().session, recognition_.draft.settings(), region);
  if (!job) return;
  try {
    auto progress = e.progress;
    // The models load on the worker, so a first load never holds up the
    // screen; a missing model ends the reading with its message.
    workflows::ocr_ui::spawn_reporting(
        "quarn-ocr-editor", progress,
        [progress, job = std::move(*job), scripted = recognition_.recognizer]()
            -> std::expected<std::vector<quarn_engine::ocr::OcrPage>, std::string> {
          auto reader = workflows::ocr_ui::worker_recognizer(scripted);
          if (!reader) return std::unexpected(std::move(reader.error()));
          return workflows::ocr_ui::run_pages(job, **reader, *progress);
        });
  } catch (const std::exception& e_) {
    // A worker that never started must not leave the editor reading.
    e.read_failed(e_.what());
    return;
  }
  poll();
}

void Editor::poll() {
  const open::AppState& docs = services_.documents();
  auto& e = editor;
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
    services_.request_repaint_after(std::chrono::milliseconds(100));
  } else if (was_reading) {
    services_.request_repaint_after(std::chrono::milliseconds(0));
  }
}

void Editor::apply() {
  auto& e = editor;
  if (!e.document) return;
  const DocId id = *e.document;
  auto& session = services_.documents().session;
  if (!e.apply(session)) return;
  services_.document_changed(id);
}

void Editor::add_link(std::size_t index) {
  open::AppState& docs = services_.documents();
  auto& e = editor;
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
  const bool added = services_.apply_edit(quarn_engine::edit::Edit(std::move(link)));
  docs.active = front;
  if (added) e.status = i18n::t("Link added over the line");
}

void Editor::save_project(const std::filesystem::path& path) {
  auto& e = editor;
  if (auto saved = e.save_project(services_.documents().session, path); !saved) e.status = saved.error();
}

void Editor::open_project(const std::filesystem::path& path) {
  auto& e = editor;
  auto document = e.restore_project(path);
  if (!document) {
    e.status = document.error();
    return;
  }
  // The editor goes over to the project's document once that is open
  // (through the opener's own checks), not to whatever tab is in front.
  e.bind_path = *document;
  open::open_path_request(services_.documents(), std::filesystem::path(*document), std::nullopt,
                          std::nullopt);
  poll();
}

void Editor::pick_project(bool save) {
  auto& e = editor;
  std::optional<std::string> path;
  if (e.document)
    if (const auto* doc = services_.documents().session.get(*e.document)) path = doc->path();
  const auto [folder, name] = oe::document_dir_name(path);
  pk::Ask ask;
  ask.kind = save ? pk::Ask::Kind::Save : pk::Ask::Kind::File;
  ask.dialog.title = save ? i18n::t("Save OCR project") : i18n::t("Open OCR project");
  pk::add_filter_any_case(ask.dialog, i18n::t("OCR project"), {"quarnocr"});
  // The project belongs beside its document, wherever the last dialog was.
  ask.dialog.start_folder = folder;
  ask.dialog.keep_start_folder = folder.has_value();
  if (save) ask.dialog.file_name = name;
  pk::ask_one(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
              [this, save](pk::Host&, std::filesystem::path chosen) {
                if (save)
                  save_project(chosen);
                else
                  open_project(chosen);
              });
}

}  // namespace quarn_desktop::workflows::ocr_editor
