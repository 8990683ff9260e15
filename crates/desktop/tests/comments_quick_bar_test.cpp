// The quick bar of the active comment tool: which controls each tool shows,
// and that every change lands in the tool's style at once.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/menu.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {
namespace {

namespace tk = weft_ui::tk;
namespace cm = quarn_desktop::tools::comments;
namespace prefs = quarn_desktop::prefs;
using cm::CommentTool;

// Drives the quick bar without a window: events queue in `pending`, `frame()` feeds them to one UI
// pass, and the tests read the outcome from the access tree, the preferences and `picked`. Context
// and preferences live as long as the Bar, so an open popup or a changed style carries over to the
// next frame.
struct Bar {
  tk::Context ctx;
  prefs::Preferences p = prefs::Preferences::defaults(prefs::Unit::Millimetres);
  CommentTool tool = CommentTool::Rectangle;
  std::optional<prefs::Color> picked;
  double time = 0;
  std::vector<tk::Event> pending;

  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {900, 700});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector has no guaranteed content, so it is emptied explicitly before new events
    // are queued.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    // Overwritten on every pass, so `picked` holds the answer of the latest frame only.
    ui.horizontal([&](tk::Ui& row) { picked = cm::menu::quick_bar_controls(row, tool, p); });
    ctx.end_frame();
  }
  // Exact match on the label; the first node wins when several share it, and null means none has
  // it.
  const tk::AccessNode* node(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // Needs an earlier `frame()`, since the position comes from the nodes already laid out. Press
  // and release go into separate frames, and `picked` afterwards is the answer of the release
  // frame. A missing label ends only this helper, not the calling test.
  void click(std::string_view label) {
    const tk::AccessNode* n = node(label);
    ASSERT_NE(n, nullptr) << label;
    const tk::Vec2 at = n->bounds.center();
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    frame();
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    frame();
  }
  // Results follow the order of this list, not the order on screen, so comparing them checks
  // presence and state labels but not layout.
  std::vector<std::string> controls() const {
    std::vector<std::string> out;
    for (const char* l : {"Keep tool selected", "Keep tool selected: on", "Colour", "Fill colour", "Fill colour: none",
                          "Opacity", "Line thickness"})
      if (node(l)) out.emplace_back(l);
    return out;
  }
  prefs::CommentStyle& style() { return p.comment_styles[static_cast<std::size_t>(tool)]; }
};

TEST(CommentQuickBar, EachToolShowsItsControls) {
  const struct {
    CommentTool tool;
    std::vector<std::string> shown;
  } cases[] = {
      {CommentTool::Highlight, {"Keep tool selected", "Colour", "Opacity"}},
      {CommentTool::Rectangle, {"Keep tool selected", "Colour", "Fill colour: none", "Opacity", "Line thickness"}},
      {CommentTool::Eraser, {"Keep tool selected", "Colour", "Opacity", "Line thickness"}},
  };
  for (const auto& c : cases) {
    Bar b;
    b.tool = c.tool;
    // Without a fill the button reads "Fill colour: none", whatever the defaults hold.
    b.style().fill.reset();
    b.frame();
    EXPECT_EQ(b.controls(), c.shown) << cm::debug_name(c.tool);
  }
}

TEST(CommentQuickBar, ChangesGoIntoTheToolsStyle) {
  Bar b;
  b.style().fill.reset();
  b.frame();
  b.click("Keep tool selected");
  EXPECT_TRUE(b.p.comment_tool_pinned);
  b.frame();
  ASSERT_NE(b.node("Keep tool selected: on"), nullptr);

  // The colour button's swatch is stored and answered in its frame only.
  b.click("Colour");
  b.click("Yellow");
  ASSERT_TRUE(b.picked);
  EXPECT_EQ(*b.picked, (prefs::Color{1.0f, 0.94f, 0.0f}));
  EXPECT_EQ(b.style().color, (prefs::Color{1.0f, 0.94f, 0.0f}));
  b.frame();
  EXPECT_FALSE(b.picked);
  EXPECT_EQ(b.node("Yellow"), nullptr) << "the choice closed the popup";

  // A fill, then no fill again; both close the popup.
  b.click("Fill colour: none");
  b.click("Blue");
  ASSERT_TRUE(b.style().fill);
  b.frame();
  // The label has lost its ": none" because the style now has a fill.
  b.click("Fill colour");
  b.click("No fill");
  EXPECT_FALSE(b.style().fill);
  b.frame();
  EXPECT_EQ(b.node("No fill"), nullptr);
}

// The opacity slider shows the stored opacity in percent, rounded, even
// between its steps; moving it stores one opacity for the whole comment.
TEST(CommentQuickBar, OpacityShowsTheStoredValueAndClearsThePartOpacities) {
  Bar b;
  b.style().opacity = 0.333f;
  b.style().fill_opacity = 0.5;
  b.style().text_opacity = 0.5;
  b.frame();
  b.click("Opacity");
  // 0.333 is 33.3 percent, shown as 33.
  EXPECT_NE(b.node("33 %"), nullptr);
  EXPECT_EQ(b.style().fill_opacity, std::optional<float>(0.5f)) << "opening the popup changes nothing";

  const tk::AccessNode* slider = nullptr;
  // The button that opens the popup is also labelled "Opacity", so a lookup by label alone could
  // return it; having a minimum value singles out the slider.
  for (const auto& n : b.ctx.access().nodes())
    if (n.label == "Opacity" && n.min_value) slider = &n;
  ASSERT_NE(slider, nullptr);
  // The slider works in percent: 10.0 is stored as 0.1.
  b.pending.push_back(tk::event::Access{slider->id, tk::AccessAction::SetValue, 10.0});
  b.frame();
  EXPECT_FLOAT_EQ(b.style().opacity, 0.1f);
  EXPECT_FALSE(b.style().fill_opacity);
  EXPECT_FALSE(b.style().text_opacity);
}

}  // namespace
}  // namespace QUARN_TEST_FILE
