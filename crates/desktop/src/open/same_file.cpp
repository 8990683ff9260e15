#include "quarn_desktop/open/same_file.hpp"

#include <system_error>

namespace quarn_desktop::open {

bool same_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a.native() == b.native()) return true;
  // An empty text names no file, not the current folder.
  if (a.empty() || b.empty()) return false;
  std::error_code ea, eb;
  auto x = std::filesystem::absolute(a, ea);
  auto y = std::filesystem::absolute(b, eb);
  return !ea && !eb && x.lexically_normal() == y.lexically_normal();
}

}  // namespace quarn_desktop::open
