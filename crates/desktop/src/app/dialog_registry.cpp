// The dialogs' owners. Each feature registers the kinds it draws; the kinds
// still drawn by the application's own switch (draw_body) are listed here
// until their features take them. The check below fails the build when a
// kind has no owner or two.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/workflows/print_ui/printing.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"

namespace quarn_desktop {

namespace {

// Drawn by QuarnApp::draw_body and carried out by apply_results.
constexpr std::array kAppDialogs{
    state::DialogKind::WordCount,
    state::DialogKind::Properties,
    state::DialogKind::About,
    state::DialogKind::Help,
    state::DialogKind::Shortcuts,
    state::DialogKind::Split,
    state::DialogKind::NumberPages,
    state::DialogKind::PageProps,
    state::DialogKind::BookmarksFromTextStyles,
    state::DialogKind::PageBoxes,
    state::DialogKind::Marks,
    state::DialogKind::ExportOffice,
    state::DialogKind::Signature,
    state::DialogKind::CommentProps,
    state::DialogKind::ReplacePages,
    state::DialogKind::FieldProps,
    state::DialogKind::BulkFieldProps,
    state::DialogKind::RedactPages,
    state::DialogKind::RedactSearch,
    state::DialogKind::RedactProps,
    state::DialogKind::RedactApply,
    state::DialogKind::Revert,
    state::DialogKind::OverwriteChanged,
    state::DialogKind::LinkProps,
    state::DialogKind::Extract,
    state::DialogKind::RotatePages,
    state::DialogKind::RemoveHidden,
    state::DialogKind::Sanitize,
    state::DialogKind::SummarizeComments,
    state::DialogKind::DuplicateField,
    state::DialogKind::FieldTable,
    state::DialogKind::Preferences,
    state::DialogKind::ActionWizard,
    state::DialogKind::PdfA,
    state::DialogKind::CreateStamp,
    state::DialogKind::CertificateViewer,
    state::DialogKind::PinTool,
};

static_assert(dialogs::covers_every_kind({kAppDialogs, dialogs::kLayerDialogs, workflows::js_ui::Scripts::kDialogs,
                                           workflows::a11y_ui::Accessibility::kDialogs,
                                           workflows::ocr_ui::Recognition::kDialogs,
                                           workflows::screens::Screens::kDialogs,
                                           workflows::print_ui::Printing::kDialogs}),
              "every dialog kind has exactly one owner");

}  // namespace

void QuarnApp::register_dialogs() {
  scripts_->register_dialogs(dialog_registry_);
  accessibility_->register_dialogs(dialog_registry_);
  recognition_->register_dialogs(dialog_registry_);
  screens_->register_dialogs(dialog_registry_);
  printing_->register_dialogs(dialog_registry_);
}

}  // namespace quarn_desktop
