#pragma once
// Access letters (mnemonics) of menu titles and rows, their underlined
// drawing, and the key helpers the bar and the application share.

#include "weft_menu/bar/ctx.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace weft_menu::bar {

// Rich text as the bar draws it: sections laid out one after another.
struct Section {
  std::string text;
  float leading_space = 0.0f;
  bool underline = false;  // a 1-point stroke in the text colour
};
struct RichText {
  std::vector<Section> sections;
  std::string plain() const;
};

}  // namespace weft_menu::bar

namespace weft_menu::bar::keys {

// Memory keys shared by every bar and by the application's shortcut handling.
Id focus_marker_key();
Id open_marker_key();
Id shortcut_flag_key();

// The bar's keyboard state, kept between frames.
struct Keys {
  std::optional<std::size_t> focus;
  bool keyboard_open = false;
  bool alt_down = false;
  bool alt_alone = false;
  bool select_first = false;
  std::uint32_t buttons = 0;
};

// Memory keys are plain identifiers derived from fixed texts.
Id fixed_key(const char* salt);

// One letter (or none) per label; letters are unique within one call.
std::vector<std::optional<char32_t>> assign(const std::vector<std::string>& labels,
                                            const std::vector<std::optional<char32_t>>& preferred);

// Appends `text`, underlining the first character whose ASCII upper case is `letter`.
void append_underlined(RichText& job, std::string_view text, float leading_space, std::optional<char32_t> letter);

// The letter or digit a toolkit key types, upper case; none for named keys and punctuation.
std::optional<char32_t> key_char(tk::Key key);

// Removes the presses of `key` with exactly `mods` and every one-character text event that is `letter`.
void consume_letter(Ctx& ctx, const Modifiers& mods, tk::Key key, char32_t letter);

bool is_focused(const Ctx& ctx);

// Gives the keyboard back to the application when a shortcut is pressed while
// the bar has focus and no menu is open. The key press stays in the input.
bool leave_for_shortcut(Ctx& ctx);

// ASCII-only upper case, as access letters compare.
char32_t ascii_upper(char32_t c);
std::u32string decode_utf8(std::string_view s);
std::string encode_utf8(char32_t c);

}  // namespace weft_menu::bar::keys
