#pragma once
// Small steps the value operations share.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/field_value.hpp"
#include "../text.hpp"

namespace quarn_forms::values::detail {

inline constexpr std::uint32_t kFlagNoToggleToOff = 0x4000;
inline constexpr std::uint32_t kFlagEdit = 0x40000;
inline constexpr std::uint32_t kFlagMultiSelect = 0x200000;


// A copy of the dictionary (or stream dictionary) at `ref`; the
// not-a-dictionary error otherwise.
std::expected<quarn_cos::object::Dict, FormError> dict_at(const quarn_cos::document::Document& document,
                                                          quarn_cos::object::ObjRef ref);

// Changes the dictionary at `ref` and stores it under its own number.
std::expected<void, FormError> update(quarn_cos::document::Document& document, quarn_cos::object::ObjRef ref,
                                      const std::function<void(quarn_cos::object::Dict&)>& edit);

// Taking apart field values.
inline const std::string* as_text(const FieldValue& value) {
  const auto* t = std::get_if<FieldValue::Text>(&value.value);
  return t ? &t->text : nullptr;
}
inline std::optional<bool> as_check(const FieldValue& value) {
  const auto* c = std::get_if<FieldValue::Check>(&value.value);
  return c ? std::optional<bool>(c->on) : std::nullopt;
}
inline const std::optional<std::string>* as_radio(const FieldValue& value) {
  const auto* r = std::get_if<FieldValue::Radio>(&value.value);
  return r ? &r->option : nullptr;
}
inline const std::vector<std::string>* as_choice(const FieldValue& value) {
  const auto* c = std::get_if<FieldValue::Choice>(&value.value);
  return c ? &c->options : nullptr;
}

using quarn_forms::detail::whole_number;

}  // namespace quarn_forms::values::detail
