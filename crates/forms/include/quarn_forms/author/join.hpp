#pragma once
// Making one radio group of two: the buttons of one move under the other.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::join {

// Moves every button of `source` under `target`, switched off, renaming the
// on states that clash with the target's; `source` leaves the form and its
// calculation order. Both are radio groups without /Opt, with buttons.
std::expected<void, FormError> join_radio_group(quarn_cos::document::Document& document, const Field& source,
                                                const Field& target);

}  // namespace quarn_forms::author::join
