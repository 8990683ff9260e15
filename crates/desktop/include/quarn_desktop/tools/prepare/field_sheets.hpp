#pragma once
// The form fields' sheets as a feature of the window: the field properties
// sheet, the shared sheet of several selected fields and the field-table
// dialog, opened for the Prepare Form selection or a table area drawn on a
// page, drawn, and applied as one undo step once confirmed.

#include <array>
#include <optional>
#include <memory>
#include <string>
#include <string_view>

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/dialogs/registry.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::tools::prepare::draft {
struct FieldDraft;
}
namespace quarn_desktop::tools::bulk_fields {
struct Draft;
}
namespace quarn_desktop::tools::field_table_ui {
struct FieldTableDraft;
}

namespace quarn_desktop::tools::prepare {

// The full name a field gets when its sheet renames it to `typed`: a name
// without a dot stays under the old full name's parent ("a.x" named "b" is
// "a.b"), a dotted one stands alone; surrounding white space is dropped.
std::string renamed_full_name(std::string_view old_full, std::string_view typed);

class FieldSheets {
 public:
  static constexpr std::array kDialogs{state::DialogKind::FieldProps, state::DialogKind::BulkFieldProps,
                                       state::DialogKind::FieldTable};

  explicit FieldSheets(services::Services& services) : services_(services) {}
  FieldSheets(const FieldSheets&) = delete;
  FieldSheets& operator=(const FieldSheets&) = delete;

  void register_dialogs(dialogs::Registry& registry);

  // Opens the properties of a field of the front document: its sheet, or
  // the shared sheet when it is one of several selected fields.
  void open_props(std::string_view name, std::size_t widget);
  // The field-table dialog for a table area drawn on a page; false when
  // its document or page is gone.
  bool open_table(const canvas::FieldTableDraft& request);
  // The table's draft lives only while its dialog is the open one.
  void drop_table_unless(const std::optional<state::Dialog>& open);

  // The open field-properties draft and shared-properties draft; opening
  // one drops the other.
  std::shared_ptr<draft::FieldDraft> field_draft;
  std::shared_ptr<bulk_fields::Draft> bulk_draft;
  // The field-table dialog's draft.
  std::shared_ptr<field_table_ui::FieldTableDraft> table_draft;

 private:
  void draw_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  void draw_bulk(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  // The floating Text Field Table window; true when it asks to close.
  bool table_window(weft_ui::tk::Context& ctx, dialogs::Pending& pending);
  // Carry out a confirmed sheet or table; false keeps the dialog open
  // (its draft shows why).
  bool finish_props();
  bool finish_bulk();
  bool finish_table();

  services::Services& services_;
  bool confirmed_ = false;  // the sheet's OK (or the table's Add) in the frame being drawn
  bool table_typing_ = false;  // a text field held the keyboard at the end of the last frame
};

}  // namespace quarn_desktop::tools::prepare
