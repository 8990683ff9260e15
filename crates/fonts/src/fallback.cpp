/*
 * Picks what stands in for a font and pairs it with a number saying why. The tests run from
 * strongest evidence to weakest: an embedded program, a standard name, an installed face, a CJK
 * ordering, and last the flags. The first that applies returns, so their order decides the result.
 */
#include "quarn_fonts/fallback.hpp"

#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/weft.hpp"

namespace quarn_fonts::fallback {

std::optional<std::string> Substitution::face_name() const {
  if (auto* s = std::get_if<Standard>(&kind_)) return std::string(s->font.base_font());
  if (auto* f = std::get_if<Face>(&kind_); f && f->face) return f->face->name();
  return std::nullopt;
}

std::pair<Substitution, std::uint8_t> substitute(std::string_view base_name, std::optional<std::string_view> ordering,
                                                 std::uint32_t flags, bool embedded) {
  if (embedded) return {Substitution(None{}), kEmbedded};
  if (auto std = std14::Std14::recognise(base_name)) {
    return {Substitution(Standard{std->first}), std->second ? kStandardHint : kStandardName};
  }
  if (auto faces = embedding::matching_faces(base_name); !faces.empty()) {
    return {Substitution(Face{faces.front()}), kSameFamily};
  }
  if (ordering && (*ordering == "KR" || *ordering == "GB1" || *ordering == "CNS1" || *ordering == "Japan1" ||
                   *ordering == "Korea1")) {
    return {Substitution(Nothing{}), kCjkWithoutFace};
  }
  // The sum relies on four consecutive enum values per family: regular, bold, italic, bold italic.
  // Flags 2, 64 and 262144 together give TimesRoman + 3.
  const bool italic = flags & 64;
  const bool bold = flags & 262144;
  std14::Std14::Value base = std14::Std14::Helvetica;
  if (flags & 1) base = std14::Std14::Courier;
  else if (flags & 2) base = std14::Std14::TimesRoman;
  const auto font = static_cast<std14::Std14::Value>(base + (bold ? 1 : 0) + (italic ? 2 : 0));
  return {Substitution(Standard{std14::Std14(font)}), kFromFlags};
}

}  // namespace quarn_fonts::fallback
