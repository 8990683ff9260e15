/*
 * Picks the interface language from a preference or from the environment, and builds keys for
 * sorting names. A locale tag is expanded into candidate codes, from the most specific to the most
 * general, and the first one that names a usable language wins. Detection from the environment
 * runs once per process, while applying a preference sets the language of the calling thread only.
 */
#include "quarn_desktop/i18n/language.hpp"

#include <algorithm>
#include <cstdlib>

#include "i18n/case_map.hpp"
#include "i18n/catalogs.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::i18n {

namespace {

namespace utf8 = quarn_platform::utf8;

// Once a non-space character has been found, the search from the end cannot fail, so the length is
// at least one.
std::string_view trim(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\v\f\r";
  const std::size_t from = s.find_first_not_of(kSpace);
  if (from == std::string_view::npos) return {};
  return s.substr(from, s.find_last_not_of(kSpace) - from + 1);
}

// Empty pieces are kept, so n separators give n + 1 pieces and an empty text gives one empty
// piece. The callers skip the empty ones.
std::vector<std::string_view> split_any(std::string_view text, std::string_view separators) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find_first_of(separators, start);
    out.push_back(text.substr(start, at == std::string_view::npos ? at : at - start));
    if (at == std::string_view::npos) return out;
    start = at + 1;
  }
}

// Works on the candidates, so a tag with an encoding counts too: "C.UTF-8" is cut at the dot and
// folded to "c".
bool is_c_locale(std::string_view tag) {
  const auto c = candidates(tag);
  return !c.empty() && (c.front() == "c" || c.front() == "posix");
}

// The user's preferred UI languages in order: the LANGUAGE list that
// message catalogs follow on this system, one entry per colon-separated
// piece.
std::vector<std::string> preferred_ui_locales() {
  std::vector<std::string> out;
  const char* value = std::getenv("LANGUAGE");
  if (!value || !utf8::valid(value)) return out;
  for (const auto piece : split_any(value, ":")) {
    if (!piece.empty()) out.emplace_back(piece);
  }
  return out;
}

// Expects a lower-case letter, since the table holds no upper-case ones. Both ends of a range are
// included, so U+00E9 falls in 00E8 to 00EB and gives "e"; a letter outside the table is returned
// unchanged.
char32_t base_letter(char32_t c) {
  struct Range {
    char32_t from, to;
    char32_t base;
  };
  static constexpr Range kTable[] = {
      {0x00E0, 0x00E5, U'a'}, {0x0101, 0x0101, U'a'}, {0x0103, 0x0103, U'a'}, {0x0105, 0x0105, U'a'},
      {0x00E7, 0x00E7, U'c'}, {0x0107, 0x0107, U'c'}, {0x010D, 0x010D, U'c'}, {0x00E8, 0x00EB, U'e'},
      {0x0113, 0x0113, U'e'}, {0x0119, 0x0119, U'e'}, {0x011B, 0x011B, U'e'}, {0x1EBF, 0x1EBF, U'e'},
      {0x1EC7, 0x1EC7, U'e'}, {0x00EC, 0x00EF, U'i'}, {0x012B, 0x012B, U'i'}, {0x00F1, 0x00F1, U'n'},
      {0x0144, 0x0144, U'n'}, {0x0148, 0x0148, U'n'}, {0x00F2, 0x00F6, U'o'}, {0x00F8, 0x00F8, U'o'},
      {0x0151, 0x0151, U'o'}, {0x00F9, 0x00FC, U'u'}, {0x016B, 0x016B, U'u'}, {0x016F, 0x016F, U'u'},
      {0x0171, 0x0171, U'u'}, {0x00FD, 0x00FD, U'y'}, {0x00FF, 0x00FF, U'y'}, {0x015B, 0x015B, U's'},
      {0x0161, 0x0161, U's'}, {0x017A, 0x017A, U'z'}, {0x017C, 0x017C, U'z'}, {0x017E, 0x017E, U'z'},
  };
  for (const auto& r : kTable) {
    if (c >= r.from && c <= r.to) return r.base;
  }
  return c;
}

}  // namespace

// Returns the canonical spelling, so "AUTO" becomes "auto", and nothing for a value that is
// neither "auto" nor a usable language code.
std::optional<std::string> normalize_pref(std::string_view value) {
  if (quarn_platform::ascii::equal_fold(value, "auto")) {
    return "auto";
  }
  if (const auto lang = Lang::from_code(value)) return std::string(lang->code());
  return std::nullopt;
}

std::string accepted_prefs() {
  std::string out = "auto";
  for (const Lang lang : Lang::all()) {
    out += ", ";
    out += lang.code();
  }
  return out;
}

