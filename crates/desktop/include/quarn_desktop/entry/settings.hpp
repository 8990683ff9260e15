#pragma once
// Where the desktop program keeps its settings, and the moving of folders
// that earlier names of the product used.
//
// The settings folder holds the preferences store and the "logs" folder: the
// portable data folder in portable mode, else "QUARN/data" in the user's
// roaming folder. The local product folder ("QUARN" in the local data
// folder) holds recovery snapshots, dictionaries and the like; Linux names
// are case-sensitive, so every user of it takes this one spelling.

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace quarn_desktop::entry {

// "{roaming}/{app_id}/data", when the roaming folder is known.
std::optional<std::filesystem::path> storage_dir(std::string_view app_id);

// The portable data folder in portable mode, else storage_dir("QUARN").
// Never creates anything.
std::optional<std::filesystem::path> settings_dir();

// "{local data}/QUARN", when the local data folder is known.
std::optional<std::filesystem::path> local_product_dir();

// The OCR dictionaries: "Dictionary" in the data folder in portable mode,
// else in the local product folder; none when that cannot be formed.
std::optional<std::filesystem::path> default_dictionary_dir();

struct FolderMove {
  std::filesystem::path from, to;
  bool operator==(const FolderMove&) const = default;
};

// The moves of older product folders, in order: the roaming storage folders
// of "PrintWeft" and "Tessary", then their local folders, each onto the
// current name. A pair whose base folder is unknown is left out.
std::vector<FolderMove> older_folder_moves(const std::optional<std::filesystem::path>& roaming,
                                           const std::optional<std::filesystem::path>& local);

// Moves each old folder that exists (a folder, not a link) onto a target
// that does not exist yet, creating the target's parent. Each move is
// logged: "moved {old} to {new}" (info) or "moving {old} to {new}: {error}"
// (warn); a failure leaves the old folder for the next start.
void move_folders(const std::vector<FolderMove>& moves);

// The moves for this user's folders; run once per start when portable mode
// is off, before the settings folder is used.
void move_older_folders();

}  // namespace quarn_desktop::entry
