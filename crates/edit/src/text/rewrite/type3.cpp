// Type 3 fallback fonts: choosing the built-in faces, drawing glyph
// procedures from their outlines, and the messages given when no face can
// show a text.

#include "quarn_edit/text/type3.hpp"

#include <unicode/uchar.h>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_set>

#include "quarn_fonts/script.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::fallback {

namespace utf8 = quarn_platform::utf8;
using quarn_fonts::weft::WeftFont;

namespace {

constexpr std::string_view kJapaneseFaceMissing =
    "this text needs QUARN's Japanese fallback font, which this build doesn't include (official releases do; "
    "to build it in, set WEFT_FONTS_DIR to a weft-fonts checkout)";
constexpr std::string_view kReleaseHint =
    "choose a font that has it (Load font\u2026 or Installed fonts\u2026), or use an official release, which "
    "includes QUARN's fallback fonts (to build them in, set WEFT_FONTS_DIR to a weft-fonts checkout)";

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Han ideographs count as Japanese whatever language the text is in. The result only picks the
// error message, never the face.
bool is_japanese(char32_t c) {
  return in(c, 0x3000, 0x30FF) || in(c, 0x3400, 0x4DBF) || in(c, 0x4E00, 0x9FFF) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFF00, 0xFFEF);
}

bool is_hebrew(char32_t c) { return in(c, 0x0590, 0x05FF) || in(c, 0xFB1D, 0xFB4F); }

// The gaps in these ranges, such as U+05BE and U+05C3, are Hebrew punctuation and not points.
// Every point also passes is_hebrew, so type3_faces can test for points inside its Hebrew branch.
bool is_hebrew_point(char32_t c) {
  return in(c, 0x0591, 0x05BD) || c == 0x05BF || c == 0x05C1 || c == 0x05C2 || c == 0x05C4 || c == 0x05C5 ||
         c == 0x05C7 || c == 0xFB1E;
}

bool is_white(char32_t c) { return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c)); }

// Greek and Cyrillic glyphs of the Latin face are drawn with tight side
// bearings so that words set in them do not look letter-spaced.
bool tightened(char32_t c) { return in(c, 0x0370, 0x052F) || in(c, 0x1F00, 0x1FFF); }

// The code point as at least four upper-case hex digits.
std::string code_point(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(c));
  return buf;
}

std::string hex2(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
  return buf;
}

// Unique characters in order of first appearance.
std::u32string unique_chars(std::string_view text) {
  std::u32string out;
  std::unordered_set<char32_t> seen;
  for (char32_t c : utf8::decode_lossy(text))
    if (seen.insert(c).second) out.push_back(c);
  return out;
}


// The base itself when free, else the base with 1, 2, 3 ... appended.
std::string free_name(const quarn_cos::object::Dict& fonts, std::string_view base) {
  std::string name(base);
  if (!fonts.contains(name)) return name;
  for (std::uint64_t n = 1;; ++n) {
    name = std::string(base) + std::to_string(n);
    if (!fonts.contains(name) || n == std::numeric_limits<std::uint64_t>::max()) return name;
  }
}


}  // namespace

EditError japanese_face_missing() { return EditError(std::string(kJapaneseFaceMissing)); }

