// The marks and PDF/A dialogs on the application: their commands, what the
// bodies are given of the active document, the file chosen with "Browse…",
// the preview page without the marks being updated, and the edits that OK,
// Verify and Save as PDF/A make.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "../app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/files.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop {

namespace marks = dialogs::marks_ui;
namespace standards = dialogs::standards_ui;
namespace bg = canvas::background;
namespace pk = platform::pickers;
namespace tk = weft_ui::tk;
using marks::MarkKind;

namespace {

// A picture or a PDF to stamp is read whole; beyond this it is refused.
constexpr std::uint64_t kMarkFileLimit = 256ull << 20;

// Finds the view of the active tab. The index must fit both the tabs and the views, and the view
// must hold the same document as the tab; otherwise the result is null. The pointer leads into the
// list of views, so it is fetched anew for each use and not kept.
canvas::DocView* shown_view(QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return nullptr;
  canvas::DocView& view = app.view_state.views[*app.docs.active];
  return view.doc == app.docs.tabs[*app.docs.active].doc ? &view : nullptr;
}

// Reads back the kind that marks_command put into the payload. Values above 2 are cut to 2, so a
// payload of 7 still gives a kind in range.
MarkKind kind_of(state::Dialog dialog) {
  return static_cast<MarkKind>(std::min<std::uint8_t>(dialog.payload, 2));
}

}  // namespace

// Runs a marks command by its id. The start of the id gives the kind and its ending the act:
// "edit.watermark.update" opens the watermark dialog with update on. Ids that end in ".remove"
// make their edit at once, without a dialog, and return whether it was made.
bool QuarnApp::marks_command(std::string_view id) {
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  const MarkKind kind = id.starts_with("edit.watermark")    ? MarkKind::Watermark
                        : id.starts_with("edit.background") ? MarkKind::Background
                                                            : MarkKind::HeaderFooter;
  if (id.ends_with(".remove"))
    return apply_edit(quarn_engine::edit::RemoveMarks{static_cast<std::uint8_t>(kind)});
  // Bates numbering matches neither prefix above, so it opens the header and footer dialog with a
  // draft prepared for it.
  if (id == "edit.bates") {
    marks_draft.prepare_bates();
  } else {
    marks_draft.update = id.ends_with(".update");
    marks_draft.preview_page.reset();
    // This is switched on again at each opening for a background, whatever the draft held before.
    if (kind == MarkKind::Background) marks_draft.replace_backdrops = true;
  }
  dialog_state.dialog = state::Dialog::of(state::DialogKind::Marks, static_cast<std::uint8_t>(kind));
  return true;
}

void QuarnApp::draw_marks(tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  canvas::DocView* view = shown_view(*this);
  const auto* doc = view ? docs.session.get(view->doc) : nullptr;
  if (!view || !doc) {
    pending.close = true;
    return;
  }
  const MarkKind kind = kind_of(dialog);
  tk::Context& ctx = ui.ctx();

  // Updating shows the pages as they would be without the marks replaced.
  const marks::UnmarkedPage::Key key{view->doc, doc->changes(), kind};
  // The copy without marks is made once for each document, change count and kind, not at every
  // frame. An edit to the document changes the key and so renews the copy.
  if (marks_draft.update && unmarked_page.key != key) {
    bg::reset(unmarked_page.render, ctx);
    unmarked_page.copy.reset();
    unmarked_page.page.reset();
    unmarked_page.failure.reset();
    // The key is stored before the attempt, so a failure is kept and not tried again at the next
    // frame.
    unmarked_page.key = key;
    auto copy = doc->without_marks(kind);
    if (!copy)
      unmarked_page.failure = copy.error();
    else if (*copy) {
      // The result has three outcomes: an error, no copy, or a copy whose renderer feeds the
      // preview. In the first two the preview falls back on the thumbnail.
      unmarked_page.copy = std::move(**copy);
      unmarked_page.render.pool = unmarked_page.copy->renderer();
    }
  } else if (!marks_draft.update && unmarked_page.key) {
    bg::reset(unmarked_page.render, ctx);
    // This clears the key too, so the clean-up runs once after update is switched off.
    unmarked_page = {};
  }

  // The callbacks below hold the document pointer and references to locals of this call, so the
  // body may use them only while it runs.
  marks::BodyInput input;
  input.doc = view->doc;
  input.changes = doc->changes();
  input.page_count = doc->info().pages.size();
  input.current_page = view->current_page;
  input.unit = prefs.units;
  input.page_size = [doc](std::size_t page) { return doc->info().pages[page].size; };
  input.backdrops = [doc](const std::vector<std::size_t>& pages)
      -> std::expected<std::vector<std::uint8_t>, std::string> {
    // Without the object layer nothing can paint over the background.
    if (!doc->has_object_layer()) return std::vector<std::uint8_t>(pages.size(), marks::BackdropCheck::kNeither);
    auto found = doc->page_backdrops(pages);
    if (!found) return std::unexpected(found.error().message());
    return std::move(*found);
  };
  input.picture = [&](std::size_t page) -> std::optional<tk::TextureId> {
    if (marks_draft.update) {
      // The render holds one page at a time; moving to another page discards the old picture and
      // connects the copy's renderer again.
      if (unmarked_page.page != page) {
        bg::reset(unmarked_page.render, ctx);
        if (unmarked_page.copy) unmarked_page.render.pool = unmarked_page.copy->renderer();
        unmarked_page.page = page;
      }
      const auto size = page < input.page_count ? doc->info().pages[page].size : std::array<float, 2>{612, 792};
      // The scale brings the longer side to 190: a page of 612 by 792 gets about 0.24 and comes
      // out near 147 by 190. The floor of 1 prevents a division by zero for an empty page size.
      bg::request(unmarked_page.render, page, 190.0f / std::max({size[0], size[1], 1.0f}));
      bg::receive(unmarked_page.render, ctx);
      if (unmarked_page.render.texture && unmarked_page.render.received_key) return unmarked_page.render.texture;
    }
    // Reached when update is off, or while the unmarked page has not been received yet.
    canvas::cache::need_thumbnail(*view, page, true);
    if (auto it = view->cache.thumbnails.find(page); it != view->cache.thumbnails.end() && it->second.texture)
      return it->second.texture;
    return std::nullopt;
  };

  const marks::BodyResult result = marks::body(ui, marks_draft, kind, input);
  // OK only leaves a mark in pending here; the edit itself is made by apply_marks.
  if (result.confirm) pending.marks = true;
  if (result.confirm || result.cancel) pending.close = true;
  if (result.browse) choose_mark_file();
}

