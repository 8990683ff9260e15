#pragma once
// The PDF/A conformance levels this system checks and produces.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_preflight {

enum class Level : std::uint8_t { A2b, A3b };

// The ISO 19005 part: 2 or 3.
inline int part(Level level) { return 2 + static_cast<int>(level); }
inline char part_digit(Level level) { return static_cast<char>('0' + part(level)); }
// "PDF/A-2b" or "PDF/A-3b".
std::string name(Level level);
// A level as users write it: ASCII capitals made small, spaces, hyphens and
// slashes removed, then "2b", "a2b" or "pdfa2b" (and the same for 3b).
std::optional<Level> level_from_id(std::string_view id);

}  // namespace quarn_preflight
