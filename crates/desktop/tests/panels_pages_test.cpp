// The page thumbnails of the side pane without a window: the list's
// geometry and gaps, drops and deletions, the size control, and the list
// and its menus driven with synthetic pointer and key events over PDFs
// built here and the corpus's GeoTopo, checked after saving with pdftotext.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <set>

#include "app_harness.hpp"
#include "page_tools_support.hpp"
#include "quarn_desktop/panels/pages.hpp"
#include "quarn_desktop/panels/right_panel.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_testkit/corpus.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace qd = quarn_desktop;
namespace canvas = quarn_desktop::canvas;
namespace panels = quarn_desktop::panels;
namespace pg = quarn_desktop::panels::pages;
namespace edit = quarn_engine::edit;
using canvas::DocView;
using canvas::PageCommand;
using Rect = tk::Rect;
using Vec2 = tk::Vec2;

namespace {

using PageInfo = quarn_render::inspect::model::PageInfo;

PageInfo letter(float w = 612, float h = 792) {
  PageInfo p;
  p.size = {w, h};
  p.label = "1";
  return p;
}

std::set<std::size_t> S(std::initializer_list<std::size_t> l) { return l; }

// Each page says its number.
std::vector<std::uint8_t> numbered_pdf(int pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  for (int i = 1; i <= pages; ++i)
    b.add_page("BT /F1 24 Tf 72 700 Td (Page " + std::to_string(i) + ") Tj ET\n");
  return b.build();
}

// GeoTopo, or its compressed copy (the same 117 pages) where only that is kept.
std::optional<std::filesystem::path> geotopo() {
  std::optional<std::filesystem::path> found;
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.name.ends_with("/GeoTopo.pdf")) return f.path;
    if (f.name.starts_with("009-") && f.name.find("/GeoTopo") != std::string::npos) found = f.path;
  }
  return found;
}

// A pane of the side panel drawn in a context of its own: the panel's
// bodies get the loan the host would give them.
struct Pane {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;
  Rect area = Rect::from_min_size({100, 60}, {300, 1400});
  qd::theme::Tokens tokens = qd::theme::Tokens::light();
  std::optional<qd::editing::bookmarks::Renaming> renaming;
  bool editable = true;
  bool blocked = false;
  qd::state::RightPanel panel = qd::state::RightPanel::Pages;

  using Body = std::function<void(tk::Ui&, panels::InspectorContext&)>;
  panels::InspectorRequests run(DocView& view, const quarn_engine::document::Document& doc, const Body& body) {
    tk::RawInput raw;
    raw.screen_rect = Rect::from_min_size({0, 0}, {1600, 1600});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    panels::InspectorRequests out;
    {
      tk::Ui root = ctx.root_ui();
      tk::Ui pane = root.child(area);
      panels::InspectorContext ic{panel, doc.info(), doc, view, tokens, false, editable,
                                  blocked, false, renaming, out};
      body(pane, ic);
    }
    ctx.end_frame();
    return out;
  }
  panels::InspectorRequests list(DocView& view, const quarn_engine::document::Document& doc) {
    return run(view, doc, [](tk::Ui& ui, panels::InspectorContext& c) { panels::pages::pages(ui, c); });
  }

  void move(Vec2 p) { pending.push_back(tk::event::PointerMoved{p}); }
  void button(Vec2 p, bool down, tk::PointerButton b = tk::PointerButton::Primary) {
    pending.push_back(tk::event::PointerButton{p, b, down, {}});
  }
  void key(tk::Key k, tk::Modifiers m = {}) {
    pending.push_back(tk::event::Key{k, true, false, m});
    pending.push_back(tk::event::Key{k, false, false, m});
  }
  void hold_shift(bool down) { pending.push_back(tk::event::Key{tk::Key::ShiftLeft, down, false, {.shift = down}}); }

  // The list's scroll offset and a cell's rectangle on screen.
  float offset(const DocView& view) const {
    return tk::scroll_area_offset(ctx, pg::keyboard_id(view.doc).with("list")).value_or(Vec2{}).y;
  }
  Rect cell_on_screen(const DocView& view, const pg::ListLayout& layout, std::size_t page) const {
    return layout.cell(page).translate({area.min.x, area.min.y - offset(view)});
  }
  const tk::AccessNode* node(tk::Role role, std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
};

// An application with one document open and its view made.
struct Open {
  TempDir dir;
  std::unique_ptr<QuarnApp> app = started(dir);
  qd::DocId doc;
  std::size_t tab = 0;
  Frames frames;

