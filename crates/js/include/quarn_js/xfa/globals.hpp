#pragma once
// What XFA scripts of both languages read about the viewer they run in:
// fixed texts that forms written for other viewers test for.

#include <string_view>

namespace quarn_js::xfa::globals {

inline constexpr std::string_view kHostName = "Quarn";
inline constexpr std::string_view kAppType = "Exchange-Pro";
inline constexpr std::string_view kHostVersion = "11";
inline constexpr std::string_view kVariation = "Full";
inline constexpr std::string_view kHostLanguage = "en";
inline constexpr std::string_view kPlatform = "WIN";

}  // namespace quarn_js::xfa::globals
