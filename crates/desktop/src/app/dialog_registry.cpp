// The dialogs' owners. Each feature registers the kinds it draws; the kinds
// still drawn by the application's own switch (draw_body) are listed here
// until their features take them. The check below fails the build when a
// kind has no owner or two.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/marks_dialog.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/tools/stamps_ui/stamps.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"

namespace quarn_desktop {

namespace {

// Drawn by QuarnApp::draw_body and carried out by apply_results.
constexpr std::array kAppDialogs{
    state::DialogKind::WordCount,
    state::DialogKind::CreateImages,
    state::DialogKind::Properties,
    state::DialogKind::About,
    state::DialogKind::Help,
    state::DialogKind::Shortcuts,
    state::DialogKind::Split,
    state::DialogKind::NumberPages,
    state::DialogKind::PageProps,
    state::DialogKind::BookmarksFromTextStyles,
    state::DialogKind::PageBoxes,
    state::DialogKind::Export,
    state::DialogKind::ExportOffice,
    state::DialogKind::Signature,
    state::DialogKind::ReplacePages,
    state::DialogKind::Print,
    state::DialogKind::Revert,
    state::DialogKind::OverwriteChanged,
    state::DialogKind::Extract,
    state::DialogKind::RotatePages,
    state::DialogKind::SummarizeComments,
    state::DialogKind::Optimize,
    state::DialogKind::DuplicateField,
    state::DialogKind::AccessibilityOptions,
    state::DialogKind::RecognizeText,
    state::DialogKind::EnhanceScan,
    state::DialogKind::JsConsole,
    state::DialogKind::DocumentJs,
    state::DialogKind::Preferences,
    state::DialogKind::CompareFiles,
    state::DialogKind::ActionWizard,
    state::DialogKind::AltText,
    state::DialogKind::AuditSpace,
    state::DialogKind::CertificateViewer,
    state::DialogKind::PinTool,
};

static_assert(dialogs::covers_every_kind({kAppDialogs, dialogs::kLayerDialogs,
                                          dialogs::marks_ui::MarksDialog::kDialogs,
                                          dialogs::standards_ui::StandardsDialog::kDialogs,
                                          tools::link_ui::Links::kDialogs, tools::stamps_ui::Stamps::kDialogs,
                                          tools::redact_ui::Redaction::kDialogs,
                                          tools::comments::Comments::kDialogs,
                                          tools::prepare::FieldSheets::kDialogs}),
              "every dialog kind has exactly one owner");

}  // namespace

void QuarnApp::register_dialogs() {
  marks_->register_dialogs(dialog_registry_);
  standards_->register_dialogs(dialog_registry_);
  links_->register_dialogs(dialog_registry_);
  stamps_->register_dialogs(dialog_registry_);
  redaction_->register_dialogs(dialog_registry_);
  comments_->register_dialogs(dialog_registry_);
  field_sheets_->register_dialogs(dialog_registry_);
}

}  // namespace quarn_desktop
