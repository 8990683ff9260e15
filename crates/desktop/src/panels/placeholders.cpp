// Stand-ins for the side panes' bodies while they are built side by side.
// Each body's owner deletes its section when the real one lands; the file
// goes once every section is gone.
#include "quarn_desktop/panels/views.hpp"

namespace quarn_desktop::panels {

// ---- bookmarks and search ----
void bookmarks::search_row(tk::Ui&, InspectorContext&) {}
void bookmarks::body(tk::Ui&, InspectorContext&) {}
void search_ui::panel(tk::Ui&, InspectorContext&) {}

// ---- pages ----
void pages::size_row(tk::Ui&, InspectorContext&) {}
void pages::pages(tk::Ui&, InspectorContext&) {}
void pages::page_tools_menu(tk::Ui&, InspectorContext&) {}

// ---- fields, attachments, option menus ----
void right::empty(tk::Ui&, const theme::Tokens&, std::string_view, std::string_view) {}
void right::fields(tk::Ui&, InspectorContext&) {}
void right::attachments(tk::Ui&, InspectorContext&) {}
void right::bookmark_options(tk::Ui&, InspectorContext&) {}
void right::layer_options(tk::Ui&, InspectorContext&) {}

// ---- tools pane ----
void tools::left_panel(tk::Ui&, QuarlApp&) {}

// ---- organise panel ----
void organize_panel::panel(tk::Ui&, QuarlApp&) {}

// ---- edit format section ----
void edit::format_section(tk::Ui&, QuarlApp&) {}

}  // namespace quarn_desktop::panels
