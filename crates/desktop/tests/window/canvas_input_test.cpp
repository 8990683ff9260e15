// The page view driven through the real window with synthetic input: the
// events go in through the window's event list and take the path real
// input takes; the checks read the view, the window's clipboard and the
// accessibility tree, and each keeps its screenshot as a PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/view_options.hpp"
#include "quarn_platform/process.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace canvas = quarn_desktop::canvas;

namespace {

constexpr std::array<int, 2> kWindow{1440, 920};

std::vector<std::string> words_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// What `argv` writes to its standard output; none when it fails.
std::optional<std::string> tool_output(std::vector<std::string> argv) {
  quarn_platform::process::ToolRun run;
  run.argv = std::move(argv);
  run.capture = true;
  run.max_output = 1 << 20;
  auto out = quarn_platform::process::system_runner()->run(run);
  if (!out || out->status != 0 || out->truncated) return std::nullopt;
  return std::string(out->out.begin(), out->out.end());
}

float visible_height(tk::Rect page, tk::Rect viewport) {
  return std::max(0.0f, std::min(page.max.y, viewport.max.y) - std::max(page.min.y, viewport.min.y));
}

// GeoTopo open at 150 % in a 1440 × 920 window, page 1 on screen.
class CanvasInput : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = ws::corpus_file("009-");
    if (!file) GTEST_SKIP() << "corpus file 009 not present";
    file_ = *file;
    dir_ = ws::temp_dir("quarn-input");
    ASSERT_FALSE(dir_.empty());
    w_ = ws::open_app(dir_, {file_.string()}, {{"zoom", "150"}}, kWindow);
    ASSERT_TRUE(w_.window) << w_.error;
    // The page view takes the window's width: the lines these tests read
    // would not fit beside the Tools pane, or the panel the file's
    // bookmarks bring along, at this zoom.
    w_.app->tools.left_panel_open = false;
    w_.app->tools.right_panel_closed = true;
    ASSERT_TRUE(w_.show_page(0));
    ASSERT_EQ(w_.app->view_state.views.size(), 1u);
    ASSERT_NEAR(view().zoom, 1.5f, 1e-6);
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  canvas::DocView& view() { return w_.app->view_state.views[0]; }
  float offset_y() { return view().scroll.scroll_offset[1]; }
  tk::Vec2 area_centre() { return view().viewport.center(); }

  std::optional<tk::Rect> frame_of(std::size_t page) {
    for (const auto& f : view().page_frames)
      if (f.page == page) return f.rect;
    return std::nullopt;
  }
  // The page point at screen point `at` as fractions of the page.
  std::optional<std::pair<std::size_t, tk::Vec2>> page_point(tk::Vec2 at) {
    for (const auto& f : view().page_frames)
      if (f.rect.contains(at))
        return std::pair{f.page, tk::Vec2{(at.x - f.rect.min.x) / f.rect.width(),
                                          (at.y - f.rect.min.y) / f.rect.height()}};
    return std::nullopt;
  }
  // The first page showing the greatest height of itself, ties within half
  // a point keeping the earlier page.
  std::size_t most_visible_page() {
    std::size_t best = view().current_page;
    float best_visible = -1;
    for (const auto& f : view().page_frames) {
      const float v = visible_height(f.rect, view().viewport);
      if (v > best_visible + 0.5f) best = f.page, best_visible = v;
    }
    return best;
  }

  // Frames until every request and all wheel movement are carried out and
  // the view has stood still for a few frames, the current page drawn;
  // `each` looks at every frame on the way.
  bool settle(const std::function<void()>& each = {}) {
    float last = std::numeric_limits<float>::quiet_NaN();
    return w_.frames_until([&] {
      if (each) each();
      const auto& v = view();
      const bool still = offset_y() == last;
      last = offset_y();
      auto raster = v.cache.page_rasters.find(v.current_page);
      return still && !v.scroll_to && !v.zoom_anchor && !v.dest_anchor && v.scroll_by == tk::Vec2{} &&
             v.motion.smooth_pending == std::array<float, 2>{0, 0} && raster != v.cache.page_rasters.end() &&
             raster->second.key == v.scroll.render_key;
    });
  }
  // Frames until `seconds` of input time have passed, so the next press
  // does not count as part of a multiple click.
  void pause(double seconds) {
    const double from = w_.window->ctx().input().time;
    w_.frames_until([&] { return w_.window->ctx().input().time - from > seconds; });
  }
  // The pages' node in the accessibility tree: the content of the
  // document area, its bounds the whole scrolled content.
  const tk::AccessNode* pages_node() {
    if (!view().scroll.pages_id) return nullptr;
    return w_.window->ctx().access().find(*view().scroll.pages_id);
  }
  // How far the content shown is scrolled, as the tree reports it.
  std::optional<float> shown_offset() {
    const tk::AccessNode* node = pages_node();
    if (!node) return std::nullopt;
    return view().viewport.min.y - node->bounds.min.y;
  }
  void screenshot(const std::string& name) {
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "canvas_input_" + name + ".png"));
  }

  std::filesystem::path file_;
  std::filesystem::path dir_;
  ws::AppWindow w_;
};

