// The page view's state: value types and their texts, layout changes, zoom
// and fit, navigation and history, and the keyboard navigation.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <thread>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/keys.hpp"
#include "quarn_desktop/canvas/navigation.hpp"
#include "quarn_desktop/canvas/scroll_speed.hpp"
#include "quarn_desktop/canvas/view_options.hpp"
#include "quarn_desktop/canvas/zoom.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/tools/text_copy/copy_worker.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

using namespace quarn_desktop::canvas;
using quarn_render::inspect::model::DestView;
namespace tk = weft_ui::tk;

// Builds a page whose box starts at the origin. Width and height are stored as given even with a
// rotation of 90, so a test that passes one has to think in unrotated page units.
PageInfo page(float w, float h, std::uint16_t rotation = 0, std::string label = {}) {
  PageInfo p;
  p.label = std::move(label);
  p.bbox = {0, 0, w, h};
  p.size = {w, h};
  p.rotation = rotation;
  return p;
}

// Every page is the same 612 x 792 and the id is always 1, so tests that need mixed sizes,
// rotations or distinct documents call DocView::create themselves. No frame has been drawn: there
// are no page frames to anchor a zoom on.
DocView view_of(std::size_t pages, ViewDefaults defaults = {}) {
  std::vector<PageInfo> list(pages, page(612, 792));
  return DocView::create(quarn_desktop::DocId{1}, list, defaults);
}

// A view as if one frame had drawn page 0 at `r` in an 800 x 600 area.
DocView drawn_view(Rect r, std::size_t pages = 3) {
  // The viewport starts at (0, 0), so screen positions and positions relative to the viewport are
  // equal here. Only page 0 gets a frame; the other pages count as not drawn until a test adds
  // theirs.
  DocView v = view_of(pages);
  v.viewport = Rect::from_min_size({0, 0}, {800, 600});
  v.page_frames = {{0, r}};
  return v;
}

// ---- value types ----

