#include "common.hpp"

#include <cmath>

#include "quarn_forms/read.hpp"

namespace quarn_forms::values::detail {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;

std::vector<Field> read_fields(const Document& document) { return read::fields(document); }

std::expected<Dict, FormError> dict_at(const Document& document, ObjRef ref) {
  auto held = document.get(ref);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(ref)));
}

std::expected<void, FormError> update(Document& document, ObjRef ref, const std::function<void(Dict&)>& edit) {
  auto r = document.update_dict(ref.num, ref.generation, edit);
  if (!r) return std::unexpected(FormError::cos(r.error()));
  return {};
}

std::optional<std::int64_t> whole_number(const Object& object) {
  if (auto i = object.as_int()) return i;
  if (object.kind() != Object::Kind::Real) return std::nullopt;
  const double d = *object.as_f64();
  if (!std::isfinite(d) || d != std::floor(d)) return std::nullopt;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return static_cast<std::int64_t>(d);
}

}  // namespace quarn_forms::values::detail
