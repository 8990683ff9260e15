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

// The tool call being run: its tool's name and input schema and the
// arguments it was given. The call entry opens one for the length of the
// handler (calls made inside a call open their own), so that the readers
// over those arguments hold each value to the schema's bounds as the
// handler reads it. Each value is held once however often it is read.
//
// `own` names the arguments whose bounds the tool answers itself, in its
// own sentences and order ("page numbers start at 1 (got 0)" rather than
// "pages[0] must be at least 1"): the readers take those values by type
// only, and the tool holds them to whatever bounds its own checks leave
// with `Args::remaining_bounds` once they have passed.
class Call {
 public:
  Call(std::string_view tool, const Json& schema, const Json& args, std::span<const std::string_view> own = {});
  ~Call();
  Call(const Call&) = delete;
  Call& operator=(const Call&) = delete;

  // The innermost call of this thread, or null outside every call.
  static Call* current();

  // The value of `key` held to the schema's description of it: nothing when
  // the schema does not describe the key or the value was held before.
  std::expected<void, error::ToolError> hold(std::string_view key, const Json& value);
  // The same for an argument the tool bounds itself, after its own checks.
  std::expected<void, error::ToolError> hold_own(std::string_view key, const Json& value);
  // Whether the tool answers the bounds of `key` itself.
  bool owns(std::string_view key) const;

  const Json* arguments() const { return args_; }

 private:
  std::string_view tool_;
  const Json* properties_ = nullptr;
  const Json* args_ = nullptr;
  std::vector<const Json*> held_;
  std::span<const std::string_view> own_;
  Call* outer_ = nullptr;
};

// Typed readers of one tool's arguments. A key is missing when the object
// lacks it, holds null, or the arguments are not an object at all. A view
// over the arguments of the call being run also holds each value it reads
// (a type the reader accepts) to the bounds of the tool's schema; `plain`
// gives the view that checks types only, for the values a tool bounds or
// reads in its own way.
class Args {
 public:
  explicit Args(const Json& value);

  Args plain() const {
    Args out(*this);
    out.call_ = nullptr;
    return out;
  }

  // The value as given, unchecked (null reads as missing).
  const Json* get(std::string_view key) const;
  // The value as given, held to the schema's bounds; null for a missing key.
  std::expected<const Json*, error::ToolError> value(std::string_view key) const;
  // The value held to the schema's bounds also where the tool bounds the
  // key itself: for the bounds its own checks leave, once they passed.
  std::expected<const Json*, error::ToolError> remaining_bounds(std::string_view key) const;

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
  std::expected<void, error::ToolError> held(std::string_view key, const Json& v) const;

  const Json& value_;
  Call* call_ = nullptr;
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
// sentence beginning with the tool's name. Values are not looked at.
std::expected<void, std::string> check_arguments(std::string_view tool, const Json& schema, const Json& args);
// One value held against the schema that describes it: its type, bounds,
// lengths, item counts and choices, members in name order and nested values
// as deep as the schema describes them. The first mismatch is one sentence
// in the readers' form ("opacity must be between 0 and 1").
std::expected<void, std::string> check_value(std::string_view tool, const Json& schema, std::string_view key,
                                             const Json& value);

// Compact one-line form and the two-space indented form. Text that is not
// valid UTF-8 is written with replacement characters instead of failing.
std::string compact(const Json& value);
std::string pretty(const Json& value);

// The short description of one open document.
Json summary(const quarn_engine::document::Document& document);

}  // namespace quarn_automation::json
