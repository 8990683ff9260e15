// The tools whose output replaces a file of its name write over one already
// there, in one step through a staging file beside it (the old file's inode
// is gone, never truncated and rewritten), while an input or an open
// document's file is still refused; the document an optimised copy is
// written over stays open as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

quarn_testkit::Bytes text_pdf(int count, const std::string& word) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 1; i <= count; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (" + word + " " + std::to_string(i) + ") Tj ET");
  return b.build();
}

std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

ino_t inode(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

class ReplacingOutputs : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    write("in.pdf", text_pdf(2, "Alpha"));
    write("other.pdf", text_pdf(2, "Beta"));
    write("third.pdf", text_pdf(1, "Gamma"));
    write("answers.xfdf", R"(<?xml version="1.0"?><xfdf xmlns="http://ns.adobe.com/xfdf/">)"
                          R"(<fields><field name="A"><value>1</value></field></fields></xfdf>)");
    ASSERT_EQ(open_doc("in.pdf"), 1);
    ASSERT_EQ(open_doc("other.pdf"), 2);
  }
};

}  // namespace

TEST_F(ReplacingOutputs, WriteOverAFileOfTheirNameThroughAStagingFile) {
  struct Case {
    const char* tool;
    Json args;
    const char* file;  // the file already there, which the output replaces
  };
  const Case cases[] = {
      {"doc_combine", {{"paths", {"in.pdf", "third.pdf"}}, {"out", "combined.pdf"}}, "combined.pdf"},
      {"doc_create_multiple", {{"paths", {"third.pdf"}}, {"out", "created.pdf"}}, "created.pdf"},
      {"page_extract", {{"doc", 1}, {"pages", {2}}, {"out", "extract.pdf"}}, "extract.pdf"},
      {"page_extract", {{"doc", 1}, {"pages", {1}}, {"separate", true}, {"out_dir", "pages"}}, "pages/in-page1.pdf"},
      {"doc_split", {{"doc", 1}, {"out_dir", "parts"}, {"every", 1}}, "parts/in-part2.pdf"},
      {"doc_optimize", {{"doc", 1}, {"path", "small.pdf"}}, "small.pdf"},
      {"doc_export_data", {{"doc", 1}, {"path", "data.xfdf"}}, "data.xfdf"},
      {"measure_export", {{"doc", 1}, {"out", "measures.csv"}}, "measures.csv"},
      {"doc_compare_report", {{"doc", 2}, {"other", 1}, {"path", "report.pdf"}}, "report.pdf"},
      {"doc_export_office", {{"doc", 1}, {"path", "words.docx"}}, "words.docx"},
      {"form_merge_data", {{"paths", {"answers.xfdf"}}, {"path", "table.csv"}}, "table.csv"},
      {"bookmark_export", {{"doc", 1}, {"out", "marks.json"}}, "marks.json"},
      {"accessibility_report", {{"doc", 1}, {"path", "report.html"}}, "report.html"},
      {"doc_export_text", {{"doc", 1}, {"path", "text.txt"}}, "text.txt"},
      {"doc_export_images", {{"doc", 1}, {"folder", "images"}, {"pages", {1}}}, "images/in_page_1.png"},
      {"doc_print", {{"doc", 1}, {"path", "printed.pdf"}}, "printed.pdf"},
      {"accessibility_review_record", {{"before", 1}, {"after", 2}, {"path", "review.json"}}, "review.json"},
      {"accessibility_review_html", {{"before", 1}, {"after", 2}, {"path", "review.html"}}, "review.html"},
      // Last: the saved document's file is then saved.pdf.
      {"doc_save", {{"doc", 1}, {"path", "saved.pdf"}}, "saved.pdf"},
  };
  for (const auto& c : cases) {
    if (!quarn_automation::dispatch::available(c.tool)) continue;
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.dump());
    const fs::path file = dir / c.file;
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "old";
    const ino_t before = inode(file);
    auto out = a.call(c.tool, c.args);
    ASSERT_TRUE(out) << out.error().message();
    const std::string now = file_text(file);
    EXPECT_NE(now, "old");
    EXPECT_FALSE(now.empty());
    EXPECT_NE(inode(file), before);
    // No staging file is left beside it.
    for (const auto& entry : fs::directory_iterator(file.parent_path()))
      EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
  }
}

