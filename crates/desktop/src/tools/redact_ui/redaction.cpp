// Redaction as a feature of the window: the commands, the dialogs' bodies in
// the dialog frame, and what a confirmed dialog does. Every change is one
// edit through the services' edit road, so one undo step with the edit's
// own label.

#include "quarn_desktop/tools/redact_ui/redaction.hpp"

#include <algorithm>
#include <numeric>

#include "quarn_create/source.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_redact/patterns.hpp"

namespace quarn_desktop::tools::redact_ui {

namespace edit = quarn_engine::edit;
namespace pk = platform::pickers;
namespace wf = quarn_desktop::files;
using commands::Executed;
using commands::Outcome;
using state::DialogKind;

namespace {

// Several marks of one action are one step under their own label; a single
// page keeps the mark's own.
edit::Edit batch_or_single(std::vector<edit::Edit> edits, std::string label, bool wrap_single) {
  // Expects at least one edit; both callers return early without any. `wrap_single` puts even a
  // lone edit under the given label, as the search does.
  if (edits.size() == 1 && !wrap_single) return std::move(edits.front());
  return edit::Batch{std::move(label), std::move(edits)};
}

}  // namespace

// Ties the dialogs to this object in two steps: `body` draws and notes what was asked, `results`
// acts on it. Both capture `this`, so the object must stay alive and in place while the registry
// can call them.
void Redaction::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry entry;
  // The properties dialog needs the most room: its columns ask for 380 and 340 with a gap of 28
  // between them, 748 in all.
  entry.width = [](state::Dialog dialog) {
    switch (dialog.kind) {
      case DialogKind::RedactProps:
        return 780.0f;
      case DialogKind::RedactSearch:
      case DialogKind::RedactApply:
        return 420.0f;
      case DialogKind::RemoveHidden:
      case DialogKind::Sanitize:
        return 440.0f;
      default:
        return 520.0f;
    }
  };
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
    draw(ui, dialog, pending);
  };
  // exchange clears the flag before the work starts, so one click is acted on once. The import is
  // separate because it leaves the dialog's own action untouched.
  entry.results = [this](state::Dialog dialog, dialogs::Pending&) {
    if (std::exchange(finish_asked_, false)) finish(dialog);
    if (std::exchange(import_asked_, false)) pick_word_list();
  };
  registry.add(kDialogs, entry);
}

// Without a front document no command does anything and the answer is Declined. Commands that need
// a confirmation just prepare their draft and open the dialog; finish() does the rest.
Executed Redaction::command(Command command) {
  // Pairs an outcome with the notice now showing, so it has to be called after the notice was
  // raised or the edit refused.
  auto told = [&](Outcome outcome = Outcome::Done) { return Executed{outcome, services_.toast_text()}; };
  auto open = [&](DialogKind kind) {
    services_.open_dialog(state::Dialog::of(kind));
    return Executed{Outcome::Done, {}};
  };
  const auto* doc = services_.front_document();
  if (!doc) return {Outcome::Declined, {}};

  switch (command) {
    case Command::Mark: {
      // The redaction panel's settings are the ones the marks get.
      state::ToolState& tools = services_.tool_state();
      // Set before looking for a selection: with no text selected the command still succeeds, as a
      // switch to the redaction tool.
      tools.quick_tool = state::tool::Redact{};
      tools.active_tool = std::string("redact");
      tools.left_panel_open = true;
      canvas::DocView* view = services_.front_view();
      if (!view) return {Outcome::Done, {}};
      auto quads = canvas::selection::selection_quads(*view, doc->info().pages);
      if (!quads) return {Outcome::Done, {}};
      // The quads have been taken by now, so the selection and its popup can go before the edit is
      // made.
      view->selection.text_selection = {};
      view->selection.popup.reset();
      return services_.apply_edit(
                 current.mark(quads->first, std::move(quads->second), services_.preferences().author))
                 ? Executed{Outcome::Done, {}}
                 : told(Outcome::Failed);
    }
    case Command::Pages: {
      const canvas::DocView* view = services_.front_view();
      // Fills in the rest of the document as a suggestion: on page index 4 of 10 the fields show 5
      // to 10. "Current page" is preselected, so a plain OK marks one page.
      pages_draft.from = static_cast<std::uint32_t>((view ? view->current_page : 0) + 1);
      pages_draft.to = static_cast<std::uint32_t>(doc->info().pages.size());
      pages_draft.current = true;
      return open(DialogKind::RedactPages);
    }
    case Command::Properties:
      // draw() changes `current` while the dialog is open; this copy is what Cancel goes back to.
      props_backup = current;
      return open(DialogKind::RedactProps);
    case Command::Search:
      // The outcome of an earlier search is dropped, while its words, mode and options stay for
      // the next one.
      search_draft.result.reset();
      search_draft.unread.clear();
      search_draft.partial.clear();
      return open(DialogKind::RedactSearch);
    case Command::Apply:
      // Asked before opening, so the user gets a notice in place of a dialog about 0 marks.
      if (doc->redaction_marks() == 0) {
        services_.notify_tr("There are no redaction marks to apply");
        return told(Outcome::Declined);
      }
      return open(DialogKind::RedactApply);
    case Command::Clear:
      return services_.apply_edit(edit::RemoveRedactionMarks{}) ? Executed{Outcome::Done, {}}
                                                                : told(Outcome::Failed);
    case Command::Sanitize:
      return open(DialogKind::Sanitize);
    case Command::RemoveHidden:
      open_remove_hidden();
      return {Outcome::Done, {}};
  }
  return {Outcome::NotAvailable, {}};
}

