#pragma once
// `quarn-cli ui`: one request to a running desktop program through the
// control channel named by its control file (port and token), answered on
// standard output as pretty JSON.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <span>
#include <string>

#include "quarn_cli/error.hpp"

namespace quarn_cli::ui {

struct ControlFile {
  std::uint16_t port = 0;
  std::string token;
};

// The port and token of a control file, or the sentence that says why it
// can't be trusted or read. The file must be a regular file of the user
// running this, that nobody else may write, and no link: its token is
// handed to whoever listens on its port.
std::expected<ControlFile, std::string> read_control_file(const std::string& path);

// How long the client waits for one reply and how long a reply line may be.
// A screenshot reply carries a whole PNG as Base64 on one line, so the line
// bound sits far above any real answer; tests shorten both.
struct Limits {
  std::chrono::milliseconds read_timeout{40'000};
  std::size_t max_line = std::size_t{512} << 20;
};

// Reads the control file, authenticates, sends the one request the
// arguments (after the command word) describe and returns its result, with
// a screenshot saved to --out when one was asked for.
std::expected<nlohmann::json, CliError> request(std::span<const std::string> args, const Limits& limits = {});

// The command: `request`, then the result printed pretty.
std::expected<void, CliError> ui(std::span<const std::string> args);

}  // namespace quarn_cli::ui
