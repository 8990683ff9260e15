/*
 * Checks how the date name lists and the English flag work together: date_names() gives the names
 * that were set, while printd_names() turns to English as long as PRINTD_ENGLISH is true on the
 * current thread. Several tests load Russian names so that the two sources can be told apart.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "format_support.hpp"
#include "quarn_js/format.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js::format;
using quarn_js_test::DateNamesTest;

TEST_F(DateNamesTest, StartsEnglishAndSetReplacesAllFourLists) {
  EXPECT_EQ(date_names(), english_date_names());
  EXPECT_EQ(english_date_names().short_months[8], "Sep");
  // Index 24 is the first full day name, after 12 months and 12 short months.
  EXPECT_EQ(english_date_names()[24], "Sunday");
  quarn_js_test::use_russian_names();
  const DateNames names = printd_names();
  EXPECT_EQ(names.months[0], "январь");
  EXPECT_EQ(names.short_months[0], "янв.");
  EXPECT_EQ(names.days[6], "суббота");
  EXPECT_EQ(names.short_days[0], "вс");
  // The one-list order is the form library's: months, short months, days,
  // short days.
  EXPECT_EQ(names[12], "янв.");
  // Short days begin at 24 + 7 = 31, so 37 is the seventh and last.
  EXPECT_EQ(names[37], "сб");
}

TEST_F(DateNamesTest, EnglishFlagForcesEnglishForItsScopeOnly) {
  quarn_js_test::use_russian_names();
  EXPECT_FALSE(PRINTD_ENGLISH);
  const std::string inside = with_english_printd([] { return printd_names().short_months[0]; });
  EXPECT_EQ(inside, "Jan");
  EXPECT_FALSE(PRINTD_ENGLISH);
  EXPECT_EQ(printd_names().short_months[0], "янв.");
  // util.scand reads the form language's names whatever the flag says.
  with_english_printd([] { EXPECT_EQ(date_names().short_months[0], "янв."); });
}

TEST_F(DateNamesTest, FlagIsRestoredWhenTheWorkThrowsAndNests) {
  EXPECT_THROW(with_english_printd([]() -> int { throw std::runtime_error("x"); }), std::runtime_error);
  EXPECT_FALSE(PRINTD_ENGLISH);
  with_english_printd([] {
    {
      // The inner scope must put back the value it found, true here, rather than a plain false.
      Restore worker(false);
      EXPECT_FALSE(PRINTD_ENGLISH);
    }
    EXPECT_TRUE(PRINTD_ENGLISH);
  });
  EXPECT_FALSE(PRINTD_ENGLISH);
}

TEST_F(DateNamesTest, FlagIsPerThreadAndCarriedByHand) {
  quarn_js_test::use_russian_names();
  with_english_printd([] {
    const bool caller = PRINTD_ENGLISH;
    std::string plain, carried;
    // The new thread starts with the flag false although its creator is inside the English scope,
    // yet it sees the Russian names, which threads share.
    std::thread([&] { plain = printd_names().months[1]; }).join();
    std::thread([&] {
      // The caller's value was read beforehand and is set on this thread by hand.
      Restore restore(caller);
      carried = printd_names().months[1];
    }).join();
    EXPECT_EQ(plain, "февраль");
    EXPECT_EQ(carried, "February");
  });
}

}  // namespace

}  // namespace QUARN_TEST_FILE
