#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// One page with a Title in the Info dictionary, one unapplied redaction mark
// and one text note; no bookmarks.
class RedactTools : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("quarn_automation_redact_" + std::to_string(::getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [70 690 200 720] /QuadPoints [70 720 200 720 70 690 200 690] >>");
    auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [300 700 320 720] /Contents (hi) >>");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET", 612, 792,
               "/Annots [" + std::to_string(mark) + " 0 R " + std::to_string(note) + " 0 R]");
    auto info = b.add("<< /Title (Secret plan) >>");
    quarn_testkit::BuildOptions options;
    options.trailer_extra = "/Info " + std::to_string(info) + " 0 R";
    auto bytes = b.build(options);
    std::ofstream(dir / "in.pdf", std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    a.root = fs::canonical(dir);
    ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  void TearDown() override { fs::remove_all(dir); }
  Json value(const char* tool, Json args) {
    auto out = a.call(tool, args);
    EXPECT_TRUE(out) << tool << ": " << (out ? "" : out.error().message());
    if (!out || out->empty() || !out->front().as_json()) return nullptr;
    return *out->front().as_json();
  }
  std::string refused(const char* tool, Json args) {
    auto out = a.call(tool, args);
    EXPECT_FALSE(out) << tool << " was expected to refuse";
    return out ? std::string() : out.error().message();
  }
  std::uint64_t count(const Json& info, const std::string& id) {
    for (const auto& c : info["categories"])
      if (c["category"] == id) return c["count"].get<std::uint64_t>();
    ADD_FAILURE() << "no category " << id;
    return 0;
  }
  fs::path dir;
  Automation a;
};

}  // namespace

TEST_F(RedactTools, HiddenInfoListsEveryCategoryInOrder) {
  Json info = value("doc_hidden_info", {{"doc", 1}});
  const char* ids[] = {"metadata",      "attachments",  "comments",      "form-fields", "redaction-marks",
                       "hidden-text",   "hidden-layers", "bookmarks",    "links-actions-scripts",
                       "private-data"};
  ASSERT_EQ(info["categories"].size(), 10u);
  for (std::size_t i = 0; i < 10; ++i) EXPECT_EQ(info["categories"][i]["category"], ids[i]);
  EXPECT_EQ(info["categories"][8]["label"], "Links, actions and JavaScripts");
  EXPECT_GE(count(info, "metadata"), 1u);
  EXPECT_EQ(count(info, "redaction-marks"), 1u);
  EXPECT_EQ(count(info, "bookmarks"), 0u);
  std::uint64_t sum = 0;
  for (const auto& c : info["categories"]) sum += c["count"].get<std::uint64_t>();
  EXPECT_EQ(info["total"], sum);
  EXPECT_FALSE(a.session.documents.front().modified) << "the scan must not change the document";
}

TEST_F(RedactTools, RemoveHiddenRefusesBeforeChangingAnything) {
  struct Case {
    Json args;
    std::string message;
  };
  const Case cases[] = {
      {{{"doc", 1}, {"categories", {"Metadata"}}}, "unknown category \"Metadata\" (see doc_hidden_info)"},
      // The categories are read before the document is looked up.
      {{{"doc", 9}, {"categories", {"nope"}}}, "unknown category \"nope\" (see doc_hidden_info)"},
      {{{"doc", 1}, {"categories", Json::array()}}, "categories is empty"},
      {{{"doc", 1}, {"categories", "metadata"}}, "categories must be an array of strings"},
      {{{"doc", 1}, {"categories", {"bookmarks"}}},
       "nothing to remove: the listed categories hold nothing (see doc_hidden_info)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refused("doc_remove_hidden", c.args), c.message);
  }
  Json info = value("doc_hidden_info", {{"doc", 1}});
  EXPECT_EQ(count(info, "redaction-marks"), 1u);
}

TEST_F(RedactTools, RemoveListedCategoriesIsOneUndoStep) {
  const auto before = value("doc_hidden_info", {{"doc", 1}});
  Json out = value("doc_remove_hidden", {{"doc", 1}, {"categories", {"metadata", "bookmarks"}}});
  EXPECT_EQ(out["undo"], "Remove hidden information");
  EXPECT_EQ(out["removed"], count(before, "metadata"));
  Json after = value("doc_hidden_info", {{"doc", 1}});
  EXPECT_EQ(count(after, "metadata"), 0u);
  EXPECT_EQ(count(after, "redaction-marks"), 1u);
}

TEST_F(RedactTools, SanitizeWithoutListAndClearingMarks) {
  Json cleared = value("redact_clear", {{"doc", 1}});
  EXPECT_EQ(cleared["undo"], "Remove redaction marks");
  EXPECT_EQ(count(value("doc_hidden_info", {{"doc", 1}}), "redaction-marks"), 0u);
  EXPECT_EQ(count(value("doc_hidden_info", {{"doc", 1}}), "comments"), 1u);
  EXPECT_EQ(refused("redact_clear", {{"doc", 1}}), "there are no redaction marks");

  Json out = value("doc_remove_hidden", {{"doc", 1}, {"categories", nullptr}});
  EXPECT_EQ(out["undo"], "Sanitize document");
  EXPECT_GE(out["removed"].get<std::uint64_t>(), 2u);
  EXPECT_EQ(value("doc_hidden_info", {{"doc", 1}})["total"], 0);
  // Sanitising a clean document still runs: nothing is removed.
  EXPECT_EQ(value("doc_remove_hidden", {{"doc", 1}})["removed"], 0);
}
