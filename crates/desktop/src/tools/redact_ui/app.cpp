// The application's side of redaction: the commands, the dialogs' bodies in
// the dialog frame, and what a confirmed dialog does. Every change is one
// edit through apply_edit, so one undo step with the edit's own label.

#include <algorithm>
#include <numeric>

#include "quarn_desktop/app/active.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;
namespace ru = tools::redact_ui;
using commands::Executed;
using commands::Outcome;
using state::DialogKind;

namespace {

// The result is null when no tab is active or the active index lies past the tab list, so every
// caller tests it first. `tab` is written only after both tests pass and otherwise keeps the
// caller's value.
const quarn_engine::document::Document* active_document(const QuarnApp& app, std::size_t* tab = nullptr) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return nullptr;
  if (tab) *tab = *app.docs.active;
  return app.docs.session.get(app.docs.tabs[*app.docs.active].doc);
}

// Several marks of one action are one step under their own label; a single
// page keeps the mark's own.
edit::Edit batch_or_single(std::vector<edit::Edit> edits, std::string label, bool wrap_single) {
  // With `wrap_single` false a lone edit is returned as it is and `label` is dropped. An empty
  // list would become an empty batch, so both callers return before calling with none.
  if (edits.size() == 1 && !wrap_single) return std::move(edits.front());
  return edit::Batch{std::move(label), std::move(edits)};
}

}  // namespace

// Without an active document every id is declined, and an id that matches nothing gives
// NotAvailable. Commands that open a dialog change no document here: the edit follows in
// finish_redact_dialog once the dialog is confirmed.
Executed QuarnApp::redact_command(std::string_view id) {
  // Reads the toast showing at the moment of the call, so it has to run after the notice or the
  // edit whose message it should carry.
  auto told = [&](Outcome outcome = Outcome::Done) {
    return Executed{outcome, docs.notices.toast ? docs.notices.toast->text : std::string()};
  };
  auto open = [&](DialogKind kind) {
    dialog_state.dialog = state::Dialog::of(kind);
    return Executed{Outcome::Done, {}};
  };
  std::size_t tab = 0;
  const auto* doc = active_document(*this, &tab);
  if (!doc) return {Outcome::Declined, {}};

  if (id == "redact.mark") {
    // The tool is picked before the view and the selection are looked at, so it stays picked, and
    // the command counts as done, even when there is nothing selected to mark.
    tools.quick_tool = state::tool::Redact{};
    canvas::DocView* view = active_view(*this);
    if (!view) return {Outcome::Done, {}};
    auto quads = canvas::selection::selection_quads(*view, doc->info().pages);
    if (!quads) return {Outcome::Done, {}};
    // The quads already hold what will be marked, so the selection and its popup can go. They are
    // gone even if the edit is then refused.
    view->selection.text_selection = {};
    view->selection.popup.reset();
    return apply_edit(redact_current.mark(quads->first, std::move(quads->second), prefs.author))
               ? Executed{Outcome::Done, {}}
               : told(Outcome::Failed);
  }
  if (id == "redact.pages") {
    const canvas::DocView* view = active_view(*this);
    // The draft counts pages from 1 while current_page counts from 0: on current_page 2 of a
    // ten-page document, `from` becomes 3 and `to` becomes 10.
    redact_pages_draft.from = static_cast<std::uint32_t>((view ? view->current_page : 0) + 1);
    redact_pages_draft.to = static_cast<std::uint32_t>(doc->info().pages.size());
    redact_pages_draft.current = true;
    return open(DialogKind::RedactPages);
  }
  if (id == "redact.properties") {
    // The dialog writes into redact_current on every frame, so Cancel can only go back by way of
    // this copy.
    redact_props_backup = redact_current;
    return open(DialogKind::RedactProps);
  }
  if (id == "redact.search") {
    // Only the outcome of the last search is cleared; the rest of the draft stays as it was.
    redact_search_draft.result.reset();
    redact_search_draft.unread.clear();
  redact_search_draft.partial.clear();
    return open(DialogKind::RedactSearch);
  }
  if (id == "redact.apply") {
    if (doc->redaction_marks() == 0) {
      notify_tr("There are no redaction marks to apply");
      return told(Outcome::Declined);
    }
    return open(DialogKind::RedactApply);
  }
  if (id == "redact.clear") return apply_edit(edit::RemoveRedactionMarks{}) ? Executed{Outcome::Done, {}} : told(Outcome::Failed);
  if (id == "redact.sanitize") return open(DialogKind::Sanitize);
  if (id == "protect.remove_hidden") {
    open_remove_hidden();
    return {Outcome::Done, {}};
  }
  return {Outcome::NotAvailable, {}};
}

