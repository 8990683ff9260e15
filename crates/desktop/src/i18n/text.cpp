/*
 * Looks up interface texts in one catalog set shared by all threads, using a language that each
 * thread holds for itself. A Lang is an index into that set, so its code, its names and its texts
 * are all read through the set, which is built when first needed. Codes are turned into a Lang
 * here, and placeholders in looked-up templates are filled in afterwards.
 */
#include "quarn_desktop/i18n/text.hpp"

#include <algorithm>

#include "i18n/catalogs.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::i18n {

namespace {

constexpr std::string_view kTarget = "quarn_desktop::i18n";

// Every thread starts with the default Lang; setting the language on one thread does not change it
// on another.
thread_local Lang current_lang;

using quarn_platform::ascii::equal_fold;

const LangInfo* info_of(std::string_view code) {
  for (const auto& info : LANGUAGES) {
    if (info.code == code) return &info;
  }
  return nullptr;
}

}  // namespace

const weft_i18n::I18n& catalog_set() {
  // Never destroyed: threads still running while the process exits may look
  // texts up.
  static const weft_i18n::I18n* const set = [] {
    // Spanish first, then Russian: the locale indexes follow this order.
    const weft_i18n::EmbeddedCatalog catalogs[] = {
        {"es", "", std::string(embedded::catalog_text("es"))},
        {"ru", "", std::string(embedded::catalog_text("ru"))},
    };
    std::vector<std::string_view> offered;
    for (const auto& info : LANGUAGES) offered.push_back(info.code);
    // Problems in the catalogs are logged and do not stop the set from being used.
    auto [made, problems] = weft_i18n::I18n::make(catalogs, offered);
    for (const auto& problem : problems)
      quarn_platform::log::warn(kTarget, "interface catalogs: {}", problem);
    return made.release();
  }();
  return *set;
}

// A code is usable only when LANGUAGES lists it and the catalog set has a locale for it. Case does
// not matter.
std::optional<Lang> Lang::from_code(std::string_view code) {
  // Rejects values such as "auto" or "pt-br" before the catalog set is touched.
  if (code.size() != 2) return std::nullopt;
  const auto known = std::find_if(LANGUAGES.begin(), LANGUAGES.end(),
                                  [&](const LangInfo& info) { return equal_fold(info.code, code); });
  if (known == LANGUAGES.end()) return std::nullopt;
  const auto& set = catalog_set();
  for (std::size_t i = 0; i < set.size(); ++i) {
    const auto* locale = set.locale(i);
    if (!equal_fold(locale->code(), known->code)) continue;
    // Index 0 is accepted without the offered check, index 1 is never returned, and a locale from
    // index 2 on must be offered.
    if (i == 0 || (i != 1 && locale->offered())) return Lang{i};
  }
  return std::nullopt;
}

// Keeps the order of LANGUAGES and skips entries without a usable locale.
std::vector<Lang> Lang::all() {
  std::vector<Lang> out;
  for (const auto& info : LANGUAGES) {
    if (auto lang = from_code(info.code)) out.push_back(*lang);
  }
  return out;
}

// The language at index 0 is left out. The key is computed once per language, before sorting, so
// it may be costly; keys compare by their bytes, and equal keys keep the order of LANGUAGES.
std::vector<Lang> Lang::for_picker_by(const std::function<std::string(Lang)>& key) {
  const std::string_view source = catalog_set().code(0);
  std::vector<std::pair<std::string, Lang>> keyed;
  for (const Lang lang : all()) {
    if (lang.code() != source) keyed.emplace_back(key(lang), lang);
  }
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Lang> out;
  for (const auto& [k, lang] : keyed) out.push_back(lang);
  return out;
}

std::string_view Lang::code() const {
  return catalog_set().code(index);
}

// A code missing from LANGUAGES counts as left to right.
bool Lang::rtl() const {
  const auto* info = info_of(code());
  return info && info->rtl;
}

