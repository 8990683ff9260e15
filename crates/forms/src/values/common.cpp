/*
 * Reads or edits the dictionary behind one reference and turns the document's errors into
 * FormError, so that value operations can pass them straight on.
 */
#include "common.hpp"

#include <cmath>

#include "quarn_forms/read.hpp"

namespace quarn_forms::values::detail {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;


std::expected<Dict, FormError> dict_at(const Document& document, ObjRef ref) {
  auto held = document.get(ref);
  // Returned as a copy, so changes to it need a separate store, unlike those made through update.
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(ref)));
}

std::expected<void, FormError> update(Document& document, ObjRef ref, const std::function<void(Dict&)>& edit) {
  auto r = document.update_dict(ref.num, ref.generation, edit);
  if (!r) return std::unexpected(FormError::cos(r.error()));
  return {};
}

}  // namespace quarn_forms::values::detail
