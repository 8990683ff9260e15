/*
 * Decides whether a font program may be embedded and answers questions about the text it can show.
 * The checks build on each other: names runs validate first, and validate_document_input runs
 * names before it looks at family, maker and licence. The text functions stand apart: each parses
 * the program itself and looks characters up through the Unicode map, with glyph 0 meaning not
 * shown. Faces are matched to names through a normalised key, so spacing, case and punctuation do
 * not matter.
 */
#include <algorithm>
#include <cmath>

#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/weft.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::embedding {

namespace {

using sfnt::tag;

constexpr std::size_t kMaxProgram = 16777216;

std::unexpected<FontError> fail(const char* text) { return std::unexpected(FontError(text)); }

// Accepts major version 1 only, with a header size (byte 2) of at least 4 that stays inside the
// table.
bool readable_cff(const sfnt::Font& font) {
  auto cff = font.table(tag("CFF "));
  if (!cff || cff->size() < 4) return false;
  const auto header = (*cff)[2];
  return (*cff)[0] == 1 && header >= 4 && header <= cff->size();
}

// Joins the texts of every record with the ID, in table order; a record
// that cannot be decoded ends the collection.
std::string joined_names(sfnt::Bytes table, std::uint16_t id) {
  std::string out;
  for (const auto& r : sfnt::name_records(table)) {
    if (r.name_id != id) continue;
    auto text = sfnt::record_text(table, r);
    if (!text) break;
    out += *text;
  }
  return out;
}

// The glyph a face shows for a character, 0 when it shows none.
std::uint32_t shown_glyph(const sfnt::Font& font, const std::optional<sfnt::CmapChoice>& cmap, char32_t ch) {
  return cmap ? font.glyph_for_char(*cmap, ch) : 0;
}

}  // namespace

std::expected<void, FontError> validate(Program program) {
  if (program.size() > kMaxProgram) return fail("the selected font exceeds 16 MiB");
  auto font = sfnt::Font::parse(program);
  if (!font) return fail("select a standalone TrueType/OpenType font (not a font collection)");
  // An fvar table shorter than its 16-byte header does not count as making the font variable.
  if (font->table_length(tag("fvar")) >= 16) {
    return fail("select a static instance of this variable font before embedding");
  }
  const bool outlines = font->has(tag("glyf")) || readable_cff(*font);
  // 54 and 36 bytes are the full sizes of the head and hhea tables.
  if (!outlines || font->table_length(tag("head")) < 54 || font->table_length(tag("hhea")) < 36 ||
      !font->table(tag("hmtx"))) {
    return fail("the selected font has no usable TrueType/CFF outlines and metrics");
  }
  if (auto os2 = font->table(tag("OS/2")); os2 && os2->size() >= 78) {
    // Offset 8 holds the embedding flags. The mask covers restricted (0x0002), preview and print
    // (0x0004) and bitmap only (0x0200), so an editable font with 0x0008 passes.
    if (sfnt::u16(*os2, 8) & 0x0206) {
      return fail("this font's embedding permissions prohibit editable outline embedding");
    }
  }
  auto cmap = font->unicode_cmap();
  std::size_t mappings = 0;
  bool outside = false;
  const auto glyphs = font->glyph_count();
  if (cmap) {
    // The walk stops at the 65535th mapping, so the count never exceeds that value and reaching it
    // means too many; 65534 is the largest count accepted.
    font->for_each_mapping(*cmap, [&](std::uint32_t, std::uint32_t glyph) {
      ++mappings;
      if (glyph >= glyphs) outside = true;
      return mappings < 65535;
    });
  }
  if (font->units_per_em() == 0 || mappings == 0) {
    return fail("the selected font has no Unicode mapping or valid units per em");
  }
  if (mappings >= 65535) return fail("the selected font has too many Unicode mappings for one PDF font");
  if (outside) return fail("the selected font maps Unicode to a glyph outside its program");
  return {};
}

std::expected<Names, FontError> names(Program program) {
  if (auto ok = validate(program); !ok) return std::unexpected(ok.error());
  if (auto open = sfnt::open_check(program); !open) return std::unexpected(FontError(open.error()));
  // Name ID 1 is the family and ID 6 the PostScript name; without the latter, the family stands in
  // with its spaces removed, since PostScript names cannot contain any.
  auto family = sfnt::name_of(program, 1);
  if (!family) return fail("the font has no family name");
  Names out{*family, {}};
  if (auto ps = sfnt::name_of(program, 6)) {
    out.postscript = *ps;
  } else {
    out.postscript = *family;
    std::erase(out.postscript, ' ');
  }
  return out;
}

