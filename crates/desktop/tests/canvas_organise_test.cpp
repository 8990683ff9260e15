// Organise mode without a window: the page selection rules, the grid's
// layout and tile geometry, the gap a pointer points at, the edits drops and
// the toolbar make, the grid's keys, the tile scale, page commands, and the
// page clipboard between documents checked against qpdf building the same
// file.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>

#include "quarn_desktop/workflows/page_clipboard/page_clipboard.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "app_harness.hpp"
#include "quarn_desktop/canvas/organise.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/dialogs/page_ops.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "page_tools_support.hpp"
#include "quarn_testkit/corpus.hpp"
#include "weft_ui/shell.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
namespace qd = quarn_desktop;
namespace canvas = quarn_desktop::canvas;
namespace org = quarn_desktop::canvas::organize;
namespace edit = quarn_engine::edit;
using canvas::DocView;
using canvas::PageCommand;

namespace {

DocView view_of(std::size_t pages, std::size_t current = 0) {
  DocView v;
  v.page_count = pages;
  v.current_page = current;
  return v;
}

tk::Modifiers shift() { return {.shift = true}; }
tk::Modifiers ctrl() { return {.ctrl = true, .command = true}; }

std::set<std::size_t> S(std::initializer_list<std::size_t> l) { return l; }

std::string toast(const QuarnApp& app) { return app.docs.notices.toast ? app.docs.notices.toast->text : ""; }

qd::DocId open_tab(QuarnApp& app, const std::filesystem::path& path) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(path));
  auto doc = qd::open::try_open(app.docs, path.filename().string(), path.string(), bytes, true);
  EXPECT_TRUE(doc.has_value()) << (doc ? "" : doc.error());
  return doc.value_or(qd::DocId{});
}

std::optional<std::filesystem::path> corpus(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path;
  return std::nullopt;
}

using page_tools_support::page_texts;
using page_tools_support::run_tool;

}  // namespace

// ---- Page selection ----

TEST(CanvasOrganiseSelection, ClicksFollowTheShiftAndCtrlRules) {
  // Without an anchor Shift measures from the current page, every time.
  DocView v = view_of(10, 2);
  v.click_page(5, shift(), false);
  EXPECT_EQ(v.selected_pages, S({2, 3, 4, 5}));
  v.click_page(0, shift(), false);
  EXPECT_EQ(v.selected_pages, S({0, 1, 2}));
  EXPECT_FALSE(v.selection_anchor);

  // A plain click sets the anchor that later Shift-clicks measure from.
  v = view_of(10);
  v.click_page(3, {}, false);
  v.click_page(7, shift(), false);
  EXPECT_EQ(v.selected_pages, S({3, 4, 5, 6, 7}));
  v.click_page(1, shift(), false);
  EXPECT_EQ(v.selected_pages, S({1, 2, 3}));
  // Shift+Ctrl acts as Shift and keeps the anchor.
  tk::Modifiers both = ctrl();
  both.shift = true;
  v.click_page(5, both, false);
  EXPECT_EQ(v.selected_pages, S({3, 4, 5}));
  EXPECT_EQ(v.selection_anchor, 3u);
  EXPECT_EQ(v.current_page, 0u);  // a click never moves the current page

  // Ctrl toggles; emptying the set leaves the anchor on the page.
  v = view_of(10);
  v.click_page(2, {}, false);
  v.click_page(2, ctrl(), false);
  EXPECT_TRUE(v.selected_pages.empty());
  EXPECT_EQ(v.selection_anchor, 2u);

  // The panel's seeding keeps the current page on a Ctrl-click.
  v = view_of(12, 4);
  v.click_page(9, ctrl(), true);
  EXPECT_EQ(v.selected_pages, S({4, 9}));
  v = view_of(12, 4);
  v.click_page(4, ctrl(), true);
  EXPECT_EQ(v.selected_pages, S({4}));
  v.click_page(4, ctrl(), true);
  EXPECT_TRUE(v.selected_pages.empty());

  // An anchor past the end (pages deleted since) reaches the last page
  // only, and stays where it was.
  v = view_of(4, 1);
  v.selection_anchor = 9;
  v.click_page(1, shift(), false);
  EXPECT_EQ(v.selected_pages, S({1, 2, 3}));
  EXPECT_EQ(v.selection_anchor, 9u);

  // Past the page count nothing changes, not even the anchor.
  v = view_of(3);
  v.click_page(3, {}, false);
  EXPECT_TRUE(v.selected_pages.empty());
  EXPECT_FALSE(v.selection_anchor);
}

TEST(CanvasOrganiseSelection, SelectTargetOpenAndSelectAll) {
  DocView v = view_of(10, 6);
  const std::vector<std::size_t> named{7, 2, 2, 99};
  v.select_pages(named);
  EXPECT_EQ(v.selected_pages, S({2, 7}));
  EXPECT_EQ(v.current_page, 2u);
  ASSERT_TRUE(v.scroll_to) << "the view shows the page it makes current";
  EXPECT_EQ(v.scroll_to->page, 2u);
  v.scroll_to.reset();
  const std::vector<std::size_t> outside{99};
  v.select_pages(outside);
  EXPECT_TRUE(v.selected_pages.empty());
  EXPECT_EQ(v.current_page, 2u);
  EXPECT_FALSE(v.scroll_to);

  v = view_of(3, 0);
  EXPECT_EQ(v.target_pages(), std::vector<std::size_t>{0});
  v.selected_pages = {2, 1};
  EXPECT_EQ(v.target_pages(), (std::vector<std::size_t>{1, 2}));

  // Opening keeps a selection holding the current page, else clears it.
  v = view_of(10, 2);
  v.selected_pages = {1, 2};
  v.open_organize();
  EXPECT_TRUE(v.organize);
  EXPECT_EQ(v.selected_pages, S({1, 2}));
  EXPECT_EQ(v.grid_scroll_to, 2u);
  v = view_of(10, 5);
  v.selected_pages = {1, 2};
  v.open_organize();
  EXPECT_TRUE(v.selected_pages.empty());
  EXPECT_EQ(v.selection_anchor, 5u);

  v = view_of(3, 1);
  EXPECT_TRUE(v.select_all_pages());
  EXPECT_EQ(v.selected_pages, S({0, 1, 2}));
  EXPECT_EQ(v.selection_anchor, 1u);
  v = view_of(0);
  EXPECT_FALSE(v.select_all_pages());
  EXPECT_FALSE(v.selection_anchor);

  // Select All in organise mode selects the pages, not text, as
  // select_all_pages does.
  v = view_of(4, 2);
  v.organize = true;
  v.selection.all_pages_selected = false;
  EXPECT_TRUE(canvas::selection::select_all(v));
  EXPECT_EQ(v.selected_pages, S({0, 1, 2, 3}));
  EXPECT_EQ(v.selection_anchor, 2u);
  EXPECT_FALSE(v.selection.all_pages_selected);
}

