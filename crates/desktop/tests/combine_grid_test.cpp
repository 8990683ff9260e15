// The Combine tab's grid without a window: cell sizes, columns and hit
// tests at the zoom steps, the cards an expanded file gives, where a
// dragged file card lands, name fitting, the checks on finished pictures,
// and the card actions applied to the staged list.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>

#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/context.hpp"

#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/grid.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"

namespace QUARN_TEST_FILE {

namespace cu = quarn_desktop::workflows::combine_ui;
namespace cg = quarn_desktop::workflows::combine_grid;
namespace action = cu::action;

namespace {

cu::CombineFile file(std::uint64_t id, std::uint64_t pages, std::string range = "") {
  cu::CombineFile f;
  f.name = "f" + std::to_string(id) + ".pdf";
  f.entry_id = id;
  f.source_id = id;
  f.page_count = pages;
  f.range = std::move(range);
  return f;
}

}  // namespace

TEST(CombineGridLayout, CellsColumnsAndHitsAtZoomSteps) {
  struct Case {
    float zoom;
    float width;
    std::size_t cards;
    float cell_w, cell_h;
    std::size_t columns, rows;
    float margin;
  };
  for (const Case& c : std::vector<Case>{
           {1.0f, 1000, 12, 184, 262, 5, 3, 40},
           {1.0f, 100, 3, 184, 262, 1, 3, 0},  // narrower than a cell: still one column
           {0.6f, 1000, 10, 131.2f, 193.2f, 7, 2, 40.8f},
           {2.0f, 1000, 4, 316, 434, 3, 2, 26},
           {5.0f, 1000, 4, 712, 950, 1, 4, 144},
           {7.0f, 1000, 4, 712, 950, 1, 4, 144},  // laid out as 5
           {std::nanf(""), 1000, 12, 184, 262, 5, 3, 40},  // as 1
       }) {
    const cg::Layout g = cg::layout(c.cards, c.width, c.zoom);
    EXPECT_NEAR(g.geometry.cell.x, c.cell_w, 0.01) << c.zoom;
    EXPECT_NEAR(g.geometry.cell.y, c.cell_h, 0.01) << c.zoom;
    EXPECT_EQ(g.columns, c.columns) << c.zoom;
    EXPECT_EQ(g.rows, c.rows) << c.zoom;
    EXPECT_NEAR(g.margin, c.margin, 0.01) << c.zoom;
    // Each cell's middle and corners hit its own card; the margin, the
    // space above the first row and an empty cell after the last card hit none.
    for (std::size_t k = 0; k < c.cards; ++k) {
      const weft_ui::tk::Rect cell = g.cell_of({0, 0}, k);
      EXPECT_EQ(g.card_at(cell.center()), std::optional<std::size_t>(k)) << c.zoom << " " << k;
      EXPECT_EQ(g.card_at(cell.min + weft_ui::tk::Vec2{0.5f, 0.5f}), std::optional<std::size_t>(k));
      EXPECT_EQ(g.card_at(cell.max - weft_ui::tk::Vec2{0.5f, 0.5f}), std::optional<std::size_t>(k));
    }
    if (g.margin > 1) { EXPECT_EQ(g.card_at({g.margin - 1, cg::kGridTop + 5}), std::nullopt); }
    EXPECT_EQ(g.card_at({g.margin + 5, cg::kGridTop - 1}), std::nullopt);
    if (c.cards % g.columns != 0) { EXPECT_EQ(g.card_at(g.cell_of({0, 0}, c.cards).center()), std::nullopt); }
    EXPECT_NEAR(g.height(), cg::kGridTop + static_cast<float>(c.rows) * c.cell_h, 0.01);
  }
  // Rows drawn: those seen and one more each side.
  const cg::Layout tall = cg::layout(50, 1000, 1.0f);
  EXPECT_EQ(tall.drawn_rows(0, 600), (std::pair<std::size_t, std::size_t>{0, 4}));
  EXPECT_EQ(tall.drawn_rows(1000, 1600), (std::pair<std::size_t, std::size_t>{2, 8}));
  EXPECT_EQ(tall.drawn_rows(2000, 9000), (std::pair<std::size_t, std::size_t>{6, 10}));
}

TEST(CombineGridLayout, ZoomStepsMoveToTheNeighbouringStep) {
  struct Case {
    float from;
    bool larger;
    float to;
  };
  for (const Case& c : std::vector<Case>{{1.0f, true, 1.25f},
                                         {1.0f, false, 0.8f},
                                         {1.1f, true, 1.25f},
                                         {1.1f, false, 1.0f},
                                         {4.5f, true, 5.0f},
                                         {7.0f, true, 5.0f},
                                         {7.0f, false, 5.0f},
                                         {0.3f, true, 0.6f},
                                         {0.3f, false, 0.6f},
                                         {0.6f, false, 0.6f},
                                         {5.0f, true, 5.0f},
                                         {1.2495f, true, 1.5f},  // within 0.001 of 1.25 moves past it
                                         {std::nanf(""), true, 5.0f},
                                         {std::nanf(""), false, 0.6f}})
    EXPECT_FLOAT_EQ(cg::zoom_step(c.from, c.larger), c.to) << c.from << " " << c.larger;
}

TEST(CombineGridLayout, ZoomKeysAskForOneStepOrTheDefaultSize) {
  struct Case {
    float zoom;
    bool larger, smaller, reset;
    std::optional<float> request, asked;
  };
  for (const Case& c : std::vector<Case>{
           {1.0f, true, false, false, std::nullopt, 1.25f},
           {1.0f, false, true, false, std::nullopt, 0.8f},
           {1.1f, false, true, false, 3.0f, 1.0f},        // a key replaces an earlier request
           {1.0f, true, true, false, std::nullopt, std::nullopt},  // both directions: nothing
           {1.0f, true, true, false, 2.0f, 2.0f},         // ...and the request stands
           {2.5f, true, true, true, std::nullopt, 1.0f},  // Ctrl+0 wins over both
           {5.0f, true, false, false, std::nullopt, 5.0f},
           {1.5f, false, false, false, 0.6f, 0.6f}}) {
    const auto asked = cg::zoom_keys(c.zoom, c.larger, c.smaller, c.reset, c.request);
    ASSERT_EQ(asked.has_value(), c.asked.has_value()) << c.zoom << c.larger << c.smaller << c.reset;
    if (asked) { EXPECT_FLOAT_EQ(*asked, *c.asked) << c.zoom << c.larger << c.smaller << c.reset; }
  }
}

namespace {

namespace tk = weft_ui::tk;

// A grid of `cards` file cards (entry ids 1…) at page size `zoom`, scrolled
// by `scroll`, in a visible area of 1000 by 600 points at y = 100: every
// card of the rows in view and one row either side, on screen.
struct ShownGrid {
  std::vector<cg::DrawnCard> drawn;
  std::vector<cg::CardKey> keys;
  tk::Rect visible = tk::Rect::from_min_size({0, 100}, {1000, 600});
  ShownGrid(std::size_t cards, float zoom, float scroll) {
    const cg::Layout g = cg::layout(cards, visible.width(), zoom);
    for (std::size_t k = 0; k < cards; ++k) keys.emplace_back(k + 1, 0);
    const auto [first, end] = g.drawn_rows(scroll, scroll + visible.height());
    for (std::size_t row = first; row < end; ++row)
      for (std::size_t k = row * g.columns; k < std::min(cards, (row + 1) * g.columns); ++k)
        drawn.push_back({k, g.cell_of({visible.min.x, visible.min.y - scroll}, k)});
  }
  const cg::DrawnCard& card(std::size_t k) const {
    return *std::find_if(drawn.begin(), drawn.end(), [&](const auto& d) { return d.card == k; });
  }
  cg::ZoomStep step(float zoom, std::optional<float> request, std::optional<tk::Vec2> pointer, double now) const {
    cg::ZoomStep s;
    s.zoom = zoom;
    s.request = request;
    s.pointer = pointer;
    s.pointer_inside = pointer && visible.contains(*pointer);
    s.now = now;
    s.visible = visible;
    s.drawn = drawn;
    s.keys = keys;
    return s;
  }
};

// The top of card k on screen once the grid of `cards` is laid out at
// `zoom` and scrolled by `scroll`.
float top_on_screen(std::size_t cards, float zoom, float scroll, std::size_t k) {
  const tk::Rect visible = tk::Rect::from_min_size({0, 100}, {1000, 600});
  return cg::layout(cards, visible.width(), zoom).cell_of({0, visible.min.y - scroll}, k).min.y;
}

}  // namespace

TEST(CombineGridLayout, AZoomStepKeepsItsAnchorCardWhereItWasOnScreen) {
  const std::size_t n = 40;
  const ShownGrid shown(n, 1.0f, 300);
  const tk::Vec2 over_7 = shown.card(7).rect.center();
  const float top_7 = shown.card(7).rect.min.y;

  // The card under the pointer stays at its height.
  std::optional<cu::ZoomAnchor> anchor;
  cg::ZoomResult r = cg::apply_zoom(shown.step(1.0f, 1.25f, over_7, 10.0), anchor);
  ASSERT_TRUE(r.changed);
  EXPECT_FLOAT_EQ(r.zoom, 1.25f);
  ASSERT_TRUE(r.scroll && anchor);
  EXPECT_EQ(anchor->entry_id, 8u);
  EXPECT_FLOAT_EQ(anchor->offset, top_7 - 100);
  EXPECT_NEAR(top_on_screen(n, 1.25f, *r.scroll, 7), top_7, 0.01);

  // A second step within half a second keeps that card, wherever the
  // pointer went; after a pause the card under the pointer is taken anew.
  const ShownGrid bigger(n, 1.25f, *r.scroll);
  r = cg::apply_zoom(bigger.step(1.25f, 1.5f, bigger.card(0).rect.center(), 10.3), anchor);
  ASSERT_TRUE(r.scroll);
  EXPECT_EQ(anchor->entry_id, 8u);
  EXPECT_NEAR(top_on_screen(n, 1.5f, *r.scroll, 7), top_7, 0.01);
  const ShownGrid later(n, 1.5f, *r.scroll);
  const auto in_view = std::find_if(later.drawn.begin(), later.drawn.end(), [&](const cg::DrawnCard& d) {
    return d.card != 7 && later.visible.contains(d.rect.center());
  });
  ASSERT_NE(in_view, later.drawn.end());
  const std::size_t other = in_view->card;
  const tk::Vec2 pointer = in_view->rect.center();
  r = cg::apply_zoom(later.step(1.5f, 1.0f, pointer, 11.0), anchor);
  EXPECT_EQ(anchor->entry_id, other + 1);
  EXPECT_NEAR(top_on_screen(n, 1.0f, *r.scroll, other), later.card(other).rect.min.y, 0.01);

  // Without the pointer over the grid: the first card reaching into view.
  anchor.reset();
  r = cg::apply_zoom(shown.step(1.0f, 2.0f, std::nullopt, 20.0), anchor);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->entry_id, 6u);  // row 1: row 0 ends above the visible top at scroll 300
  // The offset is kept within the content: never above its top.
  anchor.reset();
  const ShownGrid top(n, 1.0f, 0);
  r = cg::apply_zoom(top.step(1.0f, 0.6f, top.card(5).rect.center(), 30.0), anchor);
  EXPECT_EQ(r.scroll, std::optional<float>(0.0f));
}

