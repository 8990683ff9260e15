/*
 * Pins down how date patterns are checked, split into runs and written as text in English or
 * Russian, and how a session turns its clock into today's date. Most tests are tables of a pattern
 * and its expected text or error. The session tests replace the clock and the offset, so results
 * don't depend on the machine's time. The last test changes month and day names used by form
 * scripts, which outlive a session, and puts English back before it ends.
 */
#include "quarn_engine/dates.hpp"

#include <gtest/gtest.h>

#include "quarn_engine/session.hpp"
#include "quarn_forms/af/format.hpp"
#include "quarn_js/format.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using dates::CalendarDay;

namespace {

// The tests rely on the order of DATE_LANGUAGES: English first, Russian second.
const dates::DateLanguage& en() { return dates::DATE_LANGUAGES[0]; }
const dates::DateLanguage& ru() { return dates::DATE_LANGUAGES[1]; }

struct FormatCase {
  const char* format;
  CalendarDay day;
  bool russian;
  const char* expected;
};

TEST(Dates, FormatsTheTableInEnglishAndRussian) {
  // Russian months take the genitive beside a day number (5 января) and the nominative without one
  // (январь). Four-digit years are clamped to 0 to 9999, while yy wraps, so -1 gives 99. Where no
  // name exists, for a weekday in year 0 or 10000 or for month 13, the plain number is written. A
  // backslash shows the next character as is, and one at the very end stands for itself.
  const FormatCase cases[] = {
      {"dd.mm.yyyy", {2024, 1, 5}, false, "05.01.2024"},
      {"dddd, mmmm d, yyyy", {2024, 1, 5}, false, "Friday, January 5, 2024"},
      {"ddd d mmm yy", {2024, 1, 5}, false, "Fri 5 Jan 24"},
      {"m/d/yyyy", {2024, 12, 31}, false, "12/31/2024"},
      {"d mmmm yyyy", {2024, 1, 5}, true, "5 января 2024"},
      {"mmmm yyyy", {2024, 1, 5}, true, "январь 2024"},
      {"dd mmm", {2024, 5, 5}, true, "05 май"},
      {"dddd", {2024, 1, 5}, true, "пятница"},
      {"yy", {2005, 1, 1}, false, "05"},
      {"yy", {-1, 1, 1}, false, "99"},
      {"yyyy", {12345, 1, 1}, false, "9999"},
      {"yyyy", {-3, 1, 1}, false, "0000"},
      {"dddd", {0, 1, 5}, false, "5"},
      {"ddd", {10000, 1, 5}, false, "5"},
      {"mmm", {2024, 13, 5}, false, "13"},
      {"To\\da\\y i\\s d", {2024, 1, 5}, false, "Today is 5"},
      {"d\\", {2024, 1, 5}, false, "5\\"},
      {"d...m", {2024, 1, 5}, false, "5...1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(dates::format_day(c.format, c.day, c.russian ? ru() : en()), c.expected) << c.format;
  }
}

TEST(Dates, ValidationNamesTheFirstProblem) {
  // Time letters are looked for before code lengths: "Today is d" has a lone y, itself an invalid
  // code, ahead of the s, yet the s is reported.
  const std::pair<const char*, const char*> cases[] = {
      {"   ", "the date format is empty"},
      {"Today is d", "`s` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"d H", "`H` is a time letter (H h M s t); put \\ before it to show it as is"},
      {"...", "the date format shows no year (y), month (m) or day (d)"},
      {"ddddd", "`ddddd` is not a date code; use d, dd, ddd or dddd"},
      {"mmmmm", "`mmmmm` is not a date code; use m, mm, mmm or mmmm"},
      {"y/m/d", "`y` is not a date code; use yy or yyyy"},
      {"yyy", "`yyy` is not a date code; use yy or yyyy"},
  };
  for (const auto& [format, message] : cases) {
    auto r = dates::check_date_format(format);
    ASSERT_FALSE(r) << format;
    EXPECT_EQ(r.error(), message) << format;
  }
  // 65 letters d are also an invalid code, so this shows that the length is tested first.
  EXPECT_EQ(dates::check_date_format(std::string(65, 'd')).error(),
            "the date format is longer than 64 characters");
  // 64 characters pass the length test (and fail nothing else).
  std::string sixty_four = "d" + std::string(63, '.');
  EXPECT_EQ(dates::check_date_format(sixty_four).value(), sixty_four);
  // Outer spaces are trimmed, but the escapes stay in the returned pattern.
  EXPECT_EQ(dates::check_date_format("  To\\da\\y i\\s d ").value(), "To\\da\\y i\\s d");
  EXPECT_EQ(dates::check_date_format("d\\").value(), "d\\");
}

TEST(Dates, RunsMergeOnlyUnescapedCharacters) {
  auto r = dates::runs("dd\\d\\");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (dates::Run{2, U'd', false}));
  EXPECT_EQ(r[1], (dates::Run{1, U'd', true}));
  EXPECT_EQ(r[2], (dates::Run{1, U'\\', true}));
}

TEST(Dates, LanguagesAndUnwritableCharacters) {
  EXPECT_EQ(dates::date_language(" RU ")->code, "ru");
  EXPECT_EQ(dates::date_language("en")->code, "en");
  EXPECT_EQ(dates::date_language("de"), nullptr);
  EXPECT_EQ(dates::date_language("eng"), nullptr);
  // Each character is listed once, in order of first appearance, so the second я of января is left
  // out.
  EXPECT_EQ(dates::unwritable("5 января 2024"), "январ");
  EXPECT_EQ(dates::unwritable("a?b\tc"), "");
  EXPECT_EQ(dates::unwritable("café"), "");
}

TEST(Dates, TodayFollowsClockAndOffset) {
  session::Session s;
  // The last second of 1 January 1970; an offset of one second carries it into the next day.
  s.clock = [] { return std::int64_t{86399}; };
  s.utc_offset = [] { return std::int64_t{1}; };
  EXPECT_EQ(s.today(), (CalendarDay{1970, 1, 2}));
  s.utc_offset = nullptr;
  // A clock without an offset is UTC.
  EXPECT_EQ(s.today(), (CalendarDay{1970, 1, 1}));
  s.clock = [] { return std::int64_t{1704412800}; };  // 2024-01-05 00:00 UTC
  EXPECT_EQ(s.today_text(std::nullopt, std::nullopt).value(), "1/5/2024");
  EXPECT_EQ(s.today_text("d mmmm yyyy", "ru").value(), "5 января 2024");
  // An unknown language falls back to English here, whereas set_date_language refuses it.
  EXPECT_EQ(s.today_text("d mmmm yyyy", "de").value(), "5 January 2024");
  EXPECT_EQ(s.today_text("Today is d", std::nullopt).error(),
            "`s` is a time letter (H h M s t); put \\ before it to show it as is");
  EXPECT_EQ(s.today_text_for_pdf("d mmmm yyyy", "ru").error(),
            "\"5 января 2024\" can't be written into the PDF yet: Fill & Sign text is Western European only "
            "(январ); pick a numeric format such as dd.mm.yyyy");
  EXPECT_EQ(s.today_text_for_pdf("dd.mm.yyyy", "ru").value(), "05.01.2024");
}

TEST(Dates, SessionSettingsKeepTheDefaultEmptyAndRefuseUnknownLanguages) {
  session::Session s;
  ASSERT_TRUE(s.set_date_format("  m/d/yyyy "));
  // The trimmed text equals the default pattern, so the setting is stored as empty.
  EXPECT_FALSE(s.date_format);
  ASSERT_TRUE(s.set_date_format("dd.mm.yyyy"));
  EXPECT_EQ(s.date_format, "dd.mm.yyyy");
  EXPECT_EQ(s.set_date_format("yyy").error(), "`yyy` is not a date code; use yy or yyyy");
  // A refused pattern leaves the earlier setting in place.
  EXPECT_EQ(s.date_format, "dd.mm.yyyy");

  ASSERT_TRUE(s.set_date_language("RU"));
  EXPECT_EQ(s.date_language, "ru");
  // The message quotes the input untrimmed.
  EXPECT_EQ(s.set_date_language(" de ").error(), "unknown date language \" de \" (use one of en, ru)");
  EXPECT_EQ(s.date_language, "ru");
  ASSERT_TRUE(s.set_date_language(std::nullopt));
  EXPECT_FALSE(s.date_language);
}

TEST(Dates, FormScriptNamesFollowTheChosenLanguage) {
  dates::use_form_date_language("ru");
  EXPECT_EQ(quarn_forms::af::format::DATE_NAMES.names[0], "январь");
  EXPECT_EQ(quarn_js::format::date_names().short_months[0], "янв.");
  // Weekdays are numbered from Sunday as 0, so 6 is Saturday.
  EXPECT_EQ(quarn_js::format::date_names().short_days[6], "сб");
  dates::use_form_date_language("xx");  // unknown means English
  EXPECT_EQ(quarn_forms::af::format::DATE_NAMES.names[0], "January");
  EXPECT_EQ(quarn_js::format::date_names().days[0], "Sunday");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