// The outline is in fractions of the em and everything is written times 1000, which the FontMatrix
// of 0.001 set in write_type3_glyphs takes back. The shift moves the ink sideways, and the box has
// to move with it.
std::string glyph_procedure(const quarn_fonts::script::GlyphOutline& outline, double advance, double shift) {
  bool inked = false;
  for (const auto& contour : outline.contours) inked = inked || !contour.empty();
  std::string out = pdf_num(advance * 1000) + " 0 ";
  if (inked) {
    // Rounding down at the lower left and up at the upper right keeps all the ink within the
    // declared box: edges at 12.3 and 501.7 become 12 and 502.
    out += pdf_num(std::floor((outline.bounds[0] + shift) * 1000)) + ' ' +
           pdf_num(std::floor(outline.bounds[1] * 1000)) + ' ' +
           pdf_num(std::ceil((outline.bounds[2] + shift) * 1000)) + ' ' +
           pdf_num(std::ceil(outline.bounds[3] * 1000));
  } else {
    out += "0 0 0 0";
  }
  // d1 declares a glyph that has a shape but no color of its own, so it is painted in the text's
  // current fill color.
  out += " d1\n";
  for (const auto& contour : outline.contours) {
    if (contour.empty()) continue;
    bool first = true;
    for (const auto& [x, y] : contour) {
      out += pdf_num((x + shift) * 1000) + ' ' + pdf_num(y * 1000) + (first ? " m\n" : " l\n");
      first = false;
    }
    out += "h\n";
  }
  // One fill covers all contours together. Filling them one at a time would also paint the holes
  // of letters such as "o".
  out += "f\n";
  return out;
}

std::string one_byte_to_unicode(std::span<const std::pair<std::uint8_t, std::string>> entries) {
  // The code range starts at 01 because codes are given out from 1. The texts in the entries are
  // already hex, so the pair (1, "0041") becomes a line that maps 01 to 0041.
  std::string cmap =
      "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n/CMapType 2 def\n"
      "1 begincodespacerange\n<01> <FF>\nendcodespacerange\n" +
      std::to_string(entries.size()) + " beginbfchar\n";
  // One block for every code: readers of the map take blocks of any size.
  for (const auto& [code, text] : entries) cmap += fmt::format("<{:02X}> <{}>\n", code, text);
  cmap += "endbfchar\nendcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
  return cmap;
}

quarn_cos::object::Stream plain_stream(std::string_view data) {
  quarn_cos::object::Dict dict;
  dict.set("Length", quarn_cos::object::Object(static_cast<std::int64_t>(data.size())));
  return quarn_cos::object::Stream::from_raw(std::move(dict), quarn_cos::Buffer(data.begin(), data.end()));
}

bool needs_type3(std::string_view text) {
  for (char32_t c : utf8::decode_lossy(text)) {
    if (c == U'\t') continue;
    if (!quarn_fonts::win_ansi_byte(c)) return true;
  }
  return false;
}

std::expected<Type3Faces, EditError> type3_faces(std::string_view text, bool bold) {
  const std::u32string chars = utf8::decode_lossy(text);
  bool hebrew = false, points = false;
  for (char32_t c : chars) {
    hebrew = hebrew || is_hebrew(c);
    points = points || is_hebrew_point(c);
  }
  if (hebrew) {
    // No built-in face serves Hebrew.
    if (points)
      return std::unexpected(
          EditError("Hebrew points (niqqud) can't be written into a PDF yet; type the text without them"));
    return std::unexpected(EditError(
        "this text needs QUARN's Hebrew fallback font (Noto Sans Hebrew), which this build doesn't include (to "
        "build it in, set WEFT_FONTS_DIR to a weft-fonts checkout that has it)"));
  }
  Type3Faces out;
  // The order is the order of preference: type3_font takes the first face that draws the whole
  // text, so Inter comes up only when the document faces fall short.
  out.faces = quarn_fonts::weft::document_faces();
  out.faces.push_back(bold ? &quarn_fonts::weft::INTER_SEMIBOLD_FACE : &quarn_fonts::weft::INTER_REGULAR_FACE);
  return out;
}