TEST(CombineGridLayout, GesturesRequestsAndBoundsOfAZoomStep) {
  const ShownGrid shown(10, 1.0f, 0);
  const tk::Vec2 inside = shown.card(0).rect.center();
  std::optional<cu::ZoomAnchor> anchor;
  auto zoom_of = [&](cg::ZoomStep s) {
    const cg::ZoomResult r = cg::apply_zoom(s, anchor);
    return std::pair{r.changed, r.zoom};
  };
  // A gesture over the grid wins over a request of the same frame; outside
  // it the request applies.
  cg::ZoomStep s = shown.step(1.0f, 0.6f, inside, 1.0);
  s.gesture = 2.0f;
  EXPECT_EQ(zoom_of(s), std::pair(true, 2.0f));
  s = shown.step(1.0f, 0.6f, tk::Vec2{5000, 5000}, 2.0);
  s.gesture = 2.0f;
  EXPECT_EQ(zoom_of(s), std::pair(true, 0.6f));
  // Clamped into 0.6 to 5; nothing at a bound, a drag or a non-number.
  EXPECT_EQ(zoom_of(shown.step(1.0f, 7.0f, inside, 3.0)), std::pair(true, 5.0f));
  EXPECT_EQ(zoom_of(shown.step(1.0f, 0.1f, inside, 4.0)), std::pair(true, 0.6f));
  anchor.reset();
  EXPECT_EQ(zoom_of(shown.step(5.0f, 9.0f, inside, 5.0)), std::pair(false, 5.0f));
  EXPECT_FALSE(anchor) << "a step that changes nothing keeps no anchor";
  EXPECT_EQ(zoom_of(shown.step(1.0f, std::nanf(""), inside, 6.0)), std::pair(false, 1.0f));
  s = shown.step(1.0f, 2.0f, inside, 7.0);
  s.dragging = true;
  EXPECT_EQ(zoom_of(s), std::pair(false, 1.0f));
  s = shown.step(1.0f, std::nullopt, inside, 8.0);
  s.gesture = 1.0005f;  // too small to count
  EXPECT_EQ(zoom_of(s), std::pair(false, 1.0f));
  // A fresh anchor whose file is no longer staged gives way to the card
  // under the pointer.
  anchor = cu::ZoomAnchor{99, 0, 40, 8.9};
  ASSERT_TRUE(cg::apply_zoom(shown.step(1.0f, 1.5f, inside, 9.0), anchor).changed);
  ASSERT_TRUE(anchor);
  EXPECT_EQ(anchor->entry_id, 1u);
  EXPECT_FLOAT_EQ(anchor->offset, shown.card(0).rect.min.y - shown.visible.min.y);
  EXPECT_EQ(anchor->time, 9.0);
  // With no card to hold the size still changes, with no scroll asked.
  cg::ZoomStep none = shown.step(1.0f, 2.0f, inside, 9.0);
  none.drawn = {};
  anchor = cu::ZoomAnchor{99, 0, 0, 0};
  const cg::ZoomResult r = cg::apply_zoom(none, anchor);
  EXPECT_TRUE(r.changed);
  EXPECT_FALSE(r.scroll);
  EXPECT_FALSE(anchor);
}

