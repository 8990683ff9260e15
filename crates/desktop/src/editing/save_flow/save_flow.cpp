// Saving, closing and reverting documents: the save commands, the
// unsaved-work prompt and the revert question. All of it runs on the UI
// thread.

#include "quarn_desktop/editing/save_flow/save_flow.hpp"

#include <filesystem>
#include <utility>

#include "dialogs/save_dialogs.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/dialogs/save_prompt.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/open/same_file.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/session_tabs/session_tabs.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::editing::save_flow {

namespace tk = weft_ui::tk;
namespace pk = platform::pickers;
namespace fs = std::filesystem;
namespace save = editing::save;
namespace closing = editing::close;

namespace {

// The ids are in tab order, so an index into this list is also a tab index for as long as no tab
// is closed or moved.
std::vector<DocId> tab_docs(const open::AppState& docs) {
  std::vector<DocId> out;
  out.reserve(docs.tabs.size());
  for (const auto& tab : docs.tabs) out.push_back(tab.doc);
  return out;
}

// The stamp the file watcher keeps for a file just written: none for a
// folder or a link, whose own times say nothing about the document.
std::optional<platform::file_watch::Stamp> written_stamp(const fs::path& target) {
  // symlink_status looks at the link itself; plain status would follow it and a link would pass
  // for the file behind it. A failed lookup also gives no stamp.
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(target, ec);
  if (ec || fs::is_directory(status) || fs::is_symlink(status)) return std::nullopt;
  return platform::file_watch::Stamp::at(target);
}

}  // namespace

// ---- Saving ----

void SaveFlow::save_view(std::size_t tab, bool save_as) {
  save_then(tab, save_as, {});
}

