#pragma once
// Operations of modules not built yet that the font picker calls, with the
// signatures their owners give them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/text_fonts.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::workflows::files {
// The installed font files once the background discovery has finished;
// none while it runs.
std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(
    weft_ui::tk::Context& ctx);
}  // namespace quarn_desktop::workflows::files

namespace quarn_desktop::panels::format_text_ui {
// The families with their font files, ordered by lower-cased family name,
// then by the exact family name.
std::vector<std::pair<std::string, std::vector<quarn_engine::text_fonts::FontFile>>> grouped_by_family(
    const std::vector<quarn_engine::text_fonts::FontFile>& files);
}  // namespace quarn_desktop::panels::format_text_ui