TEST(CanvasView, DisplayTokens) {
  // The bool of the wanted pair is continuous scrolling. Case and outer spaces are ignored, but
  // the words must match exactly: "two-page" is the paged form of TwoUp, "two-up" the continuous
  // one, and a space in place of the hyphen is refused.
  struct Case {
    const char* text;
    std::optional<std::pair<PageLayout, bool>> want;
  } cases[] = {
      {" Two-Page ", std::pair{PageLayout::TwoUp, false}},
      {"single", std::pair{PageLayout::Single, false}},
      {"CONTINUOUS", std::pair{PageLayout::Single, true}},
      {"two-up", std::pair{PageLayout::TwoUp, true}},
      {"two-up-single", std::pair{PageLayout::TwoUp, false}},
      {"two page", std::nullopt},
      {"", std::nullopt},
      {"two-pages", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_display_token(c.text), c.want) << c.text;
}

TEST(CanvasView, ZoomTexts) {
  ViewDefaults base;
  // An odd base zoom shows what a fit word does: "FIT-PAGE" changes the fit and leaves 0.7 in
  // place, while a percentage replaces the zoom and sets the fit to None. The accepted range is 8
  // to 6400 percent, both ends included.
  base.zoom = 0.7f;
  struct Case {
    const char* text;
    std::optional<std::pair<float, Fit>> want;
  } cases[] = {
      {"150 %", std::pair{1.5f, Fit::None}}, {"150%%", std::nullopt},
      {"7.9", std::nullopt},                 {"6401", std::nullopt},
      {"8", std::pair{0.08f, Fit::None}},    {"6400", std::pair{64.0f, Fit::None}},
      {"FIT-PAGE", std::pair{0.7f, Fit::Page}}, {"fit-height", std::nullopt},
      {"nan", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = ViewDefaults::with_zoom(base, c.text);
    // ASSERT leaves the test on a mismatch, so below this line c.want holds a value whenever got
    // does.
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->zoom, c.want->first) << c.text;
    EXPECT_EQ(got->fit, c.want->second) << c.text;
  }

  // A fit takes precedence over the number when a zoom is named, and Height comes out as
  // "fit-width", since "fit-height" is not a text that with_zoom accepts. Without a fit the
  // percentage is rounded to a whole number: 0.125 is 12.5 percent and gives "13%".
  struct Name {
    float zoom;
    Fit fit;
    const char* want;
  } names[] = {{1.0f, Fit::Height, "fit-width"}, {0.125f, Fit::None, "13%"}, {2.0f, Fit::Page, "fit-page"},
               {1.5f, Fit::None, "150%"}};
  for (const auto& n : names) {
    ViewDefaults d;
    d.zoom = n.zoom;
    d.fit = n.fit;
    EXPECT_EQ(ViewDefaults::zoom_name(d), n.want);
  }
}

TEST(CanvasView, ScrollSpeed) {
  EXPECT_EQ(scroll_speed::parse("Slow"), scroll_speed::ScrollSpeed::Slow);
  // Case is ignored here but spaces are not trimmed, unlike in the display tokens above.
  EXPECT_EQ(scroll_speed::parse("slow "), std::nullopt);
  EXPECT_EQ(scroll_speed::parse("fast"), scroll_speed::ScrollSpeed::Fast);

  tk::Context ctx;
  // The speed is written into the context's input settings, so the second call replaces the first
  // value instead of scaling it.
  scroll_speed::set_line_speed(scroll_speed::ScrollSpeed::Slow, ctx);
  EXPECT_EQ(ctx.input().line_scroll, 50.0f);
  scroll_speed::set_line_speed(scroll_speed::ScrollSpeed::Fast, ctx);
  EXPECT_EQ(ctx.input().line_scroll, 200.0f);
}

// ---- construction and layout ----

TEST(CanvasView, CreateCopiesTheDefaults) {
  // Zoom, fit, layout and continuous scrolling all differ from what a default view has (1.0,
  // Width, Single, on), so a field that create failed to copy would show up below.
  ViewDefaults d{2.0f, Fit::None, PageLayout::TwoUp, false, false, false};
  std::vector<PageInfo> pages = {page(612, 792), page(300, 400)};
  DocView v = DocView::create(quarn_desktop::DocId{4}, pages, d);
  EXPECT_EQ(v.page_count, 2u);
  EXPECT_EQ(v.page_heights, (std::vector<float>{792, 400}));
  EXPECT_EQ(v.zoom, 2.0f);
  EXPECT_EQ(v.fit, Fit::None);
  EXPECT_EQ(v.layout, PageLayout::TwoUp);
  EXPECT_FALSE(v.continuous || v.page_gaps || v.highlight_fields);
  // The page box holds the 1-based number as text, so page index 0 reads "1".
  EXPECT_EQ(v.page_input, "1");
  EXPECT_FALSE(v.viewport_is_real());

  DocView empty = DocView::create(quarn_desktop::DocId{5}, {}, d);
  EXPECT_EQ(empty.page_count, 0u);
  EXPECT_TRUE(empty.page_heights.empty());
}

TEST(CanvasView, SetDisplayTouchesScrollOnlyOnChange) {
  DocView v = view_of(5);
  v.current_page = 3;
  v.selection.all_pages_selected = true;
  // This is the display a default view already has, so the call must be a no-op. A scroll request
  // here would pull the reader back to the top of the page for nothing.
  v.set_display(PageLayout::Single, true);
  EXPECT_FALSE(v.scroll_to);
  v.set_display(PageLayout::TwoUp, true);
  EXPECT_EQ(v.scroll_to, (ScrollTo{3, 0.0f}));
  EXPECT_TRUE(v.selection.all_pages_selected) << "a layout change alone keeps select-all";
  // Cleared so that the next expectation can only be met by a new request from the second change,
  // not by the one left over from the first.
  v.scroll_to.reset();
  v.set_display(PageLayout::TwoUp, false);
  EXPECT_EQ(v.scroll_to, (ScrollTo{3, 0.0f}));
  EXPECT_EQ(v.zoom, 1.0f);
  EXPECT_FALSE(v.selection.all_pages_selected) << "a change of continuous scrolling clears select-all";
}

TEST(CanvasView, AWholeDocumentCopyTakesPagesReadEmptyAsKnownToHaveNoText) {
  namespace cw = quarn_desktop::tools::text_copy::copy_worker;
  DocView v = view_of(3);
  // A page has three states in the cache: no entry means unread, an entry without text or notes
  // means known to be empty, and an entry with notes means something was skipped. Page 1 is left
  // without an entry on purpose.
  v.cache.page_text[0] = std::make_shared<const quarn_render::text::PageText>();
  auto cut = std::make_shared<quarn_render::text::PageText>();
  cut->notes.push_back("text in font F was skipped: 2 glyphs map to no characters");
  v.cache.page_text[2] = cut;
  const auto marks = cw::page_marks(v);
  ASSERT_EQ(marks.size(), 3u);
  EXPECT_TRUE(std::holds_alternative<cw::PageText::NoText>(marks[0].state));
  EXPECT_TRUE(std::holds_alternative<cw::PageText::Unread>(marks[1].state));
  const auto* partial = std::get_if<cw::PageText::Extracted>(&marks[2].state);
  ASSERT_NE(partial, nullptr) << "a page read in part is not a page without text";
  EXPECT_TRUE(partial->partial);
  EXPECT_TRUE(cw::any_unread(marks));
  // Filling the one missing entry is enough. The partial page 2 doesn't count as unread, so it
  // never holds the copy back.
  v.cache.page_text[1] = std::make_shared<const quarn_render::text::PageText>();
  EXPECT_FALSE(cw::any_unread(cw::page_marks(v))) << "every page held or known empty: copied at once";
}

TEST(CanvasView, PageGapsAnchorTheCentrePage) {
  // An anchor needs a drawn page to hold on to. The fresh view has no frames, and the organize
  // view has one but must not use it, so both change the gaps without asking for an anchor.
  DocView fresh = view_of(2);
  fresh.set_page_gaps(false);
  EXPECT_FALSE(fresh.page_gaps);
  EXPECT_FALSE(fresh.zoom_anchor);

  DocView organize = drawn_view(Rect::from_min_size({100, 0}, {600, 800}));
  organize.organize = true;
  organize.set_page_gaps(false);
  EXPECT_FALSE(organize.zoom_anchor);

  DocView v = drawn_view(Rect::from_min_size({100, 0}, {600, 800}));
  // An empty frame for page 1 is put in front, so taking the first entry would pick the wrong
  // page. The viewport's centre (400, 300) lies in page 0, which spans 100 to 700 across and 0 to
  // 800 down: (400 - 100) / 600 = 0.5 and 300 / 800 = 0.375.
  v.page_frames.insert(v.page_frames.begin(), PageFrameRect{1, Rect::nothing()});
  v.set_page_gaps(false);
  ASSERT_TRUE(v.zoom_anchor);
  EXPECT_EQ(v.zoom_anchor->page, 0u);
  EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.x, 0.5f);
  EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.y, 300.0f / 800.0f);
  EXPECT_EQ(v.zoom_anchor->screen, (Vec2{400, 300}));
}

TEST(CanvasView, CancelPointerGesturesAppliesNothing) {
  namespace comments = quarn_desktop::tools::comments::state;
  namespace object_ui = quarn_desktop::tools::object_ui;
  DocView v = view_of(2);
  // One of each kind of unfinished gesture is set up by hand: a stroke being drawn, a pressed and
  // held object, a marquee and a page drag. Cancelling has to clear them all, and the last check
  // shows that none of them is turned into an edit request on the way.
  v.comments.gesture = comments::gesture::Draw{{{10, 10}, {20, 20}}, 0};
  v.objects.page = 0;
  v.objects.press = Vec2{5, 5};
  v.objects.held_press = 0;
  v.objects.gesture = object_ui::kMarqueeDrag;
  v.dragged_pages = std::vector<std::size_t>{1};
  v.cancel_pointer_gestures();
  EXPECT_FALSE(v.comments.gesture);
  EXPECT_FALSE(v.objects.press);
  EXPECT_FALSE(v.objects.held_press);
  EXPECT_EQ(v.objects.gesture, object_ui::kNoGesture);
  EXPECT_FALSE(v.dragged_pages);
  EXPECT_FALSE(v.requests.edit_waiting());
}

