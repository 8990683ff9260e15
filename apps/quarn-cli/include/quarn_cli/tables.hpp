#pragma once
// `quarn-cli ocr-tables`: the ruled tables of PDF pages exported to XLSX
// and/or ODS workbooks, one export per input, with a JSON report. The job
// list comes from files and folders, or from a JSON task file, and a pages
// file may set the pages of each input.

#include <array>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cli/error.hpp"

namespace quarn_cli::tables {

using Rect = std::array<float, 4>;

struct PageSelection {
  std::optional<std::size_t> open_from;  // "N-": page N to the last
  std::vector<std::size_t> pages;        // 1-based, each once, in order of mention
};

struct Job {
  std::filesystem::path file;
  std::optional<std::size_t> open_from;
  std::vector<std::size_t> pages;
  bool find_pages = false;
  bool ignore_stamp = false;
  std::vector<Rect> stamp_zones;
  std::vector<Rect> table_zones;
  std::optional<Rect> table_zone;
  std::optional<std::string> out;
};

std::expected<PageSelection, std::string> parse_pages(std::string_view text);
// Every value of `option` among the arguments, as x0,y0,x1,y1.
std::expected<std::vector<Rect>, std::string> collect_rects(std::span<const std::string> args,
                                                            std::string_view option);
// `path` inside `root` when one is given, never leaving it.
std::expected<std::filesystem::path, std::string> resolve(const std::optional<std::filesystem::path>& root,
                                                          std::string_view path);
std::expected<void, std::string> collect_pdfs(const std::filesystem::path& folder, bool recursive, int depth,
                                              std::vector<std::filesystem::path>& out);
std::expected<std::vector<Job>, std::string> read_task(const std::filesystem::path& path);
std::expected<void, std::string> apply_pages_file(const std::filesystem::path& path, std::vector<Job>& jobs);

// The command: prints the report; fails when any file failed.
std::expected<void, CliError> run(std::span<const std::string> args);

}  // namespace quarn_cli::tables
