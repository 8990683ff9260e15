/*
 * Reads PDF values leniently, turning what is missing or mistyped into an empty result or a zero,
 * and stores a single character in a dictionary as a text string.
 */
#include "quarn_fonts/pdf/values.hpp"

#include "quarn_fonts/undrawn.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_fonts {

namespace private_keys = quarn_cos::private_keys;

namespace pdf {

// One number comes out per element, so positions survive bad entries: [1 /X 2.5] gives 1, 0, 2.5.
std::vector<double> nums(const quarn_cos::document::Document& doc, const quarn_cos::object::Object* object) {
  std::vector<double> out;
  if (!object) return out;
  auto resolved = doc.resolve(*object);
  const auto* array = resolved->as_array();
  if (!array) return out;
  out.reserve(array->size());
  for (const auto& element : *array) {
    auto value = doc.resolve(element);
    const auto kind = value->kind();
    out.push_back(kind == quarn_cos::object::Object::Kind::Integer || kind == quarn_cos::object::Object::Kind::Real
                      ? value->as_f64().value_or(0)
                      : 0);
  }
  return out;
}

// Returns a copy, so the caller's dictionary doesn't depend on the resolved object.
std::optional<quarn_cos::object::Dict> dict(const quarn_cos::document::Document& doc,
                                            const quarn_cos::object::Object* object) {
  if (!object) return std::nullopt;
  auto resolved = doc.resolve(*object);
  if (const auto* d = resolved->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

}  // namespace pdf

// There is no document here to resolve with, so the entry must be a direct string; characters
// after the first are ignored.
std::optional<char32_t> undrawn_mark(const quarn_cos::object::Dict& dict) {
  const auto* value = dict.get(private_keys::kUndrawn);
  if (!value || !value->as_string()) return std::nullopt;
  auto chars = pdf::decode_utf8(value->as_string()->to_text());
  if (chars.empty()) return std::nullopt;
  return chars.front();
}

// Passing no character deletes the key, which undrawn_mark then reads back as no mark.
void set_undrawn_mark(quarn_cos::object::Dict& dict, std::optional<char32_t> ch) {
  if (!ch) {
    dict.remove(private_keys::kUndrawn);
    return;
  }
  std::string text;
  pdf::append_utf8(text, *ch);
  dict.set(std::string(private_keys::kUndrawn), quarn_cos::object::Object(quarn_cos::object::PdfString::text(text)));
}

}  // namespace quarn_fonts