// ---- Layout and geometry ----

TEST(CanvasOrganiseGrid, LayoutRowsAndTileGeometry) {
  EXPECT_EQ(org::cell_size(1.0f), (tk::Vec2{190, 282}));
  auto g = org::grid_layout(11, 1000, 1.0f);
  EXPECT_EQ(g.columns, 5u);
  EXPECT_EQ(g.rows, 3u);
  EXPECT_FLOAT_EQ(g.margin, 25.0f);
  EXPECT_EQ(org::grid_layout(11, 200, 1.0f).columns, 1u);
  EXPECT_EQ(g.cell_of({0, 0}, 7).min, (tk::Vec2{25 + 2 * 190, 282}));
  // Visible rows and one more each side, within the grid.
  EXPECT_EQ(g.drawn_rows(0, 300), (std::pair<std::size_t, std::size_t>{0, 2}));
  EXPECT_EQ(g.drawn_rows(0, 303), (std::pair<std::size_t, std::size_t>{0, 3}));
  auto tall = org::grid_layout(100, 1000, 1.0f);
  EXPECT_EQ(tall.drawn_rows(20 + 282 * 5 + 10, 20 + 282 * 7), (std::pair<std::size_t, std::size_t>{4, 8}));

  const tk::Rect cell = tk::Rect::from_min_size({0, 0}, {190, 282});
  // Landscape fills the image box's width.
  const tk::Rect wide = org::image_rect(cell, 842, 595);
  EXPECT_NEAR(wide.width(), 158, 0.01);
  EXPECT_NEAR(wide.height(), 111.6, 0.1);
  // A4 portrait reaches the check box's clearance and is fitted again.
  const tk::Rect a4 = org::image_rect(cell, 595, 842);
  EXPECT_NEAR(a4.width(), 130, 0.01);
  EXPECT_NEAR(a4.height(), 184, 0.1);
}

TEST(CanvasOrganiseGrid, DropGapPicksTheNearestSlotAndSideByX) {
  using Slots = std::vector<org::TileSlot>;
  const auto r = [](float x0, float y0, float x1, float y1) { return tk::Rect::from_min_max({x0, y0}, {x1, y1}); };
  const Slots one{{4, r(0, 0, 100, 100)}};
  EXPECT_EQ(org::drop_gap(one, {49, 50}), 4u);
  EXPECT_EQ(org::drop_gap(one, {50, 50}), 5u);
  EXPECT_EQ(org::drop_gap(Slots{}, {50, 50}), std::nullopt);
  // Overlapping tiles under the pointer: the earlier slot wins.
  const Slots overlap{{0, r(0, 0, 100, 100)}, {1, r(50, 0, 150, 100)}};
  EXPECT_EQ(org::drop_gap(overlap, {75, 50}), 1u);  // inside both: the first, right of its centre
  // Between rows the nearer row wins; equal distances keep the first.
  const Slots rows{{0, r(0, 0, 100, 100)}, {3, r(0, 120, 100, 220)}};
  EXPECT_EQ(org::drop_gap(rows, {10, 115}), 3u);
  EXPECT_EQ(org::drop_gap(rows, {10, 110}), 0u);
  // An inverted rectangle is never chosen while a valid one exists.
  const Slots bad{{0, r(100, 0, 0, 100)}, {7, r(500, 500, 600, 600)}};
  EXPECT_EQ(org::drop_gap(bad, {50, 50}), 7u);
}

