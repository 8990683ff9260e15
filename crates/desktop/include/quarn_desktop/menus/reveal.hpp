#pragma once
// Showing a document's file in the desktop's file manager: the file
// manager's ShowItems call over the session bus (through gdbus) with the
// file's address, and where no file manager answers it, the containing
// folder handed to xdg-open. Programs are started with argument lists,
// never through a shell, and the caller's thread never waits for them:
// reveal runs on a worker and its failure arrives as a message to poll.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_platform/channel.hpp"
#include "quarn_platform/process.hpp"

namespace quarn_desktop::menus::tab_context {

// The file's address: "file://" and the absolute path, every byte outside
// the unreserved characters and "/" percent-encoded.
std::string file_uri(const std::filesystem::path& absolute);
// The command lines tried in turn: the bus call showing the file selected
// (or, with no file, showing a folder), then the folder handed to xdg-open.
std::vector<std::string> show_items_argv(const std::filesystem::path& absolute);
std::vector<std::string> show_folder_argv(const std::filesystem::path& folder);
std::vector<std::string> open_folder_argv(const std::filesystem::path& folder);

// Reveals `path` with `runner`, waiting for each program: the bus call
// first, the file's folder opener when the call fails. An empty path
// selects nothing and opens the file manager at the home folder. The
// translated failure message ("Could not reveal the file in the system file
// manager") when neither program worked, the path is relative or names no
// file, or an empty path finds no home folder.
std::expected<void, std::string> reveal_via(std::string_view path, quarn_platform::process::Runner& runner);

// reveal_via with the real programs on a worker thread; the receiver gets
// one message: success or the failure to show.
quarn_platform::channel::Receiver<std::expected<void, std::string>> reveal(std::string path);

}  // namespace quarn_desktop::menus::tab_context
