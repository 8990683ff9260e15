#pragma once
// The audit command: faux redactions in one PDF file, printed as one JSON
// object; the command fails when there is at least one.

#include <expected>
#include <span>
#include <string>

#include "quarn_cli/error.hpp"

namespace quarn_cli::check {

std::expected<void, CliError> audit(std::span<const std::string> args);

}  // namespace quarn_cli::check
