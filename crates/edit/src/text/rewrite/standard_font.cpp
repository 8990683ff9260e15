/*
 * Puts a standard font into a font dictionary under a name made from the prefix and the base font,
 * and returns that name; an entry already held under it is kept.
 */
#include "quarn_edit/text/standard_font.hpp"

#include "quarn_edit/place.hpp"
#include "quarn_fonts/pdf/standard.hpp"

namespace quarn_edit::text::rewrite {

std::string private_font_name(std::string_view prefix, std::string_view base_font) {
  std::string name(prefix);
  // Helvetica-Bold with the prefix "F" gives "FHelveticaBold".
  for (char c : base_font)
    if (c != '-') name.push_back(c);
  return name;
}

std::string add_standard_font(const quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts,
                              std::string_view prefix, std::string_view base_font) {
  const std::string name =
      place::free_font_name(document, fonts, private_font_name(prefix, base_font), base_font);
  if (!fonts.get(name)) fonts.set(name, quarn_cos::object::Object(quarn_fonts::pdf::standard_font_dict(base_font)));
  return name;
}

}  // namespace quarn_edit::text::rewrite