  explicit Open(std::shared_ptr<const quarn_cos::Contents> bytes, bool editable = true) {
    doc = qd::open::try_open(app->docs, "doc.pdf", std::nullopt, std::move(bytes), editable).value();
    frames.run(*app);
    tab = *app->docs.tab_of(doc);
    app->docs.active = tab;
  }
  ~Open() { app->shutdown(); }
  DocView& view() { return app->view_state.views[tab]; }
  const quarn_engine::document::Document& document() { return *app->docs.session.get(doc); }
};

std::shared_ptr<const quarn_cos::Contents> shared(std::vector<std::uint8_t> b) {
  return std::make_shared<const quarn_cos::Contents>(std::move(b));
}

}  // namespace

// ---- Geometry, drops and deletions ----

TEST(PanelsPagesGeometry, ThumbnailWidthCellsAndGaps) {
  struct Case {
    float width, scale, thumb;
  } cases[] = {{400, 1.0f, 150}, {100, 1.0f, 60}, {200, 1.5f, 184}, {400, 0.5f, 75}, {10, 1.0f, 1}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(pg::thumb_width(c.width, c.scale), c.thumb) << c.width << " " << c.scale;

  // Letter pages and a page without width, which is sized as one point wide.
  const std::vector<PageInfo> pages = {letter(), letter(), letter(0, 10), letter(792, 612)};
  const pg::ListLayout l = pg::list_layout(pages, 400, 1.0f);
  ASSERT_EQ(l.size(), 4u);
  EXPECT_FLOAT_EQ(l.cell(0).width(), 166.0f);
  EXPECT_NEAR(l.cell(0).height(), 792.0f * 150 / 612 + 16, 1e-3);
  EXPECT_FLOAT_EQ(l.cell(0).min.x, (400 - 166) / 2.0f);
  EXPECT_FLOAT_EQ(l.cell(2).height(), 10 * 150 + 16.0f);
  EXPECT_FLOAT_EQ(l.tops[1], l.cell(0).max.y + pg::kLabelHeight + pg::kCellGap);
  EXPECT_FLOAT_EQ(l.height, l.tops[3] + l.heights[3] + pg::kLabelHeight + pg::kCellGap);

  // The gap: the nearest centre, after it at or below it.
  const float c0 = l.cell(0).center().y, c1 = l.cell(1).center().y;
  EXPECT_EQ(l.gap_at(-50), 0u);
  EXPECT_EQ(l.gap_at(c0 - 1), 0u);
  EXPECT_EQ(l.gap_at(c0), 1u);
  EXPECT_EQ(l.gap_at((c0 + c1) / 2 - 1), 1u);
  EXPECT_EQ(l.gap_at(c1 - 1), 1u);
  EXPECT_EQ(l.gap_at(l.height + 500), 4u);
  EXPECT_FALSE(pg::list_layout({}, 400, 1.0f).gap_at(10));

  // The cells that meet a band, and none past the end.
  EXPECT_EQ(l.range(0, 1), (std::pair<std::size_t, std::size_t>{0, 1}));
  EXPECT_EQ(l.range(l.tops[1] + 1, l.tops[2] + 1), (std::pair<std::size_t, std::size_t>{1, 3}));
  EXPECT_EQ(l.range(l.height + 10, l.height + 20).first, l.range(l.height + 10, l.height + 20).second);
}

TEST(PanelsPagesGeometry, DropsMoveThePagesAndTheCurrentPage) {
  // Pages 2 and 3 dropped before page 5: they go to 3 and 4.
  auto d = pg::drop_pages(std::vector<std::size_t>{3, 2, 3}, 5, 2);
  ASSERT_TRUE(d);
  const auto* move = std::get_if<edit::MovePages>(&d->edit.value);
  ASSERT_NE(move, nullptr);
  EXPECT_EQ(move->pages, (edit::Pages{2, 3}));
  EXPECT_EQ(move->destination, 3u);
  EXPECT_EQ(d->selection, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(d->current, 3u);

  struct Case {
    std::vector<std::size_t> dragged;
    std::size_t gap, current, now;
  } cases[] = {
      {{2, 3}, 5, 3, 4},  // the second moved page
      {{2, 3}, 5, 4, 2},  // after the block, which moves past it
      {{2, 3}, 5, 0, 0},  // before everything
      {{2, 3}, 5, 5, 5},  // after the gap
      {{4}, 0, 0, 1},     // pushed on by the page put before it
      {{0}, 6, 5, 4},     // the first page to the end
  };
  for (const auto& c : cases) {
    auto got = pg::drop_pages(c.dragged, c.gap, c.current);
    ASSERT_TRUE(got) << c.gap;
    EXPECT_EQ(got->current, c.now) << c.dragged.front() << " to " << c.gap << " from " << c.current;
  }
  // A page dropped just before or after itself stays: nothing is queued.
  EXPECT_FALSE(pg::drop_pages(std::vector<std::size_t>{2}, 2, 0));
  EXPECT_FALSE(pg::drop_pages(std::vector<std::size_t>{2}, 3, 0));
  EXPECT_FALSE(pg::drop_pages(std::vector<std::size_t>{2, 3}, 4, 0));
}

TEST(PanelsPagesGeometry, DeletionNeverEmptiesTheDocument) {
  struct Case {
    std::set<std::size_t> selected;
    std::size_t count, current;
    std::optional<std::size_t> now;  // none: nothing queued
    edit::Pages deleted;
  } cases[] = {
      {{0, 1}, 5, 3, 1, {0, 1}},
      {{3, 4}, 5, 4, 2, {3, 4}},
      {{}, 5, 2, 2, {2}},  // the current page alone
      {{0, 1, 2, 3, 4}, 5, 1, std::nullopt, {}},
      {{}, 1, 0, std::nullopt, {}},
  };
  for (const auto& c : cases) {
    DocView v;
    v.page_count = c.count;
    v.current_page = c.current;
    v.selected_pages = c.selected;
    v.selection_anchor = 1;
    pg::delete_pages(v, c.count);
    if (!c.now) {
      EXPECT_FALSE(v.requests.pending_edit) << c.count;
      EXPECT_EQ(v.selected_pages, c.selected);
      continue;
    }
    ASSERT_TRUE(v.requests.pending_edit);
    const auto* del = std::get_if<edit::DeletePages>(&v.requests.pending_edit->value);
    ASSERT_NE(del, nullptr);
    EXPECT_EQ(del->pages, c.deleted);
    EXPECT_EQ(v.current_page, *c.now);
    EXPECT_TRUE(v.selected_pages.empty());
    EXPECT_FALSE(v.selection_anchor);
  }
}

// ---- The size control ----

TEST(PanelsPagesSize, StoredScaleIsClampedAndNotANumberIgnored) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pg::settle_scale(1.0f, 2.0f), 1.5f);
  EXPECT_EQ(pg::settle_scale(1.0f, 0.1f), 0.5f);
  EXPECT_FALSE(pg::settle_scale(1.0f, nan));
  EXPECT_FALSE(pg::settle_scale(1.5f, 2.0f));  // clamped to what is stored
  EXPECT_FALSE(pg::settle_scale(0.75f, 0.75f));

  Open open(shared(numbered_pdf(3)));
  Pane pane;
  auto row = [&] {
    return pane.run(open.view(), open.document(),
                    [](tk::Ui& ui, panels::InspectorContext& c) { panels::pages::size_row(ui, c); });
  };
  // A scale set out of range elsewhere comes back into range and the list
  // scrolls to the current page again; one that is not a number stays.
  for (auto [stored, want] : {std::pair{2.0f, 1.5f}, std::pair{0.1f, 0.5f}}) {
    open.view().thumbnail_zoom = stored;
    open.view().thumbs_seen_page = 0;
    row();
    EXPECT_FLOAT_EQ(open.view().thumbnail_zoom, want);
    EXPECT_FALSE(open.view().thumbs_seen_page);
  }
  open.view().thumbnail_zoom = nan;
  row();
  EXPECT_TRUE(std::isnan(open.view().thumbnail_zoom));

  // "Smaller thumbnails" at 75 % gives 50 %, and is then disabled.
  open.view().thumbnail_zoom = 0.75f;
  row();
  const tk::AccessNode* smaller = pane.node(tk::Role::Button, "Smaller thumbnails");
  ASSERT_NE(smaller, nullptr);
  EXPECT_TRUE(smaller->enabled);
  pane.move(smaller->bounds.center());
  row();
  pane.button(smaller->bounds.center(), true);
  row();
  pane.button(smaller->bounds.center(), false);
  row();
  EXPECT_FLOAT_EQ(open.view().thumbnail_zoom, 0.5f);
  row();
  EXPECT_FALSE(pane.node(tk::Role::Button, "Smaller thumbnails")->enabled);
  // While pages are dragged the second row is inert.
  open.view().dragged_pages = std::vector<std::size_t>{0};
  row();
  EXPECT_FALSE(pane.node(tk::Role::Button, "Larger thumbnails")->enabled);
}

