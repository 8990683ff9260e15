#include "quarn_redact/patterns.hpp"

#include <gtest/gtest.h>

#include <random>

#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/utf8.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact::patterns;

struct Case {
  std::u32string_view text;
  std::size_t index;
  bool matched;
  std::size_t length;
};

std::string show(std::u32string_view text) {
  return quarn_platform::utf8::encode(text);
}

void check(Match (*matcher)(std::u32string_view, std::size_t), std::initializer_list<Case> cases) {
  for (const Case& c : cases) {
    const Match got = matcher(c.text, c.index);
    EXPECT_EQ(got.matched, c.matched) << show(c.text) << " at " << c.index;
    if (c.matched && got.matched) {
      EXPECT_EQ(got.length, c.length) << show(c.text) << " at " << c.index;
    }
  }
}

TEST(Patterns, IdentifiersRoundTripInValueOrder) {
  const char* expected[] = {"phone", "email", "credit-card", "ssn", "date", "iban"};
  for (std::size_t i = 0; i < kPatterns.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kPatterns[i]), i);
    EXPECT_EQ(id(kPatterns[i]), expected[i]);
    EXPECT_EQ(from_id(expected[i]), kPatterns[i]);
  }
  EXPECT_FALSE(from_id("Phone"));
  EXPECT_FALSE(from_id("credit_card"));
  EXPECT_FALSE(from_id(""));
}

TEST(Find, RangesInOrderWithoutOverlap) {
  EXPECT_EQ(find(Pattern::Phone, U"Call 555-123-4567 today"), (std::vector<Range>{{5, 17}}));
  EXPECT_EQ(find(Pattern::Phone, U"555-123-4567, 555-987-6543"), (std::vector<Range>{{0, 12}, {14, 26}}));
  EXPECT_EQ(find(Pattern::Ssn, U"nothing to see"), (std::vector<Range>{}));
  for (Pattern pattern : kPatterns) EXPECT_TRUE(find(pattern, U"").empty());
  // Each pattern through the table, with text around the match.
  EXPECT_EQ(find(Pattern::Email, U"mail: jane@example.com."), (std::vector<Range>{{6, 22}}));
  EXPECT_EQ(find(Pattern::CreditCard, U"card 4111 1111 1111 1111."), (std::vector<Range>{{5, 24}}));
  EXPECT_EQ(find(Pattern::Ssn, U"ssn 123-45-6789 and 123 45 6789"), (std::vector<Range>{{4, 15}, {20, 31}}));
  EXPECT_EQ(find(Pattern::Date, U"from 12.03.2024 to March 14, 2024"),
            (std::vector<Range>{{5, 15}, {19, 33}}));
  EXPECT_EQ(find(Pattern::Iban, U"IBAN: DE89 3704 0044 0532 0130 00, thanks"), (std::vector<Range>{{6, 33}}));
  // A match hides one that would start inside it: the day form swallows the year-first date.
  EXPECT_EQ(find(Pattern::Date, U"«2024-03-12»"), (std::vector<Range>{{1, 11}}));
}

TEST(Find, StaysOnSeparatorRunsWithoutMatch) {
  // A run of digits and single spaces longer than the phone maximum matches nowhere in it.
  EXPECT_TRUE(find(Pattern::Phone, U"1 2 3 4 5 6 7 8 9 0 1 2 3 4 5 6 7 8 9").empty());
  EXPECT_TRUE(find(Pattern::Phone, U"012 345 678 901 234 567 890 123 456").empty());
}

// Texts made of the characters the matchers care about, cut at every
// length: every range lies inside the text, ascending and apart, and is
// what the pattern's own matcher finds at its start.
TEST(Find, RangesStayInsideAnyText) {
  const std::u32string_view alphabet = U"0123456789  -./()+@'_%:,abcDEIİıéş名\u00A0";
  Match (*const matchers[])(std::u32string_view, std::size_t) = {phone, email, credit_card, ssn, date, iban};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  for (int round = 0; round < 300; ++round) {
    std::u32string text;
    for (int i = 0; i < 60; ++i) text.push_back(alphabet[pick(random)]);
    for (Pattern pattern : kPatterns) {
      std::size_t last_end = 0;
      for (const Range& r : find(pattern, text)) {
        ASSERT_LT(r.start, r.end);
        ASSERT_LE(r.end, text.size());
        ASSERT_GE(r.start, last_end);
        EXPECT_EQ(matchers[static_cast<std::size_t>(pattern)](text, r.start), (Match{true, r.end - r.start}));
        last_end = r.end;
      }
    }
  }
}

