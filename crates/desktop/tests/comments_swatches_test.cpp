// The colour chooser every colour is picked with, and text boxes sized to
// their text.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {
namespace {

namespace tk = weft_ui::tk;
namespace chooser = quarn_desktop::widgets;
namespace geometry = quarn_desktop::tools::comments::geometry;
using chooser::Colour;

// Drives the colour chooser through headless frames and checks what it answers, then checks text
// box geometry as plain arithmetic. A test sets the draw callback, runs a frame so that the
// widgets have access nodes, and then clicks by label or by position. The callback stores the
// chooser's answer in each frame, so after a click it holds that of the release frame. Recent
// colours are kept with the context, so each test starts with its own list.
struct Bench {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;
  std::function<void(tk::Ui&)> draw;

  // Needs draw to be set, since calling an empty std::function throws. The queued events go to
  // this one frame only.
  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector has no promised content, so it is emptied before new events are queued.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    ctx.end_frame();
  }
  // Press in one frame, release in the next: the release frame is the click.
  void click(tk::Vec2 at) {
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frame();
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frame();
  }
  // Returns the first node with exactly this label, or null. Where two grids show the same label,
  // only the first is reachable this way, and the second needs a click by position.
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  void click(std::string_view label) {
    const tk::AccessNode* n = node(label);
    // A failed ASSERT returns from this helper only; the calling test goes on without the click.
    ASSERT_NE(n, nullptr) << label;
    // The centre is passed by value, so the node pointer is not used once new frames run.
    click(n->bounds.center());
  }
  std::vector<std::string> selected() const {
    std::vector<std::string> out;
    for (const auto& n : ctx.access().nodes())
      if (n.selected.value_or(false)) out.push_back(n.label);
    return out;
  }
};

// One grid at a fixed place; the colour of the frame it answered in.
struct GridBench : Bench {
  std::optional<Colour> current;
  // Overwritten in every frame, with nothing when there is no answer, so it must be read before
  // the next frame.
  std::optional<Colour> last;
  int answers = 0;
  GridBench() {
    // The callback captures this, so a copied or moved bench would still draw into the old one.
    draw = [this](tk::Ui& ui) {
      last = chooser::swatch_grid(ui, current);
      answers += last.has_value();
    };
    // Without a first frame there would be no nodes for a click by label to find.
    frame();
  }
};

TEST(CommentSwatches, PaletteSwatchesAnswerTheirExactTriples) {
  GridBench b;
  EXPECT_TRUE(b.selected().empty()) << "no current colour rings nothing";
  b.click("Yellow");
  ASSERT_TRUE(b.last);
  EXPECT_EQ(*b.last, (Colour{1.0, 0.94, 0.0}));
  b.frame();
  EXPECT_FALSE(b.last) << "a choice is answered in its frame only";
  EXPECT_EQ(b.answers, 1);

  // The ring goes by closeness, not equality. The first two reds are 0.035 apart in their first
  // channel, and only one of them is near enough to ring Red.
  const struct {
    Colour current;
    std::vector<std::string> ringed;
  } cases[] = {
      {{0.895, 0.125, 0.14}, {"Red"}},
      {{0.93, 0.13, 0.13}, {}},
      {{0.5, 0.5, 0.5}, {"Gray"}},
  };
  for (const auto& c : cases) {
    b.current = c.current;
    b.frame();
    EXPECT_EQ(b.selected(), c.ringed) << c.current[0];
  }
}

