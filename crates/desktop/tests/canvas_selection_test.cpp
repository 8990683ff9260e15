/*
 * Runs the canvas text selection and its action bar against a small generated PDF, whose glyphs
 * come from the real extraction step. Tests feed hand-made pointer frames through `step`, which
 * updates one shared `SelectionState`, and then read the result back as copied text, rectangles or
 * quads. The fixtures build on each other: `Page` holds the text and the pointer helpers, `Bar`
 * adds the facts the bar is placed by, and `BarFrames` draws the bar in a toolkit context and
 * clicks it. Time is a plain counter that the helpers advance, so click counts don't depend on how
 * fast the test runs.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/canvas/selection_bar.hpp"
#include "quarn_desktop/canvas/selection_pointer.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop::canvas;
using namespace quarn_desktop::canvas::selection;
namespace tool = quarn_desktop::state::tool;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

// One run of text, its baseline starting at x, y in PDF points with y counted up from the bottom
// of the page. The text is pasted unescaped into a PDF string literal, so it must hold no
// parentheses or backslashes.
struct Line {
  double x, y;
  const char* text;
};

// Helvetica 12 on a letter page.
std::vector<std::uint8_t> page_pdf(const std::vector<Line>& lines) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  std::string content;
  // Each run gets its own BT/ET pair. BT resets the text position, so Td counts from the page
  // origin; within one shared block it would count from the previous run.
  for (const Line& l : lines)
    content += "BT /F1 12 Tf " + std::to_string(l.x) + " " + std::to_string(l.y) + " Td (" + l.text + ") Tj ET\n";
  b.add_page(content);
  return b.build();
}

// Two sentences on neighbouring lines, then two rows of two columns at x 72 and 300 for the column
// selection. Tests look words up by their first occurrence, so a repeated word would resolve to
// its earlier place. The page is 792 high, so baseline 700 lies 92 points below the top in view
// space, where y grows downwards.
const std::vector<Line> kLines = {
    {72, 700, "Quick brown fox, jumps."},
    {72, 680, "Lazy dogs sleep here"},
    {72, 640, "Alpha Beta"},
    {300, 640, "Gamma"},
    {72, 620, "Delta"},
    {300, 620, "Omega"},
};

// The page's text as the renderer extracts it, on this thread.
std::shared_ptr<const PageText> extract(const std::vector<std::uint8_t>& bytes) {
  // The inline pool does its work on the calling thread, so the result can be taken with
  // `try_recv` right after queueing, with no wait.
  auto pool = quarn_render::raster::pool::RenderPool::new_inline(
      std::make_shared<const quarn_cos::Contents>(bytes), quarn_render::raster::RenderConfig{});
  quarn_render::raster::RenderRequest request;
  request.kind = quarn_render::raster::RequestKind::Text;
  pool.set_queue({request});
  auto page = pool.try_recv();
  // No result, a render error and a missing text all come back as null, which `SetUp` turns into a
  // failure.
  if (!page || page->error || !page->text) return nullptr;
  return page->text;
}

// Members initialise in declaration order and build on each other: `text` needs `bytes`, `xf`
// needs `info`, and `area` needs `xf`. Reordering them would read members before they are set.
struct Page : testing::Test {
  std::vector<std::uint8_t> bytes = page_pdf(kLines);
  std::shared_ptr<const PageText> text = extract(bytes);
  xform::DocInfo info = [] {
    xform::DocInfo i;
    xform::PageInfo p;
    p.bbox = {0, 0, 612, 792};
    p.size = {612, 792};
    // Two pages of equal size, though the PDF has one. The second stands for a page whose text has
    // not been extracted.
    i.pages = {p, p};
    return i;
  }();
  // Screen points equal view points: the page at the origin at zoom 1.
  xform::PageXform xf = xform::PageXform::of(Rect::from_min_size({0, 0}, {612, 792}), info.pages[0], 0);
  Rect area = xf.screen;
  SelectionState state;
  double now = 10;

  // A fatal failure here keeps the test body from running, so the tests can dereference `text`
  // freely.
  void SetUp() override { ASSERT_TRUE(text) << "no page text"; }

  // Glyph range [first, last] of a word's first occurrence.
  std::pair<std::size_t, std::size_t> word(std::string_view w) const {
    // The hit is a half-open range, hence the minus one to get the last glyph. A word that isn't
    // found records a failure and yields glyph 0, so the test carries on without indexing an empty
    // list.
    auto hits = text->find_opts(w, true, false);
    EXPECT_FALSE(hits.empty()) << w;
    return hits.empty() ? std::pair<std::size_t, std::size_t>{0, 0} : std::pair{hits[0].first, hits[0].second - 1};
  }
  Vec2 centre(std::size_t glyph) const {
    const auto& r = text->glyphs[glyph].rect;
    return {(r[0] + r[2]) / 2, (r[1] + r[3]) / 2};
  }
  TextLookup lookup() const {
    // The lookup captures the fixture and hands out a borrowed pointer, so it must not outlive the
    // test. Page 1 gives null.
    return [this](std::size_t page) { return page == 0 ? text.get() : nullptr; };
  }
  std::optional<std::string> selected() const {
    return selected_text(state, {.continuous = false, .page_count = 2, .texts = lookup()});
  }

  PointerOutcome step(PointerFrame f, std::size_t page = 0) {
    // The fixture's clock overrides whatever time the frame carries; to change the timing, change
    // `now`.
    f.time = now;
    return pointer_select(state, *text, xf, info, page, area, f);
  }
  // Press and release at one point, `gap` seconds after the last click.
  void click(Vec2 at, double gap = 0.1, PointerFrame base = {}) {
    // Time moves once per click, so press and release share a time stamp and `gap` alone decides
    // whether this click joins the last one. `base` supplies the tool, modifiers and flags for
    // both frames.
    now += gap;
    PointerFrame press = base;
    press.pointer = press.press = press.pressed = at;
    step(press);
    PointerFrame release = base;
    release.pointer = release.press = at;
    release.clicked = true;
    step(release);
  }
  void drag(Vec2 from, Vec2 to, PointerFrame base = {}) {
    // A full second passes first, so the press isn't taken as the second click of a double click.
    now += 1;
    PointerFrame press = base;
    press.pointer = press.press = press.pressed = from;
    step(press);
    PointerFrame start = base;
    // The press stays at `from` while the pointer is already at `to`, so the whole move happens in
    // one frame.
    start.pointer = to, start.press = from, start.drag_started = start.dragged = true;
    step(start);
    PointerFrame stop = base;
    stop.pointer = to, stop.press = from, stop.drag_stopped = true;
    step(stop);
  }
};

TEST_F(Page, RangesReadTheirGlyphsInEitherOrder) {
  const auto [q0, q1] = word("Quick");
  const auto [s0, s1] = word("sleep");
  const auto forward = Selection::characters(0, q0, s1);
  const auto backward = Selection::characters(0, s1, q0);
  EXPECT_EQ(forward.text(*text), "Quick brown fox, jumps.\nLazy dogs sleep");
  EXPECT_EQ(backward.text(*text), forward.text(*text));
  EXPECT_EQ(forward.rects(*text).size(), 2u);
  // An end far past the last glyph is cut to the page's end. `rfind` with position 0 tests for a
  // prefix.
  EXPECT_EQ(Selection::characters(0, s0, 100000).text(*text).rfind("sleep here", 0), 0u);
  EXPECT_EQ(Selection{}.text(*text), "");
}

TEST_F(Page, ClickUnitsAreWordLineOrPage) {
  const auto [f0, f1] = word("fox,");
  const auto [z0, z1] = word("Lazy");
  const auto [h0, h1] = word("here");
  // Count 2 gives the word, 3 the line and 4 the page; the range includes both ends. Glyph `f0 +
  // 1` is the "o" of "fox,".
  EXPECT_EQ(click_unit(*text, 2, f0 + 1), (std::pair{f0, f1}));  // the comma stays with its word
  EXPECT_EQ(click_unit(*text, 3, z0 + 2), (std::pair{z0, h1}));
  EXPECT_EQ(click_unit(*text, 4, 0), (std::pair{std::size_t{0}, text->glyphs.size() - 1}));
  EXPECT_EQ(click_unit(*text, 1, 0), click_unit(*text, 4, 0));
  // One past the last glyph has no unit, and neither has glyph 0 of an empty page.
  EXPECT_FALSE(click_unit(*text, 2, text->glyphs.size()));
  EXPECT_FALSE(click_unit(PageText{}, 4, 0));
}

// A page text built glyph by glyph: "ab," then a blank glyph and "cd" on
// line 0, "ef" after a space flag, and "gh" on line 1.
TEST(SelectionText, WordsStopAtBlanksAndSpacesAndLinesJoinByLineFeeds) {
  // The indices used below are a0 b1 comma2 blank3 c4 d5 e6 f7 g8 h9. A space flag means a space
  // comes before that glyph, so "d" and "e" are parted without a glyph between them.
  PageText t;
  const std::vector<std::tuple<const char*, std::uint32_t, bool>> glyphs = {
      {"a", 0, false}, {"b", 0, false}, {",", 0, false}, {" ", 0, false}, {"c", 0, false},
      {"d", 0, false}, {"e", 0, true},  {"f", 0, false}, {"g", 1, false}, {"h", 1, false}};
  float x = 0;
  for (const auto& [text, line, space] : glyphs) {
    quarn_render::text::TextGlyph g;
    g.text = text;
    // Glyphs are 8 wide and 10 apart, and x runs on across lines, so "g" sits at x 80, y 20. The
    // line number, not x, has to separate the lines.
    g.rect = {x, line * 20.0f, x + 8, line * 20.0f + 10};
    x += 10;
    t.glyphs.push_back(g);
    t.lines.push_back(line);
    t.spaces.push_back(space);
  }
  using R = std::optional<std::pair<std::size_t, std::size_t>>;
  EXPECT_EQ(click_unit(t, 2, 1), (R{{0, 2}}));  // the comma joins; the blank glyph stops it
  EXPECT_EQ(click_unit(t, 2, 4), (R{{4, 5}}));  // the blank glyph stops it behind
  EXPECT_EQ(click_unit(t, 2, 7), (R{{6, 7}}));  // the space flag stops it behind
  EXPECT_EQ(click_unit(t, 3, 6), (R{{0, 7}}));  // the line, across the space flag
  EXPECT_EQ(click_unit(t, 3, 10), std::nullopt);
  // The ends are given in reverse. Glyphs 4 to 9 read "cd", a space from the flag on "e", "ef", a
  // line feed where the line number changes, then "gh".
  EXPECT_EQ(Selection::characters(0, 9, 4).text(t), "cd ef\ngh");
  EXPECT_EQ(Selection::characters(0, 4, 9).rects(t).size(), 2u);
}

TEST_F(Page, DragOverALineSelectsItsWords) {
  const auto [q0, q1] = word("Quick");
  const auto [j0, j1] = word("jumps.");
  // Both ends are glyph centres, and the first and last glyphs must still be included.
  drag(centre(q0), centre(j1));
  EXPECT_EQ(selected(), "Quick brown fox, jumps.");
}

TEST_F(Page, DoubleAndTripleClicksSelectWordAndLine) {
  const auto [b0, b1] = word("brown");
  // The gap of 5 seconds starts a new count, and a single click selects nothing.
  click(centre(b0 + 1), 5);
  EXPECT_FALSE(selected());
  click(centre(b0 + 1), 0.2);
  EXPECT_EQ(selected(), "brown");
  click(centre(b0 + 1), 0.2);
  EXPECT_EQ(selected(), "Quick brown fox, jumps.");
  // A fourth quick click takes the page.
  click(centre(b0 + 1), 0.2);
  EXPECT_EQ(selected()->rfind("Quick", 0), 0u);
  EXPECT_NE(selected()->find("Omega"), std::string::npos);
}

TEST_F(Page, ClicksCountWithinTheToolkitsLimits) {
  const auto [b0, b1] = word("brown");
  const Vec2 at = centre(b0);
  click(at, 5);
  // Three points away and 0.2 seconds later still counts as the same spot, so the count reaches 2.
  click(at + Vec2{3, 0}, 0.2);
  EXPECT_EQ(state.clicks.count, 2u);
  // Near enough again, but 0.4 seconds is too late, so the count restarts at 1.
  click(at, 0.4);
  EXPECT_EQ(state.clicks.count, 1u);
  // This time it is quick enough, but 7 points is too far.
  click(at + Vec2{7, 0}, 0.1);
  EXPECT_EQ(state.clicks.count, 1u);
}

TEST_F(Page, OtherToolsStopAtADoubleClick) {
  const auto [b0, b1] = word("brown");
  PointerFrame highlight;
  highlight.tool = tool::Comment{quarn_desktop::state::comments::CommentTool::Highlight};
  click(centre(b0), 5, highlight);
  click(centre(b0), 0.2, highlight);
  EXPECT_EQ(selected(), "brown");
  // With the select tool a third click would take the line; with a comment tool it drops the
  // selection.
  click(centre(b0), 0.2, highlight);
  EXPECT_FALSE(selected());
}

TEST_F(Page, AltDragSelectsAColumn) {
  const auto [g0, g1] = word("Gamma");
  const auto [o0, o1] = word("Omega");
  PointerFrame alt;
  alt.alt = true;
  const auto& top = text->glyphs[g0].rect;
  const auto& bottom = text->glyphs[o1].rect;
  // The column reaches 2 points past both words. "Alpha Beta" and "Delta" share these lines but
  // lie left of it, so they must stay out of the copied text.
  drag({top[0] - 2, top[1] - 2}, {bottom[2] + 2, bottom[3] + 2}, alt);
  EXPECT_EQ(selected(), "Gamma\nOmega");
  EXPECT_EQ(state.text_selection.kind, Kind::Column);
  // Over blank paper the column catches nothing and is dropped on release.
  drag({400, 300}, {500, 400}, alt);
  EXPECT_TRUE(state.text_selection.is_none());
  // With Alt held and no press, the cursor alone announces the column mode.
  PointerFrame hover = alt;
  hover.pointer = Vec2{450, 350};
  EXPECT_EQ(step(hover).cursor, CursorWant::Crosshair);
}

TEST_F(Page, DraggingBackAfterADoubleClickTakesWholeWords) {
  const auto [b0, b1] = word("brown");
  const auto [q0, q1] = word("Quick");
  const auto [j0, j1] = word("jumps.");
  click(centre(j0 + 1), 5);
  // The frames are built by hand because `click` would release the button, while here the second
  // press has to turn into a drag.
  now += 0.2;
  PointerFrame press;
  press.pointer = press.press = press.pressed = centre(j0 + 1);
  step(press);
  // The word is selected on the second press itself, before any release.
  ASSERT_EQ(selected(), "jumps.");
  PointerFrame drag;
  drag.press = centre(j0 + 1);
  drag.pointer = centre(b0 + 2);
  drag.drag_started = drag.dragged = true;
  step(drag);
  // The pointer is inside "brown" and the press inside "jumps.", yet both words are taken whole:
  // the pressed word stays in, and the moving end snaps to the start of its word.
  EXPECT_EQ(selected(), "brown fox, jumps.");
  // The start flag belongs to the first drag frame; later frames carry `dragged` with a new
  // pointer.
  drag.drag_started = false;
  drag.pointer = centre(q0);
  step(drag);
  EXPECT_EQ(selected(), "Quick brown fox, jumps.");
}

TEST_F(Page, ShiftClickExtendsOnlyOnTheSelectionsPage) {
  const auto [q0, q1] = word("Quick");
  const auto [d0, d1] = word("dogs");
  state.text_selection = Selection::characters(0, q0, q1);
  PointerFrame shift;
  shift.shift = true;
  // The anchor stays at the "Q" and the focus moves to the last glyph of "dogs".
  click(centre(d1), 5, shift);
  EXPECT_EQ(selected(), "Quick brown fox, jumps.\nLazy dogs");
  // The same click on the other page clears the selection.
  now += 5;
  PointerFrame release = shift;
  release.pointer = release.press = centre(d1);
  release.clicked = true;
  step(release, 1);
  EXPECT_TRUE(state.text_selection.is_none());
}

TEST_F(Page, ATakenPressLeavesTheSelectionAlone) {
  const auto [q0, q1] = word("Quick");
  state.text_selection = Selection::characters(0, q0, q1);
  PointerFrame taken;
  // The press belongs to something else, so even a lone click, which would otherwise clear the
  // selection, changes nothing.
  taken.press_free = false;
  click(centre(q0), 5, taken);
  EXPECT_EQ(selected(), "Quick");
}

TEST_F(Page, SelectAllAndQuads) {
  // With a single page the selection is an ordinary glyph range, so the flag for all pages stays
  // off.
  ViewFacts single{.continuous = true, .page_count = 1, .texts = lookup()};
  EXPECT_TRUE(select_all(state, single));
  EXPECT_FALSE(state.all_pages_selected);
  EXPECT_EQ(selected_text(state, single)->substr(0, 5), "Quick");

  // Across pages only the extracted ones count; page 1 was never shown.
  ViewFacts many{.continuous = true, .page_count = 2, .texts = lookup()};
  EXPECT_TRUE(select_all(state, many));
  EXPECT_TRUE(state.all_pages_selected);
  // The page without text adds nothing to the copy, not even a separator.
  EXPECT_EQ(selected_text(state, many), text->text_of(0, text->glyphs.size()));

  const auto [q0, q1] = word("Quick");
  // A full reset, since the flag for all pages is still set from above.
  state = {};
  state.text_selection = Selection::characters(0, q0, q1);
  // Quads are in PDF space, with y upwards, unlike the view rectangles: the line at baseline 700
  // has its top above 700.
  const auto quads = selection_quads(state, lookup(), info.pages);
  ASSERT_TRUE(quads);
  ASSERT_EQ(quads->second.size(), 1u);
  const auto& quad = quads->second[0];
  EXPECT_NEAR(quad[0], 72, 1.0);     // left edge at the line's start
  EXPECT_GT(quad[1], 700);           // top above the baseline
  // Page 5 has neither text nor an entry in `info.pages`, so there are no quads.
  state.text_selection.page = 5;
  EXPECT_FALSE(selection_quads(state, lookup(), info.pages));
}

// What pdftotext reads inside a box of the page, as words.
std::optional<std::vector<std::string>> pdftotext_words(const std::vector<std::uint8_t>& bytes, const TextRect& box) {
  // The process id keeps test processes running side by side from overwriting each other's file.
  const auto path = std::filesystem::temp_directory_path() / ("canvas_selection_" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // pdftotext opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The crop options take whole pixels, which equal points at pdftotext's default of 72 per inch.
  // The sizes are cut to whole numbers and one is added, so a height of 13.9 becomes 14. The final
  // dash sends the text to standard output.
  auto run = quarn_platform::process::system_runner()->run(
      {.argv = {"pdftotext", "-f", "1", "-l", "1", "-x", std::to_string(int(box[0])), "-y",
                std::to_string(int(box[1])), "-W", std::to_string(int(box[2] - box[0]) + 1), "-H",
                std::to_string(int(box[3] - box[1]) + 1), path.string(), "-"},
       .capture = true,
       .max_output = 1 << 20});
  std::filesystem::remove(path);
  // A run that can't start and one that exits with an error both give nullopt, on which the caller
  // skips its test.
  if (!run || run->status != 0) return std::nullopt;
  std::istringstream in(std::string(run->out.begin(), run->out.end()));
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

TEST_F(Page, CopiedLineMatchesPdftotextForItsBox) {
  const auto [q0, q1] = word("Quick");
  const auto [j0, j1] = word("jumps.");
  drag(centre(q0), centre(j1));
  const auto rects = state.text_selection.rects(*text);
  ASSERT_EQ(rects.size(), 1u);
  const auto words = pdftotext_words(bytes, rects[0]);
  if (!words) GTEST_SKIP() << "pdftotext is not installed";
  // Both sides are compared as words, so differences in spacing or line ends don't matter.
  std::istringstream copied(selected().value_or(""));
  std::vector<std::string> ours;
  for (std::string w; copied >> w;) ours.push_back(w);
  EXPECT_EQ(ours, *words);
}

// Supplies facts under which the bar shows for a finished selection; each test changes one of them
// at a time. The text pointer is borrowed from the fixture.
struct Bar : Page {
  BarFacts facts() const {
    BarFacts f;
    f.text = text.get();
    f.page = xf;
    f.viewport = Rect::from_min_size({0, 0}, {612, 792});
    return f;
  }
};

TEST_F(Bar, ShowsAfterReleaseForTheSelectTools) {
  const auto [q0, q1] = word("Quick");
  state.text_selection = Selection::characters(0, q0, q1);
  EXPECT_TRUE(bar_box(state, facts()));
  auto held = facts();
  held.button_down = true;
  EXPECT_FALSE(bar_box(state, held));
  auto hand = facts();
  hand.tool = tool::Hand{};
  EXPECT_FALSE(bar_box(state, hand));
  auto column = facts();
  column.tool = tool::ColumnSelect{};
  EXPECT_TRUE(bar_box(state, column));
  auto undrawn = facts();
  undrawn.page.reset();
  EXPECT_FALSE(bar_box(state, undrawn));

  // A selection of blank glyphs has non-empty text (it copies as spaces): the bar shows.
  const auto blank_text = extract(page_pdf({{72, 500, "          "}}));
  ASSERT_TRUE(blank_text && !blank_text->glyphs.empty());
  SelectionState blank;
  blank.text_selection = Selection::characters(0, 0, blank_text->glyphs.size() - 1);
  ASSERT_FALSE(blank.text_selection.text(*blank_text).empty()) << "the blank glyphs were not kept as glyphs";
  auto spaces = facts();
  spaces.text = blank_text.get();
  EXPECT_TRUE(bar_box(blank, spaces));
}

TEST_F(Bar, PlacementKeepsToTheViewport) {
  const Rect viewport = Rect::from_min_max({0, 100}, {800, 600});
  // Room below.
  EXPECT_EQ(bar_position(Rect::from_min_max({100, 200}, {300, 220}), viewport), (Vec2{100, 226}));
  // Less than 48 points below: above, never closer than 6 to the top.
  EXPECT_EQ(bar_position(Rect::from_min_max({100, 540}, {300, 560}), viewport), (Vec2{100, 496}));
  // There is no room on either side: 110 - 44 = 66 lies above the viewport, so y is held at 100 +
  // 6 = 106, over the selection.
  EXPECT_EQ(bar_position(Rect::from_min_max({100, 110}, {300, 590}), viewport), (Vec2{100, 106}));
  // Narrow viewports pin the bar to the left edge.
  EXPECT_EQ(bar_position(Rect::from_min_max({300, 200}, {320, 220}), Rect::from_min_max({0, 0}, {500, 600})),
            (Vec2{8, 226}));
  // The selection starts at 700, below the viewport's end at 600, so there is no bar.
  EXPECT_FALSE(bar_position(Rect::from_min_max({100, 700}, {300, 720}), viewport));
}

TEST_F(Bar, CopyHidesTheBarOtherActionsClearTheSelection) {
  const auto [q0, q1] = word("Quick");
  state.text_selection = Selection::characters(0, q0, q1);
  const auto copy = carry_out(state, BarAction::Copy, lookup(), info.pages);
  EXPECT_TRUE(copy.copy_text);
  // Copying keeps the selection and hides the bar for just that range.
  EXPECT_FALSE(bar_box(state, facts()));
  state.text_selection.focus = q1 + 2;  // a changed selection shows it again
  EXPECT_TRUE(bar_box(state, facts()));

  const auto mark = carry_out(state, BarAction::Highlight, lookup(), info.pages);
  EXPECT_EQ(mark.markup, BarAction::Highlight);
  ASSERT_EQ(mark.quads.size(), 1u);
  // A quad stores x at its even places, so this is the larger x of its second and fourth points:
  // the anchor sits at the right end of the marked text.
  EXPECT_DOUBLE_EQ(mark.anchor[0], std::max(mark.quads[0][2], mark.quads[0][6]));
  EXPECT_TRUE(state.text_selection.is_none());
  EXPECT_FALSE(state.popup);
  // With nothing selected an action does nothing.
  EXPECT_FALSE(carry_out(state, BarAction::AddComment, lookup(), info.pages).open_note);
}

}  // namespace

namespace {

namespace tk = weft_ui::tk;

// Runs the bar through real toolkit frames. Events put in `pending` reach the next `frame` call,
// which also moves the clock on by a sixtieth of a second.
struct BarFrames : Bar {
  tk::Context ctx;
  std::vector<tk::Event> pending;
  double time = 0;

  std::optional<BarAction> frame(const BarFacts& f) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {612, 792});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    // A moved-from vector has no guaranteed content, so it is cleared before the next events are
    // queued.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    auto chosen = selection_actions(ctx, state, f);
    ctx.end_frame();
    return chosen;
  }
  // Finds a widget by its label among the nodes of the last frame, so `frame` has to run first. It
  // gives null when no label matches.
  const tk::AccessNode* node(const std::string& label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
};

TEST_F(BarFrames, OnlyCopyActsWhileCommentsAreHidden) {
  const auto [q0, q1] = word("Quick");
  state.text_selection = Selection::characters(0, q0, q1);
  auto f = facts();
  f.object_layer = true;
  f.comments_hidden = true;
  frame(f);
  ASSERT_TRUE(node("Copy"));
  // Highlight stays in the bar while comments are hidden; it is merely disabled.
  ASSERT_TRUE(node("Highlight"));
  EXPECT_TRUE(node("Copy")->enabled);
  EXPECT_FALSE(node("Highlight")->enabled);
  f.comments_hidden = false;
  frame(f);
  EXPECT_TRUE(node("Highlight")->enabled);

  // Clicking "Copy" reports it.
  const tk::Vec2 at = node("Copy")->bounds.center();
  pending.push_back(tk::event::PointerMoved{at});
  pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
  // Press and release go in separate frames, and the action is reported in the frame that sees the
  // release.
  frame(f);
  pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
  EXPECT_EQ(frame(f), BarAction::Copy);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