TEST(DigitRun, SeparatorsLimitsAndTrailingCharacters) {
  struct RunCase {
    std::u32string_view text;
    std::size_t start;
    std::u32string_view separators;
    std::size_t max;
    quarn_redact::patterns::Run expected;
  };
  const RunCase cases[] = {
      {U"12 34", 0, U" ", 10, {5, 4}},
      {U"12 - 34", 0, U" -", 10, {2, 2}},  // a separator before a separator ends the run
      {U"12 ", 0, U" ", 10, {2, 2}},       // trailing separators are dropped
      {U"12/34", 0, U"/", 10, {5, 4}},
      {U"12//34", 0, U"/", 10, {2, 2}},
      {U"/12", 0, U"/", 10, {0, 0}},     // "/" needs a digit before it
      {U"12/(3", 0, U"/(", 10, {2, 2}},  // ... and one after it
      {U"(030) 1234", 0, U" ()", 20, {10, 7}},
      {U"12) x", 0, U")", 10, {2, 2}},  // ")" is taken but not kept at the end
      {U"123456", 0, U"", 4, {4, 4}},
      {U"123456", 4, U"", 10, {6, 2}},
      {U"ab", 0, U" ", 10, {0, 0}},
      {U"12", 5, U" ", 10, {5, 0}},   // a start past the end
      {U"1 2", 0, U"-", 10, {1, 1}},  // space not allowed
  };
  for (const RunCase& c : cases)
    EXPECT_EQ(digit_run(c.text, c.start, c.separators, c.max), c.expected) << show(c.text);
}

TEST(RunContinues, DigitsAfterSeparators) {
  EXPECT_TRUE(run_continues(U"12 - (3", 1));
  EXPECT_TRUE(run_continues(U"12.3", 1));
  EXPECT_FALSE(run_continues(U"12 x3", 1));
  EXPECT_FALSE(run_continues(U"12 / 3", 1));
  EXPECT_FALSE(run_continues(U"12", 1));
}

TEST(Labelled, LabelWordBeforeTheNumber) {
  const std::pair<std::u32string_view, bool> cases[] = {
      {U"Tel: 5551234567", true},
      {U"tel. 5551234567", true},
      {U"TEL:5551234567", true},
      {U"Téléphone\u00A05551234567", true},
      {U"TÉLÉPHONE 5551234567", true},
      {U"Móvil: 5551234567", true},
      {U"call Fax 5551234567", true},
      {U"Hotel: 5551234567", false},    // the label word is longer
      {U"Tel5551234567", false},        // no gap before the number
      {U"Tel:     5551234567", false},  // more than four gap characters
      {U"Tel - 5551234567", false},
      {U": 5551234567", false},               // no letters
      {U"5Tel: 5551234567", false},           // a digit before the label
      {U"telephonexyzw: 5551234567", false},  // 13 letters
      {U"Word: 5551234567", false},
  };
  // Every number is the last ten characters.
  for (const auto& [text, expected] : cases)
    EXPECT_EQ(labelled(text, text.size() - 10), expected) << show(text);
  EXPECT_FALSE(labelled(U"  5551234567", 2));  // the gap reaches the start of the text
  EXPECT_FALSE(labelled(U"5551234567", 0));
}

TEST(Phone, MatchesAndNearMisses) {
  check(phone, {
                   {U"555-123-4567", 0, true, 12},
                   {U"(555) 123-4567", 0, true, 14},
                   {U"+1 555 123 4567", 0, true, 15},
                   {U"5551234567", 0, false, 0},  // bare digits need a label
                   {U"Tel: 5551234567", 5, true, 10},
                   {U"tel. 5551234567", 5, true, 10},
                   {U"TEL:5551234567", 4, true, 10},
                   {U"Téléphone\u00A05551234567", 10, true, 10},
                   {U"Hotel: 5551234567", 7, false, 0},
                   {U"030/1234567", 0, true, 11},
                   {U"030/12/34", 0, false, 0},   // two slashes
                   {U"30/1234567", 0, false, 0},  // a slash needs a national 0 prefix
                   {U"+39 02/1234567", 0, false, 0},
                   {U"Tel: +39 02/1234567", 5, true, 14},
                   {U"Tel: +44 02/1234567", 5, false, 0},     // a slash after + only for 39
                   {U"0123 4567", 0, true, 9},                // trunk prefix, 8 digits
                   {U"01.02.2024", 0, false, 0},              // a date is not a phone number
                   {U"0 123 4567", 0, false, 0},              // first group of one digit
                   {U"123 4567", 0, false, 0},                // 7 digits without a 0
                   {U"+1 234 567", 0, false, 0},              // 7 digits after +
                   {U"+1 2345 6789 0123 4567", 0, false, 0},  // 17 digits after +
                   {U"x555-123-4567", 1, false, 0},
                   {U"é555-123-4567", 1, false, 0},
                   {U"«555-123-4567»", 1, true, 12},
                   {U"1 555-123-4567", 2, false, 0},  // inside another number
                   {U"+555-123-4567", 1, false, 0},   // just after a plus
                   {U"555-123-4567-8", 0, true, 14},  // the run takes the last group too
                   {U"555-123-4567 ext", 0, true, 12},
                   {U"(+1 555)", 0, false, 0},
               });
}

