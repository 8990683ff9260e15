/*
 * Checks the heights and widths the layouter works out for the content of fields, captions and
 * draws. Each test starts from a fresh Fixture, whose context sets 10-point Helvetica, and hands
 * hand-built model objects to the measuring methods. Most expected heights come from one line of
 * 11.5 points, which is 1.15 times the size, plus 4 points of padding in a text field. Widths are
 * compared with text_width for the same style, so no font metrics are written down here.
 */
#include <gtest/gtest.h>

#include <string>

#include "quarn_xfa/layout/layouter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace layout = quarn_xfa::layout;
namespace model = quarn_xfa::model;

// The order of the members matters: layouter is initialised from form, so form must be declared
// first.
struct Fixture {
  model::Template form;
  layout::Layouter layouter{form, {layout::default_page_area()}, nullptr};
  layout::Ctx ctx = [] {
    layout::Ctx c;
    c.size = 10;
    c.typeface = "Helvetica";
    return c;
  }();
};

model::Field text_field(bool multi_line = false) {
  model::Field f;
  f.ui = model::UiKind::TextEdit;
  f.multi_line = multi_line;
  return f;
}

// Without a reserve, the space for the caption is measured from its text.
model::Caption caption(std::string text, model::CaptionPlacement placement, std::optional<double> reserve = {}) {
  model::Caption c;
  c.value = model::value::Text{std::move(text)};
  c.placement = placement;
  c.reserve = reserve;
  return c;
}

TEST(XfaMeasureFields, TextFieldHeights) {
  Fixture r;
  // One line and the padding: 11.5 + 4 = 15.5.
  EXPECT_NEAR(r.layouter.field_content_height(text_field(), 200, r.ctx), 15.5, 1e-9);
  model::Field multi = text_field(true);
  // An empty multi-line field is still given three lines: 3 × 11.5 + 4 = 38.5.
  EXPECT_NEAR(r.layouter.field_content_height(multi, 200, r.ctx), 38.5, 1e-9);
  // Five lines of text in a narrow field grow it to five lines.
  multi.value = model::value::Text{"one\ntwo\nthree\nfour\nfive"};
  // 5 × 11.5 + 4 = 61.5.
  EXPECT_NEAR(r.layouter.field_content_height(multi, 200, r.ctx), 61.5, 1e-9);
  multi.common.h = 20;
  // Once the field has a height of its own, its text no longer adds lines and the three-line
  // figure returns.
  EXPECT_NEAR(r.layouter.field_content_height(multi, 200, r.ctx), 38.5, 1e-9);
}

TEST(XfaMeasureFields, ReadOnlyMeasuresNarrowerThanNonInteractive) {
  Fixture r;
  // Read-only text is measured at full scale in a field 4 points narrower.
  model::Field field = text_field(true);
  const std::string words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll";
  field.value = model::value::Text{words};
  layout::Ctx ctx = r.ctx;
  ctx.horizontal_scale = 0.5;
  // The field width below is taken from this, about a fifth of the whole text, so that the words
  // have to wrap.
  const double full = quarn_xfa::text::text_width(words, ctx.style());
  field.access = model::Access::NonInteractive;
  const double non_interactive = r.layouter.field_content_height(field, full / 5 + 1, ctx);
  field.access = model::Access::ReadOnly;
  const double read_only = r.layouter.field_content_height(field, full / 5 + 1, ctx);
  // 38.5 is the three-line minimum; a larger result shows that the wrapped text itself sets the
  // height.
  EXPECT_GT(non_interactive, 38.5);
  // Read-only text must come out more than three lines of 11.5 points taller.
  EXPECT_GT(read_only, non_interactive + 3 * 11.5);
}

TEST(XfaMeasureFields, CheckButtons) {
  Fixture r;
  model::Field check;
  check.ui = model::UiKind::CheckButton;
  r.ctx.size = 12;
  // A check button takes one line without the text field's padding: 12 × 1.15 = 13.8.
  EXPECT_NEAR(r.layouter.field_content_height(check, 100, r.ctx), 13.8, 1e-9);
  check.check_size = 20;
  EXPECT_NEAR(r.layouter.field_content_height(check, 100, r.ctx), 20, 1e-9);
  check.caption = caption("Yes", model::CaptionPlacement::Inline);
  // For a check button, an inline caption gives 255 in place of a side; for a text field it is
  // handled like a left caption and gives 0.
  EXPECT_EQ(r.layouter.caption_reserve(check, 100, r.ctx).first, 255);
}

