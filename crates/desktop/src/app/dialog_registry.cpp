// The application's own dialog owners: its parts, which register the kinds
// they draw (the save and revert dialogs belong to its saving), Preferences
// and the Action Wizard. Each part's kinds are checked against the list of
// dialogs at compile time; the list makes the calls (dialogs/registry.cpp).

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/dialogs/duplicate_field.hpp"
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

// What an owner reaches through owning.app. It holds references only and owns nothing, so the
// application and its parts must outlive it.
struct dialogs::AppSide {
  QuarnApp& app;
  app::Parts& parts;
};

// A part owner: its kinds are the list's for it, and it registers them.
#define QUARN_PART_OWNER(part, Type)                                                                         \
  static_assert(dialogs::listed_as(Type::kDialogs, #part), "the list of dialogs gives " #part " its kinds"); \
  void dialogs::owners::part(Owning& owning, Registry& registry) {                                           \
    owning.app.parts.part().register_dialogs(registry);                                                      \
  }

// Each line becomes a compile-time check and one function. This one defines
// dialogs::owners::save_flow, which calls owning.app.parts.save_flow().register_dialogs(registry).
// The first argument must therefore be the owner's name in the list of dialogs, a function already
// declared in dialogs::owners and an accessor of Parts, all spelled the same; otherwise the build
// stops. The type is used only for its kDialogs, while the object comes from the accessor.
QUARN_PART_OWNER(save_flow, editing::save_flow::SaveFlow)
QUARN_PART_OWNER(marks, dialogs::marks_ui::MarksDialog)
QUARN_PART_OWNER(standards, dialogs::standards_ui::StandardsDialog)
QUARN_PART_OWNER(page_dialogs, dialogs::PageDialogs)
QUARN_PART_OWNER(page_boxes, dialogs::pageboxes::PageBoxesDialog)
QUARN_PART_OWNER(properties, dialogs::properties::PropertiesDialog)
QUARN_PART_OWNER(page_props, dialogs::page_props::PagePropsDialog)
QUARN_PART_OWNER(text_style_bookmarks, dialogs::bookmark_styles_ui::TextStyleBookmarks)
QUARN_PART_OWNER(summarize_comments, dialogs::SummarizeCommentsDialog)
QUARN_PART_OWNER(pin_tool_dialog, dialogs::PinToolDialog)
QUARN_PART_OWNER(signature, tools::fill_sign::SignatureDialog)
QUARN_PART_OWNER(office_export, workflows::export_ui::OfficeExportDialog)
QUARN_PART_OWNER(word_count, dialogs::word_count_ui::WordCountDialog)
QUARN_PART_OWNER(links, tools::link_ui::Links)
QUARN_PART_OWNER(stamps, tools::stamps_ui::Stamps)
QUARN_PART_OWNER(redaction, tools::redact_ui::Redaction)
QUARN_PART_OWNER(comments, tools::comments::Comments)
QUARN_PART_OWNER(field_sheets, tools::prepare::FieldSheets)
QUARN_PART_OWNER(duplicate_field, dialogs::DuplicateField)
QUARN_PART_OWNER(scripts, workflows::js_ui::Scripts)
QUARN_PART_OWNER(accessibility, workflows::a11y_ui::Accessibility)
QUARN_PART_OWNER(recognition, workflows::ocr_ui::Recognition)
QUARN_PART_OWNER(screens, workflows::screens::Screens)
QUARN_PART_OWNER(printing, workflows::print_ui::Printing)

#undef QUARN_PART_OWNER

static_assert(dialogs::listed_as(prefs_window::kDialogs, "preferences"));
// Written out by hand because Preferences isn't reached through an accessor of Parts, so the macro
// doesn't fit. It gets a Reach with chosen pieces of the application instead of the whole
// QuarnApp.
void dialogs::owners::preferences(Owning& owning, Registry& registry) {
  QuarnApp& app = owning.app.app;
  app::Parts& parts = owning.app.parts;
  // Named members must stand in the order in which Reach declares them, or this doesn't compile.
  // The ask callback captures app by reference, which binds to the QuarnApp itself and not to the
  // local name. It can thus be called after this function has returned, as long as the application
  // lives.
  prefs_window::register_dialogs(prefs_window::Reach{.prefs = app.prefs,
                                                       .docs = app.docs,
                                                       .views = app.view_state,
                                                       .pending_date_pattern = app.pending_date_pattern,
                                                       .side_panels = parts.side_panes().layout,
                                                       .auto_scale = app.hosts().steps.auto_scale,
                                                       .title_bar_settings = app.hosts().steps.title_bar_settings,
                                                       .ask = [&app](std::string_view id) { app.ask(id); }},
                                  registry);
}

// Stops the build when the wizard's own kinds and those listed under "action_wizard" differ. The
// macro does the same for the parts, but this owner has none.
static_assert(dialogs::listed_as(workflows::action_wizard::kDialogs, "action_wizard"));
// Unlike Preferences, the wizard is handed the whole application, and the parts are not passed
// separately.
void dialogs::owners::action_wizard(Owning& owning, Registry& registry) {
  workflows::action_wizard::register_dialogs(owning.app.app, registry);
}

// Entry point for the registration: it bundles the application and its parts, and register_owners
// leads from there to the owner functions above.
void app::register_dialogs(QuarnApp& app, app::Parts& parts, dialogs::Registry& registry) {
  // side and owning live only until this function returns. An owner may keep references to the
  // application or the parts, which belong to the caller, but not to these two.
  dialogs::AppSide side{app, parts};
  // side must be declared first, since owning gives the owners their way to it.
  dialogs::Owning owning{app, side};
  dialogs::register_owners(owning, registry);
}

}  // namespace quarn_desktop
