// The dialogs' owners. Each feature registers the kinds it draws; the save
// and revert dialogs belong to the application's own saving. The check
// below fails the build when a kind has no owner or two.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/dialogs/duplicate_field.hpp"
#include "quarn_desktop/dialogs/info_dialogs.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/dialogs/page_props_dialog.hpp"
#include "quarn_desktop/dialogs/properties_dialog.hpp"
#include "quarn_desktop/dialogs/pin_tool.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/prefs/window.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/fill_sign/signature_dialog.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "quarn_desktop/workflows/office_export_dialog.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "parts.hpp"

namespace quarn_desktop {

namespace {

// Kinds nothing in this build opens: the dialog layer closes them, having
// nothing to show.
constexpr std::array kUnbuiltDialogs{state::DialogKind::CertificateViewer};

static_assert(dialogs::covers_every_kind({editing::save_flow::SaveFlow::kDialogs,
                                          kUnbuiltDialogs,
                                          dialogs::kLayerDialogs,
                                          dialogs::marks_ui::MarksDialog::kDialogs,
                                          dialogs::standards_ui::StandardsDialog::kDialogs,
                                          dialogs::PageDialogs::kDialogs,
                                          dialogs::InfoDialogs::kDialogs,
                                          dialogs::pageboxes::PageBoxesDialog::kDialogs,
                                          dialogs::properties::PropertiesDialog::kDialogs,
                                          dialogs::page_props::PagePropsDialog::kDialogs,
                                          dialogs::bookmark_styles_ui::TextStyleBookmarks::kDialogs,
                                          dialogs::SummarizeCommentsDialog::kDialogs,
                                          dialogs::PinToolDialog::kDialogs,
                                          prefs::window::kDialogs,
                                          workflows::action_wizard::kDialogs,
                                          tools::fill_sign::SignatureDialog::kDialogs,
                                          workflows::export_ui::OfficeExportDialog::kDialogs,
                                          dialogs::word_count_ui::WordCountDialog::kDialogs,
                                          tools::link_ui::Links::kDialogs,
                                          tools::stamps_ui::Stamps::kDialogs,
                                          tools::redact_ui::Redaction::kDialogs,
                                          tools::comments::Comments::kDialogs,
                                          tools::prepare::FieldSheets::kDialogs,
                                          dialogs::DuplicateField::kDialogs,
                                          workflows::js_ui::Scripts::kDialogs,
                                          workflows::a11y_ui::Accessibility::kDialogs,
                                          workflows::ocr_ui::Recognition::kDialogs,
                                          workflows::screens::Screens::kDialogs,
                                          workflows::print_ui::Printing::kDialogs}),
              "every dialog kind has exactly one owner");

}  // namespace

void QuarnApp::register_dialogs() {
  parts_->save_flow->register_dialogs(dialog_registry_);
  parts_->marks->register_dialogs(dialog_registry_);
  parts_->standards->register_dialogs(dialog_registry_);
  parts_->page_dialogs->register_dialogs(dialog_registry_);
  parts_->page_boxes->register_dialogs(dialog_registry_);
  parts_->properties->register_dialogs(dialog_registry_);
  parts_->page_props->register_dialogs(dialog_registry_);
  parts_->text_style_bookmarks->register_dialogs(dialog_registry_);
  parts_->summarize_comments->register_dialogs(dialog_registry_);
  parts_->pin_tool_dialog->register_dialogs(dialog_registry_);
  prefs::window::register_dialogs(prefs::window::Reach{.prefs = prefs,
                                                       .docs = docs,
                                                       .views = view_state,
                                                       .pending_date_pattern = pending_date_pattern,
                                                       .side_panels = parts_->side_panes->layout,
                                                       .auto_scale = auto_scale,
                                                       .ask = [this](std::string_view id) { ask(id); }},
                                  dialog_registry_);
  workflows::action_wizard::register_dialogs(*this, dialog_registry_);
  parts_->signature->register_dialogs(dialog_registry_);
  parts_->office_export->register_dialogs(dialog_registry_);
  dialogs::InfoDialogs::register_dialogs(dialog_registry_);
  parts_->word_count->register_dialogs(dialog_registry_);
  parts_->links->register_dialogs(dialog_registry_);
  parts_->stamps->register_dialogs(dialog_registry_);
  parts_->redaction->register_dialogs(dialog_registry_);
  parts_->comments->register_dialogs(dialog_registry_);
  parts_->field_sheets->register_dialogs(dialog_registry_);
  parts_->duplicate_field->register_dialogs(dialog_registry_);
  parts_->scripts->register_dialogs(dialog_registry_);
  parts_->accessibility->register_dialogs(dialog_registry_);
  parts_->recognition->register_dialogs(dialog_registry_);
  parts_->screens->register_dialogs(dialog_registry_);
  parts_->printing->register_dialogs(dialog_registry_);
}

}  // namespace quarn_desktop
