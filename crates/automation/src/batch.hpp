#pragma once
// What the batch tool stands on: a bounded walk that finds its inputs, the
// link-free form of paths that need not exist yet, and publishing an output
// without ever replacing a file.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <set>
#include <span>

#include "quarn_automation/error.hpp"

namespace quarn_automation {
class Automation;
}

namespace quarn_automation::batch {

inline constexpr std::uint64_t kMaxEntries = 10000;
inline constexpr std::size_t kMaxDepth = 64;

// Whether `path` is `folder` or lies below it, compared part by part, so
// out2 is not inside out.
bool inside(const std::filesystem::path& folder, const std::filesystem::path& path);

// The inputs of one batch call, filled by walking each root in turn.
struct Discovery {
  // One record per link or special file met, in the order met.
  nlohmann::json skipped = nlohmann::json::array();
  std::set<std::filesystem::path> reached;
  // Absolute path -> path below the root that reached it first, in path order.
  std::map<std::filesystem::path, std::filesystem::path> files;
  // Every visited entry, also one left out afterwards.
  std::uint64_t count = 0;

  std::expected<void, error::ToolError> walk(const std::filesystem::path& path,
                                             const std::filesystem::path& relative,
                                             const std::filesystem::path& out_dir, bool recursive,
                                             std::size_t depth);
};

// The absolute, link-free form of a path whose last parts need not exist.
std::expected<std::filesystem::path, error::ToolError> absolute(const std::filesystem::path& given);

// Writes `bytes` under `target`, or under "{stem} (n).pdf" for the first
// n from 2 whose name is free; answers the path written.
std::expected<std::filesystem::path, error::ToolError> publish(const Automation& a,
                                                               const std::filesystem::path& target,
                                                               std::span<const std::uint8_t> bytes);

}  // namespace quarn_automation::batch
