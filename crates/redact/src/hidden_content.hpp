#pragma once
// Counting what page content draws that a reader cannot see: glyphs in the
// invisible rendering modes or wholly outside the crop box, and content of
// optional-content groups that are off by default.

#include <cstdint>
#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::sanitize {

// Never changes the document. A page whose content can't be read within its
// budget counts 1.
std::expected<std::uint64_t, RedactError> count_hidden_content(const quarn_cos::document::Document& document,
                                                               bool text, bool layers);

}  // namespace quarn_redact::sanitize
