#include "weft_ui/rich.hpp"

namespace weft_ui {

std::string RichText::plain() const {
  std::string out;
  for (const Piece& p : pieces)
    if (auto* t = std::get_if<TextPiece>(&p)) out += t->text;
  return out;
}

}  // namespace weft_ui
