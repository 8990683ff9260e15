/*
 * Draws the bodies of two confirmation questions and turns the pressed button into flags on the
 * Pending record. Both functions draw their title and text through question, then compare what
 * button_row returns with the button names given to it.
 */
#include "dialogs/save_dialogs.hpp"

#include <array>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

constexpr float kTitleSize = 18.0f;
constexpr float kBodySize = 13.0f;

// The title arrives in English and is translated here, while the text must already be translated,
// since its callers fill in the file name first.
void question(tk::Ui& ui, std::string_view english, const std::string& text) {
  title_row(ui, "", i18n::t(english), kTitleSize);
  ui.add_space(8.0f);
  wrapped_text(ui, text, family_font(ui.ctx(), "proportional", kBodySize), Tokens::get(ui.ctx()).text);
  ui.add_space(12.0f);
}

}  // namespace

void dialog_revert(tk::Ui& ui, std::string_view name, Pending& pending) {
  question(
      ui, "Revert",
      i18n::fmt(
          i18n::t("Revert to the previously saved version of \u201c{name}\u201d? Changes since then can't be "
                  "undone afterwards."),
          {{"name", std::string(name)}}));
  const std::array<RowButton, 2> row{RowButton{"Revert", true}, RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  // The comparison uses the same English string as the RowButton above, so the two must be changed
  // together or the button would only close the dialog.
  if (pressed == "Revert") pending.revert = true;
  if (pressed) pending.close = true;
}

void dialog_overwrite_changed(tk::Ui& ui, std::string_view name, Pending& pending) {
  question(
      ui, "Save over the changed file?",
      i18n::fmt(
          i18n::t("\u201c{name}\u201d changed on disk after it was opened or last saved. Saving now replaces "
                  "that newer version with this one."),
          {{"name", std::string(name)}}));
  const std::array<RowButton, 3> row{RowButton{"Save anyway", true}, RowButton{"Save as\u2026"},
                                     RowButton{"Cancel"}};
  const auto pressed = button_row(ui, row);
  if (pressed == "Save anyway") pending.overwrite = true;
  if (pressed == "Save as\u2026") pending.save_as_instead = true;
  // Set for whichever button was pressed; with no press the result is empty and the dialog stays
  // open.
  if (pressed) pending.close = true;
}

}  // namespace quarn_desktop::dialogs