// ---- The list driven by the pointer and the keys ----

TEST(PanelsPagesList, ClickOnCellFiftyOfGeoTopoMakesPageFiftyCurrent) {
  const auto file = geotopo();
  if (!file) GTEST_SKIP() << "GeoTopo is not in the corpus";
  Open open(shared(quarn_testkit::read_file(*file)));
  Pane pane;
  pane.area = Rect::from_min_size({100, 60}, {300, 700});
  DocView& view = open.view();
  const auto& doc = open.document();
  ASSERT_GE(doc.info().pages.size(), 51u);
  const pg::ListLayout layout = pg::list_layout(doc.info().pages, pane.area.width(), view.thumbnail_zoom);

  pane.move(pane.area.center());
  pane.list(view, doc);
  EXPECT_EQ(pane.offset(view), 0.0f);
  // Only the cells near the visible part asked for thumbnails.
  EXPECT_LT(view.cache.thumbnail_demand.size(), 10u);
  EXPECT_TRUE(view.cache.thumbnail_demand.contains(0));
  EXPECT_FALSE(view.cache.thumbnail_demand.contains(49));

  // Scroll cell 50 into view with the wheel, then click it.
  pane.pending.push_back(tk::event::Wheel{{0, -(layout.tops[49] - 100)}, {}});
  pane.list(view, doc);
  const Rect cell = pane.cell_on_screen(view, layout, 49);
  ASSERT_TRUE(pane.area.contains(cell.center())) << pane.offset(view);
  pane.move(cell.center());
  pane.list(view, doc);
  pane.button(cell.center(), true);
  pane.list(view, doc);
  pane.button(cell.center(), false);
  auto out = pane.list(view, doc);
  ASSERT_TRUE(out.jump);
  const auto* to = std::get_if<panels::jump::Page>(&*out.jump);
  ASSERT_NE(to, nullptr);
  EXPECT_EQ(to->page, 49u);
  EXPECT_TRUE(pane.ctx.has_focus(pg::keyboard_id(view.doc)));
  view.go_to_page(to->page);  // what the host does with the jump
  EXPECT_EQ(view.current_page, 49u);
  EXPECT_EQ(view.selection_anchor, 49u);
  EXPECT_EQ(pane.node(tk::Role::ListBoxOption, "Page " + doc.info().pages[49].label)->selected, false);

  // The list does not jump away from the page it was clicked on.
  const float at = pane.offset(view);
  pane.list(view, doc);
  EXPECT_EQ(pane.offset(view), at);
  // A Ctrl-click keeps the current page selected and adds the next one.
  const Rect next = pane.cell_on_screen(view, layout, 50);
  pane.pending.push_back(tk::event::Key{tk::Key::ControlLeft, true, false, {.ctrl = true, .command = true}});
  pane.move(next.center());
  pane.button(next.center(), true);
  pane.list(view, doc);
  pane.button(next.center(), false);
  out = pane.list(view, doc);
  EXPECT_FALSE(out.jump);
  EXPECT_EQ(view.selected_pages, S({49, 50}));
}

