#include "quarn_desktop/open/same_file.hpp"

#include <system_error>
#include <vector>

namespace quarn_desktop::open {

namespace {

// The root and names of an absolute path. "." and the empty step a doubled
// or trailing separator leaves say nothing about which file is meant; ".."
// stays, since "link/.." need not be the folder holding "link".
std::vector<std::filesystem::path> steps(const std::filesystem::path& p) {
  std::vector<std::filesystem::path> out;
  for (const auto& part : p)
    if (!part.empty() && part != ".") out.push_back(part);
  return out;
}

}  // namespace

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  // An empty text names no file, not the current folder.
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  // Joined to the current folder only: no disk access, no link followed.
  auto x = std::filesystem::absolute(a, ea);
  auto y = std::filesystem::absolute(b, eb);
  return !ea && !eb && steps(x) == steps(y);
}

}  // namespace quarn_desktop::open
