#pragma once
// What the home screen's own files share beyond the public header.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/theme/tokens.hpp"

namespace quarn_desktop::home {

namespace tk = weft_ui::tk;

// The application as the command operations' host: toasts go to the
// application's toast, the active tab is the application's.
class AppCommands final : public commands::Host {
 public:
  explicit AppCommands(QuarnApp& app) : app_(app) {}
  std::optional<quarn_engine::doc_state::DocId> active_tab() const override;
  void toast(std::string text) override { app_.notify(std::move(text)); }

 private:
  QuarnApp& app_;
};

// The "Open file" card at the cursor; true when it was clicked.
bool open_file_card(tk::Ui& ui, const theme::Tokens& tokens);

// Opens a listed file: switches to its tab when one shows it, else asks
// for it to be opened.
void open_listed(QuarnApp& app, const std::string& path);

}  // namespace quarn_desktop::home
