/*
 * Checks that an edit is refused while text still lies under a redaction mark. marked builds a
 * page with one line of text and one mark, and verify passes that same document as both the state
 * before and the state after, as if the edit had removed nothing. The mark's rectangle then
 * decides the outcome, which found_under turns into a string to compare. The overlay test instead
 * changes a clone, so that the two states differ.
 */
#include "verify.hpp"

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "inspection.hpp"
#include "quarn_model/page_tree.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_engine;
using namespace engine_test;
using quarn_cos::object::Object;

namespace {

// "Hello" in 12-point Helvetica at (72, 720) under a redaction mark.
SharedBytes marked(const std::string& rect, int rotate = 0, const std::string& text = "Hello") {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // The number is reserved before the page is added, because the page's /Annots has to name the
  // mark.
  auto mark = b.reserve();
  b.add_page("BT /F1 12 Tf 72 720 Td (" + text + ") Tj ET", 612, 792,
             "/Rotate " + std::to_string(rotate) + " /Annots [" + std::to_string(mark) + " 0 R]");
  b.set(mark, "<< /Type /Annot /Subtype /Redact /Rect [" + rect + "] >>");
  return shared(b.build());
}

std::expected<void, error::EditError> verify(const SharedBytes& bytes,
                                             std::optional<std::vector<std::size_t>> pages = std::nullopt) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
  auto info = detail::inspect(bytes).value();
  return detail::verify_redactions(doc, doc, pages, {}, info.pages);
}

TEST(Redactions, TextLeftUnderAMarkRefusesTheEdit) {
  // The text and the mark share the page's unrotated coordinates, so turning the page must not
  // change the count: the five letters of "Hello".
  for (int rotate : {0, 90, 180, 270}) {
    auto r = verify(marked("70 712 110 735", rotate));
    ASSERT_FALSE(r) << rotate;
    EXPECT_EQ(r.error().kind(), error::EditError::Kind::Redact);
    EXPECT_EQ(r.error().message(),
              "redaction could not be verified: 5 item(s) were still found under the marks, so nothing was changed")
        << rotate;
  }
  EXPECT_TRUE(verify(marked("300 300 400 400")));
  // Page numbers count from 0, so the list names a second page and leaves out the marked one.
  EXPECT_TRUE(verify(marked("70 712 110 735"), std::vector<std::size_t>{1})) << "the page is not in the edit's list";
}

std::string found_under(const std::string& rect, const std::string& text = "Hello") {
  auto r = verify(marked(rect, 0, text));
  return r ? "passed" : r.error().message();
}

std::string items(int n) {
  return "redaction could not be verified: " + std::to_string(n) +
         " item(s) were still found under the marks, so nothing was changed";
}

// An item counts when a mark covers at least half of it. At 12 points the
// Helvetica "H" spans 72 to 80.664 and the "e" 80.664 to 87.336, so its
// middle lies at 84.
TEST(Redactions, AnItemCountsWhenHalfOfItIsCovered) {
  // The mark covers 3.386 of the 6.672 points of the "e", just over half, so it counts along with
  // the "H".
  EXPECT_EQ(found_under("60 712 84.05 735"), items(2));
  // At 83.9 the covered part is 3.236 points, under the half of 3.336, and the "H" is left alone.
  EXPECT_EQ(found_under("60 712 83.9 735"), items(1));
  // A blank item never counts, however covered.
  EXPECT_EQ(found_under("60 712 200 735", "Hel lo"), items(5));
  EXPECT_EQ(found_under("60 712 200 735"), items(5));
}

TEST(Redactions, OverlaysDrawnByTheRunAreNotChecked) {
  auto bytes = marked("300 300 400 400");
  auto before = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
  // The change goes into a clone, so before keeps the page as it was without the overlay.
  auto working = before.clone();
  auto page = quarn_model::pages(working).front();
  auto overlay = working.add(Object(quarn_cos::object::Stream::from_raw(
      {}, quarn_testkit::to_bytes("BT /F1 12 Tf 310 350 Td (REDACTED) Tj ET"))));
  // The page's own content is taken out first, because the update below replaces the entry that
  // holds it.
  auto original = *page.dict.get("Contents");
  ASSERT_TRUE(working.update_dict(page.id.num, page.id.generation, [&](auto& d) {
    // The own content comes first and the overlay after it, so the overlay is drawn on top.
    d.set("Contents", Object(quarn_cos::object::Array{original, Object(overlay)}));
  }));
  auto info = detail::inspect(bytes).value();
  // The overlay's text lies inside the mark, and naming its stream is what lets it pass. Without
  // the name its eight letters count as left over; "Hello" is outside the mark and adds nothing.
  EXPECT_TRUE(detail::verify_redactions(before, working, std::nullopt, {overlay}, info.pages));
  auto r = detail::verify_redactions(before, working, std::nullopt, {}, info.pages);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(),
            "redaction could not be verified: 8 item(s) were still found under the marks, so nothing was changed");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