TEST(CanvasOrganiseGrid, TheCopyKeyIsCtrlOrAltOnMacOs) {
  using M = weft_ui::tk::Modifiers;
  struct Case {
    M held;
    bool macos;
    bool copies;
  };
  const Case cases[] = {
      {{.ctrl = true}, false, true},
      {{.command = true}, false, false},
      {{.alt = true}, false, false},
      {{.mac_cmd = true}, false, false},
      {{.alt = true}, true, true},
      {{.ctrl = true}, true, false},
      {{.mac_cmd = true, .command = true}, true, false},
      {{}, false, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(org::copy_key(c.held, c.macos), c.copies)
        << c.held.alt << c.held.ctrl << c.held.mac_cmd << c.held.command << " macos " << c.macos;
}

TEST(CanvasOrganiseGrid, DropsAndToolbarMovesMakeTheirEdits) {
  struct Case {
    std::vector<std::size_t> dragged;
    std::size_t gap;
    bool copy;
    std::optional<std::size_t> destination;  // none: nothing queued
    std::vector<std::size_t> selection;
  };
  const Case cases[] = {
      {{2}, 6, false, 5, {5}},
      {{1, 2, 3}, 2, false, std::nullopt, {}},
      {{1, 2, 3}, 4, false, std::nullopt, {}},
      {{1, 2, 3}, 0, false, 0, {0, 1, 2}},
      {{1, 4}, 3, false, 2, {2, 3}},
      {{1, 4}, 3, true, 3, {3, 4}},
      {{0}, 3, false, 2, {2}},
  };
  for (const Case& c : cases) {
    auto drop = org::drop_pages(c.dragged, c.gap, c.copy);
    ASSERT_EQ(drop.has_value(), c.destination.has_value()) << c.gap;
    if (!drop) continue;
    EXPECT_EQ(drop->selection, c.selection);
    if (c.copy) {
      const auto* d = std::get_if<edit::DuplicatePages>(&drop->edit.value);
      ASSERT_TRUE(d);
      EXPECT_EQ(d->index, c.destination);
      EXPECT_EQ(drop->edit.key(), "Duplicate pages");
    } else {
      const auto* m = std::get_if<edit::MovePages>(&drop->edit.value);
      ASSERT_TRUE(m);
      EXPECT_EQ(m->pages, c.dragged);
      EXPECT_EQ(m->destination, *c.destination);
    }
  }

  const std::vector<std::size_t> pair{2, 5};
  auto earlier = org::move_block(pair, 10, false);
  ASSERT_TRUE(earlier);
  EXPECT_EQ(std::get<edit::MovePages>(earlier->value).destination, 1u);
  EXPECT_EQ(std::get<edit::MovePages>(org::move_block(pair, 10, true)->value).destination, 3u);
  const std::vector<std::size_t> only{0};
  EXPECT_FALSE(org::move_block(only, 1, false));
  EXPECT_FALSE(org::move_block(only, 1, true));
  const std::vector<std::size_t> last{3, 9};
  EXPECT_FALSE(org::move_block(last, 10, true));
}

TEST(CanvasOrganiseGrid, KeysQueueDeletesAndPageCommands) {
  auto input_with = [](std::vector<tk::Event> events) {
    tk::InputState input;
    input.events = std::move(events);
    return input;
  };
  auto key = [](tk::Key k) { return tk::Event(tk::event::Key{k, true, false, {}}); };

  DocView v = view_of(3);
  v.selected_pages = {0, 1, 2};
  auto input = input_with({key(tk::Key::Delete)});
  org::grid_keys(v, input, true);
  EXPECT_FALSE(v.requests.pending_edit);  // every page: refused, silently
  v.selected_pages = {0, 2};
  input = input_with({key(tk::Key::Backspace)});
  org::grid_keys(v, input, true);
  ASSERT_TRUE(v.requests.pending_edit);
  EXPECT_EQ(std::get<edit::DeletePages>(v.requests.pending_edit->value).pages, (std::vector<std::size_t>{0, 2}));
  EXPECT_EQ(input.count_presses(tk::Key::Backspace), 0);  // consumed
  // Both keys in one frame delete once: Delete is taken, Backspace is left
  // for others.
  v.requests.pending_edit.reset();
  input = input_with({key(tk::Key::Delete), key(tk::Key::Backspace)});
  org::grid_keys(v, input, true);
  EXPECT_TRUE(v.requests.pending_edit);
  EXPECT_EQ(input.count_presses(tk::Key::Delete), 0);
  EXPECT_EQ(input.count_presses(tk::Key::Backspace), 1);

  // Cut with nothing selected cuts the current page; paste wins over copy.
  v = view_of(3, 1);
  input = input_with({tk::event::Cut{}});
  org::grid_keys(v, input, true);
  EXPECT_EQ(v.page_command, PageCommand::copy_pages(true));
  input = input_with({tk::event::Copy{}, tk::event::Paste{}});
  org::grid_keys(v, input, true);
  EXPECT_EQ(v.page_command, PageCommand::of(PageCommand::Kind::PastePages));
  // With no text on the system clipboard the shell makes no paste: Ctrl+V
  // still pastes the copied pages.
  v = view_of(3, 1);
  input = input_with({tk::event::Key{tk::Key::V, true, false, tk::Modifiers::CTRL()}});
  org::grid_keys(v, input, true);
  EXPECT_EQ(v.page_command, PageCommand::of(PageCommand::Kind::PastePages));
  EXPECT_EQ(input.count_presses(tk::Key::V), 0);

  // Ctrl+A is the view's select-all shortcut: the grid leaves it alone.
  v.selected_pages = {1};
  input = input_with({tk::event::Key{tk::Key::A, true, false, ctrl()}});
  org::grid_keys(v, input, true);
  EXPECT_EQ(v.selected_pages, S({1}));
  EXPECT_EQ(input.count_presses(tk::Key::A), 1);

  // Escape clears the selection; a read-only document takes no other keys.
  v.selected_pages = {1};
  input = input_with({key(tk::Key::Escape)});
  org::grid_keys(v, input, true);
  EXPECT_TRUE(v.selected_pages.empty());
  v.selected_pages = {0};
  input = input_with({key(tk::Key::Delete)});
  org::grid_keys(v, input, false);
  EXPECT_FALSE(v.requests.pending_edit.has_value() &&
               std::holds_alternative<edit::DeletePages>(v.requests.pending_edit->value));
}

TEST(CanvasOrganiseGrid, StatusScaleAndZoomRequests) {
  DocView v = view_of(1);
  EXPECT_EQ(org::status_text(v), "Page 1 of 1");
  v = view_of(10);
  v.selected_pages = {4};
  EXPECT_EQ(org::status_text(v), "1 page selected");
  v.selected_pages = {4, 5};
  EXPECT_EQ(org::status_text(v), "2 pages selected");
  EXPECT_EQ(org::percent_text(1.0f), "100%");
  EXPECT_EQ(org::percent_text(1.25f), "125%");
  EXPECT_EQ(org::percent_text(0.8f), "80%");

  v.grid_zoom = 1.0f;
  v.grid_zoom_request = 10.0f;
  EXPECT_EQ(org::next_grid_zoom(v, 1.0f, true), 3.0f);
  EXPECT_FALSE(v.grid_zoom_request);
  v.grid_zoom_request = std::numeric_limits<float>::quiet_NaN();
  EXPECT_FALSE(org::next_grid_zoom(v, 1.0f, true));
  // A gesture over the grid wins and drops the request.
  v.grid_zoom = 3.0f;
  v.grid_zoom_request = 0.5f;
  EXPECT_EQ(org::next_grid_zoom(v, 1.1f, true), 3.0f);
  EXPECT_FALSE(v.grid_zoom_request);
}

// ---- The grid's frame, headless ----

// A document of `pages` blank pages shown in organise mode in headless
// frames of the application.
class CanvasOrganiseFrame : public ::testing::Test {
 protected:
  void open(int pages) {
    app_ = started(dir_);
    doc_ = qd::open::try_open(app_->docs, "a.pdf", std::nullopt,
                              std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(pages)), true)
               .value();
    frames_.run(*app_);
    tab_ = *app_->docs.tab_of(doc_);
    ASSERT_TRUE(app_->execute("page.organize"));
    frames_.run(*app_);
    frames_.run(*app_);
    ASSERT_TRUE(tile(0));
  }
  void TearDown() override {
    if (app_) app_->shutdown();
  }
  DocView& view() { return app_->view_state.views[tab_]; }
  std::string label(std::size_t p) { return app_->docs.session.get(doc_)->info().pages[p].label; }
  const tk::AccessNode* node(tk::Role role, std::string_view name) const {
    for (const auto& n : frames_.ctx.access().nodes())
      if (n.role == role && n.label == name) return &n;
    return nullptr;
  }
  std::optional<tk::Rect> tile(std::size_t p) {
    const auto* n = node(tk::Role::ListBoxOption, "Page " + label(p));
    return n ? std::optional(n->bounds) : std::nullopt;
  }
  void move(tk::Vec2 at) {
    frames_.pending.push_back(tk::event::PointerMoved{at});
    frames_.run(*app_);
  }
  // A press and its release in the next frame; the edit or page command
  // the release asked for is carried out once that frame has drawn.
  void click(tk::Vec2 at, tk::PointerButton button = tk::PointerButton::Primary) {
    frames_.pending.push_back(tk::event::PointerMoved{at});
    frames_.pending.push_back(tk::event::PointerButton{at, button, true, {}});
    frames_.run(*app_);
    frames_.pending.push_back(tk::event::PointerButton{at, button, false, {}});
    frames_.run(*app_);
  }
  // A file the window shell reports dropped during the next frame, where
  // the pointer is.
  void drop_in_frame(const std::filesystem::path& file) {
    auto& input = frames_.ctx.memory().get_or_insert<weft_ui::shell::FrameInput>(
        tk::Id::from("weft-shell").with("frame-input"));
    input.dropped_files = {file.string()};
    frames_.run(*app_);
    input.dropped_files.clear();
  }
  bool tooltip_shows(std::string_view text) {
    for (int i = 0; i < 120; ++i) {
      frames_.run(*app_);
      if (node(tk::Role::Tooltip, text)) return true;
    }
    return false;
  }

  TempDir dir_;
  std::unique_ptr<QuarnApp> app_;
  Frames frames_;
  qd::DocId doc_;
  std::size_t tab_ = 0;
};

TEST_F(CanvasOrganiseFrame, TileCheckBoxButtonsAndDoubleClick) {
  open(12);
  // The check box toggles its page alone and makes it current.
  view().selected_pages = {3};
  frames_.run(*app_);
  const tk::Vec2 box = org::check_rect(*tile(5)).center();
  click(box);
  EXPECT_EQ(view().selected_pages, S({3, 5}));
  EXPECT_EQ(view().current_page, 5u);
  EXPECT_EQ(view().selection_anchor, 5u);
  click(box);
  EXPECT_EQ(view().selected_pages, S({3}));

  // A tile's buttons act on their own page, whatever is selected.
  move(tile(7)->center());
  const auto* cw = node(tk::Role::Button, "Rotate page " + label(7) + " clockwise");
  ASSERT_TRUE(cw);
  click(cw->bounds.center());
  // Applied in the frame that drew the button.
  EXPECT_FALSE(view().requests.pending_edit);
  EXPECT_EQ(app_->docs.session.get(doc_)->undo_label(), "Rotate page");
  for (std::size_t p = 0; p < 12; ++p)
    EXPECT_EQ(app_->docs.session.get(doc_)->info().pages[p].rotation, p == 7 ? 90 : 0) << p;

  // Two clicks far apart in time are two clicks; a quick pair opens the page.
  const tk::Vec2 at = tile(2)->center();
  click(at);
  frames_.time += 2.0;
  click(at);
  EXPECT_TRUE(view().organize);
  EXPECT_EQ(view().selected_pages, S({2}));
  click(at);
  EXPECT_FALSE(view().organize);
  EXPECT_EQ(view().current_page, 2u);
}

TEST_F(CanvasOrganiseFrame, ContextMenuTakesTheRightClickedPage) {
  open(12);
  view().selected_pages = {2, 3};
  view().current_page = 3;
  frames_.run(*app_);
  // On an unselected tile it alone is selected and current while the menu shows.
  click(tile(6)->center(), tk::PointerButton::Secondary);
  frames_.run(*app_);
  EXPECT_EQ(view().selected_pages, S({6}));
  EXPECT_EQ(view().current_page, 6u);
  for (const char* entry : {"Extract pages", "Split document…", "Replace pages…", "Cut", "Copy", "Paste after"}) {
    const auto* n = node(tk::Role::MenuItem, entry);
    ASSERT_TRUE(n) << entry;
    EXPECT_TRUE(n->enabled) << entry;
  }
  click(node(tk::Role::MenuItem, "Copy")->bounds.center());
  EXPECT_FALSE(view().page_command) << "carried out in the frame that chose it";
  EXPECT_EQ(toast(*app_), "Copied 1 page");
  frames_.run(*app_);
  EXPECT_FALSE(node(tk::Role::MenuItem, "Copy"));  // choosing closed the menu
  EXPECT_EQ(toast(*app_), "Copied 1 page");

  // On a selected tile the selection and the current page stay.
  view().selected_pages = {2, 3};
  view().current_page = 3;
  click(tile(2)->center(), tk::PointerButton::Secondary);
  frames_.run(*app_);
  EXPECT_EQ(view().selected_pages, S({2, 3}));
  EXPECT_EQ(view().current_page, 3u);
  ASSERT_TRUE(node(tk::Role::MenuItem, "Cut"));
  click(node(tk::Role::MenuItem, "Cut")->bounds.center());
  EXPECT_FALSE(view().page_command);
  EXPECT_EQ(toast(*app_), "Cut 2 pages");
  frames_.run(*app_);
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 10u);
}

