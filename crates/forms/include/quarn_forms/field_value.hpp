#pragma once
// A value a caller asks a field to take.

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarn_forms {

struct FieldValue {
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  // A check box on or off.
  struct Check {
    bool on = false;
    bool operator==(const Check&) const = default;
  };
  // The option of a radio group to turn on; none turns every button off.
  struct Radio {
    std::optional<std::string> option;
    bool operator==(const Radio&) const = default;
  };
  // The options to select.
  struct Choice {
    std::vector<std::string> options;
    bool operator==(const Choice&) const = default;
  };
  std::variant<Text, Check, Radio, Choice> value;

  static FieldValue text(std::string t) { return {Text{std::move(t)}}; }
  static FieldValue check(bool on) { return {Check{on}}; }
  static FieldValue radio(std::optional<std::string> option) { return {Radio{std::move(option)}}; }
  static FieldValue choice(std::vector<std::string> options) { return {Choice{std::move(options)}}; }

  // Text("abc"), Check(true), Radio(Some("B")), Radio(None), Choice(["a", "b"]).
  std::string debug() const;

  bool operator==(const FieldValue&) const = default;
};

}  // namespace quarn_forms
