#pragma once
// The application's feature parts, one object per feature, held through one
// pointer so that app.hpp needs no feature's header: a change to one feature
// recompiles that feature and the few application files that use it.
//
// The constructor builds them in its own order; they go in the reverse of
// the order below, so a part that reaches another while it goes (a worker
// joined, a job told to stop) is listed after it.

#include <memory>

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop::dialogs {
class PinToolDialog;
}
namespace quarn_desktop::drops {
struct DropState;
}

namespace quarn_desktop::app {

struct Parts {
  // First, so that it goes last: the accessibility checker selects in it.
  std::unique_ptr<tools::tags_ui::State> tags_view;
  // A page insertion dropped on the pages panel, waiting for its slot.
  std::unique_ptr<drops::DropState> drops;
  std::unique_ptr<dialogs::marks_ui::MarksDialog> marks;
  std::unique_ptr<dialogs::standards_ui::StandardsDialog> standards;
  std::unique_ptr<dialogs::PageDialogs> page_dialogs;
  std::unique_ptr<dialogs::word_count_ui::WordCountDialog> word_count;
  std::unique_ptr<dialogs::pageboxes::PageBoxesDialog> page_boxes;
  std::unique_ptr<dialogs::properties::PropertiesDialog> properties;
  std::unique_ptr<dialogs::page_props::PagePropsDialog> page_props;
  std::unique_ptr<dialogs::bookmark_styles_ui::TextStyleBookmarks> text_style_bookmarks;
  std::unique_ptr<dialogs::SummarizeCommentsDialog> summarize_comments;
  std::unique_ptr<dialogs::PinToolDialog> pin_tool_dialog;
  std::unique_ptr<tools::fill_sign::SignatureDialog> signature;
  std::unique_ptr<workflows::export_ui::OfficeExportDialog> office_export;
  std::unique_ptr<workflows::data_files::DataFiles> data_files;
  std::unique_ptr<workflows::file_work::FileWork> file_work;
  std::unique_ptr<workflows::page_clipboard::PageClipboard> page_clipboard;
  std::unique_ptr<home::pinned::Pinned> pinned;
  std::unique_ptr<tools::bookmark_actions::BookmarkActions> bookmark_actions;
  std::unique_ptr<panels::side_panels::Panes> side_panes;
  std::unique_ptr<panels::tools_pane::ToolsPane> tools_pane;
  std::unique_ptr<prefs::session_tabs::SessionTabs> session_tabs;
  std::unique_ptr<tools::link_ui::Links> links;
  std::unique_ptr<tools::stamps_ui::Stamps> stamps;
  std::unique_ptr<tools::redact_ui::Redaction> redaction;
  std::unique_ptr<tools::comments::Comments> comments;
  std::unique_ptr<tools::images::Images> images;
  std::unique_ptr<tools::text_copy::TextCopy> text_copy;
  std::unique_ptr<tools::prepare::FieldSheets> field_sheets;
  std::unique_ptr<dialogs::DuplicateField> duplicate_field;
  std::unique_ptr<editing::save_flow::SaveFlow> save_flow;
  std::unique_ptr<workflows::combine_ui::Combining> combining;
  std::unique_ptr<workflows::print_ui::Printing> printing;
  std::unique_ptr<workflows::screens::Screens> screens;
  std::unique_ptr<workflows::js_ui::Scripts> scripts;
  std::unique_ptr<workflows::ocr_ui::Recognition> recognition;
  std::unique_ptr<tools::camera_ui::CameraBar> camera_bar;
  std::unique_ptr<workflows::ocr_verify::Verify> ocr_verify;
  std::unique_ptr<workflows::ocr_editor::Editor> ocr_editor;
  std::unique_ptr<workflows::tables_ui::Tables> tables;
  std::unique_ptr<workflows::a11y_ui::Accessibility> accessibility;
  std::unique_ptr<menus::MainMenu> main_menu;
};

}  // namespace quarn_desktop::app
