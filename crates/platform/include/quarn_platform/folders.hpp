#pragma once
// The user's base folders, as the desktop program asks for them. The program
// keeps two kinds of per-user data: settings that follow the user (the
// "roaming" folder) and bulky or machine-bound data such as recovery
// snapshots (the "local" folder). On Linux these come from the XDG base
// directory variables; LOCALAPPDATA, when set, names the local folder, so the
// same launch scripts work on every system.

#include <filesystem>
#include <optional>
#include <string>

namespace quarn_platform::folders {

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; none when
// neither can be formed.
std::optional<std::filesystem::path> roaming_data();

// $LOCALAPPDATA when set and not empty; else $XDG_DATA_HOME when absolute;
// else $HOME/.local/share; none when none of them can be formed.
std::optional<std::filesystem::path> local_data();

// $HOME when it is an absolute path; none otherwise.
std::optional<std::filesystem::path> home();

// The folder that holds the running program's executable; none when the
// system does not say where it is.
std::optional<std::filesystem::path> program_dir();

// Renames the folder `from` to `to`, refusing (EEXIST) when `to` exists in
// any form, so a folder that appeared meanwhile is never replaced. Returns 0
// or the errno of the failure.
int rename_folder_no_replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace quarn_platform::folders