TEST(PanelsPagesList, DraggingPagesThreeAndFourBeforeSixMovesThem) {
  Open open(shared(numbered_pdf(6)));
  Pane pane;
  DocView& view = open.view();
  const auto& doc = open.document();
  const pg::ListLayout layout = pg::list_layout(doc.info().pages, pane.area.width(), view.thumbnail_zoom);
  ASSERT_LT(layout.height, pane.area.height());
  auto centre = [&](std::size_t p) { return pane.cell_on_screen(view, layout, p).center(); };
  auto click = [&](Vec2 at) {
    pane.move(at);
    pane.button(at, true);
    pane.list(view, doc);
    pane.button(at, false);
    return pane.list(view, doc);
  };

  // Page 3 by a plain click, page 4 added with Shift.
  pane.move(pane.area.center());
  pane.list(view, doc);
  ASSERT_TRUE(click(centre(2)).jump);
  pane.hold_shift(true);
  click(centre(3));
  pane.hold_shift(false);
  EXPECT_EQ(view.selected_pages, S({2, 3}));

  // Drag page 3 to just above the centre of page 6.
  const Vec2 from = centre(2);
  const Vec2 to{centre(5).x, centre(5).y - 5};
  pane.move(from);
  pane.button(from, true);
  pane.list(view, doc);
  for (int step = 1; step <= 6; ++step) {
    pane.move({from.x, from.y + (to.y - from.y) * step / 6.0f});
    pane.list(view, doc);
  }
  ASSERT_TRUE(view.dragged_pages);
  EXPECT_EQ(*view.dragged_pages, (std::vector<std::size_t>{2, 3}));
  pane.button(to, false);
  pane.list(view, doc);
  EXPECT_FALSE(view.dragged_pages);
  ASSERT_TRUE(view.requests.pending_edit);
  EXPECT_EQ(view.selected_pages, S({3, 4}));

  ASSERT_TRUE(open.app->process_pending_edits());
  auto saved = open.app->docs.session.save_bytes(open.doc);
  ASSERT_TRUE(saved) << saved.error().message();
  const auto file = open.dir.write("moved.pdf", **saved);
  auto texts = page_tools_support::page_texts(file, 6);
  if (!texts) GTEST_SKIP() << "pdftotext is not installed";
  const int order[] = {1, 2, 5, 3, 4, 6};
  for (int i = 0; i < 6; ++i)
    EXPECT_NE((*texts)[i].find("Page " + std::to_string(order[i])), std::string::npos) << i << ": " << (*texts)[i];
}

