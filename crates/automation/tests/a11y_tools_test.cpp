// The accessibility tools on small files built here: each edit is one undo
// step that qpdf and poppler read back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "../src/tools_a11y.hpp"
#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

using quarn_automation_test::run_command;

bool have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class A11yTools : public quarn_automation_test::ToolFixture {
 protected:
  std::string undo_label(int doc) {
    for (const auto& d : a.session.documents)
      if (d.id().value == static_cast<std::uint64_t>(doc)) return d.undo_label().value_or("");
    return "";
  }
  // A 20 pt title and two 10 pt paragraphs, each its own text object.
  int text_only() {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page(
        "BT /F1 20 Tf 72 700 Td (Annual report) Tj ET "
        "BT /F1 10 Tf 72 500 Td (The first paragraph says what the year brought.) Tj ET "
        "BT /F1 10 Tf 72 300 Td (The second paragraph says what comes next.) Tj ET");
    write("text.pdf", b.build());
    return open_doc("text.pdf");
  }
  void check_saved(int doc, const std::string& name) {
    value("doc_save", {{"doc", doc}, {"path", name}});
    auto path = (dir / name).string();
    if (have("qpdf")) {
      EXPECT_EQ(std::system(("qpdf --check '" + path + "' >/dev/null 2>&1").c_str()), 0);
    }
    if (have("pdfinfo")) {
      auto info = run_command("pdfinfo '" + path + "'");
      auto at = info.find("Tagged:");
      ASSERT_NE(at, std::string::npos) << info;
      EXPECT_EQ(info.substr(at, info.find('\n', at) - at).find("yes") != std::string::npos, true) << info;
    }
  }
};

TEST_F(A11yTools, AutotagPreviewApplyAndRetype) {
  int doc = text_only();
  auto preview = value("accessibility_autotag_preview", {{"doc", doc}, {"page", 1}});
  ASSERT_EQ(preview["candidates"].size(), 3u);
  EXPECT_EQ(preview["candidates"][0]["type"], "H1");
  EXPECT_EQ(preview["candidates"][1]["type"], "P");
  EXPECT_EQ(preview["candidates"][2]["type"], "P");
  EXPECT_EQ(preview["candidates"][0]["needs_review"], true);
  EXPECT_EQ(preview["existing_structure"], false);

  auto applied = value("accessibility_autotag_apply", {{"doc", doc}});
  EXPECT_EQ(undo_label(doc), "Automatically tag text");
  ASSERT_EQ(applied["count"], 4);
  EXPECT_EQ(applied["tags"][0]["type"], "Document");
  auto first = applied["tags"][1];
  EXPECT_EQ(first["type"], "P");
  EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", doc}}),
            "the document already has a structure tree; review its existing tags instead");

  auto content = value("accessibility_tag_content",
                       {{"doc", doc}, {"object", first["object"]}, {"generation", first["generation"]}});
  ASSERT_EQ(content["count"], 1);
  EXPECT_EQ(content["content"][0]["mcid"], 0);
  EXPECT_EQ(content["content"][0]["text"], "Annual report");

  auto retyped = value("accessibility_set_tag_property", {{"doc", doc},
                                                          {"object", first["object"]},
                                                          {"generation", 0},
                                                          {"property", "type"},
                                                          {"value", "H1"}});
  EXPECT_EQ(retyped["tags"][1]["type"], "H1");
  EXPECT_EQ(undo_label(doc), "Change tag properties");
  auto second = retyped["tags"][2]["object"];
  EXPECT_EQ(refused("accessibility_move_tag", {{"doc", doc},
                                               {"object", first["object"]},
                                               {"generation", 0},
                                               {"anchor", second},
                                               {"anchor_generation", 0},
                                               {"placement", "before"}}),
            "the tag is already at the requested position");
  EXPECT_EQ(refused("accessibility_set_tag_property", {{"doc", doc},
                                                       {"object", first["object"]},
                                                       {"generation", 0},
                                                       {"property", "scope"},
                                                       {"value", "Row"}}),
            "scope applies only to TH tags");

  value("accessibility_fix", {{"doc", doc}, {"rule", "primary-language"}, {"value", " en-US "}});
  auto fixed = value("accessibility_fix", {{"doc", doc}, {"rule", "title"}});
  EXPECT_EQ(fixed["status"], "passed");
  auto check = value("accessibility_check", {{"doc", doc}});
  EXPECT_EQ(check["results"].size(), 31u);
  for (const auto& r : check["results"]) {
    auto id = r["rule"].get<std::string>();
    if (id == "tagged-pdf" || id == "tagged-content" || id == "heading-nesting" || id == "primary-language" ||
        id == "title") {
      EXPECT_EQ(r["status"], "passed") << id << " " << r.dump();
    }
  }
  check_saved(doc, "tagged.pdf");
  if (have("pdfinfo")) {
    auto text = run_command("pdfinfo -struct-text '" + (dir / "tagged.pdf").string() + "'");
    auto title = text.find("Annual report"), body = text.find("The first paragraph");
    EXPECT_NE(title, std::string::npos) << text;
    EXPECT_LT(title, body) << text;
  }
}

