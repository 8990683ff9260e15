// Stand-ins for the side panes' bodies while they are built side by side.
// Each body's owner deletes its section when the real one lands; the file
// goes once every section is gone.
#include "quarn_desktop/panels/views.hpp"

namespace quarn_desktop::panels {

// ---- comments ----
void comments_panel::show(tk::Ui&, InspectorContext&) {}


}  // namespace quarn_desktop::panels