TEST(PanelsPagesList, DragReleasedAwayFromTheListMovesNothing) {
  Open open(shared(numbered_pdf(4)));
  Pane pane;
  DocView& view = open.view();
  const auto& doc = open.document();
  const pg::ListLayout layout = pg::list_layout(doc.info().pages, pane.area.width(), view.thumbnail_zoom);
  const Vec2 from = pane.cell_on_screen(view, layout, 0).center();
  pane.move(from);
  pane.button(from, true);
  pane.list(view, doc);
  pane.move({from.x, from.y + 60});
  pane.list(view, doc);
  ASSERT_TRUE(view.dragged_pages);
  const Vec2 away{pane.area.max.x + 200, from.y + 300};
  pane.move(away);
  pane.list(view, doc);
  pane.button(away, false);
  pane.list(view, doc);
  EXPECT_FALSE(view.dragged_pages);
  EXPECT_FALSE(view.requests.pending_edit);
}

TEST(PanelsPagesList, KeysDeleteEscapeAndTheirGuards) {
  Open open(shared(numbered_pdf(5)));
  Pane pane;
  DocView& view = open.view();
  const auto& doc = open.document();
  pane.move(pane.area.center());
  pane.list(view, doc);

  // Delete with every page selected does nothing.
  view.select_all_pages();
  pane.key(tk::Key::Delete);
  pane.list(view, doc);
  EXPECT_FALSE(view.requests.pending_edit);
  EXPECT_EQ(view.selected_pages.size(), 5u);

  // Escape clears the selection and puts the anchor on the current page.
  view.current_page = 2;
  pane.key(tk::Key::Escape);
  pane.list(view, doc);
  EXPECT_TRUE(view.selected_pages.empty());
  EXPECT_EQ(view.selection_anchor, 2u);

  // Not while a dialog is open, nor for a document that takes no edits,
  // nor with the pointer away and the focus elsewhere.
  view.selected_pages = {1, 3};
  pane.blocked = true;
  pane.key(tk::Key::Delete);
  pane.key(tk::Key::Escape);
  pane.list(view, doc);
  EXPECT_FALSE(view.requests.pending_edit);
  EXPECT_EQ(view.selected_pages, S({1, 3}));
  pane.blocked = false;
  pane.editable = false;
  pane.key(tk::Key::Backspace);
  pane.list(view, doc);
  EXPECT_FALSE(view.requests.pending_edit);
  pane.editable = true;
  pane.move({pane.area.max.x + 100, 100});
  pane.key(tk::Key::Delete);
  pane.list(view, doc);
  EXPECT_FALSE(view.requests.pending_edit);

  // Backspace over the list deletes the selection.
  pane.move(pane.area.center());
  pane.key(tk::Key::Backspace);
  pane.list(view, doc);
  ASSERT_TRUE(view.requests.pending_edit);
  EXPECT_EQ(std::get<edit::DeletePages>(view.requests.pending_edit->value).pages, (edit::Pages{1, 3}));
}

