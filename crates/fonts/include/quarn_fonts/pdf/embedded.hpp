#pragma once
// The font program a PDF font embeds, in a form the shaper and outline
// reader can use: TrueType or OpenType with a Unicode character map.

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_fonts::pdf {

// Decodes within the caller's budget, which several fonts may share.
std::optional<std::vector<std::uint8_t>> embedded_sfnt_within(const quarn_cos::document::Document& doc,
                                                              const quarn_cos::object::Dict& font,
                                                              quarn_cos::budget::DecodeBudget& budget);
// The same with a budget of 32 MiB of its own.
std::optional<std::vector<std::uint8_t>> embedded_sfnt(const quarn_cos::document::Document& doc,
                                                       const quarn_cos::object::Dict& font);

}  // namespace quarn_fonts::pdf
