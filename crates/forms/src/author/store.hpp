#pragma once
// Reading and storing the dictionaries the authoring code changes.

#include <expected>
#include <optional>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::author::store {

// A copy of the object's dictionary (a stream's dictionary for a stream).
inline std::optional<quarn_cos::object::Dict> dict_of(const quarn_cos::document::Document& document,
                                                      quarn_cos::object::ObjRef ref) {
  auto held = document.get(ref);
  if (const auto* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// The elements of an array value, one reference followed; empty otherwise.
inline quarn_cos::object::Array resolved_array(const quarn_cos::document::Document& document,
                                               const quarn_cos::object::Object* value) {
  if (!value) return {};
  auto held = document.resolve(*value);
  if (const auto* a = held->as_array()) return *a;
  return {};
}

// Stores `dict` in place of the object's dictionary under a reference the
// document knows, keeping a stream's data; an object without a dictionary
// is replaced by `dict`.
inline std::expected<void, FormError> store_dict(quarn_cos::document::Document& document,
                                                 quarn_cos::object::ObjRef ref, quarn_cos::object::Dict dict) {
  auto held = document.get(ref);
  quarn_cos::object::Object copy = *held;
  if (auto* own = copy.dict_or_stream_dict_mut())
    *own = std::move(dict);
  else
    copy = quarn_cos::object::Object(std::move(dict));
  if (auto r = document.set_existing(ref.num, ref.generation, std::move(copy)); !r)
    return std::unexpected(FormError::cos(r.error()));
  return {};
}

}  // namespace quarn_forms::author::store