TEST(CanvasView, TabLabelsMarkTheSnapshotUnlessTheFileNameSaysIt) {
  // The title is in the file in both variants, so only DisplayDocTitle decides whether it is used.
  // The info object has to be added before build, because its number goes into the trailer's /Info
  // reference.
  auto bytes = [](bool show_title) {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    if (show_title) b.add_catalog_entry("/ViewerPreferences << /DisplayDocTitle true >>");
    const auto info = b.add("<< /Title (Annual Report) >>");
    return std::make_shared<const quarn_cos::Contents>(
        b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
  };
  struct Case {
    const char* file;
    bool show_title;
    std::optional<SnapshotOf> snapshot;
    const char* label;
  };
  // The label is the file name, or the title if the document asks for it. The snapshot mark is
  // added only to a title: the file names listed with a snapshot stay as they are, while "Annual
  // Report" gains "(revision 3)" or "(signed version)". The last field of SnapshotOf picks between
  // the two wordings.
  const Case cases[] = {
      {"Report.pdf", false, std::nullopt, "Report.pdf"},
      {"Report.pdf", true, std::nullopt, "Annual Report"},
      {"Report (revision 3).pdf", false, SnapshotOf{"Report.pdf", 3, true}, "Report (revision 3).pdf"},
      {"Report (signed version).pdf", false, SnapshotOf{"Report.pdf", 2, false}, "Report (signed version).pdf"},
      {"Report (revision 3).pdf", true, SnapshotOf{"Report.pdf", 3, true}, "Annual Report (revision 3)"},
      {"Report signed.pdf", true, SnapshotOf{"Report.pdf", 2, false}, "Annual Report (signed version)"},
  };
  for (const Case& c : cases) {
    quarn_engine::session::Session session;
    DocView v = view_of(1);
    v.doc = session.open(c.file, std::nullopt, bytes(c.show_title)).value();
    v.snapshot_of = c.snapshot;
    EXPECT_EQ(tab_label(session, v), std::optional<std::string>(c.label)) << c.file;
    session.close(v.doc);
    EXPECT_FALSE(tab_label(session, v)) << "a closed document has no label";
  }
}

// ---- zoom ----

TEST(CanvasView, ZoomSteps) {
  // A zoom just under a step counts as being on it: 0.995 goes in to 1.25, not to 1.0, which would
  // look like no change. At the ends, 0.1 and 32, the zoom stays put, and a zoom above the last
  // step, such as 40, first comes back to 32.
  struct Case {
    float from;
    bool in;
    float want;
  } cases[] = {{1.0f, true, 1.25f}, {0.995f, true, 1.25f}, {1.0f, false, 0.75f},
               {0.1f, false, 0.1f}, {32.0f, true, 32.0f},  {40.0f, false, 32.0f}};
  for (const auto& c : cases) {
    DocView v = view_of(1);
    v.zoom = c.from;
    v.fit = Fit::None;
    v.zoom_step(c.in);
    EXPECT_FLOAT_EQ(v.zoom, c.want) << c.from << (c.in ? " in" : " out");
  }
}

TEST(CanvasView, ZoomAtKeepsThePointUnderThePointer) {
  // Page units are scaled by 4/3 at zoom 1, so the 612 x 792 page is 816 x 1056 on screen. The
  // viewport is moved off the origin on the next lines so that mixing up screen and viewport
  // positions would fail the test.
  const Rect r = Rect::from_min_size({100, 20}, {612 * 4 / 3.0f, 792 * 4 / 3.0f});
  DocView v = drawn_view(r);
  v.viewport = Rect::from_min_size({10, 30}, {800, 600});
  v.zoom_at(2.0f, 300, 400);
  EXPECT_EQ(v.fit, Fit::None);
  ASSERT_TRUE(v.zoom_anchor);
  // Laid out at the new zoom with the anchor honoured, the page's point
  // under the pointer lands back under it.
  const float w = 612 * 4 / 3.0f * 2, h = 792 * 4 / 3.0f * 2;
  // The anchor's screen point is relative to the viewport, hence the added viewport origin. Worked
  // across: the pointer is 200 of 816 into the page, which is page unit 150. At zoom 2 the page is
  // 1632 wide and starts at 300 - 400 = -100, so the pointer is 400 of 1632 in, again unit 150.
  const Vec2 page_min{v.viewport.min.x + v.zoom_anchor->screen.x - v.zoom_anchor->fraction.x * w,
                      v.viewport.min.y + v.zoom_anchor->screen.y - v.zoom_anchor->fraction.y * h};
  const Vec2 before{(300 - r.min.x) / r.width() * 612, (400 - r.min.y) / r.height() * 792};
  const Vec2 after{(300 - page_min.x) / w * 612, (400 - page_min.y) / h * 792};
  EXPECT_NEAR(after.x, before.x, 0.75f);  // within a screen point at zoom 2
  EXPECT_NEAR(after.y, before.y, 0.75f);

  // Zooms above the limit are cut to 64, not refused.
  v.zoom_at(200.0f, 1, 1);
  EXPECT_EQ(v.zoom, 64.0f);
  const auto anchor = v.zoom_anchor;
  // A pointer position that is not a number rejects the whole call. The zoom of 3 must not be
  // applied either, and the earlier anchor has to survive.
  v.zoom_at(3.0f, std::nanf(""), 1);
  EXPECT_EQ(v.zoom, 64.0f);
  EXPECT_EQ(v.zoom_anchor, anchor);

  DocView width = drawn_view(r);
  width.fit = Fit::Width;
  // Asking for the zoom the view already has still ends the fit mode. Otherwise the next resize
  // would recompute a zoom that the user had set explicitly.
  width.zoom_at(width.zoom, 300, 300);
  EXPECT_EQ(width.fit, Fit::None);

  // With nothing drawn there is no point to hold, so set_zoom falls back to scrolling to the top
  // of the current page.
  DocView fresh = view_of(3);
  fresh.current_page = 2;
  fresh.set_zoom(1.5f);
  EXPECT_EQ(fresh.zoom, 1.5f);
  EXPECT_EQ(fresh.scroll_to, (ScrollTo{2, 0.0f}));
  EXPECT_FALSE(fresh.zoom_anchor);
}

TEST(CanvasView, ParseZoomPercent) {
  struct Case {
    const char* text;
    std::optional<float> want;
  } cases[] = {{"150%%%", 1.5f},      {"150 %", 1.5f},        {"150% %", std::nullopt}, {"0", std::nullopt},
               {"-5", std::nullopt}, {"inf", std::nullopt}, {"1e999", std::nullopt},  {"x", std::nullopt}};
  for (const auto& c : cases) {
    auto got = DocView::parse_zoom_percent(c.text);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.text;
    if (got) {
      EXPECT_FLOAT_EQ(*got, *c.want) << c.text;
    }
  }
  // Any value above zero parses, however small. The lower limit is applied later by set_zoom,
  // which raises it to kMinZoom.
  auto tiny = DocView::parse_zoom_percent("1e-40");
  ASSERT_TRUE(tiny);
  DocView v = view_of(1);
  v.set_zoom(*tiny);
  EXPECT_EQ(v.zoom, kMinZoom);
}

TEST(CanvasView, ZoomToRectInTheGapDoesNothing) {
  DocView v = drawn_view(Rect::from_min_size({100, 0}, {600, 200}));
  v.page_frames.push_back({1, Rect::from_min_size({100, 214}, {600, 200})});
  // The rectangle fills exactly the gap between page 0, ending at 200, and page 1, starting at
  // 214. It shares an edge with both but overlaps neither, so there is no page to zoom on and even
  // the zoom stays unchanged.
  v.zoom_to_rect(Rect::from_min_size({300, 200}, {100, 14}));
  EXPECT_FALSE(v.zoom_anchor);
  EXPECT_EQ(v.zoom, 1.0f);

  // The smaller of the two ratios is used so that the whole rectangle fits, and the anchor's
  // screen point is the viewport's centre.
  v.zoom_to_rect(Rect::from_min_size({100, 0}, {200, 100}));
  ASSERT_TRUE(v.zoom_anchor);
  EXPECT_FLOAT_EQ(v.zoom, 4.0f);  // 800 / 200 across, 600 / 100 down
  EXPECT_EQ(v.zoom_anchor->screen, (Vec2{400, 300}));
}

TEST(CanvasView, FitModes) {
  struct Case {
    Fit fit;
    PageLayout layout;
    bool gaps;
    PageInfo p;
    float want;
  } cases[] = {
      // A very wide page: the width value is the smaller.
      {Fit::Page, PageLayout::Single, true, page(2000, 100), 860.0f / (2000 * 4 / 3.0f)},
      // Two pages per row with gaps: one gap of 14 comes off the width.
      {Fit::Width, PageLayout::TwoUp, true, page(600, 800), 846.0f / (2 * 600 * 4 / 3.0f)},
      {Fit::Width, PageLayout::TwoUp, false, page(600, 800), 860.0f / (2 * 600 * 4 / 3.0f)},
      {Fit::Height, PageLayout::Single, true, page(600, 800), 744.0f / (800 * 4 / 3.0f)},
  };
  for (const auto& c : cases) {
    std::vector<PageInfo> pages = {c.p};
    DocView v = DocView::create(quarn_desktop::DocId{1}, pages, {});
    v.fit = c.fit;
    v.layout = c.layout;
    v.page_gaps = c.gaps;
    zoom::recompute_fit(v, {1000, 800}, pages);
    EXPECT_FLOAT_EQ(v.zoom, c.want);
    EXPECT_FALSE(v.zoom_anchor);  // not laid out yet
  }
}

TEST(CanvasView, FitWidthKeepsTheTopLineOnResize) {
  std::vector<PageInfo> pages(3, page(612, 792));
  DocView v = DocView::create(quarn_desktop::DocId{1}, pages, {});
  // recompute_fit asks for an anchor only once the view has been laid out; the fit mode cases
  // above leave this unset and get none.
  v.laid_out = true;
  v.viewport = Rect::from_min_size({0, 0}, {1000, 800});
  // The viewport's top edge at 0 cuts through page 1, which runs from -86 to 1014: 86 of its 1100
  // units are above the edge. Page 0 ends at -100 and is out of sight. The anchor keeps that line
  // at the top, and its x of 350 is the middle of the new width 700, not of the old 1000.
  v.page_frames = {{0, Rect::from_min_max({70, -1200}, {930, -100})}, {1, Rect::from_min_max({70, -86}, {930, 1014})}};
  zoom::recompute_fit(v, {700, 800}, pages);
  ASSERT_TRUE(v.zoom_anchor);
  EXPECT_EQ(v.zoom_anchor->page, 1u);
  EXPECT_FLOAT_EQ(v.zoom_anchor->fraction.y, 86.0f / 1100.0f);
  EXPECT_EQ(v.zoom_anchor->screen, (Vec2{350, 0}));
}

TEST(CanvasView, InkBox) {
  const std::uint32_t w = 10, h = 4;
  std::vector<std::uint8_t> white(w * h * 4, 255);
  EXPECT_FALSE(zoom::ink_box(white, w, h));
  // Ten bytes are fewer than the 160 that a 10 x 4 picture takes. The size is checked against the
  // buffer, and a short one gives no box instead of a read past its end.
  EXPECT_FALSE(zoom::ink_box(std::span(white).first(10), w, h));
  auto inked = white;
  // Only the three colour bytes are cleared; the fourth byte of the pixel stays at 255.
  auto dot = [&](std::uint32_t x, std::uint32_t y) {
    std::uint8_t* p = inked.data() + (y * w + x) * 4;
    p[0] = p[1] = p[2] = 0;
  };
  dot(2, 1);
  dot(6, 2);
  auto box = zoom::ink_box(inked, w, h);
  ASSERT_TRUE(box);
  // The box is left, top, right and bottom as fractions of the picture, with the far edges after
  // the last inked pixel. Columns 2 to 6 of 10 give 0.2 and (6 + 1) / 10 = 0.7, and rows 1 to 2 of
  // 4 give 0.25 and 0.75.
  EXPECT_EQ(*box, (std::array<float, 4>{0.2f, 0.25f, 0.7f, 0.75f}));

  DocView v = drawn_view(Rect::from_min_size({100, 0}, {500, 700}));
  zoom::apply_ink_box(v, 0, box);
  EXPECT_EQ(v.fit, Fit::None);
  // The ink is half of the 500 wide frame, 250 units, and 768 is the viewport's 800 less 16 on
  // each side. Only the width counts: the ink's height of 350 grows to about 1075 and runs past
  // the 600 high viewport, so its top left corner is anchored near the viewport's corner.
  EXPECT_FLOAT_EQ(v.zoom, 768.0f / 250.0f);
  EXPECT_EQ(v.zoom_anchor, (ZoomAnchor{0, {0.2f, 0.25f}, {16, 28}}));
  DocView blank = drawn_view(Rect::from_min_size({100, 0}, {500, 700}));
  // Set to None first so that the fallback to Width for a page without ink is visible as a change.
  blank.fit = Fit::None;
  zoom::apply_ink_box(blank, 0, std::nullopt);
  EXPECT_EQ(blank.fit, Fit::Width);
}

// The render runs on a worker; the result is applied when polled.
std::optional<std::expected<void, std::string>> wait_fit(DocView& v) {
  for (int i = 0; i < 2000; ++i) {
    if (auto done = zoom::poll_fit_visible(v)) return done;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return std::nullopt;
}

TEST(CanvasView, FitVisibleRendersOnAWorker) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 200, 200);
  // The black rectangle runs from 50 to 150 across and from 50 to 100 up on a 200 x 200 page. Its
  // left edge is at 0.25, and since PDF measures from the bottom, its top is at 1 - 100 / 200 =
  // 0.5 from the top.
  b.add_page("0 0 0 rg 50 50 100 50 re f", 200, 200);
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  quarn_engine::document::Document doc(quarn_render::raster::pool::RenderPool::new_inline(bytes, {}));
  // The document is built directly on a render pool and not opened through a session, so the bytes
  // and the page list are filled in by hand.
  TestHook::display_bytes(doc) = bytes;
  TestHook::info(doc).pages = {page(200, 200), page(200, 200)};

  // Dereferencing the unique_ptr gives an lvalue that lives to the end of the statement; a plain
  // temporary view could not bind to a non-const reference.
  EXPECT_EQ(zoom::fit_visible(*std::make_unique<DocView>(view_of(1)), nullptr).error(), "no document");

  DocView blank = drawn_view(Rect::from_min_size({100, 0}, {400, 400}), 2);
  blank.fit = Fit::None;
  ASSERT_TRUE(zoom::fit_visible(blank, &doc));
  EXPECT_EQ(blank.fit, Fit::None);  // nothing changes before the result arrives
  auto done = wait_fit(blank);
  ASSERT_TRUE(done && *done);
  EXPECT_EQ(blank.fit, Fit::Width);

  DocView inked = drawn_view(Rect::from_min_size({100, 0}, {400, 400}), 2);
  inked.current_page = 1;
  inked.page_frames = {{1, Rect::from_min_size({100, 0}, {400, 400})}};
  ASSERT_TRUE(zoom::fit_visible(inked, &doc));
  done = wait_fit(inked);
  ASSERT_TRUE(done && *done);
  ASSERT_TRUE(inked.zoom_anchor);
  EXPECT_NEAR(inked.zoom_anchor->fraction.x, 0.25f, 0.01f);
  EXPECT_NEAR(inked.zoom_anchor->fraction.y, 0.5f, 0.01f);  // the rectangle's top, y down
  // The rectangle takes half of the 400 wide frame, 200 units, so the zoom comes to 768 / 200 =
  // 3.84. The tolerances leave room for the ink's edges falling on whole pixels of the render.
  EXPECT_NEAR(inked.zoom, 768.0f / 200.0f, 0.05f);

  // A page the renderer can't draw answers with its error, the view unchanged.
  DocView missing = drawn_view(Rect::from_min_size({100, 0}, {400, 400}), 6);
  missing.current_page = 5;
  missing.fit = Fit::None;
  // The view claims six pages while the document has two. Starting the fit still succeeds, and the
  // error arrives only through polling.
  ASSERT_TRUE(zoom::fit_visible(missing, &doc));
  done = wait_fit(missing);
  ASSERT_TRUE(done);
  ASSERT_FALSE(*done);
  EXPECT_FALSE(done->error().empty());
  EXPECT_EQ(missing.fit, Fit::None);
}