TEST_F(CanvasOrganiseFrame, ADragEndsWhenTheDocumentChangesUnderIt) {
  open(12);
  // A drag on an unselected tile drags its page alone.
  view().selected_pages = {7, 8};
  frames_.run(*app_);
  const tk::Vec2 from = tile(1)->center();
  const tk::Vec2 to = tile(4)->center();
  frames_.pending.push_back(tk::event::PointerMoved{from});
  frames_.pending.push_back(tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}});
  frames_.run(*app_);
  for (int i = 1; i <= 6; ++i) move(from + (to - from) * (static_cast<float>(i) / 6.0f));
  ASSERT_EQ(view().dragged_pages, std::vector<std::size_t>{1});
  EXPECT_EQ(view().selected_pages, S({1}));
  EXPECT_EQ(view().selection_anchor, 1u);
  // An edit lands while the button is held: the dragged indices are stale.
  view().requests.queue_edit(edit::DeletePages{{0}});
  frames_.run(*app_);
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 11u);
  EXPECT_FALSE(view().dragged_pages);
  frames_.pending.push_back(tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}});
  frames_.run(*app_);
  EXPECT_FALSE(view().requests.pending_edit);
}

// Tiles larger than the standard thumbnails get grid-size images, made
// again at the new size once the scale outgrows them.
TEST_F(CanvasOrganiseFrame, GridImagesFollowTheTileScale) {
  open(2);
  const auto& page = app_->docs.session.get(doc_)->info().pages[0];
  auto wanted = [&] { return org::image_rect(*tile(0), page.size[0], page.size[1]).width(); };
  auto grid_width = [&]() -> float {
    auto it = view().cache.grid_thumbnails.find(0);
    return it == view().cache.grid_thumbnails.end() ? 0.0f : static_cast<float>(it->second.width);
  };
  app_->prefs.organize_zoom = 2.0f;
  ASSERT_TRUE(frames_until(frames_, *app_, [&] { return grid_width() >= 0.9f * wanted(); }));
  const float before = grid_width();
  EXPECT_LE(before, 1.6f * wanted());
  app_->prefs.organize_zoom = 3.0f;
  frames_.run(*app_);
  ASSERT_GT(0.9f * wanted(), before);  // the old image is too small now
  EXPECT_TRUE(frames_until(frames_, *app_, [&] { return grid_width() >= 0.9f * wanted(); }))
      << "grid image " << grid_width() << " px for a tile image of " << wanted();
  // Back below the standard thumbnail's size the grid images go.
  app_->prefs.organize_zoom = 0.5f;
  EXPECT_TRUE(frames_until(frames_, *app_, [&] { return view().cache.grid_thumbnails.empty(); }));
}

