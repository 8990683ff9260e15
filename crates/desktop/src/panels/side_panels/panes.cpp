/*
 * Carries the side panes' layout and open state to and from the stored preferences. write() fills
 * a record from the live state. read() installs a callback that leaves its result in the caller's
 * slot, and restored() then applies that slot and the preferences, so it belongs after the
 * callback has run.
 */
#include "quarn_desktop/panels/side_panels/panes.hpp"

namespace quarn_desktop::panels::side_panels {

void Panes::write(prefs::Preferences& record) const {
  record.side_panels = layout.to_json(tools_.left_panel_open);
  record.comments_panel_closed = tools_.comments_panel_closed;
  record.right_panel_closed = tools_.right_panel_closed;
  // Read mode only puts the shown view aside: it is the one to come back.
  const std::optional<state::RightPanel> shown =
      tools_.right_panel ? tools_.right_panel : tools_.read_mode_right_panel;
  record.docking_right = shown ? std::optional<std::size_t>(static_cast<std::size_t>(*shown)) : std::nullopt;
}

void Panes::read(prefs::Services& services, std::optional<Restored>& slot) {
  // Holds the slot by reference, so the slot must live as long as the callback can be called.
  services.restore_side_panels = [&slot](const nlohmann::json& record) {
    slot = restore(record);
    prefs::Services::SidePanelsRestored out;
    out.layout = slot->layout.to_json(slot->tools_open.value_or(true));
    out.tools_open = slot->tools_open;
    out.fixes_right_dock = slot->side_closed;
    return out;
  };
}

void Panes::restored(const std::optional<Restored>& restored, const prefs::Preferences& prefs) {
  if (restored) {
    layout = restored->layout;
    if (restored->tools_open) tools_.left_panel_open = *restored->tools_open;
  }
  tools_.right_panel.reset();
  // An index beyond the known panels leaves the pane closed.
  if (prefs.docking_right && *prefs.docking_right < prefs::kRightPanels.size()) {
    tools_.right_panel = static_cast<state::RightPanel>(*prefs.docking_right);
    tools_.last_right_panel = *tools_.right_panel;
  }
  tools_.comments_panel_closed = prefs.comments_panel_closed;
  tools_.right_panel_closed = prefs.right_panel_closed;
}

}  // namespace quarn_desktop::panels::side_panels