// There are three outcomes: an error, an empty optional when the face merely lacks the character,
// and a drawn glyph. The first two are kept apart because an empty optional leaves room for
// another face.
std::expected<std::optional<Type3Glyph>, EditError> type3_glyph(const WeftFont& face, char32_t character) {
  if (face.program.empty()) return std::unexpected(japanese_face_missing());
  auto outline = quarn_fonts::script::glyph_in_face(face.program, character);
  if (!outline) {
    switch (outline.error()) {
      case quarn_fonts::script::GlyphError::InvalidGlyph:
        return std::optional<Type3Glyph>();
      case quarn_fonts::script::GlyphError::TooComplex:
        return std::unexpected(EditError("the " + std::string(face.family) + " fallback glyph U+" +
                                         code_point(character) + " is too complex"));
      case quarn_fonts::script::GlyphError::NoFace:
        return std::unexpected(japanese_face_missing());
    }
  }
  bool inked = false;
  for (const auto& contour : outline->contours) inked = inked || !contour.empty();
  double advance = outline->advance;
  double shift = 0;
  const double ink = outline->bounds[2] - outline->bounds[0];
  // The ink gets 0.05 on either side. With bounds from 0.08 to 0.58 and an advance of 0.68, the
  // ink is 0.5 wide, the advance becomes 0.6 and the shift -0.03, which puts the ink at 0.05 to
  // 0.55. A glyph without ink, or one at least as wide as its advance, keeps its own metrics.
  if (tightened(character) && inked && ink > 0 && advance > ink) {
    advance = ink + 0.1;
    shift = 0.05 - outline->bounds[0];
  }
  Type3Glyph glyph;
  // The adjusted advance goes into both the procedure and the glyph, from which the Widths entry
  // is made later; using the outline's advance in one of them would make the two disagree. The
  // code is filled in by type3_font.
  glyph.procedure = glyph_procedure(*outline, advance, shift);
  glyph.advance = advance;
  glyph.character = character;
  return std::optional<Type3Glyph>(std::move(glyph));
}

std::expected<Type3Fallback, EditError> type3_font(quarn_cos::document::Document& document,
                                                  quarn_cos::object::Dict& fonts, std::string_view text,
                                                  bool bold) {
  auto faces = type3_faces(text, bold);
  if (!faces) return std::unexpected(faces.error());
  // Each character is drawn into the font once however often it occurs, and the order of first
  // appearance decides its code.
  const std::u32string chars = unique_chars(text);
  if (chars.empty()) return std::unexpected(EditError("replacement text is empty"));
  if (faces->faces.empty()) return std::unexpected(no_fallback_font(text));

  std::vector<Type3Glyph> glyphs;
  const WeftFont* primary = faces->faces.front();
  if (!faces->hebrew) {
    // The first face that has every character; its glyphs are kept from the
    // probe so that each character is drawn once.
    bool covered = false;
    for (const WeftFont* face : faces->faces) {
      std::vector<Type3Glyph> drawn;
      drawn.reserve(chars.size());
      for (char32_t c : chars) {
        auto glyph = type3_glyph(*face, c);
        // While probing, an error and a missing glyph both just rule out this face, and the glyphs
        // drawn so far are thrown away with it.
        if (!glyph || !*glyph) break;
        drawn.push_back(std::move(**glyph));
      }
      if (drawn.size() == chars.size()) {
        primary = face;
        glyphs = std::move(drawn);
        covered = true;
        break;
      }
    }
    // primary is still the first face here. Drawing with it again finds the first character that
    // fails, so that the message can name it.
    if (!covered) {
      for (char32_t c : chars) {
        auto glyph = type3_glyph(*primary, c);
        if (!glyph) return std::unexpected(glyph.error());
        if (!*glyph) return std::unexpected(no_glyph_for(*primary, c));
        glyphs.push_back(std::move(**glyph));
      }
    }
  } else {
    // Here each character takes the first face that has it, so one text can mix faces. A missing
    // glyph moves on to the next face, but an error ends the whole call.
    for (char32_t c : chars) {
      std::optional<Type3Glyph> found;
      for (const WeftFont* face : faces->faces) {
        auto glyph = type3_glyph(*face, c);
        if (!glyph) return std::unexpected(glyph.error());
        if (*glyph) {
          found = std::move(**glyph);
          break;
        }
      }
      if (!found) return std::unexpected(no_glyph_for(*primary, c));
      glyphs.push_back(std::move(*found));
    }
  }
  // Codes run from 1 to kGlyphsPerFont and then start again for the next font, so code 0 is never
  // given out.
  for (std::size_t i = 0; i < glyphs.size(); ++i)
    glyphs[i].code = static_cast<std::uint8_t>(i % kGlyphsPerFont + 1);
  return write_type3_glyphs(document, fonts, *primary, faces->hebrew, glyphs, kGlyphsPerFont);
}