TEST_F(CanvasOrganiseFrame, FilesDroppedOnTheGridGoIntoTheGapUnderThePointer) {
  open(4);
  quarn_testkit::PdfBuilder b;
  b.add_page("", 300, 200);
  b.add_page("", 300, 200);
  const std::vector<std::uint8_t> bytes = b.build();
  const auto file = dir_.write("two.pdf", bytes);
  // Right half of the second tile: the gap after page 1.
  const tk::Rect at = *tile(1);
  move({at.center().x + at.width() / 4.0f, at.center().y});
  EXPECT_EQ(view().file_drop_gap, 2u);
  app_->files_dropped({file.string()});
  ASSERT_TRUE(frames_until(frames_, *app_, [&] { return app_->docs.session.get(doc_)->info().pages.size() == 6; }));
  EXPECT_EQ(app_->docs.tabs.size(), 1u);  // inserted, not opened beside
  const auto& pages = app_->docs.session.get(doc_)->info().pages;
  std::vector<float> widths;
  for (const auto& p : pages) widths.push_back(p.size[0]);
  EXPECT_EQ(widths, (std::vector<float>{612, 612, 300, 300, 612, 612}));
}

// The same for the page thumbnails of the side pane, outside the grid;
// once the pane is closed, a dropped file opens as a document instead.
TEST_F(CanvasOrganiseFrame, FilesDroppedOnThePageThumbnailsGoIntoTheGapUnderThePointer) {
  open(4);
  ASSERT_TRUE(app_->execute("page.organize"));  // back to the page view
  app_->tools.right_panel = quarn_desktop::state::RightPanel::Pages;
  frames_.run(*app_);
  frames_.run(*app_);
  ASSERT_TRUE(view().thumbs_rect);
  quarn_testkit::PdfBuilder b;
  b.add_page("", 300, 200);
  const auto file = dir_.write("one.pdf", b.build());
  const tk::Rect list = *view().thumbs_rect;
  move({list.center().x, list.min.y + 4.0f});
  ASSERT_TRUE(view().file_drop_gap);
  const std::size_t gap = *view().file_drop_gap;
  ASSERT_LE(gap, 4u);
  drop_in_frame(file);
  ASSERT_TRUE(frames_until(frames_, *app_, [&] { return app_->docs.session.get(doc_)->info().pages.size() == 5; }));
  EXPECT_EQ(app_->docs.tabs.size(), 1u);  // inserted, not opened beside
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages[gap].size[0], 300.0f);

  app_->tools.right_panel.reset();
  frames_.run(*app_);
  frames_.run(*app_);
  EXPECT_FALSE(view().thumbs_rect);
  drop_in_frame(file);
  ASSERT_TRUE(frames_until(frames_, *app_, [&] { return app_->docs.tabs.size() == 2; }));
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 5u);
}

// Pages dragged in the side pane's thumbnails take the current page with
// them, or move it by the pages taken from before it; the page view goes
// there and keeps it current once the move is applied.
TEST_F(CanvasOrganiseFrame, AThumbnailDropMovesTheCurrentPage) {
  struct Case {
    std::size_t current, dragged, onto;  // dropped just below the centre of `onto`
    std::size_t now;
  };
  for (const Case c : {Case{1, 1, 3, 3}, Case{3, 1, 4, 2}}) {
    SCOPED_TRACE(testing::Message() << "page " << c.dragged << " of current " << c.current);
    if (app_) app_->shutdown();
    open(6);
    ASSERT_TRUE(app_->execute("page.organize"));  // back to the page view
    app_->tools.right_panel = quarn_desktop::state::RightPanel::Pages;
    view().thumbnail_zoom = 0.5f;  // all six cells in the window
    view().go_to_page(c.current);
    for (int i = 0; i < 4; ++i) frames_.run(*app_);
    ASSERT_EQ(view().current_page, c.current);
    ASSERT_TRUE(tile(c.dragged) && tile(c.onto));
    ASSERT_TRUE(view().thumbs_rect && view().thumbs_rect->contains(tile(c.onto)->max));
    const tk::Vec2 from = tile(c.dragged)->center();
    const tk::Vec2 to{from.x, tile(c.onto)->center().y + 5};
    frames_.pending.push_back(tk::event::PointerMoved{from});
    frames_.pending.push_back(tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}});
    frames_.run(*app_);
    for (int step = 1; step <= 6; ++step) move({from.x, from.y + (to.y - from.y) * step / 6.0f});
    ASSERT_TRUE(view().dragged_pages);
    frames_.pending.push_back(tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}});
    frames_.run(*app_);
    EXPECT_FALSE(view().requests.pending_edit);  // applied in the frame of the release
    for (int i = 0; i < 6; ++i) frames_.run(*app_);
    EXPECT_TRUE(app_->docs.session.get(doc_)->undo_label());
    EXPECT_EQ(view().current_page, c.now);
  }
}

TEST_F(CanvasOrganiseFrame, OpeningCentresTheCurrentPage) {
  open(100);
  ASSERT_TRUE(app_->execute("page.organize"));  // closes the grid
  view().current_page = 40;
  ASSERT_TRUE(app_->execute("page.organize"));
  frames_.run(*app_);
  frames_.run(*app_);
  ASSERT_TRUE(tile(40));
  EXPECT_FALSE(tile(0));  // far above, not drawn
  // The view's area is the grid's, under the toolbar's row, and the
  // current page sits in its middle.
  const tk::Rect area = view().viewport;
  const auto* larger = node(tk::Role::Button, "Larger pages");
  ASSERT_TRUE(larger);
  EXPECT_LE(larger->bounds.max.y, area.min.y);
  EXPECT_NEAR(tile(40)->center().y, (area.min.y + area.max.y) / 2.0f, 1.0f);
}