TEST(CombineGridCards, ExpandedFilesGiveOneCardPerTakenPage) {
  std::vector<cu::CombineFile> files{file(1, 5, "3, 1-2"), file(2, 4), file(3, 2001), file(4, 2000),
                                     file(5, 6, "9")};
  std::unordered_map<std::uint64_t, cg::PageList> cache;
  const std::set<std::uint64_t> expanded{1, 3, 4, 5};
  const cg::Items items = cg::items_of(files, expanded, cache);
  // File 1 as pages 3, 1, 2; file 2 one card; 2001 pages stay one card,
  // 2000 expand; a range that takes nothing stays one card.
  ASSERT_EQ(items.cards.size(), 3u + 1u + 1u + 2000u + 1u);
  EXPECT_EQ(items.cards[0].page, 2u);
  EXPECT_EQ(items.cards[1].page, 0u);
  EXPECT_EQ(items.cards[2].page, 1u);
  EXPECT_EQ(*cache.at(1).sorted_pages, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_FALSE(items.cards[3].page_card);
  EXPECT_FALSE(items.cards[4].page_card);
  EXPECT_TRUE(items.cards[5].page_card);
  EXPECT_FALSE(items.cards.back().page_card);
  EXPECT_EQ(items.first_card, (std::vector<std::size_t>{0, 3, 4, 5, 2005}));
  // Output positions: pages before each card in the combined document.
  EXPECT_EQ(items.cards[3].output, 3u);
  EXPECT_EQ(items.cards[4].output, 7u);
  EXPECT_EQ(items.cards[5].output, 7u + 2001u);
  EXPECT_EQ(items.total, 3u + 4u + 2001u + 2000u + 1u);

  // The list is reused while range and page count stay; a change rebuilds it.
  const auto before = cache.at(1).pages;
  cg::items_of(files, expanded, cache);
  EXPECT_EQ(cache.at(1).pages, before);
  files[0].range = "1-2";
  cg::items_of(files, expanded, cache);
  EXPECT_NE(cache.at(1).pages, before);
  EXPECT_EQ(*cache.at(1).pages, (std::vector<std::size_t>{0, 1}));
  // A locked or unreadable file never expands.
  files[1].lock = cu::files::FileLock::NeedsPassword;
  files[3].problem = "Can't be read: damaged";
  EXPECT_FALSE(cg::pages_shown(cache, files[1]));
  EXPECT_FALSE(cg::pages_shown(cache, files[3]));
}

TEST(CombineGridCards, ADraggedFileCardLandsBeforeOrAfterAnExpandedFile) {
  std::vector<cu::CombineFile> files{file(1, 1), file(2, 4), file(3, 1)};
  std::unordered_map<std::uint64_t, cg::PageList> cache;
  const cg::Items items = cg::items_of(files, {2}, cache);
  ASSERT_EQ(items.cards.size(), 6u);  // f1, four pages of f2, f3
  struct Case {
    std::size_t gap, target;
  };
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 2}, {6, 3}})
    EXPECT_EQ(cg::file_target(items, c.gap, files.size()), c.target) << c.gap;
}

TEST(CombineGridCards, AFileDropMarkerStandsAtTheNearerOfTheTwoEdges) {
  // Twelve cards, five to a row of 184-point cells from x = 40; the content
  // scrolled so that its corner is at (10, -300).
  const cg::Layout g = cg::layout(12, 1000, 1.0f);
  ASSERT_EQ(g.columns, 5u);
  const weft_ui::tk::Vec2 origin{10, -300};
  struct Case {
    const char* what;
    std::size_t first;           // the target file's first card
    weft_ui::tk::Vec2 pointer;
    std::size_t card;            // whose edge the marker stands at
    bool left;                   // its left edge, else its right
  };
  const float row0 = g.cell_of(origin, 0).center().y, row1 = g.cell_of(origin, 5).center().y;
  const float edge = g.cell_of(origin, 2).min.x;  // between cards 1 and 2
  const float left5 = g.cell_of(origin, 5).min.x + 2, right4 = g.cell_of(origin, 4).max.x - 2;
  for (const Case& c : std::vector<Case>{
           {"nearer the left place", 2, {edge + 1.5f, row0 + 50}, 2, true},
           {"nearer the right place", 2, {edge - 0.5f, row0 - 50}, 1, false},
           {"equal distance", 2, {edge, row0}, 1, false},
           // Across a row break each place is measured at its own row.
           {"next row, nearer the left", 5, {left5 + 30, row1 - 60}, 5, true},
           {"previous row, nearer the right", 5, {right4 - 90, row0 + 100}, 4, false},
           {"equal distance across rows", 5, {(left5 + right4) / 2, (row0 + row1) / 2}, 4, false},
           // Row 2 is far below the pointer and not drawn; the marker still
           // stands at its card's place rather than at some drawn card.
           {"first card not drawn", 10, {g.cell_of(origin, 10).min.x + 10, row0}, 10, true},
           {"start of the list", 0, {900, row1}, 0, true},
           {"end of the list", 12, {60, row0}, 11, false},
       }) {
    const auto m = cg::file_marker(g, origin, c.first, c.pointer);
    ASSERT_TRUE(m) << c.what;
    const weft_ui::tk::Rect cell = g.cell_of(origin, c.card);
    EXPECT_EQ(*m, (cg::FileMarker{c.left ? cell.min.x + 2 : cell.max.x - 2, cell})) << c.what;
  }
  EXPECT_FALSE(cg::file_marker(cg::layout(0, 1000, 1.0f), origin, 0, {0, 0}));
}

TEST(CombineGridCards, NamesAreFittedKeepingShortExtensions) {
  // One "point" a byte: a test of the width the card allows.
  auto within = [](std::size_t n) { return [n](std::string_view t) { return t.size() <= n; }; };
  struct Case {
    std::string name;
    std::size_t width;
    std::string shown;
  };
  for (const Case& c : std::vector<Case>{
           {"short.pdf", 20, "short.pdf"},
           {"a-long-report-name.pdf", 14, "a-long-\u2026.pdf"},  // "…" is three bytes
           {"archive.tar.backup", 12, "archive.t\u2026"},        // ".backup" is 7 bytes: no extension kept
           {".hiddenfilename", 8, ".hidd\u2026"},
           {"name.pdf", 2, "\u2026.pdf"},                          // not even that fits
       })
    EXPECT_EQ(cg::fit_name(c.name, within(c.width)), c.shown) << c.name;
  // Never cut inside a character.
  EXPECT_EQ(cg::fit_name("\u00E9\u00E9\u00E9\u00E9.pdf", within(11)), "\u00E9\u00E9\u2026.pdf");
}

