#pragma once
// Type 3 fallback fonts: text that neither the paragraph's font nor a
// standard font can show is written with Type 3 fonts whose glyph
// procedures are the outlines of a built-in face. Also the clean-up that
// takes fallback fonts no content selects any more out of a page.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"

namespace quarn_edit::text::fallback {

// At most this many glyphs go into one Type 3 font; codes run 1 to 240.
inline constexpr std::size_t kGlyphsPerFont = 240;

// One glyph drawn from a built-in face.
struct Type3Glyph {
  std::string procedure;  // the glyph procedure, "d1" line first
  double advance = 0;     // in em
  char32_t character = 0;
  std::uint8_t code = 0;  // 1 to 240 within its font; 0 until numbered
};

// What writing fallback fonts gave: the resource names of the fonts in the
// order written, every glyph's advance in glyph order, the family of the
// face they came from, and each character's (font index, code).
struct Type3Fallback {
  std::vector<std::string> fonts;
  std::vector<std::pair<char32_t, double>> advances;
  std::string family;
  std::unordered_map<char32_t, std::pair<std::size_t, std::uint8_t>> codes;
};

// The faces to draw fallback glyphs from, in order, and whether the text is
// drawn in Hebrew mode (each character from the first face that has it).
struct Type3Faces {
  std::vector<const quarn_fonts::weft::WeftFont*> faces;
  bool hebrew = false;
};

// A stretch of text in one fallback font: its resource name and one code
// byte per character.
struct Type3Run {
  std::string resource;
  std::vector<std::uint8_t> codes;
};

// True when a character other than TAB has no WinAnsi code.
bool needs_type3(std::string_view text);

// Writes the fallback fonts a text needs into `fonts` (a font resource
// dictionary) and the document. A failure changes neither.
std::expected<Type3Fallback, EditError> type3_font(quarn_cos::document::Document& document,
                                                  quarn_cos::object::Dict& fonts, std::string_view text,
                                                  bool bold);

std::expected<Type3Faces, EditError> type3_faces(std::string_view text, bool bold);

// The character's glyph in the face (code left 0); nothing when the face has
// no glyph for it.
std::expected<std::optional<Type3Glyph>, EditError> type3_glyph(const quarn_fonts::weft::WeftFont& face,
                                                               char32_t character);

// Writes the glyphs as Type 3 fonts of `per_font` glyphs each (held to 1 to
// 240), numbering them as it goes. An empty list writes nothing.
Type3Fallback write_type3_glyphs(quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts,
                                 const quarn_fonts::weft::WeftFont& face, bool hebrew,
                                 const std::vector<Type3Glyph>& glyphs, std::size_t per_font);

// The text as runs of fallback codes; nothing when a character has no code.
std::optional<std::vector<Type3Run>> type3_encode(const Type3Fallback& fallback, std::string_view text);

// The error for a character that no fallback face has.
EditError no_glyph_for(const quarn_fonts::weft::WeftFont& face, char32_t character);
// The error when no fallback face is available for the text.
EditError no_fallback_font(std::string_view text);
// The error when text needs the Japanese fallback face and this build has none.
EditError japanese_face_missing();

// The character as UTF-16 code units, four upper-case hex digits each.
std::string unicode_hex(char32_t character);
// A number of a glyph procedure or fallback font: whole numbers without
// decimals, others with at most four.
std::string pdf_num(double number);
// The pieces every Type 3 font of the program is written from.
// The glyph procedure of an outline in thousandths of the em: "d1" with the
// advance and the bounds (all zeros for a glyph without ink), then the
// filled contours, everything moved right by `shift` em.
std::string glyph_procedure(const quarn_fonts::script::GlyphOutline& outline, double advance, double shift);
// The ToUnicode map of a font whose codes are single bytes from 01 to FF:
// one bfchar block of (code, the text unicode_hex writes for it).
std::string one_byte_to_unicode(std::span<const std::pair<std::uint8_t, std::string>> entries);
// An uncompressed stream holding `data`, its dictionary only the Length.
quarn_cos::object::Stream plain_stream(std::string_view data);

// A free resource name for the OCR text layer's font: TQOcr, TQOcr1, ...
std::string unique_font_name(const quarn_cos::object::Dict& fonts);

// Takes out of the page's font resources every fallback font that no
// content of the page selects. Changes nothing when it cannot be sure.
void drop_unused_fallback_fonts(quarn_cos::document::Document& document, std::size_t page);

}  // namespace quarn_edit::text::fallback
