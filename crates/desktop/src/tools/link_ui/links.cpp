// Links as a feature of the window: the dialog's working copy, the edit it
// makes on "OK", and the two document-wide link commands.

#include "quarn_desktop/tools/link_ui/links.hpp"

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::tools::link_ui {

namespace edit = quarn_engine::edit;
using commands::Executed;
using commands::Outcome;

// Holds one link draft at a time and turns it into a document edit when the dialog is confirmed.
// open_props fills the draft and opens the dialog, draw lets the user change it, and the results
// callback calls apply, which posts the edit and drops the draft. The callbacks hold `this`, so
// this object must outlive their use by the registry. from_urls and remove_all bypass the draft
// and post their edits straight through services_.
void Links::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.width = [](state::Dialog) { return 460.0f; };
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, dialogs::Pending& pending) { draw(ui, pending); };
  entry.results = [this](state::Dialog, dialogs::Pending& pending) {
    if (pending.apply) apply();
  };
  entry.closed = [this] { draft.reset(); };
  registry.add(kDialogs, entry);
}

// The new draft is built in a local and moved into place only once complete, so an early return
// leaves a draft already there untouched.
void Links::open_props(std::size_t page, std::optional<std::array<double, 4>> rect, bool change,
                       std::size_t index) {
  const auto* doc = services_.front_document();
  if (!doc) return;
  std::optional<LinkDraft> made;
  if (change) {
    for (const auto& item : doc->links())
      if (item.page == page && item.index == index) made = LinkDraft::of(item);
    // A link the list no longer holds is not turned into a new link with
    // no area.
    if (!made) {
      services_.notify_tr("The link is no longer in the document.");
      return;
    }
  } else {
    made = LinkDraft::create(page, rect.value_or(std::array<double, 4>{}));
  }
  // The draft remembers the change count it was built from. Built at 7, it makes draw close the
  // dialog once changes() returns 8, because its page and index may then point at another link.
  made->revision = doc->changes();
  draft = std::move(made);
  services_.open_dialog(state::Dialog::of(state::DialogKind::LinkProps));
}

void Links::from_urls() {
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  auto found = docs.session.find_urls(docs.tabs[*docs.active].doc);
  if (!found) {
    services_.notify(found.error().message());
    return;
  }
  if (found->empty()) {
    services_.notify_tr("No unlinked web addresses were found in the text");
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
  // Counted here because the edit, with its urls, is moved away on the next line.
  const std::size_t n = e.urls.size();
  if (!services_.apply_edit(std::move(e))) return;
  if (n == 1)
    services_.notify_tr("Created 1 link");
  else
    services_.notify_fmt("Created {n} links", {{"n", std::to_string(n)}});
}

void Links::remove_all() {
  const auto* doc = services_.front_document();
  if (!doc) return;
  // The count for the message has to be taken before the edit empties the list.
  const std::size_t n = doc->links().size();
  if (n == 0) {
    services_.notify_tr("No links to remove");
    return;
  }
  if (!services_.apply_edit(edit::RemoveAllLinks{})) return;
  if (n == 1)
    services_.notify_tr("Removed 1 link");
  else
    services_.notify_fmt("Removed {n} links", {{"n", std::to_string(n)}});
}

Executed Links::command(Command command) {
  if (!services_.front_document()) return {Outcome::Declined, {}};
  switch (command) {
    case Command::Tool:
      services_.tool_state().quick_tool = state::tool::Link{};
      services_.notify_tr("Drag a rectangle to create a link; double-click a link to edit it");
      break;
    case Command::FromUrls:
      from_urls();
      break;
    case Command::RemoveAll:
      remove_all();
      break;
  }
  // Done says that the command ran, not that the document changed: with no links to remove,
  // remove_all only posts a notice and the outcome is still Done.
  return {Outcome::Done, services_.toast_text()};
}

void Links::draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  const auto* doc = services_.front_document();
  // The dialog edits one document as it stood; a change under it closes
  // the dialog rather than post into another state.
  if (!draft || !doc || doc->changes() != draft->revision) {
    // A draft for a new link closes without a notice, since no existing link was lost.
    if (draft && draft->mode == LinkMode::Change)
      services_.notify_tr("The link is no longer in the document.");
    pending.close = true;
    return;
  }
  const auto [ok, cancel] =
      body(ui, *draft, doc->info().pages.size(), dialogs::Tokens::get(ui.ctx()).muted_text);
  if (ok) pending.apply = true;
  // Both buttons close the dialog, but only OK sets apply, which the results callback reads.
  pending.close = ok || cancel;
}

void Links::apply() {
  if (!draft) return;
  services_.apply_edit(edit_for(*draft));
  draft.reset();
}

}  // namespace quarn_desktop::tools::link_ui
