// doc_audit_redactions: findings in displayed coordinates, marks that were
// never applied, and refusals where the content can't be read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

const std::string kText = "BT /F1 24 Tf 72 700 Td (Secret words) Tj ET ";
const std::string kBlackBox = "0 g 60 680 300 50 re f";

class AuditTool : public quarn_automation_test::ToolFixture {
 protected:
  // Opens a one-page document and answers its id.
  int open(const std::string& content, const std::string& extra = {}, std::string dict_extra = {}) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    std::string contents;
    if (!dict_extra.empty()) contents = dict_extra;
    b.add_page(content, 612, 792, extra + contents);
    const std::string name = "in" + std::to_string(++opened) + ".pdf";
    write(name, b.build());
    open_doc(name);
    return opened;
  }
  Json audit(int doc) { return value("doc_audit_redactions", {{"doc", doc}}); }
  int opened = 0;
};

TEST_F(AuditTool, ReportsCoveredTextInDisplayedPoints) {
  const Json upright = audit(open(kText + kBlackBox));
  ASSERT_EQ(upright["count"], 1);
  ASSERT_EQ(upright["findings"].size(), 1u);
  EXPECT_EQ(upright["findings"][0], (Json{{"covered_text", "Secret words"},
                                          {"kind", "covered-text"},
                                          {"page", 1},
                                          {"rect", {60, 62, 360, 112}}}));
  // On a page turned a quarter clockwise the box is given as shown.
  const Json turned = audit(open(kText + kBlackBox, "/Rotate 90"));
  ASSERT_EQ(turned["count"], 1);
  EXPECT_EQ(turned["findings"][0]["rect"], (Json{680, 60, 730, 360}));
}

TEST_F(AuditTool, CleanDocumentThenAMarkThatWasNeverApplied) {
  const int doc = open(kText);
  EXPECT_EQ(audit(doc), (Json{{"count", 0}, {"findings", Json::array()}}));
  ASSERT_TRUE(a.call("redact_mark", {{"doc", doc}, {"find", "Secret"}}));
  const auto changes = (*a.doc({{"doc", doc}}))->changes();
  const Json found = audit(doc);
  ASSERT_EQ(found["count"], 1);
  EXPECT_EQ(found["findings"][0]["kind"], "unapplied-mark");
  // The mark touches the one string the line is shown as: the whole line.
  EXPECT_EQ(found["findings"][0]["covered_text"], "Secret words");
  // Looking changes nothing.
  EXPECT_EQ((*a.doc({{"doc", doc}}))->changes(), changes);
}

TEST_F(AuditTool, UnreadableContentIsAnErrorNotACleanBill) {
  const int doc = open(kText + kBlackBox, "", "/Annots 5");
  auto out = a.call("doc_audit_redactions", {{"doc", doc}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "page has a malformed /Annots entry");
  auto unknown = a.call("doc_audit_redactions", {{"doc", 9}});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "no open document with id 9 (see doc_list)");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
