// Stand-ins until the file workflows and the format panel are built.

#include <algorithm>
#include <cctype>
#include <map>

#include "dservices.hpp"

namespace quarn_desktop::workflows::files {
// None reads as discovery still running, so a caller has to cope with having no list yet.
std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(weft_ui::tk::Context&) {
  return std::nullopt;
}
}  // namespace quarn_desktop::workflows::files

namespace quarn_desktop::panels::format_text_ui {
std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files) {
  auto lower = [](std::string s) {
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  // The key pairs the lower-cased name with the exact one, so the map's own order is the promised
  // order. "Arial" and "arial" stay separate groups, next to each other, with "Arial" first.
  std::map<std::pair<std::string, std::string>, std::vector<quarn_engine::text_fonts::FontFile>> groups;
  for (const auto& f : files) groups[{lower(f.family), f.family}].push_back(f);
  std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> out;
  for (auto& [key, list] : groups) out.emplace_back(key.second, std::move(list));
  return out;
}
}  // namespace quarn_desktop::panels::format_text_ui