TEST(CombineGridThumbs, PicturesAreSizedAndCheckedBeforeUpload) {
  EXPECT_EQ(cg::request_size(95.2f, 128.0f), (std::array<std::uint32_t, 2>{96, 128}));
  EXPECT_EQ(cg::request_size(0.0f, std::nanf("")), (std::array<std::uint32_t, 2>{16, 16}));
  EXPECT_EQ(cg::picture_fault(4000, 3000, 4000u * 3000u * 4u, cg::kThumbSide),
            "the thumbnail came back 4000\u00D73000 pixels");
  EXPECT_EQ(cg::picture_fault(0, 10, 0, cg::kThumbSide), "the thumbnail came back 0\u00D710 pixels");
  EXPECT_EQ(cg::picture_fault(10, 10, 10 * 10 * 4 - 4, cg::kThumbSide), "the thumbnail came back incomplete");
  EXPECT_EQ(cg::picture_fault(2048, 2048, 2048u * 2048u * 4u, cg::kPreviewSide), std::nullopt);
  EXPECT_EQ(cg::picture_fault(2049, 16, 2049u * 16u * 4u, cg::kPreviewSide),
            "the thumbnail came back 2049\u00D716 pixels");
  cg::ThumbState ready{cg::ThumbState::Kind::Ready, 0, 96, 128, ""};
  EXPECT_EQ(ready.debug_text(), "Ready { page: 0, width: 96, height: 128 }");
  EXPECT_EQ(cg::ThumbState{}.debug_text(), "None");
  // A thumbnail's page never collides with the preview's key.
  EXPECT_NE((cg::Key{0, 0}), cg::kPreviewKey);
}

TEST(CombineGridThumbs, RendersRunUnderTheThreadBudgetPreviewFirst) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 20; ++i) b.add_page("0 0 1 rg 10 10 100 100 re f", 200, 300);
  const auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  weft_ui::tk::Context ctx;
  cg::Thumbs thumbs;
  std::unordered_map<std::uint64_t, cg::ShownSource> shown;
  cg::ShownSource& source = shown[7];
  source.document = bytes.get();
  source.revision = 1;
  for (std::size_t p = 0; p < 20; ++p) source.pages.push_back(p);
  const cg::Thumbs::PreviewShown preview{bytes.get(), 1, 5};
  auto sig = [&](std::size_t page, std::uint32_t w) { return cg::Signature{bytes.get(), 1, page, {w, w * 3 / 2}}; };
  double time = 0;
  auto frame = [&](bool with_preview) {
    weft_ui::tk::RawInput raw;
    raw.screen_rect = weft_ui::tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    // Every picture still missing is asked for, off-screen ones first.
    for (std::size_t p = 20; p-- > 0;)
      if (!thumbs.look({7, p}, sig(p, 64)).current()) thumbs.want({bytes, {7, p}, sig(p, 64), 0.2f, p < 10});
    if (with_preview && !thumbs.look(cg::kPreviewKey, sig(5, 256)).current())
      thumbs.want({bytes, cg::kPreviewKey, sig(5, 256), 0.8f, true});
    thumbs.finish(ctx, shown, with_preview ? std::optional(preview) : std::nullopt);
    ctx.end_frame();
  };
  frame(true);
  // The preview and two visible cards got the three threads; nothing twice.
  EXPECT_EQ(thumbs.jobs(), 3u);
  EXPECT_EQ(thumbs.state(cg::kPreviewKey).kind, cg::ThumbState::Kind::Pending);
  EXPECT_EQ(thumbs.state({7, 9}).kind, cg::ThumbState::Kind::Pending);
  EXPECT_EQ(thumbs.state({7, 8}).kind, cg::ThumbState::Kind::Pending);
  EXPECT_EQ(thumbs.state({7, 19}).kind, cg::ThumbState::Kind::None);
  std::size_t most = 0;
  for (int i = 0; i < 3000; ++i) {
    most = std::max(most, thumbs.threads_in_use());
    bool all = thumbs.state(cg::kPreviewKey).kind == cg::ThumbState::Kind::Ready;
    for (std::size_t p = 0; p < 20 && all; ++p) all = thumbs.state({7, p}).kind == cg::ThumbState::Kind::Ready;
    if (all) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    frame(true);
  }
  EXPECT_LE(most, cg::kThreadBudget);
  for (std::size_t p = 0; p < 20; ++p) ASSERT_EQ(thumbs.state({7, p}).kind, cg::ThumbState::Kind::Ready) << p;
  EXPECT_EQ(thumbs.state({7, 3}).width, 40u);  // 200 points at 0.2 pixels a point
  EXPECT_GT(thumbs.texture_bytes(), 0u);
  // A closed preview's picture goes at the next frame; pages no longer
  // shown go with it, the rest stay.
  source.pages = {0, 1};
  frame(false);
  EXPECT_EQ(thumbs.state(cg::kPreviewKey).kind, cg::ThumbState::Kind::None);
  EXPECT_EQ(thumbs.state({7, 5}).kind, cg::ThumbState::Kind::None);
  EXPECT_EQ(thumbs.state({7, 1}).kind, cg::ThumbState::Kind::Ready);
  // A new revision of the document drops its pictures too.
  source.revision = 2;
  frame(false);
  EXPECT_EQ(thumbs.state({7, 1}).kind, cg::ThumbState::Kind::None);
  thumbs.clear(ctx);
  EXPECT_EQ(thumbs.jobs(), 0u);
}

TEST(CombineGridThumbs, PoolsWithoutAWorkerRenderOneAFrame) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 6; ++i) b.add_page("0 0 1 rg 10 10 100 100 re f", 200, 300);
  const auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  weft_ui::tk::Context ctx;
  cg::Thumbs thumbs;
  thumbs.set_inline_for_testing(true);
  std::unordered_map<std::uint64_t, cg::ShownSource> shown;
  cg::ShownSource& source = shown[3];
  source.document = bytes.get();
  source.revision = 1;
  for (std::size_t p = 0; p < 6; ++p) source.pages.push_back(p);
  auto sig = [&](std::size_t page) { return cg::Signature{bytes.get(), 1, page, {64, 96}}; };
  double time = 0;
  auto frame = [&] {
    weft_ui::tk::RawInput raw;
    raw.screen_rect = weft_ui::tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    for (std::size_t p = 0; p < 6; ++p)
      if (!thumbs.look({3, p}, sig(p)).current()) thumbs.want({bytes, {3, p}, sig(p), 0.2f, true});
    thumbs.finish(ctx, shown, std::nullopt);
    ctx.end_frame();
  };
  // A render on the frame's own thread takes the whole budget: one at a
  // time, each answered in the next frame.
  std::size_t frames = 0;
  for (; frames < 50; ++frames) {
    frame();
    ASSERT_LE(thumbs.jobs(), 1u) << "frame " << frames;
    bool all = true;
    for (std::size_t p = 0; p < 6 && all; ++p) all = thumbs.state({3, p}).kind == cg::ThumbState::Kind::Ready;
    if (all) break;
  }
  for (std::size_t p = 0; p < 6; ++p) EXPECT_EQ(thumbs.state({3, p}).kind, cg::ThumbState::Kind::Ready) << p;
  EXPECT_GE(frames, 6u);
  thumbs.clear(ctx);
}