Type3Fallback write_type3_glyphs(quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts,
                                 const WeftFont& face, bool hebrew, const std::vector<Type3Glyph>& glyphs,
                                 std::size_t per_font) {
  using quarn_cos::object::Array;
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  using quarn_cos::object::PdfString;

  // A group of zero would keep the loop below from advancing, and one above kGlyphsPerFont would
  // exceed what a single font is meant to hold.
  const std::size_t group = std::clamp<std::size_t>(per_font, 1, kGlyphsPerFont);
  Type3Fallback out;
  out.family = std::string(face.family);
  std::string_view display = "TQJapanese", base = "TQJp";
  if (hebrew) {
    display = "TQHebrew";
    base = "TQHe";
  } else if (face.family == "Inter") {
    display = "TQLatin";
    base = "TQLat";
  }
  std::string font_name = std::string(face.family) + "-" + std::string(face.style);
  std::erase(font_name, ' ');

  // Each pass writes one font. With five glyphs in groups of two, the fonts hold two, two and one
  // glyphs, and the third glyph gets font 1, code 1. k has to match the position in out.fonts,
  // because type3_encode looks the font up by it.
  for (std::size_t start = 0, k = 0; start < glyphs.size(); start += group, ++k) {
    const std::size_t count = std::min(group, glyphs.size() - start);
    Dict procs;
    Array differences{Object(1)};
    Array widths;
    std::vector<std::pair<std::uint8_t, std::string>> unicode;
    for (std::size_t j = 0; j < count; ++j) {
      const Type3Glyph& glyph = glyphs[start + j];
      // Codes follow the glyph's place in its font, so FirstChar, LastChar,
      // Differences and Widths always agree with them.
      const auto code = static_cast<std::uint8_t>(j + 1);
      out.codes[glyph.character] = {k, code};
      out.advances.emplace_back(glyph.character, glyph.advance);
      std::string name = "g";
      name += hex2(code);  // not "g" + ...: g++ 12 warns falsely about that at -O2
      // PDF streams have to be indirect objects, so each procedure is added to the document and
      // CharProcs holds the reference.
      procs.set(name, Object(document.add(Object(plain_stream(glyph.procedure)))));
      differences.push_back(Object::name(name));
      widths.push_back(Object::real(std::round(glyph.advance * 1000)));
      unicode.emplace_back(code, unicode_hex(glyph.character));
    }
    const auto to_unicode = document.add(Object(plain_stream(one_byte_to_unicode(unicode))));

    Dict descriptor;
    descriptor.set("Type", Object::name("FontDescriptor"));
    descriptor.set("FontName", Object::name(font_name));
    descriptor.set("FontFamily", Object(PdfString{std::string(face.family), false}));
    // In the PDF flags 4 means symbolic, and 6 adds the serif bit for a Mincho family.
    descriptor.set("Flags", Object(face.family.find("Mincho") != std::string_view::npos ? 6 : 4));
    descriptor.set("ItalicAngle", Object(0));
    const auto descriptor_ref = document.add(Object(std::move(descriptor)));

    Dict encoding;
    encoding.set("Type", Object::name("Encoding"));
    encoding.set("Differences", Object(std::move(differences)));

    Dict font;
    font.set("Type", Object::name("Font"));
    font.set("Subtype", Object::name("Type3"));
    font.set("Name", Object::name(display));
    font.set("FontDescriptor", Object(descriptor_ref));
    font.set("FontBBox", Object(Array{Object(0), Object(-300), Object(1000), Object(1000)}));
    font.set("FontMatrix", Object(Array{Object::real(0.001), Object(0), Object(0), Object::real(0.001), Object(0),
                                        Object(0)}));
    font.set("FirstChar", Object(1));
    font.set("LastChar", Object(static_cast<std::int64_t>(count)));
    font.set("Widths", Object(std::move(widths)));
    font.set("Encoding", Object(std::move(encoding)));
    font.set("CharProcs", Object(std::move(procs)));
    font.set("ToUnicode", Object(to_unicode));

    // The new font is set before the next pass asks for a name, so further fonts become TQLat1,
    // TQLat2 and so on instead of replacing the first.
    std::string resource = free_name(fonts, base);
    fonts.set(resource, Object(std::move(font)));
    out.fonts.push_back(std::move(resource));
  }
  return out;
}

