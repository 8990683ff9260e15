#pragma once
// File checks: each file is put through the read paths in a child process
// of this program, so a file that crashes or hangs them ends only its child.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/error.hpp"

namespace quarn_cli::check {

using Args = std::span<const std::string>;

std::expected<void, CliError> check(Args args);
// As check, starting `program` as the child instead of this executable.
std::expected<void, CliError> check_with(Args args, const std::filesystem::path& program);
std::expected<void, CliError> check_one(Args args);
void edit_round_trip(std::span<const std::uint8_t> bytes);

// The files a run checks, in the order it checks them.
std::vector<std::filesystem::path> collect_files(std::span<const std::string> inputs);
// "open-error:the-file-is-not" from an open error's text.
std::string open_error_status(std::string_view message);
// A record's status up to its first colon.
std::string status_key(std::string_view status);

// Called by check-one with the file argument before it reads the file; test
// programs use it to make a child hang or crash.
void set_check_one_hook(std::function<void(std::string_view)> hook);

}  // namespace quarn_cli::check