// ---- navigation ----

TEST(CanvasView, GoToPageAndHistory) {
  DocView v = view_of(3);
  // Page indexes past the end are cut to the last page, and an empty document gives 0 instead of
  // wrapping below zero.
  v.go_to_page(7);
  EXPECT_EQ(v.current_page, 2u);
  EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0.0f}));
  DocView empty = view_of(0);
  empty.go_to_page(4);
  EXPECT_EQ(empty.scroll_to, (ScrollTo{0, 0.0f}));

  v.forward_history = {1};
  v.find.emplace();
  v.find->anchor_page = 0;
  v.find->run_page = 0;
  v.scroll_to.reset();
  // The view is already on page 2. Such a call still scrolls to the page's top and resets the find
  // position, but it is not a move: the back list keeps only the 0 from the first jump, and the
  // forward list isn't cleared.
  v.go_to_page(2);
  EXPECT_EQ(v.back_history, (std::vector<std::size_t>{0}));
  EXPECT_EQ(v.forward_history, (std::vector<std::size_t>{1}));
  EXPECT_EQ(v.scroll_to, (ScrollTo{2, 0.0f}));
  EXPECT_FALSE(v.find->anchor_page);
  EXPECT_FALSE(v.find->run_page);
  EXPECT_TRUE(v.find->navigated);

  DocView many = view_of(300);
  // The 201 jumps leave pages 0 to 200, one more than the list holds. The oldest entry, 0, is
  // dropped, so the list runs from 1 to 200.
  for (std::size_t i = 1; i <= 201; ++i) many.go_to_page(i);
  EXPECT_EQ(many.back_history.size(), 200u);
  EXPECT_EQ(many.back_history.front(), 1u);
  EXPECT_EQ(many.back_history.back(), 200u);

  DocView h = view_of(10);
  h.go_to_page(2);
  h.go_to_page(5);
  // Going back takes 2 from the back list and puts the page being left, 5, on the forward list.
  // The jump to 8 then starts a new branch, which empties the forward list, so there is nothing to
  // go forward to.
  EXPECT_TRUE(h.view_history(false));
  EXPECT_EQ(h.current_page, 2u);
  EXPECT_EQ(h.forward_history, (std::vector<std::size_t>{5}));
  h.go_to_page(8);
  EXPECT_TRUE(h.forward_history.empty());
  EXPECT_FALSE(h.view_history(true));
}

