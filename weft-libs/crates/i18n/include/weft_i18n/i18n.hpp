#pragma once
// The catalog set: every language the program can show, looked up by index
// (0 English, 1 the pseudo-locale, then one per embedded catalog). Built once;
// each language's tables are parsed on its first use.

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace weft_i18n {

// Plural categories in rank order; a language's forms follow this order.
enum class Category : std::uint8_t { Zero, One, Two, Few, Many, Other };

// The rank of a category (zero first, other last).
constexpr int rank(Category c) {
  return static_cast<int>(c);
}

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
};
using Table = std::unordered_map<std::string, std::string, StringHash, std::equal_to<>>;

// The lookup tables of one language: context -> source -> translation.
struct Parsed {
  std::unordered_map<std::string, Table, StringHash, std::equal_to<>> tables;
  std::vector<std::string> warnings;
};

// One embedded language: its code and its two catalog texts.
struct EmbeddedCatalog {
  std::string code;
  std::string common;  // the shared catalog
  std::string app;     // the application catalog
};

// A lookup key: (context, source).
using LookupKey = std::pair<std::string_view, std::string_view>;

namespace detail {
struct PluralRules;  // the language's rules from the Unicode locale data
}

class Locale {
 public:
  Locale(std::string code, std::string common, std::string app, bool offered);
  ~Locale();
  Locale(const Locale&) = delete;
  Locale& operator=(const Locale&) = delete;

  const std::string& code() const { return code_; }
  const std::vector<std::size_t>& chain() const { return chain_; }
  bool offered() const { return offered_; }
  // The number of forms a plural row must give: one per category, or 1 for a
  // language without rules.
  std::size_t forms() const { return categories_.empty() ? 1 : categories_.size(); }
  bool has_plural_rules() const { return rules_ != nullptr; }
  // The categories the language uses, in rank order (empty without rules).
  const std::vector<Category>& categories() const { return categories_; }
  // The category of a count under the language's rules; Other without rules.
  Category category(std::uint64_t count) const;

  // Built on the first call (from any thread, once), shared afterwards.
  const Parsed& parsed() const;
  // The language's own name from its "@id" row for "language.name".
  const std::optional<std::string>& language_name() const;

 private:
  friend class I18n;

  std::string code_;
  std::vector<std::size_t> chain_;
  std::unique_ptr<detail::PluralRules> rules_;
  std::vector<Category> categories_;
  std::string common_;
  std::string app_;
  bool offered_ = false;

  mutable std::once_flag parsed_once_;
  mutable Parsed parsed_;
  mutable std::once_flag name_once_;
  mutable std::optional<std::string> name_;
};

class I18n {
 public:
  // Builds the set from the embedded catalogs, in order, offering the
  // languages whose codes are listed. The warnings are the caller's to log.
  static std::pair<std::unique_ptr<I18n>, std::vector<std::string>> make(
      std::span<const EmbeddedCatalog> catalogs, std::span<const std::string_view> offered);

  I18n(const I18n&) = delete;
  I18n& operator=(const I18n&) = delete;
  ~I18n();

  std::size_t size() const { return locales_.size(); }
  // The language at an index, or null past the end.
  const Locale* locale(std::size_t index) const;

  // Lookups never fail: a missing translation gives back the given text, and
  // an index past the end behaves like English. Returned views stay valid as
  // long as the set and the given text.
  std::string_view t(std::size_t lang, std::string_view text) const;
  std::string_view tc(std::size_t lang, std::string_view context, std::string_view text) const;
  std::optional<std::string_view> get(std::size_t lang, std::string_view context,
                                      std::string_view text) const;
  std::optional<std::string_view> find(std::size_t lang, std::span<const LookupKey> keys) const;

  std::string_view code(std::size_t index) const;
  std::string_view name(std::size_t index) const;
  std::optional<std::size_t> from_code(std::string_view code) const;

  // The form of `count` in the language, "{n}" replaced by the count in
  // decimal, without isolate controls.
  std::string trn_plain(std::size_t lang, std::uint64_t count, std::string_view singular,
                        std::string_view plural_text) const;
  // The inner step of trn_plain: the count given as text, and whether it is
  // one; the result keeps bidirectional isolates where right-to-left text
  // needs them.
  std::string plural(std::size_t lang, std::uint64_t count, std::string_view singular,
                     std::string_view plural_text, std::string_view count_text, bool is_one) const;

  // The pseudo-locale form of a text, stored once and kept for the life of
  // the set.
  const std::string& mark(std::string_view text) const;
  // How many texts have been marked so far.
  std::size_t marked_count() const;

 private:
  I18n() = default;

  std::vector<std::unique_ptr<Locale>> locales_;
  mutable std::mutex mark_mutex_;
  mutable std::map<std::string, std::string, std::less<>> marks_;
};

}  // namespace weft_i18n
