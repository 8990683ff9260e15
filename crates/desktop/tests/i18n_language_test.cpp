// Choosing the UI language: the preference, the system language from the
// locale environment, and the names in the picker.

#include <gtest/gtest.h>

#include "quarn_desktop/i18n/language.hpp"
#include "quarn_testkit/env.hpp"

namespace quarn_desktop::i18n {
namespace {

using Strings = std::vector<std::string>;

// Case is ignored and the result is lower case, but the whole word must match, so "autos" is
// refused. "pseudo" is refused as well, although a language of that name exists at index 1.
TEST(Language, PreferenceIsAutoOrAnOfferedCode) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"auto", "auto"},
      {"AUTO", "auto"},
      {"Ru", "ru"},
      {"ES", "es"},
      {"en", "en"},
      {"de", std::nullopt},
      {"autos", std::nullopt},
      {"", std::nullopt},
      {"pseudo", std::nullopt},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(normalize_pref(value), want) << value;
  EXPECT_EQ(accepted_prefs(), "auto, en, ru, es");
}

// The encoding after "." and the modifier after "@" are cut, the rest is lowered and joined with
// hyphens, and the candidates run from the most specific to the bare language. Some tags gain a
// relative on the way: zh_TW tries "zh-hant" before "zh", and nn_NO ends with "nb". A tag with no
// letters gives an empty list, not an empty candidate.
TEST(Language, CandidatesOfLocaleTags) {
  const std::pair<std::string_view, Strings> cases[] = {
      {"zh_TW.Big5", {"zh-tw", "zh-hant", "zh"}},
      {"zh-Hans-CN", {"zh-hans-cn", "zh-hans", "zh"}},
      {"zh", {"zh-hans", "zh"}},
      {"nn_NO", {"nn-no", "nn", "nb"}},
      {"pt_PT", {"pt-pt", "pt-br", "pt"}},
      {"pt_BR", {"pt-br", "pt"}},
      {"ru_RU.UTF-8", {"ru-ru", "ru"}},
      {"sr_RS@latin", {"sr-rs", "sr"}},
      {"", {}},
      {"_-", {}},
  };
  for (const auto& [tag, want] : cases) EXPECT_EQ(candidates(tag), want) << tag;
}

// "C" and "POSIX" count as English, while a language that is not offered gives no value, which
// lets a caller tell the two apart and try another source.
TEST(Language, LanguageOfALocaleTag) {
  const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
      {"POSIX", "en"},         {"C.UTF-8", "en"},       {"ru_RU.UTF-8", "ru"}, {"es-MX", "es"},
      {"pt_BR", std::nullopt}, {"de_DE", std::nullopt}, {"", std::nullopt},
  };
  for (const auto& [tag, want] : cases) {
    const auto lang = lang_from_tag(tag);
    // This must be an ASSERT: past it, a language that was found guarantees that want holds a
    // value to dereference.
    ASSERT_EQ(lang.has_value(), want.has_value()) << tag;
    if (lang) {
      EXPECT_EQ(lang->code(), *want) << tag;
    }
  }
}

