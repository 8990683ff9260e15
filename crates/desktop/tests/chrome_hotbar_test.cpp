#include <gtest/gtest.h>
#include <imgui.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "app_harness.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace hb = quarn_desktop::hotbar;
namespace prefs = quarn_desktop::prefs;

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Frames of a bare toolkit context drawing `draw` on the root UI.
struct Bench {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;
  void frame(const std::function<void(tk::Ui&)>& draw) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1000, 800});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    ctx.end_frame();
  }
  void click(tk::Vec2 at, tk::PointerButton button, const std::function<void(tk::Ui&)>& draw) {
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, button, true, {}});
    frame(draw);
    pending.push_back(tk::event::PointerButton{at, button, false, {}});
    frame(draw);
  }
  const tk::AccessNode* labelled(std::string_view a, std::string_view b = {}) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == a || (!b.empty() && n.label == b)) return &n;
    return nullptr;
  }
  // The check box of that label (a tool button may carry the same words).
  const tk::AccessNode* check_box(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label && n.role == tk::Role::CheckBox) return &n;
    return nullptr;
  }
};

// The node of a command's button: labelled by its translated label, or by
// its icon where the icon button names itself so.
const tk::AccessNode* command_node(const Bench& bench, std::string_view id) {
  const auto* spec = quarn_engine::commands::command(id);
  return bench.labelled(spec->label, spec->icon);
}

hb::Hotbar record(std::string_view json) {
  auto app = QuarnApp::create();
  app->restore(fmt::format(R"({{"hotbar":{}}})", json));
  hb::Hotbar h;
  h.stored() = app->prefs.hotbar;
  return h;
}

}  // namespace

TEST(HotbarModel, PlaceSticksToAnEdgeOrFloatsWhereItWas) {
  struct Case {
    std::string_view side;
    std::array<float, 2> position;
    bool vertical;
    std::optional<std::string> dock;
  };
  const Case cases[] = {{"top", {0.5f, 0.0f}, false, "top"},
                        {"bottom", {0.5f, 1.0f}, false, "bottom"},
                        {"left", {0.0f, 0.5f}, true, "left"},
                        {"right", {1.0f, 0.5f}, true, "right"}};
  for (const auto& c : cases) {
    hb::Hotbar h;
    ASSERT_TRUE(h.place(c.side)) << c.side;
    EXPECT_EQ(h.position, c.position) << c.side;
    EXPECT_EQ(h.vertical, c.vertical) << c.side;
    EXPECT_EQ(h.dock, c.dock) << c.side;
    EXPECT_TRUE(h.placed) << c.side;
  }
  // Floating keeps the place and direction the edge gave.
  hb::Hotbar h;
  ASSERT_TRUE(h.place("right"));
  ASSERT_TRUE(h.place("float"));
  EXPECT_EQ(h.dock, std::nullopt);
  EXPECT_EQ(h.position, (std::array<float, 2>{1.0f, 0.5f}));
  EXPECT_TRUE(h.vertical);

  for (std::string_view bad : {"Left", " left", "middle", ""}) {
    hb::Hotbar before;
    hb::Hotbar after;
    auto placed = after.place(bad);
    ASSERT_FALSE(placed) << bad;
    EXPECT_EQ(placed.error(), "hotbar-side must be float, left, right, top or bottom");
    EXPECT_EQ(after.stored(), before.stored()) << bad;
  }
}

TEST(HotbarModel, NormalizeRepairsEveryField) {
  hb::Hotbar h;
  h.tools = {"comment.note", "comment.note", "no.such.command", "file.open"};
  h.dock = "float";
  h.position = {-1, 2};
  h.normalize();
  EXPECT_EQ(h.tools, (std::vector<std::string>{"comment.note", "file.open"}));
  EXPECT_EQ(h.dock, std::nullopt);
  EXPECT_EQ(h.position, (std::array<float, 2>{0, 1}));
  EXPECT_TRUE(h.placed);

  const std::pair<float, float> sizes[] = {{100, 64}, {10, 24}, {kNaN, 32}, {40.5f, 40.5f}};
  for (auto [given, expected] : sizes) {
    hb::Hotbar s;
    s.button_size = given;
    s.normalize();
    EXPECT_EQ(s.button_size, expected) << given;
    EXPECT_FALSE(s.placed);
  }

  hb::Hotbar n;
  n.position = {kNaN, 0};
  n.normalize();
  EXPECT_EQ(n.position, (std::array<float, 2>{0.5f, 0}));
  EXPECT_TRUE(n.placed);
}

TEST(HotbarModel, StoredRecordsAreReadNormalisedOrIgnored) {
  const hb::Hotbar fresh;
  // The wrong type anywhere loses the whole record.
  EXPECT_EQ(record(R"({"tools":"x","button_size":50})").stored(), fresh.stored());
  EXPECT_EQ(record(R"({"vertical":1})").stored(), fresh.stored());

  for (const char* dock : {R"("middle")", R"("float")"}) {
    hb::Hotbar h = record(fmt::format(R"({{"dock":{},"placed":true}})", dock));
    EXPECT_EQ(h.dock, std::nullopt) << dock;
  }

  // Written before "placed" existed: the old top-centre default becomes the
  // new default; any other spot counts as placed.
  hb::Hotbar old = record(R"({"vertical":false,"position":[0.5,0.0],"full_side":true})");
  EXPECT_EQ(old.stored(), fresh.stored());
  hb::Hotbar moved = record(R"({"vertical":false,"position":[0.4,0.0]})");
  EXPECT_EQ(moved.position, (std::array<float, 2>{0.4f, 0.0f}));
  EXPECT_FALSE(moved.vertical);
  EXPECT_TRUE(moved.placed);

  hb::Hotbar tools = record(R"({"tools":["file.open","nope","file.open"],"button_size":99,"placed":false})");
  EXPECT_EQ(tools.tools, (std::vector<std::string>{"file.open"}));
  EXPECT_EQ(tools.button_size, 64);

  // And it is written back with its seven members.
  auto app = QuarnApp::create();
  app->prefs.hotbar.tools = {"file.open"};
  app->prefs.hotbar.dock = "left";
  app->prefs.hotbar.placed = true;
  auto again = QuarnApp::create();
  again->restore(app->persist());
  EXPECT_EQ(again->prefs.hotbar, app->prefs.hotbar);
}

TEST(HotbarModel, ARecordTakenForAFrameGoesBackWhenTheFrameFails) {
  prefs::Hotbar stored;
  stored.tools = {"file.open", "file.open"};
  stored.button_size = 100;
  stored.dock = "right";
  hb::RunState run{"note", true};
  EXPECT_THROW(hb::with_record(stored, run,
                               [&](hb::Hotbar& h) {
                                 // Out of the application for the frame.
                                 EXPECT_EQ(stored, prefs::Hotbar{});
                                 h.search += "s";
                                 throw std::runtime_error("drawing failed");
                               }),
               std::runtime_error);
  EXPECT_EQ(stored.tools, (std::vector<std::string>{"file.open"}));
  EXPECT_EQ(stored.button_size, 64);
  EXPECT_EQ(stored.dock, "right");
  EXPECT_EQ(run, (hb::RunState{"notes", true}));
}

