/*
 * Checks how glyphs are assigned to planned fonts, how a face is chosen for a text and which
 * standard font replaces one that is not embedded. A TextPlan hands out slots, pairs of font index
 * and code, and later answers for the advance behind a slot. Face choice scores candidates by the
 * characters they cover and keeps lookups in a Coverage memo that callers pass in.
 */
#include <gtest/gtest.h>

#include "font_builder.hpp"
#include "quarn_fonts/fallback.hpp"
#include "quarn_fonts/plan.hpp"
#include "quarn_fonts/weft.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::plan;
namespace w = quarn_fonts::weft;
namespace fb = quarn_fonts::fallback;

namespace {

// An outline without contours, enough for tests that look only at slots and advances.
quarn_fonts::script::GlyphOutline outline(double advance) { return {{}, advance, {0, 0, advance, 0}}; }

}  // namespace

TEST(TextPlan, FontsFillAndOverflow) {
  qp::TextPlan plan;
  const auto& face = w::INTER_REGULAR_FACE;
  // Adding the same character again takes a new slot each time, so 240 calls fill font 0 and the
  // next glyph opens font 1. Codes start at 1, so advance(1, 0) below is 0.
  for (std::size_t i = 0; i < 240; ++i) ASSERT_TRUE(plan.add_glyph(face, U'a', outline(0.5)));
  auto next = plan.add_glyph(face, U'b', outline(0.7));
  EXPECT_EQ(next, (qp::Slot{1, 1}));
  EXPECT_DOUBLE_EQ(plan.advance(0, 240), 0.5);
  EXPECT_DOUBLE_EQ(plan.advance(1, 1), 0.7);
  EXPECT_EQ(plan.advance(1, 0), 0);
  EXPECT_EQ(plan.advance(1, 2), 0);
  EXPECT_EQ(plan.advance(7, 1), 0);
  while (plan.planned_glyphs() < 2400) ASSERT_TRUE(plan.add_glyph(face, U'c', outline(0.5)));
  EXPECT_EQ(plan.fonts.size(), 10u);
  EXPECT_EQ(plan.add_glyph(face, U'd', outline(0.5)), std::nullopt);
  // All ten fonts of this face are full, so the answer is false with 10, one past the last index.
  EXPECT_EQ(plan.font_of_face("Inter"), (std::pair<bool, std::size_t>{false, 10}));
  // The question mark needs a slot like any other glyph and gets none from a full plan.
  EXPECT_EQ(plan.question_mark(face, std::nullopt), std::nullopt);
}

TEST(TextPlan, QuestionMarkIsPlannedOnce) {
  qp::TextPlan plan;
  const auto& face = w::INTER_REGULAR_FACE;
  auto first = plan.question_mark(face, std::nullopt);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(plan.question_mark(face, std::nullopt), first);
  EXPECT_EQ(plan.question_mark(face, 0), first);
  EXPECT_EQ(plan.planned_glyphs(), 1u);
  // A preferred index that names no font is passed over.
  EXPECT_EQ(plan.question_mark(face, 5), first);
  EXPECT_GT(plan.advance(first->first, first->second), 0.3);
}

TEST(TextPlan, Registered) {
  qp::TextPlan plan;
  plan.add_glyph(w::INTER_REGULAR_FACE, U'a', outline(0.5));
  std::vector<qp::Slot> slots = {{0, 1}};
  // An empty list needs no font, so it passes even before any font has a resource name.
  EXPECT_TRUE(plan.registered({}));
  EXPECT_FALSE(plan.registered(slots));
  plan.fonts[0].resource = "T3a";
  EXPECT_TRUE(plan.registered(slots));
  slots.push_back({3, 1});
  // One slot whose font does not exist is enough to fail the whole list.
  EXPECT_FALSE(plan.registered(slots));
}