TEST_F(A11yTools, ChecksAndUntaggedContent) {
  int doc = text_only();
  auto untagged = value("accessibility_find_untagged", {{"doc", doc}});
  ASSERT_EQ(untagged["results"].size(), 3u);
  EXPECT_EQ(untagged["results"][0]["rule"], "tagged-content");
  EXPECT_EQ(untagged["results"][0]["status"], "failed");
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"all", true}})["results"].size(), 32u);
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"categories", {"tables"}}})["results"].size(), 5u);
  EXPECT_EQ(value("accessibility_check", {{"doc", doc}, {"rules", Json::array()}})["results"].size(), 0u);
  EXPECT_EQ(refused("accessibility_check", {{"doc", doc}, {"rules", {"Tagged-PDF"}}}),
            "unknown rule \"Tagged-PDF\"");
  auto report = value("accessibility_report", {{"doc", doc}, {"path", "report.html"}});
  EXPECT_EQ(report["results"], value("accessibility_check", {{"doc", doc}})["results"]);
  EXPECT_NE(slurp(dir / "report.html").find("<html"), std::string::npos);
}

TEST_F(A11yTools, FormFieldsGetTags) {
  quarn_testkit::PdfBuilder b;
  auto w1 = b.reserve();
  auto w2 = b.reserve();
  auto page = b.add_page("", 612, 792, "/Annots [" + ref(w1) + " " + ref(w2) + "]");
  b.set(w1, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (a) /Rect [10 10 50 30] /P " + ref(page) + " >>");
  b.set(w2, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (b) /Rect [10 40 50 60] /P " + ref(page) + " >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(w1) + " " + ref(w2) + "] >>");
  write("form.pdf", b.build());
  int doc = open_doc("form.pdf");
  EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", doc}}),
            "page 1: form fields need their own tags; this text-only action cannot tag them");
  auto tagged = value("accessibility_autotag_form_fields", {{"doc", doc}});
  EXPECT_EQ(undo_label(doc), "Tag form fields");
  EXPECT_EQ(tagged["status"], "passed") << tagged.dump();
  EXPECT_EQ(tagged["remaining_findings"], 0);
  auto tags = value("accessibility_tags", {{"doc", doc}, {"types", {"Form"}}});
  EXPECT_EQ(tags["count"], 2);
  EXPECT_EQ(refused("accessibility_autotag_form_fields", {{"doc", doc}}), "the AcroForm has no untagged page widgets");
  check_saved(doc, "form-tagged.pdf");
}

TEST_F(A11yTools, FiguresOnATurnedPage) {
  quarn_testkit::PdfBuilder b;
  auto page = b.add_page("/Figure <</MCID 0>> BDC 100 200 50 20 re f EMC", 400, 300, "/Rotate 90");
  auto root = b.reserve();
  auto element = b.reserve();
  auto figure = b.add("<< /S /Figure /P " + ref(element) + " /Pg " + ref(page) + " /K 0 >>");
  auto tree = b.add("<< /Nums [0 [" + ref(figure) + "]] >>");
  b.set(root, "<< /Type /StructTreeRoot /K " + ref(element) + " /ParentTree " + ref(tree) + " >>");
  b.set(element, "<< /S /Document /P " + ref(root) + " /K [" + ref(figure) + "] >>");
  b.add_catalog_entry("/StructTreeRoot " + ref(root) + " /MarkInfo << /Marked true >>");
  write("figure.pdf", b.build());
  int doc = open_doc("figure.pdf");

  auto listed = value("accessibility_figures", {{"doc", doc}});
  ASSERT_EQ(listed["count"], 1);
  auto rect = listed["figures"][0]["rect"];
  ASSERT_TRUE(rect.is_array()) << listed.dump();
  EXPECT_LE(rect[0].get<double>(), rect[2].get<double>());
  EXPECT_LE(rect[1].get<double>(), rect[3].get<double>());
  // The page turns a quarter: the box's 20 points of height run across.
  EXPECT_NEAR(rect[2].get<double>() - rect[0].get<double>(), 20, 0.01);

  auto set = value("accessibility_set_alt", {{"doc", doc}, {"figure", figure}, {"alt", " Chart "}});
  EXPECT_EQ(set["figures"][0]["alt"], "Chart");
  EXPECT_EQ(undo_label(doc), "Set alternate text");
  auto decorative = value("accessibility_set_alt", {{"doc", doc}, {"figure", figure}, {"decorative", true}});
  EXPECT_EQ(decorative["count"], 0);
  EXPECT_EQ(undo_label(doc), "Mark figure as decorative");
  value("doc_save", {{"doc", doc}, {"path", "plain.pdf"}});
  if (have("pdfinfo")) {
    EXPECT_EQ(run_command("pdfinfo -struct '" + (dir / "plain.pdf").string() + "'").find("Figure"), std::string::npos);
  }
  EXPECT_EQ(refused("accessibility_set_alt", {{"doc", doc}, {"figure", element}, {"alt", "x"}}),
            "object " + std::to_string(element) + " is not a figure");
}

