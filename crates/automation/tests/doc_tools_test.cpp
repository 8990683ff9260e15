#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class DocTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quarn_automation_docs_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    b.add_page("BT /F1 24 Tf 20 100 Td (Second page) Tj ET", 300, 200);
    auto bytes = b.build();
    std::ofstream(dir / "in.pdf", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::ofstream(dir / "note.txt") << "not a pdf";
    a.root = fs::canonical(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  Json value(const char* tool, Json args) {
    auto out = a.call(tool, args);
    EXPECT_TRUE(out) << tool << ": " << (out ? "" : out.error().message());
    if (!out || out->empty() || !out->front().as_json()) return nullptr;
    return *out->front().as_json();
  }
  fs::path dir;
  Automation a;
};

}  // namespace

TEST_F(DocTools, OpenReadRenderSaveClose) {
  Json opened = value("doc_open", {{"path", "in.pdf"}});
  EXPECT_EQ(opened["doc"], 1);
  EXPECT_EQ(opened["pages"], 2);
  EXPECT_EQ(opened["dirty"], false);
  EXPECT_TRUE(opened["undo"].is_null());
  EXPECT_EQ(opened["name"], "in.pdf");

  Json text = value("text_extract", {{"doc", 1}});
  ASSERT_EQ(text["pages"].size(), 2u);
  EXPECT_NE(text["pages"][0]["text"].get<std::string>().find("Hello"), std::string::npos);
  EXPECT_EQ(value("text_extract", {{"doc", 1}, {"pages", {2}}})["pages"][0]["page"], 2);
  EXPECT_EQ(a.call("text_extract", {{"doc", 1}, {"pages", {3}}}).error().message(),
            "page 3 is out of range: the document has 2 pages");

  auto image = a.call("page_render", {{"doc", 1}, {"page", 2}, {"dpi", 72}});
  ASSERT_TRUE(image) << image.error().message();
  const auto* png = image->front().as_image();
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 300u);
  EXPECT_EQ(png->height, 200u);
  EXPECT_EQ(png->png[1], 'P');
  EXPECT_EQ(a.call("page_render", {{"doc", 1}, {"page", 1}, {"dpi", 0}}).error().message(),
            "dpi must be between 1 and 600");
  auto preview = a.call("render_preview", {{"max_side", 396}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->front().as_image()->height, 396u);

  Json saved = value("doc_save", {{"doc", 1}, {"path", "out/copy.pdf"}});
  EXPECT_EQ(saved["incremental"], false);
  EXPECT_TRUE(fs::exists(dir / "out" / "copy.pdf"));
  EXPECT_EQ(saved["document"]["name"], "copy.pdf");
  EXPECT_EQ(value("doc_close", {{"doc", 1}})["closed"], 1);
  EXPECT_EQ(a.call("doc_close", {{"doc", 1}}).error().message(), "no open document with id 1 (see doc_list)");
  EXPECT_EQ(value("doc_open", {{"path", "in.pdf"}})["doc"], 2);
  EXPECT_FALSE(a.call("doc_open", {{"path", "note.txt"}}));
  EXPECT_EQ(a.session.documents.size(), 1u);
}

TEST_F(DocTools, CommandsRunToolsByDesktopId) {
  Json opened = value("command_run", {{"id", "file.open"}, {"params", {{"path", "in.pdf"}, {"zoom", 2}}}});
  ASSERT_TRUE(opened["warnings"].is_array());
  EXPECT_EQ(opened["warnings"][0], "unknown param zoom for doc_open (accepted: path)");
  EXPECT_EQ(a.call("command_run", {{"id", "doc_open"}}).error().message(),
            "doc_open is a tool, not a command id; use the command id file.open, or call the tool directly");
  EXPECT_EQ(a.call("command_run", {{"id", "no.such"}}).error().message(),
            "unknown command id no.such; see command_list");
  Json steps = Json::array(
      {{{"id", "file.close"}, {"params", {{"doc", 9}}}}, {{"id", "file.close"}, {"params", {{"doc", 1}}}}});
  Json stopped = value("command_batch", {{"steps", steps}});
  EXPECT_EQ(stopped["completed"], 0);
  EXPECT_EQ(stopped["failed"], 1);
  EXPECT_EQ(stopped["results"].size(), 1u);
  Json bad = Json::array({{{"id", "file.close"}}, {{"id", "x"}, {"params", 5}}});
  EXPECT_EQ(a.call("command_batch", {{"steps", bad}}).error().message(), "step params must be an object");
  EXPECT_EQ(a.session.documents.size(), 1u);
}

