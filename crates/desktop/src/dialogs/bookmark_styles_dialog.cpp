#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"

#include "quarn_desktop/dialogs/dialogs.hpp"

namespace quarn_desktop::dialogs::bookmark_styles_ui {

namespace styles_ui = dialogs::bookmark_styles_ui;

void TextStyleBookmarks::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, Pending& pending) { draw(ui, pending); };
  entry.closed = [this] { draft.reset(); };
  registry.add(kDialogs, entry);
}

bool TextStyleBookmarks::open(quarn_engine::doc_state::DocId doc) {
  const auto* document = app_.documents().session.get(doc);
  if (!document) {
    app_.notify_tr("The document's security settings don't allow copying text and images");
    return false;
  }
  // A document or page whose text can't be read is not one without styles:
  // the empty list would tell the user there is no text at all.
  auto found = document->text_styles();
  if (!found) {
    app_.notify_fmt("Couldn't read the document's text styles: {e}", {{"e", std::string(found.error().message())}});
    return false;
  }
  draft = styles_ui::TextStyleDraft::of(doc, std::move(*found));
  app_.open_dialog(state::Dialog::of(state::DialogKind::BookmarksFromTextStyles));
  return true;
}

void TextStyleBookmarks::draw(weft_ui::tk::Ui& ui, Pending& pending) {
  if (!draft) {
    pending.close = true;
    return;
  }
  const styles_ui::BodyResult result = styles_ui::body(ui, *draft);
  pending.close = result.close;
  if (!result.create) return;
  // The edit goes to the document the styles were read from, in its tab.
  open::AppState& docs = app_.documents();
  const auto tab = draft->document ? docs.tab_of(*draft->document) : std::nullopt;
  // Its tab closed while the dialog was open: the dialog closes, nothing is applied.
  if (!tab || !docs.session.get(*draft->document)) return;
  docs.active = *tab;
  if (app_.apply_edit(quarn_engine::edit::BookmarksFromTextStyles{draft->chosen()}))
    app_.choose_right_panel(state::RightPanel::Bookmarks);
}

}  // namespace quarn_desktop::dialogs::bookmark_styles_ui
