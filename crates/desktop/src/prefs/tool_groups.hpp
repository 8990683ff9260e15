#pragma once
// The tool catalogue's group identifiers, for checking pinned tools while
// the desktop library does not link the engine; the application passes the
// catalogue's own lookup through Services::is_tool_group once it does.

#include <array>
#include <string_view>

namespace quarn_desktop::prefs {

inline constexpr std::array<std::string_view, 21> kToolGroupIds = {
    "export",  "fill_sign", "edit",        "create",   "combine",          "organize", "comment",
    "scan",    "redact",    "compress",    "form",     "stamp",            "certificate",
    "print_production", "measure", "compare", "actions", "accessibility", "standards", "search_index",
    "javascript"};

}  // namespace quarn_desktop::prefs
