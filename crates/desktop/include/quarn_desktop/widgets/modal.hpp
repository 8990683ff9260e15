#pragma once
// The themed frame of modal dialogs: the backdrop that dims the window and
// the look of the dialog's own window. The dialogs' modal container draws
// with it, so every dialog follows the theme in force.

#include <string_view>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

struct ModalFrame {
  tk::Id area;               // derived from the identifying text
  tk::Color32 backdrop;      // over the whole window
  tk::Vec2 inner_margin;     // left and right, top and bottom
  tk::Color32 fill;
  tk::Stroke stroke;
  float rounding = 10;
  theme::Shadow shadow;      // the theme's window shadow
  friend bool operator==(const ModalFrame&, const ModalFrame&) = default;
};

ModalFrame modal(const tk::Context& ctx, std::string_view id_text);

}  // namespace quarn_desktop::widgets