std::string_view Lang::english_name() const {
  static constexpr std::pair<std::string_view, std::string_view> kNames[] = {
      {"en", "English"},
      {"ru", "Russian"},
      {"es", "Spanish"},
      {"ja", "Japanese"},
      {"cs", "Czech"},
      {"de", "German"},
      {"fr", "French"},
      {"kk", "Kazakh"},
      {"bg", "Bulgarian"},
      {"te", "Telugu"},
      {"hu", "Hungarian"},
      {"uk", "Ukrainian"},
      {"it", "Italian"},
      {"ar", "Arabic"},
      {"fa", "Persian"},
      {"pl", "Polish"},
      {"sl", "Slovenian"},
      {"el", "Greek"},
      {"tr", "Turkish"},
      {"lt", "Lithuanian"},
      {"id", "Indonesian"},
      {"vi", "Vietnamese"},
      {"fi", "Finnish"},
      {"nb", "Norwegian Bokm\u00e5l"},
      {"sq", "Albanian"},
      {"th", "Thai"},
      {"ca", "Catalan"},
      {"ro", "Romanian"},
      {"lo", "Lao"},
      {"hi", "Hindi"},
      {"ko", "Korean"},
      {"ckb", "Central Kurdish"},
      {"pt-br", "Portuguese (Brazil)"},
      {"zh-hans", "Simplified Chinese"},
      {"zh-hant", "Traditional Chinese"},
  };
  const std::string_view c = code();
  for (const auto& [k, name] : kNames) {
    if (k == c) return name;
  }
  // A language without an entry in the table is shown by its code.
  return c;
}

// Prefers the language's own name and uses the English one when drawable rejects it. An empty
// drawable throws std::bad_function_call.
std::string Lang::picker_name(const std::function<bool(std::string_view)>& drawable) const {
  const std::string_view own = catalog_set().name(index);
  if (drawable(own)) return std::string(own);
  return std::string(english_name());
}

Lang current() {
  return current_lang;
}

void set_current(Lang lang) {
  current_lang = lang;
}

Text t(std::string_view english) {
  return Text(catalog_set().t(current_lang.index, english));
}

Text tc(std::string_view context, std::string_view english) {
  return Text(catalog_set().tc(current_lang.index, context, english));
}

// The "key" context separates the name of a keyboard key from the same word used elsewhere.
Text key_name(std::string_view key) {
  return tc("key", key);
}

std::string words(std::string_view english) {
  return t(english).str();
}

// Makes one pass from left to right: "Fill in {name}" with name set to "Total" gives "Fill in
// Total". If a name occurs twice in pairs, the first one is used.
std::string fmt(std::string_view templ, const std::vector<std::pair<std::string, std::string>>& pairs) {
  std::string out;
  out.reserve(templ.size());
  std::string_view rest = templ;
  for (;;) {
    const std::size_t open = rest.find('{');
    if (open == std::string_view::npos) {
      out += rest;
      break;
    }
    out += rest.substr(0, open);
    const std::size_t close = rest.find('}', open + 1);
    // An opening brace that is never closed is copied with everything after it.
    if (close == std::string_view::npos) {
      out += rest.substr(open);
      break;
    }
    // The name is everything up to the first "}", "{" included, so a doubled
    // brace stays as it is unless a pair is named with the inner brace.
    const std::string_view name = rest.substr(open + 1, close - open - 1);
    const auto pair =
        std::find_if(pairs.begin(), pairs.end(), [&](const auto& p) { return p.first == name; });
    if (pair != pairs.end()) {
      // The value goes straight to the output and is not scanned again, so braces inside a file
      // name stay literal.
      out += pair->second;
    } else {
      // An unknown placeholder stays visible, braces included.
      out += rest.substr(open, close - open + 1);
    }
    rest.remove_prefix(close + 1);
  }
  return out;
}

// Takes the language as an argument instead of reading the thread's current one.
std::string trn(Lang lang, std::uint64_t count, std::string_view singular, std::string_view plural) {
  return catalog_set().trn_plain(lang.index, count, singular, plural);
}

}  // namespace quarn_desktop::i18n
