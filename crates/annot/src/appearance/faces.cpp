// Annotation text the standard fonts cannot draw, text-box appearances
// drawn with an embedded face, and the measure of text drawn either way.

#include <algorithm>
#include <string>
#include <vector>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::appearance {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;

namespace {

// An absent or non-string entry gives nothing, which callers can tell apart from an empty string.
std::optional<std::string> text_of(const Dict& annotation, std::string_view key) {
  const Object* value = annotation.get(key);
  const auto* s = value ? value->as_string() : nullptr;
  if (!s) return std::nullopt;
  return s->to_text();
}

// Takes an optional so that the result of a lookup can be passed straight in: no text and text
// that is fully drawable both come back as nothing to report.
std::optional<UndrawableText> first_in(std::optional<std::string> text, std::string_view place) {
  if (!text) return std::nullopt;
  auto ch = quarn_fonts::first_undrawable(*text);
  if (!ch) return std::nullopt;
  return UndrawableText{place, *ch};
}

// Whether the text-box appearance draws the text in the built-in face:
// some character other than a line break or tab lies outside WinAnsi, and
// the face has every character.
bool drawn_in_face(std::string_view text) {
  // One character outside WinAnsi is enough to decide, so the scan stops at the first.
  bool outside = false;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(text)) {
    if (ch == '\t' || ch == '\n' || ch == '\r') continue;
    if (!quarn_fonts::win_ansi_byte(ch)) {
      outside = true;
      break;
    }
  }
  // The face is searched only when WinAnsi falls short, and then for the whole text. A single
  // missing character rules the face out, because a text box is drawn in one font throughout.
  return outside && !quarn_fonts::embedding::first_missing(quarn_fonts::weft::INTER_REGULAR_FACE.program, text);
}

}  // namespace

// Each glyph entry holds a code and an advance for size 1, so an advance of 0.6 at size 12 counts
// as 7.2. A character without an entry counts as zero wide, as it does in `width`. Lines may break
// at spaces and tabs.
std::vector<std::string> EmbeddedFace::wrap(std::string_view text, double size, double available) const {
  auto char_width = [this, size](char32_t c) {
    auto it = glyphs.find(c);
    return it == glyphs.end() ? 0.0 : it->second.second * size;
  };
  const quarn_fonts::WrapMeasure measure{[char_width](std::u32string_view word) {
                                           double width = 0;
                                           for (char32_t c : word) width += char_width(c);
                                           return width;
                                         },
                                         char_width, char_width(U' '),
                                         [](char32_t c) { return c == ' ' || c == '\t'; }};
  return quarn_fonts::wrap_measured(text, available, measure);
}

// Applies the same test as `build_with_embedded_face`, so text is measured with the font chosen
// for drawing it. On the early return `face_` stays empty, which `width` and `wrap` read as a
// request for Helvetica.
TextMeasure::TextMeasure(std::string_view text) {
  if (!drawn_in_face(text)) return;
  // The advances the embedding would record, taken from the face without
  // writing it anywhere.
  const auto program = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  EmbeddedFace face;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(text)) {
    // Repeated characters are measured once. Line breaks get no entry and so have no width.
    if (ch == '\r' || ch == '\n' || face.glyphs.contains(ch)) continue;
    const auto width = quarn_fonts::embedding::face_text_width(program, quarn_platform::utf8::encode(ch), 1);
    // The code is left at 0 because measuring uses only the advance. A face built this way must
    // not be used for drawing, since every character would be written as glyph 0. A failed or
    // negative width becomes 0.
    face.glyphs[ch] = {0, std::max(width.value_or(0), 0.0)};
  }
  face_ = std::move(face);
}

// With a face in use, `line` should come from the text given to the constructor, because other
// characters have no advance and add nothing.
double TextMeasure::width(std::string_view line, double size) const {
  return face_ ? face_->width(line, size) : quarn_fonts::helvetica_width(line, size);
}

std::vector<std::string> TextMeasure::wrap(std::string_view text, double size, double available) const {
  return face_ ? face_->wrap(text, size, available) : quarn_fonts::wrap(text, size, available);
}

// A plain sum of advances without kerning, so it agrees with the widths `wrap` used to choose the
// line breaks.
double EmbeddedFace::width(std::string_view text, double size) const {
  double sum = 0;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(text)) {
    if (auto it = glyphs.find(ch); it != glyphs.end()) sum += it->second.second * size;
  }
  return sum;
}

// Each subtype is checked on the one string its appearance draws. Nothing is reported for a
// subtype that is not listed or for an absent string.
std::optional<UndrawableText> undrawable_text(const Dict& annotation) {
  auto subtype = annotation.name("Subtype");
  if (!subtype) return std::nullopt;
  if (*subtype == "Stamp") {
    // Only a stamp carrying the private marker set to true is examined, and only its "By" line.
    const Object* own = annotation.get(private_keys::kStamp);
    if (!own || own->as_bool() != std::optional<bool>(true)) return std::nullopt;
    return first_in(text_of(annotation, quarn_cos::private_keys::kByLine), "the stamp's \"By\" line");
  }
  if (*subtype == "Redact")
    return first_in(text_of(annotation, "OverlayText"), "the redaction's overlay text");
  if (*subtype == "FreeText") return first_in(text_of(annotation, "Contents"), "the comment's text");
  // This must come before the plain Line case: a line with a measurement value is checked for that
  // label, and its caption is not looked at.
  if (*subtype == "Polygon" || *subtype == "PolyLine" ||
      (*subtype == "Line" && annotation.contains(private_keys::kMeasureValue))) {
    return first_in(text_of(annotation, private_keys::kMeasureValue), "the measurement label");
  }
  if (*subtype == "Line") return first_in(symbols::line_caption(annotation), "the line's caption");
  return std::nullopt;
}

// Every test that can turn the annotation down without the document comes before `embed_for_text`,
// the only step here that is handed the document.
std::optional<Stream> build_with_embedded_face(quarn_cos::document::Document& document,
                                               const Dict& annotation) {
  auto cx = appearance_context(annotation);
  if (!cx || cx->subtype != "FreeText") return std::nullopt;
  auto text = text_of(annotation, "Contents");
  if (!text) return std::nullopt;
  // Text the standard fonts can show is drawn by the plain text-box path,
  // and so is text the face lacks a character of.
  if (!drawn_in_face(*text)) return std::nullopt;
  const auto program = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  EmbeddedFace face;
  auto embedded = quarn_fonts::embedding::embed_for_text(document, face.fonts, program, *text);
  if (!embedded) return std::nullopt;
  // The drawer writes this name as the font operand and installs `face.fonts` as the /Font
  // resources, so the name has to be a key in that dictionary.
  face.name = std::move(embedded->resource);
  face.glyphs = std::move(embedded->codes);
  // `face` is a local, which is enough because the drawer copies the font dictionary into the
  // stream it returns.
  return draw_free_text_with(*cx, AppearanceDrawing::make(*cx), &face);
}

}  // namespace quarn_annot::appearance
