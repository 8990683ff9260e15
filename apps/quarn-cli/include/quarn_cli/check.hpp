#pragma once
// File checks: each file is put through the read paths in a child process
// of this program, so a file that crashes or hangs them ends only its child.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/error.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"

namespace quarn_cli::check {

using Args = std::span<const std::string>;

// The longest time limit a child can be given: the most seconds the
// monotonic clock can measure.
inline constexpr std::uint64_t kMaxTimeout = 9223372036;

std::expected<void, CliError> check(Args args);
// As check, starting `program` as the child instead of this executable.
std::expected<void, CliError> check_with(Args args, const std::filesystem::path& program);
std::expected<void, CliError> check_one(Args args);

// One way the edit round trip writes the document.
struct RoundTripWriter {
  std::string name;
  std::function<std::expected<std::vector<std::uint8_t>, quarn_cos::CosError>(
      const quarn_cos::document::Document&)>
      write;
};
// The three writers: incremental, full with object streams, full without.
std::vector<RoundTripWriter> round_trip_writers();
// Opens the bytes, decodes the objects' streams, marks the catalog, writes
// the document with each writer and reads every result back. Answers one
// sentence for each writer whose output does not read back as what it was
// given (or that failed); none for a file that doesn't open.
std::vector<std::string> edit_round_trip(std::span<const std::uint8_t> bytes);
std::vector<std::string> edit_round_trip_with(std::span<const std::uint8_t> bytes,
                                              const std::vector<RoundTripWriter>& writers);
// The first place where the object graph under the catalog of `written`
// and of `read` differ, as "{path} was written as {value} but reads back as
// {value}"; none when they agree. References are followed in step (a full
// rewrite renumbers objects); numbers compare by value, stream data by its
// bytes or, when those differ, by what it decodes to.
std::optional<std::string> first_difference(const quarn_cos::document::Document& written,
                                            const quarn_cos::document::Document& read);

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
