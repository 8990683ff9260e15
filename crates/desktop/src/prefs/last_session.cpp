/*
 * Converts two remembered lists to and from JSON: the files of the last session with the active
 * one, and the view settings kept per file. For a session, build() takes the snapshot and, after
 * reading it back, plan_reopen() picks what to open again. For views, remember() makes an entry,
 * keep() puts it at the front of the list and to_write() merges open and remembered views. Entries
 * are matched by the exact text of their path, so build() and remember() both pass paths through
 * absolute().
 */
#include "quarn_desktop/prefs/last_session.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <system_error>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_desktop::prefs::last_session {

using nlohmann::json;

namespace {
// A missing, negative, fractional or too large page becomes 0, so a bad page number doesn't cost
// the file its place in the session.
std::uint32_t page_of(const json& obj) {
  auto it = obj.find("page");
  if (it == obj.end()) return 0;
  auto n = prefs::read_integer(*it);
  if (!n || *n > UINT32_MAX) return 0;
  return static_cast<std::uint32_t>(*n);
}
}  // namespace

std::optional<SessionFile> LastSession::from_json(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto it = element.find("path");
  if (it == element.end() || !it->is_string() || it->get_ref<const std::string&>().empty()) return std::nullopt;
  return SessionFile{it->get<std::string>(), page_of(element)};
}

LastSession LastSession::read(const json& value) {
  LastSession s;
  if (!value.is_object()) return s;
  if (auto files = value.find("files"); files != value.end() && files->is_array()) {
    // Entries without a usable path are skipped without using up a place:
    // a session keeps up to its limit of real files however many broken
    // entries come before them. The walk is bounded by the parsed array.
    for (const auto& element : *files) {
      if (s.files.size() == kMaxFiles) break;
      if (auto f = from_json(element)) s.files.push_back(std::move(*f));
    }
  }
  // The active path is not checked against the list. If it names no listed file, plan_reopen()
  // simply marks none as active.
  if (auto active = value.find("active"); active != value.end() && active->is_string())
    s.active = active->get<std::string>();
  return s;
}

json LastSession::to_json() const {
  json files_json = json::array();
  for (const auto& f : files) files_json.push_back({{"path", f.path}, {"page", f.page}});
  // No active file is written as null, which read() passes over because it isn't a string.
  return {{"files", files_json}, {"active", active ? json(*active) : json(nullptr)}};
}

// Links are not resolved, so two names for one file stay different entries. If the system can't
// form an absolute path, the given text is returned.
std::string absolute(std::string_view path) {
  if (path.empty()) return {};
  std::error_code ec;
  const auto abs = std::filesystem::absolute(std::filesystem::path(path), ec);
  if (ec) return std::string(path);
  return quarn_platform::utf8::lossy(abs.native());
}

LastSession build(std::span<const Tab> tabs, std::optional<std::size_t> active_tab) {
  LastSession s;
  for (const auto& tab : tabs) {
    // Counts stored files, not tabs, so tabs without a path use up no place.
    if (s.files.size() == kMaxFiles) break;
    if (tab.path) s.files.push_back({absolute(*tab.path), tab.page});
  }
  // Looked up in the tabs, not in the stored files, so the active path is kept even when its tab
  // fell beyond the limit.
  if (active_tab && *active_tab < tabs.size() && tabs[*active_tab].path)
    s.active = absolute(*tabs[*active_tab].path);
  return s;
}

std::vector<ReopenItem> plan_reopen(const LastSession& stored, bool reopen, std::span<const std::string> skip,
                                    std::span<const std::string> open_paths) {
  std::vector<ReopenItem> out;
  if (!reopen) return out;
  auto contains = [](auto&& list, const std::string& p) { return std::find(list.begin(), list.end(), p) != list.end(); };
  for (const auto& f : stored.files) {
    if (contains(skip, f.path) || contains(open_paths, f.path)) continue;
    // When a path is stored twice, the first entry wins, with its page.
    if (std::any_of(out.begin(), out.end(), [&](const ReopenItem& i) { return i.path == f.path; })) continue;
    // status() follows links, so a link to a folder counts as a folder.
    std::error_code ec;
    const auto st = std::filesystem::status(f.path, ec);
    // A missing file is rejected whether status() reports it as an error or as a status of not
    // found.
    if (ec || !std::filesystem::exists(st) || std::filesystem::is_directory(st)) continue;
    out.push_back({f.path, f.page, stored.active && *stored.active == f.path});
  }
  return out;
}

}  // namespace quarn_desktop::prefs::last_session