// Drops everything up to the last plus sign, which removes a subset prefix, then keeps only ASCII
// letters, lowered, and digits: "ABCDEF+Noto Sans-Bold" becomes "notosansbold".
std::string face_key(std::string_view name) {
  if (auto plus = name.rfind('+'); plus != std::string_view::npos) name.remove_prefix(plus + 1);
  std::string key;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') key.push_back(static_cast<char>(c - 'A' + 'a'));
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) key.push_back(c);
  }
  return key;
}

std::expected<void, FontError> validate_document_input(Program program) {
  auto n = names(program);
  if (!n) return std::unexpected(n.error());
  const auto key = face_key(n->family);
  // These are prefixes of the key, so "Source Han Sans JP", with key "sourcehansansjp", is caught
  // by "sourcehan".
  for (std::string_view excluded : {"sourcehan", "sourcesans", "sourceserif", "notosanscjk", "notoserifcjk"}) {
    if (key.starts_with(excluded)) return fail("this font family is excluded by the project's asset policy");
  }
  // The parse cannot come back empty here, because names has already validated the same bytes.
  auto font = sfnt::Font::parse(program);
  auto table = font->table(tag("name")).value_or(sfnt::Bytes{});
  std::string makers = joined_names(table, 0) + joined_names(table, 8);
  for (auto& c : makers) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (makers.find("adobe") != std::string::npos) {
    return fail("Adobe-authored font assets are excluded by the project's asset policy");
  }
  const std::string licence = joined_names(table, 13);
  // One marker anywhere in the licence description (ID 13) is enough, but the match is
  // case-sensitive.
  for (std::string_view marker : {"SIL OPEN FONT", "SIL Open Font", "Apache License", "Ubuntu Font Licence",
                                  "Bitstream Vera", "MIT License"}) {
    if (licence.find(marker) != std::string::npos) return {};
  }
  return fail(
      "select an openly licensed font whose name table declares its licence (OFL, Apache, Ubuntu, "
      "Bitstream Vera or MIT)");
}

// A bare family name returns that family's faces in every offered style, while a name with its
// style narrows the result; catalogue order is kept.
std::vector<const weft::WeftFont*> matching_faces(std::string_view family) {
  std::vector<const weft::WeftFont*> out;
  const auto key = face_key(family);
  for (const auto* face : weft::document_faces()) {
    if (face_key(face->family) == key || face_key(face->name()) == key) out.push_back(face);
  }
  return out;
}

// Line breaks need no glyph, but a tab does. Without a Unicode map, any other character makes the
// answer false; empty text is covered by any program that parses.
bool covers(Program program, std::string_view text) {
  auto font = sfnt::Font::parse(program);
  if (!font) return false;
  auto cmap = font->unicode_cmap();
  for (auto ch : pdf::decode_utf8(text)) {
    if (ch == '\r' || ch == '\n') continue;
    if (shown_glyph(*font, cmap, ch) == 0) return false;
  }
  return true;
}

// An empty result means either that nothing is missing or that the program did not parse; covers
// returns false in the second case.
std::optional<char32_t> first_missing(Program program, std::string_view text) {
  auto font = sfnt::Font::parse(program);
  if (!font) return std::nullopt;
  auto cmap = font->unicode_cmap();
  for (auto ch : pdf::decode_utf8(text)) {
    if (ch == '\r' || ch == '\n') continue;
    if (shown_glyph(*font, cmap, ch) == 0) return ch;
  }
  return std::nullopt;
}

// At 1000 units per em and size 12, an advance of 500 adds 6. Characters without a glyph, line
// breaks included, add the advance of glyph 0.
std::optional<double> face_text_width(Program program, std::string_view text, double size) {
  auto font = sfnt::Font::parse(program);
  if (!font) return std::nullopt;
  auto cmap = font->unicode_cmap();
  const double factor = size / font->units_per_em();
  double sum = 0;
  for (auto ch : pdf::decode_utf8(text)) {
    const auto glyph = shown_glyph(*font, cmap, ch);
    sum += font->advance(glyph).value_or(0) * factor;
    // Also catches zero units per em, where the factor is not finite and the first character ends
    // the sum.
    if (!std::isfinite(sum)) return std::nullopt;
  }
  return sum;
}

}  // namespace quarn_fonts::embedding