// Queues the edit with the view instead of applying it here. True means a mark was queued; without
// quads nothing is, and the answer is false.
bool Redaction::text_mark(canvas::DocView& view, const canvas::TextMarkRequest& mark) {
  if (mark.quads.empty()) return false;
  view.requests.queue_edit(current.mark(mark.page, mark.quads, services_.preferences().author));
  return true;
}

// True says that there was something to mark, not that the edit went through; the notice is what
// depends on that.
bool Redaction::mark_image(std::size_t page, const std::vector<std::array<double, 8>>& quads) {
  if (quads.empty()) return false;
  if (services_.apply_edit(current.mark(page, quads, services_.preferences().author)))
    services_.notify_tr("The image is marked for redaction. Apply it with Redact a PDF");
  return true;
}

// Makes one mark per page of the draft and applies them as one edit. A single page goes in without
// a batch and keeps the label of its own mark.
void Redaction::mark_pages() {
  const auto* doc = services_.front_document();
  if (!doc) return;
  const canvas::DocView* view = services_.front_view();
  const auto& pages = doc->info().pages;
  std::vector<edit::Edit> edits;
  // draft_pages returns indexes below the count passed to it, which is what makes `pages[p]` valid
  // here.
  for (std::size_t p : draft_pages(pages_draft, view ? view->current_page : 0, pages.size()))
    edits.push_back(current.mark(p, {page_quad(pages[p])}, services_.preferences().author));
  if (edits.empty()) return;
  services_.apply_edit(batch_or_single(std::move(edits), "Mark pages for redaction", false));
}

