#pragma once
// Field formats the appearance generator shows values through; built
// elsewhere in the forms library. Stand-ins until then.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/af/format.hpp"

namespace quarn_forms::af {

// The recognised format of a field (the shape the native formats use).
struct Format {
  struct None {};
  struct Number {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    std::uint8_t negative = 0;
    std::string currency;
    bool currency_first = true;
  };
  struct Percent {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
  };
  struct Date {
    std::string format;
  };
  struct Time {
    std::string format;
  };
  struct Special {
    std::uint8_t kind = 0;
  };
  struct Mask {
    std::string mask;
  };
  std::variant<None, Number, Percent, Date, Time, Special, Mask> value;
  bool is_none() const { return std::holds_alternative<None>(value); }
};

// Stands for `actions.format` until Actions carries its format.
const Format& format_of(const Actions& actions);

}  // namespace quarn_forms::af

namespace quarn_forms::af::format {

using DateNameList = std::array<std::string, kDateNameCount>;
// The built-in English month and day names.
const DateNameList& english_date_names();
// The value as the field shows it through `format`.
std::string format_value_in(const Format& format, std::string_view value, const DateNameList& names);

}  // namespace quarn_forms::af::format
