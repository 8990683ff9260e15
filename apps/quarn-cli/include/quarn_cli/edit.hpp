#pragma once
// The edit command: page and metadata edits applied to one file in the
// order written, saved to a new file.

#include <expected>
#include <span>
#include <string>

#include "quarn_cli/error.hpp"

namespace quarn_cli::commands {

// Parses its own arguments (a title may begin with "--"); writes the output
// only after every edit and the save succeeded, and prints nothing.
std::expected<void, CliError> edit(std::span<const std::string> args);

}  // namespace quarn_cli::commands
