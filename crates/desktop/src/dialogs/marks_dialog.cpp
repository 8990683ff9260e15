// The marks and PDF/A dialogs: their commands, what the bodies are given of
// the front document, the file chosen with "Browse…", the preview page
// without the marks being updated, and the edits that OK, Verify and Save as
// PDF/A make.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/files.hpp"
#include "weft_ui/shell.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::dialogs::marks_ui {

namespace bg = canvas::background;
namespace pk = platform::pickers;
namespace tk = weft_ui::tk;

namespace {

// A picture or a PDF to stamp is read whole; beyond this it is refused.
constexpr std::uint64_t kMarkFileLimit = 256ull << 20;

// The payload is a plain byte, so it is limited to 2 before the cast; 2 and anything above it give
// the same kind.
MarkKind kind_of(state::Dialog dialog) {
  return static_cast<MarkKind>(std::min<std::uint8_t>(dialog.payload, 2));
}

}  // namespace

// Ties the dialog's steps together: draw notes an OK in confirmed_, results applies the draft, and
// closed frees the preview. The callbacks hold this object by pointer, so it has to outlive every
// call to them.
void MarksDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](tk::Ui& ui, state::Dialog dialog, Pending& pending) { draw(ui, dialog, pending); };
  entry.results = [this](state::Dialog dialog, Pending&) {
    // The flag is cleared as it is read, so one OK makes one edit.
    if (std::exchange(confirmed_, false)) apply(dialog);
  };
  entry.closed = [this] { closed(); };
  registry.add(kDialogs, entry);
}

// Starts a marks command for the active tab and returns false if there is none. Remove makes its
// edit directly and returns its outcome; the other acts set up the draft and open the dialog,
// where nothing changes in the document until OK.
bool MarksDialog::command(MarkKind kind, Act act) {
  const auto& docs = app_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  if (act == Act::Remove)
    return app_.apply_edit(quarn_engine::edit::RemoveMarks{static_cast<std::uint8_t>(kind)});
  // The draft keeps its other settings from one opening to the next; only the act and the page
  // previewed are set anew.
  draft_.update = act == Act::Update;
  draft_.preview_page.reset();
  if (kind == MarkKind::Background) draft_.replace_backdrops = true;
  app_.open_dialog(state::Dialog::of(state::DialogKind::Marks, static_cast<std::uint8_t>(kind)));
  return true;
}

// Takes the place of command() for Bates numbers, since their draft needs its own preparation
// before the dialog opens.
bool MarksDialog::bates() {
  const auto& docs = app_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  draft_.prepare_bates();
  // Bates numbers are drawn as a header or footer.
  app_.open_dialog(
      state::Dialog::of(state::DialogKind::Marks, static_cast<std::uint8_t>(MarkKind::HeaderFooter)));
  return true;
}

