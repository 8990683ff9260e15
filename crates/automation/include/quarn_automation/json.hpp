#pragma once
// JSON at the automation's edges: the typed argument readers of the tools,
// the strict line reader of the protocol (fixed fault texts with line and
// column), the compact and indented writers, and the document summary.
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_automation/error.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_automation::json {

using Json = nlohmann::json;

// Typed readers of one tool's arguments. A key is missing when the object
// lacks it, holds null, or the arguments are not an object at all. A reader
// checks the value's JSON type (and the few checks of its own below) only:
// ranges, lengths and choices are the tools' to judge, in their own words.
class Args {
 public:
  explicit Args(const Json& value);

  // The value as given, unchecked (null reads as missing).
  const Json* get(std::string_view key) const;

  std::expected<std::int64_t, error::ToolError> int_(std::string_view key) const;
  std::expected<std::string_view, error::ToolError> str(std::string_view key) const;
  std::expected<std::vector<std::string>, error::ToolError> strs(std::string_view key) const;
  std::expected<std::optional<std::int64_t>, error::ToolError> opt_int(std::string_view key) const;
  std::expected<std::optional<double>, error::ToolError> opt_num(std::string_view key) const;
  std::expected<std::optional<std::string_view>, error::ToolError> opt_str(std::string_view key) const;
  std::expected<std::optional<bool>, error::ToolError> opt_bool(std::string_view key) const;
  std::expected<std::optional<std::vector<std::int64_t>>, error::ToolError> opt_ints(
      std::string_view key) const;
  std::expected<std::optional<std::vector<std::size_t>>, error::ToolError> opt_path(
      std::string_view key) const;
  std::expected<std::vector<std::size_t>, error::ToolError> path() const;
  std::expected<std::optional<float>, error::ToolError> bookmark_coordinate(std::string_view key) const;
  // Exactly `count` finite numbers, or nothing for a missing key; anything
  // else is "{key} must be an array of {count} numbers".
  std::expected<std::optional<std::vector<double>>, error::ToolError> nums(std::string_view key,
                                                                           std::size_t count) const;

  static error::ToolError wrong(std::string_view key, std::string_view expected);

 private:
  const Json& value_;
};

// An integer in the tools' sense: read without fraction or exponent and
// within the signed 64-bit range.
std::optional<std::int64_t> as_int(const Json& value);

// A number written in plain decimal: an optional sign, digits with an
// optional fraction (at least one digit in all), an optional exponent; or
// inf, infinity or nan in any letter case. Nothing for any other text
// (blanks, hexadecimal, an empty text). Too large a value is infinite.
std::optional<double> decimal(std::string_view text);

// 1-based page numbers to 0-based indexes; the first number below 1 fails.
std::expected<std::vector<std::size_t>, std::string> one_based(const std::vector<std::int64_t>& numbers);

// One line of the protocol parsed as exactly one JSON value, or the fault
// description "<text> at line 1 column <n>".
std::expected<Json, std::string> parse_strict(std::string_view text);

// The argument names of `tool` held against its input schema: the first
// unknown argument in name order, then the first missing required one, each
// sentence beginning with the tool's name; `told_by_tool` are the required
// keys the tool reports missing in its own words and order. Values are not
// looked at.
std::expected<void, std::string> check_arguments(std::string_view tool, const Json& schema, const Json& args,
                                                 std::span<const std::string_view> told_by_tool = {});
// Compact one-line form and the two-space indented form. Text that is not
// valid UTF-8 is written with replacement characters instead of failing.
std::string compact(const Json& value);
std::string pretty(const Json& value);

// The short description of one open document.
Json summary(const quarn_engine::document::Document& document);

}  // namespace quarn_automation::json