namespace quarn_desktop::prefs::last_view {

using nlohmann::json;

// Path, zoom and display must be present and valid, or the entry is refused. Zoom and display are
// parsed only as a test and kept as text, while a bad page or cover falls back to 0 or false.
std::optional<LastView> LastView::from_json(const json& element) {
  if (!element.is_object()) return std::nullopt;
  auto path = element.find("path");
  auto zoom = element.find("zoom");
  auto display = element.find("display");
  if (path == element.end() || !path->is_string() || path->get_ref<const std::string&>().empty()) return std::nullopt;
  if (zoom == element.end() || !zoom->is_string() || !prefs::parse_zoom(zoom->get_ref<const std::string&>()))
    return std::nullopt;
  if (display == element.end() || !display->is_string() ||
      !prefs::parse_display_token(display->get_ref<const std::string&>()))
    return std::nullopt;
  LastView v{path->get<std::string>(), zoom->get<std::string>(), display->get<std::string>(), 0, false};
  if (auto page = element.find("page"); page != element.end())
    if (auto n = prefs::read_integer(*page); n && *n <= UINT32_MAX) v.page = static_cast<std::uint32_t>(*n);
  if (auto cover = element.find("cover"); cover != element.end() && cover->is_boolean()) v.cover = cover->get<bool>();
  return v;
}

json LastView::to_json() const {
  return {{"path", path}, {"page", page}, {"zoom", zoom}, {"display", display}, {"cover", cover}};
}

std::vector<LastView> read(const json& value) {
  std::vector<LastView> out;
  if (!value.is_array()) return out;
  // Here the limit counts raw entries, so unlike in a session a broken one does use up a place.
  const std::size_t n = std::min(value.size(), kMaxViews);
  for (std::size_t i = 0; i < n; ++i)
    if (auto v = LastView::from_json(value[i])) out.push_back(std::move(*v));
  return out;
}

std::string zoom_text(const prefs::Zoom& zoom) {
  switch (zoom.fit) {
    case prefs::Zoom::Fit::Page:
      return "fit-page";
    case prefs::Zoom::Fit::Width:
      return "fit-width";
    case prefs::Zoom::Fit::Custom:
      break;
  }
  // Writes the shortest digits that read back as the same float, without regard to locale: a
  // factor of 1.25 becomes "125%". That form fits easily in 64 characters, so the result's error
  // code isn't tested.
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, zoom.factor * 100.0f);
  return std::string(buf, r.ptr) + "%";
}

LastView remember(std::string_view path, const ViewSettings& settings) {
  return LastView{last_session::absolute(path), zoom_text(settings.zoom),
                  std::string(prefs::display_token(settings.display)), settings.page, settings.cover};
}

// Erasing the old entry first keeps paths unique, and inserting at the front makes the cut at the
// end drop the views stored longest ago.
void keep(std::vector<LastView>& views, LastView view) {
  std::erase_if(views, [&](const LastView& v) { return v.path == view.path; });
  views.insert(views.begin(), std::move(view));
  if (views.size() > kMaxViews) views.resize(kMaxViews);
}

// Open views go first, so they win over a remembered view of the same path and the cut removes
// remembered ones before them.
std::vector<LastView> to_write(std::span<const LastView> open_views, std::span<const LastView> remembered) {
  std::vector<LastView> out(open_views.begin(), open_views.end());
  for (const auto& v : remembered)
    if (std::none_of(out.begin(), out.end(), [&](const LastView& o) { return o.path == v.path; })) out.push_back(v);
  if (out.size() > kMaxViews) out.resize(kMaxViews);
  return out;
}

}  // namespace quarn_desktop::prefs::last_view