TEST_F(ReplacingOutputs, NeverAnInputOrAnotherOpenDocumentsFile) {
  const std::string other = file_text(dir / "other.pdf");
  const std::string open_other = "output other.pdf is the file of open document 2; choose a separate output path";
  struct Case {
    const char* tool;
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {"page_extract", {{"doc", 1}, {"pages", {1}}, {"out", "other.pdf"}}, open_other},
      {"doc_optimize", {{"doc", 1}, {"path", "other.pdf"}}, open_other},
      {"doc_save", {{"doc", 1}, {"path", "other.pdf"}}, open_other},
      {"doc_print", {{"doc", 1}, {"path", "other.pdf"}}, open_other},
      {"doc_export_text", {{"doc", 1}, {"path", "in.pdf"}},
       "output in.pdf names an input file; choose a separate output path"},
      {"accessibility_report", {{"doc", 1}, {"path", "in.pdf"}},
       "output in.pdf names an input file; choose a separate output path"},
      {"measure_export", {{"doc", 1}, {"out", "in.pdf"}}, "output in.pdf names an input file; choose a separate output path"},
      {"accessibility_review_record", {{"before", 1}, {"after", 2}, {"path", "other.pdf"}}, open_other},
      {"accessibility_review_html", {{"before", 1}, {"after", 2}, {"path", "other.pdf"}}, open_other},
      {"doc_combine",
       {{"paths", {"third.pdf", "in.pdf"}}, {"out", "third.pdf"}},
       "output third.pdf names an input file; choose a separate output path"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(refused(c.tool, c.args), c.message) << c.tool << " " << c.args.dump();
  }
  EXPECT_EQ(file_text(dir / "other.pdf"), other);
}

TEST_F(ReplacingOutputs, AnOptimisedCopyReplacesTheDocumentsOwnFileAndTheDocumentStays) {
  const Json before = value("doc_info", {{"doc", 1}});
  const std::string original = file_text(dir / "in.pdf");
  ASSERT_TRUE(a.call("doc_optimize", {{"doc", 1}, {"path", "in.pdf"}, {"object_streams", true}}));
  EXPECT_NE(file_text(dir / "in.pdf"), original);
  EXPECT_EQ(quarn_automation_test::run_command("qpdf --check '" + (dir / "in.pdf").string() + "' >/dev/null 2>&1 && echo ok"),
            "ok\n");
  const Json summary = value("doc_list", Json::object())["documents"][0];
  EXPECT_EQ(summary["dirty"], false);
  EXPECT_EQ(value("doc_info", {{"doc", 1}})["pages"], before["pages"]);
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

TEST(ReplacingOutputHints, OnlyTheSavesAndExportsAmongTheWritersAreMarkedIdempotent) {
  quarn_automation::mcp::McpServer s(quarn_automation::Automation(), false);
  auto line = s.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})");
  ASSERT_TRUE(line);
  const Json tools = Json::parse(*line)["result"]["tools"];
  const std::pair<const char*, bool> cases[] = {
      // The saves and exports, called again, do the same again.
      {"doc_optimize", true},
      {"doc_export_data", true},
      {"measure_export", true},
      {"doc_export_office", true},
      {"bookmark_export", true},
      // Other writers replace a file of their name too, yet are not listed.
      {"doc_split", false},
      {"form_merge_data", false},
      {"doc_compare_report", false},
      {"accessibility_report", false},
      {"accessibility_review_record", false},
      {"accessibility_review_html", false},
      // Opening a new document each time is an effect of its own.
      {"doc_combine", false},
      {"doc_create_multiple", false},
      {"page_extract", false},
  };
  for (const auto& [name, idempotent] : cases) {
    auto it = std::find_if(tools.begin(), tools.end(), [&](const Json& t) { return t["name"] == name; });
    if (it == tools.end()) continue;  // not in this build
    EXPECT_EQ((*it)["annotations"]["idempotentHint"], idempotent) << name;
  }
}

}  // namespace QUARN_TEST_FILE