std::optional<std::vector<Type3Run>> type3_encode(const Type3Fallback& fallback, std::string_view text) {
  std::vector<Type3Run> runs;
  std::optional<std::size_t> current;
  // The runs follow the text and split wherever the font changes: if a and b are in font 0 and c
  // in font 1, "abca" gives the three runs ab, c and a. One character without a code makes the
  // whole result nullopt, while an empty text gives an empty list.
  for (char32_t c : utf8::decode_lossy(text)) {
    auto found = fallback.codes.find(c);
    if (found == fallback.codes.end()) return std::nullopt;
    const auto [index, code] = found->second;
    if (index >= fallback.fonts.size()) return std::nullopt;
    if (current != index) {
      runs.push_back(Type3Run{fallback.fonts[index], {}});
      current = index;
    }
    runs.back().codes.push_back(code);
  }
  return runs;
}

EditError no_glyph_for(const WeftFont& face, char32_t character) {
  if (is_japanese(character) && quarn_fonts::weft::document_faces().empty()) return japanese_face_missing();
  return EditError("the " + std::string(face.family) + " fallback font has no glyph for " + utf8::encode(character) +
                   " (U+" + code_point(character) + "), and no fallback face covers the text; " +
                   std::string(kReleaseHint));
}

EditError no_fallback_font(std::string_view text) {
  // Japanese anywhere in the text decides the message first. Otherwise the first character that is
  // neither white space nor in WinAnsi is named, and a text without one, such as an empty text,
  // falls through to the last line.
  const std::u32string chars = utf8::decode_lossy(text);
  for (char32_t c : chars)
    if (is_japanese(c)) return japanese_face_missing();
  for (char32_t c : chars) {
    if (is_white(c) || quarn_fonts::win_ansi_byte(c)) continue;
    return EditError("the paragraph's font has no glyph for " + utf8::encode(c) + " (U+" + code_point(c) +
                     ") and this build has no fallback font for it; " + std::string(kReleaseHint));
  }
  return japanese_face_missing();
}

std::string unicode_hex(char32_t character) {
  // Maps to Unicode hold UTF-16, so a character above U+FFFF comes out as a surrogate pair.
  return quarn_platform::utf16::to_hex(utf8::encode(character));
}

std::string pdf_num(double number) {
  // A PDF number is never nan or inf; such a value can only come from a
  // broken outline, and 0 keeps the procedure readable.
  if (!std::isfinite(number)) return "0";
  if (std::trunc(number) == number) return quarn_platform::numbers::format_fixed(number, 0);
  // Four decimals are kept and the trailing zeros cut: 12.5000 becomes 12.5, and 0.00001 becomes
  // 0.0000 and ends as 0. The point stops the cutting before it reaches the digits left of it.
  std::string text = quarn_platform::numbers::format_fixed(number, 4);
  while (!text.empty() && text.back() == '0') text.pop_back();
  if (!text.empty() && text.back() == '.') text.pop_back();
  return text;
}

// The name is not reserved: until the caller sets an entry under it, another call gives the same
// one.
std::string unique_font_name(const quarn_cos::object::Dict& fonts) { return free_name(fonts, "TQOcr"); }

}  // namespace quarn_edit::text::fallback
