#pragma once
// The Russian form date names and a fixture that puts the process-wide
// names back after each test.

#include <gtest/gtest.h>

#include "quarn_js/format.hpp"

namespace quarn_js_test {

inline void use_russian_names() {
  quarn_js::format::set_date_names(
      {"январь", "февраль", "март", "апрель", "май", "июнь", "июль", "август", "сентябрь", "октябрь",
       "ноябрь", "декабрь"},
      {"янв.", "февр.", "март", "апр.", "май", "июнь", "июль", "авг.", "сент.", "окт.", "нояб.", "дек."},
      {"воскресенье", "понедельник", "вторник", "среда", "четверг", "пятница", "суббота"},
      {"вс", "пн", "вт", "ср", "чт", "пт", "сб"});
}

class DateNamesTest : public ::testing::Test {
 protected:
  void TearDown() override {
    const auto& e = quarn_js::format::english_date_names();
    quarn_js::format::set_date_names(e.months, e.short_months, e.days, e.short_days);
  }
};

}  // namespace quarn_js_test
