#include <gtest/gtest.h>

#include <optional>

#include "quarn_desktop/palette/palette.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::palette {
namespace {

namespace tk = weft_ui::tk;

struct Recorder : Host {
  std::vector<std::string> log;
  bool command_enabled(const quarn_engine::commands::CommandSpec& spec) const override {
    return spec.id != "page.rotate_ccw";
  }
  void select_tool(std::string_view g) override { log.push_back("tool " + std::string(g)); }
  void run_command(std::string_view id) override { log.push_back("run " + std::string(id)); }
};

// Headless frames of the palette with synthetic input.
struct Screen {
  tk::Context ctx;
  State state{true, ""};
  Recorder host;
  std::vector<tk::Event> pending;
  double time = 0;
  // The room the panels laid out before the palette leave, when they did.
  std::optional<tk::Rect> panels_leave;

  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1200, 800});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    if (panels_leave) ctx.set_content_rect(*panels_leave);
    palette::frame(ctx, state, host);
    ctx.end_frame();
  }
  void key(tk::Key k) {
    pending.push_back(tk::event::Key{k, true, false, {}});
    pending.push_back(tk::event::Key{k, false, false, {}});
  }
  void click(tk::Vec2 p) {
    pending.push_back(tk::event::PointerMoved{p});
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, true, {}});
  }
  std::vector<const tk::AccessNode*> options() const {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == tk::Role::ListBoxOption) out.push_back(&n);
    return out;
  }
  std::optional<std::size_t> selected() const {
    const auto opts = options();
    for (std::size_t i = 0; i < opts.size(); ++i)
      if (opts[i]->selected == true) return i;
    return std::nullopt;
  }
};

TEST(PaletteFrame, ShowsTheRankedCandidatesWithTheQueryField) {
  Screen s;
  s.state.query = "rotate";
  s.frame();
  const auto opts = s.options();
  ASSERT_GE(opts.size(), 3u);
  EXPECT_EQ(opts[0]->label, "Rotate pages clockwise");
  EXPECT_TRUE(opts[0]->enabled);
  EXPECT_EQ(opts[1]->label, "Rotate pages counterclockwise");
  EXPECT_FALSE(opts[1]->enabled);  // among its equals in the table's order
  EXPECT_TRUE(opts[2]->enabled);
  EXPECT_EQ(s.selected(), 0u);
  const tk::AccessNode* field = s.ctx.access().find(query_field_id());
  ASSERT_NE(field, nullptr);
  EXPECT_EQ(field->role, tk::Role::TextInput);
  EXPECT_EQ(field->label, "Search tools and commands");
  const tk::AccessNode* window = s.ctx.access().find(window_id());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->role, tk::Role::Window);
  EXPECT_EQ(window->label, "Find tools and commands…");
  // Centred on the screen, 96 points below its top; its content 560 wide
  // inside the frame's 12-point margins.
  EXPECT_FLOAT_EQ(window->bounds.center().x, 600);
  EXPECT_FLOAT_EQ(window->bounds.min.y, 96);
  EXPECT_FLOAT_EQ(window->bounds.width(), 560 + 2 * 12);
  EXPECT_FLOAT_EQ(opts[0]->bounds.width(), 560);
}

// The palette is placed on the window, not on the room its side panels and
// bars leave: the same place with a wide left panel and a top bar open.
TEST(PaletteFrame, ItStandsOnTheWindowWhateverThePanelsTake) {
  Screen s;
  s.panels_leave = tk::Rect::from_min_max({300, 80}, {1200, 800});
  s.frame();
  const tk::AccessNode* window = s.ctx.access().find(window_id());
  ASSERT_NE(window, nullptr);
  EXPECT_FLOAT_EQ(window->bounds.center().x, 600);
  EXPECT_FLOAT_EQ(window->bounds.min.y, 96);
}

TEST(PaletteFrame, ArrowsMoveTheSelectionWithinTheList) {
  Screen s;
  s.state.query = "rotate pages";
  s.frame();
  const std::size_t last = s.options().size() - 1;
  ASSERT_GE(last, 1u);
  s.key(tk::Key::ArrowUp);
  s.frame();
  EXPECT_EQ(s.selected(), 0u);
  for (std::size_t i = 0; i < last + 2; ++i) {
    s.key(tk::Key::ArrowDown);
    s.frame();
  }
  EXPECT_EQ(s.selected(), last);

  // The same trimmed, folded query keeps the selection; another one resets it.
  s.state.query = "  ROTATE PAGES ";
  s.frame();
  EXPECT_EQ(s.selected(), last);
  s.state.query = "rotate pages c";
  s.frame();
  EXPECT_EQ(s.selected(), 0u);
}

