// The fixed-argument entry points answer exactly what their general forms
// answer with the fixed value.
#include <gtest/gtest.h>

#include <string>

#include "helpers.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test;

SharedBytes words_pdf(const std::string& line) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf 72 700 Td (" + line + ") Tj ET");
  b.add_page("BT /F1 12 Tf 72 700 Td (second page stays) Tj ET");
  return shared(b.build());
}

}  // namespace

// Without a page selection every difference is reported and marked, as the
// general forms do with an empty selection.
TEST(ShortForms, CompareWithoutAPageSelection) {
  session::Session s;
  // Each report carries the time it was written: a fixed clock keeps the
  // two from differing when a second ends between them.
  s.clock = [] { return std::int64_t{1'700'000'000}; };
  const auto a = words_pdf("the old text stays here"), b = words_pdf("the new text stays there");
  auto older = s.open("old.pdf", std::nullopt, a).value();
  auto newer = s.open("new.pdf", std::nullopt, b).value();
  auto general = compare::compare_report_of(s, older, newer, {});
  auto short_form = s.compare_report(older, newer);
  ASSERT_TRUE(general) << general.error().message();
  ASSERT_TRUE(short_form) << short_form.error().message();
  EXPECT_EQ(**short_form, **general);

  auto other = s.open("new copy.pdf", std::nullopt, b).value();
  auto marked_general = compare::mark_differences_of(s, older, newer, {});
  auto marked = s.mark_differences(older, other);
  ASSERT_TRUE(marked_general) << marked_general.error().message();
  ASSERT_TRUE(marked) << marked.error().message();
  EXPECT_EQ(*marked, *marked_general);
  EXPECT_GT(*marked, 0u);

  // A failure is the general form's failure.
  auto missing = s.compare_report(older, doc_state::DocId{9999});
  auto missing_general = compare::compare_report_of(s, older, doc_state::DocId{9999}, {});
  ASSERT_FALSE(missing);
  ASSERT_FALSE(missing_general);
  EXPECT_EQ(missing.error().message(), missing_general.error().message());
}

// Where no viewport covers the point, the inch default of the general form;
// a failure is the general form's text.
TEST(ShortForms, MeasurementScaleAndRenderConfig) {
  session::Session s;
  auto id = s.open("plain.pdf", std::nullopt, simple_pdf(2)).value();
  const auto* doc = s.get(id);
  ASSERT_TRUE(doc);
  for (std::size_t page : {0u, 1u}) {
    auto short_form = doc->measurement_scale(page, {10, 10});
    auto general = doc->measurement_scale_or(page, {10, 10}, 1.0 / 72, "in");
    ASSERT_TRUE(short_form) << short_form.error();
    ASSERT_TRUE(general);
    EXPECT_EQ(*short_form, *general);
    EXPECT_EQ(short_form->unit, "in");
  }
  auto missing = doc->measurement_scale(5, {10, 10});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), doc->measurement_scale_or(5, {10, 10}, 1.0 / 72, "in").error());

  auto config = s.render_config(id);
  ASSERT_TRUE(config);
  EXPECT_EQ(config->budget, doc->render_config().budget);
  EXPECT_EQ(config->parsed, doc->render_config().parsed);
  EXPECT_EQ(config->layers, doc->render_config().layers);
  EXPECT_EQ(config->hide_comments, doc->render_config().hide_comments);
  EXPECT_FALSE(s.render_config(doc_state::DocId{9999}));
}

}  // namespace QUARN_TEST_FILE
