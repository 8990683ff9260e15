/*
 * Runs the tab order dialog from opening to applying its edit. Opening reads the rules of the
 * front document and fills the state, drawing stores the answer of OK in ok_, and finish takes
 * that answer and applies it. The edit goes through only if the same document is active with the
 * same change count as at opening.
 */
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"

#include "quarn_desktop/dialogs/dialogs.hpp"

namespace quarn_desktop::dialogs::page_props {

namespace pp = dialogs::page_props;

void PagePropsDialog::register_dialogs(Registry& registry) {
  Entry entry;
  // The lambda keeps this, so the object must outlive every call made through the entry.
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, Pending& pending) { draw(ui, pending); };
  registry.add(kDialogs, entry);
}

bool PagePropsDialog::open(std::vector<std::size_t> pages) {
  const canvas::DocView* front = app_.front_view();
  if (!front) return false;
  const canvas::DocView& view = *front;
  open::AppState& docs = app_.documents();
  const auto* doc = docs.session.get(view.doc);
  if (!doc) return false;
  auto rules = doc->tab_orders();
  if (!rules) {
    docs.notices.notify_error(rules.error());
    return false;
  }
  if (pages.empty()) pages = view.target_pages();
  state = pp::open_state(*rules, std::move(pages), pp::Stamp{view.doc, doc->changes()});
  // Drops an answer left from an earlier showing, which finish would otherwise take for this one.
  ok_.reset();
  app_.open_dialog(state::Dialog::of(state::DialogKind::PageProps));
  return true;
}

void PagePropsDialog::draw(weft_ui::tk::Ui& ui, Pending& pending) {
  if (!state) {
    pending.close = true;
    return;
  }
  auto [ok, cancel] = panels::organize_panel::page_props_body(ui, *state);
  if (ok) {
    ok_ = pp::on_ok(*state);
    pending.close = true;
  } else if (cancel) {
    pending.close = true;
  }
}

void PagePropsDialog::finish() {
  if (!shown_()) state.reset();
  // Taking the answer out of ok_ means a second call finds nothing and cannot apply the edit
  // twice.
  std::optional<pp::PendingTabOrder> ok = std::exchange(ok_, std::nullopt);
  if (!ok) return;
  const open::AppState& docs = app_.documents();
  const std::optional<quarn_engine::doc_state::DocId> active =
      docs.active && *docs.active < docs.tabs.size() ? std::optional(docs.tabs[*docs.active].doc) : std::nullopt;
  const auto* doc = active ? docs.session.get(*active) : nullptr;
  // A null doc is tested first, since active may be empty then and must not be dereferenced.
  if (!doc || *active != ok->stamp.doc || doc->changes() != ok->stamp.changes) {
    app_.notify_tr(
        "The document changed while the dialog was open, so nothing was changed. Open Page properties again to set "
        "the tab order.");
    return;
  }
  app_.apply_edit(std::move(ok->edit));
}

}  // namespace quarn_desktop::dialogs::page_props