// Gives the number of matches marked, 0 if there was nothing to mark, and no value if the edit was
// refused. The page lists of the last search are cleared first, so an early return leaves no stale
// names in the dialog.
std::optional<std::size_t> Redaction::search() {
  search_draft.unread.clear();
  search_draft.partial.clear();
  const auto* doc = services_.front_document();
  if (!doc) return 0;
  const SearchDraft& draft = search_draft;
  const std::vector<std::string> phrases = search_phrases(draft);
  // No phrases means nothing to do in the text modes, but is the normal case for patterns.
  if (draft.mode != SearchMode::Patterns && phrases.empty()) return 0;
  const auto& pages = doc->info().pages;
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
      // There are two ways to have no text: the result holds an error, or it succeeded without
      // any. Just the first has a message to log.
      quarn_platform::log::warn("quarn_desktop::redact", "page {}: {}", n + 1,
                                texts[n] ? std::string("no text was read") : texts[n].error());
      unread.push_back(n);
      continue;
    }
    const auto& text = **texts[n];
    // Noted, but searched all the same.
    if (!text.notes.empty()) partial.push_back(n);
    for (const auto& range : find_ranges(draft, phrases, text)) {
      auto quads = range_quads(text, range, pages[n]);
      // A range that covers no area would make a mark without a place, and would be counted as a
      // match.
      if (quads.empty()) continue;
      edits.push_back(current.mark(n, std::move(quads), services_.preferences().author));
    }
  }
  // Told before the marks are made, so that a refused edit's own message
  // is the one that shows; the dialog keeps naming the pages either way.
  if (!unread.empty()) services_.notify(unread_pages_note(unread));
  // Moved after the notice, which still reads the local list, and before the edit, so that a
  // refusal does not lose the names.
  search_draft.unread = std::move(unread);
  search_draft.partial = std::move(partial);
  // Taken before the edits are moved away. It counts marks, so a match over two lines is 1.
  const std::size_t count = edits.size();
  if (count == 0) return 0;
  if (!services_.apply_edit(batch_or_single(std::move(edits), "Mark for redaction", true)))
    return std::nullopt;
  return count;
}

// Scans once, on opening; the counts shown are from that moment. A document without an object
// layer gets an empty list, which leaves "Remove" disabled.
void Redaction::open_remove_hidden() {
  const auto* doc = services_.front_document();
  if (!doc) return;
  hidden_choices =
      doc->has_object_layer() ? redact_ui::hidden_choices(doc->hidden_info()) : std::vector<HiddenChoice>{};
  services_.open_dialog(state::Dialog::of(DialogKind::RemoveHidden));
}

// The answer comes through a callback that uses `this`, so the object must outlive the open
// picker. Of several chosen paths the first is kept.
void Redaction::pick_word_list() {
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::File;
  pk::add_filter_any_case(ask.dialog, i18n::t("Text"), {"txt"});
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), std::nullopt,
          [this](pk::Host&, pk::Paths paths) {
            if (paths.size() > 1) paths.resize(1);
            read_word_list(paths);
          });
}

void Redaction::read_word_list(const std::vector<std::filesystem::path>& paths) {
  // Every file is read before any is used; the first that is too large or
  // unreadable drops the request with its notice.
  std::vector<wf::PickedFile> files;
  for (const auto& path : paths) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // Refuses a large file before reading it. If the size can't be had, the read below still has
    // the same limit.
    if (!ec && size > wf::kWordListLimit) {
      services_.notify_fmt("{name} is too large for a word list (at most 1 MB).",
                           {{"name", wf::picked_name(path)}});
      return;
    }
    auto read = wf::read_named(path, wf::kWordListLimit);
    if (!read) {
      services_.notify_fmt("Couldn't read {name}: {e}",
                           {{"name", read.error().name}, {"e", read.error().error}});
      return;
    }
    files.push_back(std::move(*read));
  }
  // Just the first list is used; the dialog holds one.
  if (!files.empty()) load_word_list(files.front());
}

// Replaces the words in the draft and switches to the mode that shows them. The size is checked
// here as well, so the limit holds for bytes passed in directly.
void Redaction::load_word_list(const wf::PickedFile& file) {
  if (file.bytes.size() > wf::kWordListLimit) {
    services_.notify_fmt("{name} is too large for a word list (at most 1 MB).", {{"name", file.name}});
    return;
  }
  std::string words;
  // Going through word_list first means the field shows the phrases as the search will split them,
  // one per line without a trailing line break.
  for (const auto& phrase : quarn_redact::patterns::word_list(quarn_create::decode_text(file.bytes)))
    words += (words.empty() ? "" : "\n") + phrase;
  search_draft.words = std::move(words);
  search_draft.mode = SearchMode::Multiple;
}

