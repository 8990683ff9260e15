// The limits bound one search: whole files are read to check a face, so
// the byte budgets and entry counts are what keep a machine with a huge
// font folder (or a hostile one) from stalling the caller.

#include "quarn_engine/text_fonts.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

#include "quarn_fonts/embedding.hpp"
#include "quarn_fonts/installed.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/files.hpp"

namespace quarn_engine::text_fonts {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMaxEnvFolders = 16;
constexpr std::size_t kMaxRoots = 16;
constexpr std::size_t kMaxEntries = 4096;
// A root has depth 0 and folders down to depth 3 are listed, so the deepest files reached have
// depth 4.
constexpr std::size_t kMaxListedDepth = 3;
// Byte counts: 64 MiB for one folder search, 16 MiB for a single file, and 512 MiB below for the
// registered fonts.
constexpr std::uint64_t kFolderBudget = 67108864;
constexpr std::uint64_t kMaxFontFile = 16777216;
constexpr std::size_t kMaxRegisteredPaths = 4096;
constexpr std::size_t kMaxRegisteredFonts = 4096;
constexpr std::uint64_t kRegisteredBudget = 536870912;

// load_face drops a face that does not cover this whole text. Ё and ё are spelled out because they
// lie outside the contiguous code range from А to я.
constexpr std::string_view kRussian = "АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя";

// File stands for whatever exists and is neither a link nor a directory.
enum class Entry : std::uint8_t { Missing, Link, Folder, File };

// What the path itself is, links not followed.
Entry entry_of(const fs::path& path, std::uint64_t* size = nullptr) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return Entry::Missing;
  if (S_ISLNK(st.st_mode)) return Entry::Link;
  if (S_ISDIR(st.st_mode)) return Entry::Folder;
  // Written for the File result only, so a caller has to preset the variable.
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return Entry::File;
}

// The path breaks ties between equal font names, so the result does not depend on the order in
// which folders were listed.
void sort_fonts(std::vector<FontFile>& fonts) {
  std::sort(fonts.begin(), fonts.end(), [](const FontFile& a, const FontFile& b) {
    if (a.font != b.font) return a.font < b.font;
    return a.path < b.path;
  });
}

// Unset gives nullopt, set but empty gives an empty string; the callers tell the two apart.
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

// Empty parts are dropped, so "a::b:" gives a and b, and an empty list gives nothing.
std::vector<std::string> split_colons(std::string_view list) {
  std::vector<std::string> out;
  while (true) {
    const auto colon = list.find(':');
    auto part = list.substr(0, colon);
    if (!part.empty()) out.emplace_back(part);
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
  return out;
}

}  // namespace

bool font_extension(const fs::path& path) {
  const std::string name = path.filename().string();
  const auto dot = name.rfind('.');
  // A leading dot marks a hidden file, not an extension: ".ttf" is refused while "A.TTF" passes.
  if (dot == std::string::npos || dot == 0 || name == "..") return false;
  const std::string_view ext = std::string_view(name).substr(dot + 1);
  if (ext.size() != 3) return false;
  const std::string lower = quarn_platform::ascii::lower(ext);
  return lower == "ttf" || lower == "otf";
}

// Reads one file and returns it only if its names can be read and it covers kRussian. The caller's
// budget is shared by all its calls.
std::optional<FontFile> load_face(const fs::path& path, std::uint64_t& budget) {
  std::uint64_t size = 0;
  if (entry_of(path, &size) != Entry::File) return std::nullopt;
  if (!font_extension(path) || size > kMaxFontFile || size > budget) return std::nullopt;
  // Charged before the read, so a file that later turns out unreadable or unsuitable still uses up
  // budget. The subtraction cannot wrap because size > budget was refused above.
  budget -= size;
  quarn_platform::files::ReadOptions options;
  // The size and link checks are repeated by the read itself, since the file may change after
  // lstat looked at it.
  options.max_bytes = kMaxFontFile;
  options.follow_links = false;
  auto bytes = quarn_platform::files::read_file(path, options);
  if (!bytes) return std::nullopt;
  auto names = quarn_fonts::embedding::names(*bytes);
  if (!names) return std::nullopt;
  if (!quarn_fonts::embedding::covers(*bytes, kRussian)) return std::nullopt;
  return FontFile{path, std::move(names->family), std::move(names->postscript)};
}

