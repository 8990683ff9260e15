// New output files of the tools: a tool that creates a file first claims its
// name, so that an existing file, above all one the call reads or another
// open document's file, is refused before any work is done, and the write
// itself refuses a file that appeared meanwhile.
#include <fmt/format.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <system_error>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/paths.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_automation::families {

namespace fs = std::filesystem;
using error::ToolError;

namespace {

// Whether the two names lead to one file (links followed, hard links
// included); a name that leads nowhere is nobody's file.
bool same_file(const fs::path& one, const fs::path& other) {
  std::error_code ec;
  return fs::equivalent(one, other, ec) && !ec;
}

}  // namespace

std::expected<OutputSlot, ToolError> claim_output(const Automation& a, std::string_view text,
                                                  const fs::path& target, std::span<const fs::path> inputs,
                                                  std::optional<quarn_engine::doc_state::DocId> own, bool replace) {
  struct stat st {};
  // Anything at all under the name, a dangling link included, is in the way.
  if (::lstat(target.c_str(), &st) != 0) return OutputSlot::New;
  std::error_code ec;
  if (fs::is_directory(target, ec))
    return std::unexpected(ToolError::failure(path_text(target) + ": is a folder, not a file"));
  for (const fs::path& input : inputs)
    if (same_file(target, input))
      return std::unexpected(ToolError::failure(
          fmt::format("output {} names an input file; choose a separate output path", text)));
  for (const auto& d : a.session.documents) {
    if (!d.path() || !same_file(target, fs::path(*d.path()))) continue;
    if (own && d.id() == *own) return OutputSlot::OwnFile;
    return std::unexpected(ToolError::failure(fmt::format(
        "output {} is the file of open document {}; choose a separate output path", text, d.id().value)));
  }
  if (replace) return OutputSlot::Replaced;
  return std::unexpected(
      ToolError::failure(fmt::format("output already exists; refusing to replace it: {}", text)));
}

std::expected<OutputSlot, ToolError> claim_copy(const Automation& a, std::string_view text, const fs::path& target,
                                                const quarn_engine::document::Document& d, bool replace) {
  std::vector<fs::path> inputs;
  if (d.path()) inputs.emplace_back(*d.path());
  return claim_output(a, text, target, inputs, std::nullopt, replace);
}

std::expected<void, ToolError> make_output_folders(const Automation& a, const fs::path& target) {
  // A path that names no file ("newdir/") is refused before its folders
  // are made: a refused save leaves nothing behind.
  const fs::path name = target.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ToolError::failure(path_text(target) + ": not a file path"));
  const fs::path folder = target.parent_path();
  if (!folder.empty()) {
    if (auto root = a.confining_root(target, true)) {
      if (auto made = paths::make_folders_beneath(*root, target); !made)
        return std::unexpected(ToolError::failure(made.error().message()));
    } else {
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec)
        return std::unexpected(ToolError::failure(fmt::format("{}: {}", path_text(folder), ec.message())));
    }
  }
  return {};
}

std::expected<void, ToolError> write_new_output(const Automation& a, const fs::path& target,
                                                std::span<const std::uint8_t> bytes) {
  if (auto made = make_output_folders(a, target); !made) return made;
  return publish_new(a, target, bytes);
}

std::expected<void, ToolError> write_replacing(const Automation& a, const fs::path& target,
                                               std::span<const std::uint8_t> bytes) {
  if (auto made = make_output_folders(a, target); !made) return made;
  auto created = a.write_new(target, bytes);
  if (created) return {};
  if (created.error().kind() != quarn_platform::files::FileError::Kind::Exists)
    return std::unexpected(ToolError::failure(created.error().message()));
  return a.write_atomic(target, bytes);
}

}  // namespace quarn_automation::families