// A page's text and the mapping of its view points to the screen.
struct OnScreenText {
  const quarn_render::text::PageText* text = nullptr;
  tk::Rect rect;
  float scale = 1;  // screen points per page point
  tk::Vec2 to_screen(float x, float y) const { return {rect.min.x + x * scale, rect.min.y + y * scale}; }
  tk::Vec2 glyph_centre(std::size_t g) const {
    const auto& r = text->glyphs[g].rect;
    return to_screen((r[0] + r[2]) / 2, (r[1] + r[3]) / 2);
  }
};

// A line of the page: its first and last glyph.
struct Line {
  std::size_t first = 0;
  std::size_t last = 0;
  std::size_t words = 0;
};

// The line of the page with the most words among those wholly on screen.
std::optional<Line> widest_line(const OnScreenText& page, tk::Rect viewport) {
  std::optional<Line> best;
  const auto& t = *page.text;
  for (std::size_t i = 0; i < t.glyphs.size();) {
    std::size_t j = i;
    Line line{i, i, 1};
    bool shown = true;
    for (; j < t.glyphs.size() && t.lines[j] == t.lines[i]; ++j) {
      line.last = j;
      if (j > i && t.spaces[j]) ++line.words;
      const auto& r = t.glyphs[j].rect;
      shown = shown && viewport.contains(page.to_screen(r[0], r[1])) && viewport.contains(page.to_screen(r[2], r[3]));
    }
    if (shown && (!best || line.words > best->words)) best = line;
    i = j;
  }
  return best;
}

}  // namespace

// The hook puts its events after the window system's own, and a clipboard
// key brings its clipboard event as a real one does.
TEST(CanvasInputHook, InjectedEventsFollowTheWindowsOwnWithTheirClipboardEvents) {
  auto window = weft_ui::shell::Window::open({.title = "inject", .width = 320, .height = 200});
  ASSERT_TRUE(window) << window.error();
  auto& win = **window;
  const tk::event::Wheel wheel{{0, -1}, {}, tk::WheelUnit::Line, tk::WheelPhase::Move, tk::wheel_source_mouse};
  win.inject_events({tk::event::PointerMoved{{10, 20}}, wheel,
                     tk::event::Key{tk::Key::C, true, false, tk::Modifiers::CTRL()},
                     tk::event::Key{tk::Key::C, false, false, tk::Modifiers::CTRL()},
                     tk::event::Key{tk::Key::C, true, false, tk::Modifiers::ALT()}});
  std::vector<tk::Event> seen;
  std::optional<tk::Vec2> pointer;
  win.frame([&](tk::Ui& ui) {
    seen = ui.ctx().input().events;
    pointer = ui.ctx().input().pointer_pos;
  });
  // Whatever the window system reported comes first; ours end the list.
  ASSERT_GE(seen.size(), 6u);
  const std::vector<tk::Event> ours(seen.end() - 6, seen.end());
  EXPECT_TRUE(std::holds_alternative<tk::event::PointerMoved>(ours[0]));
  EXPECT_EQ(std::get<tk::event::Wheel>(ours[1]), wheel);
  EXPECT_TRUE(std::holds_alternative<tk::event::Key>(ours[2]));
  EXPECT_TRUE(std::holds_alternative<tk::event::Copy>(ours[3]));
  ASSERT_TRUE(std::holds_alternative<tk::event::Key>(ours[4]));
  EXPECT_FALSE(std::get<tk::event::Key>(ours[4]).pressed);  // a release copies nothing
  EXPECT_TRUE(std::holds_alternative<tk::event::Key>(ours[5]));  // nor does Alt+C
  EXPECT_EQ(pointer, (tk::Vec2{10, 20}));

  // Delivered once: the next frame has none of them.
  win.frame([&](tk::Ui& ui) { seen = ui.ctx().input().events; });
  EXPECT_FALSE(std::ranges::any_of(seen, [](const tk::Event& e) { return std::holds_alternative<tk::event::Copy>(e); }));
}