// The preview renders its page at the display's density: with two device
// pixels a point the picture has twice the pixels of the page rectangle.
// On a window too small for the usual area the image area is its minimum
// of 320 by 200 points, so a 200 x 300 point page is fitted into 312 by
// 192 points: 128 points wide.
TEST(CombineGridPreview, ThePageIsRenderedAtTheDisplayDensity) {
  quarn_testkit::PdfBuilder b;
  b.add_page("0 0 1 rg 10 10 100 100 re f", 200, 300);
  const auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  for (const float ppp : {1.0f, 2.0f}) {
    SCOPED_TRACE(ppp);
    cu::Workflow wf;
    cu::CombineFile f = file(1, 1);
    f.bytes = bytes;
    f.revision = 1;
    f.page_sizes = std::make_shared<const std::vector<std::pair<float, float>>>(
        std::vector<std::pair<float, float>>{{200.0f, 300.0f}});
    wf.files = {f};
    wf.tab.preview = cu::files::Preview{1, 0, std::nullopt, std::nullopt};
    weft_ui::tk::Context ctx;
    ctx.set_zoom_factor(ppp);
    cg::Thumbs thumbs;
    thumbs.set_inline_for_testing(true);
    double time = 0;
    for (int i = 0; i < 4 && thumbs.state(cg::kPreviewKey).kind != cg::ThumbState::Kind::Ready; ++i) {
      weft_ui::tk::RawInput raw;
      raw.screen_rect = weft_ui::tk::Rect::from_min_size({0, 0}, {100, 100});
      raw.time = (time += 1.0 / 60.0);
      ctx.begin_frame(std::move(raw));
      cg::preview(ctx, wf, thumbs);
      ASSERT_TRUE(wf.tab.preview && wf.tab.preview->page);
      thumbs.finish(ctx, {}, cg::Thumbs::PreviewShown{bytes.get(), 1, *wf.tab.preview->page});
      ctx.end_frame();
    }
    const auto state = thumbs.state(cg::kPreviewKey);
    ASSERT_EQ(state.kind, cg::ThumbState::Kind::Ready);
    EXPECT_NEAR(state.width, 128.0 * ppp, 1.0);
    EXPECT_NEAR(state.height, 192.0 * ppp, 1.0);
    thumbs.clear(ctx);
  }
}

TEST(CombineGridActions, CardActionsChangeTheStagedList) {
  cu::Workflow wf;
  wf.files = {file(1, 5), file(2, 1), file(3, 3, "3-1")};
  // Expanding re-checks the file: a one-page file doesn't expand.
  wf.apply(action::Expand{2, true});
  EXPECT_TRUE(wf.tab.expanded.empty());
  wf.apply(action::Expand{1, true});
  EXPECT_EQ(wf.tab.expanded, (std::set<std::uint64_t>{1}));
  wf.apply(action::SelectPage{.entry_id = 1, .slot = 3});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 1, .slot = 4});
  EXPECT_EQ(wf.tab.marked.size(), 2u);

  // Removing a page writes the range without it, as one undo step.
  const std::size_t undo = wf.tab.undo.size();
  wf.apply(action::RemovePages{std::pair<std::uint64_t, std::size_t>{1, 1}});
  EXPECT_EQ(wf.files[0].range, "1, 3-5");
  EXPECT_EQ(wf.tab.undo.size(), undo + 1);
  EXPECT_TRUE(wf.tab.marked.empty());
  wf.apply(action::RemovePages{std::pair<std::uint64_t, std::size_t>{3, 0}});
  EXPECT_EQ(wf.files[2].range, "2-1");

  // Collapsing asks to bring the file into view.
  wf.apply(action::Expand{1, false});
  EXPECT_TRUE(wf.tab.expanded.empty());
  EXPECT_EQ(wf.tab.scroll_to, std::optional<std::uint64_t>(1));

  // The preview opens at the card's slot, only for a staged file.
  wf.apply(action::Preview{9});
  EXPECT_FALSE(wf.tab.preview);
  wf.apply(action::PreviewPage{3, 1});
  ASSERT_TRUE(wf.tab.preview);
  EXPECT_EQ(wf.tab.preview->entry, 3u);
  EXPECT_EQ(wf.tab.preview->position, 1u);
  EXPECT_FALSE(wf.tab.preview->page);
  // A file card's preview opens at the first page the file takes.
  wf.apply(action::Preview{3});
  ASSERT_TRUE(wf.tab.preview);
  EXPECT_EQ(wf.tab.preview->entry, 3u);
  EXPECT_EQ(wf.tab.preview->position, 0u);

  // Without a page given, every marked page goes.
  wf.apply(action::Expand{1, true});
  wf.apply(action::SelectPage{.entry_id = 1, .slot = 0});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 1, .slot = 3});
  wf.apply(action::RemovePages{});
  EXPECT_EQ(wf.files[0].range, "3-4");
  EXPECT_TRUE(wf.tab.marked.empty());

  // A dropped card moves its file; a drop from an older list does nothing.
  wf.apply(action::DropCards{3, wf.tab.revision - 1, 0});
  EXPECT_EQ(wf.files[0].entry_id, 1u);
  wf.apply(action::DropCards{3, wf.tab.revision, 0});
  EXPECT_EQ(wf.files[0].entry_id, 3u);
  wf.apply(action::DropCards{3, wf.tab.revision, 3});
  EXPECT_EQ(wf.files[2].entry_id, 3u);
  // The last page of a one-page file goes with the file.
  wf.apply(action::RemovePages{std::pair<std::uint64_t, std::size_t>{2, 0}});
  EXPECT_EQ(wf.files.size(), 2u);
}

TEST(CombineGridActions, ExpandAllTakesEveryFileThatCanExpandAndCollapseAllScrollsToTheCursor) {
  cu::Workflow wf;
  wf.files = {file(1, 5), file(2, 1), file(3, 3, "3-1"), file(4, 4, "2"), file(5, 4, "9"), file(6, 2000),
              file(7, 2001), file(8, 3), file(9, 3)};
  wf.files[7].problem = "Can't be read: damaged";
  wf.files[8].lock = cu::files::FileLock::NeedsPassword;
  wf.apply(action::Expand{2, true});
  wf.apply(action::ExpandAll{true});
  // One page, an invalid range, more than 2000 pages, a problem and a lock
  // all stay single cards.
  EXPECT_EQ(wf.tab.expanded, (std::set<std::uint64_t>{1, 3, 6}));
  wf.apply(action::SelectPage{.entry_id = 3, .slot = 1});
  wf.apply(action::Select{.position = 2});
  ASSERT_EQ(wf.tab.cursor, std::optional<std::uint64_t>(3));
  wf.apply(action::ExpandAll{false});
  EXPECT_TRUE(wf.tab.expanded.empty());
  EXPECT_TRUE(wf.tab.marked.empty());
  EXPECT_EQ(wf.tab.scroll_to, std::optional<std::uint64_t>(3));
  // Neither changes the list or its history.
  EXPECT_TRUE(wf.tab.undo.empty());
}

