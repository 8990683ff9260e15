#pragma once
// The application's feature parts, one object per feature, reached as
// `app.parts().redaction()`. They are held through pointers and only
// declared here, so neither this header nor app.hpp reads a feature's
// header: a change to one feature recompiles that feature and the files that
// use it, and a file that uses a part includes that part's header itself.
//
// The application's constructor builds them in its own order (app/app.cpp);
// they go in the reverse of the order of `Held`, so a part that reaches
// another while it goes (a worker joined, a job told to stop) is listed
// after it.

#include <memory>

namespace quarn_desktop::dialogs {
class PageDialogs;
class SummarizeCommentsDialog;
class DuplicateField;
class PinToolDialog;
}  // namespace quarn_desktop::dialogs
namespace quarn_desktop::dialogs::word_count_ui {
class WordCountDialog;
}
namespace quarn_desktop::dialogs::pageboxes {
class PageBoxesDialog;
}
namespace quarn_desktop::dialogs::properties {
class PropertiesDialog;
}
namespace quarn_desktop::dialogs::page_props {
class PagePropsDialog;
}
namespace quarn_desktop::dialogs::bookmark_styles_ui {
class TextStyleBookmarks;
}
namespace quarn_desktop::dialogs::marks_ui {
class MarksDialog;
}
namespace quarn_desktop::dialogs::standards_ui {
class StandardsDialog;
}
namespace quarn_desktop::drops {
struct DropState;
}
namespace quarn_desktop::editing::save_flow {
class SaveFlow;
}
namespace quarn_desktop::home::pinned {
class Pinned;
}
namespace quarn_desktop::menus {
class MainMenu;
}
namespace quarn_desktop::panels::side_panels {
class Panes;
}
namespace quarn_desktop::panels::tools_pane {
class ToolsPane;
}
namespace quarn_desktop::session_tabs {
class SessionTabs;
}
namespace quarn_desktop::tools::bookmark_actions {
class BookmarkActions;
}
namespace quarn_desktop::tools::camera_ui {
class CameraBar;
}
namespace quarn_desktop::tools::comments {
class Comments;
}
namespace quarn_desktop::tools::fill_sign {
class SignatureDialog;
}
namespace quarn_desktop::tools::images {
class Images;
}
namespace quarn_desktop::tools::link_ui {
class Links;
}
namespace quarn_desktop::tools::prepare {
class FieldSheets;
}
namespace quarn_desktop::tools::redact_ui {
class Redaction;
}
namespace quarn_desktop::tools::stamps_ui {
class Stamps;
}
namespace quarn_desktop::tools::tags_ui {
struct State;
}
namespace quarn_desktop::tools::text_copy {
class TextCopy;
}
namespace quarn_desktop::workflows::a11y_ui {
class Accessibility;
}
namespace quarn_desktop::workflows::combine_ui {
class Combining;
}
namespace quarn_desktop::workflows::data_files {
class DataFiles;
}
namespace quarn_desktop::workflows::export_ui {
class OfficeExportDialog;
}
namespace quarn_desktop::workflows::file_work {
class FileWork;
}
namespace quarn_desktop::workflows::js_ui {
class Scripts;
}
namespace quarn_desktop::workflows::ocr_editor {
class Editor;
}
namespace quarn_desktop::workflows::ocr_ui {
class Recognition;
}
namespace quarn_desktop::workflows::ocr_verify {
class Verify;
}
namespace quarn_desktop::workflows::page_clipboard {
class PageClipboard;
}
namespace quarn_desktop::workflows::print_ui {
class Printing;
}
namespace quarn_desktop::workflows::screens {
class Screens;
}
namespace quarn_desktop::workflows::tables_ui {
class Tables;
}

namespace quarn_desktop::app {

struct Parts {
  Parts();
  Parts(const Parts&) = delete;
  Parts& operator=(const Parts&) = delete;
  ~Parts();

  // ---- Saving, closing and reverting, the unsaved-work prompt and the
  // save and revert dialogs (editing/save_flow/) ----
  editing::save_flow::SaveFlow& save_flow() { return *held.save_flow; }
  const editing::save_flow::SaveFlow& save_flow() const { return *held.save_flow; }
  // Pinned folders of the home screen (home/pinned/).
  home::pinned::Pinned& pinned() { return *held.pinned; }
  // The main menu: its model, its states and the entries chosen
  // (menus/main_menu.hpp).
  menus::MainMenu& main_menu() { return *held.main_menu; }
  // Last session: the session built from the tabs, the one captured when
  // closing began, and the reopening at start-up (prefs/session_tabs/).
  quarn_desktop::session_tabs::SessionTabs& session_tabs() { return *held.session_tabs; }
  // A page insertion dropped on the pages panel, waiting for its slot.
  drops::DropState& drops() { return *held.drops; }

