#pragma once
// Confinement of the files that tools read and write: an optional read root
// and an optional write root. Once either is given, the kind of access whose
// root is missing is not granted at all.
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_automation::file_access {

struct Root {
  std::filesystem::path path;  // canonical, links followed
  std::string shown;           // the same path for messages

  static std::expected<Root, std::string> open(const std::filesystem::path& folder, bool write);
};

// Components compared byte for byte: on this system names differing only in
// letter case are different files.
bool contains(const std::filesystem::path& root, const std::filesystem::path& path);

// Resolves `path` the way the system will when the tool uses it: the
// deepest existing ancestor canonicalised (links followed, ".." applied
// after them) with the missing names appended.
std::expected<std::filesystem::path, std::string> resolve_links(std::string_view text,
                                                                const std::filesystem::path& path);

class AutomationRoots {
 public:
  std::optional<Root> read;
  std::optional<Root> write;

  // Neither folder: no roots (nullptr). The read folder is opened first.
  static std::expected<std::shared_ptr<const AutomationRoots>, std::string> make(
      const std::optional<std::filesystem::path>& read_folder,
      const std::optional<std::filesystem::path>& write_folder);

  // The resolved path the tool must use, or the refusal.
  std::expected<std::filesystem::path, std::string> check_path(std::string_view text,
                                                               const std::filesystem::path& path,
                                                               bool write) const;
};

}  // namespace quarn_automation::file_access