TEST(CommentSwatches, CustomColoursAreAppliedAndRememberedNewestFirst) {
  GridBench b;
  // In bytes this is 20, 115, 230, or 14, 73, E6 in hex, which is why its recent swatch is
  // labelled #1473E6.
  b.current = Colour{20 / 255.0, 115 / 255.0, 230 / 255.0};
  b.click("Other colour…");
  b.frame();
  EXPECT_EQ(b.node("Other colour…")->selected, true);
  ASSERT_NE(b.node("Apply"), nullptr) << "the picker opens";
  b.click("Apply");
  ASSERT_TRUE(b.last);
  EXPECT_EQ(*b.last, (Colour{20 / 255.0, 115 / 255.0, 230 / 255.0})) << "seeded from the current colour";
  b.frame();
  EXPECT_EQ(b.node("Apply"), nullptr) << "a choice closes the picker";
  ASSERT_NE(b.node("#1473E6"), nullptr);
  EXPECT_NE(b.node("Recent colours"), nullptr);

  // A recent swatch answers its stored triple and changes nothing.
  b.current.reset();
  // With no current colour to fall back on, the triple answered next has to come from the recent
  // swatch.
  b.frame();
  b.click("#1473E6");
  EXPECT_EQ(*b.last, (Colour{20 / 255.0, 115 / 255.0, 230 / 255.0}));
  EXPECT_EQ(chooser::recent_custom_colours(b.ctx).size(), 1u);

  // Clicking a palette swatch while the picker is open answers it and closes the picker.
  b.click("Other colour…");
  ASSERT_NE(b.node("Apply"), nullptr);
  b.click("Green");
  EXPECT_EQ(*b.last, (Colour{0.18, 0.62, 0.36}));
  b.frame();
  EXPECT_EQ(b.node("Apply"), nullptr);
  EXPECT_EQ(chooser::recent_custom_colours(b.ctx).size(), 1u) << "palette choices are never remembered";
}

TEST(CommentSwatches, RecentListRules) {
  tk::Context ctx;
  const double inf = std::numeric_limits<double>::infinity();
  chooser::remember_custom_colour(ctx, {0.99, 0.93, 0.01});  // within 0.02 of Yellow
  // Infinity and NaN are refused outright, whereas the finite values out of range further down are
  // clamped to 0 and 1.
  chooser::remember_custom_colour(ctx, {inf, 0, 0});
  chooser::remember_custom_colour(ctx, {std::nan(""), 0, 0});
  EXPECT_TRUE(chooser::recent_custom_colours(ctx).empty());

  chooser::remember_custom_colour(ctx, {1.5, -0.2, 0.3});
  EXPECT_EQ(chooser::recent_custom_colours(ctx), (std::vector<Colour>{{1.0, 0.0, 0.3}})) << "clamped";
  // The clamped colour and these six make seven, but the list holds five: 0.6, 0.5, 0.4, 0.3, 0.2.
  // The 0.305 that follows is close enough to 0.3 to replace it, so 0.2 is not pushed out.
  for (int i = 1; i <= 6; ++i) chooser::remember_custom_colour(ctx, {0.1 * i, 0.3, 0.7});
  chooser::remember_custom_colour(ctx, {0.305, 0.3, 0.7});  // the third again: moves to the front
  const std::vector<Colour> want{{0.305, 0.3, 0.7}, {0.6, 0.3, 0.7}, {0.5, 0.3, 0.7}, {0.4, 0.3, 0.7}, {0.2, 0.3, 0.7}};
  const auto got = chooser::recent_custom_colours(ctx);
  ASSERT_EQ(got.size(), want.size());
  // The products are not exactly the literals: 0.1 * 6 gives 0.6000000000000001.
  for (std::size_t i = 0; i < want.size(); ++i)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[i][c], want[i][c], 1e-12) << i;
}

TEST(CommentSwatches, TwoGridsKeepTheirOwnPickerAndShareRecentColours) {
  Bench b;
  std::optional<Colour> first, second;
  b.draw = [&](tk::Ui& ui) {
    first = chooser::swatch_grid(ui, std::nullopt);
    ui.add_space(20);
    second = chooser::swatch_grid(ui, std::nullopt);
  };
  b.frame();
  std::vector<const tk::AccessNode*> buttons;
  for (const auto& n : b.ctx.access().nodes())
    if (n.label == "Other colour…") buttons.push_back(&n);
  ASSERT_EQ(buttons.size(), 2u);
  // Both buttons carry the same label, so the position picks the grid.
  b.click(buttons[0]->bounds.center());
  int applies = 0;
  for (const auto& n : b.ctx.access().nodes()) applies += n.label == "Apply";
  EXPECT_EQ(applies, 1) << "only the first grid's picker opened";
  b.click("Apply");
  EXPECT_EQ(first, (Colour{0, 0, 0})) << "no current colour: the picker starts on black";
  b.frame();
  int recent = 0;
  for (const auto& n : b.ctx.access().nodes()) recent += n.label == "Recent colours";
  EXPECT_EQ(recent, 0) << "black is a palette colour, so nothing is remembered";
}