// Draws the body for the open dialog and turns its answer into flags: what to do goes to
// `finish_asked_` or `import_asked_`, closing to `pending`. Nothing is applied to the document
// here.
void Redaction::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  std::pair<bool, bool> answer{false, false};
  switch (dialog.kind) {
    case DialogKind::RedactProps: {
      // The copy is stored back every frame, so each change shows at once.
      RedactPrefs working = current;
      answer = props_body(ui, working);
      current = std::move(working);
      break;
    }
    case DialogKind::RedactPages: {
      const auto* doc = services_.front_document();
      // Without a document the range is drawn for one page; mark_pages then finds no document and
      // does nothing.
      answer = pages_body(ui, pages_draft, doc ? doc->info().pages.size() : 1);
      break;
    }
    case DialogKind::RedactApply: {
      const auto* doc = services_.front_document();
      answer = apply_body(ui, doc ? doc->redaction_marks() : 0);
      break;
    }
    case DialogKind::RemoveHidden:
      answer = hidden_body(ui, hidden_choices);
      break;
    case DialogKind::Sanitize:
      answer = sanitize_body(ui);
      break;
    case DialogKind::RedactSearch: {
      const SearchAsked asked = search_body(ui, search_draft);
      // The dialog stays open after a search so its result shows under it.
      if (asked.mark_all) finish_asked_ = true;
      if (asked.cancel) pending.close = true;
      if (asked.import_list) import_asked_ = true;
      // Leaves before the common handling below, which would close the dialog on its action.
      return;
    }
    default:
      return;
  }
  const auto [action, cancel] = answer;
  if (action) finish_asked_ = true;
  // Both buttons close, but Cancel sets no finish flag, so the drafts are left without effect.
  if (action || cancel) pending.close = true;
  if (cancel && dialog.kind == DialogKind::RedactProps) {
    // Undoes the changes written back frame by frame while the dialog was open.
    if (props_backup) current = *props_backup;
    props_backup.reset();
  }
}

// Carries out the confirmed dialog, using the drafts as the last frame left them. A refused edit
// gets no success notice.
void Redaction::finish(state::Dialog dialog) {
  switch (dialog.kind) {
    case DialogKind::RedactProps:
      // `current` already holds the chosen settings; they become the defaults only with the tick
      // set.
      if (current.make_default) defaults = current;
      props_backup.reset();
      return;
    case DialogKind::RedactPages:
      mark_pages();
      return;
    case DialogKind::RedactSearch:
      // A refused edit leaves the result unset, so the dialog shows no count instead of a wrong 0.
      search_draft.result = search();
      return;
    case DialogKind::RedactApply: {
      const auto* doc = services_.front_document();
      // Read before applying, because afterwards the marks it counts are used up.
      const std::size_t count = doc ? doc->redaction_marks() : 0;
      if (!services_.apply_edit(edit::ApplyRedactions{})) return;
      if (count == 1)
        services_.notify_tr("Applied 1 redaction mark. Save to remove the content from the file.");
      else
        services_.notify_fmt("Applied {n} redaction marks. Save to remove the content from the file.",
                             {{"n", std::to_string(count)}});
      return;
    }
    case DialogKind::RemoveHidden: {
      std::vector<quarn_redact::sanitize::Hidden> kinds;
      std::uint64_t total = 0;
      for (const auto& row : hidden_choices)
        if (row.ticked && row.count > 0) {
          // Takes the rows that are ticked and have something to remove. The total is summed here
          // for the notice, as it was at the scan.
          kinds.push_back(row.kind);
          total += row.count;
        }
      // The order matters: with no kinds collected, no edit is attempted.
      if (kinds.empty() || !services_.apply_edit(edit::RemoveHidden{std::move(kinds)})) return;
      if (total == 1)
        services_.notify_tr("Removed 1 hidden item. Save to remove them from the file.");
      else
        services_.notify_fmt("Removed {n} hidden items. Save to remove them from the file.",
                             {{"n", std::to_string(total)}});
      return;
    }
    case DialogKind::Sanitize:
      if (services_.apply_edit(edit::Sanitize{}))
        services_.notify_tr("Document sanitized. Save to finish: saving rewrites the whole file.");
      return;
    default:
      return;
  }
}

}  // namespace quarn_desktop::tools::redact_ui