// True means the edit was queued on that tab's view, not that it was accepted. An index past the
// views or a request without quads queues nothing.
bool QuarnApp::redact_text_mark(std::size_t tab, const canvas::TextMarkRequest& mark) {
  if (tab >= view_state.views.size() || mark.quads.empty()) return false;
  view_state.views[tab].requests.queue_edit(redact_current.mark(mark.page, mark.quads, prefs.author));
  return true;
}

void QuarnApp::redact_pages() {
  const auto* doc = active_document(*this);
  if (!doc) return;
  const canvas::DocView* view = active_view(*this);
  const auto& pages = doc->info().pages;
  std::vector<edit::Edit> edits;
  // The current page is passed counted from 0, and the numbers that come back index `pages`
  // directly, so they must stay below its size.
  for (std::size_t p : ru::draft_pages(redact_pages_draft, view ? view->current_page : 0, pages.size()))
    edits.push_back(redact_current.mark(p, {ru::page_quad(pages[p])}, prefs.author));
  if (edits.empty()) return;
  apply_edit(batch_or_single(std::move(edits), "Mark pages for redaction", false));
}

// An empty optional means the edit was refused. Zero means there was no document, no phrase to
// look for or no match; any other number is the count of marks made.
std::optional<std::size_t> QuarnApp::redact_search() {
  redact_search_draft.unread.clear();
  redact_search_draft.partial.clear();
  const auto* doc = active_document(*this);
  if (!doc) return 0;
  const ru::SearchDraft& draft = redact_search_draft;
  const std::vector<std::string> phrases = ru::search_phrases(draft);
  // Pattern mode works without typed phrases, so an empty phrase list ends the search only in the
  // other modes.
  if (draft.mode != ru::SearchMode::Patterns && phrases.empty()) return 0;
  const auto& pages = doc->info().pages;
  // Asks for every page in order, {0, 1, 2} for three pages, so that texts[n] belongs to pages[n]
  // in the loop below.
  std::vector<std::size_t> wanted(pages.size());
  std::iota(wanted.begin(), wanted.end(), std::size_t{0});
  // The document's own page text, as find and copy read it.
  const std::vector<quarn_engine::page_text::Result> texts = doc->page_texts(wanted);
  std::vector<edit::Edit> edits;
  std::vector<std::size_t> unread, partial;
  for (std::size_t n = 0; n < pages.size() && n < texts.size(); ++n) {
    // A page that could not be read is not a page without the words: what
    // the other pages hold is still marked, and the user is told which
    // pages were not searched.
    if (!texts[n] || !*texts[n]) {
      quarn_platform::log::warn("quarn_desktop::redact", "page {}: {}", n + 1,
                                texts[n] ? std::string("no text was read") : texts[n].error());
      unread.push_back(n);
      continue;
    }
    // The first star opens the result, which may hold an error, and the second the value inside
    // it, which may be empty. Both were tested above.
    const auto& text = **texts[n];
    // A page with notes is listed as partial but still searched, so its matches are marked too,
    // unlike those of an unread page.
    if (!text.notes.empty()) partial.push_back(n);
    for (const auto& range : ru::find_ranges(draft, phrases, text)) {
      auto quads = ru::range_quads(text, range, pages[n]);
      // A match without quads makes no mark, so the returned count is of marks and not of matches.
      if (quads.empty()) continue;
      edits.push_back(redact_current.mark(n, std::move(quads), prefs.author));
    }
  }
  // Told before the marks are made, so that a refused edit's own message
  // is the one that shows; the dialog keeps naming the pages either way.
  if (!unread.empty()) notify(ru::unread_pages_note(unread));
  // Stored before the early returns below, so the lists survive a search without matches and a
  // refused edit. The note above must come first, as the move empties the local list.
  redact_search_draft.unread = std::move(unread);
  redact_search_draft.partial = std::move(partial);
  // Taken now because the list is moved into the batch below.
  const std::size_t count = edits.size();
  if (count == 0) return 0;
  if (!apply_edit(batch_or_single(std::move(edits), "Mark for redaction", true))) return std::nullopt;
  return count;
}

