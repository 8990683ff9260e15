/*
 * Reads, maps, opens and writes files for the tools, by plain path or beneath a root folder, and
 * builds names for new files. The functions ending in "beneath" all start from open_root, which
 * opens the root and makes the path relative to it; the rest of the work then goes through
 * descriptors, not through the full path. The input readers answer with a short reason from
 * read_reason, to which read_input adds the path. The writers pass on a FileError or word a
 * ToolError. No state is kept between calls.
 */
#include "quarn_automation/paths.hpp"

#include <fcntl.h>
#include <fmt/format.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "quarn_platform/files.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_automation::paths {

namespace fs = std::filesystem;
using error::ToolError;

// Resolves "." and ".." by text alone, without looking at the disk, so links are not followed:
// "/a/./b/../c" becomes "/a/c". A path that climbs above its own start, such as "../x" or
// "a/../..", has no answer and gives nullopt. An empty path stays empty.
std::optional<fs::path> lexical(const fs::path& path) {
  std::vector<fs::path> kept;
  for (const auto& part : path) {
    if (part == ".") continue;
    if (part == "..") {
      // Taking away the "/" would turn "/../x" into the relative path "x", so climbing past the
      // root is refused instead.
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

namespace {

using quarn_platform::files::FileError;

// The wording for a file that is too large comes from the caller, because the limit differs from
// call to call. The fixed reasons hold no path, so a caller that wants one puts it in front.
std::string read_reason(const FileError& error, std::string_view too_large) {
  switch (error.kind()) {
    case FileError::Kind::TooLarge:
      return std::string(too_large);
    case FileError::Kind::NotFound:
      return std::string(std::strerror(ENOENT));
    case FileError::Kind::NotRegular:
      return std::string("not a regular file");
    case FileError::Kind::Link:
      return std::string("is a symbolic link");
    case FileError::Kind::Outside:
      return std::string("leads outside the allowed folder");
    default:
      return error.detail();
  }
}

// The root open, and the path relative to it; a path that is not inside
// the root is refused as leading out of it.
std::expected<std::pair<quarn_platform::files::Fd, fs::path>, FileError> open_root(const fs::path& root,
                                                                                  const fs::path& path) {
  // O_DIRECTORY makes the open fail when the root is not a folder, and O_CLOEXEC keeps the
  // descriptor out of programs started later.
  quarn_platform::files::Fd folder(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) {
    // errno is copied first, since building the error may call functions that change it.
    const int err = errno;
    return std::unexpected(FileError(err == ENOENT ? FileError::Kind::NotFound : FileError::Kind::Io, root,
                                     std::strerror(err), 0, err));
  }
  // The two paths are compared as text. With the root "/srv/in", "/srv/in/a/b.pdf" gives
  // "a/b.pdf", while "/srv/other" gives "../other" and is refused. The result is empty when no
  // relative form exists, as between an absolute and a relative path.
  fs::path relative = path.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..")
    return std::unexpected(FileError(FileError::Kind::Outside, path, {}, 0, EXDEV));
  // The open root goes to the caller together with the relative path, which only has meaning from
  // that descriptor.
  return std::pair{std::move(folder), std::move(relative)};
}

}  // namespace

std::expected<std::vector<std::uint8_t>, FileError> read_file_beneath(
    const fs::path& root, const fs::path& path, const quarn_platform::files::ReadOptions& options) {
  auto opened = open_root(root, path);
  if (!opened) return std::unexpected(opened.error());
  // get() only lends the descriptor's number, so `opened` has to live until this call is done; the
  // same holds in the other functions that use open_root.
  return quarn_platform::files::read_file_at(opened->first.get(), opened->second, options, path);
}

std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes_beneath(const fs::path& root,
                                                                               const fs::path& path,
                                                                               std::uint64_t limit,
                                                                               std::string_view too_large) {
  // A caller can lower the limit but not raise it: anything above kInputLimit is cut to it, and
  // the caller's too_large sentence is used in both cases.
  auto bytes = read_file_beneath(root, path, {.max_bytes = std::min(limit, kInputLimit)});
  if (!bytes) return std::unexpected(read_reason(bytes.error(), too_large));
  return std::move(*bytes);
}

std::expected<quarn_platform::files::FileBytes, std::string> map_input_beneath(const fs::path& root,
                                                                              const fs::path& path,
                                                                              std::uint64_t map_from) {
  // A root that cannot be opened and a path outside it are worded by read_reason too, so the
  // caller gets one kind of error text whichever step failed.
  auto opened = open_root(root, path);
  if (!opened) return std::unexpected(read_reason(opened.error(), "input exceeds 512 MiB"));
  auto bytes = quarn_platform::files::map_file_at(opened->first.get(), opened->second, map_from,
                                                  {.max_bytes = kInputLimit}, path);
  if (!bytes) return std::unexpected(read_reason(bytes.error(), "input exceeds 512 MiB"));
  return std::move(*bytes);
}

std::expected<quarn_platform::files::FileBytes, std::string> map_input(const fs::path& path, std::uint64_t map_from) {
  auto bytes = quarn_platform::files::map_file(path, map_from, {.max_bytes = kInputLimit});
  if (!bytes) return std::unexpected(read_reason(bytes.error(), "input exceeds 512 MiB"));
  return std::move(*bytes);
}

// The FileError is handed back whole, not as text, so that a caller can tell the kinds of failure
// apart.
std::expected<quarn_platform::files::Fd, FileError> open_beneath(const fs::path& root, const fs::path& path,
                                                                int flags) {
  auto opened = open_root(root, path);
  if (!opened) return std::unexpected(opened.error());
  return quarn_platform::files::open_beneath(opened->first.get(), opened->second, flags, 0, path);
}

// Writes a file that must not exist yet. The parent folder has to be there already, since the
// false below keeps it from being made; make_folders_beneath can make it beforehand.
std::expected<void, FileError> write_new_beneath(const fs::path& root, const fs::path& target,
                                                 std::span<const std::uint8_t> bytes) {
  auto opened = open_root(root, target);
  if (!opened) return std::unexpected(opened.error());
  const fs::path& relative = opened->second;
  auto folder = quarn_platform::files::open_folder_beneath(opened->first.get(), relative.parent_path(), false,
                                                           target.parent_path());
  if (!folder) return std::unexpected(folder.error());
  // Only the last name is used here, inside the folder just opened, so the folder's path is not
  // looked up a second time. NeverReplace turns an existing target into a failure.
  return quarn_platform::files::write_atomic_at(folder->get(), relative.filename().string(), bytes, target,
                                                quarn_platform::files::Mode::NeverReplace);
}

// Makes the folders above the target, not the target itself: for "a/b/c.pdf" beneath the root, "a"
// and "a/b". A target ending in a slash has an empty last name, so its whole path would be made as
// folders.
std::expected<void, FileError> make_folders_beneath(const fs::path& root, const fs::path& target) {
  auto folder = open_parent_beneath(root, target);
  if (!folder) return std::unexpected(folder.error());
  return {};
}

// The descriptor returned is the parent folder's; the root is needed only while that folder is
// being found or made.
std::expected<quarn_platform::files::Fd, FileError> open_parent_beneath(const fs::path& root,
                                                                       const fs::path& target) {
  auto opened = open_root(root, target);
  if (!opened) return std::unexpected(opened.error());
  return quarn_platform::files::open_folder_beneath(opened->first.get(), opened->second.parent_path(), true,
                                                    target.parent_path());
}

std::expected<std::vector<std::uint8_t>, std::string> read_input_bytes(const fs::path& path, std::uint64_t limit,
                                                                       std::string_view too_large) {
  auto bytes = quarn_platform::files::read_file(path, {.max_bytes = std::min(limit, kInputLimit)});
  if (bytes) return std::move(*bytes);
  return std::unexpected(read_reason(bytes.error(), too_large));
}

std::expected<std::vector<std::uint8_t>, ToolError> read_input(const fs::path& path) {
  auto bytes = read_input_bytes(path);
  if (!bytes) return std::unexpected(ToolError::failure(fmt::format("{}: {}", path.string(), bytes.error())));
  return std::move(*bytes);
}

// The target's name is checked before any folder is made, so a refused target leaves no new
// folders behind.
std::expected<void, ToolError> write_atomic(const fs::path& target, std::span<const std::uint8_t> bytes) {
  const std::string shown = target.string();
  std::error_code ec;
  // A target that does not exist answers false here, and the error code is not looked at;
  // create_directories sets it anew.
  if (fs::is_directory(target, ec))
    return std::unexpected(ToolError::failure(shown + ": is a folder, not a file"));
  auto name = target.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ToolError::failure(shown + ": not a file path"));
  fs::path folder = target.parent_path();
  // A bare name such as "out.pdf" has an empty parent, which create_directories would refuse, so
  // the current folder stands in for it.
  if (folder.empty()) folder = ".";
  fs::create_directories(folder, ec);
  if (ec) return std::unexpected(ToolError::failure(fmt::format("{}: {}", folder.string(), ec.message())));
  // The one atomic writer refuses a file nobody may write (the read-only
  // attribute) instead of silently replacing what its owner protected.
  auto written = quarn_platform::staging::write_atomically(target, bytes, quarn_platform::staging::NameForm::Output);
  if (!written) return std::unexpected(ToolError::failure(fmt::format("{}: {}", shown, written.error().message())));
  return {};
}

// Does the work of write_atomic beneath a root. The test for a folder under the target's name
// comes later here, because it is made through the parent's descriptor, which must be opened
// first.
std::expected<void, ToolError> write_atomic_beneath(const fs::path& root, const fs::path& target,
                                                   std::span<const std::uint8_t> bytes) {
  const std::string shown = target.string();
  auto name = target.filename();
  if (name.empty() || name == "." || name == "..")
    return std::unexpected(ToolError::failure(shown + ": not a file path"));
  auto opened = open_root(root, target);
  if (!opened) return std::unexpected(ToolError::failure(opened.error().message()));
  const fs::path& relative = opened->second;
  // The missing folders are made beneath the root, and the file is written
  // through the descriptor of the folder that was opened there.
  auto folder = quarn_platform::files::open_folder_beneath(opened->first.get(), relative.parent_path(), true,
                                                           target.parent_path());
  if (!folder) return std::unexpected(ToolError::failure(folder.error().message()));
  struct stat st {};
  // With flags 0 a link is followed, so a link to a folder is refused as well. When nothing is
  // there fstatat fails, and the write goes ahead.
  if (::fstatat(folder->get(), name.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode))
    return std::unexpected(ToolError::failure(shown + ": is a folder, not a file"));
  auto written = quarn_platform::staging::write_atomically_at(folder->get(), name.string(), bytes,
                                                              quarn_platform::staging::NameForm::Output);
  if (!written) return std::unexpected(ToolError::failure(fmt::format("{}: {}", shown, written.error().message())));
  return {};
}

// Turns any text into a single name inside the folder: separators and control characters become
// "_", so "a/b:c" becomes "a_b_c".
fs::path child(const fs::path& folder, std::string_view name) {
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    // As a signed char, a UTF-8 byte from 0x80 up would be negative, and the test for c < 0x20
    // would replace it.
    auto c = static_cast<unsigned char>(name[i]);
    if (c == '/' || c == ':' || c == '\\' || c < 0x20 || c == 0x7F) {
      out += '_';
    } else if (c == 0xC2 && i + 1 < name.size() && static_cast<unsigned char>(name[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(name[i + 1]) <= 0x9F) {
      // U+0080 to U+009F, the C1 controls.
      out += '_';
      // The control character takes two bytes in UTF-8, so the second is skipped and the pair
      // gives one "_". Other characters that begin with 0xC2, such as C2 A9, are kept.
      ++i;
    } else {
      out += static_cast<char>(c);
    }
  }
  // An empty name would lead to the folder itself and ".." to its parent; they become "_" and
  // "_..".
  if (out.find_first_not_of('.') == std::string::npos) out.insert(out.begin(), '_');
  return folder / out;
}

// Tries "stem.pdf", then "stem (2).pdf" up to "stem (9999).pdf", and gives the first free name.
// Nothing is created, so the name is not held until the caller writes the file.
std::expected<fs::path, ToolError> unused(const fs::path& folder, std::string_view stem) {
  auto taken = [](const fs::path& p) {
    struct stat st {};
    // lstat does not follow links, so a dangling link counts as taken.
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
