// The pinned-folder model and its scan.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <span>
#include <system_error>
#include <thread>

#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/thread.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::home::folders_ui {

namespace {

// Turns typed or pasted paths into pinned folders and lists the PDFs that lie directly inside each
// one. pin() stores a path in the form clean() gives it, and the other functions find a folder
// again by comparing that text. refresh() starts a scan only while no slot is pending; the scan
// fills the slot, and poll() later moves the result into the model. The slot's mutex guards the
// listings handed between the threads, so the worker never touches the model itself. Pinning sets
// `force`, which lets the next free refresh() skip the spacing.
constexpr std::size_t kMaxPathChars = 4096;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

// Counts code points rather than bytes by skipping UTF-8 continuation bytes (10xxxxxx): "é" is the
// two bytes C3 A9 and counts as one.
std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Looks only at what follows the last dot, so "report.final.pdf" is tested as "pdf" and a name
// without a dot fails.
bool has_pdf_extension(std::string_view name) {
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view ext = name.substr(dot + 1);
  return quarn_platform::ascii::equal_fold(ext, "pdf");
}

// Empty parts are dropped, so "/home//u/" gives "home" and "u". The views point into `path`, which
// must outlive the result.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    if (j > i) out.push_back(path.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

std::string join(std::span<const std::string_view> parts, std::string_view sep) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += sep;
    out += quarn_platform::utf8::lossy(parts[i]);
  }
  return out;
}

// Newer first; files without a time after those with one; ties by name.
bool newer_first(const FolderFile& a, const FolderFile& b) {
  // Past this line either both files have a time or neither has, so testing `a.modified` alone is
  // enough before both are dereferenced.
  if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
  if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
  return a.name < b.name;
}

// The folders are read before the lock is taken, so a poll() on the UI thread never waits for the
// disk. The listings appear in the slot all at once, not folder by folder.
void scan(const std::vector<std::string>& folders, ScanSlot& slot) {
  std::vector<FolderListing> listings;
  listings.reserve(folders.size());
  for (const auto& folder : folders) listings.push_back(list(folder));
  std::lock_guard lock(slot.mutex);
  slot.listings = std::move(listings);
}

}  // namespace

// Gives the one spelling under which a folder is stored, or nothing when the path is empty, too
// long or not absolute. "  /srv/scans//  " becomes "/srv/scans"; "~/scans" is refused, as no
// expansion takes place.
std::optional<std::string> clean(std::string_view path) {
  std::string_view s = trim(path);
  if (s.empty()) return std::nullopt;
  // An embedded NUL has to be refused because opendir() takes a C string and would stop at it,
  // opening a different folder.
  if (char_count(s) > kMaxPathChars || s.find('\0') != std::string_view::npos) return std::nullopt;
  // Trailing separators of either kind go, as typed or pasted paths carry
  // them; a path whose last other character is ':' (a drive root elsewhere)
  // keeps them, and the root keeps its one slash.
  std::string_view bare = s;
  while (bare.size() > 1 && (bare.back() == '/' || bare.back() == '\\')) bare.remove_suffix(1);
  if (bare.back() != ':') s = bare;
  if (s.front() != '/') return std::nullopt;
  return std::string(s);
}

// "/srv/scans/" gives "scans". For "/" nothing follows the slash, so the whole path serves as the
// name.
std::string folder_name(std::string_view path) {
  std::string_view s = path;
  while (s.size() > 1 && s.back() == '/') s.remove_suffix(1);
  std::size_t slash = s.rfind('/');
  std::string_view last = slash == std::string_view::npos ? s : s.substr(slash + 1);
  if (last.empty()) last = path;
  return quarn_platform::utf8::lossy(last);
}