// Drops encoding and modifier, then shortens the tag from the right: "pt_PT.UTF-8" gives "pt-pt",
// "pt-br", "pt". The result is empty when the tag has no parts.
std::vector<std::string> candidates(std::string_view tag) {
  tag = tag.substr(0, tag.find_first_of("@."));
  std::string norm(tag);
  for (char& c : norm) c = c == '_' ? '-' : quarn_platform::ascii::fold(c);
  std::vector<std::string> parts;
  for (const auto part : split_any(norm, "-")) {
    if (!part.empty()) parts.emplace_back(part);
  }
  std::vector<std::string> out;
  if (parts.empty()) return out;
  for (std::size_t k = parts.size(); k >= 1; --k) {
    std::string joined = parts[0];
    for (std::size_t i = 1; i < k; ++i) joined += "-" + parts[i];
    out.push_back(std::move(joined));
  }
  const std::string& first = parts[0];
  if (first.size() != 2) return out;
  auto has_part = [&](std::string_view p) { return std::find(parts.begin(), parts.end(), p) != parts.end(); };
  // The script or region form goes just ahead of the bare language code, so it is preferred to
  // that code but not to what the tag itself says: "zh_TW" gives "zh-tw", "zh-hant", "zh". The
  // list holds at least one entry here, which end() - 1 needs.
  auto before_last = [&](std::string value) { out.insert(out.end() - 1, std::move(value)); };
  if (first == "zh" && !has_part("hans") && !has_part("hant")) {
    before_last(has_part("tw") || has_part("hk") || has_part("mo") ? "zh-hant" : "zh-hans");
  } else if (first == "pt" && std::find(out.begin(), out.end(), "pt-br") == out.end()) {
    before_last("pt-br");
  } else if (first == "no" || first == "nn") {
    // Added last, as a fallback: "nn_NO" gives "nn-no", "nn", "nb".
    out.push_back("nb");
  }
  return out;
}

// A C or POSIX tag means the default language, while an empty or unmatched tag gives nothing, so a
// caller can try the next source.
std::optional<Lang> lang_from_tag(std::string_view tag) {
  const auto codes = candidates(tag);
  if (codes.empty()) return std::nullopt;
  if (codes.front() == "c" || codes.front() == "posix") return Lang{};
  for (const auto& code : codes) {
    if (auto lang = Lang::from_code(code)) return lang;
  }
  return std::nullopt;
}

Lang detect_system_lang() {
  // The order matters: LC_ALL overrides LC_MESSAGES, which overrides LANG. A value that is unset,
  // not valid UTF-8, a C locale or without a match passes the choice on to the next one.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !utf8::valid(value)) continue;
    const std::string_view tag = trim(value);
    if (is_c_locale(tag)) continue;
    if (auto lang = lang_from_tag(tag)) return *lang;
  }
  // The entries may come as a list or as one quoted, comma-separated text;
  // splitting at every such mark takes both.
  std::string joined;
  for (const auto& entry : preferred_ui_locales()) {
    if (!joined.empty()) joined += '\n';
    joined += entry;
  }
  for (const auto piece : split_any(joined, "\n\",()")) {
    const std::string_view tag = trim(piece);
    if (tag.empty()) continue;
    if (auto lang = lang_from_tag(tag)) return *lang;
  }
  return Lang{};
}

// The result is kept from the first call on, so later changes to the environment have no effect.
Lang system_lang() {
  static const Lang detected = detect_system_lang();
  return detected;
}

// "auto" is not a language code, so it takes the system language, as does any unknown value.
Lang lang_for_pref(std::string_view pref) {
  if (auto lang = Lang::from_code(pref)) return *lang;
  return system_lang();
}

Lang apply_pref(std::string_view pref) {
  const Lang lang = lang_for_pref(pref);
  set_current(lang);
  return lang;
}

// Names that differ only in case or in the accents of the table share a key: "Émile" and "emile"
// both give "emile".
std::string name_sort_key(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t pos = 0; pos < name.size();) {
    const std::size_t start = pos;
    // next_lossy moves pos past the character, so start has to be saved first to cut out its bytes
    // below.
    const char32_t c = utf8::next_lossy(name, pos);
    std::u32string lowered;
    if (c >= U'A' && c <= U'Z') {
      lowered = c + 32;
    } else if (c < 0xC0) {
      // Below U+00C0 only A to Z are upper case, so these characters skip the general mapping.
      lowered = c;
    } else {
      lowered = utf8::decode_lossy(to_lower(name.substr(start, pos - start)));
    }
    // One character may lower to several, and each of them is reduced on its own.
    for (const char32_t l : lowered) utf8::append(out, base_letter(l));
  }
  return out;
}

}  // namespace quarn_desktop::i18n
