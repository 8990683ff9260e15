// How a text box of the content tool lays its text out on the page: one job
// while every line keeps a left box alignment, otherwise line by line with
// each row moved to its line's side; letter spacing shortens the wrap.

#include <gtest/gtest.h>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace cu = quarn_desktop::tools::content_ui;
namespace tk = weft_ui::tk;
using quarn_edit::added::types::AddedText;
using quarn_edit::added::types::Align;

TEST(ContentTextLayout, SpacingShortensTheWrapAndLinesTakeTheirOwnSides) {
  const tk::FontId font = tk::FontId::proportional(14.0f);
  const tk::Color32 black = tk::Color32::black();
  const tk::LayoutJob job = cu::spaced_job("abc", font, black, 3.0f, 200.0f);
  EXPECT_FLOAT_EQ(job.wrap.max_width, 197.0f) << "the spacing after a row's last character does not break it";
  ASSERT_EQ(job.sections.size(), 1u);
  EXPECT_FLOAT_EQ(job.sections[0].format.letter_spacing, 3.0f);
  EXPECT_EQ(job.halign, tk::Align::Start);
  EXPECT_FLOAT_EQ(cu::spaced_job("abc", font, black, 300.0f, 200.0f).wrap.max_width, 0.0f);

  weft_ui::testing::Harness h;
  h.frame([&](tk::Ui& ui) {
    const tk::Context& ctx = ui.ctx();
    AddedText look;
    look.align = Align::Left;
    const auto plain = cu::lay_out_text(ctx, "ab\ncd", look, font, black, 0.0f, 200.0f);
    ASSERT_EQ(plain->rows.size(), 2u);
    EXPECT_FLOAT_EQ(plain->rows[1].rect.min.x, 0.0f);

    // One line centred: laid out line by line, that line's row centred in
    // the wrap width, the other at the left.
    look.aligns = {std::nullopt, Align::Center};
    const auto mixed = cu::lay_out_text(ctx, "ab\ncd", look, font, black, 0.0f, 200.0f);
    ASSERT_EQ(mixed->rows.size(), 2u);
    EXPECT_FLOAT_EQ(mixed->rows[0].rect.min.x, 0.0f);
    const tk::Rect centred = mixed->rows[1].rect;
    EXPECT_NEAR(centred.min.x, (200.0f - centred.width()) / 2, 1e-3);
    EXPECT_EQ(mixed->rows[1].byte_start, 3u) << "rows keep their place in the whole text";
    EXPECT_GT(mixed->rows[1].rect.min.y, mixed->rows[0].rect.min.y);
    EXPECT_FLOAT_EQ(mixed->rect.width(), 200.0f);

    // A right-aligned box: every line without its own alignment goes right.
    look.align = Align::Right;
    look.aligns = {};
    const auto right = cu::lay_out_text(ctx, "ab\ncd", look, font, black, 0.0f, 200.0f);
    for (const auto& row : right->rows) EXPECT_NEAR(row.rect.max.x, 200.0f, 1e-3);
  });
}

// A justified box spreads every row that wrapped to the wrap width; the last
// row of a paragraph, a row ended by a line break, and a left box do not.
TEST(ContentTextLayout, JustifiedRowsFillTheWrapWidth) {
  const tk::FontId font = tk::FontId::proportional(14.0f);
  const tk::Color32 black = tk::Color32::black();
  const std::string text = "one two three four five six seven eight nine ten\nshort line";
  weft_ui::testing::Harness h;
  h.frame([&](tk::Ui& ui) {
    const tk::Context& ctx = ui.ctx();
    AddedText look;
    look.align = Align::Justify;
    const auto justified = cu::lay_out_text(ctx, text, look, font, black, 0.0f, 120.0f);
    look.align = Align::Left;
    const auto left = cu::lay_out_text(ctx, text, look, font, black, 0.0f, 120.0f);
    ASSERT_EQ(justified->rows.size(), left->rows.size());
    ASSERT_GE(justified->rows.size(), 3u);
    const std::size_t last = justified->rows.size() - 1;
    for (std::size_t i = 0; i + 1 < last; ++i) {
      EXPECT_NEAR(justified->rows[i].rect.width(), 120.0f, 1e-3) << "row " << i;
      EXPECT_LT(left->rows[i].rect.width(), 120.0f) << "row " << i;
      EXPECT_GE(justified->rows[i].glyphs.back().x, left->rows[i].glyphs.back().x);
    }
    EXPECT_FLOAT_EQ(justified->rows[last].rect.width(), left->rows[last].rect.width()) << "a paragraph's last row";
    EXPECT_FLOAT_EQ(justified->rows[last - 1].rect.width(), left->rows[last - 1].rect.width())
        << "the row before the line break";

    // Per line: a justified line beside a centred one is justified too.
    look.align = Align::Left;
    look.aligns = {Align::Justify, Align::Center};
    const auto mixed = cu::lay_out_text(ctx, text, look, font, black, 0.0f, 120.0f);
    EXPECT_NEAR(mixed->rows[0].rect.width(), 120.0f, 1e-3);
  });
}

}  // namespace

}  // namespace QUARN_TEST_FILE
