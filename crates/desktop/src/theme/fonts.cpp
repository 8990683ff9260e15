/*
 * Builds the toolkit's font definitions from the built-in Inter and JetBrains Mono faces, then
 * adds the system's fonts as fallbacks unless the environment turns them off. font_definitions_for
 * registers the faces and orders the families; installed_font_definitions starts from its result.
 */
#include "quarn_desktop/theme/fonts.hpp"

#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "quarn_desktop/platform/system_fonts.hpp"
#include "ui_face_data.hpp"

namespace quarn_desktop::theme {

namespace {

const tk::FontFamily& medium_family() {
  static const tk::FontFamily f = tk::FontFamily::named("medium");
  return f;
}
const tk::FontFamily& semibold_family() {
  static const tk::FontFamily f = tk::FontFamily::named("semibold");
  return f;
}

// Inserts name at position at, or at the end when the list is shorter, so an empty list is
// accepted as well. What stood there moves back by one.
void put_front(std::vector<std::string>& list, const std::string& name, std::size_t at = 0) {
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(at, list.size())), name);
}

}  // namespace

// Only these exact lower-case codes are recognised; "zh" or "zh-Hans" gives None.
ChineseVariant chinese_variant_of(std::string_view code) {
  if (code == "zh-hans") return ChineseVariant::Simplified;
  if (code == "zh-hant") return ChineseVariant::Traditional;
  return ChineseVariant::None;
}

// A face already registered under the same name is replaced.
void font_definitions_for_platform(std::map<std::string, tk::FontData>& font_data, const std::string& name,
                                   std::span<const std::uint8_t> bytes) {
  // The faces are compiled into the program: the toolkit reads them where
  // they lie, and every rebuild shares them again.
  font_data.insert_or_assign(name, tk::FontData::from_static(bytes));
}

tk::FontDefinitions font_definitions_for() {
  tk::FontDefinitions defs = tk::FontDefinitions::defaults();
  font_definitions_for_platform(defs.font_data, "Inter", faces::inter_regular());
  font_definitions_for_platform(defs.font_data, "Inter-Medium", faces::inter_medium());
  font_definitions_for_platform(defs.font_data, "Inter-SemiBold", faces::inter_semibold());
  font_definitions_for_platform(defs.font_data, "JetBrainsMono", faces::jetbrains_mono());

  std::vector<std::string>& proportional = defs.families[tk::FontFamily::proportional()];
  put_front(proportional, "Inter");
  std::vector<std::string>& mono = defs.families[tk::FontFamily::monospace()];
  // The order of these two calls matters: JetBrainsMono goes to the front, then Inter to position
  // 1, which leaves JetBrainsMono, Inter and the defaults behind them.
  put_front(mono, "JetBrainsMono");
  put_front(mono, "Inter", 1);

  // Copied after Inter was put in front, so a glyph missing from Inter-Medium or Inter-SemiBold is
  // looked for in the regular Inter first and then in the default faces. Taken earlier, the copy
  // would lack Inter.
  const std::vector<std::string> base = defs.families[tk::FontFamily::proportional()];
  std::vector<std::string> medium{"Inter-Medium"};
  medium.insert(medium.end(), base.begin(), base.end());
  std::vector<std::string> semibold{"Inter-SemiBold"};
  semibold.insert(semibold.end(), base.begin(), base.end());
  defs.families[medium_family()] = std::move(medium);
  defs.families[semibold_family()] = std::move(semibold);
  return defs;
}

tk::FontDefinitions installed_font_definitions(ChineseVariant variant) {
  tk::FontDefinitions defs = font_definitions_for();
  // The loaders keep what they found for the whole process; the switch is
  // read at every build, so turning it off always takes effect.
  const char* system_fonts = std::getenv("QUARN_SYSTEM_FONTS");
  // Only the exact value "0" switches the system fonts off; an unset or empty variable, or
  // "false", leaves them on.
  if (system_fonts && std::string_view(system_fonts) == "0") return defs;
  platform::system_fonts::append_system_fallbacks(defs, static_cast<std::uint8_t>(variant));
  return defs;
}

}  // namespace quarn_desktop::theme
