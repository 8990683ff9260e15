#pragma once
// The bodies of the dialogs that show rather than ask: About, the built-in
// help, the keyboard shortcuts table and the Pin tools list.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/registry.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs {

// The program's logo, name and version, and on request the notices of the
// components and assets it ships with.
void dialog_about(weft_ui::tk::Ui& ui);

// The About logo is this many pixels a side.
inline constexpr std::size_t kAboutLogoSide = 144;
// A decoded picture as the About logo: an image with a zero side becomes a
// fully transparent one, any other size than the logo's is resampled with a
// triangle filter that widens when shrinking.
weft_ui::tk::ColorImage about_logo_from(const weft_ui::tk::ColorImage& decoded);
// The same from a PNG file; none when it can't be decoded.
std::optional<weft_ui::tk::ColorImage> about_logo(std::span<const std::uint8_t> png);
// The top row: the logo (when there is one) at 72 × 72 points, and beside it
// the name over "Version {v}"; without a logo the name starts at the left.
void about_header(weft_ui::tk::Ui& ui, const weft_ui::tk::ColorImage* logo, std::string_view version);

// One drawn line of the help document.
struct HelpLine {
  enum class Kind { Space, Title, Heading, Bullet, Image, Text } kind = Kind::Text;
  std::string text;  // the heading, item or line; an image's caption
  std::string path;  // an image's path
};
HelpLine parse_help_line(std::string_view line);
// The help document as built in, in Russian, drawn as written.
std::string_view help_guide();
void dialog_help(weft_ui::tk::Ui& ui);
// A screenshot of the guide is drawn this wide at most, in points.
inline constexpr float kHelpImageMaxWidth = 760.0f;

// The rows of the shortcuts table: keys, action; commands with a shortcut
// in table order, then the canvas and tool keys.
std::vector<std::pair<std::string, std::string>> shortcut_rows(const weft_ui::tk::Context& ctx);
void dialog_shortcuts(weft_ui::tk::Ui& ui);

// The tool groups a Pin tools query lists, by identifier.
std::vector<std::string> pin_tool_matches(std::string_view query);
// The Pin tools dialog over the search text it edits: the group whose Pin
// or Pinned button was pressed this frame.
std::optional<std::string> dialog_pin_tool(weft_ui::tk::Ui& ui, std::string& query,
                                           const std::vector<std::string>& pinned_tools, Pending& pending);

// About, Help and Keyboard shortcuts: they keep nothing and carry nothing
// out, so one registration draws them at their widths.
struct InfoDialogs {
  static constexpr std::array kDialogs{state::DialogKind::About, state::DialogKind::Help,
                                       state::DialogKind::Shortcuts};
  static void register_dialogs(Registry& registry);
};

}  // namespace quarn_desktop::dialogs
