// The scanned-table tool: the ruled tables of chosen pages of an open
// document written to XLSX and/or ODS workbooks, with a page-by-page report.
// The document is only read.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/call_control.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_automation/table_report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_automation {

// Turns the engine's export report into the JSON the tool answers with. Every list starts as an
// empty array, so a report with no merged groups or unknown words still shows [] rather than null.
// The output path is not part of it; ocr_export_tables adds that afterwards.
nlohmann::json table_report(const quarn_engine::ocr::tables::TableExportReport& r) {
  using Json = nlohmann::json;
  // One array per list in the report, each filled by its own loop below and then moved into the
  // result, so none may be used after the return expression is built.
  Json files = Json::array(), pages = Json::array(), merged = Json::array(), unknown = Json::array(),
       fixed = Json::array();
  for (const auto& f : r.files) files.push_back(families::path_text(f));
  for (const auto& p : r.page_reports)
    pages.push_back(Json{{"cols", p.cols},
                         {"page", p.page},
                         {"rows", p.rows},
                         {"skipped", p.skipped ? Json(*p.skipped) : Json(nullptr)},
                         {"source", p.source},
                         {"tables", p.tables},
                         {"words", p.words}});
  for (const auto& g : r.merged) merged.push_back(Json{{"headers", g.headers}, {"rows", g.rows}, {"sheets", g.sheets}});
  for (const auto& w : r.unknown_words) unknown.push_back(Json{{"times", w.times}, {"word", w.word}});
  for (const auto& f : r.fixed_words) fixed.push_back(Json{{"from", f.from}, {"times", f.times}, {"to", f.to}});
  return Json{{"files", std::move(files)},
              {"fixed_words", std::move(fixed)},
              {"merged", std::move(merged)},
              {"pages", std::move(pages)},
              {"sheets", r.sheets},
              {"tables", r.tables()},
              {"uncertain_cells", r.uncertain_cells},
              {"unknown_words", std::move(unknown)},
              {"words", r.words}};
}

}  // namespace quarn_automation