TEST_F(CanvasOrganiseFrame, CtrlWheelZoomKeepsTheTileUnderThePointerInPlace) {
  open(60);
  view().grid_scroll_to = 20;
  frames_.run(*app_);
  frames_.run(*app_);
  ASSERT_TRUE(tile(22));
  const tk::Rect before = *tile(22);
  const tk::Vec2 at = before.center();
  move(at);
  auto wheel = [&](float notches) {
    frames_.pending.push_back(
        tk::event::Wheel{{0.0f, notches}, tk::Modifiers{.ctrl = true, .command = true}, tk::WheelUnit::Line});
    frames_.run(*app_);
    frames_.run(*app_);
  };
  wheel(1.0f);
  EXPECT_NEAR(view().grid_zoom, 1.1f, 1e-4);
  ASSERT_TRUE(tile(22));
  EXPECT_NEAR(tile(22)->min.y, before.min.y, 0.5f);
  EXPECT_GT(tile(22)->width(), before.width());

  // A pinch, as the motion settings' zoom reader hands it over for one
  // pass, scales the tiles by its factor and keeps the tile in place too.
  app_->prefs.animation_effects = qd::prefs::AnimationEffects::On;
  frames_.ctx.memory().insert(qd::input::wheel_zoom_id(),
                              std::pair<std::uint64_t, float>{frames_.ctx.pass() + 1, 1.5f});
  frames_.run(*app_);
  frames_.run(*app_);
  EXPECT_NEAR(view().grid_zoom, 1.65f, 1e-4);
  ASSERT_TRUE(tile(22));
  EXPECT_NEAR(tile(22)->min.y, before.min.y, 0.5f);

  // At the largest scale zooming in changes nothing and anchors nothing.
  app_->prefs.organize_zoom = 3.0f;
  frames_.run(*app_);
  wheel(1.0f);
  EXPECT_FLOAT_EQ(view().grid_zoom, 3.0f);
  EXPECT_FALSE(view().grid_zoom_anchor);
}

TEST_F(CanvasOrganiseFrame, KeysInTheGrid) {
  open(3);
  // Escape clears the selection and leaves the grid open.
  view().selected_pages = {1};
  frames_.key(tk::Key::Escape, {});
  frames_.run(*app_);
  EXPECT_TRUE(view().selected_pages.empty());
  EXPECT_TRUE(view().organize);
  // Delete with every page selected does nothing; with two of three it
  // deletes those two.
  view().selected_pages = {0, 1, 2};
  frames_.key(tk::Key::Delete, {});
  frames_.run(*app_);
  frames_.run(*app_);
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 3u);
  view().selected_pages = {0, 2};
  frames_.key(tk::Key::Delete, {});
  frames_.run(*app_);
  frames_.run(*app_);
  EXPECT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 1u);
  EXPECT_EQ(toast(*app_), "");

  // Ctrl+C copies pages, even with page text selected from before.
  auto text = std::make_shared<quarn_render::text::PageText>();
  text->glyphs.push_back({});
  text->glyphs.back().text = "A";
  text->lines = {0};
  text->spaces = {false};
  view().cache.page_text[0] = text;
  view().selection.text_selection = canvas::selection::Selection::characters(0, 0, 0);
  frames_.pending.push_back(tk::event::Copy{});
  frames_.run(*app_);
  EXPECT_FALSE(frames_.last.copied_text);
  frames_.run(*app_);
  EXPECT_EQ(toast(*app_), "Copied 1 page");
  ASSERT_TRUE(app_->parts().page_clipboard().clip);
}

// Holding Ctrl at the release duplicates the dragged pages at the gap.
TEST_F(CanvasOrganiseFrame, ACtrlDropDuplicatesTheSelectedPages) {
  open(8);
  view().selected_pages = {1, 4};
  frames_.run(*app_);
  const tk::Vec2 from = tile(4)->center();
  const tk::Rect gap_tile = *tile(3);
  const tk::Vec2 to{gap_tile.min.x + gap_tile.width() / 4.0f, gap_tile.center().y};  // the gap before page 3
  frames_.pending.push_back(tk::event::PointerMoved{from});
  frames_.pending.push_back(tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}});
  frames_.run(*app_);
  for (int i = 1; i <= 6; ++i) move(from + (to - from) * (static_cast<float>(i) / 6.0f));
  ASSERT_EQ(view().dragged_pages, (std::vector<std::size_t>{1, 4}));
  const tk::Modifiers ctrl_held{.ctrl = true, .command = true};
  frames_.pending.push_back(tk::event::Key{tk::Key::ControlLeft, true, false, ctrl_held});
  frames_.run(*app_);
  frames_.pending.push_back(tk::event::PointerButton{to, tk::PointerButton::Primary, false, ctrl_held});
  frames_.run(*app_);
  // Applied in the frame of the release: copies of pages 2 and 5 before page 3.
  EXPECT_FALSE(view().requests.pending_edit);
  EXPECT_EQ(app_->docs.session.get(doc_)->undo_label(), "Duplicate pages");
  ASSERT_EQ(app_->docs.session.get(doc_)->info().pages.size(), 10u);
  EXPECT_EQ(view().selected_pages, S({3, 4}));
  EXPECT_FALSE(view().dragged_pages);
  frames_.pending.push_back(tk::event::Key{tk::Key::ControlLeft, false, false, {}});
  frames_.run(*app_);
}

// A document without its editable form: the grid shows and navigates, but
// nothing in it edits.
TEST_F(CanvasOrganiseFrame, AReadOnlyDocumentOffersOnlyWhatLeavesItAlone) {
  open(4);
  TestHook::editor(*app_->docs.session.get_mut(doc_)).reset();
  ASSERT_FALSE(app_->docs.session.get(doc_)->has_object_layer());
  view().selected_pages = {1};
  frames_.run(*app_);
  frames_.run(*app_);
  EXPECT_FALSE(node(tk::Role::Button, "Insert a file before page " + label(1)));
  EXPECT_FALSE(node(tk::Role::Button, "Move earlier")->enabled);
  EXPECT_FALSE(node(tk::Role::Button, "Move later")->enabled);
  EXPECT_TRUE(node(tk::Role::Button, "Larger pages")->enabled);
  EXPECT_TRUE(node(tk::Role::Button, "Close")->enabled);
  // The selected tile shows its buttons, switched off.
  const auto* cw = node(tk::Role::Button, "Rotate page " + label(1) + " clockwise");
  ASSERT_TRUE(cw);
  EXPECT_FALSE(cw->enabled);

  click(tile(1)->center(), tk::PointerButton::Secondary);
  frames_.run(*app_);
  for (const auto& [entry, on] : std::vector<std::pair<std::string, bool>>{{"Extract pages", true},
                                                                          {"Split document…", true},
                                                                          {"Replace pages…", false},
                                                                          {"Cut", false},
                                                                          {"Copy", true},
                                                                          {"Paste after", false}}) {
    const auto* n = node(tk::Role::MenuItem, entry);
    ASSERT_TRUE(n) << entry;
    EXPECT_EQ(n->enabled, on) << entry;
  }
  view().page_command.reset();
  click(node(tk::Role::MenuItem, "Cut")->bounds.center());
  EXPECT_FALSE(view().page_command);
}

