/*
 * Works out the folders for settings, local data and the dictionary, and moves folders with older
 * names to the present one. A portable data folder takes precedence over the user's own folders,
 * and a base folder that is not known gives no path at all. Planning the moves is separate from
 * making them: older_folder_moves only builds a list from the folders it is given, and
 * move_folders is the step that touches the disk.
 */
#include "quarn_desktop/entry/settings.hpp"

#include <sys/stat.h>

#include <string>
#include <system_error>

#include "quarn_desktop/platform/portable.hpp"
#include "quarn_platform/folders.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_platform/staging.hpp"

namespace quarn_desktop::entry {
namespace {

namespace fs = std::filesystem;
namespace qlog = quarn_platform::log;

std::optional<fs::path> storage_in(const std::optional<fs::path>& roaming, std::string_view app_id) {
  if (!roaming) return std::nullopt;
  return *roaming / std::string(app_id) / "data";
}

}  // namespace

std::optional<fs::path> storage_dir(std::string_view app_id) {
  return storage_in(quarn_platform::folders::roaming_data(), app_id);
}

std::optional<fs::path> settings_dir() {
  if (auto d = platform::portable::data_dir()) return d;
  return storage_dir("QUARN");
}

std::optional<fs::path> local_product_dir() {
  auto local = quarn_platform::folders::local_data();
  if (!local) return std::nullopt;
  return *local / "QUARN";
}

// The dictionary lies beside the portable data when there is some, and otherwise under local data,
// not in the roaming folder that settings_dir uses.
std::optional<fs::path> default_dictionary_dir() {
  if (auto d = platform::portable::data_dir()) return *d / "Dictionary";
  if (auto local = local_product_dir()) return *local / "Dictionary";
  return std::nullopt;
}

std::vector<FolderMove> older_folder_moves(const std::optional<fs::path>& roaming,
                                           const std::optional<fs::path>& local) {
  std::vector<FolderMove> moves;
  // Both older names lead to the same target, so the order of the list decides: if both folders
  // exist, the first is moved and the second then finds the target taken and stays where it is.
  if (roaming) {
    for (const char* old : {"PrintWeft", "Tessary"})
      moves.push_back({*storage_in(roaming, old), *storage_in(roaming, "QUARN")});
  }
  if (local) {
    for (const char* old : {"PrintWeft", "Tessary"}) moves.push_back({*local / old, *local / "QUARN"});
  }
  return moves;
}

void move_folders(const std::vector<FolderMove>& moves) {
  for (const auto& m : moves) {
    struct stat st;
    // lstat does not follow links, so only a real folder is moved, not a link to one.
    if (::lstat(m.from.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    // Whatever already has the new name, even a dangling link, is left alone and the older folder
    // stays.
    if (::lstat(m.to.c_str(), &st) == 0) continue;
    std::error_code ec;
    fs::create_directories(m.to.parent_path(), ec);  // a failure shows in the rename
    // A nonzero result is the error code. It is logged and the loop goes on, so one failed move
    // does not hold up the others.
    if (int err = quarn_platform::folders::rename_folder_no_replace(m.from, m.to)) {
      qlog::warn("quarn", "moving {} to {}: {}", m.from.string(), m.to.string(),
                 quarn_platform::staging::system_text(err));
    } else {
      qlog::info("quarn", "moved {} to {}", m.from.string(), m.to.string());
    }
  }
}

void move_older_folders() {
  move_folders(
      older_folder_moves(quarn_platform::folders::roaming_data(), quarn_platform::folders::local_data()));
}

}  // namespace quarn_desktop::entry
