#pragma once
// UI text lookup. The English source text is the key: every text the program
// shows is looked up in the calling thread's current UI language, and comes
// back as the English text itself when that language has no row for it.
// The translations are catalogs compiled into the program; they are read
// once, on the first lookup in each language, and never change afterwards.

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <concepts>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_desktop::i18n {

// One UI language the program offers.
struct LangInfo {
  std::string_view code;  // two lower-case ASCII letters
  bool rtl = false;
};

// The offered UI languages, in the order pickers and row sets follow.
inline constexpr std::array<LangInfo, 3> LANGUAGES{{{"en", false}, {"ru", false}, {"es", false}}};

// A UI language: an index into the catalog set's locale list. Index 0 is
// English (no catalog), index 1 the pseudo-language the program never
// selects, then the embedded catalogs (Spanish, Russian). The default value
// is English.
struct Lang {
  std::size_t index = 0;

  // The offered language with that two-letter code, ASCII case ignored.
  static std::optional<Lang> from_code(std::string_view code);
  // The offered languages that from_code accepts, in table order.
  static std::vector<Lang> all();
  // all() without the source language, ordered by the caller's sort key
  // (a stable sort, so equal keys keep table order).
  static std::vector<Lang> for_picker_by(const std::function<std::string(Lang)>& key);

  // The locale's code as the catalog set stores it; "en" past the end.
  std::string_view code() const;
  bool rtl() const;
  // The language's name in English, or its code when it has none.
  std::string_view english_name() const;
  // The language's own name when the UI fonts can draw it, else its English
  // name.
  std::string picker_name(const std::function<bool(std::string_view)>& drawable) const;
  // Whether the language's own catalog has the row (context, source).
  bool has_own(std::string_view context, std::string_view source) const;

  friend bool operator==(Lang, Lang) = default;
};

// The calling thread's UI language (English for a thread that never set
// one). The UI thread sets it every frame; a background job sets the value
// it was handed when it started, so its messages stay in that language.
Lang current();
void set_current(Lang lang);

// A looked-up text, borrowed from the catalogue set (which lives as long as
// the process) or from the text that was looked up: a lookup copies
// nothing. It reads as a string view, and becomes an owned string only
// where one is asked for.
class Text {
 public:
  constexpr explicit Text(std::string_view text) : text_(text) {}
  constexpr std::string_view view() const { return text_; }
  std::string str() const { return std::string(text_); }
  constexpr operator std::string_view() const { return text_; }
  operator std::string() const { return std::string(text_); }
  constexpr std::size_t size() const { return text_.size(); }
  constexpr bool empty() const { return text_.empty(); }
  constexpr const char* data() const { return text_.data(); }
  constexpr auto begin() const { return text_.begin(); }
  constexpr auto end() const { return text_.end(); }
  friend constexpr bool operator==(Text a, std::string_view b) { return a.text_ == b; }
  friend std::string operator+(Text a, std::string_view b) { return std::string(a.text_).append(b); }
  friend std::string operator+(std::string_view a, Text b) { return std::string(a).append(b.text_); }
  friend std::string operator+(Text a, Text b) { return std::string(a.text_).append(b.text_); }
  friend std::string operator+(Text a, const char* b) { return std::string(a.text_).append(b); }
  friend std::string operator+(const char* a, Text b) { return std::string(a).append(b.text_); }
  friend std::string operator+(Text a, const std::string& b) { return std::string(a.text_).append(b); }
  friend std::string operator+(const std::string& a, Text b) { return std::string(a).append(b.text_); }
  friend std::string operator+(std::string&& a, Text b) { return std::move(a.append(b.text_)); }
  friend std::string operator+(Text a, char b) { return std::string(a.text_) + b; }

 private:
  std::string_view text_;
};

// The text in the current UI language (the English text when none exists).
// Called for every visible text in every frame: it allocates nothing.
Text t(std::string_view english);
// The row with the context first, then the one without, then the English
// text.
Text tc(std::string_view context, std::string_view english);
// The name of a keyboard key ("Ctrl", "Space", ...) as the UI writes it.
Text key_name(std::string_view key);
// A text held by a temporary string would not outlive the lookup: what is
// looked up for one comes back copied.
template <class S>
  requires std::same_as<S, std::string>
std::string t(S&& english) {
  return t(std::string_view(english)).str();
}
template <class S>
  requires std::same_as<S, std::string>
std::string tc(std::string_view context, S&& english) {
  return tc(context, std::string_view(english)).str();
}
template <class S>
  requires std::same_as<S, std::string>
std::string key_name(S&& key) {
  return key_name(std::string_view(key)).str();
}
// t() of the text; for places that need a text-to-text function value.
std::string words(std::string_view english);

// Fills the {name} placeholders of the template in one pass, so a value that
// itself holds "{name}" is never filled again. It does not translate: pass
// t("English {name}") (or a trn form), so a text is looked up once. A
// placeholder without a pair keeps its braces; an unclosed "{" is copied
// with everything after it.
std::string fmt(std::string_view templ, const std::vector<std::pair<std::string, std::string>>& pairs);

// The plural form of the pair ("{n} page" / "{n} pages") that the language
// chooses for the count, "{n}" filled with the count in decimal digits.
// Callers pass current().
std::string trn(Lang lang, std::uint64_t count, std::string_view singular, std::string_view plural);

}  // namespace quarn_desktop::i18n

