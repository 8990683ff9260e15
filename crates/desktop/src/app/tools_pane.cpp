// The application's side of the Tools pane: pinning groups to Home.

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop {

bool QuarnApp::pin_tool(std::string_view group) {
  return commands::pin_tool(prefs.pinned_tools, hosts_->commands, group);
}

void QuarnApp::unpin_tool(std::string_view group) {
  commands::unpin_tool(prefs.pinned_tools, hosts_->commands, group);
}

}  // namespace quarn_desktop