TEST(CombineGridActions, CollapsingLeavesThePageMarksAndScrollsToTheFileOrTheCursor) {
  using Marks = std::set<std::pair<std::uint64_t, std::size_t>>;
  // Files 1 (four pages) and 2 (three) expanded, file 3 (one page) a
  // single card; page 2 of file 1 and page 1 of file 2 marked, the cursor
  // on file 2.
  const Marks both{{1, 1}, {2, 0}};
  struct Case {
    const char* what;
    std::vector<cu::RowAction> actions;
    std::set<std::uint64_t> expanded;
    Marks marked;
    std::optional<std::uint64_t> scroll_to;
    std::vector<std::string> ranges;
    std::size_t steps;
  };
  const std::vector<Case> cases{
      {"collapsing a file keeps its marks and brings it into view",
       {action::Expand{1, false}}, {2}, both, 1, {"", "", ""}, 0},
      {"so does collapsing the other", {action::Expand{2, false}}, {1}, both, 2, {"", "", ""}, 0},
      {"collapse all keeps every mark and scrolls to the cursor",
       {action::ExpandAll{false}}, {}, both, 2, {"", "", ""}, 0},
      {"a file no longer staged changes nothing", {action::Expand{9, false}}, {1, 2}, both, std::nullopt,
       {"", "", ""}, 0},
      {"expanded again, the file shows its marks", {action::Expand{1, false}, action::Expand{1, true}}, {1, 2},
       both, 1, {"", "", ""}, 0},
      {"Delete then takes every marked page, a collapsed file's too, as one step",
       {action::ExpandAll{false}, action::RemoveSelected{}}, {}, {}, 2, {"1, 3-4", "2-3", ""}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    cu::Workflow wf;
    wf.files = {file(1, 4), file(2, 3), file(3, 1)};
    wf.tab.next_id = 10;
    wf.apply(action::ExpandAll{true});
    ASSERT_EQ(wf.tab.expanded, (std::set<std::uint64_t>{1, 2}));
    wf.apply(action::SelectPage{.entry_id = 1, .slot = 1});
    wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 2, .slot = 0});
    ASSERT_EQ(wf.tab.marked, both);
    ASSERT_EQ(wf.tab.cursor, std::optional<std::uint64_t>(2));
    wf.tab.scroll_to.reset();
    for (const auto& a : c.actions) wf.apply(a);
    EXPECT_EQ(wf.tab.expanded, c.expanded);
    EXPECT_EQ(wf.tab.marked, c.marked);
    EXPECT_EQ(wf.tab.scroll_to, c.scroll_to);
    std::vector<std::string> ranges;
    for (const auto& f : wf.files) ranges.push_back(f.range);
    EXPECT_EQ(ranges, c.ranges);
    EXPECT_EQ(wf.tab.undo.size(), c.steps);
  }
}

TEST(CombineGridKeys, ArrowStepsMoveByRowsAndStopAtTheEdges) {
  const std::vector<std::size_t> plain;
  // File 1 of three expanded into four page cards, three cards a row:
  // [0 1 1] [1 1 2].
  const std::vector<std::size_t> paged{0, 1, 1, 1, 1, 2};
  struct Case {
    std::size_t files;
    std::optional<std::size_t> cursor;
    std::size_t count;
    bool forward;
    const std::vector<std::size_t>* cards;
    std::optional<std::size_t> reached;
  };
  const std::vector<Case> cases{
      // Three columns over seven cards, a ragged last row: [0 1 2] [3 4 5] [6].
      {7, 1, 3, true, &plain, 4},
      {7, 4, 3, true, &plain, 6},   // into the ragged row, on its last card
      {7, 5, 3, true, &plain, 6},
      {7, 6, 3, true, &plain, 6},   // the last row goes no further
      {7, 4, 3, false, &plain, 1},
      {7, 2, 3, false, &plain, 2},  // nor the first
      {6, 3, 3, true, &plain, 3},   // a full last row stays too
      {6, 2, 3, true, &plain, 5},
      // Left and Right, and the list: one place, stopping at both ends.
      {7, 3, 1, true, &plain, 4},
      {7, 6, 1, true, &plain, 6},
      {7, 0, 1, false, &plain, 0},
      {7, 3, 0, true, &plain, 4},  // no count is one
      // More columns than cards: one row, Up and Down stay.
      {3, 0, 5, true, &plain, 0},
      {3, 2, 5, false, &plain, 2},
      // Without a cursor, or with one no longer staged, the ends.
      {7, std::nullopt, 3, true, &plain, 0},
      {7, std::nullopt, 3, false, &plain, 6},
      {7, 9, 1, true, &plain, 0},
      {0, std::nullopt, 1, true, &plain, std::nullopt},
      // Page cards: rows are counted in cards, going forward from the last
      // card of the cursor's file and back from its first.
      {3, 0, 3, true, &paged, 1},
      {3, 1, 3, true, &paged, 1},  // its last card is in the last row
      {3, 1, 3, false, &paged, 1},
      {3, 2, 3, false, &paged, 1},
      {3, 0, 1, true, &paged, 1},  // Right still goes file by file
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(cu::step_target(c.files, c.cursor, c.count, c.forward, *c.cards), c.reached) << "case " << i;
  }
  // Cards left from an older frame: a file without a card, or a card of a
  // file gone since, leaves the cursor where it is.
  EXPECT_EQ(cu::step_target(3, 2, 3, true, std::vector<std::size_t>{0, 0, 0, 0, 1}), std::optional<std::size_t>(2));
  EXPECT_EQ(cu::step_target(2, 0, 3, true, std::vector<std::size_t>{0, 9, 9, 9, 1}), std::optional<std::size_t>(0));
}

TEST(CombineGridKeys, AStepSelectsExtendsFromTheAnchorAndScrollsToTheCard) {
  cu::Workflow wf;
  for (std::uint64_t id = 1; id <= 7; ++id) wf.files.push_back(file(id, 1));
  wf.tab.grid_card_files = {0, 1, 2, 3, 4, 5, 6};
  wf.apply(action::Select{.position = 4});
  wf.tab.marked = {{2, 0}};
  wf.apply(action::Step{3, true, false});
  EXPECT_EQ(wf.tab.cursor, std::optional<std::uint64_t>(7));
  EXPECT_EQ(wf.tab.anchor, std::optional<std::uint64_t>(7));
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{7}));
  EXPECT_EQ(wf.tab.scroll_to, std::optional<std::uint64_t>(7));
  EXPECT_TRUE(wf.tab.marked.empty());
  // Shift: from the anchor to the card reached, the anchor kept.
  wf.tab.scroll_to.reset();
  wf.apply(action::Step{3, false, true});
  EXPECT_EQ(wf.tab.selection, (std::set<std::uint64_t>{4, 5, 6, 7}));
  EXPECT_EQ(wf.tab.anchor, std::optional<std::uint64_t>(7));
  EXPECT_EQ(wf.tab.cursor, std::optional<std::uint64_t>(4));
  EXPECT_EQ(wf.tab.scroll_to, std::optional<std::uint64_t>(4));
  // Steps are not history.
  EXPECT_TRUE(wf.tab.undo.empty());
}

