/*
 * Builds a Type1 font dictionary that refers to its font by name with WinAnsiEncoding; no font
 * program, widths or descriptor are added.
 */
#include "quarn_fonts/pdf/standard.hpp"

namespace quarn_fonts::pdf {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

Dict standard_font_dict(std::string_view base_font) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base_font));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  return font;
}

}  // namespace quarn_fonts::pdf
