#pragma once
// Reading the tools' input files whole and writing their output files
// atomically, plus naming files inside an output folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_automation/error.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_automation::paths {

inline constexpr std::uint64_t kInputLimit = 536'870'912;  // 512 MiB

// "." dropped, each ".." removing the name before it; nothing when a ".."
// has no name to remove. The file system is not consulted.
std::optional<std::filesystem::path> lexical(const std::filesystem::path& path);

// The whole file, refusing anything above the input limit ("input exceeds
// 512 MiB") and anything that is not a regular file.
std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(const std::filesystem::path& path);
// As read_input_bytes under a smaller limit of the caller's; past it the
// reason is `too_large`.
std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(const std::filesystem::path& path,
                                                                       std::uint64_t limit,
                                                                       std::string_view too_large);
// As read_input_bytes, failing with "{path}: {error}".
std::expected<std::vector<std::uint8_t>, error::ToolError> read_input(const std::filesystem::path& path);

// Writes through a private temporary file beside the target, which keeps the
// replaced file's permission bits and is renamed over it in one step.
std::expected<void, error::ToolError> write_atomic(const std::filesystem::path& target,
                                                   std::span<const std::uint8_t> bytes);

// The confined forms, for a path already checked to lie inside the
// canonical folder `root`: the path is opened beneath the open root, so a
// link swapped in after the check cannot lead the read or write out of it.
std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes_beneath(
    const std::filesystem::path& root, const std::filesystem::path& path, std::uint64_t limit,
    std::string_view too_large);
// As read_input_bytes and read_input_bytes_beneath, a file of at least
// `map_from` bytes mapped rather than read (quarn_platform::files::map_file).
std::expected<quarn_platform::files::FileBytes, std::string> map_input(const std::filesystem::path& path,
                                                                       std::uint64_t map_from);
std::expected<quarn_platform::files::FileBytes, std::string> map_input_beneath(const std::filesystem::path& root,
                                                                               const std::filesystem::path& path,
                                                                               std::uint64_t map_from);
std::expected<void, error::ToolError> write_atomic_beneath(const std::filesystem::path& root,
                                                           const std::filesystem::path& target,
                                                           std::span<const std::uint8_t> bytes);
// As quarn_platform::files::read_file, beneath `root`.
std::expected<std::vector<std::uint8_t>, quarn_platform::files::FileError> read_file_beneath(
    const std::filesystem::path& root, const std::filesystem::path& path,
    const quarn_platform::files::ReadOptions& options);
// The file opened with open(2) `flags` beneath `root`.
std::expected<quarn_platform::files::Fd, quarn_platform::files::FileError> open_beneath(
    const std::filesystem::path& root, const std::filesystem::path& path, int flags);
// A write that refuses an existing target (Kind::Exists), beneath `root`.
std::expected<void, quarn_platform::files::FileError> write_new_beneath(const std::filesystem::path& root,
                                                                        const std::filesystem::path& target,
                                                                        std::span<const std::uint8_t> bytes);

// The missing folders of `target`'s parent made beneath `root`.
std::expected<void, quarn_platform::files::FileError> make_folders_beneath(
    const std::filesystem::path& root, const std::filesystem::path& target);
// `target`'s parent opened beneath `root`, its missing folders made: the
// folder a batch of new files is written into.
std::expected<quarn_platform::files::Fd, quarn_platform::files::FileError> open_parent_beneath(
    const std::filesystem::path& root, const std::filesystem::path& target);

// The folder joined with `name` made safe as one file name.
std::filesystem::path child(const std::filesystem::path& folder, std::string_view name);

// The first of "{stem}.pdf", "{stem} (2).pdf" ... "{stem} (9999).pdf" that does
// not exist; fails when every one of them is taken, so a caller never
// replaces an existing file.
std::expected<std::filesystem::path, error::ToolError> unused(const std::filesystem::path& folder,
                                                              std::string_view stem);

}  // namespace quarn_automation::paths
