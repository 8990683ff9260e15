/*
 * Confines automation paths to one folder for reading and another for writing.
 * AutomationRoots::make opens the folders once in canonical form, and check_path then takes each
 * path through the reserved names, link resolution and the containment test. Both sides of that
 * test are canonical, which is what lets it compare plain components. Failures come back as
 * finished sentences.
 */
#include "quarn_automation/file_access.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <vector>

namespace quarn_automation::file_access {

namespace fs = std::filesystem;

// The folder must already exist, because canonical fails on a missing one. Errors show the folder
// as given, while the Root keeps the resolved form for display.
std::expected<Root, std::string> Root::open(const fs::path& folder, bool write) {
  const char* kind = write ? "write" : "read";
  std::error_code ec;
  fs::path canonical = fs::canonical(folder, ec);
  if (ec)
    return std::unexpected(
        fmt::format("cannot open the automation {} root `{}`: {}", kind, folder.string(), ec.message()));
  if (!fs::is_directory(canonical, ec))
    return std::unexpected(
        fmt::format("cannot open the automation {} root `{}`: not a directory", kind, folder.string()));
  return Root{canonical, canonical.string()};
}

// Compares whole components, not characters: root /data/in contains /data/in/a.pdf and /data/in
// itself, but not /data/inbox. Nothing is resolved here, so a ".." or a link in `path` must be
// gone beforehand.
bool contains(const fs::path& root, const fs::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // a trailing separator
    if (p == path.end() || r->native() != p->native()) return false;
  }
  return true;
}

// Climbs from the full path to its deepest existing ancestor, resolves that, then puts the missing
// names back. If /r/a links to /r/b, then /r/a/new/x.pdf collects x.pdf and new, resolves /r/a and
// gives /r/b/new/x.pdf.
std::expected<fs::path, std::string> resolve_links(std::string_view text, const fs::path& path) {
  fs::path current;
  for (const auto& part : path)
    if (part != ".") current /= part;
  std::vector<fs::path> missing;
  while (true) {
    std::error_code ec;
    fs::path canonical = fs::canonical(current, ec);
    if (!ec) {
      for (auto it = missing.rbegin(); it != missing.rend(); ++it) canonical /= *it;
      return canonical;
    }
    struct stat st {};
    // lstat looks at the entry itself, so a dangling link is refused here instead of passing for a
    // missing name that could be created through it.
    if (::lstat(current.c_str(), &st) == 0) {
      if (S_ISLNK(st.st_mode))
        return std::unexpected(fmt::format("automation path rejected: a link that leads nowhere: {}", text));
      return std::unexpected(
          fmt::format("automation path rejected: cannot resolve {}: {}", text, ec.message()));
    }
    // ENOTDIR means a file stands where a folder is needed; the climb goes on as for a missing
    // name.
    if (errno != ENOENT && errno != ENOTDIR)
      return std::unexpected(
          fmt::format("automation path rejected: cannot resolve {}: {}", text, std::strerror(errno)));
    fs::path last = current.filename();
    // Names put back later are never resolved, so a ".." among them could lead out of the root
    // after the check. One below existing folders is settled by canonical.
    if (last == "..")
      return std::unexpected(fmt::format(
          "automation path rejected: parent traversal below a folder that doesn't exist: {}", text));
    // An empty last name comes from a trailing slash, so a missing folder written as "new/" is
    // refused too.
    if (last.empty() || !current.has_parent_path() || current.parent_path() == current)
      return std::unexpected(
          fmt::format("automation path rejected: cannot resolve {}: entity not found", text));
    missing.push_back(last);
    current = current.parent_path();
  }
}

std::expected<std::shared_ptr<const AutomationRoots>, std::string> AutomationRoots::make(
    const std::optional<fs::path>& read_folder, const std::optional<fs::path>& write_folder) {
  // Success with a null pointer means no root was configured, which callers must tell apart from
  // an error.
  if (!read_folder && !write_folder) return std::shared_ptr<const AutomationRoots>();
  auto roots = std::make_shared<AutomationRoots>();
  if (read_folder) {
    auto root = Root::open(*read_folder, false);
    if (!root) return std::unexpected(root.error());
    roots->read = std::move(*root);
  }
  if (write_folder) {
    auto root = Root::open(*write_folder, true);
    if (!root) return std::unexpected(root.error());
    roots->write = std::move(*root);
  }
  return std::shared_ptr<const AutomationRoots>(std::move(roots));
}

namespace {

// Only the part before the first dot counts, without trailing blanks and in any ASCII case:
// "con.txt" and "nul .pdf" match, while "COM0" and "COM10" do not.
bool reserved_name(std::string_view name) {
  auto dot = name.find('.');
  std::string base(name.substr(0, dot));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  std::string upper;
  for (char c : base) upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
  static constexpr std::array<std::string_view, 7> plain = {"CON",    "PRN",     "AUX",   "NUL",
                                                            "CONIN$", "CONOUT$", "CLOCK$"};
  if (std::find(plain.begin(), plain.end(), upper) != plain.end()) return true;
  if (upper.size() == 4 && (upper.starts_with("COM") || upper.starts_with("LPT")) && upper[3] >= '1' &&
      upper[3] <= '9')
    return true;
  return false;
}

}  // namespace

std::expected<fs::path, std::string> AutomationRoots::check_path(std::string_view text, const fs::path& path,
                                                                 bool write) const {
  // The two grants are separate: a write root alone does not allow reading.
  const auto& root = write ? this->write : this->read;
  if (!root)
    return std::unexpected(
        fmt::format("automation filesystem access is not granted: {} authority is absent: {}",
                    write ? "write" : "read", text));
  if (path.empty()) return std::unexpected(std::string("automation path rejected: path is empty"));
  // Device names mean nothing special here, but a file that carries one
  // could not be handed to a system that treats them as devices.
  for (const auto& part : path) {
    std::string name = part.string();
    if (name != "/" && name != "." && name != ".." && reserved_name(name))
      return std::unexpected(
          fmt::format("automation path rejected: reserved device names are not allowed: {}", text));
  }
  std::error_code ec;
  // A relative path starts from the process's current directory, not from the root.
  fs::path absolute = fs::absolute(path, ec);
  if (ec)
    return std::unexpected(
        fmt::format("automation path rejected: cannot resolve {}: {}", text, ec.message()));
  auto resolved = resolve_links(text, absolute);
  if (!resolved) return resolved;
  // Callers should open the returned path, since that is the one tested, not the text they passed
  // in.
  if (!contains(root->path, *resolved))
    return std::unexpected(fmt::format("automation path rejected: outside the {} root {}: {}",
                                       write ? "write" : "read", root->shown, text));
  return resolved;
}

}  // namespace quarn_automation::file_access