TEST(CreditCard, LuhnLengthsAndShortenedCandidates) {
  check(credit_card, {
                         {U"4111 1111 1111 1111", 0, true, 19},
                         {U"4111111111111111", 0, true, 16},
                         {U"4111 1111 1111 1112", 0, false, 0},  // Luhn fails
                         {U"4111-1111-1111-1111-12", 0, true, 19},
                         {U"4111 1111 1111 1111  9", 0, false, 0},  // a digit follows after the gap
                         {U"4111 1111 1111 1111 -", 0, true, 19},
                         {U"378282246310005", 0, true, 15},
                         {U"4111 1111 1111 1111.", 0, true, 19},
                         {U"x4111111111111111", 1, true, 16},
                         {U"4111111111111111é", 0, true, 16},
                         {U"54111111111111111", 1, false, 0},    // a digit before
                         {U"411111111113", 0, false, 0},         // too short
                         {U"4111.1111.1111.1111", 0, false, 0},  // dots do not join groups
                     });
}

TEST(Ssn, FormAndExcludedAreas) {
  check(ssn, {
                 {U"123-45-6789", 0, true, 11},
                 {U"123 45-6789", 0, true, 11},
                 {U"no 123-45-6789.", 3, true, 11},
                 {U"000-12-3456", 0, false, 0},
                 {U"666-12-3456", 0, false, 0},
                 {U"912-34-5678", 0, false, 0},
                 {U"123-45-67890", 0, false, 0},
                 {U"1123-45-6789", 1, false, 0},
                 {U"123.45.6789", 0, false, 0},
                 {U"123-45-678", 0, false, 0},
                 {U"123--45-6789", 0, false, 0},
             });
}

TEST(Iban, LengthsChecksumAndSpacing) {
  check(iban, {
                  {U"DE89 3704 0044 0532 0130 00", 0, true, 27},
                  {U"DE89370400440532013000", 0, true, 22},
                  {U"de89 3704 0044 0532 0130 00", 0, true, 27},
                  {U"GB82 WEST 1234 5698 7654 32", 0, true, 27},
                  {U"NO93 8601 1117 947", 0, true, 18},
                  {U"DE89 3704 0044 0532 0130 00 and", 0, true, 27},
                  {U"DE89370400440532013000。", 0, true, 22},
                  {U"DE88 3704 0044 0532 0130 00", 0, false, 0},   // wrong check digits
                  {U"DE89  3704 0044 0532 0130 00", 0, false, 0},  // two spaces
                  {U"DE893 704 0044 0532 0130 00", 0, false, 0},   // space off the group
                  {U"DE89 3704 0044 0532 0130 00X", 0, false, 0},  // a letter after
                  {U"DE89 3704 0044 0532 0130 001", 0, false, 0},  // a digit after
                  {U"DE89370400440532013000é", 0, false, 0},
                  {U"DE89 3704 0044 0532 0130", 0, false, 0},  // too short
                  {U"XDE89370400440532013000", 1, false, 0},
                  {U"XX89370400440532013000", 0, false, 0},  // no such country
                  {U"DE89-3704-0044-0532-0130-00", 0, false, 0},
              });
}

TEST(Iban, TableAndCheck) {
  EXPECT_EQ(iban_length("DE"), 22u);
  EXPECT_EQ(iban_length("NO"), 15u);
  EXPECT_EQ(iban_length("RU"), 33u);
  EXPECT_EQ(iban_length("LC"), 32u);
  EXPECT_FALSE(iban_length("US"));
  EXPECT_FALSE(iban_length("de"));
  EXPECT_TRUE(iban_check("DE89370400440532013000"));
  EXPECT_TRUE(iban_check("GB82WEST12345698765432"));
  EXPECT_FALSE(iban_check("DE88370400440532013000"));
  EXPECT_FALSE(iban_check("gb82WEST12345698765432"));
  EXPECT_FALSE(iban_check("DE89 3704"));
  EXPECT_FALSE(iban_check(""));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