// ---- The page context menu and the page tools ----

TEST(PanelsPagesMenus, ContextMenuActsOnTheClickedPageOrTheSelection) {
  Open open(shared(numbered_pdf(6)));
  Pane pane;
  DocView& view = open.view();
  const auto& doc = open.document();
  const pg::ListLayout layout = pg::list_layout(doc.info().pages, pane.area.width(), view.thumbnail_zoom);
  auto right_click = [&](std::size_t p) {
    const Vec2 at = pane.cell_on_screen(view, layout, p).center();
    pane.move(at);
    pane.list(view, doc);
    pane.button(at, true, tk::PointerButton::Secondary);
    pane.list(view, doc);
    pane.button(at, false, tk::PointerButton::Secondary);
    pane.list(view, doc);
    pane.list(view, doc);  // the menu shows
  };
  auto choose = [&](std::string_view entry) {
    const tk::AccessNode* item = pane.node(tk::Role::MenuItem, entry);
    ASSERT_NE(item, nullptr) << entry;
    ASSERT_TRUE(item->enabled) << entry;
    const Vec2 at = item->bounds.center();
    pane.move(at);
    pane.list(view, doc);
    pane.button(at, true);
    pane.list(view, doc);
    pane.button(at, false);
    pane.list(view, doc);
  };

  // A right click on page 5 while 2 and 3 are selected acts on page 5 only.
  pane.move(pane.area.center());
  pane.list(view, doc);
  view.selected_pages = {1, 2};
  right_click(4);
  EXPECT_EQ(view.selected_pages, S({4}));
  choose("Delete pages");
  ASSERT_TRUE(view.requests.pending_edit);
  EXPECT_EQ(std::get<edit::DeletePages>(view.requests.pending_edit->value).pages, (edit::Pages{4}));
  view.requests.pending_edit.reset();

  // One inside the selection keeps it; Copy copies the selection.
  view.selected_pages = {1, 2, 3};
  right_click(2);
  EXPECT_EQ(view.selected_pages, S({1, 2, 3}));
  choose("Copy");
  EXPECT_EQ(view.page_command, PageCommand::copy_pages(false));
  view.page_command.reset();

  // Split with nothing selected selects the clicked page first.
  view.selected_pages.clear();
  view.current_page = 3;
  right_click(3);
  EXPECT_TRUE(view.selected_pages.empty());
  choose("Split document…");
  EXPECT_EQ(view.selected_pages, S({3}));
  EXPECT_EQ(view.current_page, 3u);
  EXPECT_EQ(view.page_command, PageCommand::of(PageCommand::Kind::SplitAtSelection));
  view.page_command.reset();

  // A document that takes no edits keeps only the entries that read.
  pane.editable = false;
  right_click(1);
  for (std::string_view e : {"Replace pages…", "Cut", "Paste after", "Delete pages"})
    EXPECT_FALSE(pane.node(tk::Role::MenuItem, e)->enabled) << e;
  for (std::string_view e : {"Extract pages", "Send pages to OCR editor…", "Split document…", "Copy"})
    EXPECT_TRUE(pane.node(tk::Role::MenuItem, e)->enabled) << e;
  choose("Send pages to OCR editor…");
  EXPECT_EQ(view.page_command, PageCommand::of(PageCommand::Kind::SendToOcrEditor));
}

