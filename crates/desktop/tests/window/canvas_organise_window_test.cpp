// The page grid in a real window: a tile dragged to another gap with
// injected pointer events queues the move, and once it is applied the saved
// document has its pages in the order qpdf gives for the same move. The
// grid's screenshots are kept as PNGs.

#include <gtest/gtest.h>

#include <set>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "../page_tools_support.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;

namespace {

using page_tools_support::page_texts;
using page_tools_support::run_tool;

class CanvasOrganiseWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    auto file = ws::corpus_file("004-");
    if (!file) GTEST_SKIP() << "corpus file 004 not present";
    file_ = *file;
    dir_ = ws::temp_dir("quarn-organise");
    ASSERT_FALSE(dir_.empty());
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1440, 920});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views[0]; }
  // The tile of the page with this label, as the accessibility tree places it.
  std::optional<tk::Rect> tile(const std::string& label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::ListBoxOption && n.label == "Page " + label) return n.bounds;
    return std::nullopt;
  }
  void screenshot(const std::string& name) {
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "canvas_organise_" + name + ".png"));
  }

  std::filesystem::path file_;
  std::filesystem::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(CanvasOrganiseWindow, DraggingPageOneAfterPageThreeMovesItAsQpdfDoes) {
  const auto labels = w_.app->docs.session.get(view().doc)->info().pages;
  ASSERT_EQ(labels.size(), 4u);
  ASSERT_TRUE(w_.app->execute("page.organize"));
  // The grid is up once every tile is in the tree and the thumbnails came.
  ASSERT_TRUE(w_.frames_until([&] {
    return tile(labels[0].label) && tile(labels[3].label) && view().cache.thumbnails.size() >= 4;
  }));
  screenshot("grid");
  const tk::Rect first = *tile(labels[0].label);
  const tk::Rect third = *tile(labels[2].label);

  // From the first tile's image to the right half of the third tile: the
  // gap after page 3.
  const tk::Vec2 from = first.center();
  const tk::Vec2 to{third.center().x + third.width() / 4.0f, third.center().y};
  w_.frame_with({tk::event::PointerMoved{from}});
  w_.frame_with({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
  for (int i = 1; i <= 8; ++i) w_.frame_with({tk::event::PointerMoved{from + (to - from) * (i / 8.0f)}});
  ASSERT_TRUE(view().dragged_pages);
  screenshot("dragging");
  w_.frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}});
  // Applied in the frame of the release.
  EXPECT_FALSE(view().requests.pending_edit);
  EXPECT_EQ(w_.app->docs.session.get(view().doc)->undo_label(), "Move page");
  EXPECT_EQ(view().selected_pages, (std::set<std::size_t>{2}));
  EXPECT_FALSE(view().dragged_pages);
  screenshot("moved");
  auto saved = w_.app->docs.session.save_bytes(view().doc);
  ASSERT_TRUE(saved) << saved.error().message();
  const auto got_file = dir_ / "saved.pdf";
  std::ofstream(got_file, std::ios::binary)
      .write(reinterpret_cast<const char*>((*saved)->data()), static_cast<std::streamsize>((*saved)->size()));
  const auto want_file = dir_ / "qpdf.pdf";
  if (!run_tool({"qpdf", file_.string(), "--pages", file_.string(), "2,3,1,4", "--", want_file.string()}))
    GTEST_SKIP() << "qpdf is not installed";
  auto got = page_texts(got_file, 4);
  auto want = page_texts(want_file, 4);
  if (!got || !want) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_EQ(*got, *want);
  auto original = page_texts(file_, 4);
  ASSERT_TRUE(original);
  EXPECT_NE(*got, *original);  // the move did change the order
}

TEST_F(CanvasOrganiseWindow, DoubleClickOnATileOpensItsPage) {
  const auto labels = w_.app->docs.session.get(view().doc)->info().pages;
  ASSERT_TRUE(w_.app->execute("page.organize"));
  ASSERT_TRUE(w_.frames_until([&] { return tile(labels[0].label) && tile(labels[3].label); }));
  const tk::Rect last = *tile(labels[3].label);
  w_.click(last.center(), 2);
  w_.frame();
  EXPECT_FALSE(view().organize);
  EXPECT_EQ(view().current_page, 3u);
  screenshot("opened");
}

// The organise panel's Back asks for the All tools mode: the frame whose
// click it read still draws the page grid under the panel, and the mode
// changes, the grid closing with it, once that frame has drawn.
TEST_F(CanvasOrganiseWindow, BackInTheOrganisePanelChangesTheModeOnlyAfterTheFrame) {
  const auto labels = w_.app->docs.session.get(view().doc)->info().pages;
  ASSERT_TRUE(w_.app->execute("page.organize"));
  auto back = [&]() -> std::optional<tk::Rect> {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && n.label == "Back to all tools") return n.bounds;
    return std::nullopt;
  };
  // In Edit mode, so that Back changes the mode as well as closing the grid.
  w_.app->tools.mode = quarn_desktop::state::Mode::Edit;
  ASSERT_TRUE(w_.frames_until([&] { return tile(labels[0].label) && back(); }));
  const tk::Vec2 at = back()->center();
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  EXPECT_EQ(w_.app->tools.mode, quarn_desktop::state::Mode::AllTools);
  EXPECT_FALSE(view().organize);
  EXPECT_TRUE(tile(labels[0].label)) << "the grid was closed while the frame that read the click was drawing";
  w_.frame();
  EXPECT_FALSE(tile(labels[0].label));
  EXPECT_FALSE(back());
}

// The organise panel's page field commits what was typed when it loses the
// keyboard: Enter, Tab (either way) or a click elsewhere.
TEST_F(CanvasOrganiseWindow, ThePageFieldCommitsOnEnterTabAndAClickElsewhere) {
  ASSERT_TRUE(w_.app->execute("page.organize"));
  auto field = [&]() -> const tk::AccessNode* {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::TextInput && n.label == "Selected pages" && n.bounds.is_positive()) return &n;
    return nullptr;
  };
  ASSERT_TRUE(w_.frames_until([&] { return field() != nullptr; }));
  struct Leave {
    const char* how;
    std::string typed;
    std::set<std::size_t> selected;
  };
  for (const Leave& c : {Leave{"Enter", "2", {1}}, Leave{"Tab", "3-4", {2, 3}}, Leave{"Shift+Tab", "1", {0}},
                         Leave{"a click elsewhere", "4;2", {1, 3}}}) {
    w_.click(field()->bounds.center());
    w_.press_key(tk::Key::A, tk::Modifiers::CTRL());
    w_.frame_with({tk::event::Text{c.typed}});
    const std::string how = c.how;
    if (how == "Enter") w_.press_key(tk::Key::Enter);
    if (how == "Tab") w_.press_key(tk::Key::Tab);
    if (how == "Shift+Tab") w_.press_key(tk::Key::Tab, tk::Modifiers::SHIFT());
    if (how == "a click elsewhere") {
      const tk::Rect f = field()->bounds;
      w_.click({f.center().x, f.max.y + 120.0f});
    }
    w_.frame();
    EXPECT_EQ(view().selected_pages, c.selected) << c.how;
    EXPECT_FALSE(w_.window->ctx().has_focus(field()->id)) << c.how;
  }
}

}  // namespace QUARN_TEST_FILE
