/*
 * Turns a finished accessibility report into one self-contained HTML page with its style sheet
 * inline. Rule, category and status names pass through the caller's translation and are then
 * escaped before they join the output string. The page opens with a one-line verdict and the count
 * for each status, followed by one table per category.
 */
#include "quarn_a11y/report.hpp"

#include "quarn_xml/escape.hpp"

namespace quarn_a11y::report {

std::string esc(std::string_view text) { return quarn_xml::escaped(text, {.bare_return = true}); }

namespace {

constexpr std::string_view kStyle =
    "body{font:14px/1.45 system-ui,sans-serif;margin:24px;color:#1d1d1f}h1{font-size:22px}h2{font-size:17px;"
    "margin-top:28px}table{border-collapse:collapse;width:100%}th,td{border:1px solid #ccc;padding:6px 8px;"
    "text-align:left;vertical-align:top}th{background:#f2f2f2}.Failed{color:#b3261e;font-weight:600}.Passed{"
    "color:#1e7b34}ul{margin:4px 0 0;padding-left:18px}";

}  // namespace

std::string report_html(const Report& report, std::string_view file_name, std::string_view date,
                        std::string_view language, const Translate& translate) {
  // Translates first and escapes second: the translator sees the plain English text, and markup
  // characters in its answer can't break the page.
  auto tr = [&](std::string_view s) { return esc(translate(s)); };
  const std::string title = tr("Accessibility Report");
  std::string out;
  out += "<!doctype html>\n<html lang=\"" + esc(language) + "\"><head><meta charset=\"utf-8\"><title>" +
         title + "</title>\n<style>\n";
  out += kStyle;
  out += "\n</style></head><body>\n<h1>" + title + "</h1>\n";
  out += "<p>" + tr("Filename") + ": <b>" + esc(file_name) + "</b><br>" + tr("Report created") + ": " +
         esc(date) + "</p>\n";
  out += "<h2>" + tr("Summary") + "</h2>\n<p>";
  // Just the most serious state is worded here: with 1 failed and 3 manual results the sentence
  // speaks of problems alone, while the list below still gives both counts.
  if (report.count(Status::Failed) > 0) {
    out += tr("The checker found problems which may prevent the document from being fully accessible.");
  } else if (auto manual = report.count(Status::Manual); manual > 0) {
    out += tr("Needs manual check") + ": " + std::to_string(manual);
  } else if (auto skipped = report.count(Status::Skipped); skipped > 0) {
    out += tr("Skipped") + ": " + std::to_string(skipped);
  } else {
    out += tr("The checker found no problems in this document.");
  }
  out += "</p>\n<ul>\n";
  for (Status s : {Status::Manual, Status::Skipped, Status::Passed, Status::Failed})
    out += "<li>" + tr(display_name(s)) + ": " + std::to_string(report.count(s)) + "</li>\n";
  out += "</ul>\n<h2>" + tr("Detailed Report") + "</h2>\n";
  const std::string rule_name = tr("Rule Name"), status = tr("Status"),
                    description_heading = tr("Description");
  for (RuleCategory c : all_categories()) {
    out += "<h3>" + tr(name(c)) + "</h3>\n<table><tr><th>" + rule_name + "</th><th>" + status + "</th><th>" +
           description_heading + "</th></tr>\n";
    // Scanning the results once per category keeps their order within it; a category without
    // results still gets a table holding just the header row.
    for (const auto& r : report.results) {
      if (category(r.rule) != c) continue;
      // The class takes the untranslated debug name, because the style sheet selects on .Failed
      // and .Passed whatever the language.
      out += "<tr><td>" + tr(name(r.rule)) + "</td><td class=\"" + std::string(debug_name(r.status)) + "\">" +
             tr(display_name(r.status)) + "</td><td>" + tr(description(r.rule));
      if (!r.findings.empty()) {
        out += "<ul>";
        for (const auto& f : r.findings) out += "<li>" + esc(f.said(translate)) + "</li>";
        out += "</ul>";
      }
      out += "</td></tr>\n";
    }
    out += "</table>\n";
  }
  out += "</body></html>\n";
  return out;
}

}  // namespace quarn_a11y::report
