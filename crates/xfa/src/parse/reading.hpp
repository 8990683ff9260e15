#pragma once
// What the template readers share beyond the public helpers.

#include <optional>
#include <string_view>

#include "quarn_xfa/parse.hpp"

namespace quarn_xfa::parse::detail {

inline std::optional<std::string_view> attr(const Element& element, std::string_view name) {
  if (const std::string* value = element.attribute(name)) return std::string_view(*value);
  return std::nullopt;
}

// "invisible", "hidden", "inactive" after trimming; anything else is visible.
model::Presence presence_of(std::optional<std::string_view> value);

// The trimmed text of `element`'s child path, none when absent or empty.
std::optional<std::string> trimmed_text(const Element* element);

}  // namespace quarn_xfa::parse::detail
