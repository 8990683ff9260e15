#pragma once
// Choosing the colour theme, and today's date as the program would write it
// into a document.

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/prefs/record.hpp"

namespace quarn_desktop::prefs {

enum class SystemTheme { Dark, Light };

// The GUI side of the theme, present from the first frame on.
struct ThemeContext {
  std::optional<SystemTheme> system;  // none when the window shell reports none
  std::function<void(bool dark)> apply;
};

// Dark: always; Light: never; System: when the system theme is dark.
bool decide_dark(ThemePreference preference, std::optional<SystemTheme> system);

// Stores the preference. Without a GUI context (while restoring) the dark
// flag becomes whether it is Dark and nothing is applied; with one, dark is
// decided from the system theme and the theme is applied, even when dark
// did not change.
void set_theme_preference(Preferences& prefs, ThemePreference preference, const ThemeContext* gui);

// The engine's dates, as the date preview uses them.
class DateSession {
 public:
  virtual ~DateSession() = default;
  virtual std::optional<std::string> date_language() const = 0;
  // Today's date in the format (the session's when none) and language, or
  // the engine's message for a format it refuses.
  virtual std::expected<std::string, std::string> today_text(std::optional<std::string_view> format,
                                                             std::string_view language) const = 0;
};

// The date language is the session's when set, else the interface language
// in force ("en" when it is none of en, ru, es).
std::expected<std::string, std::string> date_text(const DateSession& session,
                                                  std::optional<std::string_view> format,
                                                  std::string_view ui_language);

}  // namespace quarn_desktop::prefs
