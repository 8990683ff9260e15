#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_edit/text/interp.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text::interp;
using text_fixture::ops_of;

namespace {

std::expected<std::vector<Shown>, quarn_edit::EditError> read(std::string_view content, Carry& carry) {
  FontCache fonts;
  return interpret(text_fixture::empty_doc(), ops_of(content), text_fixture::resources(), fonts, carry, nullptr,
                   nullptr);
}

}  // namespace

// A page split into units may open more saves than are kept in one unit and
// close them in the next: the Q operators of the saves not kept are still
// skipped there, so each Q restores the state its own q saved.
TEST(InterpreterCarry, SavesPastTheLimitStayPairedAcrossUnits) {
  std::string first;
  for (int i = 0; i < 4097; ++i) first += "q ";
  first += "1 0 0 1 7 0 cm";
  auto carry = Carry::new_();
  ASSERT_TRUE(read(first, carry));
  EXPECT_EQ(carry.core.saved.size(), 4096u);
  // The first Q closes the save that was not kept, so the shift stays; the
  // next one restores the state from before it.
  auto r = read("Q BT /F1 10 Tf (A) Tj ET Q BT /F1 10 Tf (B) Tj ET", carry);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 2u);
  EXPECT_DOUBLE_EQ((*r)[0].start.x, 7);
  EXPECT_DOUBLE_EQ((*r)[1].start.x, 0);
  EXPECT_EQ(carry.core.saved.size(), 4095u);
}

// A state given by the caller (as for a form read from its call) shows with
// the font it names, its fallback and its writing mode.
TEST(InterpreterCarry, AGivenStateKeepsItsFont) {
  auto metrics = std::make_shared<const Metrics>(Metrics::fallback());
  Ts given;
  given.font = FontSel{"Given", metrics};
  given.fallback_font = "Fallback";
  given.encoding_error = std::make_shared<const std::string>("the text encoding is invalid");
  given.size = 10;
  auto carry = Carry::from(given);
  auto r = read("BT (A) Tj ET", carry);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  const Shown& s = (*r)[0];
  EXPECT_EQ(s.font_resource, "Given");
  EXPECT_EQ(s.state->font->metrics, metrics);
  EXPECT_EQ(s.fallback_font, std::optional<std::string>("Fallback"));
  ASSERT_TRUE(s.state->encoding_error);
  EXPECT_EQ(*s.state->encoding_error, "the text encoding is invalid");
  EXPECT_FALSE(s.vertical());
  EXPECT_EQ(s.text, "A");
  // The carry keeps the interpreter's state, so the next unit still knows
  // what the given state said of its font.
  auto next = read("BT (B) Tj ET", carry);
  ASSERT_TRUE(next);
  ASSERT_EQ(next->size(), 1u);
  EXPECT_EQ((*next)[0].fallback_font, std::optional<std::string>("Fallback"));
  ASSERT_TRUE(carry.state().font);
  EXPECT_EQ(carry.state().font->name, "Given");
}

}  // namespace QUARN_TEST_FILE
