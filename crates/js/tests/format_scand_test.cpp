/*
 * Checks how scand reads a date from text by a format, then the pieces beneath it: splitting a
 * format into parts, splitting text into tokens, and matching folded names. A call to scand has
 * three outcomes here: a ScannedDate, TodayAtNoon for some empty texts, or nothing when the text
 * does not fit. Names come from the process-wide set, so tests that replace them use
 * DateNamesTest. The plain tests that read English names count on that fixture having restored
 * them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "format_support.hpp"
#include "quarn_js/format/scand.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::format;
using quarn_js_test::DateNamesTest;

// Differs from the years in the texts, so a result in 2030 can only come from this argument, as
// when "March" is read by "mmmm".
constexpr double kThisYear = 2030;

// Months count from one here, unlike in the dates given to printd. The result is already wrapped
// in the optional so that it compares directly with what scand returns.
std::optional<Scanned> day(std::int64_t y, std::uint32_t m, std::uint32_t d, std::uint32_t h = 0,
                           std::uint32_t mi = 0, std::uint32_t s = 0) {
  return ScannedDate{y, m, d, h, mi, s};
}

struct Case {
  std::string format;
  std::string text;
  std::optional<Scanned> expected;
};

void check(const std::vector<Case>& cases) {
  for (const auto& c : cases)
    EXPECT_EQ(scand(c.format, c.text, kThisYear), c.expected) << c.format << " / " << c.text;
}

TEST_F(DateNamesTest, ScandReadsOrNothing) {
  // A month or day of 0 is read as 1, while 13 or 30 February fails. Two-digit years turn at 50:
  // 49 is 2049 and 50 is 1950. With tt, hour 12 am becomes 0 and 1 pm becomes 13; an hour above 12
  // fails under h but is kept under HH. PM with no hour at all gives 12. A format with only time
  // or weekday fields yields nothing, and for empty text "HH" gives nothing where "dd" gives
  // today.
  check({
      {"m/d/yyyy", "1/5/2024", day(2024, 1, 5)},
      {"m/d/yyyy", "01/05/2024", day(2024, 1, 5)},
      {"m/d/yyyy", "1/5/24", std::nullopt},
      {"m/d/yyyy", "13/5/2024", std::nullopt},
      {"m/d/yyyy", "2/30/2024", std::nullopt},
      {"m/d/yyyy", "2/29/2024", day(2024, 2, 29)},
      {"m/d/yyyy", "2/29/2023", std::nullopt},
      {"m/d/yyyy", "2/29/2000", day(2000, 2, 29)},
      {"m/d/yyyy", "2/29/1900", std::nullopt},
      {"m/d/yyyy", "0/0/2024", day(2024, 1, 1)},
      {"m/d/yyyy", "1/5/02024", std::nullopt},
      {"m/d/yyyy", "1/5/99999999999", std::nullopt},
      {"yy-mm-dd", "49-1-1", day(2049, 1, 1)},
      {"yy-mm-dd", "50-1-1", day(1950, 1, 1)},
      {"yy-mm-dd", "5-1-1", day(2005, 1, 1)},
      {"yyyymmdd", "20240131", day(2024, 1, 31)},
      {"yyyymmdd", "202401", std::nullopt},
      {"yyyymmdd", "2024 01 31", day(2024, 1, 31)},
      {"yyyymmddHHMM", "202401311405", day(2024, 1, 31, 14, 5)},
      {"mmm d, yyyy", "Jan 5, 2024", day(2024, 1, 5)},
      {"mmm d, yyyy", "JANUARY 5 2024", day(2024, 1, 5)},
      {"mmm d, yyyy", "jan. 5 2024", day(2024, 1, 5)},
      {"mmm d, yyyy", "Sept. 5 2024", std::nullopt},
      {"mmm d, yyyy", "Mar. 5 2024", day(2024, 3, 5)},
      {"dmmmyyyy", "12Jan2024", day(2024, 1, 12)},
      {"dddd d mmmm yyyy", "Friday 5 January 2024", day(2024, 1, 5)},
      {"dddd d mmmm yyyy", "Funday 5 January 2024", std::nullopt},
      {"d mmmm yyyy HH:MM", "5 March 2024 14:30", day(2024, 3, 5, 14, 30)},
      {"d mmmm yyyy HH:MM", "5 March 2024", std::nullopt},
      {"d mmmm yyyy HH:MM", "5 March 2024 14:30 extra", std::nullopt},
      {"d mmmm yyyy HH:MM", "5 3 2024 14:30", std::nullopt},
      {"d mmmm yyyy HH:MM", "5 March 2024 24:00", std::nullopt},
      {"d mmmm yyyy HH:MM:ss", "5 March 2024 23:59:60", std::nullopt},
      {"yyyy-mm-dd h:MM tt", "2024-01-05 12:15 am", day(2024, 1, 5, 0, 15)},
      {"yyyy-mm-dd h:MM tt", "2024-01-05 12:15 pm", day(2024, 1, 5, 12, 15)},
      {"yyyy-mm-dd h:MM tt", "2024-01-05 1:00 p", day(2024, 1, 5, 13, 0)},
      {"yyyy-mm-dd h:MM tt", "2024-01-05 13:00 pm", std::nullopt},
      {"yyyy-mm-dd h:MM tt", "2024-01-05 1:00 pq", std::nullopt},
      {"yyyy-mm-dd tt", "2024-01-05 PM", day(2024, 1, 5, 12)},
      {"yyyy-mm-dd HH tt", "2024-01-05 13 pm", day(2024, 1, 5, 13)},
      {"mmmm", "March", day(2030, 3, 1)},
      {"dd.mm.yyyy", "", TodayAtNoon{}},
      {"dd.mm.yyyy", " 05.01.2024", std::nullopt},
      {"dd.mm.yyyy", "05.01.2024.", std::nullopt},
      {"\\Tyyyy", "T2024", day(2024, 1, 1)},
      {"yyyy\\Tmm", "2024t05", day(2024, 5, 1)},
      {"yyyy\\Tmm", "2024x05", std::nullopt},
      {"HH:MM", "12:30", std::nullopt},
      {"ddd", "Mon", std::nullopt},
      {"dd", "", TodayAtNoon{}},
      {"HH", "", std::nullopt},
  });
}

TEST(Scand, ReferenceYearThatIsNotFiniteStandsAs2000) {
  EXPECT_EQ(scand("mmmm", "March", std::nan("")), day(2000, 3, 1));
}

TEST_F(DateNamesTest, RussianNamesAndTheirEnglishCounterparts) {
  quarn_js_test::use_russian_names();
  // English month names are still understood while the Russian ones are installed, as "5 February
  // 2024" shows.
  check({
      {"mmm d, yyyy", "янв. 5 2024", day(2024, 1, 5)},
      {"mmm d, yyyy", "ЯНВ 5 2024", day(2024, 1, 5)},
      {"d mmmm yyyy", "5 февраль 2024", day(2024, 2, 5)},
      {"d mmmm yyyy", "5 February 2024", day(2024, 2, 5)},
      {"dddd d mmmm yyyy", "среда 31 январь 2024", day(2024, 1, 31)},
  });
  // English flag or not, the reader uses the form language's names.
  with_english_printd([] { EXPECT_EQ(scand("mmm d yyyy", "янв. 5 2024", kThisYear), day(2024, 1, 5)); });
}

TEST_F(DateNamesTest, ANameSpelledAlikeFollowsTheFormat) {
  // This must be a copy: the fixture restores from english_date_names(), so the edits may not
  // reach the original.
  auto names = english_date_names();
  // Index 4 is May and index 2 is Tuesday. The first name field of the format decides which list
  // "foo" is looked up in, so "mmm" makes it May and "ddd" a weekday.
  names.months[4] = "Foo";
  names.days[2] = "Foo";
  set_date_names(names.months, names.short_months, names.days, names.short_days);
  EXPECT_EQ(scand("mmm d yyyy", "foo 7 2024", kThisYear), day(2024, 5, 7));
  EXPECT_EQ(scand("ddd d mmm yyyy", "foo 7 may 2024", kThisYear), day(2024, 5, 7));
}

TEST(Scand, FormatParts) {
  // The second member is the width, at most 2 for fields other than the four-digit year and 0 for
  // names. The flag is set when another numeric field follows directly, so that "20240131" can be
  // cut into 4, 2 and 2 digits.
  EXPECT_EQ(scan_parts("yyyymmdd"),
            (std::vector<ScanPart>{Field{DateUnit::Year4, 4, true}, Field{DateUnit::Month, 2, true},
                                   Field{DateUnit::Day, 2}}));
  EXPECT_EQ(
      scan_parts("yy-m d HHH:MM"),
      (std::vector<ScanPart>{Field{DateUnit::Year2, 2}, Field{DateUnit::Month, 1}, Field{DateUnit::Day, 1},
                             Field{DateUnit::Hour24, 2}, Field{DateUnit::Minute, 2}}));
  // Names never mark the field before; a dropped separator breaks the pair.
  EXPECT_EQ(scan_parts("dmmmyyyytt"),
            (std::vector<ScanPart>{Field{DateUnit::Day, 1}, Field{DateUnit::MonthName, 0},
                                   Field{DateUnit::Year4, 4}, Field{DateUnit::Meridiem, 0}}));
  // Punctuation is dropped but still ends a literal, hence "ab" and "cde". The backslash makes d a
  // plain letter, and the escaped backslash at the end is dropped like other punctuation.
  EXPECT_EQ(scan_parts("ab-c\\de\\\\"), (std::vector<ScanPart>{Literal{"ab"}, Literal{"cde"}}));
  EXPECT_EQ(scan_parts("ж1y\\"), (std::vector<ScanPart>{Literal{"ж1"}, Field{DateUnit::Year2, 2}}));
}

TEST(Scand, Tokens) {
  const std::string text = "12Jan, 2024 — жар٣x";
  const auto tokens = scan_tokens(text);
  std::vector<std::string> got;
  for (const auto& t : tokens)
    got.push_back((t.kind == ScanToken::Kind::Digits ? "#" : "a") + std::string(t.text));
  // A change between digits and letters starts a new token even without a separator. The
  // Arabic-Indic digit belongs to neither kind: it is dropped and separates the letters around it.
  EXPECT_EQ(got, (std::vector<std::string>{"#12", "aJan", "#2024", "aжар", "ax"}));
}

TEST(Scand, FoldAndNamed) {
  EXPECT_EQ(fold(U'I'), "i");
  // Dotted capital and dotless small i both fold to a plain i, and final sigma to the ordinary
  // one, so a name matches however it was cased.
  EXPECT_EQ(fold(U'\u0130'), "i");
  EXPECT_EQ(fold(U'\u0131'), "i");
  EXPECT_EQ(fold(U'\u03C2'), "σ");
  EXPECT_EQ(folded("ΣΕΠΤ"), "σεπτ");
  const std::vector<std::string> names = {"September", "Sept.", "Oct"};
  EXPECT_EQ(named(names, "SEPTEMBER"), 0u);
  // A name matches whole or by its first three characters, and the first match wins: "sep" finds
  // September at 0, "sept" only the entry at 1 with its full stop ignored, and "septe" nothing.
  // Characters are counted, not bytes, or "ЯНВ" would fail.
  EXPECT_EQ(named(names, "sep"), 0u);
  EXPECT_EQ(named(names, "sept"), 1u);
  EXPECT_EQ(named(names, "sept."), 1u);
  EXPECT_EQ(named(names, "septe"), std::nullopt);
  EXPECT_EQ(named(names, "oc"), std::nullopt);
  EXPECT_EQ(named(std::vector<std::string>{"январь"}, "ЯНВ"), 0u);
}

TEST(Scand, LongTextsSkipTheRewriting) {
  std::string padded = "5 jan.";
  padded.append(1100, ' ');
  padded += "2024";
  // Without the rewriting "jan" is still read as a name by itself.
  EXPECT_EQ(scand("d mmm yyyy", padded, kThisYear), day(2024, 1, 5));
  std::string glued = "5jan";
  glued.append(1100, ' ');
  glued += "2024";
  EXPECT_EQ(scand("d mmm yyyy", glued, kThisYear), day(2024, 1, 5));
  // "janx" is one token of four letters, neither a whole name nor a three-letter start.
  std::string joined = "5janx";
  joined.append(1100, ' ');
  joined += "2024";
  EXPECT_EQ(scand("d mmm yyyy", joined, kThisYear), std::nullopt);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
