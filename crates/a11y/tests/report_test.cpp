/*
 * Checks the HTML report as text: first the escaping of single strings, then whole pages built
 * from an empty report and from one that gains results step by step. The page tests pass an
 * identity function as the last argument, so the expected strings are the plain English wording.
 */
#include "quarn_a11y/report.hpp"

#include <gtest/gtest.h>

namespace quarn_a11y::report {
namespace {

std::string same(std::string_view s) {
  return std::string(s);
}

// Counts matches that do not overlap. The search text must not be empty, or the search would
// resume at the same place forever.
std::size_t occurrences(const std::string& text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

TEST(HtmlReport, Escaping) {
  struct Case {
    std::string_view text, written;
  };
  // Escaping does not look for existing entities, so "&lt;" has its ampersand escaped again.
  // Apostrophes, tabs and line ends stay. Literals are split after some hex escapes because a
  // following letter such as b would be read as another hex digit. The NUL case gives its length,
  // as a plain literal would end at the NUL. In the last case the stray bytes go but the "(" after
  // them stays.
  const Case cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c'"},
      {"&lt;", "&amp;lt;"},
      {"one\r\ntwo\rthree\tfour", "one\r\ntwo\rthree\tfour"},
      {"Se\xc3\xb1or \xe2\x80\x94 \xd0\xaf \xf0\x9f\x93\x84", "Se\xc3\xb1or \xe2\x80\x94 \xd0\xaf \xf0\x9f\x93\x84"},
      // What no valid HTML file holds is left out.
      {"a\x01""b\x1f\x7f""c\xc2\x85""d\xef\xbf\xbe", "abcd"},
      {std::string_view("n\0ul", 4), "nul"},
      {"bad\xff\xc3(", "bad("},
  };
  for (const auto& c : cases) EXPECT_EQ(esc(c.text), c.written) << c.text;
}

TEST(HtmlReport, EmptyReport) {
  auto html = report_html(Report{}, "a&b.pdf", "2026-12-17", "en", same);
  EXPECT_TRUE(
      html.starts_with("<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>"
                       "Accessibility Report</title>\n<style>\nbody{"));
  EXPECT_NE(html.find("<p>Filename: <b>a&amp;b.pdf</b><br>Report created: 2026-12-17</p>\n"),
            std::string::npos);
  EXPECT_NE(
      html.find(
          "<p>The checker found no problems in this document.</p>\n<ul>\n<li>Needs manual check: 0</li>\n"
          "<li>Skipped: 0</li>\n<li>Passed: 0</li>\n<li>Failed: 0</li>\n</ul>\n"),
      std::string::npos);
  // Seven tables and seven rows: with no results, each table holds just one row.
  EXPECT_EQ(occurrences(html, "<table>"), 7u);
  EXPECT_EQ(occurrences(html, "<tr>"), 7u);
  EXPECT_TRUE(html.ends_with("</table>\n</body></html>\n"));
  EXPECT_NE(
      html.find(".Passed{color:#1e7b34}ul{margin:4px 0 0;padding-left:18px}\n</style></head><body>\n<h1>"),
      std::string::npos);
}

TEST(HtmlReport, SummaryAndFindings) {
  Report r;
  // The report grows through the test, and the summary follows the gravest status present: Skipped
  // alone gives its count, one Manual result replaces that line, and a Failed result replaces
  // both.
  r.results.push_back({{}, Status::Skipped, Rule::PermissionFlag});
  r.results.push_back({{}, Status::Skipped, Rule::Title});
  r.results.push_back({{}, Status::Skipped, Rule::Bookmarks});
  EXPECT_NE(report_html(r, "f", "d", "en", same).find("<p>Skipped: 3</p>"), std::string::npos);

  r.results.push_back({{}, Status::Manual, Rule::Scripts});
  EXPECT_NE(report_html(r, "f", "d", "en", same).find("<p>Needs manual check: 1</p>"), std::string::npos);

  // Placeholders are filled before escaping, so the quotes of the template and the markup in the
  // value both come out as entities.
  auto f = Finding::make(0, "Field \"{}\" on page {p} has no description (tooltip)",
                         {{"{}", "a<b>&"}, {"{p}", "1"}});
  r.results.push_back({{f}, Status::Failed, Rule::FieldDescriptions});
  auto html = report_html(r, "f", "d", "en", same);
  EXPECT_NE(
      html.find(
          "<p>The checker found problems which may prevent the document from being fully accessible.</p>"),
      std::string::npos);
  EXPECT_NE(
      html.find("<tr><td>Field descriptions</td><td class=\"Failed\">Failed</td><td>All form fields have "
                "description<ul><li>Field &quot;a&lt;b&gt;&amp;&quot; on page 1 has no description (tooltip)"
                "</li></ul></td></tr>\n"),
      std::string::npos);
  // A result without findings gets no list after its rule text.
  EXPECT_NE(html.find("<td class=\"Manual\">Needs manual check</td><td>No inaccessible scripts</td></tr>"),
            std::string::npos);
}

}  // namespace
}  // namespace quarn_a11y::report