TEST(HotbarOptions, HotbarOptionsApplyOrLogTheirRefusal) {
  struct Case {
    std::string name, value;
    std::string logged;  // empty: accepted
    std::function<void(const prefs::Hotbar&)> check;
  };
  const Case cases[] = {
      {"hotbar-size", "65", "hotbar-size must be 24\u201364 pixels",
       [](const prefs::Hotbar& h) { EXPECT_EQ(h.button_size, 32); }},
      {"hotbar-size", "abc", "hotbar-size must be 24\u201364 pixels", {}},
      {"hotbar-size", "40", "", [](const prefs::Hotbar& h) { EXPECT_EQ(h.button_size, 40); }},
      {"hotbar-side", "Top", "hotbar-side must be float, left, right, top or bottom",
       [](const prefs::Hotbar& h) { EXPECT_EQ(h.dock, std::nullopt); }},
      {"hotbar-side", "top", "",
       [](const prefs::Hotbar& h) {
         EXPECT_EQ(h.dock, "top");
         EXPECT_EQ(h.position, (std::array<float, 2>{0.5f, 0.0f}));
         EXPECT_FALSE(h.vertical);
       }},
      {"hotbar-full-side", "yes", "hotbar-full-side must be true or false", {}},
      {"hotbar-full-side", "true", "", [](const prefs::Hotbar& h) { EXPECT_TRUE(h.full_side); }},
      {"hotbar-tools", " comment.note,, file.open,comment.note", "",
       [](const prefs::Hotbar& h) { EXPECT_EQ(h.tools, (std::vector<std::string>{"comment.note", "file.open"})); }},
      {"hotbar-tools", "file.open,nope", "Unknown hotbar command: nope",
       [](const prefs::Hotbar& h) { EXPECT_TRUE(h.tools.empty()); }},
  };
  for (const auto& c : cases) {
    std::vector<std::string> lines;
    quarn_platform::log::set_sink([&](const quarn_platform::log::Record& r) { lines.emplace_back(r.message); });
    TempDir dir;
    quarn_desktop::app::StartOptions options;
    options.settings_folder = dir.path() / "settings";
    options.recovery_folder = dir.path() / "recovery";
    options.arguments.launch.options = {{c.name, c.value}};
    auto app = quarn_desktop::app::start(std::move(options));
    quarn_platform::log::set_sink({});
    bool found = false;
    for (const auto& l : lines) found = found || l.find(c.name + " " + c.value) != std::string::npos;
    if (c.logged.empty()) {
      EXPECT_FALSE(found) << c.name << " " << c.value;
    } else {
      bool said = false;
      for (const auto& l : lines) said = said || l.find(c.logged) != std::string::npos;
      EXPECT_TRUE(said) << c.name << " " << c.value;
    }
    if (c.check) c.check(app->prefs.hotbar);
  }
}

TEST(HotbarPlacement, ABarThatWasNeverPlacedSitsInThePagesLeftMargin) {
  const tk::Rect area = tk::Rect::from_min_size({0, 0}, {1000, 800});
  const tk::Vec2 size{46, 220};
  const std::pair<std::optional<float>, float> cases[] = {
      {std::nullopt, 14}, {50.0f, 14}, {61.0f, 14}, {62.0f, 8}, {100.0f, 27}, {400.0f, 27}, {kNaN, 14}};
  for (auto [page_left, x] : cases) {
    EXPECT_EQ(hb::bar_corner(hb::Hotbar{}, area, size, page_left), (tk::Vec2{x, 14}))
        << page_left.value_or(-1);
  }
  // Placed bars keep their fraction of the room inside the 10-point bounds.
  hb::Hotbar placed;
  placed.position = {1, 1};
  placed.placed = true;
  EXPECT_EQ(hb::bar_corner(placed, area, size, 300.0f), (tk::Vec2{944, 570}));
}

TEST(HotbarPlacement, DraggingStopsAtTheBoundsAndLeavesDockedBarsAlone) {
  const tk::Rect bounds = tk::Rect::from_min_size({10, 10}, {980, 780});
  hb::Hotbar bar;
  hb::drag_step(bar, bounds, {46, 220}, {14, 14}, {5000, -50});
  EXPECT_EQ(bar.position, (std::array<float, 2>{1, 0}));
  EXPECT_TRUE(bar.placed);

  hb::Hotbar docked;
  ASSERT_TRUE(docked.place("left"));
  hb::drag_step(docked, bounds, {46, 220}, {10, 290}, {100, 100});
  EXPECT_EQ(docked.position, (std::array<float, 2>{0.0f, 0.5f}));
}

TEST(HotbarPlacement, ThePopupOpensAwayFromTheBarsEdge) {
  const tk::Rect window = tk::Rect::from_min_size({0, 0}, {1000, 800});
  hb::Hotbar right;
  ASSERT_TRUE(right.place("right"));
  const auto beside = hb::popup_place(right, tk::Rect::from_min_max({944, 300}, {990, 520}), window);
  EXPECT_EQ(beside.content_width, 280);
  EXPECT_EQ(beside.corner, (tk::Vec2{944 - 308 - 14, 300}));

  hb::Hotbar bottom;
  ASSERT_TRUE(bottom.place("bottom"));
  const auto above = hb::popup_place(bottom, tk::Rect::from_min_max({400, 300}, {700, 346}), window);
  EXPECT_EQ(above.corner, (tk::Vec2{78, 12}));  // 500 above the bar, but never above the window
}

TEST(HotbarSettings, TheListLeavesOutCommandsOfferedOnlyWhenNotReady) {
  const auto all = hb::listed_commands("");
  EXPECT_EQ(all.size(), quarn_engine::commands::kCommandCount - 1);
  EXPECT_EQ(std::ranges::find(all, "comment.cloud"), all.end());
  const auto note = hb::listed_commands("NOTE");
  EXPECT_NE(std::ranges::find(note, "comment.note"), note.end());
  EXPECT_TRUE(hb::listed_commands("zzzz-nothing").empty());
}

// The bar as the canvas draws it: its commands asked, then carried out.
void show_bar(tk::Ui& ui, QuarnApp& app, tk::Rect area) {
  hb::Frame frame = hb::frame_of(app);
  hb::show(ui.ctx(), frame, area, std::nullopt);
  hb::ask(app, frame);
}

