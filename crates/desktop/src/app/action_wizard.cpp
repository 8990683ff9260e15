// The Action Wizard as operations on the application. A run works on the
// "quarn-action" thread over its own copy of the action and the input bytes
// and meets the frame only in its shared progress record; the frame polls
// it, shows the progress card with its Cancel, and toasts the summary. A
// worker that cannot start or throws still leaves its last word, so no run
// shows "running" for ever.

#include "quarn_desktop/workflows/action_wizard_app.hpp"

#include <exception>
#include <map>
#include <utility>

#include "app/command_actions.hpp"
#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/store.hpp"
#include "quarn_desktop/workflows/files.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::workflows::action_wizard {

namespace pk = platform::pickers;
namespace wf = workflows::files;

namespace {

constexpr auto kActionPoll = std::chrono::milliseconds(200);

// What the wizard keeps for one application, on the UI thread only.
struct Slot {
  Wizard wizard;
  std::shared_ptr<RunProgress> run;
  bool card = false;  // the progress card is this run's
  std::optional<std::pair<Action, bool>> to_start;  // true: over the active document
  bool keep_actions = false;  // the user's actions changed: write them now
  std::optional<std::string> not_kept;  // why the last write of them failed
};

Slot& slot(const QuarnApp& app) {
  static std::map<const QuarnApp*, Slot> slots;
  return slots[&app];
}

bool refused(QuarnApp& app, const Action& action) {
  if (slot(app).run) {
    app.notify_tr("An action is already running");
    return true;
  }
  if (auto why = unusable(action)) {
    app.notify(*why);
    return true;
  }
  return false;
}

}  // namespace

std::vector<Action> all_actions(const QuarnApp& app) {
  return all_actions(app.prefs.actions);
}

Wizard& wizard(QuarnApp& app) {
  return slot(app).wizard;
}

bool running(QuarnApp& app) {
  return slot(app).run != nullptr;
}

void start_on_files(QuarnApp& app, const Action& action) {
  if (refused(app, action)) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog.title = i18n::fmt("Files for {name}", {{"name", action.name}});
  pk::add_filter_any_case(ask.dialog, "PDF", {"pdf"});
  pk::ask(app.pickers, app::Actions::picker_host(app), std::move(ask), std::nullopt,
          [&app, action](pk::Host&, pk::Paths paths) {
            std::vector<RunFile> files;
            for (const auto& path : paths) {
              // Only regular files are read: a FIFO would hold the window.
              auto read = wf::read_named(path);
              if (!read) {
                app.notify_fmt("Couldn't read {name}: {e}", {{"name", read.error().name}, {"e", read.error().error}});
                return;
              }
              files.push_back({std::move(read->name),
                               std::make_shared<const quarn_cos::Contents>(std::move(read->bytes))});
            }
            if (!files.empty()) run_on(app, action, std::move(files));
          });
}

void start_on_document(QuarnApp& app, const Action& action) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return;
  if (refused(app, action)) return;
  if (!app.commit_form_typing()) return;
  const auto* doc = app.docs.session.get(app.docs.tabs[*app.docs.active].doc);
  if (!doc) return;
  // The document as it stands now, unsaved changes included.
  auto bytes = doc->is_signed() ? app.docs.session.save_bytes(doc->id()) : app.docs.session.save_full_bytes(doc->id());
  if (!bytes) {
    app.notify(std::string(bytes.error().message()));
    return;
  }
  std::vector<RunFile> files{RunFile{wf::document_stem(doc->display_name()) + ".pdf", std::move(*bytes)}};
  run_on(app, action, std::move(files));
}

void run_on(QuarnApp& app, Action action, std::vector<RunFile> files) {
  if (refused(app, action)) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Folder;
  ask.dialog.title = i18n::t("Choose a folder for the results");
  pk::ask_one(app.pickers, app::Actions::picker_host(app), std::move(ask), std::nullopt,
              [&app, action = std::move(action), files = std::move(files)](pk::Host&,
                                                                           std::filesystem::path folder) mutable {
                run_into(app, std::move(action), std::move(files), folder);
              });
}

