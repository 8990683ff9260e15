// The application's ways to its feature parts.

#include "parts.hpp"

namespace quarn_desktop {

// The accessors here all dereference without a null test, so parts_ and the member asked for must
// be set before the call. A part that reaches another from its own constructor needs that other
// one built already. The reference points into what the unique_ptr owns and must not outlive it.
editing::save_flow::SaveFlow& QuarnApp::save_flow() { return *parts_->save_flow; }
// A const unique_ptr still hands out a mutable object, so it is the const in this return type that
// keeps a const application's callers from changing the part.
const editing::save_flow::SaveFlow& QuarnApp::save_flow() const { return *parts_->save_flow; }
home::pinned::Pinned& QuarnApp::pinned() { return *parts_->pinned; }
dialogs::marks_ui::MarksDialog& QuarnApp::marks() { return *parts_->marks; }
dialogs::standards_ui::StandardsDialog& QuarnApp::standards() { return *parts_->standards; }
dialogs::PageDialogs& QuarnApp::page_dialogs() { return *parts_->page_dialogs; }
dialogs::word_count_ui::WordCountDialog& QuarnApp::word_count() { return *parts_->word_count; }
dialogs::pageboxes::PageBoxesDialog& QuarnApp::page_boxes() { return *parts_->page_boxes; }
prefs::session_tabs::SessionTabs& QuarnApp::session_tabs() { return *parts_->session_tabs; }
tools::bookmark_actions::BookmarkActions& QuarnApp::bookmark_actions() { return *parts_->bookmark_actions; }
tools::images::Images& QuarnApp::images() { return *parts_->images; }
tools::text_copy::TextCopy& QuarnApp::text_copy() { return *parts_->text_copy; }
panels::tools_pane::ToolsPane& QuarnApp::tools_pane() { return *parts_->tools_pane; }
panels::side_panels::Panes& QuarnApp::side_panes() { return *parts_->side_panes; }
// Picked by overload when the application is const; both forms reach the same object, so what is
// changed through the other one shows here at once.
const panels::side_panels::Panes& QuarnApp::side_panes() const { return *parts_->side_panes; }
tools::redact_ui::Redaction& QuarnApp::redaction() { return *parts_->redaction; }
tools::stamps_ui::Stamps& QuarnApp::stamps() { return *parts_->stamps; }
tools::link_ui::Links& QuarnApp::links() { return *parts_->links; }
tools::comments::Comments& QuarnApp::comments() { return *parts_->comments; }
const tools::comments::Comments& QuarnApp::comments() const { return *parts_->comments; }
tools::prepare::FieldSheets& QuarnApp::field_sheets() { return *parts_->field_sheets; }
dialogs::DuplicateField& QuarnApp::duplicate_field() { return *parts_->duplicate_field; }
// Defined here because parts.hpp makes Parts complete; a caller that only names the returned type
// needs no more than its forward declaration.
workflows::page_clipboard::PageClipboard& QuarnApp::page_clipboard() { return *parts_->page_clipboard; }
workflows::file_work::FileWork& QuarnApp::file_work() { return *parts_->file_work; }
workflows::data_files::DataFiles& QuarnApp::data_files() { return *parts_->data_files; }
workflows::export_ui::OfficeExportDialog& QuarnApp::office_export() { return *parts_->office_export; }
dialogs::SummarizeCommentsDialog& QuarnApp::summarize_comments() { return *parts_->summarize_comments; }
dialogs::page_props::PagePropsDialog& QuarnApp::page_props() { return *parts_->page_props; }
dialogs::properties::PropertiesDialog& QuarnApp::properties() { return *parts_->properties; }
// The order of these functions carries no meaning. Lifetimes follow the member order in Parts, so
// moving a line here is harmless while moving a member there changes what is still alive during
// teardown.
dialogs::bookmark_styles_ui::TextStyleBookmarks& QuarnApp::text_style_bookmarks() {
  return *parts_->text_style_bookmarks;
}
tools::fill_sign::SignatureDialog& QuarnApp::signature() { return *parts_->signature; }
workflows::combine_ui::Combining& QuarnApp::combining() { return *parts_->combining; }
workflows::print_ui::Printing& QuarnApp::printing() { return *parts_->printing; }
workflows::screens::Screens& QuarnApp::screens() { return *parts_->screens; }
workflows::js_ui::Scripts& QuarnApp::scripts() { return *parts_->scripts; }
// Recognition stands before camera_bar, ocr_verify and ocr_editor in Parts, so it is still there
// while those three are destroyed.
workflows::ocr_ui::Recognition& QuarnApp::recognition() { return *parts_->recognition; }
workflows::ocr_verify::Verify& QuarnApp::ocr_verify() { return *parts_->ocr_verify; }
workflows::ocr_editor::Editor& QuarnApp::ocr_editor() { return *parts_->ocr_editor; }
tools::camera_ui::CameraBar& QuarnApp::camera_bar() { return *parts_->camera_bar; }
workflows::tables_ui::Tables& QuarnApp::tables() { return *parts_->tables; }
workflows::a11y_ui::Accessibility& QuarnApp::accessibility() { return *parts_->accessibility; }
// The last member of Parts, hence the first destroyed: no other part's destructor may call this.
menus::MainMenu& QuarnApp::main_menu() { return *parts_->main_menu; }
tools::tags_ui::State& QuarnApp::tags_view() { return *parts_->tags_view; }

}  // namespace quarn_desktop
