#pragma once
// Option tables: every command declares the long options it accepts, and
// these routines check and read its arguments against that table.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/error.hpp"

namespace quarn_cli::options {

struct OptionSpec {
  std::string_view name;  // with its two leading hyphens
  bool takes_value = false;
};

using Args = std::span<const std::string>;
using Table = std::span<const OptionSpec>;

std::expected<void, CliError> validate_options(std::string_view command, Args args, Table table);
std::vector<std::string_view> positional(Args args, Table table);
std::optional<std::string_view> flag(Args args, std::string_view name);
bool can_be_path_value(std::string_view name, std::optional<std::string_view> value);

}  // namespace quarn_cli::options
