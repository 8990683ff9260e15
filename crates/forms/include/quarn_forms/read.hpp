#pragma once
// Reading the field tree of a document's interactive form.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::read {

struct Enumeration {
  std::vector<Field> fields;
  // Fields found on page annotations but missing from /Fields.
  std::size_t omitted = 0;
};

// A document without a form answers an empty list.
std::expected<Enumeration, FormError> enumerate(const quarn_cos::document::Document& document);

// A copy of the catalog's /AcroForm dictionary.
std::optional<quarn_cos::object::Dict> acroform(const quarn_cos::document::Document& document);

// Script streams decoded during one read share this many bytes, so a hostile
// form cannot make a read decode without end.
inline constexpr std::uint64_t kScriptAllowance = 64ull << 20;
quarn_cos::budget::DecodeBudget script_allowance();

// The JavaScript of an action dictionary (/JS as a text string, or a stream
// decoded under the allowance and read as UTF-8).
std::optional<std::string> script(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Object& action,
                                  quarn_cos::budget::DecodeBudget& allowance);

// The standard actions of a field: its own /AA, or the /AA of its only widget.
af::Actions actions_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& field,
                       const std::vector<quarn_cos::object::ObjRef>& widgets,
                       quarn_cos::budget::DecodeBudget& allowance);

}  // namespace quarn_forms::read
