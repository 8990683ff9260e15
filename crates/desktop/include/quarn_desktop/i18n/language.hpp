#pragma once
// Choosing the UI language: the stored preference ("auto" follows the
// system), the system language from the locale environment, and the sort
// key of language names in the picker.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::i18n {

// "auto" or the code of an offered language as the catalog set stores it;
// none for anything else (the caller keeps its previous preference).
std::optional<std::string> normalize_pref(std::string_view value);
// The text listing what normalize_pref accepts: "auto, en, ru, es".
std::string accepted_prefs();

// The language codes a system locale tag stands for, most specific first
// (zh_TW.Big5 gives zh-tw, zh-hant, zh).
std::vector<std::string> candidates(std::string_view tag);
// The offered language of a locale tag: English for C and POSIX, none for a
// language that is not offered.
std::optional<Lang> lang_from_tag(std::string_view tag);

// The system UI language: LC_ALL, LC_MESSAGES and LANG in that order (C and
// POSIX skipped), then the user's preferred UI languages (LANGUAGE, a list
// separated by colons), else English.
Lang detect_system_lang();
// detect_system_lang() computed on the first call and kept for the process.
Lang system_lang();

// The language the UI shows for a preference: the offered language it names,
// otherwise (as for "auto") the system language.
Lang lang_for_pref(std::string_view pref);
// Sets the calling thread's language from the preference; the UI thread
// calls it once per frame, before anything is drawn.
Lang apply_pref(std::string_view pref);

// A language name lower-cased with its accents taken off, for sorting the
// picker (Español sorts as espanol).
std::string name_sort_key(std::string_view name);

}  // namespace quarn_desktop::i18n