TEST(CommentSwatches, FillPickerOffersNoFill) {
  Bench b;
  std::optional<Colour> fill;
  // The outer optional says whether a choice was made in this frame, the inner one whether that
  // choice is a colour. Set outside and empty inside therefore means No fill.
  std::optional<std::optional<Colour>> got;
  b.draw = [&](tk::Ui& ui) { got = chooser::fill_picker(ui, fill); };
  b.frame();
  EXPECT_EQ(b.selected(), std::vector<std::string>{"No fill"});
  fill = Colour{0.0, 0.47, 0.84};
  b.frame();
  EXPECT_EQ(b.selected(), std::vector<std::string>{"Blue"});
  // The test never writes the answer back, so fill stays blue through both clicks.
  b.click("No fill");
  ASSERT_TRUE(got);
  EXPECT_FALSE(*got);
  b.click("Pink");
  ASSERT_TRUE(got && *got);
  EXPECT_EQ(**got, (Colour{1.0, 0.37, 0.64}));
  b.frame();
  EXPECT_FALSE(got);
}

TEST(CommentGeometry, TextBoxesAreSizedToTheirText) {
  const quarn_geom::Point a{100, 500};
  // Helvetica advances of A to J: 667 667 722 722 667 611 778 722 278 500.
  const double ten = 6334 * 12 / 1000.0 + 8;
  // Height is 1.2 times the size per line plus 6, here 20.4. Width is the text's advance plus 8,
  // so ten comes to 84.008.
  const double one_line = 12 * 1.2 + 6;
  // The point a is the corner where the text starts, and the box grows from it. Unrotated, it
  // grows right and down, from y 500 to 479.6. At 90 the width runs up the y axis and the height
  // along x, giving 100 to 120.4 by 500 to 540; 180 and 270 turn it on in the same way. The
  // minimum of 40 replaces a smaller width, and with a minimum of 0 an empty text keeps the bare 8
  // and one line's height.
  const struct {
    const char* text;
    double size;
    int rotation;
    double min_width;
    quarn_geom::Rect want;
  } cases[] = {
      {"ABCDEFGHIJ", 12, 0, 40, {100, 500 - one_line, 100 + ten, 500}},
      {"a", 12, 0, 40, {100, 500 - one_line, 140, 500}},
      {"", 12, 0, 0, {100, 500 - one_line, 108, 500}},
      // Turned pages lay the box along the screen's right and down.
      {"a", 12, 90, 40, {100, 500, 100 + one_line, 540}},
      {"a", 12, 180, 40, {60, 500, 100, 500 + one_line}},
      {"a", 12, 270, 40, {100 - one_line, 460, 100, 500}},
      // Two typed lines make two rows.
      {"a\nb", 10, 0, 40, {100, 500 - (10 * 2 * 1.2 + 6), 140, 500}},
  };
  for (const auto& c : cases) {
    const quarn_geom::Rect r = geometry::sized_text_box_rect(a, c.text, c.size, c.rotation, c.min_width);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(r[i], c.want[i], 1e-9) << '"' << c.text << "\" @" << c.rotation << " #" << i;
  }
  // A long text stops at 300 and wraps.
  std::string long_text;
  for (int i = 0; i < 40; ++i) long_text += "word ";
  const quarn_geom::Rect wide = geometry::sized_text_box_rect(a, long_text, 12, 0, 40);
  EXPECT_DOUBLE_EQ(wide.x1 - wide.x0, 300);
  // About 1170 points of words: four or five lines of 296.
  const double lines = (wide.y1 - wide.y0 - 6) / (12 * 1.2);
  // Undoing the height formula must give whole rows: four make a height of 63.6, five make 78.
  EXPECT_NEAR(lines, std::round(lines), 1e-9);
  EXPECT_GE(lines, 4);
  EXPECT_LE(lines, 5);
}

}  // namespace
}  // namespace QUARN_TEST_FILE
