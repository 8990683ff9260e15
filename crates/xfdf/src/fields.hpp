#pragma once
// The fields a data export writes, shared by every writer.

#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_xfdf/data.hpp"

namespace quarn_xfdf {

// The form's fields in reading order, without push buttons and signatures.
std::expected<std::vector<quarn_forms::Field>, DataError> read_fields(const quarn_cos::document::Document& document);
// As read_fields, for the writers that cannot fail: a form that cannot be
// read gives none.
std::vector<quarn_forms::Field> data_fields(const quarn_cos::document::Document& document);
// One pair per data field: "Off" alone for an unset check box or radio
// button, otherwise its export values.
std::vector<ValuePair> field_pairs(const quarn_cos::document::Document& document);
std::vector<ValuePair> field_pairs(const quarn_cos::document::Document& document,
                                   const std::vector<quarn_forms::Field>& fields);

}  // namespace quarn_xfdf
