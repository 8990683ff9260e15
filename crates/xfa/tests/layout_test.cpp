/*
 * Checks two readers over an AcroForm: one returns the stored layout report, the other three flags
 * about the XFA form. Each case is an AcroForm written as PDF source, which the helper puts in the
 * catalog of a one-page file and opens, so the readers work on a parsed Document.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfa/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;

// An empty string leaves the catalog with no /AcroForm entry at all, which is a different case
// from an AcroForm that lacks the key.
Document open_with_acroform(const std::string& acroform) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  if (!acroform.empty()) b.add_catalog_entry("/AcroForm " + acroform);
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

TEST(ExistingLayout, AbsentWithoutARecord) {
  EXPECT_FALSE(quarn_xfa::pdf::strip::existing_layout(open_with_acroform("")).has_value());
  EXPECT_FALSE(quarn_xfa::pdf::strip::existing_layout(open_with_acroform("<< /Fields [] >>")).has_value());
  // A record that is not a dictionary counts as none.
  EXPECT_FALSE(quarn_xfa::pdf::strip::existing_layout(open_with_acroform("<< /TQXfaLayout 5 >>")).has_value());
}

TEST(ExistingLayout, ReadsWarningsAndClampsCounts) {
  struct Case {
    std::string record;
    std::vector<std::string> warnings;
    std::uint32_t pages;
    std::uint32_t fields;
  };
  // Elements of /Warnings that are not strings are skipped. A count must be whole, so 2.0 gives 2
  // but 2.5 gives 0; -4 is raised to 0, and the caps are 100000 pages and 1000000 fields.
  const Case cases[] = {
      {"<< /Warnings [(first) 7 (second)] /Pages 3 /Fields 12 >>", {"first", "second"}, 3, 12},
      {"<< /Warnings (not an array) /Pages 2.0 /Fields 2.5 >>", {}, 2, 0},
      {"<< /Pages -4 /Fields 99999999 >>", {}, 0, 1000000},
      {"<< /Pages 1e30 /Fields /Name >>", {}, 100000, 0},
      {"<< /Pages 200000 >>", {}, 100000, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.record);
    auto report = quarn_xfa::pdf::strip::existing_layout(open_with_acroform("<< /TQXfaLayout " + c.record + " >>"));
    ASSERT_TRUE(report.has_value());
    EXPECT_EQ(report->warnings, c.warnings);
    EXPECT_EQ(report->page_count, c.pages);
    EXPECT_EQ(report->fields, c.fields);
  }
}

}  // namespace

namespace {

TEST(XfaShape, ReadsTheThreeFlagsFromTheAcroForm) {
  using quarn_xfa::pdf::strip::XfaShape;
  struct Case {
    std::string acroform;
    std::optional<XfaShape> shape;
  };
  // Having /XFA is enough for a shape, even with the value 5. /NeedsRendering must be the boolean
  // true, not the name /true or the number 1, and an empty /Fields counts as no fields.
  const Case cases[] = {
      {"", std::nullopt},
      {"<< /Fields [1 0 R] >>", std::nullopt},
      {"<< /XFA 5 >>", XfaShape{false, false, false}},
      {"<< /XFA [] /NeedsRendering true /Fields [] >>", XfaShape{true, false, false}},
      {"<< /XFA [] /NeedsRendering /true /Fields [3 0 R] /TQXfaLayout 1 >>", XfaShape{false, true, true}},
      {"<< /XFA [] /NeedsRendering 1 >>", XfaShape{false, false, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.acroform);
    EXPECT_EQ(quarn_xfa::pdf::strip::xfa_shape(open_with_acroform(c.acroform)), c.shape);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
