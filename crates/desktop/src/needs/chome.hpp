#pragma once
// Functions of modules being built alongside the home screen.

#include <chrono>
#include <cstdint>
#include <string>

namespace quarn_desktop::panels {
// "{n} byte" / "{n} bytes" in the current UI language.
std::string byte_count(std::uint64_t n);
}  // namespace quarn_desktop::panels

namespace quarn_desktop::workflows::combine_ui::parts {
// A short age relative to now: "just now", "{n} min ago", "{n} h ago",
// "yesterday", "{n} days ago".
std::string ago(std::chrono::system_clock::time_point modified);
}  // namespace quarn_desktop::workflows::combine_ui::parts