// Wheel notches scroll by the line speed each, PageDown by the area's
// height less 40 points; the current page is the page showing most of
// itself.
TEST_F(CanvasInput, WheelNotchesAndPageDownScrollAndMoveTheCurrentPage) {
  const float line = w_.window->ctx().input().line_scroll;
  ASSERT_GT(line, 0);
  struct Step {
    const char* name;
    int notches;  // 0: PageDown
    std::size_t page;
  };
  // Page 1 is 1684 points tall in an area of about 880: five notches keep
  // it current, ten more bring page 2 to most of the area.
  for (const Step& step : {Step{"wheel5", 5, 0}, Step{"wheel15", 10, 1}, Step{"pagedown", 0, 1}}) {
    SCOPED_TRACE(step.name);
    const auto before = shown_offset();
    ASSERT_TRUE(before) << "no node for the pages";
    if (step.notches > 0)
      w_.wheel(area_centre(), -step.notches);
    else
      w_.press_key(tk::Key::PageDown);
    ASSERT_TRUE(settle());
    const float expected =
        step.notches > 0 ? step.notches * line : std::max(view().last_area_size.y - 40.0f, 40.0f);
    const auto after = shown_offset();
    ASSERT_TRUE(after);
    EXPECT_NEAR(*after - *before, expected, 1.0f);
    EXPECT_NEAR(*after, offset_y(), 0.5f) << "the tree and the view disagree";
    EXPECT_EQ(view().current_page, step.page);
    EXPECT_EQ(view().current_page, most_visible_page());
    EXPECT_TRUE(view().back_history.empty()) << "scrolling is not a jump";
    screenshot(step.name);
    // The next notches are a new turn of the wheel, not a fast run.
    pause(0.35);
  }
}

// End shows the last page from its top (below the gap); the view history brings page 1
// back, and forward goes to the last page again.
TEST_F(CanvasInput, EndAndTheViewHistory) {
  const std::size_t last = view().page_count - 1;
  ASSERT_EQ(last, 116u);
  struct Step {
    const char* name;
    tk::Key key;
    tk::Modifiers mods;
    std::size_t page;
    std::vector<std::size_t> back, forward;
  };
  const std::vector<Step> steps{
      {"end", tk::Key::End, {}, last, {0}, {}},
      {"back", tk::Key::ArrowLeft, tk::Modifiers::ALT(), 0, {}, {last}},
      {"forward", tk::Key::ArrowRight, tk::Modifiers::ALT(), last, {0}, {}},
      {"back_again", tk::Key::ArrowLeft, tk::Modifiers::ALT(), 0, {}, {last}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    w_.press_key(step.key, step.mods);
    ASSERT_TRUE(settle());
    ASSERT_TRUE(w_.show_page(step.page));
    EXPECT_EQ(view().back_history, step.back);
    EXPECT_EQ(view().forward_history, step.forward);
    auto rect = frame_of(step.page);
    ASSERT_TRUE(rect);
    // A page jump leaves the gap between pages above the page's top.
    EXPECT_NEAR(rect->min.y - view().viewport.min.y, 14.0f, 1.0f) << "the page's top below the area's top";
    screenshot(step.name);
  }
}

// Ctrl+wheel zooms by 10 % a notch, whether the wheel is smoothed or not,
// and keeps the page point under the pointer within a pixel. Well inside
// the document and with the pages wider than the area, the view can scroll
// wherever that needs.
TEST_F(CanvasInput, CtrlWheelKeepsThePagePointUnderThePointer) {
  using quarn_desktop::prefs::AnimationEffects;
  w_.wheel(area_centre(), -20);
  ASSERT_TRUE(settle());
  pause(0.35);
  struct Step {
    const char* name;
    tk::Vec2 at;  // from the area's centre
    int notches;
    AnimationEffects animation;
  };
  for (const Step& step : {Step{"zoom_in", {60, -250}, 3, AnimationEffects::On},
                           Step{"zoom_out", {-40, 300}, -1, AnimationEffects::On},
                           Step{"zoom_in_unsmoothed", {-80, 200}, 2, AnimationEffects::Off},
                           Step{"zoom_out_unsmoothed", {40, -150}, -3, AnimationEffects::Off}}) {
    SCOPED_TRACE(step.name);
    w_.app->prefs.animation_effects = step.animation;
    const tk::Vec2 at = area_centre() + step.at;
    auto point = page_point(at);
    ASSERT_TRUE(point) << "no page under the pointer";
    const float before = view().zoom;
    w_.wheel(at, step.notches, tk::Modifiers::CTRL());
    ASSERT_TRUE(settle());
    EXPECT_NEAR(view().zoom, before * std::pow(1.1f, static_cast<float>(step.notches)), 1e-3);
    auto rect = frame_of(point->first);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->min.x + point->second.x * rect->width(), at.x, 1.0f);
    EXPECT_NEAR(rect->min.y + point->second.y * rect->height(), at.y, 1.0f);
    screenshot(step.name);
    pause(0.35);
  }
}

