// The home screen's intents on the application: tools and folders pinned
// or unpinned, listed and recent files opened or forgotten, commands run.

#include "home_intents.hpp"

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/open/open.hpp"

namespace quarn_desktop::app {

namespace {

// The application as the command operations' host: toasts go to the
// application's toast, the active tab is the application's.
class AppCommands final : public commands::Host {
 public:
  explicit AppCommands(QuarnApp& app) : app_(app) {}
  std::optional<quarn_engine::doc_state::DocId> active_tab() const override {
    if (!app_.docs.active || *app_.docs.active >= app_.docs.tabs.size()) return std::nullopt;
    return app_.docs.tabs[*app_.docs.active].doc;
  }
  void toast(std::string text) override { app_.notify(std::move(text)); }

 private:
  QuarnApp& app_;
};

}  // namespace

void carry_out(QuarnApp& app, const home::Intent& intent) {
  namespace intent_ = home::intent;
  std::visit(
      [&](const auto& i) {
        using I = std::decay_t<decltype(i)>;
        if constexpr (std::is_same_v<I, intent_::SelectTool>) {
          app.select_tool(i.group);
        } else if constexpr (std::is_same_v<I, intent_::UnpinTool>) {
          AppCommands host(app);
          commands::unpin_tool(app.prefs.pinned_tools, host, i.group);
        } else if constexpr (std::is_same_v<I, intent_::PinTool>) {
          app.dialog_state.dialog = state::Dialog::of(state::DialogKind::PinTool);
        } else if constexpr (std::is_same_v<I, intent_::PinFolder>) {
          app.parts().pinned().pin_dialog();
        } else if constexpr (std::is_same_v<I, intent_::UnpinFolder>) {
          app.parts().pinned().unpin(i.path);
        } else if constexpr (std::is_same_v<I, intent_::ToggleFolder>) {
          home::folders_ui::toggle_expanded(app.parts().pinned().folders, i.path);
        } else if constexpr (std::is_same_v<I, intent_::OpenListed>) {
          // Switches to its tab when one shows it, else asks for it to be
          // opened.
          open::open_path_request(app.docs, i.path, std::nullopt, std::nullopt);
        } else if constexpr (std::is_same_v<I, intent_::OpenRecent>) {
          open::open_recent(app.docs, i.path);
        } else if constexpr (std::is_same_v<I, intent_::ForgetRecent>) {
          std::erase_if(app.docs.recent, [&](const prefs::RecentFile& f) { return f.path == i.path; });
        } else if constexpr (std::is_same_v<I, intent_::Run>) {
          app.run_command(i.id);
        }
      },
      intent);
}

}  // namespace quarn_desktop::app
