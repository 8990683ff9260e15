#pragma once
// What the tool families share: the handler table they add to, and small
// helpers every handler uses. Each family lives in its own tools_<family>.cpp
// and adds its tools in one `add_<family>` function, called by handlers.cpp.
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>

#include "quarn_automation/dispatch.hpp"

namespace quarn_automation::families {

using Table = std::map<std::string, dispatch::Handler, std::less<>>;

// One JSON part.
dispatch::Output one(nlohmann::json value);
// A path as the summary shows it: text with invalid UTF-8 replaced.
std::string path_text(const std::filesystem::path& path);

void add_marks(Table& t);

}  // namespace quarn_automation::families
