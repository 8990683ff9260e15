#pragma once
// Text for the 14 standard fonts: WinAnsi bytes, widths, wrapping, PDF
// literal strings, the predefined Unicode CMaps and the message shown for a
// character those fonts cannot draw.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_fonts {

std::optional<std::uint8_t> win_ansi_byte(char32_t ch);
// As win_ansi_byte, but TAB is written as SPACE.
std::optional<std::uint8_t> win_ansi_char(char32_t ch);
bool win_ansi_encodable(char32_t ch);
bool fits_win_ansi(std::string_view text);
std::optional<char32_t> first_non_win_ansi(std::string_view text);
// The first character that is neither TAB, LF, CR nor a WinAnsi character.
std::optional<char32_t> first_undrawable(std::string_view text);
// One byte per character; anything without a byte becomes "?".
std::vector<std::uint8_t> win_ansi(std::string_view text);

double helvetica_width(std::string_view text, double size);
double cjk_width(std::string_view text, double size);
std::vector<std::string> wrap(std::string_view text, double size, double max_width);
// The same line breaking with the caller's measures: a word's width, one
// character's width, a space's width, and which characters leave a line
// blank (a blank line before a break is dropped).
struct WrapMeasure {
  std::function<double(std::u32string_view)> word;
  std::function<double(char32_t)> character;
  double space = 0;
  std::function<bool(char32_t)> white;
};
std::vector<std::string> wrap_measured(std::string_view text, double max_width, const WrapMeasure& measure);

// A PDF literal string, parentheses included.
std::vector<std::uint8_t> literal(std::span<const std::uint8_t> bytes);

class UnicodeCMap {
 public:
  enum Kind : std::uint8_t { Ucs2, Utf16, Utf8, Utf32 };
  constexpr UnicodeCMap(Kind kind) : kind_(kind) {}
  constexpr Kind kind() const { return kind_; }
  constexpr bool operator==(const UnicodeCMap&) const = default;

  static std::optional<UnicodeCMap> from_name(std::span<const std::uint8_t> name);
  static std::optional<UnicodeCMap> from_name(std::string_view name) {
    return from_name({reinterpret_cast<const std::uint8_t*>(name.data()), name.size()});
  }
  std::vector<std::uint8_t> encode(std::string_view text) const;
  std::optional<char32_t> first_unencodable(std::string_view text) const;

 private:
  Kind kind_;
};

// A character as messages show it: itself, a backslash escape for NUL, tab,
// CR, LF, the backslash and quotes, or \u{hex} when it would not show
// (controls, private use, unassigned, odd spaces, format and ignorable
// characters, combining marks).
std::string escaped_char(char32_t ch);
// The standard fonts' refusal of one character, escaped as above except
// for the half-width voiced sound marks, which it shows as themselves.
std::string undrawable_message(char32_t ch, std::string_view place);

}  // namespace quarn_fonts
