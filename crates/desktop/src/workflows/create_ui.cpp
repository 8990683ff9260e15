/*
 * Draws the dialog that turns chosen images into a PDF and suggests the new document's name. The
 * dialog only records the resolution choice in the import it is given and reports Create or
 * Cancel; the conversion is left to the caller.
 */
#include "quarn_desktop/workflows/create_ui.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/files/files.hpp"
#include "weft_ui/drag_number.hpp"

namespace quarn_desktop::workflows::create_ui {

namespace tk = weft_ui::tk;

// A single image lends its stem, so scan.png gives scan.pdf. Several images, or none, share the
// fixed name.
std::string images_document_name(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& images) {
  if (images.size() == 1) return files::name_stem(images.front().first) + ".pdf";
  return "Images.pdf";
}

BodyResult image_import_body(tk::Ui& ui, ImageImport& import) {
  BodyResult out;
  const dialogs::Tokens tokens = dialogs::Tokens::get(ui.ctx());
  const tk::FontId font = dialogs::family_font(ui.ctx(), "proportional", 13.0f);
  const tk::FontId muted = dialogs::family_font(ui.ctx(), "proportional", 12.0f);
  dialogs::title_row(ui, "", i18n::t("Create PDF from images"), 18.0f);
  dialogs::wrapped_text(
      ui,
      i18n::fmt(i18n::t("Selected image files: {count}"), {{"count", std::to_string(import.images.size())}}),
      font, tokens.text);
  ui.add_space(8.0f);
  widgets::radio_value(ui, import.mode, std::uint8_t{0}, i18n::t("Use image resolution"));
  dialogs::wrapped_text(ui, i18n::t("Use each image's embedded DPI; use 72 DPI when it is absent."), muted,
                        tokens.muted_text);
  widgets::radio_value(ui, import.mode, std::uint8_t{1}, i18n::t("Use 72 DPI (one point per pixel)"));
  ui.horizontal([&](tk::Ui& row) {
    row.style_mut().spacing.item_spacing.x = 6;
    // The button comes before the number field so that choosing it enables the field in the same
    // pass. Its id is handed on as the field's label.
    const tk::Id by = widgets::radio_value(row, import.mode, std::uint8_t{2}, i18n::t("Use custom DPI")).id;
    // The scope keeps set_enabled to the number field; without it, whatever is later added to this
    // row would be disabled too. The custom value stays in the import while another mode is
    // chosen.
    row.scope([&](tk::Ui& field) {
      field.set_enabled(import.mode == 2);
      weft_ui::drag_number::show(field, field.make_id("custom-dpi"), import.custom_dpi, {1.0, 1.0, 1200.0, 0, " DPI"},
                                 {90.0f, 26.0f}, by);
    });
  });
  dialogs::wrapped_text(ui, i18n::t("DPI sets the printed page size without resampling the image."), muted,
                        tokens.muted_text);
  ui.add_space(12.0f);
  const std::array<dialogs::RowButton, 2> buttons{dialogs::RowButton{"Create", true}, dialogs::RowButton{"Cancel"}};
  if (auto pressed = dialogs::button_row(ui, buttons)) (*pressed == "Create" ? out.create : out.cancel) = true;
  return out;
}

}  // namespace quarn_desktop::workflows::create_ui
