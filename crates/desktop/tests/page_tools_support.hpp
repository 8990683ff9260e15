#pragma once
// Public PDF tools the desktop tests check saved files with.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "quarn_platform/process.hpp"

namespace page_tools_support {

// The tool's standard output; none when it could not run or failed.
inline std::optional<std::string> run_tool(std::vector<std::string> argv) {
  auto out = quarn_platform::process::system_runner()->run({.argv = std::move(argv), .capture = true, .max_output = 1 << 22});
  if (!out || out->status != 0) return std::nullopt;
  return std::string(out->out.begin(), out->out.end());
}

// Each page's text as pdftotext reads it.
inline std::optional<std::vector<std::string>> page_texts(const std::filesystem::path& file, int pages) {
  std::vector<std::string> out;
  for (int k = 1; k <= pages; ++k) {
    auto text = run_tool({"pdftotext", "-f", std::to_string(k), "-l", std::to_string(k), file.string(), "-"});
    if (!text) return std::nullopt;
    out.push_back(*text);
  }
  return out;
}

}  // namespace page_tools_support