TEST(CanvasView, GoToTyped) {
  DocView v = view_of(25);
  struct Case {
    const char* text;
    // Typed numbers are 1-based. "+3" is read as plain 3 and lands on index 2; as a step from
    // index 0 it would have been 3. Numbers past the last page are refused here, whereas
    // go_to_page cuts them to the range.
    std::optional<std::size_t> page;
  } cases[] = {{" 12 ", 11}, {"+3", 2},  {"-3", std::nullopt}, {"+", std::nullopt}, {"0", std::nullopt},
               {"1e2", std::nullopt}, {"12345678901234567890", std::nullopt}, {"26", std::nullopt}};
  for (const auto& c : cases) {
    v.current_page = 0;
    EXPECT_EQ(v.go_to_typed(c.text, {}), c.page.has_value()) << c.text;
    if (c.page) {
      EXPECT_EQ(v.current_page, *c.page) << c.text;
    }
  }

  DocView l = view_of(5);
  // Labels are tried before page numbers: "1" is the label of the third page, so it goes to index
  // 2 and not to index 0. Case is ignored in the comparison.
  const std::vector<std::string> labels = {"i", "ii", "1", "2", "IV"};
  EXPECT_TRUE(l.go_to_typed("1", labels));
  EXPECT_EQ(l.current_page, 2u);
  EXPECT_TRUE(l.go_to_typed("II", labels));
  EXPECT_EQ(l.current_page, 1u);
  EXPECT_TRUE(l.go_to_typed("iv", labels));
  EXPECT_EQ(l.current_page, 4u);
  // The pending request is cleared so that the check below sees only what the next call does.
  // Typing the current page's own label succeeds but neither scrolls nor adds to the history.
  l.scroll_to.reset();
  const auto history = l.back_history;
  EXPECT_TRUE(l.go_to_typed("IV", labels));  // the current page's own label
  EXPECT_FALSE(l.scroll_to);
  EXPECT_EQ(l.back_history, history);
  EXPECT_EQ(l.current_page_label(std::string_view("IV")), "IV");
  EXPECT_EQ(l.current_page_label(std::nullopt), "5");
}

