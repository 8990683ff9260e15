#pragma once
// The last session (the files open at the last save, with their pages and
// the active one) and the remembered view of each file. Both are stored in
// the preferences record; paths are kept in absolute form.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_desktop/prefs/values.hpp"

namespace quarn_desktop::prefs::last_session {

inline constexpr std::size_t kMaxFiles = 64;

struct SessionFile {
  std::string path;
  std::uint32_t page = 0;
  bool operator==(const SessionFile&) const = default;
};

struct LastSession {
  std::vector<SessionFile> files;
  std::optional<std::string> active;
  bool operator==(const LastSession&) const = default;

  // One element of "files": an object with a non-empty "path" string; a
  // "page" that is not a non-negative integer reads as 0.
  static std::optional<SessionFile> from_json(const nlohmann::json& element);
  // The value of "last_session": anything but an object is an empty
  // session; only the first 64 elements of "files" are looked at.
  static LastSession read(const nlohmann::json& value);
  nlohmann::json to_json() const;
};

// The path in absolute form without touching the file system; an empty text
// stays empty, and a path that cannot be made absolute stays as it is.
std::string absolute(std::string_view path);

// What the session is built from: one entry per tab, in tab order.
struct Tab {
  std::optional<std::string> path;  // none for a document never saved
  std::uint32_t page = 0;
};

// The session of the open tabs: files with a path, at most 64, and the
// active tab's path when it has one.
LastSession build(std::span<const Tab> tabs, std::optional<std::size_t> active_tab);

// One file of the stored session that reopening should open.
struct ReopenItem {
  std::string path;
  std::uint32_t page = 0;  // to be clamped to the document's last page by the caller
  bool active = false;     // the tab it opens becomes the active one
};

// Which stored files to reopen, in order: files named in `skip` (the command
// line's and the recovery offer's absolute paths), files already shown by a
// tab (`open_paths`, absolute), repeats, and paths that are missing or name a
// folder (or a link to one) are left out. Nothing when `reopen` is off.
std::vector<ReopenItem> plan_reopen(const LastSession& stored, bool reopen, std::span<const std::string> skip,
                                    std::span<const std::string> open_paths);

}  // namespace quarn_desktop::prefs::last_session

namespace quarn_desktop::prefs::last_view {

inline constexpr std::size_t kMaxViews = 100;

struct LastView {
  std::string path;
  std::string zoom;     // "fit-width", "fit-page" or a percentage with "%"
  std::string display;  // "single", "continuous", "two-page" or "two-up"
  std::uint32_t page = 0;
  bool cover = false;
  bool operator==(const LastView&) const = default;

  // One element of "last_views": a non-empty "path", a "zoom" and a
  // "display" that read; "page" a non-negative integer (else 0), "cover" a
  // boolean (else false).
  static std::optional<LastView> from_json(const nlohmann::json& element);
  nlohmann::json to_json() const;
};

// The value of "last_views": only the first 100 elements are looked at;
// those that do not read are dropped.
std::vector<LastView> read(const nlohmann::json& value);

// A view's settings as the tab holds them (its normal settings, when a
// temporary layout has put them aside).
struct ViewSettings {
  prefs::Zoom zoom;
  prefs::Display display;
  bool cover = false;
  std::uint32_t page = 0;
};
// The view to remember for a document at `path` (made absolute here).
LastView remember(std::string_view path, const ViewSettings& settings);
// The zoom text: "fit-page", "fit-width", or factor x 100 in its shortest
// single-precision form followed by "%".
std::string zoom_text(const prefs::Zoom& zoom);

// A closed tab's view goes to the front, replacing any view of the same path;
// the list is cut to 100.
void keep(std::vector<LastView>& views, LastView view);
// What is written: the open tabs' views in tab order, then the remembered
// views of other paths in their order, cut to 100.
std::vector<LastView> to_write(std::span<const LastView> open_views, std::span<const LastView> remembered);

}  // namespace quarn_desktop::prefs::last_view