// Under fit width the line at the top of the area stays there when the
// window is resized.
TEST_F(CanvasInput, FitWidthKeepsTheTopLineWhenTheWindowIsResized) {
  w_.press_key(tk::Key::Num2, tk::Modifiers::CTRL());
  ASSERT_TRUE(settle());
  ASSERT_EQ(view().fit, canvas::Fit::Width);
  // A line of page 1 at the top rather than the gap above it.
  w_.wheel(area_centre(), -7);
  ASSERT_TRUE(settle());
  for (const std::array<int, 2> size : {std::array{1100, 760}, std::array{1600, 1000}, kWindow}) {
    SCOPED_TRACE(size[0]);
    auto top = page_point({area_centre().x, view().viewport.min.y + 0.5f});
    ASSERT_TRUE(top);
    const float zoom = view().zoom;
    w_.window->set_inner_size(size[0], size[1]);
    ASSERT_TRUE(w_.frames_until([&] { return w_.window->inner_size() == size; }));
    ASSERT_TRUE(settle());
    EXPECT_NE(view().zoom, zoom) << "fit width follows the width";
    auto rect = frame_of(top->first);
    ASSERT_TRUE(rect);
    EXPECT_NEAR(rect->min.y + top->second.y * rect->height(), view().viewport.min.y + 0.5f, 1.0f);
    screenshot("fit_width_" + std::to_string(size[0]));
  }
}

// A drag over a line selects its characters, a double click a word, a
// triple click the line and an Alt+drag a column; Ctrl+C copies the line's
// words as pdftotext reads them from the line's box.
TEST_F(CanvasInput, PointerGesturesSelectAndCtrlCCopiesTheLine) {
  // Page 2 (the foreword) has lines of running text at its top.
  auto applied = canvas::apply_view_option(view(), "page", "2");
  ASSERT_TRUE(applied && *applied);
  ASSERT_TRUE(settle());
  ASSERT_TRUE(w_.frames_until([&] { return view().cache.page_text.contains(1); })) << "page 2's text never came";
  OnScreenText page;
  page.text = view().cache.page_text.at(1).get();
  page.rect = *frame_of(1);
  page.scale = page.rect.width() / static_cast<float>(w_.app->docs.session.get(view().doc)->info().pages[1].size[0]);
  auto line = widest_line(page, view().viewport);
  ASSERT_TRUE(line) << "no line of page 2 is on screen";
  ASSERT_GE(line->words, 8u);
  const auto& text = *page.text;
  const auto& sel = view().selection.text_selection;
  auto selected = [&] { return std::pair{std::min(sel.anchor, sel.focus), std::max(sel.anchor, sel.focus)}; };

  w_.drag(page.glyph_centre(line->first), page.glyph_centre(line->last));
  ASSERT_TRUE(settle());
  EXPECT_EQ(sel.kind, canvas::selection::Kind::Characters);
  EXPECT_EQ(sel.page, 1u);
  EXPECT_EQ(selected(), (std::pair{line->first, line->last}));
  screenshot("drag");
  pause(0.35);

  // The second word of the line.
  std::size_t second = line->first + 1;
  while (second <= line->last && !text.spaces[second]) ++second;
  ASSERT_LE(second, line->last);
  const auto word = text.word_at(second);
  ASSERT_TRUE(word);
  w_.click(page.glyph_centre(second), 2);
  ASSERT_TRUE(settle());
  EXPECT_EQ(sel.kind, canvas::selection::Kind::Characters);
  EXPECT_EQ(selected(), *word);
  screenshot("double_click");
  pause(0.35);

  w_.click(page.glyph_centre(second), 3);
  ASSERT_TRUE(settle());
  EXPECT_EQ(sel.kind, canvas::selection::Kind::Characters);
  EXPECT_EQ(selected(), (std::pair{line->first, line->last}));
  screenshot("triple_click");

  // Ctrl+C of the line puts its text on the window's clipboard.
  w_.window->set_clipboard_text("");
  w_.press_key(tk::Key::C, tk::Modifiers::CTRL());
  w_.frame();
  const auto copied = w_.window->clipboard_text();
  ASSERT_TRUE(copied);
  EXPECT_EQ(words_of(*copied), words_of(sel.text(text)));
  float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
  for (const auto& r : sel.rects(text))
    x0 = std::min(x0, r[0]), y0 = std::min(y0, r[1]), x1 = std::max(x1, r[2]), y1 = std::max(y1, r[3]);
  ASSERT_LT(x0, x1);
  screenshot("copied");
  pause(0.35);

  // Alt+drag from above the line's start to below its end: a rectangle in
  // the page's view points, with the line's words inside.
  const auto& a = text.glyphs[line->first].rect;
  const auto& b = text.glyphs[line->last].rect;
  const tk::Vec2 from = page.to_screen(a[0] - 2, a[1] - 2), to = page.to_screen(b[2] + 2, b[3] + 2);
  w_.drag(from, to, tk::Modifiers::ALT());
  ASSERT_TRUE(settle());
  EXPECT_EQ(sel.kind, canvas::selection::Kind::Column);
  EXPECT_NEAR(sel.anchor_point.x, a[0] - 2, 0.5f);
  EXPECT_NEAR(sel.anchor_point.y, a[1] - 2, 0.5f);
  EXPECT_NEAR(sel.focus_point.x, b[2] + 2, 0.5f);
  EXPECT_NEAR(sel.focus_point.y, b[3] + 2, 0.5f);
  EXPECT_EQ(words_of(sel.text(text)), words_of(text.text_of(line->first, line->last + 1)));
  screenshot("column");

  // The copied words are those pdftotext finds in the line's box (page
  // points from the top-left corner, as its crop options take them).
  if (!ws::have_tool("pdftotext")) GTEST_SKIP() << "pdftotext not installed";
  const int x = static_cast<int>(std::floor(x0)), y = static_cast<int>(std::floor(y0));
  const std::vector<std::string> argv{"pdftotext", "-f", "2", "-l", "2",
                                      "-x", std::to_string(x), "-y", std::to_string(y),
                                      "-W", std::to_string(static_cast<int>(std::ceil(x1)) - x),
                                      "-H", std::to_string(static_cast<int>(std::ceil(y1)) - y),
                                      file_.string(), "-"};
  const auto expected = tool_output(argv);
  ASSERT_TRUE(expected) << fmt::format("{}", fmt::join(argv, " "));
  EXPECT_EQ(words_of(*copied), words_of(*expected)) << fmt::format("{}", fmt::join(argv, " "));
}