void QuarnApp::open_remove_hidden() {
  const auto* doc = active_document(*this);
  if (!doc) return;
  // The choices are gathered once, on opening. The dialog's frames and finish_redact_dialog then
  // share this list; without an object layer it is empty and the dialog still opens.
  hidden_choices = doc->has_object_layer() ? ru::hidden_choices(doc->hidden_info())
                                           : std::vector<ru::HiddenChoice>{};
  dialog_state.dialog = state::Dialog::of(DialogKind::RemoveHidden);
}

// Draws one frame and applies no edit: a confirmed dialog is noted in pending.finish_redaction and
// one to be closed in pending.close.
void QuarnApp::draw_redact_dialog(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  std::pair<bool, bool> answer{false, false};
  switch (dialog.kind) {
    case DialogKind::RedactProps: {
      // The copy is stored back every frame, so each change shows at once.
      ru::RedactPrefs working = redact_current;
      answer = ru::props_body(ui, working);
      redact_current = std::move(working);
      break;
    }
    case DialogKind::RedactPages: {
      const auto* doc = active_document(*this);
      answer = ru::pages_body(ui, redact_pages_draft, doc ? doc->info().pages.size() : 1);
      break;
    }
    case DialogKind::RedactApply: {
      const auto* doc = active_document(*this);
      answer = ru::apply_body(ui, doc ? doc->redaction_marks() : 0);
      break;
    }
    case DialogKind::RemoveHidden: answer = ru::hidden_body(ui, hidden_choices); break;
    case DialogKind::Sanitize: answer = ru::sanitize_body(ui); break;
    case DialogKind::RedactSearch: {
      const ru::SearchAsked asked = ru::search_body(ui, redact_search_draft);
      // The dialog stays open after a search so its result shows under it.
      if (asked.mark_all) pending.finish_redaction = dialog;
      if (asked.cancel) pending.close = true;
      if (asked.import_list) pending.load_search_terms = true;
      // Leaves before the shared ending below, which would close the dialog on a confirmed search.
      return;
    }
    default: return;
  }
  const auto [action, cancel] = answer;
  if (action) pending.finish_redaction = dialog;
  if (action || cancel) pending.close = true;
  // The frame's changes have already reached redact_current, so Cancel must put the backup back
  // rather than just drop a draft.
  if (cancel && dialog.kind == DialogKind::RedactProps) {
    if (redact_props_backup) redact_current = *redact_props_backup;
    redact_props_backup.reset();
  }
}

void QuarnApp::finish_redact_dialog(state::Dialog dialog, dialogs::Pending& /*pending*/) {
  switch (dialog.kind) {
    case DialogKind::RedactProps:
      // The current settings become the defaults only when that box is set. Dropping the backup
      // then makes the confirmed values final.
      if (redact_current.make_default) redact_defaults = redact_current;
      redact_props_backup.reset();
      return;
    case DialogKind::RedactPages: redact_pages(); return;
    case DialogKind::RedactSearch: redact_search_draft.result = redact_search(); return;
    case DialogKind::RedactApply: {
      const auto* doc = active_document(*this);
      // Counted before the edit, because the message names how many marks there were to apply.
      const std::size_t count = doc ? doc->redaction_marks() : 0;
      if (!apply_edit(edit::ApplyRedactions{})) return;
      if (count == 1)
        notify_tr("Applied 1 redaction mark. Save to remove the content from the file.");
      else
        notify_fmt("Applied {n} redaction marks. Save to remove the content from the file.",
                   {{"n", std::to_string(count)}});
      return;
    }
    case DialogKind::RemoveHidden: {
      std::vector<quarn_redact::sanitize::Hidden> kinds;
      std::uint64_t total = 0;
      // Only ticked rows that found something count. Ticked rows of 3 and 0 items and an unticked
      // one of 5 give one kind and a total of 3.
      for (const auto& row : hidden_choices)
        if (row.ticked && row.count > 0) {
          kinds.push_back(row.kind);
          total += row.count;
        }
      // With no kinds the test stops before apply_edit, so no empty edit is made and no message
      // shows.
      if (kinds.empty() || !apply_edit(edit::RemoveHidden{std::move(kinds)})) return;
      if (total == 1)
        notify_tr("Removed 1 hidden item. Save to remove them from the file.");
      else
        notify_fmt("Removed {n} hidden items. Save to remove them from the file.", {{"n", std::to_string(total)}});
      return;
    }
    case DialogKind::Sanitize:
      if (apply_edit(edit::Sanitize{})) notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
      return;
    default: return;
  }
}

}  // namespace quarn_desktop
