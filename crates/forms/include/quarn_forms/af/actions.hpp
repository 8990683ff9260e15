#pragma once
// The standard form-script calls recognised in a field's scripts, kept as
// typed values so that they can run without a script host.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_cos/object_ref.hpp"

namespace quarn_forms::af {

struct Format {
  struct None {
    bool operator==(const None&) const = default;
  };
  // AFNumber_Format. `separator` is the separator style (0 "1,234.56",
  // 1 "1234.56", 2 "1.234,56", 3 "1234,56", 4 "1'234.56", others as 0);
  // `negative` 2 or 3 puts negative numbers in parentheses.
  struct Number {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    std::uint8_t negative = 0;
    std::string currency;
    bool currency_first = true;
    bool operator==(const Number&) const = default;
  };
  struct Percent {
    std::uint8_t decimals = 0;
    std::uint8_t separator = 0;
    bool operator==(const Percent&) const = default;
  };
  // A date format text such as "mm/dd/yyyy".
  struct Date {
    std::string format;
    bool operator==(const Date&) const = default;
  };
  struct Time {
    std::string format;
    bool operator==(const Time&) const = default;
  };
  // 0 zip code, 1 zip code + 4, 2 phone number, 3 social security number.
  struct Special {
    std::uint8_t kind = 0;
    bool operator==(const Special&) const = default;
  };
  // AFSpecial_KeystrokeEx: 9 a digit, A a letter, O and X a letter or
  // digit, anything else literal.
  struct Mask {
    std::string mask;
    bool operator==(const Mask&) const = default;
  };

  std::variant<None, Number, Percent, Date, Time, Special, Mask> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  bool operator==(const Format&) const = default;
};

struct Validate {
  struct None {
    bool operator==(const None&) const = default;
  };
  // Inclusive bounds. A NaN bound compares unequal, as a double does.
  struct Range {
    std::optional<double> min;
    std::optional<double> max;
    bool operator==(const Range&) const = default;
  };

  std::variant<None, Range> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  bool operator==(const Validate&) const = default;
};

// Operation codes of a simple calculation, in dispatch order.
enum class SimpleOp : std::uint8_t { Sum = 0, Product = 1, Average = 2, Min = 3, Max = 4 };

struct Calculate {
  struct None {
    bool operator==(const None&) const = default;
  };
  // One of SUM, PRD, AVG, MIN, MAX over the listed fields.
  struct Simple {
    SimpleOp op = SimpleOp::Sum;
    std::vector<std::string> fields;
    bool operator==(const Simple&) const = default;
  };
  // Simplified field notation, such as "Qty * Price".
  struct Notation {
    std::string text;
    bool operator==(const Notation&) const = default;
  };

  std::variant<None, Simple, Notation> value;

  bool is_none() const { return std::holds_alternative<None>(value); }
  // The names the calculation reads, first occurrence kept.
  std::vector<std::string> reads() const;

  bool operator==(const Calculate&) const = default;
};

struct Actions {
  Format format;
  Validate validate;
  Calculate calculate;
  // Triggers whose scripts are present, not blank and not recognised, from
  // "format", "keystroke", "validate", "calculate" in that order.
  std::vector<std::string> custom;
  std::optional<std::string> format_script;
  std::optional<std::string> keystroke_script;
  std::optional<std::string> validate_script;
  std::optional<std::string> calculate_script;

  bool operator==(const Actions&) const = default;
};

enum class LayerOp : std::uint8_t { On, Off, Toggle };

// What pressing a push button does.
struct ButtonAction {
  struct ResetForm {
    // No list resets every field. A list, even an empty one, names the
    // fields to reset, or with `exclude` the fields to keep.
    std::optional<std::vector<std::string>> fields;
    bool exclude = false;  // reset every field except those
    bool operator==(const ResetForm&) const = default;
  };
  // "Print", "NextPage", "PrevPage", "FirstPage", "LastPage" or any other.
  struct Named {
    std::string name;
    bool operator==(const Named&) const = default;
  };
  struct Uri {
    std::string uri;
    bool operator==(const Uri&) const = default;
  };
  struct GoToPage {
    std::size_t page = 0;  // 0-based
    bool operator==(const GoToPage&) const = default;
  };
  struct Hide {
    std::vector<std::string> fields;  // full names
    bool hide = true;                 // false shows them
    bool operator==(const Hide&) const = default;
  };
  struct SetLayers {
    std::vector<std::pair<LayerOp, quarn_cos::object::ObjRef>> layers;
    bool preserve_radio = true;
    bool operator==(const SetLayers&) const = default;
  };
  struct Alert {
    std::string message;
    bool operator==(const Alert&) const = default;
  };
  struct Submit {
    std::string url;
    bool operator==(const Submit&) const = default;
  };
  // The button takes an image as its icon.
  struct ImportIcon {
    bool operator==(const ImportIcon&) const = default;
  };
  // A push-button script that was not recognised.
  struct Script {
    std::string text;
    bool operator==(const Script&) const = default;
  };

  std::variant<ResetForm, Named, Uri, GoToPage, Hide, SetLayers, Alert, Submit, ImportIcon, Script> value;

  bool operator==(const ButtonAction&) const = default;
};

// What a push button's script means when the whole script is one of the few
// simple statements (print, reset, alert, open an address, page steps, icon
// import); `Script` with the trimmed text otherwise, so that a script that
// does more than that one call is still run by the script host.
ButtonAction button_script(std::string_view script);

}  // namespace quarn_forms::af
