// Date pictures turned into lowercase patterns, and dates formatted and
// parsed by them.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "quarn_xfa/data/dates.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace dates = quarn_xfa::data::dates;

TEST(XfaDates, DateLetters) {
  struct Case {
    std::string picture;
    std::optional<std::string> pattern;
  };
  // Only capital picture letters are read. E is the weekday and turns into d, so EEEE becomes
  // dddd, while D, the day, becomes d. The date{} wrapper may be missing; lowercase letters,
  // digits, underscores and non-ASCII text refuse the whole picture.
  const Case cases[] = {
      {"date{MM/DD/YYYY}", "mm/dd/yyyy"},
      {"MM/DD/YYYY", "mm/dd/yyyy"},
      {" EEEE, MMMM D, YYYY ", "dddd, mmmm d, yyyy"},
      {"YYYY-MM-DD", "yyyy-mm-dd"},
      {"date{YYYY.J}", "yyyy.j"},
      {"DD:MM", "dd:mm"},
      {"date{dd/mm/yyyy}", std::nullopt},
      {"date{}", std::nullopt},
      {"  ", std::nullopt},
      {"YYYY年MM月", std::nullopt},
      {"YYYY1", std::nullopt},
      {"MM_DD", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dates::date_letters(c.picture), c.pattern) << c.picture;
}

TEST(XfaDates, DataDateLettersWantsANumericFullDate) {
  struct Case {
    std::optional<std::string> picture;
    std::optional<std::string> pattern;
  };
  // Year, month and day must all appear as numbers: MMM is a month name and YYYY-MM lacks the day,
  // so both are refused.
  const Case cases[] = {
      {"date{YYYYMMDD}", "yyyymmdd"}, {"date{D.M.YY}", "d.m.yy"}, {"date{MMM YYYY}", std::nullopt},
      {"date{MMM D, YYYY}", std::nullopt}, {"date{YYYY-MM}", std::nullopt}, {std::nullopt, std::nullopt},
      {"text{9999}", std::nullopt},
  };
  for (const Case& c : cases) {
    quarn_xfa::model::Field field;
    field.data_picture = c.picture;
    EXPECT_EQ(dates::data_date_letters(field), c.pattern) << c.picture.value_or("(none)");
  }
}

TEST(XfaDates, Tokens) {
  // A run of y, m or d is one lowercase token whatever its case, so YyYY becomes yyyy. Other
  // characters stand alone with their case kept, and the two bytes of é stay together.
  EXPECT_EQ(dates::date_tokens("YyYY-mM/dDd é"),
            (std::vector<std::string>{"yyyy", "-", "mm", "/", "ddd", " ", "é"}));
  EXPECT_EQ(dates::date_tokens("Tue"), (std::vector<std::string>{"T", "u", "e"}));
  EXPECT_TRUE(dates::date_tokens("").empty());
}

TEST(XfaDates, IsoToPattern) {
  struct Case {
    std::string iso, pattern, out;
  };
  // Text that is no full date, and a pattern with an unknown run such as yyy, give the input back
  // unchanged. Month 13 can be written as a number but has no name, so mm gives 13 while mmm gives
  // back the input.
  const Case cases[] = {
      {"2024-03-05", "mm/dd/yyyy", "03/05/2024"},
      {"2024-03-05", "m/d/yy", "3/5/24"},
      {"2024-03-05", "dddd, mmmm d, yyyy", "Tuesday, March 5, 2024"},
      {"2024-03-05", "ddd mmm", "Tue Mar"},
      {"2000-01-01", "dddd", "Saturday"},
      {"1900-02-28", "ddd", "Wed"},
      {"2024-00-05", "ddd", "Sun"},
      {"0042-12-31", "yyyy yy", "0042 42"},
      {" +2024-03-05 ", "yyyy", "2024"},
      {"2024-03", "yyyy", "2024-03"},
      {"20240305", "yyyy", "20240305"},
      {"2024-3-5x", "yyyy", "2024-3-5x"},
      {"2024--5", "yyyy", "2024--5"},
      {"2024-03-05", "yyy", "2024-03-05"},
      {"2024-03-05", "mmmmm", "2024-03-05"},
      {"2024-13-05", "mmm", "2024-13-05"},
      {"2024-13-05", "mm", "13"},
      {"2024-03-05", "", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(dates::iso_to_pattern(c.iso, c.pattern), c.out) << c.iso << " " << c.pattern;
}

TEST(XfaDates, PatternToIso) {
  struct Case {
    std::string text, pattern;
    std::optional<std::string> iso;
  };
  // Two-digit years below 50 fall in the 2000s, the others in the 1900s. A weekday in the text
  // must agree with the date: 5 March 2024 is a Tuesday, so Wed is refused. m and d take one or
  // two digits, mm and dd exactly two. The day is checked against 31, not against the month's
  // length.
  const Case cases[] = {
      {"3/5/24", "m/d/yy", "2024-03-05"},
      {"3/5/75", "m/d/yy", "1975-03-05"},
      {"3/5/49", "m/d/yy", "2049-03-05"},
      {"3/5/50", "m/d/yy", "1950-03-05"},
      {"03/05/2024 ", "mm/dd/yyyy", "2024-03-05"},
      {"march 5, 2024", "mmmm d, yyyy", "2024-03-05"},
      {"Tue, MAR 5, 2024", "ddd, mmm d, yyyy", "2024-03-05"},
      {"Tuesday 5 Mar 2024", "dddd d mmm yyyy", "2024-03-05"},
      {"Wed, Mar 5, 2024", "ddd, mmm d, yyyy", std::nullopt},
      {"2/31/2024", "m/d/yyyy", "2024-02-31"},
      {"0/5/2024", "m/d/yyyy", std::nullopt},
      {"3/32/2024", "m/d/yyyy", std::nullopt},
      {"3/5/2024x", "m/d/yyyy", std::nullopt},
      {"3/5", "m/d", std::nullopt},
      {"3/5/24", "mm/dd/yy", std::nullopt},
      {"20240305", "yyyymmdd", "2024-03-05"},
      {"123/5/2024", "m/d/yyyy", std::nullopt},
      {"3-5-2024", "m/d/yyyy", std::nullopt},
      {"3/5/2024", "m/d/yyy", std::nullopt},
      {"Mär 5 2024", "mmm d yyyy", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(dates::pattern_to_iso(c.text, c.pattern), c.iso) << c.text << " " << c.pattern;
}

TEST(XfaDates, RoundTripsThroughEachNumericPattern) {
  const std::string patterns[] = {"mm/dd/yyyy", "m/d/yyyy", "dd.mm.yy", "yyyy-mm-dd", "dddd, mmmm d, yyyy",
                                  "ddd mmm dd yyyy"};
  // dd.mm.yy keeps only two year digits, so the years must lie in 1950..2049 to come back; 1950
  // and 2049 are the two ends.
  const std::string isos[] = {"2024-02-29", "1999-12-31", "2049-01-01", "1950-07-04"};
  for (const auto& p : patterns) {
    for (const auto& iso : isos) EXPECT_EQ(dates::pattern_to_iso(dates::iso_to_pattern(iso, p), p), iso) << p;
  }
}

TEST(XfaDates, NameAt) {
  const std::vector<std::string_view> months(std::begin(dates::kMonths), std::end(dates::kMonths));
  using Hit = std::optional<std::pair<std::size_t, std::size_t>>;
  // A hit is the zero-based month and the number of bytes matched: sep is month 8, 3 bytes. With
  // the flag set three letters are enough; without it the whole name must be there.
  EXPECT_EQ(dates::name_at("sep 1", months, true), (Hit{{8, 3}}));
  EXPECT_EQ(dates::name_at("SEPTEMBER", months, false), (Hit{{8, 9}}));
  EXPECT_EQ(dates::name_at("Septem", months, false), std::nullopt);
  EXPECT_EQ(dates::name_at("Ju", months, true), std::nullopt);
  // Three bytes would cut the ä in half, so there is no match; after Jun the ä lies past the
  // compared part.
  EXPECT_EQ(dates::name_at("Ma\xC3\xA4", months, true), std::nullopt);
  EXPECT_EQ(dates::name_at("Jun\xC3\xA4", months, true), (Hit{{5, 3}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