TEST_F(DocTools, ResourcesOfAnOpenDocument) {
  quarn_automation::mcp::McpServer s(std::move(a), false);
  ASSERT_TRUE(s.automation.call("doc_open", {{"path", "in.pdf"}}));
  auto read = [&](std::string uri) {
    return Json::parse(
        *s.handle_line(R"({"id":1,"method":"resources/read","params":{"uri":")" + uri + "\"}}"));
  };
  Json page = read("quarn://doc/+1/page/2/text")["result"]["contents"][0];
  EXPECT_EQ(page["mimeType"], "text/plain");
  EXPECT_NE(page["text"].get<std::string>().find("Second"), std::string::npos);
  Json all = read("quarn://doc/1/text")["result"]["contents"][0];
  EXPECT_TRUE(all["text"].get<std::string>().starts_with("Page 1\n"));
  Json image = read("quarn://doc/1/page/1/image?x=1&dpi=36&dpi=300")["result"]["contents"][0];
  EXPECT_EQ(image["mimeType"], "image/png");
  EXPECT_TRUE(image["blob"].get<std::string>().starts_with("iVBORw0KGgo"));
  EXPECT_EQ(read("quarn://doc/1/page/1/image?dpi=0")["error"]["message"], "dpi must be between 1 and 600");
  EXPECT_EQ(read("quarn://doc/1/info/")["error"]["message"], "unknown resource \"quarn://doc/1/info/\"");
}

TEST_F(DocTools, ReadingColours) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  Json white = value("view_reading_colors", {{"doc", 1}, {"mode", "white-on-black"}});
  EXPECT_EQ(
      white,
      Json::parse(
          R"({"background":"#000000","line_art":true,"mode":"white-on-black","only_black":false,"text":"#ffffff"})"));
  EXPECT_EQ(
      value("view_reading_colors", {{"doc", 1}, {"mode", "white-on-black"}, {"only_black", true}})["mode"],
      "custom");
  EXPECT_EQ(value("view_reading_colors",
                  {{"doc", 1}, {"mode", "custom"}, {"text", "#FF8800"}, {"background", "#112233"}})["text"],
            "#ff8800");
  EXPECT_EQ(value("view_reading_colors",
                  {{"doc", 1}, {"mode", "custom"}, {"text", "#ffffff"}, {"background", "#000000"}})["mode"],
            "white-on-black");
  EXPECT_EQ(
      a.call("view_reading_colors", {{"doc", 1}, {"mode", "custom"}, {"text", "#ff8800"}}).error().message(),
      "custom needs background as #rrggbb");
  EXPECT_EQ(a.call("view_reading_colors",
                   {{"doc", 1}, {"mode", "custom"}, {"text", "ff8800"}, {"background", "#000000"}})
                .error()
                .message(),
            "invalid text colour \"ff8800\"; expected #rrggbb (six hex digits, e.g. #00ff00)");
  EXPECT_TRUE(a.call("view_reading_colors", {{"doc", 1}, {"mode", "Off"}})
                  .error()
                  .message()
                  .starts_with("unknown mode \"Off\""));
  Json off = value("view_reading_colors", {{"doc", 1}, {"mode", "off"}, {"line_art", true}});
  EXPECT_TRUE(off["text"].is_null());
  EXPECT_EQ(off["line_art"], false);
  EXPECT_EQ(value("view_hide_text", {{"doc", 1}})["hidden"], true);
}
