#pragma once
// The bodies of the command-line program's `run`, `tools` and `mcp`
// commands. Each takes the arguments after the command word and the standard
// streams; an error is the complete message the program prints before
// exiting with status 1, or the note that writing the output stream failed
// (the caller owns that stream and so knows the system's reason).
#include <cstddef>
#include <cstdint>
#include <expected>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_automation/automation.hpp"

namespace quarn_automation::cli {

struct Failure {
  std::string message;
  // Writing or flushing the output stream failed; `message` then says only
  // that.
  bool output = false;
};

using Result = std::expected<void, Failure>;

Result run(const std::vector<std::string>& args, std::ostream& out);
Result tools(const std::vector<std::string>& args, std::ostream& out);
Result mcp(const std::vector<std::string>& args, std::istream& in, std::ostream& out, std::ostream& err);

// The value of one key=value argument: its text read as JSON, or else that
// text kept as a JSON string (dpi=150 is a number, title=Report a string).
nlohmann::json pair_value(std::string_view text);

// How an image result that is not saved to a file is printed: its PNG byte
// count and size, with the hint to pass --out.
nlohmann::json png_summary(std::size_t bytes, std::uint32_t width, std::uint32_t height);

// A new automation object whose root is the first "--root" value, if any.
std::expected<Automation, std::string> automation(const std::vector<std::string>& args);

}  // namespace quarn_automation::cli