// Decides where the save goes: straight to the document's own file, or through the file picker.
// The continuation runs only after a save that succeeded; on the way out through any early return
// it is dropped, which is how a close that waits on the save is abandoned.
void SaveFlow::save_then(std::size_t tab, bool save_as, save::Continuation then) {
  open::AppState& docs = services_.documents();
  if (tab >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[tab].doc;
  // Text still being typed has to be in the document before it is saved, and a commit that fails
  // stops the save. The document is looked up only afterwards, so the pointer is not one from
  // before the commit.
  if (!neighbours_.commit_typing_in(doc)) return;
  const auto* d = docs.session.get(doc);
  if (d == nullptr) return;
  // A mail program's temporary copy counts as a document without a file of its own. A plain Save
  // then asks for a place, and the dialog is not pointed at the cache folder.
  const bool own_file = d->path() && !save::is_mail_temp_copy(*d->path());
  if (!save_as && own_file) {
    save_doc_to_then(doc, *d->path(), false, std::move(then));
    return;
  }
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Save;
  ask.dialog.title = i18n::t(save_as ? "Save as\u2026" : "Save");
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  ask.dialog.file_name = save::proposed_file_name(d->name());
  if (own_file) {
    const fs::path folder = fs::path(*d->path()).parent_path();
    if (!folder.empty()) ask.dialog.start_folder = folder;
  }
  // The callback holds the document's id and not the tab index, which may belong to another tab by
  // the time the user has picked. An empty list means nothing was picked: nothing is saved and the
  // continuation is dropped.
  pk::ask(services_.file_pickers(), services_.picker_host(), std::move(ask), doc,
          [this, doc, save_as, then = std::move(then)](pk::Host&, pk::Paths paths) mutable {
            if (paths.empty()) return;
            save_doc_to_then(doc, quarn_platform::utf8::lossy(paths.front().native()), save_as,
                             std::move(then));
          });
}

// Asks about a changed file only when the target is the document's own file. False covers a
// refused save as well as one held back for the question; in the second case the continuation
// waits in pending_overwrite and may still run.
bool SaveFlow::save_doc_to_then(DocId doc, const std::string& target, bool save_as, save::Continuation then) {
  open::AppState& docs = services_.documents();
  const auto* d = docs.session.get(doc);
  if (d != nullptr && d->path() && open::same_file(*d->path(), target) &&
      docs.watch.disk_differs(doc.value, target)) {
    // Another program wrote the file since we read it: nothing is written
    // until the user says whether to replace that version.
    pending_overwrite = save::PendingOverwrite{target, std::move(then), doc, save_as};
    // The held save is stored before the dialog opens, because the dialog's body reads the
    // document's name through it.
    services_.open_dialog(state::Dialog::of(state::DialogKind::OverwriteChanged));
    return false;
  }
  if (!save_doc_to(doc, target, save_as)) return false;
  if (then) then();
  return true;
}

// Carries out the save with no question about a changed file, so finish_dialogs can call it once
// the user has agreed to replace the other version. The order matters: typing and flattening
// change the document, then the bytes are made and checked, and only then is the target touched.
bool SaveFlow::save_doc_to(DocId doc, const std::string& target, bool save_as) {
  if (!neighbours_.commit_typing_in(doc)) return false;
  open::AppState& docs = services_.documents();
  std::vector<canvas::DocView>& views = neighbours_.views();
  if (services_.preferences().flatten_fill_sign) {
    // The change count from before the flattening tells whether it altered anything. When the
    // count is the same, the views keep their cached pages.
    const auto* before = docs.session.get(doc);
    const bool known_before = before != nullptr;
    const std::uint64_t revision = known_before ? before->changes() : 0;
    auto flattened = docs.session.apply(doc, quarn_engine::edit::Edit(quarn_engine::edit::FlattenFillSign{}));
    if (!flattened) {
      services_.notify(std::string(flattened.error().message()));
      return false;
    }
    if (const auto* after = docs.session.get(doc); after && (!known_before || after->changes() != revision)) {
      neighbours_.sync_views();
      for (auto& view : views)
        if (view.doc == doc) canvas::cache::document_changed(view, after->info());
    }
  }
  // Looked up again because the flattening above may have changed the document since the first
  // lookup.
  const auto* d = docs.session.get(doc);
  if (d == nullptr) {
    services_.notify_tr("The document was closed before it could be saved.");
    return false;
  }
  const std::string name = d->name();
  // Only Save As of an editable, unsigned document to another file is a
  // full rewrite; everything else appends to the file as it was read.
  const bool incremental = !save_as || (d->path() && open::same_file(*d->path(), target)) ||
                           d->read_only_reason().has_value() || d->is_signed();
  // A signature in a PDF covers bytes at fixed positions, so a full rewrite would break it;
  // appending leaves those bytes as they were. Save As onto the document's own file appends too.
  auto bytes = incremental ? docs.session.save_bytes(doc) : docs.session.save_full_bytes(doc);
  if (!bytes) {
    services_.notify_fmt("Couldn't save {name}: {e}",
                         {{"name", name}, {"e", std::string(bytes.error().message())}});
    return false;
  }
  // The check runs on the finished bytes while the target is still untouched, so a failure here
  // leaves the file on disk as it was.
  if (auto checked = docs.session.check_save(doc, *bytes); !checked) {
    services_.notify_fmt("Couldn't save {name}: {e}",
                         {{"name", name}, {"e", std::string(checked.error().message())}});
    return false;
  }
  if (auto written = save::write_atomically(target, **bytes); !written) {
    services_.notify_fmt("Couldn't save {name}: {e}", {{"name", target}, {"e", written.error().message()}});
    return false;
  }
  // Recorded before mark_saved gets a chance to fail and return, so the watcher learns of this
  // write either way.
  docs.watch.known_as(doc.value, written_stamp(target));
  // On failure the file is written, yet the result is false: no continuation runs, so no tab is
  // closed on the strength of this save, and the recovery copy is not dropped.
  if (auto marked = docs.session.mark_saved(doc, *bytes, target); !marked) {
    services_.notify_fmt("Saved, but reopening failed: {e}", {{"e", std::string(marked.error().message())}});
    return false;
  }
  neighbours_.forget_recovery(doc);
  neighbours_.sync_views();
  // The document is fetched afresh, as mark_saved may have reopened it from the new file; the
  // earlier pointer is not used past this point.
  const auto* saved = docs.session.get(doc);
  if (saved != nullptr) {
    // Views and tabs go by the same index. One document can be shown in several views, so the loop
    // does not stop at the first match.
    for (std::size_t i = 0; i < views.size(); ++i) {
      if (views[i].doc != doc) continue;
      canvas::cache::document_changed(views[i], saved->info());
      views[i].changed_on_disk = false;
      // Save As moves the document: the tab follows its new name, shown as
      // a tab opened on it shows it (its title, when it asks for that).
      views[i].name = saved->display_name();
      if (i < docs.tabs.size()) docs.tabs[i].name = saved->display_name();
    }
  }
  const std::string short_target = save::short_name(target);
  neighbours_.file_written(target);
  // The page count falls back to 0 when the document can no longer be found; the size is that of
  // the bytes just written.
  save::put_first_recent(docs.recent,
                         {short_target, target, saved ? saved->info().pages.size() : 0, (*bytes)->size()},
                         docs.recent_limit);
  services_.notify_fmt("Saved {name}", {{"name", short_target}});
  ++saves_done_;
  return true;
}

// ---- Closing ----

void SaveFlow::request_close_tab(std::size_t tab) {
  open::AppState& docs = services_.documents();
  // A tab without unsaved work closes at once, and an index past the end is passed on to close_tab
  // as well.
  if (tab >= docs.tabs.size() || !neighbours_.has_unsaved_work(tab)) {
    neighbours_.close_tab(tab);
    return;
  }
  // Nothing is closed here. The request is only noted, prompt() puts the question in a later
  // frame, and the repaint makes sure that such a frame comes.
  close_flow.pending = closing::OneTab{docs.tabs[tab].doc};
  if (tk::Context* ctx = services_.frame_context(); ctx != nullptr) ctx->request_repaint();
}

void SaveFlow::close_all() {
  // Counting down keeps the indexes still to be visited valid: closing tab 2 of 0 to 2 moves
  // neither 1 nor 0. What remains are the tabs with unsaved work, which the pending close then
  // asks about one at a time.
  for (std::size_t i = services_.documents().tabs.size(); i-- > 0;)
    if (!neighbours_.has_unsaved_work(i)) neighbours_.close_tab(i);
  if (neighbours_.any_unsaved_work()) close_flow.pending = closing::CloseAll{};
}

// The end of a quit, reached once no tab is left to ask about.
void SaveFlow::allow_window_close() {
  neighbours_.quit();
  window_close_wanted_ = true;
}

void SaveFlow::continue_close(const closing::PendingClose& close) {
  // An answer may have started a newer close meanwhile; that one decides.
  if (close_flow.pending || std::holds_alternative<closing::OneTab>(close)) return;
  // Setting the same close as pending again brings up the question for the next unsaved tab; a
  // quit with three such tabs asks three times, provided each answer lets it go on.
  if (neighbours_.any_unsaved_work()) {
    close_flow.pending = close;
  } else if (std::holds_alternative<closing::Quit>(close)) {
    allow_window_close();
  }
}

void SaveFlow::resolve_close(closing::Answer answer) {
  if (!close_flow.pending) return;
  // The pending close is taken out before the answer is acted on. continue_close reads a pending
  // close as a newer request and would stop at this one if it were still there.
  const closing::PendingClose close = *std::exchange(close_flow.pending, std::nullopt);
  neighbours_.dialog_state().save_prompt_choice = dialogs::prompts::kSaveChoiceStart;
  open::AppState& docs = services_.documents();
  // The list is taken before anything closes, so the index found below fits both this copy and the
  // document tabs.
  const std::vector<DocId> tabs = tab_docs(docs);
  const auto tab = closing::tab_concerned(close, tabs, neighbours_.has_unsaved_work);
  const bool quit = std::holds_alternative<closing::Quit>(close);
  // The work may have been saved since the question came up. A quit then goes ahead, and any other
  // close ends here.
  if (!tab) {
    if (quit) allow_window_close();
    return;
  }
  if (quit) {
    // The open tabs are captured at the first answer of a quit, while they are all still there.
    // Later answers find the capture in place and leave it alone, since by then some tabs may be
    // closed. Cancel clears it, so that the next quit captures anew.
    quarn_desktop::session_tabs::SessionTabs& session_tabs = neighbours_.session_tabs();
    if (answer == closing::Answer::Cancel) {
      session_tabs.captured.reset();
      neighbours_.quit_called_off();
    } else if (!session_tabs.captured) {
      session_tabs.captured = session_tabs.open_now();
    }
  }
  switch (answer) {
    case closing::Answer::DontSave:
      // Closing a tab on its own drops its recovery copy; a quit keeps it,
      // so the next start still offers what the user chose not to save.
      if (quit) neighbours_.keep_recovery(tabs[*tab]);
      neighbours_.close_tab(*tab);
      continue_close(close);
      break;
    case closing::Answer::Save: {
      const DocId doc = tabs[*tab];
      docs.active = *tab;
      // The save may finish much later, after the picker or the overwrite question, so the tab is
      // found again by its document. If the save fails or is called off, the tab stays open and no
      // further question follows, because the pending close has already been taken out.
      save_then(*tab, false, [this, doc, close] {
        if (auto still = services_.documents().tab_of(doc)) neighbours_.close_tab(*still);
        continue_close(close);
      });
      break;
    }
    case closing::Answer::Cancel:
      break;
  }
}

// Gives an answer once there is one and nothing while the question is still open. The tab
// concerned is worked out in each call, so the question follows the present state of the
// documents.
std::optional<closing::Answer> SaveFlow::prompt(tk::Context& ctx) {
  if (!close_flow.pending) return std::nullopt;
  const std::vector<DocId> tabs = tab_docs(services_.documents());
  const auto tab = closing::tab_concerned(*close_flow.pending, tabs, neighbours_.has_unsaved_work);
  const std::vector<canvas::DocView>& views = neighbours_.views();
  // Nothing left to ask about: the close goes on.
  if (!tab || *tab >= views.size()) return closing::Answer::DontSave;
  // A reference into the shared dialog state: the highlighted choice has to outlive the frame, and
  // resolve_close sets it back for the next question.
  std::uint8_t& choice = neighbours_.dialog_state().save_prompt_choice;
  // Keys come first; when they decide the question, the prompt is not drawn in this frame.
  if (auto answer = dialogs::prompts::save_prompt_keys(ctx.input(), choice)) return answer;
  return dialogs::prompts::save_prompt(ctx, views[*tab].name, choice);
}

// ---- Reverting ----

void SaveFlow::revert_active() {
  open::AppState& docs = services_.documents();
  if (!docs.active || *docs.active >= docs.tabs.size()) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  // A failed revert returns before any view is touched, so what is on screen still matches the
  // document.
  if (auto reverted = docs.session.revert(doc); !reverted) {
    services_.notify(std::string(reverted.error().message()));
    return;
  }
  neighbours_.sync_views();
  const auto* d = docs.session.get(doc);
  for (auto& view : neighbours_.views()) {
    if (view.doc != doc) continue;
    if (d) canvas::cache::document_changed(view, d->info());
    // Input a view still holds was made on the content just dropped and must not be applied to the
    // reverted document.
    neighbours_.forget_view_input(view);
  }
  services_.notify_tr("Reverted to the last saved version");
}

// ---- The save and revert dialogs ----

// Their choices are acted on once the dialog layer has drawn them
// (finish_dialogs).
void SaveFlow::register_dialogs(dialogs::Registry& registry) {
  dialogs::Entry revert;
  revert.body = [this](tk::Ui& ui, state::Dialog, dialogs::Pending& pending) {
    const open::AppState& docs = services_.documents();
    const std::vector<canvas::DocView>& views = neighbours_.views();
    std::string name;
    if (docs.active && *docs.active < views.size()) name = views[*docs.active].name;
    dialogs::dialog_revert(ui, name, pending);
    // Copied each time the dialog is drawn, so finish_dialogs sees the choices of the latest
    // drawing.
    save_choices_ = pending;
  };
  registry.add(state::DialogKind::Revert, revert);
  dialogs::Entry overwrite;
  overwrite.body = [this](tk::Ui& ui, state::Dialog, dialogs::Pending& pending) {
    const std::vector<canvas::DocView>& views = neighbours_.views();
    std::string name;
    // The name comes from the held save's document, which need not be the one in the active tab.
    if (pending_overwrite)
      if (auto tab = services_.documents().tab_of(pending_overwrite->doc); tab && *tab < views.size())
        name = views[*tab].name;
    dialogs::dialog_overwrite_changed(ui, name, pending);
    save_choices_ = pending;
  };
  registry.add(state::DialogKind::OverwriteChanged, overwrite);
}

// Acts on a dialog only after it has gone: while the dialog state still holds the one that was
// shown, there is nothing to do.
void SaveFlow::finish_dialogs(std::optional<state::Dialog> shown) {
  // Taken out in every call, so a choice made in one dialog cannot be carried over into the next.
  const dialogs::Pending choices = std::exchange(save_choices_, {});
  if (!shown || neighbours_.dialog_state().dialog == shown) return;
  if (shown->kind == state::DialogKind::Revert && choices.revert) revert_active();
  if (shown->kind != state::DialogKind::OverwriteChanged || !pending_overwrite) return;
  // Every way out of the question takes the held save out; Cancel, Escape
  // and a click outside drop it with its continuation.
  save::PendingOverwrite held = std::move(*pending_overwrite);
  // Moving the value out leaves the optional filled, so it is emptied by hand. This comes before
  // the calls below, because save_then can hold a new save here when the picked file has changed
  // on disk too.
  pending_overwrite.reset();
  if (choices.overwrite) {
    // Goes straight to save_doc_to; save_doc_to_then would find the file still changed and ask the
    // same question again.
    if (save_doc_to(held.doc, held.target, held.save_as) && held.then) held.then();
  } else if (choices.save_as_instead) {
    // The continuation goes along with the Save As, so a close that waited on the first save still
    // completes after the second.
    if (auto tab = services_.documents().tab_of(held.doc)) save_then(*tab, true, std::move(held.then));
  }
}

}  // namespace quarn_desktop::editing::save_flow
