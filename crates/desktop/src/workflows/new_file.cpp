/*
 * Saves bytes under a name that is still free in a folder and words the message for a run that
 * ended by an exception. write_new_file tries the names numbered_name makes until one can be
 * created.
 */
#include "quarn_desktop/workflows/new_file.hpp"

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_desktop::workflows {

// The number goes before the last extension: "scan.pdf" with 3 gives "scan (3).pdf". A name whose
// only dot comes first counts as having no extension, so ".notes" with 2 gives ".notes (2)".
std::string numbered_name(std::string_view name, std::size_t k) {
  if (k <= 1) return std::string(name);
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos || dot == 0 ? name : name.substr(0, dot);
  const std::string_view extension = name.substr(stem.size());
  return std::string(stem) + " (" + std::to_string(k) + ")" + std::string(extension);
}

std::expected<std::filesystem::path, std::string> write_new_file(const std::filesystem::path& folder,
                                                                 std::string_view name,
                                                                 std::span<const std::uint8_t> bytes) {
  namespace files = quarn_platform::files;
  for (std::size_t k = 1; k <= 10000; ++k) {
    const std::filesystem::path target = folder / numbered_name(name, k);
    // The write itself refuses an existing file, so no separate check can go stale in between.
    auto wrote = files::write_atomic(target, bytes, files::Mode::NeverReplace);
    if (wrote) return target;
    // Another name helps only when this one is taken; other errors end the search at once.
    if (wrote.error().kind() != files::FileError::Kind::Exists)
      return std::unexpected(wrote.error().message());
  }
  return std::unexpected(std::string("entity already exists"));
}

std::string stopped_unexpectedly(std::string_view action) {
  return i18n::fmt(i18n::t("{action}: the run stopped unexpectedly"), {{"action", i18n::t(action)}});
}

// Exceptions of every type end here, so the caller gets a message either way.
std::string last_word(std::string_view action, const std::function<std::string()>& body) {
  try {
    return body();
  } catch (...) {
    return stopped_unexpectedly(action);
  }
}

}  // namespace quarn_desktop::workflows