// Reads one folder without descending into subfolders. A folder that cannot be opened comes back
// marked `unavailable` with no files, which the section shows differently from an empty one.
FolderListing list(const std::string& folder) {
  FolderListing out;
  out.folder = folder;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) {
    out.unavailable = true;
    return out;
  }
  // The descriptor belongs to `dir` and is closed by closedir(); it must not be closed separately.
  const int fd = ::dirfd(dir);
  std::string base = folder;
  if (base.empty() || base.back() != '/') base += '/';
  std::size_t seen = 0;
  while (seen < kMaxEntries) {
    // readdir() returns null both at the end and on failure, and leaves errno alone at the end.
    // Without this reset an older error would make the end look like a failed entry.
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) {
      if (errno == 0) break;  // the end
      // An entry that cannot be read is passed over; it counts towards the
      // walk's entries, so a folder that keeps failing still ends the walk.
      ++seen;
      continue;
    }
    std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    // Entries of every kind count here, not just PDFs, so the limit bounds the work done in a huge
    // folder.
    ++seen;
    if (name.front() == '.' || !has_pdf_extension(name)) continue;
    // A shortcut that spares a stat call. Some file systems report DT_UNKNOWN, so the S_ISREG test
    // below remains the one that decides.
    if (entry->d_type == DT_DIR || entry->d_type == DT_LNK) continue;
    struct stat st {};
    if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (!S_ISREG(st.st_mode)) continue;  // folders, links, devices and pipes are no documents
    FolderFile file;
    file.name = quarn_platform::utf8::lossy(name);
    file.path = quarn_platform::utf8::lossy(base) + file.name;
    file.size = static_cast<std::uint64_t>(st.st_size);
    file.modified = FileTime(std::chrono::duration_cast<FileTime::duration>(
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
    out.files.push_back(std::move(file));
  }
  ::closedir(dir);
  std::stable_sort(out.files.begin(), out.files.end(), newer_first);
  // Taken before the cut, so the section can tell how many PDFs were found beyond those kept.
  // Sorting has to come first too, or the cut would drop files in directory order instead of the
  // oldest.
  out.total = out.files.size();
  if (out.files.size() > kMaxFiles) out.files.resize(kMaxFiles);
  return out;
}

// Describes where a folder lies by its parent, leaving out its own name. With home "/home/u",
// "/home/u/Docs/Work/Scans" gives "Docs › Work", "/home/u/Docs" gives "~", and "/srv/scans" gives
// "/srv".
std::string location_in(std::string_view folder, std::optional<std::string_view> home) {
  std::string_view f = folder;
  while (f.size() > 1 && f.back() == '/') f.remove_suffix(1);
  std::string_view parent = f;
  if (std::size_t slash = f.rfind('/'); slash != std::string_view::npos)
    parent = slash == 0 ? f.substr(0, 1) : f.substr(0, slash);

  std::vector<std::string_view> rel;
  bool inside = false;
  if (home) {
    std::vector<std::string_view> h = components(*home);
    std::vector<std::string_view> p = components(parent);
    // Whole components are compared, so "/home/user2" does not pass as lying inside "/home/u" as
    // it would by text prefix. The size test keeps std::equal from reading past the end of `p`.
    if (!home->empty() && home->front() == '/' && p.size() >= h.size() &&
        std::equal(h.begin(), h.end(), p.begin())) {
      inside = true;
      rel.assign(p.begin() + static_cast<std::ptrdiff_t>(h.size()), p.end());
    }
  }
  if (!inside) return quarn_platform::utf8::lossy(parent);
  if (rel.empty()) return "~";

  const std::string_view sep = " \u203A ";
  std::optional<std::string> cloud;
  std::span<const std::string_view> rest = rel;
  if (rel.size() >= 3 && rel[0] == "Library" && rel[1] == "CloudStorage") {
    cloud = cloud_drive(rel[2]);
    rest = rest.subspan(3);
  } else if (rel.size() >= 3 && rel[0] == "Library" && rel[1] == "Mobile Documents" &&
             rel[2] == "com~apple~CloudDocs") {
    cloud = "iCloud Drive";
    rest = rest.subspan(3);
  }
  if (!cloud) return join(rest, sep);
  if (rest.empty()) return *cloud;
  return *cloud + std::string(sep) + join(rest, sep);
}

// Splits the name at its first dash into provider and account: "GoogleDrive-work" gives "Google
// Drive · work", "OneDrive-SharedLibraries-Team" gives "SharePoint · Team", and a name without a
// dash gives the provider alone.
std::string cloud_drive(std::string_view name) {
  std::string_view provider = name;
  std::string_view account;
  if (std::size_t dash = name.find('-'); dash != std::string_view::npos) {
    provider = name.substr(0, dash);
    account = name.substr(dash + 1);
  }
  std::string label = quarn_platform::utf8::lossy(provider);
  constexpr std::string_view kShared = "SharedLibraries-";
  if (provider == "GoogleDrive") {
    label = "Google Drive";
  } else if (provider == "OneDrive" && account.starts_with(kShared)) {
    label = "SharePoint";
    account.remove_prefix(kShared.size());
  }
  if (std::size_t dash = account.find('-'); dash != std::string_view::npos) account = account.substr(0, dash);
  std::u32string chars = quarn_platform::utf8::decode_lossy(account);
  std::string acc;
  if (chars.size() > 32) {
    std::size_t cut = 0;
    // Steps over 31 characters to find a byte offset, so the cut never splits a character. With
    // the ellipsis the result is 32 long, the same length that is still shown whole.
    for (std::size_t i = 0; i < 31; ++i) quarn_platform::utf8::next_lossy(account, cut);
    acc = quarn_platform::utf8::lossy(account.substr(0, cut)) + "\u2026";
  } else {
    acc = quarn_platform::utf8::lossy(account);
  }
  if (acc.empty()) return label;
  return label + " \u00B7 " + acc;
}

