/*
 * Checks matchers that decide whether a match starts exactly at one index of a UTF-32 text, plus
 * the parser that turns a typed UTF-8 list into words. Most tests are tables of text, index and
 * expected outcome, and one shared helper runs the tables of matchers that take only a text and an
 * index. Indices and lengths count code points, not bytes, so accented letters and CJK characters
 * advance them by one. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/utf8.hpp"
#include "quarn_redact/patterns.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact::patterns;

// One table row. A row that expects no match writes 0 as its length, and that number is not
// compared.
struct Case {
  std::u32string_view text;
  std::size_t index;
  bool matched;
  std::size_t length;
};

// Failure messages are streamed as narrow text, so the UTF-32 input is encoded to UTF-8 first.
std::string show(std::u32string_view text) {
  return quarn_platform::utf8::encode(text);
}

// Takes a plain function pointer, so month, date and email can be passed by name; word_at has a
// third parameter and needs its own loop. EXPECT rather than ASSERT lets the remaining rows run
// after one fails.
void check(Match (*matcher)(std::u32string_view, std::size_t), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Match got = matcher(c.text, c.index);
    EXPECT_EQ(got.matched, c.matched) << show(c.text) << " at " << c.index;
    if (c.matched && got.matched) {
      EXPECT_EQ(got.length, c.length) << show(c.text) << " at " << c.index;
    }
  }
}

// Only the end of the word is a boundary here: a digit or a full stop may follow, a letter may
// not. The Month test covers the stricter rule for the character before.
TEST(WordAt, FoldsCaseAndTurkishIAndNeedsNoLetterAfter) {
  struct WordCase {
    std::u32string_view text;
    std::size_t index;
    std::u32string_view word;
    bool matched;
  };
  const WordCase cases[] = {
      {U"MARCH 5", 0, U"march", true},   {U"March2024", 0, U"march", true}, {U"March.", 0, U"march", true},
      {U"Marching", 0, U"march", false}, {U"NİSAN", 0, U"nisan", true},     {U"NISAN", 0, U"nisan", true},
      {U"KASIM 3", 0, U"kasım", true},                                    // dotless i in the word folds too
      {U"ŞUBAT", 0, U"şubat", true},                                      // capitals past ASCII lower-case
      {U"MÄRZ", 0, U"märz", true},       {U"xmarch", 1, U"march", true},  // the character before plays no
                                                                          // part
      {U"marc", 0, U"march", false},                                      // text ends inside the word
      {U"march", 6, U"march", false},                                     // index past the end
      {U"marché", 0, U"march", false},                                    // a letter after the word
  };
  for (const WordCase& c : cases) {
    const Match got = word_at(c.text, c.index, c.word);
    EXPECT_EQ(got.matched, c.matched) << show(c.text);
    if (got.matched) {
      // Folding must map one code point to one. Full Unicode lower-casing turns İ into two code
      // points, which would make the length for "NİSAN" 6 instead of 5.
      EXPECT_EQ(got.length, c.word.size());
    }
  }
}

// An abbreviation's full stop belongs to the match: "Sep. 5" gives 4, "sep 5" gives 3. A known
// short name followed by another letter is refused, so "janv." does not match as "jan".
TEST(Month, FullNamesAbbreviationsAndBoundaries) {
  check(month, {
                   {U"may 5", 0, true, 3},
                   {U"Sep. 5", 0, true, 4},
                   {U"sep 5", 0, true, 3},
                   {U"xmarch", 1, false, 0},
                   {U"janv.", 0, false, 0},
                   {U"September", 0, true, 9},  // the longest name, not "sep"
                   {U"settembre", 0, true, 9},
                   {U"août 2024", 0, true, 4},
                   {U"Ağu. 3", 0, true, 4},
                   {U"3march", 1, false, 0},  // a digit before
                   {U"²march", 1, false, 0},  // a numeric character before
                   {U"(march)", 1, true, 5},
                   {U"Mayıs", 0, true, 5},
                   {U"dummy", 0, false, 0},
               });
}

// Day first, the last group may have two to four digits, so "1-2-345" matches with length 7. Year
// first, the last group has one or two. Both forms need the same separator twice, and no further
// digit may follow.
TEST(Date, NumericForms) {
  check(date, {
                  {U"12.03.2024", 0, true, 10},
                  {U"3/4/24", 0, true, 6},
                  {U"2024-03-12", 0, true, 10},
                  {U"2024/3/1", 0, true, 8},
                  {U"1-2-345", 0, true, 7},
                  {U"on 12.03.2024.", 3, true, 10},
                  {U"123.45.6789", 0, false, 0},
                  {U"12/03/20245", 0, false, 0},
                  {U"12/03/2", 0, false, 0},      // a third group of one digit after a day
                  {U"2024-03-123", 0, false, 0},  // year first: three digits at the end
                  {U"12345-03-12", 0, false, 0},
                  {U"12-03.2024", 0, false, 0},  // separators differ
                  {U"12.003.2024", 0, false, 0},
                  {U"a12.03.2024", 1, false, 0},  // a letter before
                  {U"112.03.2024", 1, false, 0},  // a digit before
                  {U"é12.03.2024", 1, false, 0},
                  {U"12.03.2024", 3, false, 0},
              });
}

// Runs of spaces count towards the length: "12   Sep.   2024" is 2+3+4+3+4 = 16. The year needs
// exactly four digits, and a full stop after the day must be followed by a space. With the month
// first, the comma is optional.
TEST(Date, WordForms) {
  check(date, {
                  {U"12 March 2024", 0, true, 13},
                  {U"3. März 2024", 0, true, 12},
                  {U"15 ocak 2023", 0, true, 12},
                  {U"12. March 2024", 0, true, 14},
                  {U"12   Sep.   2024", 0, true, 16},
                  {U"12.March 2024", 0, false, 0},
                  {U"12-March-2024", 0, false, 0},
                  {U"12 March 24", 0, false, 0},
                  {U"12 March 20245", 0, false, 0},
                  {U"123 March 2024", 0, false, 0},
                  {U"March 12, 2024", 0, true, 14},
                  {U"March 12 2024", 0, true, 13},
                  {U"Sep. 5, 2024", 0, true, 12},
                  {U"MARCH 5,   2024 and", 0, true, 15},
                  {U"March 123 2024", 0, false, 0},
                  {U"March , 2024", 0, false, 0},
                  {U"Sept. 5 2024", 0, false, 0},
                  {U"xMarch 12, 2024", 1, false, 0},
              });
}

TEST(AddressChar, AlphanumericOutsideUnspacedScripts) {
  EXPECT_TRUE(address_char(U'a'));
  EXPECT_TRUE(address_char(U'7'));
  EXPECT_TRUE(address_char(U'é'));
  EXPECT_TRUE(address_char(U'Ж'));
  // This is U+00B2, right after the plus-minus sign U+00B1 that is refused below, so the two
  // neighbours must be told apart by category and not by a code point range.
  EXPECT_TRUE(address_char(U'²'));  // numeric, No
  EXPECT_FALSE(address_char(U'.'));
  EXPECT_FALSE(address_char(U'@'));
  EXPECT_FALSE(address_char(U' '));
  EXPECT_FALSE(address_char(U'\u00B1'));  // plus-minus sign
  EXPECT_FALSE(address_char(U'ก'));       // Thai
  EXPECT_FALSE(address_char(U'中'));
  EXPECT_FALSE(address_char(U'한'));
  EXPECT_FALSE(address_char(U'Ａ'));  // full-width
  // An ideograph beyond U+FFFF, which would be missed if the character were narrowed to 16 bits.
  EXPECT_FALSE(address_char(U'\U00020000'));
}

TEST(Email, LocalPartDomainAndBoundaries) {
  check(email, {
                   {U"jane.doe@example.com", 0, true, 20},
                   {U"write to jane@example.com.", 9, true, 16},  // the full stop stays outside
                   {U"a+b_c%d-e@mail.example.org", 0, true, 26},
                   {U"jane@example.c", 0, false, 0},    // one-letter top label
                   {U"jane@example.c0m", 0, false, 0},  // a digit in the top label
                   {U"jane@example", 0, false, 0},      // no dot in the domain
                   {U"@example.com", 0, false, 0},
                   {U"o'brien@example.ie", 0, true, 18},
                   {U"o'brien@example.ie", 2, false, 0},  // after an apostrophe after a letter
                   {U"'brien@example.ie", 1, true, 16},   // an apostrophe at the start of the text
                   {U"jane@example.com-", 0, false, 0},   // domain ends with a hyphen
                   {U"xjane@example.com", 1, false, 0},   // inside a word
                   {U"..@example.com", 0, false, 0},      // no address character before @
                   {U"jane doe@example.com", 0, false, 0},
                   {U"jane@exa..mple.com", 0, false, 0},  // the dot before a dot is not taken
                   {U"名jane@example.com", 1, true, 16},  // CJK before does not join the address
                   {U"jane@example.com名", 0, true, 16},  // nor does CJK after it
                   {U"jöns@exämple.dé", 0, true, 15},
                   {U"jane@example.comé", 0, true, 17},
               });
}

TEST(WordList, SplitsTrimsDropsDuplicatesAndKeepsOrder) {
  // Trimming comes before the duplicate check, so the tabbed "Alice" equals the first one. The
  // comparison is case-sensitive, which keeps both "Bob" and "bob".
  EXPECT_EQ(word_list("  Alice \n Bob\n\n\tAlice\nbob "), (std::vector<std::string>{"Alice", "Bob", "bob"}));
  EXPECT_EQ(word_list("one\r\ntwo\r\n"), (std::vector<std::string>{"one", "two"}));
  // Trimming covers Unicode spaces, but only at the ends, so an entry can be a phrase of several
  // words.
  EXPECT_EQ(word_list("\u00A0New York\u3000\n"), (std::vector<std::string>{"New York"}));
  EXPECT_EQ(word_list(""), (std::vector<std::string>{}));
  // An invalid byte becomes U+FFFD, three bytes in UTF-8, and the entry is kept.
  EXPECT_EQ(word_list("a\xFF"), (std::vector<std::string>{"a\xEF\xBF\xBD"}));
}

TEST(WordList, LimitsEntriesAndCharacters) {
  std::string many;
  // The words are all distinct, so only the entry limit can shorten the list, not the removal of
  // duplicates.
  for (int i = 0; i < 1200; ++i) many += "word" + std::to_string(i) + "\n";
  const auto entries = word_list(many);
  // ASSERT stops the test here, because front() and back() on an empty vector are undefined.
  ASSERT_EQ(entries.size(), 1000u);
  EXPECT_EQ(entries.front(), "word0");
  EXPECT_EQ(entries.back(), "word999");

  std::string long_line;
  for (int i = 0; i < 300; ++i) long_line += "é";
  const auto cut = word_list(long_line);
  ASSERT_EQ(cut.size(), 1u);
  // Each "é" takes two bytes in UTF-8, so a limit of 256 bytes would leave 128 characters.
  // Decoding before counting shows that the limit is in characters.
  EXPECT_EQ(quarn_platform::utf8::decode_lossy(cut[0]).size(), 256u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