TEST_F(A11yTools, ReviewRecordHtmlAndSidecar) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  write("before.pdf", b.build());
  write("after.pdf", b.build());
  int before = open_doc("before.pdf");
  int after = open_doc("after.pdf");
  auto out = value("accessibility_review_record", {{"before", before}, {"after", after}, {"path", "record.json"}});
  auto text = slurp(dir / "record.json");
  EXPECT_EQ(text, out["record"].dump(2));
  EXPECT_NE(text.back(), '\n');
  auto sum = run_command("sha256sum '" + (dir / "before.pdf").string() + "'");
  EXPECT_EQ(sum.substr(0, 64), out["record"]["before"]["sha256"]);
  EXPECT_EQ(out["record"]["changed"], Json::array());
  EXPECT_EQ(refused("accessibility_review_record", {{"before", before}, {"after", before}, {"path", "x.json"}}),
            "before and after must be separate open documents");

  auto saved = value("accessibility_review_save",
                     {{"doc", before}, {"path", "review.json"},
                      {"decisions", {{{"rule", "title"}, {"decision", "accepted"}}}}});
  EXPECT_EQ(saved["review"]["decisions"][0]["page"], nullptr);
  EXPECT_EQ(value("accessibility_review_load", {{"doc", before}, {"path", "review.json"}})["review"],
            saved["review"]);
  value("page_rotate", {{"doc", before}, {"pages", {1}}, {"degrees", 90}});
  EXPECT_EQ(refused("accessibility_review_load", {{"doc", before}, {"path", "review.json"}}),
            "review sidecar belongs to a different PDF revision");
  EXPECT_EQ(refused("accessibility_review_save", {{"doc", before}, {"path", "review.json"}, {"decisions", Json::array()}}),
            "review sidecar belongs to a different PDF revision; pass replace: true to replace it");
  EXPECT_EQ(refused("accessibility_review_save",
                    {{"doc", before},
                     {"path", "other.json"},
                     {"decisions", {{{"rule", "title"}, {"decision", "accepted"}}, {{"rule", "title"}, {"decision", "skipped"}}}}}),
            "duplicate decision for a rule and page");

  ASSERT_EQ(::mkfifo((dir / "pipe.json").c_str(), 0600), 0);
  auto fifo = refused("accessibility_review_load", {{"doc", before}, {"path", "pipe.json"}});
  EXPECT_NE(fifo.find("not a regular file"), std::string::npos) << fifo;
}

