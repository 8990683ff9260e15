// The scan and camera tools: pictures of scanned pages cleaned in place,
// and a photographed page straightened, each as one undoable step.
#include <string>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/view_geometry.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/scan_clean.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using Json = nlohmann::json;

// Turns page indexes into the page numbers callers use: 0 and 3 become 1 and 4. No pages give an
// empty array, not null, because the value starts as an array.
Json one_based(const std::vector<std::size_t>& pages) {
  Json out = Json::array();
  for (auto p : pages) out.push_back(p + 1);
  return out;
}

// Checks the arguments, hands the work to the engine, and reports which pages were cleaned, which
// were not scans and which were skipped with a reason.
Output page_enhance_scan(Automation& a, const Json& args) {
  // Stays empty when the caller names no pages, and is passed on that way.
  std::vector<std::size_t> pages;
  if (json::Args(args).get("pages")) {
    auto given = a.pages(args);
    if (!given) return std::unexpected(given.error());
    pages = std::move(*given);
  }
  json::Args read(args);
  auto level = read.opt_int("level");
  if (!level) return std::unexpected(level.error());
  // Kept at full width until the range is checked, since the later cast to 8 bits would turn 300
  // into 44.
  const std::int64_t lv = level->value_or(50);
  if (lv < 0 || lv > 100)
    return std::unexpected(ToolError::invalid("level must be between 0 and 100, not " + std::to_string(lv)));
  auto edges = read.opt_bool("edge_shadows");
  if (!edges) return std::unexpected(edges.error());
  auto specks = read.opt_bool("despeckle");
  if (!specks) return std::unexpected(specks.error());
  // The level sets the defaults for the two switches, and an explicit value wins over them. Level
  // 0 turns both off, 50 turns on edge shadows only, and 60 or more turns on both.
  const quarn_engine::scan_clean::ScanCleanSettings settings{edges->value_or(lv != 0), specks->value_or(lv >= 60),
                                                             static_cast<std::uint8_t>(lv)};
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  auto report = quarn_engine::scan_clean::enhance_scanned_pages(a.session, id, std::move(pages), settings);
  if (!report) return std::unexpected(ToolError::failure(report.error().message()));
  Json skipped = Json::array();
  for (const auto& s : report->skipped)
    skipped.push_back(Json{{"pages", one_based(s.pages)}, {"name", s.name}, {"reason", s.reason}});
  // Fetched from the session again after the cleaning, so the summary describes the changed
  // document.
  Json out = json::summary(*a.session.get(id));
  out["pages_cleaned"] = one_based(report->pages_cleaned);
  out["images"] = report->images;
  out["not_scanned"] = one_based(report->not_scanned);
  out["skipped"] = std::move(skipped);
  return one(std::move(out));
}

// Straightens one page from four corners, given or detected. They are held in the page's user
// space for the engine and turned back into view coordinates for the reply.
Output page_enhance_camera(Automation& a, const Json& args) {
  auto page = a.page(args);
  if (!page) return std::unexpected(page.error());
  json::Args read(args);
  auto given = read.nums("corners", 8);
  if (!given) return std::unexpected(given.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto id = (*d)->id();
  // Must come before the next line, which indexes the pages without a check.
  if (*page >= (*d)->info().pages.size()) return std::unexpected(ToolError::failure("no such page"));
  const auto view = (*d)->info().pages[*page];
  quarn_engine::camera::Quad corners{};
  const bool detected = !*given;
  if (detected) {
    auto found = quarn_engine::camera::detect_camera_corners(a.session, id, *page);
    if (!found)
      return std::unexpected(ToolError::failure(
          "the document's edges could not be found on this page: pass `corners` [x1, y1, x2, y2, x3, y3, x4, y4]"));
    // Detected corners are used as they come, without the view conversion that the caller's
    // corners need.
    corners = *found;
  } else {
    // The eight numbers are read in pairs: for i = 1 entries 2 and 3 are x2 and y2.
    for (std::size_t i = 0; i < 4; ++i) {
      auto [ux, uy] = view.view_to_user(static_cast<float>((**given)[2 * i]), static_cast<float>((**given)[2 * i + 1]));
      corners[i] = {ux, uy};
    }
  }
  auto level = read.opt_int("level");
  if (!level) return std::unexpected(level.error());
  // The default here is 0, not 50 as in page_enhance_scan; the range check again protects the cast
  // to 8 bits.
  const std::int64_t lv = level->value_or(0);
  if (lv < 0 || lv > 100)
    return std::unexpected(ToolError::invalid("level must be between 0 and 100, not " + std::to_string(lv)));
  auto mode = read.opt_str("mode");
  if (!mode) return std::unexpected(mode.error());
  const std::string name(mode->value_or("colour"));
  auto look = quarn_engine::camera_clean::look_from_name(name);
  if (!look)
    return std::unexpected(
        ToolError::invalid("unknown mode " + quarn_platform::quote::quoted(name) + " (original, colour, greyscale, bw)"));
  if (auto done = quarn_engine::camera::enhance_camera_page_at(a.session, id, *page, corners, *look,
                                                               static_cast<std::uint8_t>(lv));
      !done)
    return std::unexpected(ToolError::failure(done.error().message()));
  // Uses the copy of the view taken before the edit, because the corners refer to the page as it
  // was then.
  Json shown = Json::array();
  for (const auto& c : corners) {
    const auto p = dispatch::view_point(view, c.x, c.y);
    shown.push_back(p[0]);
    shown.push_back(p[1]);
  }
  Json out = json::summary(*a.session.get(id));
  out["corners"] = std::move(shown);
  out["detected"] = detected;
  return one(std::move(out));
}

}  // namespace

// Makes the two local handlers reachable under their tool names.
void add_scan(Table& t) {
  t.emplace("page_enhance_scan", page_enhance_scan);
  t.emplace("page_enhance_camera", page_enhance_camera);
}

}  // namespace quarn_automation::families