namespace quarn_automation::families {

namespace {

using error::ToolError;
using Json = nlohmann::json;
using quarn_engine::ocr::tables::TableExportReport;
using quarn_engine::ocr::tables::TableExportSettings;
using quarn_engine::ocr::tables::TableFormat;
// Either the value read from the arguments or the ToolError that the handler passes on unchanged.
template <typename T>
using Read = std::expected<T, ToolError>;

// An absent format means both workbooks. A value that is not a string is refused before parsing,
// so the two mistakes get different messages.
Read<TableFormat> read_format(const json::Args& in) {
  const Json* v = in.get("format");
  if (!v) return TableFormat::Both;
  if (!v->is_string()) return std::unexpected(ToolError::invalid("format must be a string"));
  if (auto f = quarn_engine::ocr::tables::parse_table_format(v->get<std::string>())) return *f;
  // The value as compared: trimmed of any white space and in lower case.
  std::string shown(quarn_platform::utf8::trim_white_space(v->get_ref<const std::string&>()));
  std::transform(shown.begin(), shown.end(), shown.begin(), quarn_platform::ascii::fold);
  // Dumping the value as JSON puts it in quotes and escapes it, so " PDF " is reported as "pdf"
  // and an empty value still shows as "".
  return std::unexpected(
      ToolError::invalid(fmt::format("format must be xlsx, ods or both, not {}", Json(shown).dump())));
}

// Reads the rectangles to treat as stamps. No argument gives an empty list, while a single wrong
// entry refuses the whole call instead of being dropped.
Read<std::vector<std::array<float, 4>>> read_stamp_zones(const json::Args& in) {
  std::vector<std::array<float, 4>> zones;
  const Json* v = in.get("stamp_zones");
  if (!v) return zones;
  if (!v->is_array()) return std::unexpected(ToolError::invalid("stamp_zones must be a list of [x0, y0, x1, y1]"));
  const auto bad = ToolError::invalid("every stamp_zones entry needs x0,y0,x1,y1 with x1 > x0 and y1 > y0");
  for (const auto& entry : *v) {
    if (!entry.is_array()) return std::unexpected(bad);
    std::vector<double> numbers;
    // Only numbers are collected, so [0, 0, "10", 20] leaves three of them and fails the count
    // below.
    for (const auto& e : entry)
      if (e.is_number()) numbers.push_back(e.get<double>());
    // The corners must be strictly ordered: [10, 20, 10, 40] has no width and is refused. Writing
    // the test as a negated less-than also refuses NaN, which compares false with everything.
    if (numbers.size() != 4 || !(numbers[0] < numbers[2]) || !(numbers[1] < numbers[3])) return std::unexpected(bad);
    zones.push_back({static_cast<float>(numbers[0]), static_cast<float>(numbers[1]), static_cast<float>(numbers[2]),
                     static_cast<float>(numbers[3])});
  }
  return zones;
}

// Reads and checks the arguments one after another, so the first wrong one in this order is
// reported, and starts the export only when all of them are good.
dispatch::Output ocr_export_tables(Automation& a, const Json& args) {
  auto ocr = ocr_settings(args);
  if (!ocr) return std::unexpected(ocr.error());
  json::Args in(args);
  // Checked before the page reader runs, so that leaving the argument out is an error of its own
  // and never a silent choice of pages.
  if (!in.get("pages")) return std::unexpected(ToolError::invalid("missing argument pages"));
  auto pages = a.pages(args);
  if (!pages) return std::unexpected(pages.error());
  auto format = read_format(in);
  if (!format) return std::unexpected(format.error());
  auto ignore_stamp = in.opt_bool("ignore_stamp");
  if (!ignore_stamp) return std::unexpected(ignore_stamp.error());
  auto zones = read_stamp_zones(in);
  if (!zones) return std::unexpected(zones.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The export takes the session and this id, not the document pointer.
  const auto id = (*d)->id();
  auto out_text = in.str("out");
  if (!out_text) return std::unexpected(out_text.error());
  auto out = a.resolve_for(*out_text, true, true);
  if (!out) return std::unexpected(out.error());
  // Nothing is written when any workbook of the call is already there.
  for (const char* ext : {"xlsx", "ods"}) {
    // Skips the extension the chosen format will not produce; with Both, neither is skipped.
    if ((*format == TableFormat::Xlsx && std::string_view(ext) == "ods") ||
        (*format == TableFormat::Ods && std::string_view(ext) == "xlsx"))
      continue;
    // Works on a copy, because each round sets its own extension: "scan.xlsx" with Both is probed
    // as scan.xlsx and scan.ods.
    auto path = *out;
    path.replace_extension(ext);
    std::error_code probe;
    // symlink_status does not follow links, so a link whose target is gone still counts as taken.
    // A probe that fails has a type other than not_found and stops the call too.
    if (std::filesystem::symlink_status(path, probe).type() != std::filesystem::file_type::not_found)
      return std::unexpected(ToolError::failure(
          fmt::format("{} already exists (move it away or choose another out name)", path_text(path))));
  }
  TableExportSettings settings;
  settings.ocr = std::move(*ocr);
  settings.stamp_zones = std::move(*zones);
  settings.ignore_stamp = ignore_stamp->value_or(false);
  settings.format = *format;
  // Pairs each argument name with the setting it fills; all four are off when absent.
  for (const auto& [key, field] : {std::pair{"merge_similar", &settings.merge_similar},
                                   std::pair{"join_tables", &settings.join_tables},
                                   std::pair{"careful_ocr", &settings.careful_ocr},
                                   std::pair{"highlight_uncertain", &settings.highlight_uncertain}}) {
    auto v = in.opt_bool(key);
    if (!v) return std::unexpected(v.error());
    *field = v->value_or(false);
  }
  auto below = in.opt_num("highlight_below");
  if (!below) return std::unexpected(below.error());
  // Absent means 60, and values outside 50 to 90 are pulled to the nearer end instead of refused:
  // 30 becomes 50 and 95 becomes 90.
  settings.highlight_below = std::clamp(static_cast<float>(below->value_or(60.0)), 50.0f, 90.0f);
  auto dictionary = in.opt_bool("use_dictionary");
  if (!dictionary) return std::unexpected(dictionary.error());
  // On unless the caller says false, which is why it is not in the loop above with the switches
  // that default to off.
  settings.use_dictionary = dictionary->value_or(true);
  auto folder = in.opt_str("user_dictionary_dir");
  if (!folder) return std::unexpected(folder.error());
  if (*folder) {
    auto resolved = a.resolve_for(**folder, false, true);
    if (!resolved) return std::unexpected(resolved.error());
    settings.user_dictionary_dir = std::move(*resolved);
  }
  // Hands the running call's stop signal to the export, so that a long recognition can be ended
  // midway.
  settings.stop = call_control::current();
  auto report = quarn_engine::ocr::tables::export_tables(a.session, id, *pages, settings, *out);
  // Told to stop: the export writes no workbook and the call says it stopped.
  if (call_control::stopped()) return std::unexpected(ToolError::failure(std::string(quarn_engine::ocr::kStopped)));
  // Looked at only after the stop check, so a stopped export is reported as stopped and not with
  // whatever error the interruption left.
  if (!report) return std::unexpected(ToolError::failure(report.error()));
  Json result = table_report(*report);
  // The resolved path as the caller named it; the workbooks themselves are listed under "files".
  result["out"] = path_text(*out);
  return one(std::move(result));
}

}  // namespace

void add_ocr_tables(Table& t) { t.insert({"ocr_export_tables", ocr_export_tables}); }

}  // namespace quarn_automation::families