TEST_F(CanvasOrganiseFrame, GapButtonsInsertBeforeTheirPageAndOnlyTheDrawnEndHasOne) {
  open(60);
  // The last page's row is far below: no end gap.
  EXPECT_FALSE(node(tk::Role::Button, "Insert a file at the end"));
  const auto* gap = node(tk::Role::Button, "Insert a file before page " + label(3));
  ASSERT_TRUE(gap);
  EXPECT_EQ(gap->bounds.width(), 22.0f);
  click(gap->bounds.center());
  // Carried out in the frame that drew the button: the file is asked for
  // with page 3 as the place.
  EXPECT_FALSE(view().page_command);
  EXPECT_EQ(view().pending_insert, std::optional<std::size_t>(3));
}

TEST_F(CanvasOrganiseFrame, ToolbarScalesAndExplainsADisabledSave) {
  open(3);
  const auto* larger = node(tk::Role::Button, "Larger pages");
  ASSERT_TRUE(larger);
  for (float want : {1.25f, 1.5625f, 1.953125f}) {
    click(node(tk::Role::Button, "Larger pages")->bounds.center());
    frames_.run(*app_);
    EXPECT_FLOAT_EQ(view().grid_zoom, want);
    EXPECT_FLOAT_EQ(app_->prefs.organize_zoom, want);
  }
  click(node(tk::Role::Button, "Reset page size")->bounds.center());
  frames_.run(*app_);
  EXPECT_FLOAT_EQ(view().grid_zoom, 1.0f);

  // Nothing changed yet: Save pages is off and says why.
  const auto* save = node(tk::Role::Button, "Save pages");
  ASSERT_TRUE(save);
  EXPECT_FALSE(save->enabled);
  frames_.pending.push_back(tk::event::PointerMoved{save->bounds.center()});
  EXPECT_TRUE(tooltip_shows("No changes to save"));

  // Close leaves the mode and keeps the selection.
  view().selected_pages = {1};
  click(node(tk::Role::Button, "Close")->bounds.center());
  EXPECT_FALSE(view().organize);
  EXPECT_EQ(view().selected_pages, S({1}));
}

// ---- The application: page commands and the clipboard ----

TEST(CanvasOrganiseApp, OrganiseCommandOpensTheGridAndPageCommandsRunOnce) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId doc = qd::open::try_open(app->docs, "a.pdf", std::nullopt,
                                           std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(3)),
                                           true)
                            .value();
  Frames frames;
  frames.run(*app);
  const std::size_t tab = *app->docs.tab_of(doc);
  app->view_state.views[tab].current_page = 2;
  EXPECT_TRUE(app->execute("page.organize"));
  EXPECT_TRUE(app->view_state.views[tab].organize);
  frames.run(*app);
  EXPECT_FALSE(app->view_state.views[tab].grid_scroll_to);  // taken by the grid's frame
  EXPECT_TRUE(app->view_state.views[tab].organize);
  EXPECT_TRUE(app->execute("page.organize"));
  EXPECT_FALSE(app->view_state.views[tab].organize);
  // The organise tool group opens the grid too; another group closes it.
  app->select_tool("organize");
  EXPECT_TRUE(app->view_state.views[tab].organize);
  app->select_tool("comment");
  EXPECT_FALSE(app->view_state.views[tab].organize);
  app->select_tool("organize");

  // A command whose flow is a dialog opens it, and is not retried.
  app->view_state.views[tab].page_command = PageCommand::of(PageCommand::Kind::ExtractPages);
  app->docs.notices.toast.reset();
  EXPECT_TRUE(app->process_pending_edits());
  ASSERT_TRUE(app->dialog_state.dialog);
  EXPECT_EQ(app->dialog_state.dialog->kind, quarn_desktop::state::DialogKind::Extract);
  EXPECT_FALSE(app->view_state.views[tab].page_command);
  app->dialog_state.dialog.reset();
  app->docs.notices.toast.reset();
  EXPECT_TRUE(app->process_pending_edits());
  EXPECT_EQ(toast(*app), "");
  // The grid's "Split document…" opens the Split dialog on the split by
  // bookmarks; the thumbnails' on the split before each selected page.
  const std::pair<PageCommand::Kind, quarn_desktop::files::SplitMode> splits[] = {
      {PageCommand::Kind::SplitDocument, quarn_desktop::files::SplitMode::Bookmarks},
      {PageCommand::Kind::SplitAtSelection, quarn_desktop::files::SplitMode::BeforeSelected},
  };
  for (const auto& [kind, mode] : splits) {
    app->view_state.views[tab].page_command = PageCommand::of(kind);
    EXPECT_TRUE(app->process_pending_edits());
    ASSERT_TRUE(app->dialog_state.dialog);
    EXPECT_EQ(app->dialog_state.dialog->kind, quarn_desktop::state::DialogKind::Split);
    EXPECT_EQ(app->parts().page_dialogs().split_settings.mode, mode);
    app->dialog_state.dialog.reset();
  }

  // Cutting every page is refused and keeps the clip empty.
  app->view_state.views[tab].select_all_pages();
  app->view_state.views[tab].page_command = PageCommand::copy_pages(true);
  app->process_pending_edits();
  EXPECT_EQ(toast(*app), "A document needs at least one page: copy instead");
  EXPECT_FALSE(app->parts().page_clipboard().clip);
  app->view_state.views[tab].selected_pages.clear();
  app->view_state.views[tab].current_page = 0;
  app->view_state.views[tab].page_command = PageCommand::of(PageCommand::Kind::PastePages);
  app->process_pending_edits();
  EXPECT_EQ(toast(*app), "Copy or cut pages first");

  // Copy with nothing selected takes the current page; pasting twice
  // inserts twice, each after the pages the one before selected.
  app->view_state.views[tab].page_command = PageCommand::copy_pages(false);
  app->process_pending_edits();
  EXPECT_EQ(toast(*app), "Copied 1 page");
  app->parts().page_clipboard().paste_pages();
  EXPECT_EQ(app->view_state.views[tab].selected_pages, S({1}));
  app->parts().page_clipboard().paste_pages();
  EXPECT_EQ(app->view_state.views[tab].selected_pages, S({2}));
  EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), 5u);
  // Cut then paste into the same document brings the pages back.
  app->view_state.views[tab].selected_pages = {3, 4};
  app->parts().page_clipboard().copy_pages(true);
  EXPECT_EQ(toast(*app), "Cut 2 pages");
  EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), 3u);
  app->view_state.views[tab].selected_pages = {0};
  app->parts().page_clipboard().paste_pages();
  EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), 5u);
  EXPECT_EQ(app->view_state.views[tab].selected_pages, S({1, 2}));
  app->shutdown();
}