// Looks the document up again and builds the edit from the draft as it stands now. If the document
// is gone, nothing is changed.
void QuarnApp::apply_marks(state::Dialog dialog) {
  canvas::DocView* view = shown_view(*this);
  const auto* doc = view ? docs.session.get(view->doc) : nullptr;
  if (!doc) return;
  apply_edit(marks::edit_for(marks_draft, kind_of(dialog), doc->info().pages.size()));
}

void QuarnApp::choose_mark_file() {
  // A file chosen after the dialog changed is for a dialog no longer shown.
  const std::uint64_t generation = dialog_state.generation;
  // The preset path and the picker both end in this function. The picker gets its own copy,
  // because it can answer after choose_mark_file has returned.
  auto take = [this, generation](const std::filesystem::path& path) {
    if (dialog_state.generation != generation) return;
    quarn_platform::files::ReadOptions options;
    options.max_bytes = kMarkFileLimit;
    const std::string name = path.has_filename() ? path.filename().string() : std::string();
    auto read = quarn_platform::files::read_file(path, options);
    if (!read) {
      // A failed read also drops the file chosen earlier, so the draft can't stamp a picture the
      // user meant to replace.
      marks_draft.file.reset();
      notify_fmt("Couldn't read {name}: {e}", {{"name", name}, {"e", read.error().message()}});
      return;
    }
    marks_draft.file = quarn_engine::pictures::MarkFile{
        name, std::make_shared<const quarn_cos::Contents>(std::move(*read)), 0};
  };
  if (preset_picker_path) {
    take(*preset_picker_path);
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  pk::add_filter_any_case(ask.dialog, i18n::t("PDF or image"),
                          {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  std::optional<DocId> doc;
  if (docs.active && *docs.active < docs.tabs.size()) doc = docs.tabs[*docs.active].doc;
  pk::ask_one(pickers, hosts_->pickers, std::move(ask), doc,
              [take](pk::Host&, std::filesystem::path path) { take(path); });
}

// ---- PDF/A ----

bool QuarnApp::standards_command() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  // Findings from an earlier opening may belong to another document, so they are dropped; the
  // level chosen is left alone.
  pdfa.issues.reset();
  dialog_state.dialog = state::Dialog::of(state::DialogKind::PdfA);
  return true;
}

// Draws even without a document, with an empty declaration. The buttons act after the body is
// drawn, so new findings appear at the next draw.
void QuarnApp::draw_standards(tk::Ui& ui, dialogs::Pending& pending) {
  canvas::DocView* view = shown_view(*this);
  const auto* doc = view ? docs.session.get(view->doc) : nullptr;
  const quarn_preflight::Declared declared = doc ? doc->standards() : quarn_preflight::Declared{};
  const standards::BodyResult result = standards::body(ui, pdfa, declared);
  pending.close = result.close;
  // The old findings described the document with its claim, so they go only if the edit was made.
  if (result.remove_claim && apply_edit(quarn_engine::edit::RemoveStandardId{0})) pdfa.issues.reset();
  if (result.verify) pdfa_verify();
  if (result.convert) pdfa_convert();
}

// Fills pdfa.issues for the level chosen. Absent issues mean that no check was made.
void QuarnApp::pdfa_verify() {
  canvas::DocView* view = shown_view(*this);
  const auto* doc = view ? docs.session.get(view->doc) : nullptr;
  if (!doc) {
    pdfa.issues.reset();
    return;
  }
  if (!doc->has_object_layer()) {
    // Nothing can be checked, and the findings say so rather than nothing.
    notify_tr("This document can't be read for checking.");
    // The reason goes out as a notice, and the findings stay absent.
    pdfa.issues.reset();
    return;
  }
  pdfa.issues = doc->pdfa_verify(pdfa.level);
}

// An edit that isn't made leaves the earlier findings in place. Otherwise the check runs before
// the notice, whose text is built from the new findings.
void QuarnApp::pdfa_convert() {
  if (!apply_edit(quarn_engine::edit::ConvertToPdfA{static_cast<std::uint8_t>(pdfa.level)})) return;
  pdfa_verify();
  notify(standards::converted_text(pdfa.issues, pdfa.level));
}

}  // namespace quarn_desktop
