#pragma once
// `quarn-cli batch`: the command line of the automation tool doc_batch.

#include <expected>
#include <span>
#include <string>

#include "quarn_cli/error.hpp"

namespace quarn_cli::batch {

// Runs doc_batch once with the files, folders and options given, prints its
// JSON report and fails when the report counts failed files.
std::expected<void, CliError> run(std::span<const std::string> args);

}  // namespace quarn_cli::batch
