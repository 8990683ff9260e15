#pragma once
// The side panes as a part of the window: their widths and edges, the
// rail's edge included, and how the preferences keep them with the user's
// last closings and the shown view. Restoring reads them back through the
// record's reader, the older docking layout included.

#include <optional>

#include "quarn_desktop/panels/side_panels.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/state/tools.hpp"

namespace quarn_desktop::panels::side_panels {

class Panes {
 public:
  // `tools` holds which panes are open and the view the right one shows.
  explicit Panes(state::ToolState& tools) : tools_(tools) {}
  Panes(const Panes&) = delete;
  Panes& operator=(const Panes&) = delete;

  // The panes' record, the user's last closings and the shown view into
  // the preferences about to be written.
  void write(prefs::Preferences& record) const;
  // Hands the record's reader the panes' own reading; what it read lands
  // in `slot` for `restored`.
  static void read(prefs::Services& services, std::optional<Restored>& slot);
  // Takes what was read, and the closings and the shown view from the
  // preferences just restored.
  void restored(const std::optional<Restored>& restored, const prefs::Preferences& prefs);

  SidePanels layout;

 private:
  state::ToolState& tools_;
};

}  // namespace quarn_desktop::panels::side_panels