TEST(PanelsPagesMenus, DeleteIsDisabledForTheOnlyPage) {
  Open open(shared(numbered_pdf(1)));
  Pane pane;
  DocView& view = open.view();
  const auto& doc = open.document();
  const pg::ListLayout layout = pg::list_layout(doc.info().pages, pane.area.width(), view.thumbnail_zoom);
  const Vec2 at = pane.cell_on_screen(view, layout, 0).center();
  pane.move(at);
  pane.list(view, doc);
  pane.button(at, true, tk::PointerButton::Secondary);
  pane.list(view, doc);
  pane.button(at, false, tk::PointerButton::Secondary);
  pane.list(view, doc);
  pane.list(view, doc);
  ASSERT_NE(pane.node(tk::Role::MenuItem, "Delete pages"), nullptr);
  EXPECT_FALSE(pane.node(tk::Role::MenuItem, "Delete pages")->enabled);
  pane.key(tk::Key::Delete);
  pane.list(view, doc);
  EXPECT_FALSE(view.requests.pending_edit);
}

TEST(PanelsPagesMenus, PageToolsOfferTheSixCommandsWhileEditable) {
  Open open(shared(numbered_pdf(2)));
  Pane pane;
  pane.area = Rect::from_min_size({100, 60}, {300, 40});
  DocView& view = open.view();
  const auto& doc = open.document();
  auto tools = [&] {
    return pane.run(view, doc, [](tk::Ui& ui, panels::InspectorContext& c) { panels::pages::page_tools_menu(ui, c); });
  };
  tools();
  const tk::AccessNode* button = pane.node(tk::Role::Button, "Page tools");
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->enabled);
  const Vec2 at = button->bounds.center();
  pane.move(at);
  tools();
  pane.button(at, true);
  tools();
  pane.button(at, false);
  tools();
  tools();
  const char* labels[] = {"Insert a blank page after the selection", "Insert pages from a file after the selection…",
                          "Rotate the selected pages counterclockwise", "Rotate the selected pages clockwise",
                          "Extract the selected pages…", "Delete the selected pages"};
  for (const char* l : labels) EXPECT_NE(pane.node(tk::Role::MenuItem, l), nullptr) << l;
  const Vec2 rotate = pane.node(tk::Role::MenuItem, "Rotate the selected pages clockwise")->bounds.center();
  pane.move(rotate);
  tools();
  pane.button(rotate, true);
  tools();
  pane.button(rotate, false);
  auto out = tools();
  EXPECT_EQ(out.command, std::optional<std::string>("page.rotate"));
  tools();
  EXPECT_EQ(pane.node(tk::Role::MenuItem, labels[0]), nullptr);  // closed after the choice

  // Greyed during a drag and for a document that takes no edits.
  view.dragged_pages = std::vector<std::size_t>{0};
  tools();
  EXPECT_FALSE(pane.node(tk::Role::Button, "Page tools")->enabled);
  view.dragged_pages.reset();
  pane.editable = false;
  tools();
  EXPECT_FALSE(pane.node(tk::Role::Button, "Page tools")->enabled);
}

