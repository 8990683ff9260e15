// The registration of the dialogs that only show.

#include "quarn_desktop/dialogs/info_dialogs.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;
using state::DialogKind;

static_assert(listed_as(InfoDialogs::kDialogs, "info"));

void owners::info(Owning&, Registry& registry) {
  InfoDialogs::register_dialogs(registry);
}

void InfoDialogs::register_dialogs(Registry& registry) {
  Entry about;
  about.width = [](state::Dialog) { return 820.0f; };
  about.body = [](tk::Ui& ui, state::Dialog, Pending&) { dialog_about(ui); };
  registry.add(DialogKind::About, about);

  // Help and the shortcuts table end in the common footer.
  auto with_footer = [](void (*body)(tk::Ui&)) {
    return [body](tk::Ui& ui, state::Dialog dialog, Pending& pending) {
      body(ui);
      ui.add_space(16.0f);
      dialog_footer(ui, dialog.kind, false, pending);
    };
  };
  Entry help;
  help.width = [](state::Dialog) { return 900.0f; };
  // The guide and its screenshots follow a narrower window; the footer's
  // Close button stays inside it.
  help.fits_window = true;
  help.body = with_footer(dialog_help);
  registry.add(DialogKind::Help, help);

  Entry shortcuts;
  shortcuts.body = with_footer(dialog_shortcuts);
  registry.add(DialogKind::Shortcuts, shortcuts);
}

}  // namespace quarn_desktop::dialogs
