#include "quarn_desktop/panels/format_text_ui.hpp"

#include <cctype>
#include <map>

namespace quarn_desktop::panels::format_text_ui {

std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files) {
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::map<std::pair<std::string, std::string>, std::vector<quarn_engine::text_fonts::FontFile>> groups;
  for (const auto& f : files) groups[{lower(f.family), f.family}].push_back(f);
  std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> out;
  for (auto& [key, list] : groups) out.emplace_back(key.second, std::move(list));
  return out;
}

}  // namespace quarn_desktop::panels::format_text_ui
