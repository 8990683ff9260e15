#pragma once
// The office export's Export dialog as a part of its own: the draft made by
// an export command for the front document, the dialog's body, and the run
// its confirmation starts (converted at once, then saved where the user
// picks).

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <utility>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/workflows/office_export.hpp"

namespace quarn_desktop::workflows::export_ui {

class OfficeExportDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::ExportOffice};

  // The application's writing of the chosen file next to what is there
  // (the next free numbered name): the path written, or none with the
  // notice already shown.
  using WriteChosen =
      std::function<std::optional<std::filesystem::path>(const std::filesystem::path&, std::span<const std::uint8_t>)>;

  OfficeExportDialog(services::Services& app, WriteChosen write_chosen)
      : app_(app), write_chosen_(std::move(write_chosen)) {}
  void register_dialogs(dialogs::Registry& registry);

  // Prepares the draft for the front document and opens the dialog.
  void open(quarn_engine::exports::OfficeFormat format);

  std::optional<OfficeExportDraft> draft;  // used up when the dialog is confirmed

 private:
  void draw(weft_ui::tk::Ui& ui, dialogs::Pending& pending);
  void run();

  services::Services& app_;
  WriteChosen write_chosen_;
  bool confirmed_ = false;  // Export was pressed in this frame's body
};

}  // namespace quarn_desktop::workflows::export_ui
