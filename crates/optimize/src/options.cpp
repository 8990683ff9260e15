/*
 * Turns a compatibility name given as text into its Compatibility value, or none if unknown.
 */
#include "quarn_optimize/options.hpp"

#include "quarn_platform/ascii.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_optimize {

std::optional<Compatibility> compatibility_from_name(std::string_view name) {
  std::string_view text = quarn_platform::utf8::trim_white_space(name);
  // The prefix may be in any letter case, but the version after it must match compatibility_name
  // exactly.
  if (text.size() >= 4 && quarn_platform::ascii::equal_fold(text.substr(0, 4), "pdf ")) text.remove_prefix(4);
  if (quarn_platform::ascii::equal_fold(text, "retain")) return Compatibility::Retain;
  for (auto c : {Compatibility::V1_4, Compatibility::V1_5, Compatibility::V1_6, Compatibility::V1_7,
                 Compatibility::V2_0}) {
    if (compatibility_name(c) == text) return c;
  }
  return std::nullopt;
}

}  // namespace quarn_optimize