// Real files: a text-only paper is tagged page by page, files with links
// or fields are refused by the text tagging, and the form files get a Form
// element per widget.
TEST_F(A11yTools, CorpusFiles) {
  auto find = [](std::string_view prefix) -> fs::path {
    for (const auto& f : quarn_testkit::corpus_files())
      if (f.name.starts_with(prefix)) return f.path;
    return {};
  };
  auto text_paper = find("004-");
  if (text_paper.empty()) GTEST_SKIP() << "the shared collection is not present";
  fs::copy_file(text_paper, dir / "004.pdf");
  int doc = open_doc("004.pdf");
  auto applied = value("accessibility_autotag_apply", {{"doc", doc}});
  EXPECT_EQ(applied["count"], 5) << "one paragraph per page";
  EXPECT_EQ(applied["tags"][0]["type"], "Document");
  for (std::size_t i = 1; i < applied["tags"].size(); ++i) EXPECT_EQ(applied["tags"][i]["type"], "P");
  check_saved(doc, "004-tagged.pdf");
  if (have("pdftotext")) {
    EXPECT_EQ(run_command("pdftotext '" + text_paper.string() + "' -"),
              run_command("pdftotext '" + (dir / "004-tagged.pdf").string() + "' -"));
  }
  auto content = value("accessibility_check", {{"doc", doc}, {"rules", {"tagged-pdf", "tagged-content"}}});
  for (const auto& r : content["results"]) EXPECT_EQ(r["status"], "passed") << r.dump();

  const std::pair<std::string_view, std::string_view> refusals[] = {
      {"016-", "page 1: annotations need separate structure tags"},
      {"012-", "page 1: form fields need their own tags; this text-only action cannot tag them"},
  };
  for (const auto& [prefix, sentence] : refusals) {
    auto path = find(prefix);
    ASSERT_FALSE(path.empty());
    fs::copy_file(path, dir / path.filename());
    int other = open_doc(path.filename().string());
    EXPECT_EQ(refused("accessibility_autotag_apply", {{"doc", other}}), sentence);
    EXPECT_EQ(undo_label(other), "");
  }
  for (auto prefix : {"010-", "012-"}) {
    auto path = find(prefix);
    ASSERT_FALSE(path.empty());
    auto name = std::string("form-") + path.filename().string();
    fs::copy_file(path, dir / name);
    int form = open_doc(name);
    auto tagged = value("accessibility_autotag_form_fields", {{"doc", form}});
    EXPECT_EQ(undo_label(form), "Tag form fields");
    EXPECT_EQ(tagged["status"], "passed") << prefix << tagged.dump();
    check_saved(form, "tagged-" + name);
  }
}

TEST(A11yReviewHtml, PageIsEscapedAndComplete) {
  Json version = {{"name", "Tom & Jerry's <draft>"},
                  {"sha256", "ab"},
                  {"summary", {{"failed", 1}, {"manual", 0}, {"passed", 2}, {"skipped", 0}}}};
  Json record = {{"after", version},
                 {"before", version},
                 {"changed", Json::array()},
                 {"date", "2026-12-29"},
                 {"note", "n"},
                 {"review_required", {"title", "made-up"}},
                 {"rules",
                  {{{"rule", "title"}, {"before", {{"findings", 1}, {"status", "failed"}}},
                    {"after", {{"findings", 2}, {"status", "failed"}}}}}},
                 {"schema", 1}};
  auto page = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_TRUE(page);
  const std::string expected =
      "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>Accessibility review</title><style>"
      "body{font:15px/1.5 system-ui,sans-serif;max-width:1100px;margin:2rem auto;padding:0 1rem;color:#1d1d1f}"
      "table{border-collapse:collapse;width:100%;margin:1rem 0}th,td{border:1px solid #aaa;padding:.45rem;"
      "text-align:left;vertical-align:top}th{background:#f2f2f2}.hash{overflow-wrap:anywhere;font-family:monospace}"
      "</style></head><body><main><h1>Accessibility review</h1><p>Record created: 2026-12-29</p>\n"
      "<h2>Before and after</h2><table><caption>Accessibility checker outcomes</caption><thead><tr>"
      "<th scope=\"col\">Version</th><th scope=\"col\">Document</th><th scope=\"col\">Passed</th>"
      "<th scope=\"col\">Failed</th><th scope=\"col\">Needs manual check</th><th scope=\"col\">Skipped</th>"
      "</tr></thead><tbody>"
      "<tr><th scope=\"row\">Before</th><td>Tom &amp; Jerry&#39;s &lt;draft&gt;</td><td>2</td><td>1</td><td>0</td>"
      "<td>0</td></tr>"
      "<tr><th scope=\"row\">After</th><td>Tom &amp; Jerry&#39;s &lt;draft&gt;</td><td>2</td><td>1</td><td>0</td>"
      "<td>0</td></tr></tbody></table>"
      "<p>Before SHA-256: <span class=\"hash\">ab</span><br>After SHA-256: <span class=\"hash\">ab</span></p>"
      "<h2>Rule comparison</h2><table><caption>Before and after checker results</caption><thead><tr>"
      "<th scope=\"col\">Rule</th><th scope=\"col\">Before</th><th scope=\"col\">Before findings</th>"
      "<th scope=\"col\">After</th><th scope=\"col\">After findings</th><th scope=\"col\">Change</th>"
      "</tr></thead><tbody><tr><th scope=\"row\">Title</th><td>failed</td><td>1</td><td>failed</td><td>2</td>"
      "<td>Changed</td></tr></tbody></table><h2>Still requiring review</h2><ul><li>Title</li><li>made-up</li></ul>"
      "<p>n</p></main></body></html>\n";
  EXPECT_EQ(*page, expected);
  record["before"]["summary"]["passed"] = -1;
  auto bad = quarn_automation::families::a11y_review::review_html(record);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message(), "review record is missing passed");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
