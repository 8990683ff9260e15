#pragma once
// File checks: each file is put through the read paths in a child process
// of this program, so a file that crashes or hangs them ends only its child.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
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

std::expected<void, CliError> check(Args args);
// As check, starting `program` as the child instead of this executable.
std::expected<void, CliError> check_with(Args args, const std::filesystem::path& program);
// As check, with the child's program asked for once the files are known.
std::expected<void, CliError> check_with(
    Args args, const std::function<std::expected<std::filesystem::path, CliError>()>& program);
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
// Opens the bytes, decodes the streams of the first 20000 objects, marks the
// catalog, writes the document with each writer and reads every result back
// up to its catalog. It reports nothing: what it exercises shows only as
// time, memory, or the end of the process that runs it.
void edit_round_trip(std::span<const std::uint8_t> bytes);
// What one round trip did, for tests.
struct RoundTripTrace {
  bool opened = false;
  std::size_t fetched = 0;  // objects fetched by the walk
  // One per writer, in order: what it wrote, or null when it failed.
  std::vector<std::shared_ptr<const quarn_cos::Contents>> outputs;
};
RoundTripTrace edit_round_trip_traced(std::span<const std::uint8_t> bytes, const std::vector<RoundTripWriter>& writers);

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
