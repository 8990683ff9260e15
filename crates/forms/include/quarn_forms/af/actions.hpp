#pragma once
// The standard form-script calls recognised in a field's scripts, kept as
// typed values so that they can run without a script host.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn_forms::af {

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

}  // namespace quarn_forms::af