// Scrolling through all 117 pages at 144 dpi in the window: at every frame
// the page rasters stay within their budget and at most 24 of them are off
// screen, the thumbnails within theirs; every page is drawn on the way.
TEST_F(CanvasInput, ScrollingEveryPageKeepsRasterMemoryWithinTheBudget) {
  std::set<std::size_t> shown;
  std::string fault;
  auto check = [&] {
    const auto& v = view();
    const auto memory = canvas::cache::raster_memory(v);
    std::size_t off_screen = 0;
    for (const auto& [p, tex] : v.cache.page_rasters) {
      if (!v.cache.on_screen_set.contains(p)) ++off_screen;
      if (tex.key == v.scroll.render_key) shown.insert(p);
    }
    const std::uint64_t budget = canvas::cache::on_screen_page_budget(v, 0, false, 0);
    if (fault.empty() && (budget < canvas::cache::kPageBudgetMin || budget > canvas::cache::kPageBudgetMax ||
                          memory.page_bytes > budget || off_screen > canvas::cache::kMaxAdmittedPages ||
                          memory.thumbnail_bytes > canvas::cache::kThumbnailBudget))
      fault = "page " + std::to_string(v.current_page) + ": " + std::to_string(memory.page_bytes) + " bytes of " +
              std::to_string(budget) + ", " + std::to_string(off_screen) + " off screen, thumbnails " +
              std::to_string(memory.thumbnail_bytes);
  };
  const std::size_t last = view().page_count - 1;
  // PageDown until the view stops at the end of the document.
  for (int i = 0; i < 400; ++i) {
    const float before = offset_y();
    w_.press_key(tk::Key::PageDown);
    check();
    ASSERT_TRUE(settle(check));
    if (offset_y() == before) break;
  }
  EXPECT_EQ(view().current_page, last);
  EXPECT_TRUE(fault.empty()) << fault;
  EXPECT_EQ(shown.size(), view().page_count);
  EXPECT_TRUE(view().cache.render_errors.empty());
  screenshot("last_page");
}

}  // namespace QUARN_TEST_FILE