TEST(PaletteFrame, EscapeKeepsTheQueryAClickOutsideClearsIt) {
  Screen s;
  s.state.query = "rot";
  s.key(tk::Key::Escape);
  s.frame();
  EXPECT_FALSE(s.state.open);
  EXPECT_EQ(s.state.query, "rot");

  Screen first;
  first.state.query = "rot";
  first.click({5, 790});  // no window shown yet: the click can't be outside it
  first.frame();
  EXPECT_TRUE(first.state.open);
  first.frame();
  first.click({5, 790});
  first.frame();
  EXPECT_FALSE(first.state.open);
  EXPECT_EQ(first.state.query, "");
  EXPECT_TRUE(first.host.log.empty());
}

// Opened by something drawn before it in the frame (a key on the focused
// search box), the palette takes none of that frame's keys: the Enter that
// opened it runs nothing and the arrows move nothing. The next Enter picks.
TEST(PaletteFrame, KeysOfTheFrameItOpensInChooseNothing) {
  Screen s;
  s.state = {false, "rotate"};
  s.frame();
  s.state.open = true;
  s.key(tk::Key::ArrowDown);
  s.key(tk::Key::Enter);
  s.frame();
  EXPECT_TRUE(s.host.log.empty());
  EXPECT_TRUE(s.state.open);
  EXPECT_EQ(s.selected(), 0u);
  s.key(tk::Key::Enter);
  s.frame();
  EXPECT_EQ(s.host.log, std::vector<std::string>{"run page.rotate"});
  EXPECT_FALSE(s.state.open);
}

TEST(PaletteFrame, EnterRunsTheSelectedCandidate) {
  struct Case {
    const char* query;
    int downs;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"rotate", 0, {"run page.rotate"}},
      // Chosen though it can't run now: running it says why.
      {"rotate", 1, {"run page.rotate_ccw"}},
      {"rotate", 2, {"run page.rotate_dialog"}},
      {"export a pdf", 0, {"tool export"}},
      {"zzqqxxjj", 0, {}},  // no hits: nothing happens, the palette stays
  };
  for (const Case& c : cases) {
    Screen s;
    s.state.query = c.query;
    s.frame();
    for (int i = 0; i < c.downs; ++i) {
      s.key(tk::Key::ArrowDown);
      s.frame();
    }
    s.key(tk::Key::Enter);
    s.frame();
    EXPECT_EQ(s.host.log, c.log) << c.query;
    EXPECT_EQ(s.state.open, c.log.empty()) << c.query;
    if (!c.log.empty()) {
      EXPECT_EQ(s.state.query, "") << c.query;
    }
  }
}

TEST(PaletteFrame, AClickOnACandidateRunsIt) {
  Screen s;
  s.state.query = "rotate";
  s.frame();
  const tk::Rect third = s.options()[2]->bounds;
  s.click(third.center());
  s.frame();
  s.pending.push_back(tk::event::PointerButton{third.center(), tk::PointerButton::Primary, false, {}});
  s.frame();
  EXPECT_EQ(s.host.log, std::vector<std::string>{"run page.rotate_dialog"});
  EXPECT_FALSE(s.state.open);
}

TEST(PaletteFrame, NoHitsSayNoMatchingTools) {
  Screen s;
  s.state.query = "rotate";
  s.frame();
  const auto said = [&] {
    for (const auto& n : s.ctx.access().nodes())
      if (n.label == "No matching tools") return true;
    return false;
  };
  EXPECT_FALSE(said());
  s.state.query = "zzqqxxjj";
  s.frame();
  EXPECT_TRUE(s.options().empty());
  EXPECT_TRUE(said());
}

TEST(PaletteFrame, AClosedPaletteDrawsNothing) {
  Screen s;
  s.state.open = false;
  s.frame();
  EXPECT_TRUE(s.options().empty());
}

}  // namespace
}  // namespace quarn_desktop::palette
