#pragma once
// The interface's font set: the four faces built into the program (Inter
// Regular, Medium and SemiBold, JetBrains Mono) in the toolkit's families,
// with the named families "medium" and "semibold" for emphasised labels and
// headings, and the installed fonts of the scripts those faces lack appended
// as fallbacks.

#include <cstdint>
#include <map>
#include <span>
#include <string>

#include "weft_ui/tk/fonts.hpp"

namespace quarn_desktop::theme {

namespace tk = weft_ui::tk;

// Which Chinese the general fallback should prefer.
enum class ChineseVariant : std::uint8_t { None = 0, Simplified = 1, Traditional = 2 };

// The variant the interface language asks for ("zh-hans", "zh-hant").
ChineseVariant chinese_variant_of(std::string_view language_code);

// Puts shared, read-only font data under `name`, replacing an earlier entry.
void font_definitions_for_platform(std::map<std::string, tk::FontData>& font_data, const std::string& name,
                                   std::span<const std::uint8_t> bytes);

// The toolkit's definitions with the built-in faces in front of its own:
// proportional "Inter", D; monospace "JetBrainsMono", "Inter", D;
// "medium" "Inter-Medium", proportional; "semibold" "Inter-SemiBold",
// proportional. No installed fallbacks.
tk::FontDefinitions font_definitions_for();

// font_definitions_for with every installed fallback that was found
// ("system-…") appended to every family, the general one last. None when
// QUARN_SYSTEM_FONTS is "0".
tk::FontDefinitions installed_font_definitions(ChineseVariant variant);

}  // namespace quarn_desktop::theme
