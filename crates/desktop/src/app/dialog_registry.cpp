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
#include "dialogs/pin_tool.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/prefs_window/window.hpp"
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
#include "hosts.hpp"
#include "quarn_desktop/app/parts.hpp"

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
                                          prefs_window::kDialogs,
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

void app::register_dialogs(QuarnApp& app, app::Parts& parts, dialogs::Registry& registry) {
  parts.save_flow().register_dialogs(registry);
  parts.marks().register_dialogs(registry);
  parts.standards().register_dialogs(registry);
  parts.page_dialogs().register_dialogs(registry);
  parts.page_boxes().register_dialogs(registry);
  parts.properties().register_dialogs(registry);
  parts.page_props().register_dialogs(registry);
  parts.text_style_bookmarks().register_dialogs(registry);
  parts.summarize_comments().register_dialogs(registry);
  parts.pin_tool_dialog().register_dialogs(registry);
  prefs_window::register_dialogs(prefs_window::Reach{.prefs = app.prefs,
                                                       .docs = app.docs,
                                                       .views = app.view_state,
                                                       .pending_date_pattern = app.pending_date_pattern,
                                                       .side_panels = parts.side_panes().layout,
                                                       .auto_scale = app.hosts().steps.auto_scale,
                                                       .ask = [&app](std::string_view id) { app.ask(id); }},
                                  registry);
  workflows::action_wizard::register_dialogs(app, registry);
  parts.signature().register_dialogs(registry);
  parts.office_export().register_dialogs(registry);
  dialogs::InfoDialogs::register_dialogs(registry);
  parts.word_count().register_dialogs(registry);
  parts.links().register_dialogs(registry);
  parts.stamps().register_dialogs(registry);
  parts.redaction().register_dialogs(registry);
  parts.comments().register_dialogs(registry);
  parts.field_sheets().register_dialogs(registry);
  parts.duplicate_field().register_dialogs(registry);
  parts.scripts().register_dialogs(registry);
  parts.accessibility().register_dialogs(registry);
  parts.recognition().register_dialogs(registry);
  parts.screens().register_dialogs(registry);
  parts.printing().register_dialogs(registry);
}

}  // namespace quarn_desktop