// Returns true when the folder is pinned afterwards, including when it already was. Each outcome
// shows its own toast.
bool pin(PinnedFolders& folders, std::string_view path, const Toast& toast) {
  std::optional<std::string> c = clean(path);
  if (!c) {
    toast(i18n::t("Choose a folder on this computer to pin"));
    return false;
  }
  std::string name = folder_name(*c);
  // Tested before the limit, so pinning a folder again in a full list reports it as already
  // pinned.
  if (std::ranges::find(folders.pinned, *c) != folders.pinned.end()) {
    toast(i18n::fmt(i18n::t("{folder} is already pinned to Home"), {{"folder", name}}));
    return true;
  }
  if (folders.pinned.size() >= kMaxFolders) {
    toast(i18n::fmt(i18n::t("You can pin up to {n} folders. Unpin one first."),
                    {{"n", std::to_string(kMaxFolders)}}));
    return false;
  }
  folders.pinned.push_back(std::move(*c));
  folders.force = true;
  toast(i18n::fmt(i18n::t("Pinned {folder} to Home"), {{"folder", name}}));
  return true;
}

void unpin(PinnedFolders& folders, std::string_view path) {
  std::erase(folders.pinned, path);
  std::erase_if(folders.listings, [&](const FolderListing& l) { return l.folder == path; });
  std::erase(folders.expanded, path);
}

void toggle_expanded(PinnedFolders& folders, std::string_view path) {
  if (std::erase(folders.expanded, path) == 0) folders.expanded.emplace_back(path);
}

// Replaces the pinned list from outside. Old listings go, and expansion survives only for folders
// that are still pinned.
void restored(PinnedFolders& folders, std::vector<std::string> pinned) {
  folders.pinned = std::move(pinned);
  folders.listings.clear();
  std::erase_if(folders.expanded, [&](const std::string& e) {
    return std::ranges::find(folders.pinned, e) == folders.pinned.end();
  });
  folders.force = true;
}

void poll(PinnedFolders& folders) {
  if (!folders.slot) return;
  std::optional<std::vector<FolderListing>> got;
  {
    std::lock_guard lock(folders.slot->mutex);
    got = std::exchange(folders.slot->listings, std::nullopt);
  }
  if (got) {
    // Done after the lock's scope has closed: this may drop the last reference and destroy the
    // mutex, which must not be locked then.
    folders.slot.reset();
    // The user may have unpinned a folder while it was being scanned.
    std::erase_if(*got, [&](const FolderListing& l) {
      return std::ranges::find(folders.pinned, l.folder) == folders.pinned.end();
    });
    folders.listings = std::move(*got);
  } else if (folders.slot.use_count() == 1) {
    // The scan ended without a result: let a later refresh start another.
    folders.slot.reset();
  }
}

// Collects a finished scan first, then starts another if one is due. `now` must come from the same
// clock on each call, as it is compared with the stored `last_scan`.
void refresh(PinnedFolders& folders, double now, bool synchronous, open::open_worker::ContextRef gui) {
  poll(folders);
  // `force` is left set here, so a folder pinned during a scan gets its own scan once the running
  // one has been collected.
  if (folders.slot) return;
  if (folders.pinned.empty()) {
    folders.listings.clear();
    return;
  }
  // A clock that went backwards does not hold the scan back.
  if (!folders.force && folders.last_scan && *folders.last_scan <= now &&
      now < *folders.last_scan + kScanSpacing)
    return;
  folders.force = false;
  folders.last_scan = now;
  auto slot = std::make_shared<ScanSlot>();
  if (synchronous) {
    scan(folders.pinned, *slot);
  } else {
    try {
      // The worker gets its own copy of the paths, since the model may change meanwhile, and
      // shares the slot, which therefore outlives whichever side lets go first.
      std::thread([copy = folders.pinned, slot, gui = std::move(gui)] {
        quarn_platform::thread::set_current_name("quarn-folders");
        try {
          scan(copy, *slot);
        } catch (const std::exception&) {
          return;  // no result: the UI thread notices the slot was given up
        }
        // Asked for only after the listings are in the slot, so that the frame it causes can
        // collect them.
        if (gui) gui->request_repaint();
      }).detach();
    } catch (const std::system_error&) {
      return;  // the next attempt comes after the spacing
    }
  }
  folders.slot = std::move(slot);
  // Delivers a synchronous scan within this same call; for a threaded one it usually finds nothing
  // yet.
  poll(folders);
}

}  // namespace quarn_desktop::home::folders_ui
