/*
 * Works out whether settings belong in a folder beside the program. A marker file there turns the
 * mode on, a data folder under the older name is renamed, and the folder must then pass a write
 * test. The outcome holds a usable folder, a refusal with its reason, or neither when no marker
 * was found. It is worked out once per process and shared by later callers.
 */
#include "quarn_desktop/platform/portable.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "quarn_platform/folders.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_desktop::platform::portable {
namespace {

namespace fs = std::filesystem;
namespace qlog = quarn_platform::log;
constexpr std::string_view kTarget = "quarn_desktop::platform::portable";

// Uses lstat, so a link to a folder doesn't count as one.
bool is_folder_no_link(const fs::path& p) {
  struct stat st;
  return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The data folder is proven writable by writing and removing an empty file;
// a folder that exists but refuses writes is no place for settings.
std::optional<std::string> probe(const fs::path& dir) {
  // The result reads backwards: empty means the folder works, a text says why it doesn't. An
  // existing folder is no error to create_directories.
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return quarn_platform::staging::system_text(ec.value());
  const fs::path test = dir / ".write-test";
  // O_NOFOLLOW makes the open fail on a link left under this name, so O_TRUNC can't empty the
  // link's target.
  int fd = ::open(test.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return quarn_platform::staging::system_text(errno);
  ::close(fd);
  (void)::unlink(test.c_str());
  return std::nullopt;
}

}  // namespace

std::string Unwritable::message() const {
  return "portable mode is off: " + marker.string() + " was found, but " + data_dir.string() +
         " can't be written (" + reason + "); settings are kept in the user folder instead";
}

std::optional<fs::path> find_marker(const fs::path& program_dir) {
  for (const char* name : {"portable.txt", "QUARN.portable", "Tessary.portable"}) {
    fs::path p = program_dir / name;
    std::error_code ec;
    auto st = fs::status(p, ec);
    // Links are followed here, and a folder bearing a marker's name doesn't count.
    if (!ec && fs::exists(st) && !fs::is_directory(st)) return p;
  }
  return std::nullopt;
}

Portable resolve(const std::optional<fs::path>& program_dir) {
  if (!program_dir) return {};
  auto marker = find_marker(*program_dir);
  if (!marker) return {};
  const fs::path data = *program_dir / "QUARNData";
  const fs::path old = *program_dir / "TessaryData";
  struct stat st;
  // The rename is tried only when nothing at all, not even a dangling link, has the new name.
  if (::lstat(data.c_str(), &st) != 0 && is_folder_no_link(old)) {
    if (int err = quarn_platform::folders::rename_folder_no_replace(old, data)) {
      qlog::warn(kTarget, "portable data stays in {}: renaming it to {} failed: {}", old.string(),
                 data.string(), quarn_platform::staging::system_text(err));
    } else {
      qlog::info(kTarget, "renamed portable data folder {} to {}", old.string(), data.string());
    }
  }
  if (auto reason = probe(data)) return {std::nullopt, Unwritable{*marker, data, *reason}};
  return {data, std::nullopt};
}

const Portable& current() {
  // The static runs this once, so both log lines appear once and a marker added later waits for
  // the next start.
  static const Portable outcome = [] {
    Portable p = resolve(quarn_platform::folders::program_dir());
    if (p.data_dir) qlog::info(kTarget, "portable mode: settings are kept in {}", p.data_dir->string());
    if (p.refusal) qlog::warn(kTarget, "{}", p.refusal->message());
    return p;
  }();
  return outcome;
}

std::optional<fs::path> data_dir() {
  return current().data_dir;
}

}  // namespace quarn_desktop::platform::portable