// Walks the folders with an explicit stack, so the last root is visited first; the final sort
// makes that order invisible. Links are skipped, which also keeps the walk out of link cycles.
std::vector<FontFile> discover(const std::vector<fs::path>& folders) {
  struct Work {
    fs::path path;
    std::size_t depth;
  };
  std::vector<Work> work;
  for (std::size_t i = 0; i < folders.size() && i < kMaxRoots; ++i) work.push_back({folders[i], 0});
  std::uint64_t budget = kFolderBudget;
  std::set<fs::path> seen;
  std::size_t examined = 0;
  std::vector<FontFile> fonts;
  while (!work.empty()) {
    if (examined >= kMaxEntries || budget == 0) break;
    Work item = std::move(work.back());
    work.pop_back();
    ++examined;
    const Entry kind = entry_of(item.path);
    if (kind == Entry::Missing || kind == Entry::Link) continue;
    // The same path given twice, or reached again from a nested root, is handled once.
    if (!seen.insert(item.path).second) continue;
    if (kind == Entry::Folder) {
      if (item.depth > kMaxListedDepth) continue;
      // With an error code the iterator does not throw; an unreadable folder just adds nothing.
      std::error_code ec;
      fs::directory_iterator it(item.path, ec);
      for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        // Waiting and examined entries count together, so one huge folder cannot grow the stack
        // past the cap.
        if (work.size() + examined >= kMaxEntries) break;
        work.push_back({it->path(), item.depth + 1});
      }
      continue;
    }
    if (auto font = load_face(item.path, budget)) fonts.push_back(std::move(*font));
  }
  sort_fonts(fonts);
  return fonts;
}

std::vector<fs::path> installed_directories() {
  std::vector<fs::path> out;
  const auto data_dirs = env("XDG_DATA_DIRS");
  // With HOME=/home/u and no XDG variables the result is /usr/local/share/fonts, /usr/share/fonts,
  // /home/u/.local/share/fonts and /home/u/.fonts.
  auto machine = split_colons(data_dirs && !data_dirs->empty() ? *data_dirs : "/usr/local/share:/usr/share");
  for (const auto& dir : machine) out.push_back(fs::path(dir) / "fonts");
  const auto home = env("HOME");
  if (const auto data_home = env("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    out.push_back(fs::path(*data_home) / "fonts");
  } else if (home && !home->empty()) {
    out.push_back(fs::path(*home) / ".local/share/fonts");
  }
  if (home && !home->empty()) out.push_back(fs::path(*home) / ".fonts");
  return out;
}

std::vector<fs::path> font_directories() {
  if (const auto list = env("QUARN_FONT_DIRS")) {
    std::vector<fs::path> out;
    for (auto& dir : split_colons(*list)) {
      if (out.size() == kMaxEnvFolders) break;
      out.emplace_back(std::move(dir));
    }
    // A list with no usable part, such as ":", falls through to the installed directories.
    if (!out.empty()) return out;
  }
  return installed_directories();
}

std::vector<FontFile> discover_system() {
  // Setting the variable, even to an empty string, bypasses the registered fonts.
  if (std::getenv("QUARN_FONT_DIRS")) return discover(font_directories());

  std::vector<fs::path> paths;
  if (auto registered = quarn_fonts::installed::registered_files()) {
    for (auto& path : *registered) {
      if (paths.size() == kMaxRegisteredPaths) break;
      if (font_extension(path)) paths.push_back(std::move(path));
    }
  }
  std::uint64_t budget = kRegisteredBudget;
  std::set<fs::path> seen;
  std::vector<FontFile> fonts;
  for (const auto& path : paths) {
    if (fonts.size() >= kMaxRegisteredFonts || budget == 0) break;
    if (!seen.insert(path).second) continue;
    if (auto font = load_face(path, budget)) fonts.push_back(std::move(*font));
  }
  // Covers both a missing registry and one where no file passed load_face; the folder walk then
  // starts with its own, smaller budget.
  if (fonts.empty()) return discover(installed_directories());
  sort_fonts(fonts);
  return fonts;
}

}  // namespace quarn_engine::text_fonts