TEST(CanvasView, StepPage) {
  struct Case {
    bool cover;
    std::size_t from;
    bool forward;
    std::size_t want;
  } cases[] = {{true, 0, true, 1}, {true, 1, true, 3},  {true, 3, true, 5},  {true, 2, false, 0},
               {true, 0, false, 0}, {false, 3, false, 0}, {false, 1, true, 2}, {false, 6, true, 6}};
  for (const auto& c : cases) {
    DocView v = view_of(8);
    v.layout = PageLayout::TwoUp;
    v.cover = c.cover;
    v.current_page = c.from;
    v.step_page(c.forward);
    EXPECT_EQ(v.current_page, c.want) << c.from << (c.cover ? " cover" : "");
  }
}

TEST(CanvasView, Destinations) {
  std::vector<PageInfo> pages = {page(600, 800), page(600, 800, 90)};
  DocView v = DocView::create(quarn_desktop::DocId{1}, pages, {});
  // A zoom in the destination is limited like any other, 100 becoming 64, and ends the fit mode.
  // The empty destination that follows leaves zoom, fit and position alone, which is why the fit
  // is set back to Width in between.
  v.go_to_dest(0, DestView{DestView::Xyz{std::nullopt, std::nullopt, 100.0f}}, pages);
  EXPECT_EQ(v.zoom, 64.0f);
  EXPECT_EQ(v.fit, Fit::None);
  v.fit = Fit::Width;
  v.go_to_dest(0, DestView{DestView::Xyz{}}, pages);
  EXPECT_EQ(v.zoom, 64.0f);
  EXPECT_EQ(v.fit, Fit::Width);
  EXPECT_FALSE(v.dest_anchor);

  // Only a top, no frame drawn yet, the page shown at 90 degrees in total.
  v.go_to_dest(1, DestView{DestView::Xyz{std::nullopt, 600.0f, std::nullopt}}, pages);
  ASSERT_TRUE(v.dest_anchor);
  EXPECT_TRUE(v.dest_anchor->x);
  EXPECT_FALSE(v.dest_anchor->y);
  EXPECT_EQ(v.current_page, 1u);

  // A rectangle of zero width: no zoom, but its middle is centred.
  DocView r = DocView::create(quarn_desktop::DocId{1}, pages, {});
  // The middle is (100, 400) on a 600 x 800 page, so 100 / 600 across and 0.5 down. A zoom would
  // have to divide by the zero width, so the default zoom and fit remain.
  r.go_to_dest(0, DestView{DestView::FitR{{100, 200, 100, 600}}}, pages);
  EXPECT_EQ(r.fit, Fit::Width);
  EXPECT_EQ(r.zoom, 1.0f);
  ASSERT_TRUE(r.dest_anchor);
  EXPECT_FLOAT_EQ(*r.dest_anchor->x, 100.0f / 600.0f);
  EXPECT_FLOAT_EQ(*r.dest_anchor->y, 0.5f);
  EXPECT_EQ(r.dest_anchor->offset, (Vec2{400, 300}));
}

