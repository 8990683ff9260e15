/*
 * Edits an RGB colour through a combo whose button shows a swatch and the hex code and whose list
 * holds one number field per channel. Edits write straight into the caller's rgb, and the returned
 * flag says whether that happened in this frame.
 */
#include "weft_ui/colour_edit.hpp"

#include <fmt/format.h>

#include "weft_ui/combo.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/tk/access.hpp"

namespace weft_ui::colour_edit {

// Two upper-case digits per channel, zero-padded: {255, 128, 0} gives #FF8000.
std::string hex(const Rgb& rgb) {
  return fmt::format("#{:02X}{:02X}{:02X}", rgb[0], rgb[1], rgb[2]);
}

bool channels(tk::Ui& ui, tk::Id id, Rgb& rgb) {
  static constexpr std::array<std::string_view, 3> kChannels{"R", "G", "B"};
  bool changed = false;
  for (std::size_t i = 0; i < 3; ++i)
    ui.horizontal([&](tk::Ui& row) {
      const tk::Response label = row.label(kChannels[i]);
      double value = rgb[i];
      const drag_number::Field field{1, 0, 255, 0, ""};
      if (drag_number::show(row, id.with("channel").with(i), value, field, {56, 22}, label.id).changed) {
        rgb[i] = static_cast<std::uint8_t>(value);
        changed = true;
      }
    });
  return changed;
}

bool button(tk::Ui& ui, tk::Id id, Rgb& rgb, std::optional<tk::Id> labelled_by) {
  // A copy for the paint callback, which therefore does not depend on the caller's reference.
  const Rgb shown = rgb;
  RichText face;
  face.pieces.push_back(CustomPiece{{14, 14}, false, [shown](tk::Ui& at, tk::Rect r) {
                                      at.painter().rect_filled(r, 3, tk::Color32::rgb(shown[0], shown[1], shown[2]));
                                      at.painter().rect_stroke(r, 3, {1.0f, tk::Color32::rgb(128, 128, 128)});
                                    }});
  face.pieces.push_back(TextPiece{" " + hex(rgb), std::nullopt});
  bool changed = false;
  auto out = combo::show(ui, id, combo::ComboBox::with(id).width(110).selected_text(std::move(face)),
                         [&](tk::Ui& list) { changed = channels(list, id, rgb); });
  tk::AccessNode& node = ui.ctx().access().node(out.response.id);
  // Formatted again after the list has run, so the accessible value has the new colour while the
  // face painted in this frame still has the old one.
  node.value = hex(rgb);
  if (labelled_by) node.labelled_by = labelled_by;
  return changed;
}

}  // namespace weft_ui::colour_edit
