#pragma once
// Pinned folders of the home screen: which paths may be pinned (at most
// eight), the listing of the newest PDFs of each, and the background scan
// that produces those listings on the "quarn-folders" thread.
//
// The UI thread owns PinnedFolders. A scan gets a copy of the pinned list
// and a shared slot; it fills the slot once and ends. The UI thread takes the
// result with `poll` without ever waiting for the scan.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/open/open_worker.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::home::folders_ui {

inline constexpr std::size_t kMaxFolders = 8;
// A folder's listing keeps this many of its newest PDFs.
inline constexpr std::size_t kMaxFiles = 100;
// A scan looks at no more entries than this per folder, so a huge folder
// costs a bounded time.
inline constexpr std::size_t kMaxEntries = 20000;
// The least time between two scans that were not asked for explicitly.
inline constexpr double kScanSpacing = 5.0;

using FileTime = std::chrono::system_clock::time_point;

struct FolderFile {
  std::string name;  // invalid UTF-8 replaced
  std::string path;  // invalid UTF-8 replaced
  std::uint64_t size = 0;
  std::optional<FileTime> modified;
  friend bool operator==(const FolderFile&, const FolderFile&) = default;
};

struct FolderListing {
  std::string folder;             // as pinned
  std::vector<FolderFile> files;  // newest first, at most kMaxFiles
  std::size_t total = 0;          // PDFs found, may exceed files.size()
  bool unavailable = false;       // the folder could not be read
  friend bool operator==(const FolderListing&, const FolderListing&) = default;
};

// Filled once by a scan; the mutex is held only to store and to take.
struct ScanSlot {
  std::mutex mutex;
  std::optional<std::vector<FolderListing>> listings;
};

struct PinnedFolders {
  std::vector<std::string> pinned;      // cleaned, distinct, at most kMaxFolders
  std::vector<FolderListing> listings;  // the latest scan, pinned order
  std::vector<std::string> expanded;    // folders that show all their listed files
  std::shared_ptr<ScanSlot> slot;       // while a scan runs
  std::optional<double> last_scan;      // frame time the last scan started
  bool force = false;                   // the next refresh scans at once
};

// The path as it may be pinned: trimmed, without trailing slashes (the root
// stays "/"), absolute; none for an empty, over-long (4096 characters) or
// relative path or one holding a NUL. Slashes alone separate folders: a
// backslash is part of a name.
std::optional<std::string> clean(std::string_view path);
// The last component of the path, or the whole path when it has none.
std::string folder_name(std::string_view path);
// The PDFs directly inside the folder (hidden names, folders and links
// left out), newest first; reads directory entries and metadata only.
FolderListing list(const std::string& folder);

// The location line under a folder's name: its parent folder relative to
// the home folder (components joined with " › ", "~" for the home folder
// itself, cloud-storage folders named by their provider), else the parent's
// full path.
std::string location_in(std::string_view folder, std::optional<std::string_view> home);
// The provider label of a cloud-storage folder name ("GoogleDrive-me" is
// "Google Drive · me").
std::string cloud_drive(std::string_view name);

// ---- The model's operations; toasts go through `toast` ----
using Toast = std::function<void(std::string)>;

// True when the folder is pinned afterwards (newly or already).
bool pin(PinnedFolders& folders, std::string_view path, const Toast& toast);
// Removes the folder from the pinned list, the listings and the expanded list.
void unpin(PinnedFolders& folders, std::string_view path);
// Adds the folder to the expanded list, or removes every entry of it.
void toggle_expanded(PinnedFolders& folders, std::string_view path);
// Takes the pinned list read from the preferences: old listings go and the
// next refresh scans at once.
void restored(PinnedFolders& folders, std::vector<std::string> pinned);
// Takes a finished scan's result, keeping only folders still pinned.
void poll(PinnedFolders& folders);
// The per-frame step: starts a scan unless one runs or one started less
// than kScanSpacing seconds ago (unless forced). `synchronous` scans on the
// calling thread; `gui` is asked to repaint when a threaded scan is done.
void refresh(PinnedFolders& folders, double now, bool synchronous, open::open_worker::ContextRef gui);

// What the folder section's clicks asked for, carried out after drawing.
struct SectionRequests {
  bool pin = false;                   // the folder picker
  std::optional<std::string> remove;  // a folder to unpin
  std::optional<std::string> toggle;  // a folder to expand or collapse
  std::optional<std::string> open;    // a listed file
};

// The home screen's folder section: heading, folders with their newest
// files; it only reads the folders and returns what was clicked.
SectionRequests section(weft_ui::tk::Ui& ui, const PinnedFolders& folders, const theme::Tokens& tokens);

}  // namespace quarn_desktop::home::folders_ui
