#pragma once
// The header and footer, watermark, background and Bates dialog on the front
// document, and the PDF/A dialog: their commands, their bodies, the file
// "Browse…" chooses, and the edits that OK, Verify and Save as PDF/A make.

#include <array>
#include <cstdint>

#include "quarn_desktop/dialogs/marks_ui.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/dialogs/standards_ui.hpp"
#include "quarn_desktop/services/services.hpp"

namespace quarn_desktop::dialogs::marks_ui {

class MarksDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::Marks};

  explicit MarksDialog(services::Services& app) : app_(app) {}
  void register_dialogs(Registry& registry);

  // What the "edit.header_footer", "edit.watermark" and "edit.background"
  // commands do with their kind of mark: add (the plain command), update or
  // remove.
  enum class Act : std::uint8_t { Add, Update, Remove };
  // False when it could not start.
  bool command(MarkKind kind, Act act);
  // "edit.bates": the dialog with the Bates numbering draft.
  bool bates();

  // Kept for the whole run, so the dialog reopens as it was left.
  MarksDraft& draft() { return draft_; }

 private:
  void draw(weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending);
  void apply(state::Dialog dialog);
  void choose_file();
  void closed();

  services::Services& app_;
  MarksDraft draft_;
  UnmarkedPage unmarked_page_;  // the preview while marks are updated
  bool confirmed_ = false;      // OK was pressed this frame
};

}  // namespace quarn_desktop::dialogs::marks_ui

namespace quarn_desktop::dialogs::standards_ui {

class StandardsDialog {
 public:
  static constexpr std::array kDialogs{state::DialogKind::PdfA};

  explicit StandardsDialog(services::Services& app) : app_(app) {}
  void register_dialogs(Registry& registry);

  // "standards.pdfa": opens the dialog with its findings forgotten.
  bool command();
  // The chosen level and the last findings.
  PdfaState& state() { return state_; }

 private:
  void draw(weft_ui::tk::Ui& ui, Pending& pending);
  void verify();
  void convert();

  services::Services& app_;
  PdfaState state_;
};

}  // namespace quarn_desktop::dialogs::standards_ui
