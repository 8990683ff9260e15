// The Action Wizard as operations on the application. A run works on the
// "quarn-action" thread over its own copy of the action and the input bytes
// and meets the frame only in its shared progress record; the frame polls
// it, shows the progress as a toast and then the summary. A worker that
// cannot start or throws still leaves its last word, so no run shows
// "running" for ever.

#include "quarn_desktop/workflows/action_wizard_app.hpp"

#include <exception>
#include <map>
#include <utility>

#include "app/command_actions.hpp"
#include "app/hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/workflows/new_file.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/thread.hpp"

namespace quarn_desktop::workflows::action_wizard {

namespace pk = platform::pickers;
namespace wf = quarn_desktop::files;

namespace {

constexpr auto kActionPoll = std::chrono::milliseconds(200);

// What the wizard keeps for one application, on the UI thread only.
struct Slot {
  Wizard wizard;
  std::shared_ptr<RunProgress> run;
  std::optional<Action> to_start;
};

Slot& slot(const QuarnApp& app) {
  static std::map<const QuarnApp*, Slot> slots;
  return slots[&app];
}

// An action whose stored steps were all unknown to this build would only
// copy the files and call them done.
bool unrunnable(QuarnApp& app, const Action& action) {
  if (auto why = unusable(action)) {
    app.notify(*why);
    return true;
  }
  return false;
}

bool refused(QuarnApp& app, const Action& action) {
  if (slot(app).run) {
    app.notify_tr("An action is already running");
    return true;
  }
  return unrunnable(app, action);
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
  if (unrunnable(app, action)) return;
  pk::Ask ask;
  ask.kind = pk::Ask::Kind::Files;
  ask.dialog.title = i18n::fmt(i18n::t("Files for {name}"), {{"name", action.name}});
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
    progress->message =
        i18n::fmt(i18n::t("{action}: the run stopped unexpectedly"), {{"action", action.name}});
  }
  slot(app).run = std::move(progress);
  poll(app);
}

void poll(QuarnApp& app) {
  Slot& s = slot(app);
  if (!s.run) return;
  auto progress = s.run;
  std::unique_lock lock(progress->mutex);
  if (progress->message) {
    std::string message = std::move(*progress->message);
    lock.unlock();
    s.run.reset();
    app.notify(std::move(message));
    return;
  }
  std::string text = progress_text(progress->current, progress->total);
  lock.unlock();
  // The same text is not set again, so the toast's timer runs on.
  const auto& toast = app.docs.notices.toast;
  if (!toast || toast->text != text) app.notify(std::move(text));
  app::Actions::repaint_after(app, kActionPoll);
}

void draw(QuarnApp& app, weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  Slot& s = slot(app);
  // Save and Delete change the user's list in the preferences; the
  // application's next preference save writes it.
  const auto r = body(ui, s.wizard, app.prefs.actions);
  const auto all = all_actions(app);
  const Action* chosen = s.wizard.selected ? find_action(all, *s.wizard.selected) : nullptr;
  if (chosen && r.start) s.to_start = *chosen;
  // Only Close closes: the wizard stays open through the pickers and the
  // run, so the next action can be chosen while this one works.
  pending.close = r.close;
}

void apply(QuarnApp& app) {
  Slot& s = slot(app);
  if (auto start = std::exchange(s.to_start, std::nullopt)) start_on_files(app, *start);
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