TEST(CanvasView, PageInputId) {
  // The id depends on the document alone: it is the same on each call, so the box can be found
  // again in a later frame, and it differs between two open documents.
  EXPECT_EQ(DocView::page_input_id(quarn_desktop::DocId{3}), DocView::page_input_id(quarn_desktop::DocId{3}));
  EXPECT_NE(DocView::page_input_id(quarn_desktop::DocId{3}), DocView::page_input_id(quarn_desktop::DocId{4}));
}

TEST(CanvasView, ViewOptions) {
  DocView v = view_of(100);
  // The result has two layers. An empty optional means the option name is unknown, as with "theme"
  // at the end; otherwise it holds success or an error text for the user. That is why the
  // successful calls are dereferenced before the check.
  EXPECT_TRUE(*apply_view_option(v, "page", "60"));
  EXPECT_EQ(v.current_page, 59u);
  EXPECT_EQ(apply_view_option(v, "cover", "on")->error(), "switch to two-page view first to show the cover page");
  // The layout has to come before the cover, which was just refused in single-page layout. The
  // value is one of the display tokens, so "two-page" also turns continuous scrolling off.
  EXPECT_TRUE(*apply_view_option(v, "layout", "two-page"));
  EXPECT_EQ(v.layout, PageLayout::TwoUp);
  EXPECT_FALSE(v.continuous);
  EXPECT_TRUE(*apply_view_option(v, "cover", "on"));
  EXPECT_TRUE(v.cover);
  EXPECT_EQ(apply_view_option(v, "rotate", "45")->error(), "rotate: 0, 90, 180 or 270");
  // Whole turns are taken off: 450 - 360 = 90. Values that are not a multiple of 90 are refused
  // and not rounded.
  EXPECT_TRUE(*apply_view_option(v, "rotate", "450"));
  EXPECT_EQ(v.rotation, 90);
  EXPECT_EQ(apply_view_option(v, "zoom", "0")->error(), "zoom must be a percentage above 0");
  EXPECT_TRUE(*apply_view_option(v, "zoom", "150%"));
  EXPECT_EQ(v.zoom, 1.5f);
  EXPECT_FALSE(apply_view_option(v, "theme", "dark"));
}

// ---- keyboard navigation ----

struct Keys {
  weft_ui::testing::Harness h;
  DocView view = view_of(10);
  void press(tk::Key k, tk::Modifiers m = {}) { h.key(k, m); }
  void frame() {
    h.frame([&](tk::Ui&) { navigation::shortcuts(view, h.ctx, scroll_speed::ScrollSpeed::Normal); });
  }
};

constexpr tk::Modifiers kCtrlShift{.ctrl = true, .shift = true, .command = true};

TEST(CanvasView, KeysRotateAndZoom) {
  Keys k;
  // Both presses land in the same frame and turn the page only once, to 90 and not to 180.
  k.press(tk::Key::Plus, kCtrlShift);
  k.press(tk::Key::Plus, kCtrlShift);
  k.frame();
  EXPECT_EQ(k.view.rotation, 90);
  EXPECT_EQ(k.view.zoom, 1.0f);  // not also read as zoom in

  // Shift+= on the main keys is the same chord as the plus key.
  k.press(tk::Key::Equals, kCtrlShift);
  k.frame();
  EXPECT_EQ(k.view.rotation, 180);
  EXPECT_EQ(k.view.zoom, 1.0f);
  k.press(tk::Key::Minus, kCtrlShift);
  k.frame();
  EXPECT_EQ(k.view.rotation, 90);

  // In the organize view the same keys act on the grid. The new value is left as a request in
  // grid_zoom_request, and the page zoom must not move with it.
  k.view.organize = true;
  k.view.grid_zoom = 2.0f;
  k.press(tk::Key::Plus, tk::Modifiers::CTRL());
  k.frame();
  EXPECT_EQ(k.view.grid_zoom_request, 2.5f);
  EXPECT_EQ(k.view.zoom, 1.0f);
}

TEST(CanvasView, KeysPageAndScroll) {
  Keys k;
  // A page down scrolls by the area's height less 40, so some of the old content stays in view:
  // 500 gives 460. The step never gets smaller than 40, so an area of 60 gives 40 and not 20.
  k.view.last_area_size = {800, 500};
  k.press(tk::Key::PageDown);
  k.frame();
  EXPECT_EQ(k.view.scroll_by.y, 460.0f);
  k.view.scroll_by = {};
  k.view.last_area_size = {800, 60};
  k.press(tk::Key::PageDown);
  k.frame();
  EXPECT_EQ(k.view.scroll_by.y, 40.0f);

  k.press(tk::Key::ArrowRight, tk::Modifiers::CTRL());
  k.frame();
  EXPECT_EQ(k.view.current_page, 1u);
  k.press(tk::Key::Space);
  k.frame();
  EXPECT_EQ(k.view.current_page, 1u);  // not in full screen
  k.press(tk::Key::End);
  k.frame();
  EXPECT_EQ(k.view.current_page, 9u);
  // Alt+Left goes back through the history, not one page to the left. End had jumped from page 1
  // to page 9, so it returns to 1.
  k.press(tk::Key::ArrowLeft, tk::Modifiers::ALT());
  k.frame();
  EXPECT_EQ(k.view.current_page, 1u);
}

