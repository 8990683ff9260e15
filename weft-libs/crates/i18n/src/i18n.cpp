/*
 * Builds the list of languages and answers lookups by index. make() settles plural rules,
 * categories and fallback chains before anyone sees the set; catalog texts are parsed later, once
 * per language, when a lookup first reaches them. find() and plural() walk a language's chain, its
 * own tables first and then its parent's, and the callers fall back to the given English text.
 * Indexes 0 and 1 have empty chains, so English comes back as given and the pseudo-locale is made
 * by marking it. Parsing, names and marks are guarded for use from several threads.
 */
#include "weft_i18n/i18n.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/numberformatter.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <set>
#include <unordered_set>

#include "quarn_platform/log.hpp"
#include "utf8.hpp"
#include "weft_i18n/catalog.hpp"
#include "weft_i18n/isolate.hpp"

namespace weft_i18n {

namespace detail {
// Defined here because the header only declares it, which keeps ICU out of the header. Code that
// destroys a Locale needs this full type.
struct PluralRules {
  std::unique_ptr<icu::PluralRules> rules;
  icu::number::LocalizedNumberFormatter numbers;
};
}  // namespace detail

namespace {

constexpr std::string_view kLog = "weft_i18n";

// Changes A to Z only; bytes of multibyte characters pass through, and the result does not depend
// on the C locale.
char ascii_lower(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_ascii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

bool equal_ascii_ci(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::optional<Category> category_of_keyword(const icu::UnicodeString& k) {
  if (k == UNICODE_STRING_SIMPLE("zero")) return Category::Zero;
  if (k == UNICODE_STRING_SIMPLE("one")) return Category::One;
  if (k == UNICODE_STRING_SIMPLE("two")) return Category::Two;
  if (k == UNICODE_STRING_SIMPLE("few")) return Category::Few;
  if (k == UNICODE_STRING_SIMPLE("many")) return Category::Many;
  if (k == UNICODE_STRING_SIMPLE("other")) return Category::Other;
  return std::nullopt;
}

// The languages for which the locale data has cardinal rules of their own
// (ICU quietly answers "other" for everything else, which must not pass as
// real rules).
const std::unordered_set<std::string>& languages_with_rules() {
  // Filled once, on first use, and kept for the life of the process. If ICU can't list its locales
  // the set stays empty, and load_rules() then returns null for any code.
  static const std::unordered_set<std::string> languages = [] {
    std::unordered_set<std::string> set;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::StringEnumeration> ids(icu::PluralRules::getAvailableLocales(status));
    if (U_FAILURE(status) || !ids) return set;
    while (const char* id = ids->next(nullptr, status)) {
      if (U_FAILURE(status)) break;
      std::string s = lower_ascii(id);
      // Keeps the language subtag alone: "pt_PT" becomes "pt", and an id without a separator is
      // kept whole.
      set.insert(s.substr(0, s.find_first_of("_-")));
    }
    return set;
  }();
  return languages;
}

// Returns null for a code that can't be parsed, a language without rules of its own or an ICU
// failure; make() turns that into a warning.
std::unique_ptr<detail::PluralRules> load_rules(std::string_view code) {
  // Unicode locale identifiers may separate subtags with "_" as well; ICU's
  // tag reader takes only "-".
  std::string tag(code);
  std::replace(tag.begin(), tag.end(), '_', '-');
  UErrorCode status = U_ZERO_ERROR;
  const icu::Locale loc = icu::Locale::forLanguageTag(icu::StringPiece(tag), status);
  if (U_FAILURE(status) || loc.isBogus()) return nullptr;
  const std::string language = lower_ascii(loc.getLanguage());
  if (language.empty() || !languages_with_rules().contains(language)) return nullptr;
  // European Portuguese counts differently from Brazilian; any "pt" that is
  // not Brazil takes its rules.
  const std::string region = loc.getCountry();
  // Regions other than the Portuguese ones are dropped: "fr-CA" uses the rules of "fr", "pt-AO"
  // those of pt_PT and "pt-BR" those of "pt".
  const icu::Locale rules_locale =
      (language == "pt" && region != "BR") ? icu::Locale("pt", "PT") : icu::Locale(language.c_str());
  auto out = std::make_unique<detail::PluralRules>();
  out->rules.reset(icu::PluralRules::forLocale(rules_locale, UPLURAL_TYPE_CARDINAL, status));
  if (U_FAILURE(status) || !out->rules) return nullptr;
  // The formatter only prepares counts for rule selection, never text for display, so the neutral
  // root locale serves all languages.
  out->numbers = icu::number::NumberFormatter::withLocale(icu::Locale::getRoot());
  return out;
}

// Accepts two letters or three digits after the last dash: "pt-br" and "es-419" end in a region,
// "zh-hant" does not.
bool ends_in_region(std::string_view code) {
  const std::size_t dash = code.rfind('-');
  if (dash == std::string_view::npos) return false;
  const std::string_view sub = code.substr(dash + 1);
  auto alpha = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  return (sub.size() == 2 && alpha(sub[0]) && alpha(sub[1])) ||
         (sub.size() == 3 && digit(sub[0]) && digit(sub[1]) && digit(sub[2]));
}

// Walks catalog lines the way both readers need: the byte-order mark skipped,
// lines split at LF, one CR before the line end removed. `f(number, line)`.
template <typename F>
void for_each_line(std::string_view text, F&& f) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  // Numbers start at 1 and include blank and comment lines, so warnings match what an editor
  // shows. The callback returns false to stop the walk.
  std::size_t number = 0;
  while (!text.empty()) {
    ++number;
    const std::size_t lf = text.find('\n');
    std::string_view line = text.substr(0, lf);
    text = lf == std::string_view::npos ? std::string_view{} : text.substr(lf + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!f(number, line)) return;
  }
}

// Collects the valid rows of one catalog text into out and adds a warning for each row it drops.
void read_catalog(std::string_view code, std::string_view name, std::string_view text, std::size_t forms,
                  Parsed& out) {
  std::set<std::pair<std::string, std::string>, std::less<>> seen;
  std::vector<catalog::Entry> accepted;
  for_each_line(text, [&](std::size_t number, std::string_view line) {
    if (line.empty() || line.starts_with('#')) return true;
    auto entry = catalog::parse_row(line, forms);
    if (!entry) {
      out.warnings.push_back(fmt::format("{}/{}: line {}: {}", code, name, number, entry.error().message()));
      return true;
    }
    // The strings are copied into the set because the entry is still moved into accepted below. A
    // refused row never gets here, so a later valid row with the same key is taken and not called
    // a duplicate.
    if (!seen.emplace(entry->context, entry->source).second) {
      out.warnings.push_back(
          fmt::format("{}/{}: line {}: defined twice (same context and source text); the first is kept", code,
                      name, number));
      return true;
    }
    accepted.push_back(std::move(*entry));
    return true;
  });
  for (auto& e : accepted) {
    out.tables[std::move(e.context)].insert_or_assign(std::move(e.source), std::move(e.translation));
  }
}

constexpr std::string_view kMarkOpen = "\u27E6";
constexpr std::string_view kMarkClose = "\u27E7";

// Closes and reopens the brackets around each line feed, so "a\nb" becomes ⟦a⟧, the line feed,
// then ⟦b⟧, and every line shows on its own whether it is cut off.
std::string marked(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  out += kMarkOpen;
  for (const char c : text) {
    if (c == '\n') {
      out += kMarkClose;
      out += '\n';
      out += kMarkOpen;
    } else {
      out += c;
    }
  }
  out += kMarkClose;
  return out;
}

bool has_strong_rtl(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = utf8::next(text, pos);
    if (!cp) {
      ++pos;
      continue;
    }
    const auto dir = u_charDirection(static_cast<UChar32>(*cp));
    if (dir == U_RIGHT_TO_LEFT || dir == U_RIGHT_TO_LEFT_ARABIC) return true;
  }
  return false;
}

// Looks for embeddings, overrides, isolates and the three directional marks; undecodable bytes are
// stepped over.
bool has_directional_control(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto cp = utf8::next(text, pos);
    if (!cp) {
      ++pos;
      continue;
    }
    const char32_t c = *cp;
    if ((c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
        c == 0x061C) {
      return true;
    }
  }
  return false;
}

// The opener and inside of a text that is one isolate.
std::pair<char32_t, std::string_view> split_isolate(std::string_view text) {
  // The text must be a result of wrap(): the opener is read without a check, and the last three
  // bytes are cut off as the closing PDI.
  std::size_t pos = 0;
  const char32_t opener = *utf8::next(text, pos);
  // Every isolate control is three bytes in UTF-8.
  return {opener, text.substr(pos, text.size() - pos - 3)};
}

}  // namespace

Locale::Locale(std::string code, std::string common, std::string app, bool offered)
    : code_(std::move(code)), common_(std::move(common)), app_(std::move(app)), offered_(offered) {}

// Stays in this source file because the unique_ptr member can delete PluralRules only where that
// type is complete.
Locale::~Locale() = default;

// An ICU failure and an unknown keyword both end as Other, so callers get a usable category in any
// case.
Category Locale::category(std::uint64_t count) const {
  if (!rules_) return Category::Other;
  UErrorCode status = U_ZERO_ERROR;
  // Formatting first keeps counts beyond a double's 53 bits exact.
  const std::string digits = std::to_string(count);
  const auto number = rules_->numbers.formatDecimal(icu::StringPiece(digits), status);
  if (U_FAILURE(status)) return Category::Other;
  const icu::UnicodeString keyword = rules_->rules->select(number, status);
  if (U_FAILURE(status)) return Category::Other;
  return category_of_keyword(keyword).value_or(Category::Other);
}

// Rows are checked against forms() just once, so categories_ must be final before the first call;
// make() fills it before it hands out the set. After the call_once nothing changes parsed_, which
// lets callers read the reference without a lock.
const Parsed& Locale::parsed() const {
  std::call_once(parsed_once_, [this] {
    read_catalog(code_, "common", common_, forms(), parsed_);
    Parsed app;
    // Duplicates are tracked per read_catalog() call, so a key present in both catalogs is an
    // override and gives no warning.
    read_catalog(code_, "app", app_, forms(), app);
    // The application catalog overrides the shared one, silently.
    for (auto& [context, table] : app.tables) {
      auto& into = parsed_.tables[context];
      for (auto& [source, translation] : table) into.insert_or_assign(source, std::move(translation));
    }
    for (auto& w : app.warnings) parsed_.warnings.push_back(std::move(w));
    for (const auto& w : parsed_.warnings) {
      quarn_platform::log::warn(kLog, "translation catalog: {}; row skipped", w);
    }
  });
  return parsed_;
}

const std::optional<std::string>& Locale::language_name() const {
  std::call_once(name_once_, [this] {
    constexpr std::string_view prefix = "@id\tlanguage.name\t";
    // The application text comes first, in line with its precedence in parsed(). Scanning for this
    // one row gives the name without building the tables.
    for (const std::string_view text : {std::string_view(app_), std::string_view(common_)}) {
      for_each_line(text, [&](std::size_t, std::string_view line) {
        if (!line.starts_with(prefix)) return true;
        auto entry = catalog::parse_row(line, forms());
        // A faulty name row is passed over quietly here and the search goes on; its warning comes
        // from parsed().
        if (!entry) return true;
        name_ = std::move(entry->translation);
        return false;
      });
      if (name_) return;
    }
  });
  return name_;
}

std::pair<std::unique_ptr<I18n>, std::vector<std::string>> I18n::make(
    std::span<const EmbeddedCatalog> catalogs, std::span<const std::string_view> offered) {
  std::unique_ptr<I18n> set(new I18n());
  std::vector<std::string> warnings;
  // These two must go in first, since callers use 0 and 1 as fixed indexes. Their codes also
  // become reserved: a catalog named "EN" is lowered to "en", found taken and skipped.
  set->locales_.push_back(std::make_unique<Locale>("en", "", "", false));
  set->locales_.push_back(std::make_unique<Locale>("pseudo", "", "", false));
  for (const auto& cat : catalogs) {
    std::string code = lower_ascii(cat.code);
    const bool taken = std::any_of(set->locales_.begin(), set->locales_.end(),
                                   [&](const auto& l) { return l->code_ == code; });
    if (taken) {
      warnings.push_back(fmt::format("{}: reserved or embedded twice; skipped", code));
      continue;
    }
    const bool is_offered = std::any_of(offered.begin(), offered.end(),
                                        [&](std::string_view o) { return equal_ascii_ci(o, code); });
    auto locale = std::make_unique<Locale>(code, cat.common, cat.app, is_offered);
    locale->rules_ = load_rules(code);
    if (locale->rules_) {
      bool met[6] = {};
      // Finds the categories by trying the counts 0 to 1000. If 1 gives One and the rest Other,
      // the list is One, Other and a plural row needs two forms. A category met only at larger
      // counts is not listed; plural() has a fallback for it.
      for (std::uint64_t n = 0; n <= 1000; ++n) met[rank(locale->category(n))] = true;
      for (int r = 0; r < 6; ++r) {
        if (met[r]) locale->categories_.push_back(static_cast<Category>(r));
      }
    } else {
      warnings.push_back(fmt::format("{}: no plural rules; plurals show in English", code));
    }
    set->locales_.push_back(std::move(locale));
  }
  // A second pass, because a parent may be embedded after its regional variant. With both present,
  // "pt-br" gets the chain of itself and "pt"; starting at 2 leaves the chains of the first two
  // languages empty.
  for (std::size_t i = 2; i < set->locales_.size(); ++i) {
    Locale& l = *set->locales_[i];
    l.chain_.push_back(i);
    if (!ends_in_region(l.code_)) continue;
    const std::string_view parent = std::string_view(l.code_).substr(0, l.code_.rfind('-'));
    for (std::size_t j = 2; j < set->locales_.size(); ++j) {
      if (set->locales_[j]->code_ == parent) {
        l.chain_.push_back(j);
        break;
      }
    }
  }
  return {std::move(set), std::move(warnings)};
}

I18n::~I18n() = default;

const Locale* I18n::locale(std::size_t index) const {
  return index < locales_.size() ? locales_[index].get() : nullptr;
}

// Tries all keys in one language before moving to its parent, so a later key in the regional
// catalog beats the first key in the parent's. An index past the end and an empty chain both give
// nullopt.
std::optional<std::string_view> I18n::find(std::size_t lang, std::span<const LookupKey> keys) const {
  const Locale* locale = this->locale(lang);
  if (!locale) return std::nullopt;
  for (const std::size_t index : locale->chain_) {
    const Parsed& parsed = locales_[index]->parsed();
    for (const auto& [context, source] : keys) {
      const auto table = parsed.tables.find(context);
      if (table == parsed.tables.end()) continue;
      const auto hit = table->second.find(source);
      if (hit != table->second.end()) return std::string_view(hit->second);
    }
  }
  return std::nullopt;
}

std::string_view I18n::t(std::size_t lang, std::string_view text) const {
  if (lang == 1) return mark(text);
  const LookupKey keys[] = {{"", text}};
  return find(lang, keys).value_or(text);
}

std::string_view I18n::tc(std::size_t lang, std::string_view context, std::string_view text) const {
  if (lang == 1) return mark(text);
  // The row for this context comes first, then the general one for the same text.
  const LookupKey keys[] = {{context, text}, {"", text}};
  return find(lang, keys).value_or(text);
}

// Unlike tc(), tries no other context and reports a miss as nullopt, so a caller can tell whether
// a translation exists.
std::optional<std::string_view> I18n::get(std::size_t lang, std::string_view context,
                                          std::string_view text) const {
  if (lang == 1) return std::string_view(mark(text));
  const LookupKey keys[] = {{context, text}};
  return find(lang, keys);
}

std::string_view I18n::code(std::size_t index) const {
  const Locale* l = locale(index);
  return l ? std::string_view(l->code_) : std::string_view("en");
}

std::string_view I18n::name(std::size_t index) const {
  if (index == 0) return "English";
  const Locale* l = locale(index);
  if (!l) return "en";
  // The pseudo-locale has no catalog text and so no name row; it shows its code.
  const auto& own = l->language_name();
  return own ? std::string_view(*own) : std::string_view(l->code_);
}

std::optional<std::size_t> I18n::from_code(std::string_view code) const {
  for (std::size_t i = 0; i < locales_.size(); ++i) {
    // English matches whether offered or not. The pseudo-locale is created as not offered, so its
    // code is never found here, though its index still works.
    if ((i == 0 || locales_[i]->offered_) && equal_ascii_ci(code, locales_[i]->code_)) return i;
  }
  return std::nullopt;
}

// The reference stays valid after the lock is released: map nodes don't move when others are
// added, and no entry is ever erased.
const std::string& I18n::mark(std::string_view text) const {
  std::lock_guard lock(mark_mutex_);
  auto it = marks_.find(text);
  if (it == marks_.end()) it = marks_.emplace(std::string(text), marked(text)).first;
  return it->second;
}

std::size_t I18n::marked_count() const {
  std::lock_guard lock(mark_mutex_);
  return marks_.size();
}

std::string I18n::plural(std::size_t lang, std::uint64_t count, std::string_view singular,
                         std::string_view plural_text, std::string_view count_text, bool is_one) const {
  // Plural rows are stored under "one|other" as their source text, so the key must be joined in
  // the same way.
  std::string key;
  key.reserve(singular.size() + plural_text.size() + 1);
  key.append(singular).append("|").append(plural_text);

  std::optional<std::string_view> form;
  if (const Locale* locale = this->locale(lang)) {
    for (const std::size_t index : locale->chain_) {
      const Locale& l = *locales_[index];
      const Parsed& parsed = l.parsed();
      const auto table = parsed.tables.find(std::string_view("@plural"));
      if (table == parsed.tables.end()) continue;
      const auto hit = table->second.find(std::string_view(key));
      if (hit == table->second.end()) continue;
      // A language without rules could not tell which form to take, so its row is passed over and
      // the next language in the chain is tried.
      if (!l.rules_) continue;
      const Category cat = l.category(count);
      const auto& cats = l.categories_;
      auto at = std::find(cats.begin(), cats.end(), cat);
      // A form's place in the row equals its category's place in cats. A category the probing in
      // make() did not meet, say Many at one million, takes Few if the language has it and the
      // last form otherwise.
      if (at == cats.end()) at = std::find(cats.begin(), cats.end(), Category::Few);
      const std::size_t wanted =
          at != cats.end() ? static_cast<std::size_t>(at - cats.begin()) : cats.size() - 1;
      std::string_view rest = hit->second;
      std::optional<std::string_view> piece;
      for (std::size_t i = 0;; ++i) {
        const std::size_t bar = rest.find('|');
        // For "a|b|c" and wanted 2, two pieces are cut away and the rest, "c", has no bar left, so
        // substr takes all of it.
        if (i == wanted) {
          piece = rest.substr(0, bar);
          break;
        }
        if (bar == std::string_view::npos) break;
        rest.remove_prefix(bar + 1);
      }
      if (!piece) continue;
      form = piece;
      break;
    }
  }
  // Without a translated form the English rule applies, and is_one decides it, not count.
  const std::string_view chosen = form ? *form : (is_one ? singular : plural_text);

  // Wrapping first balances any controls inside count_text; the opener and the balanced inside are
  // then taken apart again, since the isolate may turn out not to be needed.
  const std::string number = wrap(LRI, count_text);
  const auto [opener, inner] = split_isolate(number);

  // Cut the form at every "{n}"; everything else stays literal.
  std::vector<std::string_view> literals;
  std::string_view rest = chosen;
  for (;;) {
    const std::size_t at = rest.find("{n}");
    // Each placeholder adds one literal, so "{n} files" gives "" and " files", and joining them
    // around "5" makes "5 files".
    literals.push_back(rest.substr(0, at));
    if (at == std::string_view::npos) break;
    rest.remove_prefix(at + 3);
  }
  // Isolates go in only if the surrounding text has right-to-left letters or the count carries
  // directional controls; plain left-to-right sentences stay free of them.
  const bool rtl =
      std::any_of(literals.begin(), literals.end(), has_strong_rtl) || has_directional_control(inner);
  const std::string inserted = rtl ? wrap(opener, inner) : std::string(inner);

  std::string out;
  for (std::size_t i = 0; i < literals.size(); ++i) {
    if (i > 0) out += inserted;
    out += literals[i];
  }
  // Marked directly and not through mark(), whose store would otherwise keep an entry for each
  // different count.
  if (lang == 1) return marked(out);
  return out;
}

std::string I18n::trn_plain(std::size_t lang, std::uint64_t count, std::string_view singular,
                            std::string_view plural_text) const {
  const std::string digits = std::to_string(count);
  // Stripping happens on the finished sentence, so isolates written in the translation itself go
  // as well.
  return strip_isolates(plural(lang, count, singular, plural_text, digits, count == 1));
}

}  // namespace weft_i18n
