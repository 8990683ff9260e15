#pragma once
// Recognising the program's own Type 3 fallback fonts and comparing base
// font names while ignoring subset tags.

#include <string_view>

#include "quarn_cos/object.hpp"

namespace quarn_edit::text::fallback {

// A Type 3 font named TQLatin, TQHebrew or TQJapanese.
bool is_type3_fallback(const quarn_cos::object::Dict& font);

// Both names, with a subset tag ("ABCDEF+") removed, are equal and not empty.
bool same_base_font(std::string_view a, std::string_view b);

}  // namespace quarn_edit::text::fallback
