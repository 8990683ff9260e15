/*
 * Applies edits to small PDF forms in a session and checks what becomes of the XFA data, the
 * scripts' output and the layout notes. The tests open documents built in memory, apply an edit
 * and read the state afterwards, using TestHook to reach the editor, the template and the stored
 * warnings. A template or warning is planted before the edit, because applying it triggers the
 * steps under test.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_engine/xfa_form.hpp"
#include "quarn_xfa/data_import.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// A static XFA form: one text field plus an XFA entry beside it.
SharedBytes xfa_form_pdf() {
  quarn_testkit::PdfBuilder b;
  // The number is reserved because the page's /Annots needs it before the field is written.
  auto field = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 200 720] /V (Ann) >>");
  auto xdp = b.add_stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>");
  // The XDP in this stream has no datasets packet, so form data found after an edit was put there
  // by the edit.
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

TEST(XfaAfterEdit, FieldChangesReachTheFormDataWithoutAStubNote) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  ASSERT_TRUE(s.get(id)->info().xfa_dynamic.has_value());
  ASSERT_TRUE(s.apply(id, whole_change()));
  const auto* doc = s.get(id);
  EXPECT_TRUE(std::none_of(doc->info().warnings.begin(), doc->info().warnings.end(),
                           [](const std::string& w) { return w.find("not available in this build") != std::string::npos; }));
  auto data = quarn_xfa::data::import::datasets_packet(TestHook::editor(*doc)->doc);
  // Two checks: the read succeeded, and it found a packet.
  ASSERT_TRUE(data && *data);
  EXPECT_NE((*data)->find("<name>Ann</name>"), std::string::npos) << **data;
}

TEST(XfaAfterEdit, OnlyFormsAndFieldChangingScopesTouchTheFormData) {
  Session s;
  auto form = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  // Taken before the edit and compared whole, so a packet that was created, altered or no longer
  // readable would fail the test.
  const auto before = quarn_xfa::data::import::datasets_packet(TestHook::editor(*s.get(form))->doc);
  ASSERT_TRUE(s.apply(form, set_info("Title", "Form")));  // information only
  EXPECT_EQ(quarn_xfa::data::import::datasets_packet(TestHook::editor(*s.get(form))->doc), before);
}

TEST(XfaAfterEdit, ScriptsRunOnlyWithATemplateAndNeverRefuseTheEdit) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, xfa_form_pdf()).value();
  // An empty template is enough to stand for a form that has one. The edit must still succeed and
  // leave no script messages.
  TestHook::xfa_template(*s.get_mut(id)) = std::make_shared<const quarn_xfa::model::Template>();
  ASSERT_TRUE(s.apply(id, edit::Batch{"Fill", {set_info("Subject", "x")}}));
  EXPECT_TRUE(s.get(id)->js_output().messages.empty());
}

TEST(XfaState, TheLayoutRecordIsFollowedAfterEachRefresh) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  b.add_catalog_entry("/AcroForm << /Fields [] /TQXfaLayout << /Pages 3 /Warnings [(clipped text)] >> >>");
  Session s;
  auto id = s.open("laid.pdf", std::nullopt, shared(b.build())).value();
  auto* doc = s.get_mut(id);
  // One note about a removed form and one about its layout are planted, to see which of them
  // survives the refresh.
  TestHook::xfa_warnings(*doc) = {"XFA removed: datasets", "old layout note"};
  ASSERT_TRUE(s.apply(id, whole_change()));
  ASSERT_TRUE(doc->xfa_report().has_value());
  EXPECT_EQ(doc->xfa_report()->page_count, 3u);
  EXPECT_EQ(doc->xfa_report()->warnings, std::vector<std::string>{"clipped text"});
  // The form is back, so notes about its removal go.
  EXPECT_FALSE(holds(doc->xfa_warnings(), "XFA removed: datasets"));
  EXPECT_TRUE(holds(doc->xfa_warnings(), "old layout note"));

  auto plain = s.open("plain.pdf", std::nullopt, simple_pdf()).value();
  auto* p = s.get_mut(plain);
  TestHook::xfa_warnings(*p) = {"XFA removed: datasets", "old layout note"};
  ASSERT_TRUE(s.apply(plain, whole_change()));
  // Without a layout record the outcome is reversed: there is no report, the layout note is
  // dropped and the note about the removal stays.
  EXPECT_FALSE(p->xfa_report().has_value());
  EXPECT_EQ(p->xfa_warnings(), std::vector<std::string>{"XFA removed: datasets"});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
