#pragma once
// Font choices as the text format panel and the font picker list them.

#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/text_fonts.hpp"

namespace quarn_desktop::panels::format_text_ui {

// The families with their font files, ordered by lower-cased family name,
// then by the exact family name.
std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files);

}  // namespace quarn_desktop::panels::format_text_ui