// LC_ALL goes before LC_MESSAGES, and that before LANG; blank values are passed over and
// surrounding spaces trimmed. A "C" or "POSIX" locale does not settle the matter: LC_ALL=C with
// LANG=es_ES gives Spanish. LANGUAGE is a list, split at colons or commas with quotes removed, so
// "de:es" skips German and gives Spanish. When nothing offered is found, the answer is English.
TEST(Language, SystemLanguageFromTheEnvironment) {
  using Value = std::optional<std::string>;
  struct Case {
    Value lc_all, lc_messages, lang, language;
    std::string_view want;
  };
  const Case cases[] = {
      {{}, {}, "ru_RU.UTF-8", {}, "ru"},
      {"C", {}, "es_ES", {}, "es"},
      {{}, {}, "C", {}, "en"},
      {{}, {}, "xx_YY.UTF-8", {}, "en"},
      {{}, {}, "de_DE", {}, "en"},
      {{}, {}, "de_DE", "de:es", "es"},
      {{}, {}, "de_DE", "\"de-DE\", \"ru-RU\"", "ru"},
      {{}, "es_ES.UTF-8", "ru_RU", {}, "es"},
      {"POSIX", {}, {}, "ru", "ru"},
      {"  ru_RU  ", {}, "es_ES", {}, "ru"},
      {"", {}, "es_ES", {}, "es"},
  };
  for (const auto& c : cases) {
    // All four variables are set for each row, so that neither the row before nor the machine's
    // own locale can decide the result.
    quarn_testkit::Env env;
    env.set("LC_ALL", c.lc_all);
    env.set("LC_MESSAGES", c.lc_messages);
    env.set("LANG", c.lang);
    env.set("LANGUAGE", c.language);
    EXPECT_EQ(detect_system_lang().code(), c.want)
        << c.lc_all.value_or("-") << " " << c.lc_messages.value_or("-") << " " << c.lang.value_or("-") << " "
        << c.language.value_or("-");
  }
}

TEST(Language, PreferenceChoosesTheThreadsLanguage) {
  EXPECT_EQ(apply_pref("es").code(), "es");
  EXPECT_EQ(current().code(), "es");
  EXPECT_EQ(lang_for_pref("RU").code(), "ru");
  // What "auto" gives depends on the machine running the test, so it is compared with
  // system_lang() and not with a fixed code. A language that is not offered ends up there too.
  EXPECT_EQ(lang_for_pref("auto"), system_lang());
  EXPECT_EQ(lang_for_pref("de"), system_lang());
  // There is no fixture here to restore the language, so it is reset by hand; Spanish would
  // otherwise stay on for later tests on this thread.
  set_current(Lang{});
}

TEST(Language, NamesInThePicker) {
  const Lang en = *Lang::from_code("en"), ru = *Lang::from_code("ru"), es = *Lang::from_code("es");
  EXPECT_EQ(ru.english_name(), "Russian");
  EXPECT_EQ(es.english_name(), "Spanish");
  EXPECT_EQ(en.english_name(), "English");
  EXPECT_EQ(Lang{1}.english_name(), "pseudo");
  EXPECT_EQ(Lang{99}.english_name(), "English");

  auto all = [](std::string_view) { return true; };
  // Fonts without Cyrillic: no lead byte of the Cyrillic block.
  auto latin_only = [](std::string_view s) {
    return s.find('\xD0') == std::string_view::npos && s.find('\xD1') == std::string_view::npos;
  };
  EXPECT_EQ(ru.picker_name(all), "Русский");
  EXPECT_EQ(ru.picker_name(latin_only), "Russian");
  EXPECT_EQ(es.picker_name(latin_only), "Español");
  EXPECT_EQ(en.picker_name(all), "English");

  auto by_own_name = [&](Lang l) { return name_sort_key(l.picker_name(all)); };
  auto by_english_name = [](Lang l) { return name_sort_key(l.english_name()); };
  // English is left out of the sorted list, although all() has it first. By own name "espanol"
  // precedes "русский", since Latin letters sort before Cyrillic; by English name "russian"
  // precedes "spanish".
  EXPECT_EQ(Lang::for_picker_by(by_own_name), (std::vector<Lang>{es, ru}));
  EXPECT_EQ(Lang::for_picker_by(by_english_name), (std::vector<Lang>{ru, es}));
  EXPECT_EQ(Lang::all(), (std::vector<Lang>{en, ru, es}));
}

// Accents go from Latin letters only: the Greek ά keeps its own. The capital İ lowers to an i
// followed by a combining dot, which stays in the key.
TEST(Language, SortKeysDropCaseAndAccents) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"Español", "espanol"},   {"Čeština", "cestina"},   {"Русский", "русский"},
      {"ÅNGSTRÖM", "angstrom"}, {"Ελληνικά", "ελληνικά"}, {"\u0130", "i\u0307"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(name_sort_key(name), want) << name;
}

}  // namespace
}  // namespace quarn_desktop::i18n
