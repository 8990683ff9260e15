/*
 * Exercises the tab strip, its context menu, and the toast and progress notices by queuing pointer
 * and access events, running frames, and reading back accessibility nodes and application state.
 * Queued input has no effect until the next frame runs, so a press and its release go into
 * separate frames. Tests that need an app create their own, set the active tab explicitly where it
 * matters, and move the frame clock by hand to break up click runs or let toasts expire. Width,
 * label, and drop arithmetic is checked by calling the functions directly with plain numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <variant>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"
#include "quarn_desktop/chrome/tab.hpp"
#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/chrome/tab_strip.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "quarn_desktop/notify/notice_ui.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace chrome = quarn_desktop::chrome;
namespace notify = quarn_desktop::notify;

namespace {

// Files on disk opened at once (no frame has run, so nothing is queued).
std::vector<std::filesystem::path> open_files(QuarnApp& app, const TempDir& dir, int n) {
  std::vector<std::filesystem::path> paths;
  for (int i = 0; i < n; ++i) {
    auto p = dir.write("f" + std::to_string(i) + ".pdf", open_support::pdf_bytes());
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only leave a void function. A
    // failed open is reported and its path still pushed, so paths[i] is the file f<i>.pdf in any
    // case.
    EXPECT_EQ(quarn_desktop::open::open_path_request(app.docs, p, std::nullopt, std::nullopt),
              quarn_desktop::OpenOutcome::Opened);
    paths.push_back(p);
  }
  return paths;
}

// Opens documents from bytes, which leaves them without a path; tests use them where closing or
// revealing must not find a file. The ASSERT returns from this helper only, so a failed open does
// not by itself end the calling test.
void open_memory(QuarnApp& app, int n) {
  for (int i = 0; i < n; ++i)
    ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app.docs, "doc" + std::to_string(i) + ".pdf",
                                                           std::nullopt, open_support::pdf_bytes(), true));
}

// Labels come back in the order the nodes are listed, so comparing the whole vector checks both
// which tabs exist and how they are ordered. An unsaved tab's label carries the " (edited)"
// suffix.
std::vector<std::string> tab_labels(const Frames& frames) {
  std::vector<std::string> out;
  for (const auto* n : frames.nodes(tk::Role::Tab)) out.push_back(n->label);
  return out;
}

// Searches nodes of every role and returns the first exact match, or null when nothing drawn has
// that label. The pointer refers to the context's own node list and owns nothing.
const tk::AccessNode* node_labelled(const Frames& frames, std::string_view label) {
  for (const auto& n : frames.ctx.access().nodes())
    if (n.label == label) return &n;
  return nullptr;
}

// The move goes first so that the pointer is already at the target when the button changes.
// Nothing happens here beyond queuing; `down` false queues the release of the same button.
void press(Frames& f, tk::Vec2 at, tk::PointerButton b, bool down) {
  f.pending.push_back(tk::event::PointerMoved{at});
  f.pending.push_back(tk::event::PointerButton{at, b, down, {}});
}

// Takes two frames, one for the press and one for the release. Whatever the release asks for may
// need a further frame to be drawn, which is why callers often run one more before looking at
// nodes.
void click(Frames& f, QuarnApp& app, tk::Vec2 at, tk::PointerButton b = tk::PointerButton::Primary) {
  press(f, at, b, true);
  f.run(app);
  press(f, at, b, false);
  f.run(app);
}

}  // namespace

TEST(TabStrip, FairShareCapsOnlyTheTabsThatDoNotFit) {
  struct Case {
    std::vector<float> widths;
    float room;
    std::optional<float> cap;
  };
  // The gaps come off the room first: 1000 less two gaps of 4 leaves 992, a share of 330.7 for
  // each of three tabs. Tabs narrower than their share give the rest back, so the last tab may
  // take 992 - 100 - 300 = 592. A width of 500 fits in that and no cap is needed, while 900 is
  // capped. In the third case (600 - 20) / 6 is about 96.7, so the floor applies instead. No tabs
  // means no cap.
  const Case cases[] = {
      {{100, 300, 900}, 1000, 592},  // 100 ≤ 330.7, 300 ≤ 446, 900 > 592
      {{100, 300, 500}, 1000, std::nullopt},
      {{400, 400, 400, 400, 400, 400}, 600, chrome::kMinTabCap},  // the share never drops below 180
      {{}, 0, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(chrome::width_cap(c.widths, c.room, 4), c.cap) << c.room;

  // Overflow is judged on widths counted at most 180: 3·180 + 2·4 = 548.
  const float wide[] = {400, 400, 400};
  // The limit is inclusive: tabs that need exactly the room they have do not overflow, and one
  // point less tips them over.
  EXPECT_FALSE(chrome::tabs_overflow(wide, 548, 4));
  EXPECT_TRUE(chrome::tabs_overflow(wide, 547, 4));
}

TEST(Tab, NamesAreCutByCharactersAndShownWithinTheCap) {
  const std::string a28(28, 'a');
  std::string cyr28;
  for (int i = 0; i < 28; ++i) cyr28 += "\xD0\xB6";  // ж, two bytes each
  // The limit is 28 characters, not bytes: the Cyrillic name is 56 bytes long and stays whole. One
  // character more and the name becomes 27 characters plus the ellipsis, which is 28 again.
  EXPECT_EQ(chrome::tab_name(a28), a28);
  EXPECT_EQ(chrome::tab_name(cyr28), cyr28);
  EXPECT_EQ(chrome::tab_name(a28 + "b"), std::string(27, 'a') + "\u2026");

  tk::Context ctx;
  const auto tokens = quarn_desktop::theme::Tokens::light();
  // An empty name leaves just the fixed part of the tab, so kTabChrome is what the natural width
  // adds to the text's own width. The last check below subtracts it to get the room left for text.
  EXPECT_EQ(chrome::tab_natural_width(ctx, tokens, ""), chrome::kTabChrome);
  // Room too small for any letter still gives the ellipsis, never an empty label. No cap, or a cap
  // equal to the natural width, leaves the name untouched.
  EXPECT_EQ(chrome::tab_shown_text(ctx, "report.pdf", 64.0f), "\u2026");
  EXPECT_EQ(chrome::tab_shown_text(ctx, "report.pdf", std::nullopt), "report.pdf");
  const float whole = chrome::tab_natural_width(ctx, tokens, "report.pdf");
  EXPECT_EQ(chrome::tab_shown_text(ctx, "report.pdf", whole), "report.pdf");
  // Cut one character short of fitting: a prefix and a single "…".
  std::string cut = chrome::tab_shown_text(ctx, a28 + "b", whole);
  // The ellipsis is three bytes in UTF-8, so a size above 3 proves that some of the name was kept.
  // Finding the first ellipsis at size - 3 proves that it is the only one.
  ASSERT_GT(cut.size(), 3u);
  EXPECT_EQ(cut.substr(cut.size() - 3), "\u2026");
  EXPECT_EQ(cut.find("\u2026"), cut.size() - 3);
  EXPECT_LE(ctx.text_size(cut, chrome::kTabLabelSize).x, whole - chrome::kTabChrome);
}

TEST(TabStrip, ScrollArrowsAppearOnlyWhenTheTabsOverflow) {
  // Two tabs and thirty stand on either side of the overflow limit. Even while overflowing, all
  // thirty tabs must have accessibility nodes, including those scrolled out of view.
  for (int count : {2, 30}) {
    auto app = QuarnApp::create();
    open_memory(*app, count);
    app->docs.active = 0;
    Frames frames;
    frames.run(*app);
    frames.run(*app);
    frames.run(*app);
    const auto* left = node_labelled(frames, "Scroll tabs left");
    const auto* right = node_labelled(frames, "Scroll tabs right");
    EXPECT_EQ(left != nullptr, count == 30) << count;
    EXPECT_EQ(right != nullptr, count == 30) << count;
    if (count == 30 && left && right) {
      EXPECT_FALSE(left->enabled);  // at the start already
      EXPECT_TRUE(right->enabled);
      EXPECT_EQ(frames.nodes(tk::Role::Tab).size(), 30u);
    }
  }
}

// With nothing open the strip is Home (marked), Open and the right-hand
// group; the theme button walks System, Light, Dark and back, its label
// naming the theme in force, and Help opens the shortcuts.
TEST(TabStrip, TheThemeButtonCyclesAndHelpOpensTheShortcuts) {
  using quarn_desktop::prefs::ThemePreference;
  auto app = QuarnApp::create();
  Frames frames;
  for (int i = 0; i < 2; ++i) frames.run(*app);
  const auto* home = node_labelled(frames, "Home");
  ASSERT_NE(home, nullptr);
  EXPECT_TRUE(home->selected);
  EXPECT_TRUE(tab_labels(frames).empty());
  EXPECT_EQ(node_labelled(frames, "Scroll tabs left"), nullptr);
  EXPECT_NE(node_labelled(frames, "Open"), nullptr);

  const struct {
    const char* label;
    ThemePreference next;
  } cycle[] = {{"Display theme: Use system setting", ThemePreference::Light},
               {"Display theme: Light gray", ThemePreference::Dark},
               {"Display theme: Dark gray", ThemePreference::System}};
  // Each step looks the button up by the label that the previous click should have produced, so a
  // wrong label stops the walk where it went wrong. The frame after the click redraws the button
  // with its new label.
  for (const auto& step : cycle) {
    const auto* button = node_labelled(frames, step.label);
    ASSERT_NE(button, nullptr) << step.label;
    click(frames, *app, button->bounds.center());
    EXPECT_EQ(app->prefs.theme, step.next) << step.label;
    frames.run(*app);
  }

  const auto* help = node_labelled(frames, "Keyboard shortcuts");
  ASSERT_NE(help, nullptr);
  click(frames, *app, help->bounds.center());
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->dialog_state.dialog->kind, quarn_desktop::state::DialogKind::Shortcuts);
}

// The strip's empty area is the title bar: a drag there moves the window
// and the release that completes a double click maximises it (restores it
// while maximised); a double click on a button is the button's own. What
// it asks leaves the frame for the window shell, none of it kept behind.
TEST(TabStrip, EmptyStripAreaMovesAndMaximisesTheWindow) {
  namespace wc = quarn_desktop::platform::window_controls;
  auto app = QuarnApp::create();
  Frames frames;
  std::vector<wc::WindowRequest> sent;
  // Gathers the window requests that each frame hands out, across as many frames as a gesture
  // takes, and checks after every frame that the context holds no leftovers. A request left behind
  // could otherwise be delivered again.
  auto run = [&] {
    auto out = frames.run(*app);
    sent.insert(sent.end(), out.controls.begin(), out.controls.end());
    EXPECT_TRUE(wc::take_requests(frames.ctx).empty()) << "a request stayed behind after the frame";
  };
  auto click_at = [&](tk::Vec2 at) {
    press(frames, at, tk::PointerButton::Primary, true);
    run();
    press(frames, at, tk::PointerButton::Primary, false);
    run();
  };
  // Only the type of `want` matters, not its value. The exchange empties `sent`, so each call
  // counts the requests made since the previous one, and requests of other types are dropped with
  // it.
  auto asked = [&](auto want) {
    std::size_t n = 0;
    for (const auto& r : std::exchange(sent, {})) n += std::holds_alternative<decltype(want)>(r);
    return n;
  };
  for (int i = 0; i < 2; ++i) run();
  const tk::Vec2 empty{700, 19};
  // The first click must ask for nothing; the second, at the same spot and only frames later,
  // completes the double click and asks exactly once.
  click_at(empty);
  EXPECT_EQ(asked(wc::request::Maximize{}), 0u) << "a single click";
  click_at(empty);
  EXPECT_EQ(asked(wc::request::Maximize{}), 1u);

  const auto* home = node_labelled(frames, "Home");
  ASSERT_NE(home, nullptr);
  for (int i = 0; i < 2; ++i) click_at(home->bounds.center());
  EXPECT_EQ(asked(wc::request::Maximize{}), 0u);

  frames.time += 1.0;  // no longer part of a run of clicks
  press(frames, empty, tk::PointerButton::Primary, true);
  run();
  // The press alone is not yet a drag. Moving 30 points with the button held must ask for the move
  // exactly once.
  frames.pending.push_back(tk::event::PointerMoved{{empty.x + 30, empty.y}});
  run();
  EXPECT_EQ(asked(wc::request::StartMove{}), 1u);
  press(frames, {empty.x + 30, empty.y}, tk::PointerButton::Primary, false);
  run();

  // A maximised window is restored by the same double click.
  auto info = app->window_info();
  info.maximised = true;
  app->set_window_info(info);
  frames.time += 1.0;
  for (int i = 0; i < 2; ++i) click_at(empty);
  // Comparing the whole list, not just a count, also shows that the drag's release and the first
  // of the two clicks asked for nothing.
  EXPECT_EQ(sent, std::vector<wc::WindowRequest>{wc::request::Restore{}});
  sent.clear();
  info.maximised = false;
  app->set_window_info(info);

  // With the system's title bar the empty strip is still a title area.
  app->prefs.system_title_bar = true;
  frames.time += 1.0;
  for (int i = 0; i < 2; ++i) click_at(empty);
  EXPECT_EQ(asked(wc::request::Maximize{}), 1u);
}

TEST(TabList, DropTargetCountsCentresAndMapsToTheViewOfThatTab) {
  // Lays out tabs 100 wide with gaps of 4, so their centres lie at 50, 154 and 258. Each entry of
  // `views` is the view index its tab stands for, which need not match its drawn position.
  auto tabs = [](std::vector<std::size_t> views) {
    std::vector<chrome::PlacedTab> out;
    float x = 0;
    for (std::size_t v : views) {
      out.push_back({v, tk::Rect::from_min_size({x, 0}, {100, 30})});
      x += 104;
    }
    return out;
  };
  struct Case {
    std::vector<std::size_t> drawn;
    std::size_t dragged;
    float x;
    std::size_t target, move_to;
  };
  // `target` is the number of other tabs whose centre lies left of x, and `move_to` is the view
  // index of the tab drawn at that position. With x at 160 only the centre at 154 is passed,
  // giving 1. For {0, 2, 3} at 270 both others are passed: position 2, which is view 3.
  const Case cases[] = {
      {{0, 1, 2}, 0, 160, 1, 1},  // past the second tab's centre
      {{0, 1, 2}, 0, 270, 2, 2},  // past the third: last
      {{0, 1, 2}, 0, 10, 0, 0},   // its own place
      {{0, 1, 2}, 2, 0, 0, 0},
      // View 1 has no tab: past the last drawn tab lands after view 3.
      {{0, 2, 3}, 0, 270, 2, 3},
      {{0, 2, 3}, 3, 0, 0, 0},
  };
  for (const auto& c : cases) {
    auto drawn = tabs(c.drawn);
    auto drop = chrome::drop_at(drawn, c.dragged, c.x);
    ASSERT_TRUE(drop);
    EXPECT_EQ(drop->target, c.target) << c.x;
    EXPECT_EQ(drop->move_to, c.move_to) << c.x;
  }
  // A single tab has nowhere to go, so there is no drop at all rather than a drop on itself.
  auto lone = tabs({4});
  EXPECT_FALSE(chrome::drop_at(lone, 4, 50));
}

TEST(TabList, DraggingTheFirstTabPastTheThirdsCentreMakesItLast) {
  auto app = QuarnApp::create();
  open_memory(*app, 3);
  app->docs.active = 1;
  // Remembers the document rather than its index, since the index changes with the move: this
  // document goes from position 1 to position 0.
  const auto middle = app->docs.tabs[1].doc;
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  auto nodes = frames.nodes(tk::Role::Tab);
  ASSERT_EQ(nodes.size(), 3u);
  const tk::Vec2 from = nodes[0]->bounds.center();
  // Two points beyond the third centre is enough, because the drop is decided by centres and not
  // by tab edges.
  const tk::Vec2 to{nodes[2]->bounds.center().x + 2, from.y};
  press(frames, from, tk::PointerButton::Primary, true);
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerMoved{{from.x + 12, from.y}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerMoved{to});
  frames.run(*app);
  EXPECT_EQ(tab_labels(frames), (std::vector<std::string>{"doc0.pdf", "doc1.pdf", "doc2.pdf"}));  // not before the drop
  press(frames, to, tk::PointerButton::Primary, false);
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(tab_labels(frames), (std::vector<std::string>{"doc1.pdf", "doc2.pdf", "doc0.pdf"}));
  ASSERT_EQ(app->view_state.views.size(), 3u);
  // Views and tabs are parallel lists, so a move has to reorder both alike. Otherwise a tab would
  // show another document's view.
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(app->view_state.views[i].doc, app->docs.tabs[i].doc);
  ASSERT_TRUE(app->docs.active);
  EXPECT_EQ(app->docs.tabs[*app->docs.active].doc, middle);  // the same document stays active
}

TEST(TabList, MiddleClickAndCloseButtonCloseButNeverDropUnsavedWork) {
  struct Case {
    const char* how;
    bool unsaved;
  };
  for (const Case& c : {Case{"middle", false}, Case{"button", false}, Case{"middle", true}}) {
    // Declared before the app and so destroyed after it: the files' directory outlives the app
    // that opened them.
    TempDir dir;
    auto app = QuarnApp::create();
    auto paths = open_files(*app, dir, 3);
    // The tab acted on is 1 while 0 is active, so a stray selection shows up. Had the click
    // selected tab 1 before closing it, the active index would end at 1, where f2.pdf moves in,
    // and not at 0.
    app->docs.active = 0;
    if (c.unsaved) touch_document(*app, app->docs.tabs[1].doc);
    Frames frames;
    frames.run(*app);
    frames.run(*app);
    auto nodes = frames.nodes(tk::Role::Tab);
    ASSERT_EQ(nodes.size(), 3u);
    if (c.unsaved) {
      EXPECT_EQ(nodes[1]->label, "f1.pdf (edited)");
      EXPECT_EQ(nodes[1]->description, "f1.pdf \u2014 unsaved changes");
    }
    if (std::string_view(c.how) == "middle") {
      click(frames, *app, nodes[1]->bounds.center(), tk::PointerButton::Middle);
    } else {
      tk::Rect r = nodes[1]->bounds;
      click(frames, *app, {r.max.x - 16, r.center().y});  // the close button's centre
    }
    frames.run(*app);
    if (c.unsaved) {
      EXPECT_EQ(app->docs.tabs.size(), 3u) << c.how;
      // The save prompt asks about the tab before anything is dropped.
      ASSERT_TRUE(app->parts().save_flow().close_flow.pending);
      EXPECT_EQ(*app->parts().save_flow().close_flow.pending, quarn_desktop::editing::close::PendingClose(
                                              quarn_desktop::editing::close::OneTab{app->docs.tabs[1].doc}));
      EXPECT_TRUE(app->tab_state.closed_paths.empty());
    } else {
      EXPECT_EQ(tab_labels(frames), (std::vector<std::string>{"f0.pdf", "f2.pdf"})) << c.how;
      EXPECT_EQ(app->docs.active, 0u) << c.how;  // the close button never selected the tab
      EXPECT_EQ(app->tab_state.closed_paths, std::vector<std::string>{paths[1].string()});
    }
    EXPECT_EQ(app->view_state.views.size(), app->docs.tabs.size());
  }
}

// The strip only asks while it draws: a clicked tab (and Home) changes
// the active tab once the frame carries out what was asked, so everything
// drawn after the strip in that frame still sees the tab it started with.
TEST(TabList, AClickedTabBecomesActiveOnlyAfterTheFrame) {
  auto app = QuarnApp::create();
  open_memory(*app, 3);
  app->docs.active = 0;
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(app->view_state.views.size(), 3u);
  // The strip alone, with what the application's active tab was once it
  // had drawn.
  std::optional<std::size_t> after_drawing;
  // Draws a frame with nothing but the strip, splitting what a normal frame does in one go: the
  // strip returns its requests, `ask` stores them, the active tab is noted, and only then does
  // carry_out_asked apply them. The order matters, since noting the tab any later would hide a
  // change made during drawing.
  auto strip_frame = [&] {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, frames.screen);
    raw.time = (frames.time += 1.0 / 60.0);
    raw.events = std::exchange(frames.pending, {});
    frames.ctx.begin_frame(std::move(raw));
    tk::Ui root = frames.ctx.root_ui();
    tk::Ui band = root.child(tk::Rect::from_min_size({0, 0}, {frames.screen.x, chrome::kStripHeight}));
    app->ask(chrome::tab_strip(band, chrome::strip_view(*app), 28, quarn_desktop::theme::Tokens::get(frames.ctx), 30));
    after_drawing = app->docs.active;
    app->carry_out_asked(frames.ctx);
    frames.last = frames.ctx.end_frame();
  };
  strip_frame();
  auto tabs = frames.nodes(tk::Role::Tab);
  ASSERT_EQ(tabs.size(), 3u);
  const tk::Vec2 third = tabs[2]->bounds.center();
  press(frames, third, tk::PointerButton::Primary, true);
  strip_frame();
  press(frames, third, tk::PointerButton::Primary, false);
  strip_frame();
  // `after_drawing` is overwritten by each frame, so it holds the value from the release frame. It
  // would be 2 if the press had already switched tabs, so the check covers that as well.
  EXPECT_EQ(after_drawing, 0u) << "the click changed the active tab while the strip was drawing";
  EXPECT_EQ(app->docs.active, 2u);

  const tk::AccessNode* home = node_labelled(frames, "Home");
  ASSERT_NE(home, nullptr);
  const tk::Vec2 at = home->bounds.center();
  press(frames, at, tk::PointerButton::Primary, true);
  strip_frame();
  press(frames, at, tk::PointerButton::Primary, false);
  strip_frame();
  EXPECT_EQ(after_drawing, 2u);
  EXPECT_EQ(app->docs.active, std::nullopt);
}

TEST(TabList, ReopenClosedTabReopensNewestFirstAndKeepsTenAtMost) {
  TempDir dir;
  auto app = QuarnApp::create();
  auto paths = open_files(*app, dir, 11);
  app->docs.active = 0;
  while (!app->docs.tabs.empty()) app->close_tab(0);
  EXPECT_FALSE(app->docs.active);
  ASSERT_EQ(app->tab_state.closed_paths.size(), chrome::kClosedLimit);
  EXPECT_EQ(app->tab_state.closed_paths.front(), paths[1].string());  // the oldest went

  Frames frames;
  frames.run(*app);  // from now on opening goes through the worker
  chrome::reopen_closed_tab(*app);
  // Only queued: no tab appeared at once, so the entry stays (the open may
  // still fail); a second reopen asks for the same file and queues nothing more.
  EXPECT_EQ(app->tab_state.closed_paths.back(), paths[10].string());
  chrome::reopen_closed_tab(*app);
  EXPECT_EQ(app->tab_state.closed_paths.size(), chrome::kClosedLimit);
  EXPECT_EQ(app->docs.pending.size(), 1u);
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 1 && app->docs.pending.empty(); }));
  // Once its tab is there, a reopen selects it and drops the entry.
  chrome::reopen_closed_tab(*app);
  // The call above queued no open: it found f10 already in a tab and dropped its entry, which
  // brings f9 to the back. The next call therefore asks for f9.
  EXPECT_EQ(app->tab_state.closed_paths.back(), paths[9].string());
  chrome::reopen_closed_tab(*app);
  ASSERT_TRUE(frames_until(frames, *app, [&] { return app->docs.tabs.size() == 2 && app->docs.pending.empty(); }));
  chrome::reopen_closed_tab(*app);
  EXPECT_EQ(app->tab_state.closed_paths.size(), chrome::kClosedLimit - 2);
  frames.run(*app);
  EXPECT_EQ(tab_labels(frames), (std::vector<std::string>{"f10.pdf", "f9.pdf"}));

  // A closed file that is open again is selected and leaves the list.
  app->tab_state.closed_paths.push_back(paths[10].string());
  app->docs.active = 1;
  chrome::reopen_closed_tab(*app);
  EXPECT_EQ(app->docs.active, 0u);
  EXPECT_EQ(app->tab_state.closed_paths.back(), paths[8].string());
}

// Moving keeps the active document active wherever it lands; closing moves
// the active index onto the tab that takes the closed one's place.
TEST(TabList, MovingAndClosingKeepTheActiveDocument) {
  struct Case {
    const char* what;
    bool move;
    std::size_t from, to;  // a close uses `from` only
    // Each case starts from documents 0, 1, 2. Moving 0 to 2 gives 1, 2, 0, so an active document
    // 1 ends at index 0; moving 2 to 0 gives 2, 0, 1, so it ends at index 2. Closing the active
    // last tab has no successor to its right, so the index drops to 1. Index 3 is out of range for
    // three tabs.
    std::optional<std::size_t> active, expected;
  } cases[] = {
      {"move the active tab 0 to 2", true, 0, 2, 0, 2},
      {"move another tab past the active one", true, 0, 2, 1, 0},
      {"move a tab in front of the active one", true, 2, 0, 1, 2},
      {"a move out of range does nothing", true, 0, 3, 1, 1},
      {"close the active last tab", false, 2, 0, 2, 1},
      {"close a tab before the active one", false, 0, 0, 2, 1},
      {"close a tab after the active one", false, 2, 0, 0, 0},
      {"a close out of range does nothing", false, 3, 0, 1, 1},
      {"home stays home", false, 1, 0, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    auto app = QuarnApp::create();
    open_memory(*app, 3);
    std::vector<quarn_desktop::DocId> docs;
    for (const auto& t : app->docs.tabs) docs.push_back(t.doc);
    app->docs.active = c.active;
    if (c.move) {
      app->move_tab(c.from, c.to);
    } else {
      app->close_tab(c.from);
    }
    EXPECT_EQ(app->docs.active, c.expected) << c.what;
    // The active document must be the same one afterwards, except when it was itself closed or
    // when home was showing; in those cases there is no document to follow and only the index is
    // checked.
    if (c.active && c.expected && (c.move || c.from != *c.active)) {
      EXPECT_EQ(app->docs.tabs[*c.expected].doc, docs[*c.active]) << c.what;
    }
    EXPECT_EQ(app->view_state.views.size(), app->docs.tabs.size()) << c.what;
  }
  auto app = QuarnApp::create();
  open_memory(*app, 1);
  app->close_tab(0);
  EXPECT_FALSE(app->docs.active) << "closing the only tab shows the home screen";
  EXPECT_TRUE(app->tab_state.closed_paths.empty()) << "a document without a path is not remembered as closed";
}

TEST(TabList, ContextMenuOffersReopenOnlyAfterAClose) {
  TempDir dir;
  auto app = QuarnApp::create();
  open_files(*app, dir, 2);
  app->docs.active = 0;
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  // The menu is opened on whichever tab is first at that moment: f0 the first time, and f1 once f0
  // has been closed. The extra frame lets the menu's items appear as nodes.
  auto open_menu = [&] {
    tk::Vec2 at = frames.nodes(tk::Role::Tab)[0]->bounds.center();
    click(frames, *app, at, tk::PointerButton::Secondary);
    frames.run(*app);
  };
  open_menu();
  const auto* reopen = node_labelled(frames, "Reopen Closed Tab");
  ASSERT_TRUE(reopen);
  // Before any close the item is present but disabled, not left out of the menu.
  EXPECT_FALSE(reopen->enabled);
  const auto* close = node_labelled(frames, "Close Tab");
  ASSERT_TRUE(close);
  frames.pending.push_back(tk::event::Access{frames.nodes(tk::Role::MenuItem)[0]->id, tk::AccessAction::Click});
  frames.run(*app);
  frames.run(*app);
  ASSERT_EQ(app->docs.tabs.size(), 1u);

  open_menu();
  reopen = node_labelled(frames, "Reopen Closed Tab");
  ASSERT_TRUE(reopen);
  EXPECT_TRUE(reopen->enabled);

  // Revealing a file deleted since it was opened says so.
  const auto* reveal = node_labelled(frames, "Reveal in File Explorer");
  ASSERT_TRUE(reveal);
  EXPECT_TRUE(reveal->enabled);
  // f0 is gone by now, so the open menu belongs to f1. The item was enabled because the document
  // has a path; whether the file still exists only comes out when it is clicked, and the answer is
  // a toast.
  std::filesystem::remove(dir.path() / "f1.pdf");
  frames.pending.push_back(tk::event::Access{reveal->id, tk::AccessAction::Click});
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "The file no longer exists");
}

TEST(TabList, RevealIsOffForADocumentWithoutAFile) {
  auto app = QuarnApp::create();
  open_memory(*app, 1);
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  tk::Vec2 at = frames.nodes(tk::Role::Tab)[0]->bounds.center();
  click(frames, *app, at, tk::PointerButton::Secondary);
  frames.run(*app);
  const auto* reveal = node_labelled(frames, "Reveal in File Explorer");
  ASSERT_TRUE(reveal);
  EXPECT_FALSE(reveal->enabled);
}

TEST(Toast, ReplacedToastsCountLostScriptMessagesAndExpireIntoTheNext) {
  auto app = QuarnApp::create();
  Frames frames;
  frames.run(*app);
  app->parts().scripts().messages.push_back({"Total must be positive", std::string("Check"), 1, 0});
  app->parts().scripts().messages.push_back({"Second", std::nullopt, 3, 0});
  // One message per toast: the frame shows the first and leaves "Second" queued until the slot is
  // free. The toast's accessible label puts the script's title on a line above the text.
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "Total must be positive");
  EXPECT_EQ(app->docs.notices.toast->script, (notify::ScriptNote{std::string("Check"), 1}));
  const auto* shown = node_labelled(frames, "Check\nTotal must be positive");
  EXPECT_TRUE(shown);

  // Three notices in one frame: only the last stays, for its full time.
  app->notify("one");
  app->notify("two");
  app->notify("three");
  frames.run(*app);
  EXPECT_EQ(app->docs.notices.toast->text, "three");
  EXPECT_FALSE(app->docs.notices.toast->script);
  // The script's toast was replaced before its time was up, so it counts as left out. "one" and
  // "two" were replaced too but are not script messages, and the queued "Second" is not lost, so
  // the count is 1.
  EXPECT_EQ(app->docs.notices.script_left_out, 1u);
  // After 3.4 seconds the toast is still up and 0.2 later it has gone, so its lifetime is about
  // three and a half seconds. The 3.6 second steps below are each long enough to expire one toast.
  frames.time += 3.4;
  frames.run(*app);
  EXPECT_EQ(app->docs.notices.toast->text, "three");

  frames.time += 0.2;
  frames.run(*app);  // expired: the next queued message takes the slot
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "Second");
  frames.time += 3.6;
  frames.run(*app);
  frames.run(*app);
  ASSERT_TRUE(app->docs.notices.toast);
  // The count of lost messages is shown only after the queued ones have had their turn. When that
  // toast expires too, nothing is left to show.
  EXPECT_EQ(app->docs.notices.toast->text, "1 more message from the form's scripts was left out.");
  frames.time += 3.6;
  frames.run(*app);
  frames.run(*app);
  EXPECT_FALSE(app->docs.notices.toast);
}

TEST(ProgressNotice, CancelAsksTheJobToStopAndTheToastRisesAboveIt) {
  for (bool cancellable : {false, true}) {
    auto app = QuarnApp::create();
    Frames frames;
    frames.run(*app);
    // 1.7 is a fraction of the work, deliberately past 1, which unclamped would read as 170
    // percent.
    app->docs.notices.progress = notify::Progress{"Reducing file size", 1.7f, cancellable, false};
    app->notify("Saved");
    frames.run(*app);
    const tk::AccessNode* bar = node_labelled(frames, "Reducing file size");
    ASSERT_TRUE(bar);
    // The bar is a progress indicator whose value is the percentage.
    EXPECT_EQ(bar->role, tk::Role::ProgressIndicator);
    EXPECT_EQ(bar->numeric_value, 100.0);  // a fraction past the end is a full bar
    EXPECT_EQ(bar->min_value, 0.0);
    EXPECT_EQ(bar->max_value, 100.0);
    const tk::AccessNode* toast = node_labelled(frames, "Saved");
    ASSERT_TRUE(toast);
    // y grows downwards, so the toast's bottom edge above the bar's top edge means that the two
    // cards do not overlap.
    EXPECT_LT(toast->bounds.max.y, bar->bounds.min.y);
    // Both cards float in the foreground layer, each on top where it lies.
    for (const tk::AccessNode* card : {bar, toast}) {
      const auto layer = frames.ctx.layer_at(card->bounds.center());
      ASSERT_TRUE(layer) << card->label;
      EXPECT_EQ(layer->order, tk::Order::Foreground) << card->label;
    }

    const tk::AccessNode* cancel = nullptr;
    // Filters by role as well as label, so that only a real button counts. It must be missing when
    // the job cannot be cancelled.
    for (const auto* n : frames.nodes(tk::Role::Button))
      if (n->label == "Cancel") cancel = n;
    EXPECT_EQ(cancel != nullptr, cancellable);
    if (!cancel) continue;
    frames.pending.push_back(tk::event::Access{cancel->id, tk::AccessAction::Click});
    frames.run(*app);
    ASSERT_TRUE(app->docs.notices.progress);
    // Cancel only raises a flag; the notice stays up with the job still listed in it.
    EXPECT_TRUE(app->docs.notices.progress->cancel_requested);
  }
}

TEST(ProgressNotice, WidthFollowsTheWindowWithinItsBounds) {
  // 300 gives 236, which is 64 less and lies between the bounds. 200 less 64 would be 136, so the
  // floor of 160 applies, and a wide window stops at 340. A toast may grow to 560 and never
  // shrinks below 1, even when the window is only 10 wide.
  EXPECT_EQ(notify::notice_width(300), 236);
  EXPECT_EQ(notify::notice_width(200), 160);
  EXPECT_EQ(notify::notice_width(2000), 340);
  EXPECT_EQ(notify::toast_width(2000), 560);
  EXPECT_EQ(notify::toast_width(10), 1);
}

TEST(TabStrip, ADraggedTabInTheEdgeZoneScrollsEightPointsAFrame) {
  auto app = QuarnApp::create();
  open_memory(*app, 30);
  app->docs.active = 0;
  Frames frames;
  frames.run(*app);
  frames.run(*app);
  frames.run(*app);
  const auto* right = node_labelled(frames, "Scroll tabs right");
  ASSERT_TRUE(right);
  const tk::Vec2 from = frames.nodes(tk::Role::Tab)[0]->bounds.center();
  // Ten points inside the right end of the tab area, measured back from the arrow and the gap
  // before it, which puts the pointer in the edge zone.
  const tk::Vec2 edge{right->bounds.min.x - chrome::kStripSpacing - 10, from.y};
  press(frames, from, tk::PointerButton::Primary, true);
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerMoved{{from.x + 12, from.y}});
  frames.run(*app);
  frames.pending.push_back(tk::event::PointerMoved{edge});
  // Runs a frame and returns the left edge of the tab at index 5. The dragged tab is index 0, so
  // the tab measured here moves only because the strip scrolls.
  auto left_of_fifth = [&] {
    frames.run(*app);
    return frames.nodes(tk::Role::Tab)[5]->bounds.min.x;
  };
  // The result is thrown away, as this frame is the one that takes in the pointer move. The next
  // three have a still pointer, so their differences are pure scrolling; tabs shift left as the
  // strip scrolls right, hence a > b > c.
  left_of_fifth();
  const float a = left_of_fifth(), b = left_of_fifth(), c = left_of_fifth();
  EXPECT_FLOAT_EQ(a - b, 8.0f);
  EXPECT_FLOAT_EQ(b - c, 8.0f);
  // Back out of the zone, the tabs stay where they are.
  frames.pending.push_back(tk::event::PointerMoved{{edge.x - 200, edge.y}});
  left_of_fifth();
  const float d = left_of_fifth(), e = left_of_fifth();
  EXPECT_FLOAT_EQ(d, e);
}

}  // namespace QUARN_TEST_FILE
