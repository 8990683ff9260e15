/*
 * Settles whether the interface is dark and in which language a date is written. A theme choice is
 * stored first and then applied at once if a theme context is given; a date is formatted by the
 * session, whose result or error is passed on.
 */
#include "quarn_desktop/prefs/theme.hpp"

namespace quarn_desktop::prefs {

bool decide_dark(ThemePreference preference, std::optional<SystemTheme> system) {
  switch (preference) {
    case ThemePreference::Dark:
      return true;
    case ThemePreference::Light:
      return false;
    case ThemePreference::System:
      break;
  }
  // An unknown system theme compares unequal to Dark and so gives light.
  return system == SystemTheme::Dark;
}

void set_theme_preference(Preferences& prefs, ThemePreference preference, const ThemeContext* gui) {
  prefs.theme = preference;
  if (gui == nullptr) {
    // Before the first frame: the frame loop applies the theme with this flag.
    prefs.dark = preference == ThemePreference::Dark;
    return;
  }
  prefs.dark = decide_dark(preference, gui->system);
  if (gui->apply) gui->apply(prefs.dark);
}

std::expected<std::string, std::string> date_text(const DateSession& session,
                                                  std::optional<std::string_view> format,
                                                  std::string_view ui_language) {
  std::string language;
  if (auto set = session.date_language()) {
    language = *set;
  } else if (ui_language == "en" || ui_language == "ru" || ui_language == "es") {
    language = std::string(ui_language);
  } else {
    // Any other interface language gets English dates: "de" becomes "en".
    language = "en";
  }
  return session.today_text(format, language);
}

}  // namespace quarn_desktop::prefs
