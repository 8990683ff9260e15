#pragma once
// The bodies the side panes draw, one function a view. The Inspector's
// views take the frame's loan (`InspectorContext`) and leave requests in
// it; the Tools pane's panels take the pane's state (`tools::Pane`) and
// leave what they ask for in it.

#include <optional>
#include <string_view>

#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/panels/tools.hpp"

namespace quarn_desktop::panels {

namespace comments_panel {
// The comment list of the document, grouped by page.
void show(tk::Ui& ui, InspectorContext& ctx);
}  // namespace comments_panel

namespace bookmarks {
// The search row above the tree (only when the document has bookmarks).
void search_row(tk::Ui& ui, InspectorContext& ctx);
// The bookmark tree, filtered by the search row's query.
void body(tk::Ui& ui, InspectorContext& ctx);
}  // namespace bookmarks

namespace search_ui {
// The document search: field, options and hits by page.
void panel(tk::Ui& ui, InspectorContext& ctx);
}  // namespace search_ui

namespace pages {
// The thumbnail size control above the grid; a new size is stored in the
// view (clamped) and the grid brings the current page into view again.
void size_row(tk::Ui& ui, InspectorContext& ctx);
// The keyboard-navigable grid of page thumbnails.
void pages(tk::Ui& ui, InspectorContext& ctx);
// The page tools menu of the Pages header.
void page_tools_menu(tk::Ui& ui, InspectorContext& ctx);
}  // namespace pages

namespace right {
// The icon and message of a view whose document has nothing of its kind.
void empty(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view text);
// The form fields by page in tab order.
void fields(tk::Ui& ui, InspectorContext& ctx);
// The embedded files with their actions.
void attachments(tk::Ui& ui, InspectorContext& ctx);
// The bodies of the header's "Bookmark options" and "Layer options" menus.
void bookmark_options(tk::Ui& ui, InspectorContext& ctx);
void layer_options(tk::Ui& ui, InspectorContext& ctx);
}  // namespace right

namespace tools {
// The Tools pane: the open tool group, the All Tools list, or the
// organise and Edit panels.
void left_panel(tk::Ui& ui, Pane& pane);
}  // namespace tools

namespace organize_panel {
// The organise-mode panel of the Tools pane, for the pane's view.
void panel(tk::Ui& ui, tools::Pane& pane);
}  // namespace organize_panel

namespace edit {
// The Edit panel's format section for what is being edited.
// A replacement asked for the selected added picture goes to the pane's
// asks.
void format_section(tk::Ui& ui, tools::Pane& pane);
}  // namespace edit

}  // namespace quarn_desktop::panels
