#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class OptimizeTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello) Tj ET");
    auto bytes = b.build({.header = "%PDF-1.4"});
    write("in.pdf", bytes);
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  Json value(Json args) {
    args["doc"] = 1;
    args["path"] = "out.pdf";
    // Each call makes a new copy: the last one's is moved out of its way.
    fs::remove(dir / "out.pdf");
    return ToolFixture::value("doc_optimize", args);
  }
  std::string refused(Json args) {
    args["doc"] = 1;
    args["path"] = "refused.pdf";
    return ToolFixture::refused("doc_optimize", args);
  }
};

}  // namespace

TEST_F(OptimizeTool, WritesACopyAndReportsIt) {
  Json plain = value(Json::object());
  EXPECT_EQ(plain["object_streams"], true);
  EXPECT_EQ(plain["bytes_after"], fs::file_size(dir / "out.pdf"));
  EXPECT_EQ(plain["bytes_before"], fs::file_size(dir / "in.pdf"));
  EXPECT_TRUE(plain["discarded"].is_array());
  // Object streams need 1.5, so the kept version is raised to it.
  EXPECT_EQ(plain["pdf_version"], "1.5");
  EXPECT_EQ(value({{"compatibility", "1.4"}})["object_streams"], false);
  EXPECT_EQ(value({{"compatibility", "1.7"}})["pdf_version"], "1.7");
  Json removed = value({{"discard", {"metadata", "metadata"}}, {"mono", {{"compression", "g4"}, {"ppi", 200}}},
                        {"gray", {{"compression", "jpeg"}, {"quality", 0}}}});
  EXPECT_TRUE(removed["discarded"].is_array());
  // The open document is left as it was.
  EXPECT_EQ(a.session.documents.front().is_modified(), false);
}

TEST_F(OptimizeTool, RefusesUnknownChoices) {
  const std::pair<Json, const char*> cases[] = {
      {{{"preset", "Standard"}}, "unknown preset \"Standard\" (standard, mobile)"},
      {{{"preset", 1}}, "preset must be a string"},
      {{{"compatibility", "1.3"}}, "unknown compatibility \"1.3\" (retain, 1.4, 1.5, 1.6, 1.7, 2.0)"},
      {{{"color", {{"compression", "png"}}}}, "unknown compression \"png\" (jpeg, zip, retain)"},
      {{{"mono", 5}}, "mono must be an object: { downsample, ppi, above_ppi, compression: ccitt_g4|jbig2|retain }"},
      {{{"mono", {{"foo", 1}}}}, "unknown mono key \"foo\" (downsample, ppi, above_ppi, compression)"},
      {{{"mono", {{"downsample", "yes"}}}}, "mono downsample must be true or false, not \"yes\""},
      {{{"mono", {{"ppi", "300"}}}}, "mono ppi must be a number, not \"300\""},
      {{{"mono", {{"compression", "jpeg"}}}}, "unknown mono compression \"jpeg\" (ccitt_g4, jbig2, retain)"},
      {{{"object_streams", 1}}, "object_streams must be true or false"},
      {{{"discard", "metadata"}}, "discard must be an array"},
      {{{"discard", {"Metadata"}}}, "unknown discard category \"Metadata\""},
  };
  for (const auto& [args, message] : cases) EXPECT_EQ(refused(args), message) << args.dump();
  EXPECT_FALSE(fs::exists(dir / "refused.pdf"));
}

}  // namespace QUARN_TEST_FILE
