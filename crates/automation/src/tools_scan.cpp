// The scan tools: pictures of scanned pages cleaned in place, as one
// undoable step.
#include <string>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/scan_clean.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using Json = nlohmann::json;

Json one_based(const std::vector<std::size_t>& pages) {
  Json out = Json::array();
  for (auto p : pages) out.push_back(p + 1);
  return out;
}

Output page_enhance_scan(Automation& a, const Json& args) {
  std::vector<std::size_t> pages;
  if (json::Args(args).get("pages")) {
    auto given = a.pages(args);
    if (!given) return std::unexpected(given.error());
    pages = std::move(*given);
  }
  json::Args read(args);
  auto level = read.opt_int("level");
  if (!level) return std::unexpected(level.error());
  const std::int64_t lv = level->value_or(50);
  if (lv < 0 || lv > 100)
    return std::unexpected(ToolError::invalid("level must be between 0 and 100, not " + std::to_string(lv)));
  auto edges = read.opt_bool("edge_shadows");
  if (!edges) return std::unexpected(edges.error());
  auto specks = read.opt_bool("despeckle");
  if (!specks) return std::unexpected(specks.error());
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
  Json out = json::summary(*a.session.get(id));
  out["pages_cleaned"] = one_based(report->pages_cleaned);
  out["images"] = report->images;
  out["not_scanned"] = one_based(report->not_scanned);
  out["skipped"] = std::move(skipped);
  return one(std::move(out));
}

}  // namespace

void add_scan(Table& t) { t.emplace("page_enhance_scan", page_enhance_scan); }

}  // namespace quarn_automation::families
