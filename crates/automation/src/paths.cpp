#include "quarn_automation/paths.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "quarn_platform/files.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_automation::paths {

namespace fs = std::filesystem;
using error::ToolError;

std::optional<fs::path> lexical(const fs::path& path) {
  std::vector<fs::path> kept;
  for (const auto& part : path) {
    if (part == ".") continue;
    if (part == "..") {
      if (kept.empty() || kept.back() == "/" || kept.back() == "..") return std::nullopt;
      kept.pop_back();
      continue;
    }
    kept.push_back(part);
  }
  fs::path out;
  for (const auto& part : kept) out /= part;
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(const fs::path& path) {
  return read_input_bytes(path, kInputLimit, "input exceeds 512 MiB");
}

std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(const fs::path& path, std::uint64_t limit,
                                                                       std::string_view too_large) {
  using quarn_platform::files::FileError;
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = std::min(limit, kInputLimit)});
  if (bytes) return std::move(*bytes);
  switch (bytes.error().kind()) {
    case FileError::Kind::TooLarge:
      return std::unexpected(std::string(too_large));
    case FileError::Kind::NotFound:
      return std::unexpected(std::string(std::strerror(ENOENT)));
    case FileError::Kind::NotRegular:
      return std::unexpected(std::string("not a regular file"));
    case FileError::Kind::Link:
      return std::unexpected(std::string("is a symbolic link"));
    default:
      return std::unexpected(bytes.error().detail());
  }
}

std::expected<std::vector<std::uint8_t>, ToolError> read_input(const fs::path& path) {
  auto bytes = read_input_bytes(path);
  if (!bytes) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path.string(), bytes.error())));
  return std::move(*bytes);
}

std::expected<void, ToolError> write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const std::string shown = target.string();
  std::error_code ec;
  if (fs::is_directory(target, ec))
    return std::unexpected(ToolError::failure(shown + ": is a folder, not a file"));
  auto name = target.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ToolError::failure(shown + ": not a file path"));
  fs::path folder = target.parent_path();
  if (folder.empty()) folder = ".";
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", folder.string(), ec.message())));
  // The one atomic writer refuses a file nobody may write (the read-only
  // attribute) instead of silently replacing what its owner protected.
  auto written = quarn_platform::staging::write_atomically(target, bytes, quarn_platform::staging::NameForm::Tagged);
  if (!written) return std::unexpected(ToolError::failure(fmt::format("{}: {}", shown, written.error().message())));
  return {};
}

fs::path child(const fs::path& folder, std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == ':' || c == '\\' || c < 0x20 || c == 0x7F) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls.
      out += '_';
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  if (out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
  return folder / out;
}

std::expected<fs::path, ToolError> unused(const fs::path& folder, std::string_view stem) {
  auto taken = [](const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
  };
  fs::path first = child(folder, fmt::format("{}.pdf", stem));
  if (!taken(first)) return first;
  for (int n = 2; n <= 9999; ++n) {
    fs::path p = child(folder, fmt::format("{} ({}).pdf", stem, n));
    if (!taken(p)) return p;
  }
  return std::unexpected(ToolError::failure(
      fmt::format("{}: every name from {}.pdf to {} (9999).pdf is taken", folder.string(), stem, stem)));
}

}  // namespace quarn_automation::paths