TEST(CombineGridActions, MovingAPageOutOfAnExpandedFileSplitsIt) {
  cu::Workflow wf;
  wf.files = {file(1, 5), file(2, 2)};
  wf.tab.next_id = 10;
  wf.apply(action::Expand{1, true});
  auto pages = [](const cu::CombineFile& f) { return std::get<std::vector<std::size_t>>(f.pages_taken()); };
  using Pages = std::vector<std::size_t>;
  // A drag from an older list changes nothing.
  wf.apply(action::MovePages{wf.tab.revision + 1, 0, 1, 2});
  EXPECT_EQ(wf.files[0].range, "");
  EXPECT_TRUE(wf.tab.undo.empty());
  // Page 3 to the front of its own file: still one entry, in the new order.
  wf.apply(action::MovePages{wf.tab.revision, 0, 1, 2});
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(pages(wf.files[0]), (Pages{2, 0, 1, 3, 4}));
  // Page 1 behind the other file: the source splits into two entries, the
  // piece expanded like the entry it came from.
  wf.apply(action::MovePages{wf.tab.revision, 7, 1, 1});
  ASSERT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(pages(wf.files[0]), (Pages{2, 1, 3, 4}));
  EXPECT_EQ(wf.files[1].entry_id, 2u);
  EXPECT_EQ(wf.files[2].source_id, 1u);
  EXPECT_EQ(wf.files[2].range, "1");
  EXPECT_NE(wf.files[2].entry_id, 1u);
  EXPECT_TRUE(wf.tab.expanded.contains(wf.files[2].entry_id));
  // Marked pages move together in the order they stood; the piece folds
  // back when it meets its source again.
  wf.apply(action::SelectPage{.entry_id = wf.files[2].entry_id, .slot = 0});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 1, .slot = 3});
  wf.apply(action::MovePages{wf.tab.revision, 0, wf.files[2].entry_id, 0});
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(pages(wf.files[0]), (Pages{4, 0, 2, 1, 3}));
  EXPECT_TRUE(wf.tab.marked.empty());
  // Each move is one undo step.
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(wf.history_step(true));
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(wf.files[0].range, "");
}

TEST(CombineGridActions, AltUpAndDownWithOnlyPagesMarkedMoveThemOnePlaceAsOneStep) {
  // The list as "source:pages" per entry (pages 1-based, in the order the
  // entry takes them), and the marks as "entry position:page position".
  auto layout = [](const cu::Workflow& wf) {
    std::string out;
    for (const auto& f : wf.files) {
      out += (out.empty() ? "" : " ") + std::to_string(f.source_id) + ":";
      const auto taken = f.pages_taken();
      const auto& pages = std::get<std::vector<std::size_t>>(taken);
      for (std::size_t i = 0; i < pages.size(); ++i) out += (i ? "," : "") + std::to_string(pages[i] + 1);
    }
    return out;
  };
  auto marks = [](const cu::Workflow& wf) {
    std::string out;
    for (const auto& [id, slot] : wf.tab.marked) {
      std::size_t at = 0;
      while (at < wf.files.size() && wf.files[at].entry_id != id) ++at;
      out += (out.empty() ? "" : " ") + std::to_string(at) + ":" + std::to_string(slot);
    }
    return out;
  };
  struct Case {
    const char* what;
    std::vector<std::size_t> marked;  // page positions of file 1
    std::vector<bool> ups;            // one press each
    const char* list;
    const char* marks;
    std::size_t steps;
  };
  // File 1 (four pages) is expanded; file 2 (one page) stands as one card.
  const std::vector<Case> cases = {
      {"a page moves up within its file", {1}, {true}, "1:2,1,3,4 2:1", "0:0", 1},
      {"the marks follow, so a second press goes on", {2}, {true, true}, "1:3,1,2,4 2:1", "0:0", 2},
      {"a page at the top stays and records nothing", {0}, {true}, "1:1,2,3,4 2:1", "0:0", 0},
      {"past the next file: the source splits", {3}, {false}, "1:1,2,3 2:1 1:4", "2:0", 1},
      {"and at the bottom it stays", {3}, {false, false}, "1:1,2,3 2:1 1:4", "2:0", 1},
      {"a block moves as a block", {0, 1}, {false}, "1:3,1,2,4 2:1", "0:1 0:2", 1},
      {"marks apart each move past one neighbour", {0, 2}, {false}, "1:2,1,4,3 2:1", "0:1 0:3", 1},
      {"down then up puts it back, two steps", {1}, {false, true}, "1:1,2,3,4 2:1", "0:1", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    cu::Workflow wf;
    wf.files = {file(1, 4), file(2, 1)};
    wf.tab.next_id = 10;
    wf.apply(action::Expand{1, true});
    for (std::size_t slot : c.marked) wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 1, .slot = slot});
    for (bool up : c.ups) {
      if (up) wf.apply(action::MoveUp{});
      else wf.apply(action::MoveDown{});
    }
    EXPECT_EQ(layout(wf), c.list);
    EXPECT_EQ(marks(wf), c.marks);
    EXPECT_EQ(wf.tab.undo.size(), c.steps);
    EXPECT_FALSE(wf.tab.sort);
    // Every press that moved something undoes on its own.
    for (std::size_t i = 0; i < c.steps; ++i) ASSERT_TRUE(wf.history_step(true));
    EXPECT_EQ(layout(wf), "1:1,2,3,4 2:1");
  }
  // A selected file moves as a file, whatever is marked.
  cu::Workflow wf;
  wf.files = {file(1, 4), file(2, 1)};
  wf.apply(action::Expand{1, true});
  wf.tab.selection = {2};
  wf.tab.marked = {{1, 0}};
  wf.apply(action::MoveUp{});
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(wf.files[0].entry_id, 2u);
  EXPECT_EQ(wf.files[1].range, "");
}