// Draws one frame of the dialog: it brings the unmarked copy up to date, gathers what the body
// needs, draws it and acts on its answer. If the front document has gone, the dialog closes.
void MarksDialog::draw(tk::Ui& ui, state::Dialog dialog, Pending& pending) {
  canvas::DocView* view = app_.front_view();
  const auto* doc = view ? app_.documents().session.get(view->doc) : nullptr;
  if (!view || !doc) {
    pending.close = true;
    return;
  }
  const MarkKind kind = kind_of(dialog);
  tk::Context& ctx = ui.ctx();

  // Updating shows the pages as they would be without the marks replaced.
  auto& unmarked_page = unmarked_page_;
  // The change count is part of the key, so an edit made while the dialog is open makes the
  // preview's copy out of date.
  const UnmarkedPage::Key key{view->doc, doc->changes(), kind};
  if (draft_.update && unmarked_page.key != key) {
    bg::reset(unmarked_page.render, ctx);
    unmarked_page.copy.reset();
    unmarked_page.page.reset();
    unmarked_page.failure.reset();
    // Set ahead of without_marks, so that an error is remembered for this key and the work isn't
    // repeated at every frame.
    unmarked_page.key = key;
    auto copy = doc->without_marks(kind);
    if (!copy)
      unmarked_page.failure = copy.error();
    else if (*copy) {
      // An empty result is not an error: no copy is kept, and the picture callback then shows the
      // ordinary thumbnail.
      unmarked_page.copy = std::move(**copy);
      unmarked_page.render.pool = unmarked_page.copy->renderer();
    }
  } else if (!draft_.update && unmarked_page.key) {
    // Update is off but a copy from an earlier update remains, so its texture is given up and all
    // its state cleared.
    bg::reset(unmarked_page.render, ctx);
    unmarked_page = {};
  }

  BodyInput input;
  input.doc = view->doc;
  input.changes = doc->changes();
  input.page_count = doc->info().pages.size();
  input.current_page = view->current_page;
  input.unit = app_.preferences().units;
  // There is no range check here, so the body must ask only for pages below page_count.
  input.page_size = [doc](std::size_t page) { return doc->info().pages[page].size; };
  input.backdrops = [doc](const std::vector<std::size_t>& pages)
      -> std::expected<std::vector<std::uint8_t>, std::string> {
    // Without the object layer nothing can paint over the background.
    if (!doc->has_object_layer()) return std::vector<std::uint8_t>(pages.size(), BackdropCheck::kNeither);
    auto found = doc->page_backdrops(pages);
    if (!found) return std::unexpected(found.error().message());
    return std::move(*found);
  };
  // Gives the preview's picture, or nothing until one is ready. In update mode the unmarked page
  // comes first and the view's thumbnail stands in until it arrives. The lambda refers to locals
  // of draw, so it must not be kept after the body returns.
  input.picture = [&](std::size_t page) -> std::optional<tk::TextureId> {
    if (draft_.update) {
      // One render serves all pages, so a change of page has to clear it, or the previous page's
      // picture would be shown for the new one.
      if (unmarked_page.page != page) {
        bg::reset(unmarked_page.render, ctx);
        if (unmarked_page.copy) unmarked_page.render.pool = unmarked_page.copy->renderer();
        unmarked_page.page = page;
      }
      // A page number past the end gets a size of 612 by 792 and doesn't read outside the list. At
      // two pixels per point that size gives a scale of about 0.48, which makes the picture 380
      // pixels high.
      const auto size = page < input.page_count ? doc->info().pages[page].size : std::array<float, 2>{612, 792};
      // 190 points on the longer side, sharp on the screen's pixels.
      bg::request(unmarked_page.render, page,
                  190.0f / std::max({size[0], size[1], 1.0f}) * weft_ui::shell::pixels_per_point(ctx));
      bg::receive(unmarked_page.render, ctx);
      if (unmarked_page.render.texture && unmarked_page.render.received_key) return unmarked_page.render.texture;
    }
    canvas::cache::need_thumbnail(*view, page, true);
    if (auto it = view->cache.thumbnails.find(page); it != view->cache.thumbnails.end() && it->second.texture)
      return it->second.texture;
    return std::nullopt;
  };

  const BodyResult result = body(ui, draft_, kind, input);
  // The edit waits for the results callback, so the document isn't changed while doc and the
  // callbacks above still point into it.
  if (result.confirm) confirmed_ = true;
  if (result.confirm || result.cancel) pending.close = true;
  if (result.browse) choose_file();
}

// Works from the draft and the front document at the time of the call, with the page count read
// afresh. Without a document it does nothing.
void MarksDialog::apply(state::Dialog dialog) {
  canvas::DocView* view = app_.front_view();
  const auto* doc = view ? app_.documents().session.get(view->doc) : nullptr;
  if (!doc) return;
  app_.apply_edit(edit_for(draft_, kind_of(dialog), doc->info().pages.size()));
}

// The preview's copy and pool go; its texture goes at the next opening.
void MarksDialog::closed() {
  // With the key cleared, the next update preview can't match it, so draw resets the render and
  // makes a new copy. Giving up the texture takes a toolkit context, which this method is not
  // given.
  unmarked_page_.copy.reset();
  unmarked_page_.render.pool.reset();
  unmarked_page_.key.reset();
}

