#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/xfa_form.hpp"

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// A static XFA form: one text field plus an XFA entry beside it.
SharedBytes xfa_form_pdf() {
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 200 720] /V (Ann) >>");
  auto xdp = b.add_stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /XFA " + std::to_string(xdp) +
                      " 0 R >>");
  return shared(b.build());
}

bool holds(const std::vector<std::string>& list, std::string_view text) {
  return std::find(list.begin(), list.end(), text) != list.end();
}

// An empty batch changes nothing but counts as a change of the whole
// document, so it reaches the form-data steps.
edit::Edit whole_change() { return edit::Batch{"Tidy up", {}}; }

TEST(XfaAfterEdit, UnwrittenFormDataIsReportedNotHidden) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  ASSERT_TRUE(s.get(id)->info.xfa_dynamic.has_value());
  ASSERT_TRUE(s.apply(id, whole_change()));
  const auto* doc = s.get(id);
  EXPECT_TRUE(holds(doc->xfa_warnings, xfa_form::kDataNotWritten));
  EXPECT_TRUE(holds(doc->info.warnings, xfa_form::kDataNotWritten));
  // A second edit does not repeat the note.
  ASSERT_TRUE(s.apply(id, whole_change()));
  EXPECT_EQ(std::count(doc->info.warnings.begin(), doc->info.warnings.end(), xfa_form::kDataNotWritten), 1);
}

TEST(XfaAfterEdit, OnlyFormsAndFieldChangingScopesTouchTheFormData) {
  Session s;
  auto plain = s.open("plain.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(plain, whole_change()));
  EXPECT_FALSE(holds(s.get(plain)->info.warnings, xfa_form::kDataNotWritten));

  auto form = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  ASSERT_TRUE(s.apply(form, set_info("Title", "Form")));  // information only
  EXPECT_FALSE(holds(s.get(form)->info.warnings, xfa_form::kDataNotWritten));
}

TEST(XfaAfterEdit, ScriptsRunOnlyWithATemplateAndNeverRefuseTheEdit) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  s.get_mut(id)->xfa_template = std::make_shared<const quarn_xfa::model::Template>();
  ASSERT_TRUE(s.apply(id, edit::Batch{"Fill", {set_info("Subject", "x")}}));
  EXPECT_TRUE(s.get(id)->js_output.messages.empty());
}

TEST(XfaState, TheLayoutRecordIsFollowedAfterEachRefresh) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_catalog_entry("/AcroForm << /Fields [] /TQXfaLayout << /Pages 3 /Warnings [(clipped text)] >> >>");
  Session s;
  auto id = s.open("laid.pdf", std::nullopt, shared(b.build())).value();
  auto* doc = s.get_mut(id);
  doc->xfa_warnings = {"XFA removed: datasets", "old layout note"};
  ASSERT_TRUE(s.apply(id, whole_change()));
  ASSERT_TRUE(doc->xfa_report.has_value());
  EXPECT_EQ(doc->xfa_report->page_count, 3u);
  EXPECT_EQ(doc->xfa_report->warnings, std::vector<std::string>{"clipped text"});
  // The form is back, so notes about its removal go.
  EXPECT_FALSE(holds(doc->xfa_warnings, "XFA removed: datasets"));
  EXPECT_TRUE(holds(doc->xfa_warnings, "old layout note"));

  auto plain = s.open("plain.pdf", std::nullopt, simple_pdf()).value();
  auto* p = s.get_mut(plain);
  p->xfa_warnings = {"XFA removed: datasets", "old layout note"};
  ASSERT_TRUE(s.apply(plain, whole_change()));
  EXPECT_FALSE(p->xfa_report.has_value());
  EXPECT_EQ(p->xfa_warnings, std::vector<std::string>{"XFA removed: datasets"});
}

}  // namespace