TEST(CombineGridActions, DeleteWithOnlyPagesMarkedRemovesThemAsOneStep) {
  cu::Workflow wf;
  wf.files = {file(1, 5), file(2, 3, "3-1"), file(3, 2)};
  wf.tab.next_id = 10;
  for (std::uint64_t id : {1, 2, 3}) wf.apply(action::Expand{id, true});
  // Nothing selected, nothing marked: nothing to remove, nothing recorded.
  wf.apply(action::RemoveSelected{});
  EXPECT_EQ(wf.files.size(), 3u);
  EXPECT_TRUE(wf.tab.undo.empty());
  // Marks in two files go together, one undo step for both.
  wf.apply(action::SelectPage{.entry_id = 1, .slot = 1});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 1, .slot = 3});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 2, .slot = 0});
  ASSERT_TRUE(wf.tab.selection.empty());
  wf.tab.sort = std::pair{cu::SortKey::Name, true};
  wf.apply(action::RemoveSelected{});
  ASSERT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(wf.files[0].range, "1, 3, 5");
  EXPECT_EQ(wf.files[1].range, "2-1");
  EXPECT_EQ(wf.files[2].range, "");
  EXPECT_EQ(wf.tab.undo.size(), 1u);
  EXPECT_TRUE(wf.tab.marked.empty());
  EXPECT_FALSE(wf.tab.page_anchor);
  EXPECT_FALSE(wf.tab.sort) << "a hand-made change keeps no sort mark";
  // Every page of a file marked: the file goes.
  wf.apply(action::SelectPage{.entry_id = 3, .slot = 0});
  wf.apply(action::SelectPage{.ctrl = true, .command = true, .entry_id = 3, .slot = 1});
  wf.apply(action::RemoveSelected{});
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(wf.tab.undo.size(), 2u);
  // Undo puts back both steps.
  ASSERT_TRUE(wf.history_step(true));
  ASSERT_TRUE(wf.history_step(true));
  ASSERT_EQ(wf.files.size(), 3u);
  EXPECT_EQ(wf.files[0].range, "");
  EXPECT_EQ(wf.files[1].range, "3-1");
  EXPECT_EQ(wf.tab.sort, (std::optional<std::pair<cu::SortKey, bool>>{{cu::SortKey::Name, true}}));
  // A selected file wins: its entry goes, whatever was marked before.
  wf.tab.marked = {{1, 0}};
  wf.tab.selection = {3};
  wf.apply(action::RemoveSelected{});
  ASSERT_EQ(wf.files.size(), 2u);
  EXPECT_EQ(wf.files[0].range, "");
  // Marks of pages no longer staged remove nothing and record nothing.
  wf.tab.selection.clear();
  wf.tab.marked = {{3, 0}, {1, 9}};
  const std::size_t steps = wf.tab.undo.size();
  wf.apply(action::RemoveSelected{});
  EXPECT_EQ(wf.tab.undo.size(), steps);
  EXPECT_EQ(wf.files.size(), 2u);
}

TEST(CombineGridActions, ShiftClickMarksTheRunOfPageCardsFromTheAnchor) {
  using Marks = std::set<std::pair<std::uint64_t, std::size_t>>;
  // Files 1 (3 pages), 2 (one page: no page cards) and 3 (3 pages, taken
  // as 3, 1) expanded: the page cards are 1:0 1:1 1:2 3:0 3:1.
  auto staged = [] {
    cu::Workflow wf;
    wf.files = {file(1, 3), file(2, 1), file(3, 3, "3, 1"), file(4, 4)};
    for (std::uint64_t id : {1, 2, 3}) wf.apply(action::Expand{id, true});
    return wf;
  };
  struct Click {
    std::uint64_t entry;
    std::size_t slot;
    bool ctrl, shift;
  };
  struct Case {
    std::vector<Click> clicks;
    Marks marked;
    std::optional<std::pair<std::uint64_t, std::size_t>> anchor;
  };
  const std::vector<Case> cases{
      // Forward across files, and back: the anchor stays where it was.
      {{{1, 1, false, false}, {3, 0, false, true}}, {{1, 1}, {1, 2}, {3, 0}}, {{1, 1}}},
      {{{3, 1, false, false}, {1, 2, false, true}}, {{1, 2}, {3, 0}, {3, 1}}, {{3, 1}}},
      // A second shift-click replaces the run; with Ctrl it adds to it.
      {{{1, 1, false, false}, {3, 1, false, true}, {1, 0, false, true}}, {{1, 0}, {1, 1}}, {{1, 1}}},
      {{{3, 1, false, false}, {1, 0, true, false}, {1, 2, true, true}}, {{1, 0}, {1, 1}, {1, 2}, {3, 1}}, {{1, 0}}},
      // Without an anchor shift-click marks only the card, which becomes it.
      {{{1, 2, false, true}}, {{1, 2}}, {{1, 2}}},
      // A card that is no page card of the grid (file 4 is collapsed) is
      // a plain click.
      {{{1, 0, false, false}, {4, 0, false, true}}, {{4, 0}}, {{4, 0}}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    cu::Workflow wf = staged();
    for (const Click& c : cases[i].clicks) wf.apply(action::SelectPage{.ctrl = c.ctrl, .shift = c.shift, .command = c.ctrl, .entry_id = c.entry, .slot = c.slot});
    EXPECT_EQ(wf.tab.marked, cases[i].marked) << "case " << i;
    EXPECT_EQ(wf.tab.page_anchor, cases[i].anchor) << "case " << i;
    EXPECT_TRUE(wf.tab.selection.empty()) << "case " << i;
  }
  // The run follows the list order: with file 3 moved first, from its
  // last card to file 1's first takes 3:1, then 1:0.
  cu::Workflow wf = staged();
  wf.apply(action::Select{.position = 2});
  wf.apply(action::DropCards{3, wf.tab.revision, 0});
  ASSERT_EQ(wf.files[0].entry_id, 3u);
  wf.apply(action::SelectPage{.entry_id = 3, .slot = 1});
  wf.apply(action::SelectPage{.shift = true, .entry_id = 1, .slot = 0});
  EXPECT_EQ(wf.tab.marked, (Marks{{3, 1}, {1, 0}}));
  // A file click clears the marks and their anchor.
  wf.apply(action::Select{.position = 1});
  EXPECT_TRUE(wf.tab.marked.empty());
  EXPECT_FALSE(wf.tab.page_anchor);
}

TEST(CombineGridActions, ReportsForTheControlChannel) {
  cu::Workflow wf;
  wf.files = {file(1, 5), file(2, 3, "9"), file(3, 2)};
  wf.tab.selection = {3, 1};
  wf.tab.expanded = {3};
  EXPECT_EQ(cg::selected_positions(wf), (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(cg::expanded_positions(wf), (std::vector<std::size_t>{2}));
  cg::Thumbs thumbs;
  const auto states = cg::thumbnail_states(wf, thumbs);
  ASSERT_EQ(states.size(), 3u);
  for (const auto& s : states) EXPECT_EQ(s.kind, cg::ThumbState::Kind::None);
  // Opened but not laid out yet: nothing to report.
  wf.tab.preview = cu::files::Preview{1, 0, std::nullopt, std::nullopt};
  EXPECT_FALSE(cg::preview_report(wf, thumbs));
  wf.tab.preview->page = 2;
  auto report = cg::preview_report(wf, thumbs);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->name, "f1.pdf");
  EXPECT_EQ(report->page, 2u);
}

}  // namespace QUARN_TEST_FILE
