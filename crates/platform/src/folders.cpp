#include "quarn_platform/folders.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace quarn_platform::folders {
namespace {

std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v || !*v) return std::nullopt;
  return std::string(v);
}

std::optional<std::filesystem::path> absolute_env(const char* name) {
  auto v = env(name);
  if (!v) return std::nullopt;
  std::filesystem::path p(*v);
  // The XDG rules ignore a relative value: it would depend on the folder
  // the program happened to start in.
  if (!p.is_absolute()) return std::nullopt;
  return p;
}

std::optional<std::filesystem::path> home_child(const char* a, const char* b = nullptr) {
  auto home = absolute_env("HOME");
  if (!home) return std::nullopt;
  std::filesystem::path p = *home / a;
  if (b) p /= b;
  return p;
}

}  // namespace

std::optional<std::filesystem::path> roaming_data() {
  if (auto p = absolute_env("XDG_CONFIG_HOME")) return p;
  return home_child(".config");
}

std::optional<std::filesystem::path> local_data() {
  if (auto v = env("LOCALAPPDATA")) return std::filesystem::path(*v);
  if (auto p = absolute_env("XDG_DATA_HOME")) return p;
  return home_child(".local", "share");
}

std::optional<std::filesystem::path> home() { return absolute_env("HOME"); }

std::optional<std::filesystem::path> program_dir() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty() || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

int rename_folder_no_replace(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef SYS_renameat2
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 1u /* RENAME_NOREPLACE */) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
  // Without the flag a plain rename would replace an empty folder at `to`;
  // checking first leaves only a narrow window, which is the best left.
  struct stat st;
  if (::lstat(to.c_str(), &st) == 0) return EEXIST;
  if (::rename(from.c_str(), to.c_str()) != 0) return errno;
  return 0;
}

}  // namespace quarn_platform::folders
