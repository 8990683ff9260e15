#pragma once
// Search patterns for personal data in page text: phone numbers, e-mail
// addresses, payment card numbers, US social security numbers, dates and
// IBANs, and the word lists a user types for find-and-redact.
//
// There are no regular expressions here. Each pattern is a hand-written
// matcher tried at every position of the text; every matcher looks at a
// bounded stretch of text (or at a stretch no other start position rescans),
// so a whole search stays linear in the length of the text.
//
// Text is a sequence of Unicode scalar values addressed by index from 0.
// Callers replace every white-space character by U+0020 first; the matchers
// treat only U+0020 as a space.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_redact::patterns {

// The ready-made patterns, in the order of their values; the automation tools
// name them by `id`.
enum class Pattern : std::uint8_t { Phone = 0, Email = 1, CreditCard = 2, Ssn = 3, Date = 4, Iban = 5 };

inline constexpr std::array<Pattern, 6> kPatterns{Pattern::Phone, Pattern::Email, Pattern::CreditCard,
                                                  Pattern::Ssn,   Pattern::Date,  Pattern::Iban};

// "phone", "email", "credit-card", "ssn", "date", "iban".
std::string_view id(Pattern pattern);
// The pattern an identifier names; none for any other text.
std::optional<Pattern> from_id(std::string_view text);

// What a matcher found at one position: whether it matched and, when it did,
// how many characters the match covers.
struct Match {
  bool matched = false;
  std::size_t length = 0;
  friend bool operator==(const Match&, const Match&) = default;
};

// A half-open range of character indices [start, end).
struct Range {
  std::size_t start = 0;
  std::size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// Every match of `pattern`, in ascending order and never overlapping: after a
// match the search continues at its end, so a match hides any other that
// would start inside it. No match gives an empty list.
std::vector<Range> find(Pattern pattern, std::u32string_view text);

// ---- Number matchers -------------------------------------------------------

// The end of a digit run and how many digits it holds.
struct Run {
  std::size_t end = 0;
  std::size_t digits = 0;
  friend bool operator==(const Run&, const Run&) = default;
};

// The run of digits and allowed separators from `start`, at most
// `max_chars` characters long. A separator is taken only before a digit or
// "(" ("/" only between two digits); an allowed "(" or ")" is taken anywhere.
// `end` is the position after the last digit (or `start` without one).
Run digit_run(std::u32string_view text, std::size_t start, std::u32string_view separators,
              std::size_t max_chars);

// Whether a digit follows `index` after spaces, "-", ".", "(" and ")".
bool run_continues(std::u32string_view text, std::size_t index);

// Whether a phone label ("Tel:", "phone", "móvil", ...) stands right before
// the number that starts at `index`.
bool labelled(std::u32string_view text, std::size_t index);

Match phone(std::u32string_view text, std::size_t index);
Match credit_card(std::u32string_view text, std::size_t index);
Match ssn(std::u32string_view text, std::size_t index);
Match iban(std::u32string_view text, std::size_t index);

// The total IBAN length of a country, by its upper-case two-letter code;
// none for a country without IBANs in the table.
std::optional<std::size_t> iban_length(std::string_view country);

// The IBAN check digits over the collected characters (upper-case letters and
// digits, no spaces): the remainder modulo 97 of the rearranged number is 1.
// Anything else (other characters, fewer than five) fails the check.
bool iban_check(std::string_view chars);

// ---- Dates, e-mail addresses and word lists ---------------------------------

// Whether `word` stands in the text at `index`, compared with Turkish dotted
// and dotless i folded to "i" and everything else lower-cased, and not
// followed by a letter. The length is the word's.
Match word_at(std::u32string_view text, std::size_t index, std::u32string_view word);

// A month name (English, Turkish, German, French, Italian) or a
// three-letter abbreviation with an optional ".", not after an alphanumeric
// character.
Match month(std::u32string_view text, std::size_t index);

// A date: numeric (12.03.2024, 2024-03-12, 3/4/24), day first (12 March
// 2024, 3. März 2024) or month first (March 12, 2024).
Match date(std::u32string_view text, std::size_t index);

// Whether `c` may stand in an e-mail address: alphanumeric, outside the
// scripts written without spaces between words (Thai, Lao, Myanmar, Khmer,
// Hangul, the CJK blocks, full-width forms) where an address would swallow
// the neighbouring text.
bool address_char(char32_t c);

Match email(std::u32string_view text, std::size_t index);

// The words and phrases to search for in what a user typed: one per line,
// trimmed of white space, at most 256 characters each, without empty lines
// and exact duplicates, at most 1000, in the order of the lines. Ill-formed
// UTF-8 reads as U+FFFD.
std::vector<std::string> word_list(std::string_view text);

}  // namespace quarn_redact::patterns
