/*
 * Checks how field text becomes numbers and dates and how these become text again, under number,
 * percent, special, mask and date formats. make_number and parse_date read; number_text,
 * format_value_in and format_date_in write for display; keystroke gives the text to store or a
 * refusal, and validate gives a message when a value is out of range. Month and day names are
 * shared state that set_date_names replaces, so a test that does this must put them back.
 */
#include <gtest/gtest.h>

#include "quarn_forms/af/format.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::af;
using namespace quarn_forms::af::format;

TEST(AfNumbers, MakeNumber) {
  // The last of two kinds of separator is the decimal one. A lone comma groups when exactly three
  // digits follow, so 1,234 is 1234, and is a decimal comma otherwise, so 12,5 is 12.5. A closed
  // pair of parentheses negates, which turns (-50) into 50. A percent sign is dropped without
  // dividing by 100.
  const std::vector<std::pair<std::string, std::optional<double>>> cases = {
      {"1,234.56", 1234.56},
      {"1.234,56", 1234.56},
      {"1,234", 1234},
      {"12,5", 12.5},
      {"1,2345", 1.2345},
      {"1,234,567.89", 1234567.89},
      {"1.234.567,89", 1234567.89},
      {"1.234.567", std::nullopt},
      {"$ 1 000", 1000},
      {"1'234.50", 1234.5},
      {"(50)", -50},
      {"(-50)", 50},
      {"(50", 50},
      {"50%", 50},
      {"\u20AC12", 12},
      {"1e3", 1000},
      {" -7.5 ", -7.5},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"abc", std::nullopt},
      {"( )", std::nullopt},
      {"", std::nullopt},
      {"1e999", std::nullopt},
      {"0x10", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(make_number(text), expected) << text;
}

TEST(AfNumbers, NumberText) {
  const char* styles[] = {"1,234.50", "1234.50", "1.234,50", "1234,50", "1'234.50", "1,234.50"};
  // Styles 0 to 4 differ; style 5 gives the same text as style 0.
  for (std::uint8_t s = 0; s < 6; ++s) EXPECT_EQ(number_text(1234.5, 2, s), styles[s]) << int(s);
  // The sign is left out of this text, so a caller that shows negatives has to add it; 1234.5
  // rounds up to 1,235.
  EXPECT_EQ(number_text(-1234.5, 0, 0), "1,235");
  // 0.125 is exact in binary, so this is a true tie, and it rounds up.
  EXPECT_EQ(number_text(0.125, 2, 0), "0.13");
  // Rounding carries into a new thousands group, so the grouping has to follow it.
  EXPECT_EQ(number_text(999.999, 2, 0), "1,000.00");
  EXPECT_EQ(number_text(5, 0, 0), "5");
  EXPECT_EQ(number_text(1234567.891, 2, 2), "1.234.567,89");
  EXPECT_EQ(number_text(123, 0, 0), "123");
  EXPECT_EQ(number_text(1e300, 255, 1).size(), 301u + 1 + 255);
}

TEST(AfNumbers, Display) {
  const Format dollars{Format::Number{2, 0, 0, "$", true}};
  const Format parens{Format::Number{2, 0, 2, "$", true}};
  const Format euro_after{Format::Number{2, 0, 0, " \u20AC", false}};
  const Format percent{Format::Percent{1, 0}};
  struct Case {
    const Format* format;
    const char* value;
    const char* shown;
  };
  const Format two{Format::Number{2, 0, 0, "", true}};
  const Format phone{Format::Special{2}};
  const Format ssn{Format::Special{3}};
  const Format zip4{Format::Special{1}};
  const Format zip{Format::Special{0}};
  const Format big_kind{Format::Special{9}};
  const Format none{};
  // Text that does not fit is shown unchanged: abc, a phone number with nine digits, a zip with
  // six. -0.001 keeps its minus after rounding to 0.00. For percent, 50% is read as 50 and
  // multiplied by 100, giving 5,000.0%.
  const std::vector<Case> cases = {
      {&two, "5.5", "5.50"},
      {&dollars, "1234.5", "$1,234.50"},
      {&dollars, "-1234.5", "-$1,234.50"},
      {&parens, "-1234.5", "($1,234.50)"},
      {&euro_after, "1234.5", "1,234.50 \u20AC"},
      {&dollars, "abc", "abc"},
      {&dollars, "-0.001", "-$0.00"},
      {&dollars, "", ""},
      {&percent, "0.125", "12.5%"},
      {&percent, "-0.5", "-50.0%"},
      {&percent, "50%", "5,000.0%"},
      {&phone, "5551234567", "(555) 123-4567"},
      {&phone, "555-123-4567", "(555) 123-4567"},
      {&phone, "555123456", "555123456"},
      {&ssn, "123456789", "123-45-6789"},
      {&big_kind, "123456789", "123-45-6789"},
      {&zip4, "123456789", "12345-6789"},
      {&zip, "123456", "123456"},
      {&none, " as is ", " as is "},
  };
  for (const auto& c : cases)
    EXPECT_EQ(format_value_in(*c.format, c.value, english_date_names()), c.shown) << c.value;
}

TEST(AfNumbers, Masks) {
  // The letters and digits of the input count and the mask supplies its own dash, so a-b 1.2.3
  // becomes ab-123. Too few, too many, or a digit where A wants a letter gives no result; é and ß
  // are letters.
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"ab123", "ab-123"},    {"a1234", std::nullopt}, {"ab1234", std::nullopt},
      {"ab123!", "ab-123"},   {"a-b 1.2.3", "ab-123"}, {"\u00E9\u00DF123", "\u00E9\u00DF-123"},
      {"ab12", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(apply_mask("AA-999", text), expected) << text;
  EXPECT_EQ(apply_mask("OX", "1a"), "1a");
}

TEST(AfNumbers, Keystroke) {
  const Format number{Format::Number{2, 0, 0, "", true}};
  const Format percent{Format::Percent{2, 0}};
  struct Case {
    Format format;
    const char* text;
    std::expected<std::string, std::string> result;
  };
  const std::string refused = "The value entered does not match the format of the field [ Total ]";
  // The result is the value to store and not the one to show: a number loses grouping and
  // currency, and a mask is just checked, so ab123 gets no dash. Blank input empties a number
  // field but stays as it is without a format.
  const std::vector<Case> cases = {
      {number, "1,234.50", "1234.5"},
      {number, "$5", "5"},
      {number, "1e20", "100000000000000000000"},
      {number, "abc", std::unexpected(refused)},
      {number, "   ", ""},
      {percent, "50%", "50"},
      {Format{}, "   ", "   "},
      {Format{Format::Special{0}}, "  12345  ", "12345"},
      {Format{Format::Special{0}}, "1234", std::unexpected(refused)},
      {Format{Format::Mask{"AA-999"}}, " ab123 ", "ab123"},
      {Format{Format::Date{"mm/dd/yyyy"}}, " 1/5/24 ", "1/5/24"},
      {Format{Format::Date{"mm/dd/yyyy"}}, "02/30/2024",
       std::unexpected(
           std::string("Invalid date/time: please ensure that the date/time exists. Field [ Total ] "
                       "should match format mm/dd/yyyy"))},
  };
  for (const auto& c : cases) EXPECT_EQ(keystroke(c.format, "Total", c.text), c.result) << c.text;
}

TEST(AfNumbers, RangeValidation) {
  const Validate both{Validate::Range{0, 100}};
  const std::string two = "Invalid value: must be greater than or equal to 0 and less than or equal to 100.";
  EXPECT_EQ(validate(both, "150"), two);
  EXPECT_EQ(validate(both, "-1"), two);
  EXPECT_EQ(validate(both, "100"), std::nullopt);
  EXPECT_EQ(validate(both, "0"), std::nullopt);
  EXPECT_EQ(validate(both, "abc"), std::nullopt);
  EXPECT_EQ(validate(both, " "), std::nullopt);
  EXPECT_EQ(validate(Validate{Validate::Range{0.5, std::nullopt}}, "0.4"),
            "Invalid value: must be greater than or equal to 0.5.");
  // An ordering comparison with NaN is false, so the value does not count as inside the range and
  // is refused.
  EXPECT_EQ(validate(Validate{Validate::Range{std::nanf(""), std::nullopt}}, "3"),
            "Invalid value: must be greater than or equal to NaN.");
  EXPECT_EQ(validate(Validate{Validate::Range{std::nullopt, 1e15}}, "2e15"),
            "Invalid value: must be less than or equal to 1000000000000000.");
  EXPECT_EQ(validate(Validate{}, "5"), std::nullopt);
}

TEST(AfActions, Equality) {
  EXPECT_NE((Format{Format::Number{2, 0, 0, "\u20AC", true}}),
            (Format{Format::Number{2, 0, 0, " \u20AC", true}}));
  const double nan = std::nan("");
  EXPECT_NE((Validate{Validate::Range{nan, std::nullopt}}), (Validate{Validate::Range{nan, std::nullopt}}));
  EXPECT_EQ((Validate{Validate::Range{}}), (Validate{Validate::Range{}}));
  Actions custom;
  custom.custom = {"format"};
  EXPECT_NE(custom, Actions{});
}

// --- dates ---

std::optional<FormDate> ymd(std::int32_t y, std::uint32_t m, std::uint32_t d, std::uint32_t h = 0,
                            std::uint32_t mi = 0, std::uint32_t s = 0) {
  return FormDate{y, m, d, h, mi, s};
}

TEST(AfDates, Reading) {
  struct Case {
    const char* format;
    const char* text;
    std::optional<FormDate> date;
  };
  // Two-digit years split at 50: 49 is 2049 and 50 is 1950. The value decides and not the digits,
  // so 0099 is 1999. A time without a date is put on 1 January 2000, and 12 am is hour 0.
  // Left-over text such as 10:00 fails, and without separators the parts need their full width, so
  // 2024131 does not read.
  const std::vector<Case> cases = {
      {"mm/dd/yyyy", "1/5/24", ymd(2024, 1, 5)},
      {"mm/dd/yyyy", "02/30/2024", std::nullopt},
      {"mm/dd/yyyy", "02/29/2023", std::nullopt},
      {"mm/dd/yyyy", "02/29/2024", ymd(2024, 2, 29)},
      {"mm/dd/yyyy", "1/2/2024 10:00", std::nullopt},
      {"mm/dd/yyyy", "13/01/2024", std::nullopt},
      {"mm/dd/yyyy", "January 5, 2024", ymd(2024, 1, 5)},
      {"yyyymmdd", "20240131", ymd(2024, 1, 31)},
      {"yyyymmdd", "2024131", std::nullopt},
      {"dd-mmm-yyyy", "05-Mar-2024", ymd(2024, 3, 5)},
      {"dd-mmm-yyyy", "5 march 2024", ymd(2024, 3, 5)},
      {"dd-mmm-yyyy", "5 Ma 2024", std::nullopt},
      {"h:MM tt", "3:05 PM", ymd(2000, 1, 1, 15, 5)},
      {"h:MM tt", "12:30 am", ymd(2000, 1, 1, 0, 30)},
      {"h:MM tt", "12:30 pm", ymd(2000, 1, 1, 12, 30)},
      {"h:MM tt", "25:00", std::nullopt},
      {"h tt", "3p", ymd(2000, 1, 1, 15)},
      {"yy", "49", ymd(2049, 1, 1)},
      {"yyyy", "50", ymd(1950, 1, 1)},
      {"mm/dd/yy", "1/1/49", ymd(2049, 1, 1)},
      {"mm/dd/yyyy", "1/1/50", ymd(1950, 1, 1)},
      {"mm/dd/yyyy", "1/1/0099", ymd(1999, 1, 1)},
      {"HH:MM", "10:30", ymd(2000, 1, 1, 10, 30)},
      {"dddd, mmmm d, yyyy", "Friday, January 5, 2024", ymd(2024, 1, 5)},
      {"mm/dd/yyyy", "", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date(c.text, c.format), c.date) << c.format << " " << c.text;
}

TEST(AfDates, ReadingWithOtherNames) {
  // parse_date and format_date take no list of names and use the shared one. It is saved here and
  // put back at the end, or later tests would work with the Russian names.
  const DateNameList english = date_names();
  // The order matters: 12 full months, 12 short ones, 7 full days from Sunday, then 7 short ones,
  // 38 in all.
  DateNameList russian = {"январь",  "февраль",  "март",    "апрель",      "май",         "июнь",    "июль",
                          "август",  "сентябрь", "октябрь", "ноябрь",      "декабрь",     "янв.",    "февр.",
                          "март",    "апр.",     "май",     "июнь",        "июль",        "авг.",    "сент.",
                          "окт.",    "нояб.",    "дек.",    "воскресенье", "понедельник", "вторник", "среда",
                          "четверг", "пятница",  "суббота", "вс",          "пн",          "вт",      "ср",
                          "чт",      "пт",       "сб"};
  set_date_names(russian);
  EXPECT_EQ(parse_date("5 янв. 2024", "d mmm yyyy"), ymd(2024, 1, 5));
  EXPECT_EQ(parse_date("5 Jan 2024", "d mmm yyyy"), ymd(2024, 1, 5));
  EXPECT_EQ(parse_date("5 ЯНВАРЬ 2024", "d mmm yyyy"), ymd(2024, 1, 5));
  EXPECT_EQ(format_date(FormDate{2024, 1, 5}, "d mmmm"), "5 январь");
  set_date_names(english);
  EXPECT_EQ(DATE_NAMES.names[0], "January");
}

TEST(AfDates, Writing) {
  const FormDate d{2024, 1, 5, 15, 5, 9};
  const auto& en = english_date_names();
  EXPECT_EQ(format_date_in(d, "dddd, mmmm d, yyyy h:MM:ss tt", en), "Friday, January 5, 2024 3:05:09 pm");
  EXPECT_EQ(format_date_in(d, "dd.mm.yy", en), "05.01.24");
  EXPECT_EQ(format_date_in(d, "m/d/yy HH:MM", en), "1/5/24 15:05");
  EXPECT_EQ(format_date_in(d, "ddd d-mmm", en), "Fri 5-Jan");
  EXPECT_EQ(format_date_in(FormDate{2024, 1, 5, 0, 0, 0}, "h:MM tt", en), "12:00 am");
  EXPECT_EQ(format_date_in(FormDate{2024, 1, 5, 0, 0, 0}, "h t", en), "12 a");
  // Month 13 has no name, and its number is written instead.
  EXPECT_EQ(format_date_in(FormDate{2024, 13, 5}, "mmm", en), "13");
  EXPECT_EQ(format_date_in(FormDate{2024, 2, 29}, "dddd", en), "Thursday");
  EXPECT_EQ(format_value_in(Format{Format::Date{"mmm d, yyyy"}}, "1/5", en), "1/5")
      << "a value that does not read under the format is shown unchanged";
  EXPECT_EQ(format_value_in(Format{Format::Date{"mm/dd/yyyy"}}, "1/5/24", en), "01/05/2024");
}

TEST(AfDates, Names) {
  const auto& en = english_date_names();
  EXPECT_EQ(english_names("5Jan2024", "d-mmm-yyyy", en), "5 January 2024");
  // "Mar" is a month name where the format expects a month.
  EXPECT_EQ(english_names("mar 5", "mmm d", en), "March 5");
  // Janet starts with Jan but is no month name as a whole word, so it stays.
  EXPECT_EQ(english_names("Janet", "mmm", en), "Janet");
  // Both sigmas, the capital and the final one, fold to the same letter, so spellings that differ
  // just in these compare equal.
  EXPECT_EQ(folded("\u0130STANBUL \u03A3\u03C2"), "istanbul \u03C3\u03C3");
  EXPECT_EQ(fold(U'\u00C9'), "\u00E9");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