void run_into(QuarnApp& app, Action action, std::vector<RunFile> files, const std::filesystem::path& folder) {
  if (refused(app, action)) return;
  auto progress = std::make_shared<RunProgress>();
  progress->total = files.size();
  const i18n::Lang lang = i18n::current();
  try {
    auto worker = quarn_platform::thread::spawn(
        "quarn-action", [progress, action, files = std::move(files), folder, lang]() {
          i18n::set_current(lang);
          const std::string said =
              last_word(action.name, [&] { return run_files(action, files, folder, *progress); });
          std::lock_guard lock(progress->mutex);
          if (!progress->message) progress->message = said;
        });
    worker.detach();
  } catch (const std::exception&) {
    progress->message = i18n::fmt("{action}: the run stopped unexpectedly", {{"action", action.name}});
  }
  slot(app).run = std::move(progress);
  poll(app);
}

void poll(QuarnApp& app) {
  Slot& s = slot(app);
  if (!s.run) return;
  auto& card = app.docs.notices.progress;
  auto progress = s.run;
  std::unique_lock lock(progress->mutex);
  if (card && s.card && card->cancel_requested) progress->cancel = true;
  if (progress->message) {
    std::string message = std::move(*progress->message);
    lock.unlock();
    s.run.reset();
    if (std::exchange(s.card, false)) card.reset();
    app.notify(std::move(message));
    return;
  }
  const bool cancelling = progress->cancel;
  const float fraction = progress->total ? float(progress->current) / float(progress->total) : 0.0f;
  std::string text = cancelling ? i18n::t("Cancelling\u2026") : progress_text(progress->current, progress->total);
  lock.unlock();
  // Another run's card is left alone.
  if (!card || s.card) {
    s.card = true;
    if (!card || card->text != text) card = notify::Progress{std::move(text), fraction, !cancelling, false};
  }
  app::Actions::repaint_after(app, kActionPoll);
}

void cancel(QuarnApp& app) {
  if (auto& run = slot(app).run) {
    std::lock_guard lock(run->mutex);
    run->cancel = true;
  }
}

std::optional<std::string> store_problem(QuarnApp& app) {
  return slot(app).not_kept;
}

std::expected<void, std::string> keep_actions(QuarnApp& app) {
  // The whole record goes, as at every save, in one atomic replacement.
  app.store().set_string(prefs::kPrefsKey, app.persist());
  auto flushed = app.store().flush();
  if (!flushed) return std::unexpected(flushed.error().message());
  return {};
}

void draw(QuarnApp& app, weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  Slot& s = slot(app);
  const bool have_document = app.docs.active && *app.docs.active < app.docs.tabs.size();
  const auto r = body(ui, s.wizard, app.prefs.actions, have_document, s.not_kept);
  if (r.actions_changed) s.keep_actions = true;
  const auto all = all_actions(app);
  const Action* chosen = s.wizard.selected ? find_action(all, *s.wizard.selected) : nullptr;
  if (chosen && (r.start_files || r.start_document)) s.to_start = std::pair{*chosen, r.start_document};
  pending.close = r.close || s.to_start.has_value();
}

void apply(QuarnApp& app) {
  Slot& s = slot(app);
  if (std::exchange(s.keep_actions, false)) {
    auto kept = keep_actions(app);
    s.not_kept.reset();
    if (!kept) {
      // Said in the wizard too, for as long as the changes go unwritten.
      s.not_kept = i18n::fmt("Couldn't save the actions: {e}", {{"e", kept.error()}});
      app.notify(*s.not_kept);
    }
  }
  auto start = std::exchange(s.to_start, std::nullopt);
  if (!start) return;
  if (start->second)
    start_on_document(app, start->first);
  else
    start_on_files(app, start->first);
}

void register_dialogs(QuarnApp& app, dialogs::Registry& registry) {
  dialogs::Entry entry;
  entry.width = [](state::Dialog) { return 620.0f; };
  entry.body = [&app](weft_ui::tk::Ui& ui, state::Dialog, dialogs::Pending& pending) { draw(app, ui, pending); };
  entry.results = [&app](state::Dialog, dialogs::Pending&) { apply(app); };
  registry.add(kDialogs, entry);
}

}  // namespace quarn_desktop::workflows::action_wizard

namespace quarn_desktop::app {

platform::pickers::Host& Actions::picker_host(QuarnApp& app) {
  return app.picker_host();
}

void Actions::repaint_after(QuarnApp& app, std::chrono::steady_clock::duration delay) {
  app.request_repaint_after(delay);
}

}  // namespace quarn_desktop::app
