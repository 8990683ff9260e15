#pragma once
// File names the workflows give what they write.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_engine/text_fonts.hpp"

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::workflows::files {

// The file name an attachment is opened or saved under.
std::string attachment_file_name(std::string_view name);

// The installed font files, found once per process on a background thread
// ("quarn-fonts") started by the first call; none while that runs. The
// context is asked to repaint when the answer is ready.
std::optional<std::vector<quarn_engine::text_fonts::FontFile>> installed_font_files(weft_ui::tk::Context& ctx);

}  // namespace quarn_desktop::workflows::files