TEST(CanvasOrganiseApp, DeletingEveryPageIsRefusedWithTheEnginesSentence) {
  const auto one = corpus("001-");
  const auto four = corpus("004-");
  if (!one || !four) GTEST_SKIP() << "corpus files 001 and 004 not present";
  TempDir dir;
  auto app = started(dir);
  for (const auto& [file, label] : {std::pair{*one, "Delete page failed: "}, std::pair{*four, "Delete pages failed: "}}) {
    const qd::DocId doc = open_tab(*app, file);
    const std::size_t tab = *app->docs.tab_of(doc);
    app->docs.active = tab;
    const std::size_t n = app->docs.session.get(doc)->info().pages.size();
    std::vector<std::size_t> all(n);
    for (std::size_t i = 0; i < n; ++i) all[i] = i;
    app->view_state.views[tab].requests.queue_edit(edit::DeletePages{all});
    EXPECT_FALSE(app->process_pending_edits());
    const std::string said = toast(*app);
    ASSERT_TRUE(said.starts_with(label)) << said;
    EXPECT_GT(said.size(), std::string(label).size());  // the engine's sentence follows
    EXPECT_EQ(app->docs.session.get(doc)->info().pages.size(), n);
  }
  app->shutdown();
}

TEST(CanvasOrganiseApp, PagesCopiedBetweenTabsMatchQpdfBuildingTheSameFile) {
  const auto one = corpus("001-");
  const auto four = corpus("004-");
  if (!one || !four) GTEST_SKIP() << "corpus files 001 and 004 not present";
  TempDir dir;
  const auto expected_file = dir.path() / "qpdf.pdf";
  if (!run_tool({"qpdf", "--empty", "--pages", one->string(), "1", four->string(), "2-3", "--", expected_file.string()}))
    GTEST_SKIP() << "qpdf is not installed";
  auto app = started(dir);
  const qd::DocId source = open_tab(*app, *four);
  const qd::DocId target = open_tab(*app, *one);
  const std::size_t from = *app->docs.tab_of(source);
  const std::size_t to = *app->docs.tab_of(target);

  app->docs.active = from;
  app->view_state.views[from].selected_pages = {1, 2};
  app->view_state.views[from].page_command = PageCommand::copy_pages(false);
  ASSERT_TRUE(app->process_pending_edits());
  EXPECT_EQ(toast(*app), "Copied 2 pages");
  // The source may change or close: the clip keeps its bytes.
  app->close_tab(from);
  app->docs.active = *app->docs.tab_of(target);
  const std::size_t tab = *app->docs.active;
  app->view_state.views[tab].page_command = PageCommand::of(PageCommand::Kind::PastePages);
  ASSERT_TRUE(app->process_pending_edits()) << toast(*app);
  EXPECT_EQ(app->view_state.views[tab].selected_pages, S({1, 2}));
  EXPECT_EQ(app->view_state.views[tab].current_page, 1u);
  (void)to;

  auto saved = app->docs.session.save_bytes(target);
  ASSERT_TRUE(saved) << saved.error().message();
  const auto got_file = dir.write("saved.pdf", **saved);
  auto got = page_texts(got_file, 3);
  auto want = page_texts(expected_file, 3);
  if (!got || !want) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_EQ(*got, *want);
  EXPECT_FALSE(run_tool({"pdftotext", "-f", "4", "-l", "4", got_file.string(), "-"}));  // three pages, no more
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// The Rotate Pages dialog in headless frames of the application.
TEST(RotatePagesDialog, RangeDirectionAndFiltersAcrossOpenings) {
  TempDir dir;
  auto app = started(dir);
  const qd::DocId doc = qd::open::try_open(app->docs, "a.pdf", std::nullopt,
                                           std::make_shared<const quarn_cos::Contents>(open_support::pdf_bytes(12)),
                                           true)
                            .value();
  Frames frames;
  frames.run(*app);
  auto& choices = app->parts().page_dialogs().rotate_choices;
  using C = qd::files::RotateChoices;
  auto nodes = [&](tk::Role role) { return frames.nodes(role); };
  auto press = [&](std::string_view label) {
    for (const auto* n : nodes(tk::Role::Button))
      if (n->label == label) {
        frames.pending.push_back(tk::event::Access{n->id, tk::AccessAction::Click, std::nullopt});
        frames.run(*app);
        frames.run(*app);
        return;
      }
    ADD_FAILURE() << "no button " << label;
  };
  auto turned = [&] {
    std::vector<std::size_t> out;
    const auto& pages = app->docs.session.get(doc)->info().pages;
    for (std::size_t i = 0; i < pages.size(); ++i)
      if (pages[i].rotation != 0) out.push_back(i);
    return out;
  };

  // Opening sets the range end to the page count whatever it was; an odd
  // angle reads as a clockwise quarter turn; the range fields are greyed
  // while "From" is not chosen but still show their pages.
  choices.to = 3;
  choices.angle = 77;
  ASSERT_TRUE(app->execute("page.rotate_dialog"));
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(choices.to, 12u);
  bool shown = false;
  for (const auto* n : nodes(tk::Role::ComboBox)) shown |= n->label == "Clockwise 90 degrees";
  EXPECT_TRUE(shown);
  // The dialog draws last: its two page fields are the last text inputs.
  const auto inputs = nodes(tk::Role::TextInput);
  ASSERT_GE(inputs.size(), 2u);
  std::vector<std::string> fields;
  for (std::size_t i = inputs.size() - 2; i < inputs.size(); ++i) {
    EXPECT_FALSE(inputs[i]->enabled);
    fields.push_back(inputs[i]->value);
  }
  EXPECT_EQ(fields, (std::vector<std::string>{"1", "12"}));

  // Cancel leaves the document alone and keeps the choices for next time.
  choices.angle = 270;
  choices.parity = C::Parity::Odd;
  press("Cancel");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_TRUE(turned().empty());
  EXPECT_EQ(choices.angle, 270);
  EXPECT_EQ(choices.parity, C::Parity::Odd);

  // A range from 5 to 3: the end follows the start once nobody types in it,
  // and OK turns page 5 alone.
  ASSERT_TRUE(app->execute("page.rotate_dialog"));
  frames.run(*app);
  choices.scope = C::Scope::Range;
  choices.parity = C::Parity::Both;
  choices.angle = 90;
  choices.from = 5;
  choices.to = 3;
  frames.run(*app);
  EXPECT_EQ(choices.to, 5u);
  press("OK");
  EXPECT_FALSE(app->dialog_state.dialog);
  EXPECT_EQ(turned(), (std::vector<std::size_t>{4}));
  EXPECT_EQ(app->docs.session.get(doc)->info().pages[4].rotation, 90);
  app->shutdown();
}

}  // namespace QUARN_TEST_FILE