TEST(ChooseFace, CoverageScores) {
  // Three built faces: A+B, A only, none of the letters.
  fonts_test::FontSpec ab, a_only, none;
  a_only.cmap = {{'A', 1}};
  none.cmap = {{'Z', 1}};
  const auto pab = fonts_test::build_font(ab), pa = fonts_test::build_font(a_only), pn = fonts_test::build_font(none);
  const w::WeftFont fab{"AB", "Regular", {}, pab}, fa{"A", "Regular", {}, pa}, fnone{"None", "Regular", {}, pn};

  qp::Coverage cov;
  std::vector<const w::WeftFont*> list = {&fa, &fab};
  EXPECT_EQ(qp::choose_face(list, "AB", cov), &fab);
  EXPECT_EQ(qp::choose_face(list, "", cov), &fa);
  // Every occurrence counts, not every distinct letter: in AAZ the second A lifts both faces to 2,
  // while in ABZ the face with B leads by 2 to 1.
  std::vector<const w::WeftFont*> tie = {&fa, &fab};
  EXPECT_EQ(qp::choose_face(tie, "AAZ", cov), &fa);  // 2 and 2: the earlier wins
  EXPECT_EQ(qp::choose_face(tie, "ABZ", cov), &fab);
  std::vector<const w::WeftFont*> nothing = {&fnone};
  qp::Coverage fresh;  // the memo is keyed by position in one candidate list
  EXPECT_EQ(qp::choose_face(nothing, "AB", fresh), nullptr);
  EXPECT_EQ(qp::choose_face({}, "AB", cov), nullptr);

  qp::Coverage memo;
  memo.has(0, pab, U'A');
  memo.has(0, pab, U'A');
  // The second question about the same position and character is answered from the memo.
  EXPECT_EQ(memo.lookups(), 1u);
  // A collection header that lists no fonts covers nothing. Position 1 is used because position 0
  // already has an answer for 'A'.
  EXPECT_FALSE(memo.has(1, std::vector<std::uint8_t>{'t', 't', 'c', 'f', 0, 0, 0, 0, 0, 0, 0, 0}, U'A'));

  qp::Coverage c2;
  // The Japanese face is optional, so both builds are checked: without it the list is empty and no
  // face is chosen.
  if (w::document_japanese_font() == nullptr) {
    EXPECT_TRUE(qp::document_faces().empty());
    EXPECT_EQ(qp::choose_face(qp::document_faces(), "A", c2), nullptr);
  } else {
    ASSERT_EQ(qp::document_faces(), std::vector<const w::WeftFont*>{w::document_japanese_font()});
    EXPECT_EQ(qp::choose_face(qp::document_faces(), "\xE3\x81\x82", c2), w::document_japanese_font());
  }
}

TEST(Substitute, Rules) {
  auto std_of = [](const fb::Substitution& s) { return s.face_name().value_or("<none>"); };
  // The second value tells which rule decided. An embedded font comes first, with 0 and no
  // replacement name.
  auto [emb, r0] = fb::substitute("Anything", std::nullopt, 0, true);
  EXPECT_EQ(r0, 0);
  EXPECT_EQ(emb.face_name(), std::nullopt);
  auto [arial, r1] = fb::substitute("Arial,Bold", std::nullopt, 0, false);
  EXPECT_EQ(std_of(arial), "Helvetica-Bold");
  EXPECT_EQ(r1, 1);
  auto [mono, r2] = fb::substitute("DejaVuSansMono", std::nullopt, 0, false);
  EXPECT_EQ(std_of(mono), "Courier");
  EXPECT_EQ(r2, 2);
  // The descriptor flags add up serif (2), italic (64) and forced bold (262144), which together
  // select Times-BoldItalic.
  auto [bask, r6] = fb::substitute("Baskerville", std::nullopt, 2 + 64 + 262144, false);
  EXPECT_EQ(std_of(bask), "Times-BoldItalic");
  EXPECT_EQ(r6, 6);
  auto [fixed, r6b] = fb::substitute("Consolata", std::nullopt, 1 + 64, false);
  EXPECT_EQ(std_of(fixed), "Courier-Oblique");
  // A font of a Japanese collection gets no standard replacement, as those have no such glyphs;
  // Identity below names no language and goes on to the general rule.
  auto [cjk, r5] = fb::substitute("MSMincho", std::string_view("Japan1"), 0, false);
  EXPECT_TRUE(std::holds_alternative<fb::Nothing>(cjk.kind()));
  EXPECT_EQ(r5, 5);
  auto [plain, r6c] = fb::substitute("Futura", std::string_view("Identity"), 0, false);
  EXPECT_EQ(std_of(plain), "Helvetica");
  EXPECT_EQ(r6c, 6);
  (void)r6b;
  const fb::Substitution face(fb::Face{&w::INTER_SEMIBOLD_FACE});
  EXPECT_EQ(face.face_name(), "Inter SemiBold");
}

}  // namespace QUARN_TEST_FILE