TEST(CanvasView, KeysEscapeOrder) {
  Keys k;
  k.view.find.emplace();
  // One Escape closes one thing. The selection goes first and the open find stays until the second
  // press.
  k.view.selection.all_pages_selected = true;
  k.press(tk::Key::Escape);
  k.frame();
  EXPECT_FALSE(k.view.selection.all_pages_selected);
  EXPECT_TRUE(k.view.find);
  k.press(tk::Key::Escape);
  k.frame();
  EXPECT_FALSE(k.view.find);
}

TEST(CanvasView, KeysEscapeEndsTheCameraReviewFirst) {
  Keys k;
  k.view.selection.all_pages_selected = true;
  k.press(tk::Key::Escape);
  // The harness is called directly because Keys::frame doesn't pass the last argument, which says
  // that a camera review is open. The review is closed by leaving a page command on the view, not
  // within the shortcut itself.
  k.h.frame([&](tk::Ui&) { navigation::shortcuts(k.view, k.h.ctx, scroll_speed::ScrollSpeed::Normal, true); });
  ASSERT_TRUE(k.view.page_command);
  EXPECT_EQ(k.view.page_command->kind, quarn_desktop::canvas::PageCommand::Kind::CloseCameraReview);
  EXPECT_TRUE(k.view.selection.all_pages_selected) << "the selection waits for the next Escape";
}

TEST(CanvasView, KeysWaitForATextField) {
  Keys k;
  const tk::Id field = tk::Id::from("find-box");
  // The field asks for focus and reports itself as a text input in every frame, including the one
  // with the shortcuts, where it runs before them. End then belongs to the text and leaves the
  // page alone.
  auto typing = [&](tk::Ui&) {
    k.h.ctx.request_focus(field);
    k.h.ctx.note_text_input(field);
  };
  k.h.frame(typing);
  k.h.frame(typing);
  k.press(tk::Key::End);
  k.press(tk::Key::F, tk::Modifiers::CTRL());
  k.h.frame([&](tk::Ui& ui) {
    typing(ui);
    navigation::shortcuts(k.view, k.h.ctx, scroll_speed::ScrollSpeed::Normal);
  });
  EXPECT_EQ(k.view.current_page, 0u);
  ASSERT_TRUE(k.view.find);  // the find keys still act
  EXPECT_TRUE(k.view.find->refocus);
}

// ---- the application's view commands, options and keys ----

TEST(CanvasView, AppRoutesCommandsOptionsAndKeys) {
  // Locals are destroyed in reverse order, so the folder declared first outlives the app that
  // keeps its settings and recovery data in it. Pointing both there also keeps the user's own
  // settings out of the test.
  app_test::TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes(4));
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {a.string()};
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  app_test::Frames frames;
  // Files named at launch are opened over several frames, so there is no view to check until the
  // pending list is empty.
  ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // v refers to an element of the app's views, so it is valid only while that element stays in
  // place.
  DocView& v = app->view_state.views[0];
  EXPECT_EQ(v.page_count, 4u);
  EXPECT_EQ(v.fit, Fit::Width);  // the preferences' default zoom

  app->run_command("view.layout.cover");
  ASSERT_TRUE(app->docs.notices.toast);
  EXPECT_EQ(app->docs.notices.toast->text, "Switch to two-page view first to show the cover page");
  app->run_command("view.layout.two_up");
  app->run_command("view.continuous");
  EXPECT_EQ(v.layout, PageLayout::TwoUp);
  EXPECT_FALSE(v.continuous);
  // This command sets the layout as well as the fit, undoing the two-up layout chosen above.
  app->run_command("view.fit_one_page");
  EXPECT_EQ(v.layout, PageLayout::Single);
  EXPECT_EQ(v.fit, Fit::Page);

  // The jump from page 0 to 3 gives the history something to go back to. Ctrl+[ then returns to 0,
  // and view.next_view goes forward to 3 again.
  v.go_to_page(3);
  frames.key(tk::Key::OpenBracket, tk::Modifiers::CTRL());
  frames.run(*app);
  EXPECT_EQ(app->view_state.views[0].current_page, 0u);
  app->run_command("view.next_view");
  EXPECT_EQ(app->view_state.views[0].current_page, 3u);
  app->shutdown();
}

TEST(CanvasView, LaunchViewOptionsReachTheFirstView) {
  app_test::TempDir dir;
  auto a = dir.write("a.pdf", open_support::pdf_bytes(4));
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {a.string()};
  // The refused rotation stands before the find option on purpose: one bad option must not stop
  // the ones after it. The page is 1-based, so "3" becomes index 2, and the zoom also ends the
  // default fit to width.
  options.arguments.launch.options = {{"page", "3"}, {"zoom", "150"}, {"rotate", "45"}, {"find", "Page"}};
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = quarn_desktop::app::start(std::move(options));
  app_test::Frames frames;
  ASSERT_TRUE(app_test::frames_until(frames, *app, [&] { return app->docs.pending.empty(); }));
  ASSERT_EQ(app->view_state.views.size(), 1u);
  EXPECT_EQ(app->view_state.views[0].current_page, 2u);
  EXPECT_EQ(app->view_state.views[0].zoom, 1.5f);
  EXPECT_EQ(app->view_state.views[0].fit, Fit::None);
  EXPECT_EQ(app->view_state.views[0].rotation, 0);  // refused, logged
  // Find is open on the text, searching the pages as their texts arrive.
  ASSERT_TRUE(app->view_state.views[0].find);
  EXPECT_EQ(app->view_state.views[0].find->query, "Page");
  EXPECT_EQ(app->view_state.views[0].find->searched, "Page");
  // The search works through the pages over several frames and is finished when all four are
  // counted. Matches are expected to stay empty, so what this proves is that every page was
  // searched, not that text was found.
  EXPECT_TRUE(app_test::frames_until(frames, *app, [&] { return app->view_state.views[0].find->done_count >= 4; }));
  EXPECT_TRUE(app->view_state.views[0].find->matches.empty());
  app->shutdown();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