TEST(HotbarToolButtons, AClickReportsItsCommandAndTheMenuRemovesTheTool) {
  auto app = QuarnApp::create();
  const std::vector<std::string> tools = {"file.open", "comment.note", "view.palette"};
  std::optional<std::string> clicked;
  std::optional<std::size_t> remove;
  Bench bench;
  auto draw = [&](tk::Ui& ui) {
    tk::Ui bar = ui.child(tk::Rect::from_min_size({100, 100}, {32, 400}));
    hb::tool_buttons(bar, hb::frame_of(*app), tools, 32, clicked, remove);
  };
  bench.frame(draw);
  const tk::AccessNode* open = command_node(bench, "file.open");
  const tk::AccessNode* note = command_node(bench, "comment.note");
  ASSERT_NE(open, nullptr);
  ASSERT_NE(note, nullptr);
  EXPECT_FALSE(note->enabled);  // not carried out by this build

  bench.click(note->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_EQ(clicked, std::nullopt);
  bench.click(open->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_EQ(clicked, "file.open");

  bench.click(command_node(bench, "view.palette")->bounds.center(), tk::PointerButton::Secondary, draw);
  const tk::AccessNode* entry = bench.labelled("Remove from hotbar");
  ASSERT_NE(entry, nullptr);
  bench.click(entry->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_EQ(remove, 2u);
}

TEST(HotbarBar, AToolButtonRunsItsCommandAfterTheRecordIsBack) {
  auto app = QuarnApp::create();
  app->prefs.hotbar.tools = {"view.palette"};
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  auto draw = [&](tk::Ui& ui) {
    show_bar(ui, *app, area);
    app->carry_out_asked(ui.ctx());
  };
  bench.frame(draw);
  bench.frame(draw);
  const tk::AccessNode* palette = command_node(bench, "view.palette");
  ASSERT_NE(palette, nullptr);
  ASSERT_FALSE(app->palette.open);
  bench.click(palette->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_TRUE(app->palette.open);
  EXPECT_EQ(app->prefs.hotbar.tools, (std::vector<std::string>{"view.palette"}));
}

// A horizontal bar keeps its own tools in a row that scrolls sideways
// within the bounds less a button and 50 points: tools past it are reached
// with the wheel.
TEST(HotbarBar, AHorizontalBarsOwnToolsScrollSideways) {
  auto app = QuarnApp::create();
  app->prefs.hotbar.vertical = false;
  const auto listed = hb::listed_commands("");
  ASSERT_GE(listed.size(), 40u);
  app->prefs.hotbar.tools.assign(listed.begin() + 2, listed.begin() + 42);
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
  for (int i = 0; i < 3; ++i) bench.frame(draw);
  const tk::AccessNode* before = command_node(bench, app->prefs.hotbar.tools.front());
  ASSERT_NE(before, nullptr);
  const float x = before->bounds.min.x;
  const tk::AccessNode* settings = bench.labelled("Hotbar settings");
  ASSERT_NE(settings, nullptr);
  // The row of own tools is at most the bounds less a button and 50 points
  // wide; the settings button follows it.
  EXPECT_LE(settings->bounds.min.x - x, area.width() - 32 - 50 + 4);
  const tk::AccessNode* last = command_node(bench, app->prefs.hotbar.tools.back());
  ASSERT_NE(last, nullptr);
  EXPECT_GT(last->bounds.max.x, settings->bounds.min.x) << "forty buttons are wider than the row";
  // However many tools, the bar and its settings button stay inside the
  // bounds, 10 points within the area.
  const auto shown = hb::shown_rect(bench.ctx);
  ASSERT_TRUE(shown);
  EXPECT_LE(shown->max.x, area.max.x - 10);
  EXPECT_LE(settings->bounds.max.x, shown->max.x);

  bench.pending.push_back(tk::event::PointerMoved{before->bounds.center()});
  bench.frame(draw);
  bench.pending.push_back(tk::event::Wheel{{0, -120}, {}});
  bench.frame(draw);
  bench.frame(draw);
  const tk::AccessNode* after = command_node(bench, app->prefs.hotbar.tools.front());
  ASSERT_NE(after, nullptr);
  EXPECT_LT(after->bounds.min.x, x);
}

TEST(HotbarBar, ANewInstallShowsAVerticalBarBesideThePages) {
  TempDir dir;
  auto app = started(dir);
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "a.pdf", std::nullopt,
                                                         open_support::pdf_bytes(), true));
  app->docs.active = 0;
  Frames frames;
  frames.settle(*app);
  // The first drawing assumes a size; from the next one on the bar's own counts.
  frames.run(*app);
  frames.run(*app);
  auto shown = hb::shown_rect(frames.ctx);
  ASSERT_TRUE(shown);
  const auto& view = app->view_state.views[0];
  ASSERT_FALSE(view.pages_on_screen.empty());
  float page_left = view.pages_on_screen.front().rect.min.x;
  for (const auto& p : view.pages_on_screen) page_left = std::min(page_left, p.rect.min.x);
  const float g = std::min(page_left - view.viewport.min.x, 100.0f);
  const float x = shown->width() + 16 > g ? 14 : (g - shown->width()) / 2;
  EXPECT_FLOAT_EQ(shown->min.y, view.viewport.min.y + 14);
  EXPECT_FLOAT_EQ(shown->min.x, view.viewport.min.x + x);
  EXPECT_GT(shown->height(), shown->width());
  EXPECT_FALSE(app->prefs.hotbar.placed);

  // The Fill & Sign text tool's controls widen the bar past the pages'
  // usual margin: the pages make way, so the bar still lies beside them.
  app->tools.quick_tool = quarn_desktop::state::tool::Fill{"text"};
  for (int i = 0; i < 4; ++i) frames.run(*app);
  shown = hb::shown_rect(frames.ctx);
  ASSERT_TRUE(shown);
  EXPECT_GT(shown->width() + 16, 70.0f) << "the controls make the bar wider than the usual margin holds";
  page_left = view.pages_on_screen.front().rect.min.x;
  for (const auto& p : view.pages_on_screen) page_left = std::min(page_left, p.rect.min.x);
  EXPECT_LT(shown->max.x, page_left) << "the bar covers the page";
  EXPECT_GE(shown->min.x, view.viewport.min.x + 8);
  EXPECT_LE(view.pages_on_screen.front().rect.max.x, view.viewport.max.x) << "the page still fits the width";
  app->tools.quick_tool = quarn_desktop::state::tool::Select{};

  // Not in the reading mode.
  app->tools.mode = quarn_desktop::state::Mode::Read;
  frames.ctx.memory().remove(tk::Id::from("hotbar").with("rect"));
  frames.run(*app);
  EXPECT_FALSE(hb::shown_rect(frames.ctx));
}

TEST(HotbarControls, BorderChangesCarryTheColourTheDefaultsStore) {
  using K = hb::PropertyChange::Kind;
  const hb::Border oval{2, std::nullopt, prefs::BorderShape::Oval};
  auto none = hb::border_changes(oval, {0, std::nullopt, prefs::BorderShape::Oval});
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0].kind, K::BorderWidth);
  EXPECT_EQ(none[1].kind, K::BorderShape);
  EXPECT_EQ(none[1].shape, prefs::BorderShape::Rectangle);
  EXPECT_EQ(hb::border_changes(oval, {1, std::nullopt, prefs::BorderShape::Oval}).size(), 1u);

  auto colour = hb::border_changes(oval, {2, prefs::Color{2.0f, -1.0f, 0.5f}, prefs::BorderShape::Oval});
  ASSERT_EQ(colour.size(), 1u);
  EXPECT_EQ(colour[0].colour, (prefs::Color{1, 0, 0.5f}));
  EXPECT_EQ(colour[0].colour, hb::sanitized_colour(prefs::Color{2.0f, -1.0f, 0.5f}));
  EXPECT_EQ(hb::sanitized_colour(prefs::Color{kNaN, 0, 0}), std::nullopt);
  EXPECT_TRUE(hb::border_changes(oval, {2, prefs::Color{kNaN, 0, 0}, prefs::BorderShape::Oval}).empty());

  EXPECT_FALSE(hb::font_size_differs(12.0, 12.0001));
  EXPECT_TRUE(hb::font_size_differs(12.0, 14.0));
  EXPECT_TRUE(hb::font_size_differs(std::nullopt, 12.0));
  EXPECT_EQ(hb::width_text(0.5f), "0.5 pt");
  EXPECT_EQ(hb::width_text(0), "None");
}

