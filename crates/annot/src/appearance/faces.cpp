// Annotation text the standard fonts cannot draw, and text-box appearances
// drawn with an embedded face.

#include <string>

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

std::optional<std::string> text_of(const Dict& annotation, std::string_view key) {
  const Object* value = annotation.get(key);
  const auto* s = value ? value->as_string() : nullptr;
  if (!s) return std::nullopt;
  return s->to_text();
}

std::optional<UndrawableText> first_in(std::optional<std::string> text, std::string_view place) {
  if (!text) return std::nullopt;
  auto ch = quarn_fonts::first_undrawable(*text);
  if (!ch) return std::nullopt;
  return UndrawableText{place, *ch};
}

}  // namespace

double EmbeddedFace::width(std::string_view text, double size) const {
  double sum = 0;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(text)) {
    if (auto it = glyphs.find(ch); it != glyphs.end()) sum += it->second.second * size;
  }
  return sum;
}

std::optional<UndrawableText> undrawable_text(const Dict& annotation) {
  auto subtype = annotation.name("Subtype");
  if (!subtype) return std::nullopt;
  if (*subtype == "Stamp") {
    const Object* own = annotation.get(private_keys::kStamp);
    if (!own || own->as_bool() != std::optional<bool>(true)) return std::nullopt;
    return first_in(text_of(annotation, quarn_cos::private_keys::kByLine), "the stamp's \"By\" line");
  }
  if (*subtype == "Redact")
    return first_in(text_of(annotation, "OverlayText"), "the redaction's overlay text");
  if (*subtype == "FreeText") return first_in(text_of(annotation, "Contents"), "the comment's text");
  if (*subtype == "Polygon" || *subtype == "PolyLine" ||
      (*subtype == "Line" && annotation.contains(private_keys::kMeasureValue))) {
    return first_in(text_of(annotation, private_keys::kMeasureValue), "the measurement label");
  }
  if (*subtype == "Line") return first_in(symbols::line_caption(annotation), "the line's caption");
  return std::nullopt;
}

std::optional<Stream> build_with_embedded_face(quarn_cos::document::Document& document,
                                               const Dict& annotation) {
  auto cx = appearance_context(annotation);
  if (!cx || cx->subtype != "FreeText") return std::nullopt;
  auto text = text_of(annotation, "Contents");
  if (!text) return std::nullopt;
  bool outside = false;
  for (char32_t ch : quarn_platform::utf8::decode_lossy(*text)) {
    if (ch == '\t' || ch == '\n' || ch == '\r') continue;
    if (!quarn_fonts::win_ansi_byte(ch)) {
      outside = true;
      break;
    }
  }
  // Text the standard fonts can show is drawn by the plain text-box path.
  if (!outside) return std::nullopt;
  const auto program = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  if (quarn_fonts::embedding::first_missing(program, *text)) return std::nullopt;
  EmbeddedFace face;
  auto embedded = quarn_fonts::embedding::embed_for_text(document, face.fonts, program, *text);
  if (!embedded) return std::nullopt;
  face.name = std::move(embedded->resource);
  face.glyphs = std::move(embedded->codes);
  return draw_free_text_with(*cx, AppearanceDrawing::make(*cx), &face);
}

}  // namespace quarn_annot::appearance
