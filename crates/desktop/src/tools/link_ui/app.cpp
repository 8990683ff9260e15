// The application's side of links: the dialog's working copy, the edit it
// makes on "OK", and the two document-wide link commands.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;
namespace lu = tools::link_ui;
using commands::Executed;
using commands::Outcome;

namespace {

// Null when no tab is active, when the active index is past the end of the tabs, or when the
// session gives no document, so callers have one pointer to test.
const quarn_engine::document::Document* active_document(const QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return nullptr;
  return app.docs.session.get(app.docs.tabs[*app.docs.active].doc);
}

}  // namespace

// Opens the dialog on a fresh draft. For a change, page and index together pick the link, with
// index matched against the item's own index field; for a new link, a missing rect becomes four
// zeros.
void QuarnApp::open_link_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                               std::size_t index) {
  const auto* doc = active_document(*this);
  if (!doc) return;
  std::optional<lu::LinkDraft> draft;
  if (change) {
    for (const auto& item : doc->links())
      if (item.page == page && item.index == index) draft = lu::LinkDraft::of(item);
    // A link the list no longer holds is not turned into a new link with
    // no area.
    if (!draft) {
      notify_tr("The link is no longer in the document.");
      return;
    }
  } else {
    draft = lu::LinkDraft::create(page, rect.value_or(std::array<double, 4>{}));
  }
  // Stamps the draft with the document's change count. draw_link_dialog closes the dialog once the
  // count differs, so the stored page and index are not applied to a changed list of links.
  draft->revision = doc->changes();
  link_draft = std::move(draft);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::LinkProps);
}

// Gathers the found addresses into one edit, so a single apply_edit call covers them all.
void QuarnApp::links_from_urls() {
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  auto found = docs.session.find_urls(docs.tabs[*docs.active].doc);
  if (!found) {
    notify(found.error().message());
    return;
  }
  if (found->empty()) {
    notify_tr("No unlinked web addresses were found in the text");
    return;
  }
  edit::CreateLinksFromUrls e;
  for (const auto& url : *found) {
    quarn_annot::links::PageUrl page_url;
    page_url.address = url.url;
    page_url.page = url.page;
    for (const auto& r : url.rects) page_url.rects.push_back({r[0], r[1], r[2], r[3]});
    e.urls.push_back(std::move(page_url));
  }
  e.style.visible = false;
  // Counted before the move, because e may no longer hold its addresses afterwards.
  const std::size_t n = e.urls.size();
  if (!apply_edit(std::move(e))) return;
  if (n == 1)
    notify_tr("Created 1 link");
  else
    notify_fmt("Created {n} links", {{"n", std::to_string(n)}});
}

void QuarnApp::remove_all_links() {
  const auto* doc = active_document(*this);
  if (!doc) return;
  // Counted before the edit, since the message reports how many links there were.
  const std::size_t n = doc->links().size();
  if (n == 0) {
    notify_tr("No links to remove");
    return;
  }
  if (!apply_edit(edit::RemoveAllLinks{})) return;
  if (n == 1)
    notify_tr("Removed 1 link");
  else
    notify_fmt("Removed {n} links", {{"n", std::to_string(n)}});
}

Executed QuarnApp::link_command(std::string_view id) {
  if (!active_document(*this)) return {Outcome::Declined, {}};
  if (id == "edit.link") {
    tools.quick_tool = state::tool::Link{};
    return {Outcome::Done, {}};
  }
  // Both commands report through notifications, so the toast present afterwards supplies the
  // result text; without a toast the text is empty.
  if (id == "edit.links_from_urls") links_from_urls();
  if (id == "edit.remove_links") remove_all_links();
  return {Outcome::Done, docs.notices.toast ? docs.notices.toast->text : std::string()};
}

void QuarnApp::draw_link_dialog(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  const auto* doc = active_document(*this);
  // The dialog edits one document as it stood; a change under it closes
  // the dialog rather than post into another state.
  if (!link_draft || !doc || doc->changes() != link_draft->revision) {
    if (link_draft && link_draft->mode == lu::LinkMode::Change) notify_tr("The link is no longer in the document.");
    pending.close = true;
    return;
  }
  const auto [ok, cancel] = lu::body(ui, *link_draft, doc->info().pages.size(), dialogs::Tokens::get(ui.ctx()).muted_text);
  if (ok) pending.apply = true;
  // OK sets apply and close together, while Cancel sets close alone and leaves the document
  // untouched.
  pending.close = ok || cancel;
}

// Drops the draft whether or not the edit is accepted; with no draft left, a further call does
// nothing.
void QuarnApp::apply_link_dialog() {
  if (!link_draft) return;
  apply_edit(lu::edit_for(*link_draft));
  link_draft.reset();
}

}  // namespace quarn_desktop