TEST(PanelsPagesMenus, PageToolsShowTheEntriesGivenUpToTheFirstAbsentOne) {
  Open open(shared(numbered_pdf(2)));
  Pane pane;
  pane.area = Rect::from_min_size({100, 60}, {300, 40});
  DocView& view = open.view();
  const auto& doc = open.document();
  const std::vector<pg::PageToolEntry> entries = {
      {"page.rotate", "Girar"}, {"no.such.command", "Sin icono"}, {"", "Never shown"}, {"page.delete", "Borrar"}};
  std::optional<std::string> chosen;
  bool enabled = true;
  auto tools = [&] {
    return pane.run(view, doc, [&](tk::Ui& ui, panels::InspectorContext&) { pg::page_tools(ui, enabled, entries, chosen); });
  };
  auto click = [&](Vec2 at) {
    pane.move(at);
    tools();
    pane.button(at, true);
    tools();
    pane.button(at, false);
    tools();
    tools();
  };
  tools();
  const tk::AccessNode* button = pane.node(tk::Role::Button, "Page tools");
  ASSERT_NE(button, nullptr);
  const Vec2 at = button->bounds.center();
  click(at);
  std::vector<std::string> shown;
  for (const auto& n : pane.ctx.access().nodes())
    if (n.role == tk::Role::MenuItem) shown.push_back(n.label);
  // The labels come as given; a command the table lacks is still offered.
  EXPECT_EQ(shown, (std::vector<std::string>{"Girar", "Sin icono"}));
  click(pane.node(tk::Role::MenuItem, "Sin icono")->bounds.center());
  EXPECT_EQ(chosen, std::optional<std::string>("no.such.command"));
  EXPECT_EQ(pane.node(tk::Role::MenuItem, "Girar"), nullptr) << "the menu closed";

  // Greyed, the button opens nothing.
  chosen.reset();
  enabled = false;
  click(at);
  EXPECT_FALSE(pane.node(tk::Role::Button, "Page tools")->enabled);
  EXPECT_EQ(pane.node(tk::Role::MenuItem, "Girar"), nullptr);
  EXPECT_FALSE(chosen);
}

// The header strip: its buttons right to left, per view.
TEST(PanelsHeader, EachViewShowsItsButtonsRightToLeft) {
  Open open(shared(numbered_pdf(2)));
  Pane pane;
  pane.area = Rect::from_min_size({100, 60}, {360, 40});
  DocView& view = open.view();
  const auto& doc = open.document();
  auto header = [&] {
    return pane.run(view, doc, [](tk::Ui& ui, panels::InspectorContext& c) { panels::right::header(ui, c); });
  };
  // The header's buttons from the right edge leftwards.
  auto strip = [&] {
    header();
    std::vector<std::pair<float, std::string>> found;
    for (const auto& n : pane.ctx.access().nodes())
      if (n.role == tk::Role::Button) found.emplace_back(-n.bounds.center().x, n.label);
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (const auto& [x, label] : found) out.push_back(label);
    return out;
  };
  using qd::state::RightPanel;
  for (RightPanel only : {RightPanel::Fields, RightPanel::Attachments, RightPanel::Signatures,
                          RightPanel::Accessibility, RightPanel::Tags, RightPanel::Search, RightPanel::Compare,
                          RightPanel::Layers}) {
    pane.panel = only;
    EXPECT_EQ(strip(), std::vector<std::string>{"Close"}) << static_cast<int>(only);
  }
  pane.panel = RightPanel::Pages;
  EXPECT_EQ(strip(), (std::vector<std::string>{"Close", "Page tools"}));
  pane.panel = RightPanel::Bookmarks;
  {
    const std::vector<std::string> got = strip();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], "Close");
    EXPECT_EQ(got[1], "Bookmark options");
    EXPECT_TRUE(got[2].starts_with("New bookmark (")) << got[2];
  }
  // Without edits and without bookmarks there is nothing to offer.
  pane.editable = false;
  EXPECT_EQ(strip(), std::vector<std::string>{"Close"});
  pane.editable = true;
  pane.panel = RightPanel::Comments;
  EXPECT_EQ(strip(), (std::vector<std::string>{"Close", "More options", "Filter comments", "Search comments"}));

  // "Search comments" opens an empty, focused search and closes it again, text and all.
  auto click_search = [&] {
    const Vec2 at = pane.node(tk::Role::Button, "Search comments")->bounds.center();
    pane.move(at);
    header();
    pane.button(at, true);
    header();
    pane.button(at, false);
    header();
  };
  click_search();
  ASSERT_TRUE(view.comments.search);
  EXPECT_EQ(*view.comments.search, "");
  EXPECT_TRUE(view.comments.focus_search);
  EXPECT_TRUE(pane.node(tk::Role::Button, "Search comments")->selected);
  *view.comments.search = "typed";
  click_search();
  EXPECT_FALSE(view.comments.search);
  click_search();
  EXPECT_EQ(view.comments.search, std::optional<std::string>(""));
}

}  // namespace QUARN_TEST_FILE
