#pragma once
// Composite inline content: a row of text, image and custom-painted pieces,
// as buttons and labels show it.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui {

struct TextPiece {
  std::string text;
  std::optional<tk::Color32> color;  // none: the widget's own text colour
  std::optional<tk::FontId> font;    // none: the widget's own font
  bool underline = false;
  bool strikethrough = false;
  std::optional<tk::Color32> background;
};

struct ImagePiece {
  std::variant<tk::ImageSource, tk::TextureId> image;
  tk::Vec2 size;
  tk::Color32 tint = tk::Color32::white();
};

// A piece of fixed size painted by the caller; `end_aligned` pushes it to the
// end of the row.
struct CustomPiece {
  tk::Vec2 size;
  bool end_aligned = false;
  std::function<void(tk::Ui&, tk::Rect)> paint;
};

using Piece = std::variant<TextPiece, ImagePiece, CustomPiece>;

struct RichText {
  std::vector<Piece> pieces;

  RichText() = default;
  RichText(std::string text) { pieces.push_back(TextPiece{std::move(text), std::nullopt}); }
  RichText(const char* text) : RichText(std::string(text)) {}
  bool empty() const { return pieces.empty(); }
  // The text pieces joined.
  std::string plain() const;
  // The text pieces as one layout job of rich runs; pieces without a font or
  // colour take the given ones. Images and custom pieces are left out.
  tk::LayoutJob layout_job(const tk::FontId& font, tk::Color32 color) const;
};

}  // namespace weft_ui