namespace {

// One page with a Fill & Sign text (2 pt border) and a text box with a red
// border colour, both unlocked.
std::vector<std::uint8_t> marked_pdf() {
  quarn_testkit::PdfBuilder b;
  b.add_font("Helv", "Helvetica");
  const std::uint32_t typed = b.add(
      "<< /Type /Annot /Subtype /FreeText /IT /FreeTextTypeWriter /Rect [100 600 300 630] "
      "/DA (/Helv 12 Tf 0 0 0 rg) /Contents (Typed) /BS << /W 2 >> >>");
  const std::uint32_t box = b.add(
      "<< /Type /Annot /Subtype /FreeText /Rect [100 400 300 460] /DA (/Helv 10 Tf 0 0 0 rg 1 0 0 RG) "
      "/Contents (Box) /BS << /W 1 >> >>");
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R {} 0 R]", typed, box));
  return b.build();
}

// The window over the marked page, with one of its comments selected and
// the tool whose controls edit it.
struct MarkedWindow {
  TempDir dir;
  std::unique_ptr<QuarnApp> app = started(dir);
  Frames frames;
  quarn_desktop::DocId doc;

  MarkedWindow(std::size_t selected, quarn_desktop::state::QuickTool tool, std::vector<std::uint8_t> pdf = marked_pdf()) {
    auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(pdf));
    auto opened = quarn_desktop::open::try_open(app->docs, "marked.pdf", std::nullopt, bytes, true);
    EXPECT_TRUE(opened.has_value());
    doc = opened.value_or(quarn_desktop::DocId{});
    app->view_state.views.at(*app->docs.active).comments.selected = std::pair<std::size_t, std::size_t>{0, selected};
    app->tools.quick_tool = std::move(tool);
    frames.run(*app);
    frames.run(*app);
  }
  ~MarkedWindow() { app->shutdown(); }
  const tk::AccessNode* node(std::string_view label, std::optional<tk::Role> role = std::nullopt) const {
    for (const auto& n : frames.ctx.access().nodes())
      if (n.label == label && (!role || n.role == *role)) return &n;
    return nullptr;
  }
  // Clicks the node and lets the asked edit be made.
  void click(const tk::AccessNode* n) {
    ASSERT_NE(n, nullptr);
    frames.click(*app, n->bounds.center());
  }
  std::optional<quarn_annot::info::Props> props(std::size_t index) const {
    return app->docs.session.get(doc)->comment_props(0, index);
  }
};

}  // namespace

// The border controls change a selected Fill & Sign text, as one step, and
// leave the defaults new texts get alone.
TEST(HotbarControls, ASelectedFillSignTextTakesTheBorderInsteadOfTheDefaults) {
  MarkedWindow w(0, hb::quick_tool(hb::FillTool::Text));
  // The shape box shows only with a border; the text's own border is shown.
  ASSERT_NE(w.node(hb::width_text(2)), nullptr);
  ASSERT_NE(w.node("Rectangle"), nullptr);
  const prefs::Preferences defaults = w.app->prefs;

  w.click(w.node("Rectangle"));
  w.click(w.node("Oval"));
  ASSERT_EQ(w.props(0)->border_shape, quarn_annot::types::BorderShape::Oval);
  EXPECT_EQ(w.app->docs.session.get(w.doc)->undo_label(), "Change comment properties");

  // "None": the width and the shape back to Rectangle in one undo step.
  w.click(w.node(hb::width_text(2)));
  w.click(w.node("None"));
  auto props = w.props(0);
  EXPECT_EQ(props->width, 0.0);
  EXPECT_EQ(props->border_shape, quarn_annot::types::BorderShape::Rectangle);
  EXPECT_EQ(w.node("Oval"), nullptr);  // no border: no shape box
  EXPECT_EQ(w.app->prefs.fill_text_border, defaults.fill_text_border);
  EXPECT_EQ(w.app->prefs.fill_text_border_shape, defaults.fill_text_border_shape);
  ASSERT_TRUE(w.app->undo());
  props = w.props(0);
  EXPECT_EQ(props->width, 2.0);
  EXPECT_EQ(props->border_shape, quarn_annot::types::BorderShape::Oval);
}

// A size set on the popup's slider (as typed) goes to the selected text
// once; one equal to the text's own to three decimals makes no edit.
TEST(HotbarControls, ASelectedFillSignTextTakesTheFontSizeOnce) {
  MarkedWindow w(0, hb::quick_tool(hb::FillTool::Text));
  w.click(w.node("Font size"));
  const tk::AccessNode* slider = nullptr;
  for (const auto& n : w.frames.ctx.access().nodes())
    if (n.label == "Font size" && n.role == tk::Role::Slider) slider = &n;
  ASSERT_NE(slider, nullptr);
  // The popup's heading is set in the semibold family at 12 points: as
  // wide as those letters are there, wider than the regular face's.
  const tk::AccessNode* heading = nullptr;
  for (const auto& n : w.frames.ctx.access().nodes())
    if (n.label == "Font size" && n.role == tk::Role::Label) heading = &n;
  ASSERT_NE(heading, nullptr);
  const auto& fonts = w.frames.ctx.fonts();
  const float semibold =
      fonts.layout_simple("Font size", quarn_desktop::widgets::family_font(w.frames.ctx, 12, "semibold"), {})->size().x;
  const float regular = fonts.layout_simple("Font size", tk::FontId::proportional(12), {})->size().x;
  EXPECT_GT(semibold, regular);
  EXPECT_FLOAT_EQ(heading->bounds.width(), semibold);
  const tk::Id id = slider->id;
  const struct {
    double typed;
    double text_size;  // afterwards
    bool edited;
  } cases[] = {{12.0001, 12, false}, {14, 14, true}, {500, 300, true}, {2, 4, true}};
  for (const auto& c : cases) {
    const auto changes = w.app->docs.session.get(w.doc)->changes();
    w.frames.pending.push_back(tk::event::Access{id, tk::AccessAction::SetValue, c.typed});
    w.frames.run(*w.app);
    w.frames.run(*w.app);
    EXPECT_EQ(w.props(0)->font_size, c.text_size) << c.typed;
    EXPECT_EQ(w.app->docs.session.get(w.doc)->changes() != changes, c.edited) << c.typed;
    EXPECT_EQ(w.app->prefs.fill_text_size, static_cast<float>(std::clamp(c.typed, 4.0, 300.0))) << c.typed;
  }
}

