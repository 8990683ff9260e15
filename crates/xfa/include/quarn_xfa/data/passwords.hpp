#pragma once
// Values typed into password fields are kept out of written files: the
// datasets values that belong to XFA password fields and to AcroForm text
// fields with the password flag are found and set back to the field's
// default before a document is written.

#include <cstddef>
#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/want.hpp"
#include "quarn_xfa/error.hpp"

namespace quarn_xfa::data::passwords {

// The wanted values that would clear every password value in the datasets;
// empty when there is nothing to clear or the form cannot be read.
std::vector<values::Want> password_dataset_wants(const quarn_cos::document::Document& document);
bool has_password_values(const quarn_cos::document::Document& document);
// The number of values cleared.
std::expected<std::size_t, XfaError> clear_password_values(quarn_cos::document::Document& document);

}  // namespace quarn_xfa::data::passwords