  // ---- Dialogs ----
  // The marks dialog (header and footer, watermark, background, Bates) and
  // the PDF/A dialog.
  dialogs::marks_ui::MarksDialog& marks() { return *held.marks; }
  dialogs::standards_ui::StandardsDialog& standards() { return *held.standards; }
  // Split, Extract pages, Number pages, Rotate Pages and Replace Pages.
  dialogs::PageDialogs& page_dialogs() { return *held.page_dialogs; }
  dialogs::word_count_ui::WordCountDialog& word_count() { return *held.word_count; }
  dialogs::pageboxes::PageBoxesDialog& page_boxes() { return *held.page_boxes; }
  dialogs::page_props::PagePropsDialog& page_props() { return *held.page_props; }
  dialogs::properties::PropertiesDialog& properties() { return *held.properties; }  // Document Properties
  // Bookmarks from text styles.
  dialogs::bookmark_styles_ui::TextStyleBookmarks& text_style_bookmarks() {
    return *held.text_style_bookmarks;
  }
  // The comment summary's options.
  dialogs::SummarizeCommentsDialog& summarize_comments() { return *held.summarize_comments; }
  dialogs::PinToolDialog& pin_tool_dialog() { return *held.pin_tool_dialog; }
  dialogs::DuplicateField& duplicate_field() { return *held.duplicate_field; }

  // ---- Panes ----
  // The Tools pane: its frame's hand-over and the All tools list's pins.
  panels::tools_pane::ToolsPane& tools_pane() { return *held.tools_pane; }
  // Side panes: their layout, the Inspector's requests, automation.
  panels::side_panels::Panes& side_panes() { return *held.side_panes; }
  const panels::side_panels::Panes& side_panes() const { return *held.side_panes; }

  // ---- The tools' parts, each in its folder under tools/ ----
  // Bookmark actions, the bookmark clipboard and the rename in progress.
  tools::bookmark_actions::BookmarkActions& bookmark_actions() { return *held.bookmark_actions; }
  // Page images: the clipboards and image files.
  tools::images::Images& images() { return *held.images; }
  // Copying page text, the whole document's on a thread.
  tools::text_copy::TextCopy& text_copy() { return *held.text_copy; }
  tools::redact_ui::Redaction& redaction() { return *held.redaction; }
  tools::stamps_ui::Stamps& stamps() { return *held.stamps; }  // custom stamps
  tools::link_ui::Links& links() { return *held.links; }
  // The comment clipboard, flattening, attachments, comment properties.
  tools::comments::Comments& comments() { return *held.comments; }
  const tools::comments::Comments& comments() const { return *held.comments; }
  // Field properties, shared properties, field tables.
  tools::prepare::FieldSheets& field_sheets() { return *held.field_sheets; }
  // Fill & Sign: the signature dialog.
  tools::fill_sign::SignatureDialog& signature() { return *held.signature; }
  tools::camera_ui::CameraBar& camera_bar() { return *held.camera_bar; }  // the camera bar's enhancement
  tools::tags_ui::State& tags_view() {
    return *held.tags_view;
  }  // the Tags view, following the document it shows

  // ---- The workflows' parts, each in its folder under workflows/ ----
  // The page clipboard.
  workflows::page_clipboard::PageClipboard& page_clipboard() { return *held.page_clipboard; }
  // File workflows: files picked, PDFs made from them, pages extracted,
  // split, inserted, replaced and rotated.
  workflows::file_work::FileWork& file_work() { return *held.file_work; }
  // Comment and form data files, and the office export.
  workflows::data_files::DataFiles& data_files() { return *held.data_files; }
  workflows::export_ui::OfficeExportDialog& office_export() { return *held.office_export; }
  workflows::combine_ui::Combining& combining() { return *held.combining; }  // the Combine tab
  const workflows::combine_ui::Combining& combining() const { return *held.combining; }
  workflows::print_ui::Printing& printing() { return *held.printing; }
  // Export, optimisation, comparison and new PDFs.
  workflows::screens::Screens& screens() { return *held.screens; }
  // The console, document scripts and what runs ask for.
  workflows::js_ui::Scripts& scripts() { return *held.scripts; }
  // Text recognition and scan clean-up; OCR Verify; the OCR editor.
  workflows::ocr_ui::Recognition& recognition() { return *held.recognition; }
  workflows::ocr_verify::Verify& ocr_verify() { return *held.ocr_verify; }
  workflows::ocr_editor::Editor& ocr_editor() { return *held.ocr_editor; }
  workflows::tables_ui::Tables& tables() { return *held.tables; }  // scanned tables to workbooks
  // The checker, its report, alternate text and tagging.
  workflows::a11y_ui::Accessibility& accessibility() { return *held.accessibility; }

  // The parts themselves, filled in by the application's constructor; a
  // slot is empty only while that constructor runs.
  struct Held {
    // First, so that it goes last: the accessibility checker selects in it.
    std::unique_ptr<tools::tags_ui::State> tags_view;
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
    std::unique_ptr<quarn_desktop::session_tabs::SessionTabs> session_tabs;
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
  Held held;
};

}  // namespace quarn_desktop::app