TEST(XfaMeasureFields, CaptionSpace) {
  Fixture r;
  model::Field f = text_field();
  f.caption = caption("Name", model::CaptionPlacement::Left);
  const double name = quarn_xfa::text::text_width("Name", r.ctx.style());
  auto [p, reserve] = r.layouter.caption_reserve(f, 200, r.ctx);
  EXPECT_EQ(p, 0);
  // The caption's own width plus a gap of 2 points.
  EXPECT_NEAR(reserve, name + 2, 1e-9);
  f.caption = caption(std::string(80, 'W'), model::CaptionPlacement::Left);
  // A long caption is held to 60 percent of the field's width, 120 of 200, which leaves room for
  // the value.
  EXPECT_NEAR(r.layouter.caption_reserve(f, 200, r.ctx).second, 120, 1e-9);
  f.caption = caption("Name", model::CaptionPlacement::Inline);
  EXPECT_EQ(r.layouter.caption_reserve(f, 200, r.ctx), (std::pair<std::uint8_t, double>{0, name + 2}));

  f.caption = caption("", model::CaptionPlacement::Top, 20);
  // A caption on top adds its reserve to the field's height even when its text is empty: 15.5 +
  // 20.
  EXPECT_NEAR(r.layouter.field_content_height(f, 200, r.ctx), 35.5, 1e-9);
  f.caption = caption("Title", model::CaptionPlacement::Top);
  // Without a reserve it adds one line: 15.5 + 11.5 = 27.
  EXPECT_NEAR(r.layouter.field_content_height(f, 200, r.ctx), 27, 1e-9);
  f.caption->presence = model::Presence::Hidden;
  // A hidden caption gives up its space, while an invisible one, checked next, keeps it.
  EXPECT_NEAR(r.layouter.field_content_height(f, 200, r.ctx), 15.5, 1e-9);
  f.caption->presence = model::Presence::Invisible;
  EXPECT_NEAR(r.layouter.field_content_height(f, 200, r.ctx), 27, 1e-9);

  // A left caption that wraps to three lines makes the field that tall.
  f.caption = caption("aaaa bbbb cccc", model::CaptionPlacement::Left, 30);
  // 34.5 is three lines of 11.5 without padding. It wins over the 15.5 of the value beside it,
  // because the taller of the two sets the height.
  EXPECT_NEAR(r.layouter.field_content_height(f, 30 + quarn_xfa::text::text_width("aaaa ", r.ctx.style()), r.ctx),
              34.5, 1e-9);
}

TEST(XfaMeasureFields, Draws) {
  Fixture r;
  model::Draw picture;
  // A 200 × 100 PNG header.
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                0, 0, 0, 200, 0, 0, 0, 100, 8, 2, 0, 0, 0};
  picture.value = model::value::Image{"image/png", png};
  // The picture keeps its proportions when fitted to the width: 150 × 100 / 200 = 75.
  EXPECT_NEAR(r.layouter.draw_content_height(picture, 150, r.ctx), 75, 1e-9);
  picture.value = model::value::Image{"image/png", {1, 2, 3}};
  // These bytes give no picture size, so the height is taken to be the same as the width.
  EXPECT_NEAR(r.layouter.draw_content_height(picture, 150, r.ctx), 150, 1e-9);

  model::Draw words;
  words.value = model::value::Text{"ab\nabcd"};
  words.common.margin = {0, 3, 0, 2};
  r.ctx.margin_left = 1;
  const double widest = quarn_xfa::text::text_width("abcd", r.ctx.style());
  // The longest line decides, not the whole text. The paragraph's left margin of 1 and the side
  // margins 3 + 2 are added, with 0.01 spare so that rounding does not make the line wrap.
  EXPECT_NEAR(r.layouter.draw_width(words, 500, r.ctx), 1 + widest + 0.01 + 5, 1e-9);
  model::Draw empty;
  // Without content there is nothing to measure: the draw takes the full width on offer and no
  // height.
  EXPECT_EQ(r.layouter.draw_width(empty, 500, r.ctx), 500);
  EXPECT_EQ(r.layouter.draw_content_height(empty, 150, r.ctx), 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