// Asks for the picture or PDF to stamp. The answer may come after this method has returned, so
// take carries its own copy of the generation and compares it before it touches the draft.
void MarksDialog::choose_file() {
  // A file chosen after the dialog changed is for a dialog no longer shown.
  const std::uint64_t generation = app_.dialog_generation();
  auto take = [this, generation](const std::filesystem::path& path) {
    if (app_.dialog_generation() != generation) return;
    quarn_platform::files::ReadOptions options;
    options.max_bytes = kMarkFileLimit;
    const std::string name = path.has_filename() ? path.filename().string() : std::string();
    auto read = quarn_platform::files::read_file(path, options);
    if (!read) {
      // The former file goes as well, so after the notice the draft holds no file at all.
      draft_.file.reset();
      app_.notify_fmt("Couldn't read {name}: {e}", {{"name", name}, {"e", read.error().message()}});
      return;
    }
    // The bytes are held through a shared pointer to constant contents, so copies of the pointer
    // share one block of what may be a large file.
    draft_.file = quarn_engine::pictures::MarkFile{
        name, std::make_shared<const quarn_cos::Contents>(std::move(*read)), 0};
  };
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  pk::add_filter_any_case(ask.dialog, i18n::t("PDF or image"),
                          {"pdf", "png", "jpg", "jpeg", "tif", "tiff", "gif", "bmp", "jp2", "j2k", "jpx"});
  app_.ask_file(std::move(ask), true, take);
}

}  // namespace quarn_desktop::dialogs::marks_ui

// ---- PDF/A ----

namespace quarn_desktop::dialogs::standards_ui {

// This dialog has no results step: draw makes its edits itself, and the dialog can stay open after
// them.
void StandardsDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, Pending& pending) { draw(ui, pending); };
  registry.add(kDialogs, entry);
}

bool StandardsDialog::command() {
  const auto& docs = app_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return false;
  // Without this, the dialog would open with the findings of the last document checked.
  state_.issues.reset();
  app_.open_dialog(state::Dialog::of(state::DialogKind::PdfA));
  return true;
}

// A missing document doesn't close this dialog; the body is then given an empty declaration.
void StandardsDialog::draw(weft_ui::tk::Ui& ui, Pending& pending) {
  canvas::DocView* view = app_.front_view();
  const auto* doc = view ? app_.documents().session.get(view->doc) : nullptr;
  const quarn_preflight::Declared declared = doc ? doc->standards() : quarn_preflight::Declared{};
  const BodyResult result = body(ui, state_, declared);
  pending.close = result.close;
  // Findings are kept if the claim could not be removed, since the document is then as it was.
  if (result.remove_claim && app_.apply_edit(quarn_engine::edit::RemoveStandardId{0})) state_.issues.reset();
  if (result.verify) verify();
  if (result.convert) convert();
}

// Replaces the findings with those for the level now chosen. Each way out that makes no check
// leaves them absent, so old findings can't pass for new ones.
void StandardsDialog::verify() {
  canvas::DocView* view = app_.front_view();
  const auto* doc = view ? app_.documents().session.get(view->doc) : nullptr;
  if (!doc) {
    state_.issues.reset();
    return;
  }
  if (!doc->has_object_layer()) {
    // Nothing can be checked, and the findings say so rather than nothing.
    app_.notify_tr("This document can't be read for checking.");
    // The user learns of this from the notice alone; no finding is stored.
    state_.issues.reset();
    return;
  }
  state_.issues = doc->pdfa_verify(state_.level);
}

// Converts, checks the result and reports it, in that order: the text is built from state_.issues,
// which verify has just replaced. If the edit isn't made, there is no check and no report from
// here.
void StandardsDialog::convert() {
  if (!app_.apply_edit(quarn_engine::edit::ConvertToPdfA{static_cast<std::uint8_t>(state_.level)})) return;
  verify();
  app_.notify(converted_text(state_.issues, state_.level));
}

}  // namespace quarn_desktop::dialogs::standards_ui
