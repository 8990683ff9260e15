// The PDF/A tools: the rules a document breaks at PDF/A-2b or 3b with what
// it declares, and Save as PDF/A as one undoable edit; and the print
// readiness report, which includes the PDF/A-2b result.
#include <array>
#include <cmath>
#include <string>

#include "families.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/printcheck.hpp"
#include "quarn_preflight/level.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_automation::families {

namespace {

using dispatch::Output;
using error::ToolError;
using Json = nlohmann::json;

// The level a call asks for: "2b" when none is given.
std::expected<quarn_preflight::Level, ToolError> pdfa_level(const Json& args) {
  // find returns end() both for a missing key and for arguments that aren't an object, so those
  // cases and an explicit null all take the default level.
  auto it = args.find("level");
  if (it == args.end() || it->is_null()) return quarn_preflight::Level::A2b;
  if (!it->is_string()) return std::unexpected(ToolError::invalid("level must be a string"));
  const auto text = it->get<std::string>();
  auto level = quarn_preflight::level_from_id(text);
  if (!level) return std::unexpected(ToolError::invalid("unknown PDF/A level " + quote_name(text) + " (2b or 3b)"));
  return *level;
}

// What is not declared is written as null rather than left out, so the same keys are present for
// every document.
Json declared_json(const quarn_preflight::Declared& d) {
  Json pdfa = nullptr;
  if (d.pdfa) {
    // The conformance letter is lowered to give the usual spelling: part 2 with conformance "B"
    // becomes "PDF/A-2b".
    pdfa = "PDF/A-" + std::to_string(d.pdfa->part) + quarn_platform::ascii::lower(d.pdfa->conformance);
  }
  return Json{{"output_intents", d.output_intents},
              {"pdfa", std::move(pdfa)},
              {"pdfua", d.pdfua ? Json(*d.pdfua) : Json(nullptr)}};
}

// Changes nothing in the document. pdfa_convert calls it as its last step too, so its result shape
// is shared by both tools.
Output pdfa_verify(Automation& a, const Json& args) {
  auto level = pdfa_level(args);
  if (!level) return std::unexpected(level.error());
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const quarn_engine::document::Document& doc = **d;
  // Without the object layer nothing can be checked, and no findings must
  // not read as compliance.
  if (!doc.has_object_layer()) return std::unexpected(ToolError::failure("the document can't be read for checking"));
  Json issues = Json::array();
  for (const auto& issue : doc.pdfa_verify(*level)) {
    // The engine's page index counts from zero, so index 0 is reported as page 1. An issue that
    // belongs to no page has a null page.
    issues.push_back(Json{{"clause", std::string(issue.clause)},
                          {"fixable", issue.fixable},
                          {"message", issue.message},
                          {"page", issue.page ? Json(*issue.page + 1) : Json(nullptr)}});
  }
  // Taken before issues is moved into the result; an array already moved from would look empty and
  // read as compliant.
  const bool compliant = issues.empty();
  return one(Json{{"compliant", compliant},
                  {"declared", declared_json(doc.standards())},
                  {"issues", std::move(issues)},
                  {"level", quarn_preflight::name(*level)}});
}

// The edit's own result is dropped, and the answer is a fresh check of the converted document at
// the same level. A conversion that leaves issues therefore still returns a result, with compliant
// false and the remaining issues listed.
Output pdfa_convert(Automation& a, const Json& args) {
  auto level = pdfa_level(args);
  if (!level) return std::unexpected(level.error());
  // Looked up only so that a bad document reference is refused before the edit is built; d isn't
  // used afterwards.
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  // The edit carries the level as a byte, so the numeric values of the Level enum are part of what
  // it relies on.
  quarn_engine::edit::ConvertToPdfA edit{static_cast<std::uint8_t>(*level)};
  if (auto applied = a.apply(args, edit); !applied) return std::unexpected(applied.error());
  return pdfa_verify(a, args);
}

Json pair_json(const std::array<double, 2>& v) { return Json::array({v[0], v[1]}); }

// Runs the engine's report once and copies its parts into JSON without applying an edit.
Output print_readiness(Automation& a, const Json& args) {
  auto d = a.doc(args);
  if (!d) return std::unexpected(d.error());
  const auto report = quarn_engine::printcheck::print_readiness(**d);
  Json findings = Json::array();
  for (const auto& f : report.findings) {
    // Page numbers in findings, pages and images go out exactly as the report holds them. Only the
    // PDF/A issues further down, which carry zero-based indexes, have 1 added.
    findings.push_back(Json{{"id", f.id},
                            {"message", f.message},
                            {"page", f.page ? Json(*f.page) : Json(nullptr)},
                            {"severity", f.severity}});
  }
  Json pages = Json::array();
  for (const auto& p : report.pages) {
    pages.push_back(Json{{"bleed_margin_mm", p.bleed_margin_mm},
                         {"bleed_mm", pair_json(p.bleed_mm)},
                         {"bleed_set", p.bleed_set},
                         {"crop_mm", pair_json(p.crop_mm)},
                         {"media_mm", pair_json(p.media_mm)},
                         {"page", p.page},
                         {"trim_mm", pair_json(p.trim_mm)},
                         {"trim_set", p.trim_set}});
  }
  Json images = Json::array();
  for (const auto& i : report.images) {
    // JSON has no way to write infinity or NaN, so a resolution that isn't finite is sent as null.
    images.push_back(Json{{"name", i.name},
                          {"page", i.page},
                          {"pixels", Json::array({i.pixels[0], i.pixels[1]})},
                          {"ppi", std::isfinite(i.ppi) ? Json(i.ppi) : Json(nullptr)},
                          {"size_mm", pair_json(i.size_mm)}});
  }
  Json issues = Json::array();
  for (const auto& issue : report.pdfa_issues) {
    // The same form as in pdfa_verify but without "fixable".
    issues.push_back(Json{{"clause", std::string(issue.clause)},
                          {"message", issue.message},
                          {"page", issue.page ? Json(*issue.page + 1) : Json(nullptr)}});
  }
  // The report's plain text goes along with the structured fields, so a caller can show it without
  // rebuilding it from them.
  return one(Json{{"findings", std::move(findings)},
                  {"fonts_not_embedded", report.fonts_not_embedded},
                  {"images", std::move(images)},
                  {"output_intents", report.output_intents},
                  {"pages", std::move(pages)},
                  {"pdfa_issues", std::move(issues)},
                  {"resolution_unknown", report.resolution_unknown},
                  {"text", report.text()}});
}

}  // namespace

// The print readiness report is registered here, with the PDF/A tools, and not in add_print.
void add_pdfa(Table& t) {
  t.emplace("pdfa_verify", pdfa_verify);
  t.emplace("pdfa_convert", pdfa_convert);
  t.emplace("print_readiness", print_readiness);
}

}  // namespace quarn_automation::families