// The number under the slider is typed: it shows the size to three
// decimals with " pt", clamps what is typed to 4..300 and makes an edit only
// when the size differs from the text's own to three decimals.
TEST(HotbarControls, ASizeTypedUnderTheSliderIsClampedAndEditsOnlyWhenItDiffers) {
  MarkedWindow w(0, hb::quick_tool(hb::FillTool::Text));
  w.app->prefs.fill_text_size = 9.990465f;
  w.click(w.node("Font size"));
  const auto field = [&]() -> const tk::AccessNode* {
    for (const auto& n : w.frames.ctx.access().nodes())
      if (n.role == tk::Role::TextInput && n.value.ends_with(" pt")) return &n;
    return nullptr;
  };
  ASSERT_NE(field(), nullptr);
  EXPECT_EQ(field()->value, "9.99 pt");
  EXPECT_EQ(field()->label, "Font size") << "the number is named for assistive technology";
  const struct {
    double before;  // the default the popup shows
    const char* typed;
    double text_size;  // afterwards
    bool edited;
    const char* shown;
  } cases[] = {{14, "12.0001", 12, false, "12 pt"}, {12, "12.0001", 12, false, "12 pt"}, {12, "2", 4, true, "4 pt"},
               {12, "500", 300, true, "300 pt"}, {12, "15.25 pt", 15.25, true, "15.25 pt"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    w.app->prefs.fill_text_size = static_cast<float>(c.before);
    w.frames.run(*w.app);
    const auto changes = w.app->docs.session.get(w.doc)->changes();
    ASSERT_NE(field(), nullptr);
    w.click(field());
    w.frames.run(*w.app);
    w.frames.pending.push_back(tk::event::Key{tk::Key::A, true, false, tk::Modifiers::CTRL()});
    w.frames.pending.push_back(tk::event::Text{c.typed});
    w.frames.run(*w.app);
    w.frames.pending.push_back(tk::event::Key{tk::Key::Enter, true, false, {}});
    w.frames.run(*w.app);
    w.frames.run(*w.app);
    EXPECT_NEAR(w.app->prefs.fill_text_size, std::clamp(std::stod(c.typed), 4.0, 300.0), 1e-3);
    EXPECT_EQ(w.props(0)->font_size, c.text_size);
    EXPECT_EQ(w.app->docs.session.get(w.doc)->changes() != changes, c.edited);
    ASSERT_NE(field(), nullptr);
    EXPECT_EQ(field()->value, c.shown);
  }
}

// The button's "Font size" hint would lie over the popup it opened (the
// popup's value line sits right of and below the pointer): while the popup
// is open the hint stays away, once it closes the hint is back.
TEST(HotbarControls, TheFontSizeHintGivesWayToItsOpenPopup) {
  MarkedWindow w(0, hb::quick_tool(hb::FillTool::Text));
  const tk::AccessNode* button = w.node("Font size", tk::Role::Button);
  ASSERT_NE(button, nullptr);
  w.click(button);
  auto hint_shown = [&] {
    for (int i = 0; i < 120; ++i) {
      w.frames.run(*w.app);
      if (w.node("Font size", tk::Role::Tooltip)) return true;
    }
    return false;
  };
  EXPECT_FALSE(hint_shown());
  const tk::AccessNode* slider = nullptr;
  for (const auto& n : w.frames.ctx.access().nodes())
    if (n.label == "Font size" && n.role == tk::Role::Slider) slider = &n;
  ASSERT_NE(slider, nullptr) << "the popup closed";
  w.frames.before_app = [](tk::Context& ctx) { ctx.close_all_popups(); };
  w.frames.run(*w.app);
  w.frames.before_app = nullptr;
  EXPECT_TRUE(hint_shown());
}

// With nothing selected the same controls set the defaults and edit nothing.
TEST(HotbarControls, WithoutASelectionTheControlsSetTheDefaults) {
  MarkedWindow w(9, hb::quick_tool(hb::FillTool::Date));  // no comment 9: no selection
  const auto changes = w.app->docs.session.get(w.doc)->changes();
  w.click(w.node(hb::width_text(w.app->prefs.fill_text_border)));
  w.click(w.node(hb::width_text(1.5f)));
  EXPECT_EQ(w.app->prefs.fill_text_border, 1.5f);
  EXPECT_EQ(w.app->docs.session.get(w.doc)->changes(), changes);
}

// With no border colour of its own, the typed text's border square shows
// the text colour.
TEST(HotbarControls, TheFillSignBorderSquareFollowsTheTextColour) {
  MarkedWindow w(9, hb::quick_tool(hb::FillTool::Text));  // no selection: the defaults show
  w.app->prefs.fill_text_color = prefs::Color{1, 0, 0};
  w.app->prefs.fill_text_border = 2;
  w.app->prefs.fill_text_border_color = std::nullopt;
  w.frames.run(*w.app);
  w.frames.run(*w.app);
  const tk::AccessNode* button = w.node("Border colour", tk::Role::Button);
  ASSERT_NE(button, nullptr);
  ASSERT_NE(w.frames.last.draw_data, nullptr);
  auto painted = [&](tk::Color32 colour) {
    int n = 0;
    for (int l = 0; l < w.frames.last.draw_data->CmdListsCount; ++l)
      for (const ImDrawVert& v : w.frames.last.draw_data->CmdLists[l]->VtxBuffer)
        if (v.col == colour.to_imgui() && button->bounds.contains({v.pos.x, v.pos.y})) ++n;
    return n;
  };
  EXPECT_GT(painted(tk::Color32::rgb(255, 0, 0)), 0);
  EXPECT_EQ(painted(tk::Color32::rgb(0, 0, 0)), 0);
}

// A selected text box takes the border colour chosen for its tool; the
// tool's style keeps it for the next box.
TEST(HotbarControls, ASelectedTextBoxTakesTheBorderColour) {
  MarkedWindow w(1, quarn_desktop::state::tool::Comment{hb::CommentTool::TextBox});
  ASSERT_TRUE(w.props(1)->border_color);
  w.click(w.node("Border colour"));
  w.click(w.node("Same as text"));
  EXPECT_FALSE(w.props(1)->border_color);
  EXPECT_EQ(w.app->docs.session.get(w.doc)->undo_label(), "Change comment properties");
  EXPECT_FALSE(w.app->prefs.comment_styles[static_cast<std::size_t>(hb::CommentTool::TextBox)].border_color);
  // The Fill & Sign text is no box of this tool: selected, it takes nothing.
  MarkedWindow typed(0, quarn_desktop::state::tool::Comment{hb::CommentTool::TextBox});
  const auto changes = typed.app->docs.session.get(typed.doc)->changes();
  typed.click(typed.node("Border colour"));
  typed.click(typed.node("Same as text"));
  EXPECT_EQ(typed.app->docs.session.get(typed.doc)->changes(), changes);
}

// The colour picked for the arrow tool goes to a selected arrow (a line
// with an arrow end), not to a reply selected with it.
TEST(HotbarControls, TheQuickBarColourGoesToSelectedCommentsOfTheToolButNotToReplies) {
  quarn_testkit::PdfBuilder b;
  const std::uint32_t arrow = b.reserve();
  b.set(arrow,
        "<< /Type /Annot /Subtype /Line /Rect [90 590 310 610] /L [100 600 300 600] /LE [/None /OpenArrow] "
        "/C [0 0 0] /BS << /W 1 >> >>");
  const std::uint32_t reply = b.add(fmt::format(
      "<< /Type /Annot /Subtype /Line /Rect [90 490 310 510] /L [100 500 300 500] /C [0 0 0] /IRT {} 0 R >>", arrow));
  b.add_page("", 612, 792, fmt::format("/Annots [{} 0 R {} 0 R]", arrow, reply));
  MarkedWindow w(0, quarn_desktop::state::tool::Comment{hb::CommentTool::Arrow}, b.build());
  w.app->view_state.views.at(*w.app->docs.active).comments.also_selected = {{0, 1}};
  w.click(w.node("Colour"));
  w.click(w.node("Blue"));
  const auto arrow_colour = w.props(0)->color;
  ASSERT_TRUE(arrow_colour);
  EXPECT_NEAR((*arrow_colour)[2], 0.84, 0.01);
  EXPECT_EQ(w.props(1)->color, (std::array<double, 3>{0, 0, 0}));
}

TEST(HotbarCoreTools, TheLastChosenMemberOfEachGroupIsKeptBetweenRuns) {
  auto app = QuarnApp::create();
  app->hotbar_tools.chose(hb::quick_tool(hb::CommentTool::Callout));
  app->hotbar_tools.chose(hb::quick_tool(hb::CommentTool::Cloud));
  const auto stored = nlohmann::json::parse(app->persist());
  EXPECT_EQ(stored.at("group_tools"), nlohmann::json::parse(R"(["comment.callout","comment.highlight","comment.cloud"])"));
  auto again = QuarnApp::create();
  again->restore(app->persist());
  EXPECT_EQ(again->hotbar_tools.groups,
            (std::array{hb::CommentTool::Callout, hb::CommentTool::Highlight, hb::CommentTool::Cloud}));
  // A stored tool of another group keeps that slot's default.
  auto mixed = QuarnApp::create();
  mixed->restore(R"({"group_tools":["comment.ink","comment.caret","comment.note"]})");
  EXPECT_EQ(mixed->hotbar_tools.groups,
            (std::array{hb::CommentTool::Note, hb::CommentTool::Caret, hb::CommentTool::Ink}));
}

TEST(HotbarCoreTools, GroupButtonsShowTheLastChosenMemberOfTheirGroup) {
  hb::ToolMemory memory;
  EXPECT_EQ(hb::row(memory.groups[0]).label, "Add a sticky note");
  EXPECT_EQ(hb::row(memory.groups[1]).label, "Highlight");
  EXPECT_EQ(hb::row(memory.groups[2]).label, "Draw");
  memory.chose(hb::quick_tool(hb::CommentTool::Line));
  EXPECT_EQ(memory.groups[2], hb::CommentTool::Line);
  EXPECT_EQ(hb::row(memory.groups[2]).icon, "minus");
  memory.chose(hb::quick_tool(hb::FillTool::Check));
  EXPECT_EQ(memory.last_fill, hb::FillTool::Check);
  // Every tool's command names it back.
  for (std::size_t i = 0; i < hb::kCommentTools; ++i) {
    const auto tool = static_cast<hb::CommentTool>(i);
    EXPECT_EQ(hb::active_comment(hb::quick_tool(tool)), tool) << i;
    EXPECT_NE(quarn_engine::commands::command(hb::row(tool).command), nullptr) << i;
  }
  EXPECT_EQ(hb::fill_label(hb::FillTool::Signature, false, false, false), "Add signature");
  EXPECT_EQ(hb::fill_label(hb::FillTool::Signature, false, true, false), "Place saved signature");
  EXPECT_EQ(hb::fill_label(hb::FillTool::Signature, true, true, false), "Sign");
}

// The Fill & Sign menu: the six marks in their order, then the saved
// signature to place (with its change and remove buttons) or a button to
// add the initials none are saved of; each runs its command.
TEST(HotbarCoreTools, TheFillSignMenuListsTheMarksThenTheSavedSignatures) {
  auto app = QuarnApp::create();
  app->prefs.signature = prefs::SavedSig{prefs::SavedSig::Typed{"Ann"}};
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  std::vector<std::string> ran;
  auto draw = [&](tk::Ui& ui) {
    hb::Frame frame = hb::frame_of(*app);
    hb::show(ui.ctx(), frame, area, std::nullopt);
    ran.insert(ran.end(), frame.asked.begin(), frame.asked.end());
    frame.asked.clear();
  };
  bench.frame(draw);
  bench.frame(draw);
  const tk::AccessNode* button = bench.labelled("Fill & Sign: Place saved signature");
  ASSERT_NE(button, nullptr);
  bench.click(button->bounds.center(), tk::PointerButton::Secondary, draw);
  std::vector<std::string> marks;
  for (const auto& n : bench.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem) marks.push_back(n.label);
  EXPECT_EQ(marks, (std::vector<std::string>{"Add text", "Cross", "Checkmark", "Dot", "Line", "Date"}));
  for (const char* entry : {"Use signature", "Change signature", "Remove saved signature", "Add initials"})
    EXPECT_NE(bench.labelled(entry), nullptr) << entry;
  EXPECT_EQ(bench.labelled("Add signature"), nullptr);
  bench.click(bench.labelled("Add initials")->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_EQ(ran, (std::vector<std::string>{"sign.fill.initials"}));
  bench.frame(draw);
  EXPECT_EQ(bench.labelled("Checkmark"), nullptr);  // the menu closed
}

TEST(HotbarSettings, ThePopupAddsAndRemovesToolsAndClosesOnEscape) {
  auto app = QuarnApp::create();
  app->hotbar_run = {"sticky", true};
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
  bench.frame(draw);
  bench.frame(draw);
  const tk::AccessNode* note = bench.check_box("Add a sticky note");
  ASSERT_NE(note, nullptr);
  EXPECT_EQ(note->toggled, false);
  bench.click(note->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_EQ(app->prefs.hotbar.tools, (std::vector<std::string>{"comment.note"}));
  EXPECT_TRUE(app->hotbar_run.settings_open);
  ASSERT_NE(bench.check_box("Add a sticky note"), nullptr);
  bench.click(bench.check_box("Add a sticky note")->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_TRUE(app->prefs.hotbar.tools.empty());

  // While floating the strip switch is greyed; the direction switch works.
  EXPECT_FALSE(bench.labelled("Full-side strip")->enabled);
  // The direction switch, 34 × 18, then 8 points, then its words.
  const tk::AccessNode* toggle = bench.check_box("Vertical layout");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FLOAT_EQ(toggle->bounds.width(), 34.0f);
  EXPECT_FLOAT_EQ(toggle->bounds.height(), 18.0f);
  const tk::AccessNode* words = nullptr;
  for (const auto& n : bench.ctx.access().nodes())
    if (n.label == "Vertical layout" && n.role != tk::Role::CheckBox) words = &n;
  ASSERT_NE(words, nullptr);
  EXPECT_FLOAT_EQ(words->bounds.min.x - toggle->bounds.max.x, 8.0f);
  // The size row's "32 px" ends at the row's right end, as the close button does.
  const tk::AccessNode* size = bench.labelled("32 px");
  const tk::AccessNode* close = bench.labelled("Close menu");
  ASSERT_TRUE(size && close);
  EXPECT_FLOAT_EQ(size->bounds.max.x, close->bounds.max.x);
  bench.click(bench.labelled("Vertical layout")->bounds.center(), tk::PointerButton::Primary, draw);
  EXPECT_FALSE(app->prefs.hotbar.vertical);

  bench.pending.push_back(tk::event::Key{tk::Key::Escape, true, false, {}});
  bench.frame(draw);
  EXPECT_FALSE(app->hotbar_run.settings_open);
  EXPECT_EQ(app->hotbar_run.search, "sticky");  // kept for the next opening
}

// The tools window's contents sit 14 points inside its frame on the left
// and right and 12 at the top and bottom.
TEST(HotbarSettings, ThePopupsContentsSitInsideItsFrameByItsMargin) {
  auto app = QuarnApp::create();
  app->hotbar_run = {"", true};
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
  bench.frame(draw);
  bench.frame(draw);
  // The window's area, under the fixed id the bar gives it.
  const tk::AreaState* window = bench.ctx.area_state(tk::Id::from("hotbar-settings"));
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(window->size);
  const tk::Rect frame = tk::Rect::from_min_size(window->pos, *window->size);
  // What the window holds, leaving out the frame's own node.
  tk::Rect inside = tk::Rect::nothing();
  for (const auto& n : bench.ctx.access().nodes())
    if (n.bounds != frame && n.bounds.is_positive() && frame.contains(n.bounds.min) && frame.contains(n.bounds.max))
      inside = inside.unite(n.bounds);
  ASSERT_TRUE(inside.is_positive());
  EXPECT_FLOAT_EQ(inside.min.x - frame.min.x, 14.0f);
  EXPECT_FLOAT_EQ(inside.min.y - frame.min.y, 12.0f);
  EXPECT_GE(frame.max.x - inside.max.x, 14.0f);
}

// A popup narrower than the framed edge picker lets the picker scroll
// sideways; a wide one shows it whole.
TEST(HotbarSettings, TheEdgePickerScrollsSidewaysInANarrowPopup) {
  hb::Hotbar bar;
  bool close = false;
  for (const float width : {110.0f, 420.0f}) {
    Bench bench;
    const tk::Rect column = tk::Rect::from_min_size({20, 20}, {width, 760});
    auto draw = [&](tk::Ui& ui) {
      tk::Ui popup = ui.child(column);
      hb::settings_content(popup, bar, width, tk::Rect::from_min_size({0, 0}, {1000, 800}), close);
    };
    bench.frame(draw);
    bench.frame(draw);
    const tk::AccessNode* bottom = bench.labelled("Bottom");
    const tk::AccessNode* left = bench.labelled("Float");
    ASSERT_NE(bottom, nullptr);
    ASSERT_NE(left, nullptr);
    // The preferences window's segmented choice: its pills, the current one
    // marked.
    EXPECT_EQ(left->role, tk::Role::RadioButton);
    EXPECT_EQ(left->selected, std::optional<bool>(true));
    EXPECT_EQ(bottom->selected, std::optional<bool>(false));
    const float right_end = bottom->bounds.max.x;
    if (width > 400) {
      EXPECT_LE(right_end, column.max.x) << "a wide popup shows the whole picker";
      continue;
    }
    EXPECT_GT(right_end, column.max.x) << "the picker is wider than the popup";
    const tk::Vec2 over = left->bounds.center();
    bench.pending.push_back(tk::event::PointerMoved{over});
    bench.pending.push_back(tk::event::Wheel{{-200, 0}, {}});
    bench.frame(draw);
    bench.frame(draw);
    EXPECT_LT(bench.labelled("Bottom")->bounds.max.x, right_end) << "scrolled sideways";
  }
}

// The strip's hover text shows while the box is greyed (a floating bar) as
// well as when it can be ticked.
TEST(HotbarSettings, TheFullSideStripExplainsItselfOnHover) {
  const std::string tip = "Extend the docked toolbar along the entire side. Choose a side above to enable.";
  for (const bool docked : {false, true}) {
    hb::Hotbar bar;
    if (docked) {
      ASSERT_TRUE(bar.place("left").has_value());
    }
    bool close = false;
    Bench bench;
    auto draw = [&](tk::Ui& ui) {
      tk::Ui popup = ui.child(tk::Rect::from_min_size({20, 20}, {320, 760}));
      hb::settings_content(popup, bar, 320, tk::Rect::from_min_size({0, 0}, {1000, 800}), close);
    };
    bench.frame(draw);
    const tk::AccessNode* strip = bench.check_box("Full-side strip");
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->enabled, docked);
    bench.pending.push_back(tk::event::PointerMoved{strip->bounds.center()});
    bool shown = false;
    for (int i = 0; i < 120 && !shown; ++i) {
      bench.frame(draw);
      for (const auto& n : bench.ctx.access().nodes())
        if (n.role == tk::Role::Tooltip && n.label == tip) shown = true;
    }
    EXPECT_TRUE(shown) << (docked ? "docked" : "floating");
  }
}

TEST(HotbarBar, AStripDockedRightIsAFullHeightColumnAtTheRightEdge) {
  auto app = QuarnApp::create();
  ASSERT_TRUE(hb::place(app->prefs.hotbar, "right"));
  app->prefs.hotbar.full_side = true;
  const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
  Bench bench;
  auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
  bench.frame(draw);
  bench.frame(draw);
  auto shown = hb::shown_rect(bench.ctx);
  ASSERT_TRUE(shown);
  EXPECT_FLOAT_EQ(shown->max.x, area.max.x);
  EXPECT_FLOAT_EQ(shown->min.y, area.min.y);
  EXPECT_FLOAT_EQ(shown->height(), area.height());
}

// A strip runs from its far end: a vertical one bottom-up, a horizontal one
// right to left. The settings button sits at that end, the first core tool
// next to it, the user's tools last, towards the near end, in reverse order.
TEST(HotbarBar, AStripRunsFromItsFarEnd) {
  struct Case {
    const char* side;
    bool vertical;
  };
  for (const Case& c : {Case{"left", true}, Case{"top", false}}) {
    SCOPED_TRACE(c.side);
    auto app = QuarnApp::create();
    ASSERT_TRUE(hb::place(app->prefs.hotbar, c.side));
    app->prefs.hotbar.full_side = true;
    app->prefs.hotbar.tools = {"comment.note", "file.open"};
    const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
    Bench bench;
    auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
    bench.frame(draw);
    bench.frame(draw);
    const auto shown = hb::shown_rect(bench.ctx);
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(shown->min.x, area.min.x);
    if (c.vertical) {
      EXPECT_FLOAT_EQ(shown->width(), 44.0f);
      EXPECT_FLOAT_EQ(shown->height(), area.height());
    } else {
      EXPECT_FLOAT_EQ(shown->width(), area.width());
    }
    const tk::AccessNode* settings = bench.labelled("Hotbar settings");
    const tk::AccessNode* select = bench.labelled("Select (V)");
    const tk::AccessNode* hand = bench.labelled("Hand (H)");
    const tk::AccessNode* note = command_node(bench, "comment.note");
    const tk::AccessNode* open = command_node(bench, "file.open");
    ASSERT_TRUE(settings && select && hand && note && open);
    // Where a rectangle starts and ends along the strip, and starts across it.
    auto start = [&](const tk::Rect& r) { return c.vertical ? r.min.y : r.min.x; };
    auto end = [&](const tk::Rect& r) { return c.vertical ? r.max.y : r.max.x; };
    auto across = [&](const tk::Rect& r) { return c.vertical ? r.min.x : r.min.y; };
    EXPECT_FLOAT_EQ(end(settings->bounds), end(area) - 6);
    // Spacing of 4 and the gap of 4 between the settings button and the tools.
    EXPECT_FLOAT_EQ(end(select->bounds), start(settings->bounds) - 8);
    EXPECT_LT(end(hand->bounds), start(select->bounds));
    EXPECT_LT(end(note->bounds), start(hand->bounds));
    EXPECT_LT(end(open->bounds), start(note->bounds));
    EXPECT_GE(start(open->bounds), start(area) + 6);
    for (const tk::AccessNode* n : {settings, select, open}) EXPECT_FLOAT_EQ(across(n->bounds), across(area) + 6);
  }
}

// A bar is one button and its margins across, 44 points for 32-point
// buttons, whatever the active tool's controls put across it: a strip docked
// at the left and floating bars, with the tools that draw the controls'
// divider; the size the bar remembers for the next frame agrees.
TEST(HotbarBar, ABarIsOneButtonAcross) {
  using quarn_desktop::state::comments::CommentTool;
  namespace tool = quarn_desktop::state::tool;
  struct Case {
    const char* name;
    bool strip;
    bool vertical;
    quarn_desktop::state::QuickTool tool;
  };
  for (const Case& c : {Case{"strip, select", true, true, tool::Select{}},
                        Case{"strip, highlight", true, true, tool::Comment{CommentTool::Highlight}},
                        Case{"strip, text box", true, true, tool::Comment{CommentTool::TextBox}},
                        Case{"floating, highlight", false, true, tool::Comment{CommentTool::Highlight}},
                        Case{"floating, ink", false, true, tool::Comment{CommentTool::Ink}},
                        Case{"floating row, ink", false, false, tool::Comment{CommentTool::Ink}}}) {
    SCOPED_TRACE(c.name);
    auto app = QuarnApp::create();
    if (c.strip) {
      ASSERT_TRUE(hb::place(app->prefs.hotbar, "left"));
      app->prefs.hotbar.full_side = true;
    }
    app->prefs.hotbar.vertical = c.vertical;
    app->tools.quick_tool = c.tool;
    const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
    Bench bench;
    auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
    for (int i = 0; i < 3; ++i) bench.frame(draw);
    const auto shown = hb::shown_rect(bench.ctx);
    ASSERT_TRUE(shown);
    EXPECT_FLOAT_EQ(c.vertical ? shown->width() : shown->height(), 44.0f);
    const auto remembered = bench.ctx.memory().read<tk::Vec2>(tk::Id::from("hotbar").with("size"));
    ASSERT_TRUE(remembered);
    EXPECT_EQ(*remembered, shown->size());
  }
}

// Rows of tools that do not fit carry the scroll areas' bar along their
// far edge; dragging its thumb scrolls the row. A row laid out from its far
// end starts with its thumb at that end.
TEST(HotbarBar, RowsThatDoNotFitScrollByTheirBar) {
  struct Case {
    std::string_view name;
    std::string_view dock;  // "float": a floating bar
    bool vertical;
    bool from_end;  // laid out from its far end (a strip)
  };
  const Case cases[] = {
      {"horizontal bar", "float", false, false},
      {"vertical bar", "float", true, false},
      {"top strip", "top", false, true},
      {"left strip", "left", true, true},
  };
  const auto listed = hb::listed_commands("");
  ASSERT_GE(listed.size(), 42u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto app = QuarnApp::create();
    if (c.dock == "float") {
      app->prefs.hotbar.vertical = c.vertical;
    } else {
      ASSERT_TRUE(hb::place(app->prefs.hotbar, c.dock));
      app->prefs.hotbar.full_side = true;
    }
    app->prefs.hotbar.tools.assign(listed.begin() + 2, listed.begin() + 42);
    const tk::Rect area = tk::Rect::from_min_size({0, 80}, {1000, 700});
    Bench bench;
    auto draw = [&](tk::Ui& ui) { show_bar(ui, *app, area); };
    for (int i = 0; i < 3; ++i) bench.frame(draw);
    // The button at the scrolled row's start: the first own tool of a
    // horizontal bar, else the first core tool.
    const bool own_row = c.dock == "float" && !c.vertical;
    const std::string first = std::string(app->prefs.hotbar.tools.front());
    auto anchor = [&]() -> tk::Rect {
      const tk::AccessNode* n = own_row ? command_node(bench, first) : bench.labelled("Select (V)");
      return n ? n->bounds : tk::Rect::nothing();
    };
    const tk::Rect before = anchor();
    ASSERT_TRUE(before.is_positive());
    // The thumb lies along the row's bottom (or right) edge, at the end the
    // row is shown from.
    tk::Vec2 grab, step;
    if (!c.vertical) {
      grab = {c.from_end ? before.max.x - 5 : before.min.x + 5, before.max.y - 3};
      step = {c.from_end ? -20.0f : 20.0f, 0};
    } else {
      grab = {before.max.x - 3, c.from_end ? before.max.y - 5 : before.min.y + 5};
      step = {0, c.from_end ? -20.0f : 20.0f};
    }
    bench.pending.push_back(tk::event::PointerMoved{grab});
    bench.frame(draw);
    bench.pending.push_back(tk::event::PointerButton{grab, tk::PointerButton::Primary, true, {}});
    bench.frame(draw);
    tk::Vec2 at = grab;
    for (int i = 0; i < 5; ++i) {
      at = at + step;
      bench.pending.push_back(tk::event::PointerMoved{at});
      bench.frame(draw);
    }
    bench.pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    bench.frame(draw);
    bench.frame(draw);
    const tk::Rect after = anchor();
    ASSERT_TRUE(after.is_positive());
    // The content moves against the thumb.
    const float moved = c.vertical ? after.min.y - before.min.y : after.min.x - before.min.x;
    if (c.from_end)
      EXPECT_GT(moved, 0.0f);
    else
      EXPECT_LT(moved, 0.0f);
    EXPECT_EQ(app->prefs.hotbar.tools.size(), 40u) << "dragging the bar runs or removes no tool";
  }
}

}  // namespace QUARN_TEST_FILE
