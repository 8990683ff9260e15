// The Inspector's views of real files in a real window, reached as a user
// reaches them: a rail button opens the view, a click on a bookmark or a
// thumbnail goes to its page, the comments of an annotated file show as
// cards. Each keeps its screenshot as a PNG.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <vector>
#include <optional>
#include <string>

#include "quarn_desktop/app/window.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
using quarn_desktop::state::RightPanel;

namespace {

class SidePanelViews : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-side-views");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }
  // Opens the corpus file whose name starts with `prefix`; false to skip.
  bool open(const char* prefix) {
    auto file = ws::corpus_file(prefix);
    if (!file) return false;
    w_ = ws::open_app(dir_, {file->string()}, {}, std::array<int, 2>{1280, 800});
    EXPECT_TRUE(w_.window) << w_.error;
    return w_.window && w_.show_page(0);
  }
  const tk::AccessNode* node(tk::Role role, std::string_view label) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == role && n.label == label) return &n;
    return nullptr;
  }
  std::size_t count(tk::Role role, std::string_view contains) {
    std::size_t n = 0;
    for (const auto& a : w_.window->ctx().access().nodes())
      if (a.role == role && a.label.find(contains) != std::string::npos) ++n;
    return n;
  }
  // Clicks the rail's button for a view and waits until the view shows.
  // A file opens with the panel its bookmarks or comments ask for, which
  // the rail's button would close: the panel starts closed here.
  void open_view(std::string_view button, RightPanel panel) {
    w_.app->tools.right_panel.reset();
    w_.frame();
    const tk::AccessNode* b = node(tk::Role::Button, button);
    ASSERT_NE(b, nullptr) << button;
    w_.click(b->bounds.center());
    for (int i = 0; i < 5; ++i) w_.frame();
    ASSERT_EQ(w_.app->tools.right_panel, std::optional<RightPanel>(panel));
  }
  void screenshot(const std::string& name) {
    EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "side_views_" + name + ".png"));
  }

  std::filesystem::path dir_;
  ws::AppWindow w_;
};

TEST_F(SidePanelViews, ABookmarkClickGoesToItsPage) {
  if (!open("006-")) GTEST_SKIP() << "corpus file 006 not present";
  open_view("Bookmarks", RightPanel::Bookmarks);
  const auto& outline = w_.app->docs.session.get(w_.app->view_state.views[0].doc)->info().outline;
  // The last top-level bookmark that leads away from the first page.
  std::optional<std::size_t> target;
  std::string title;
  for (const auto& item : outline)
    if (item.page && *item.page > 0) {
      target = item.page;
      title = item.title;
    }
  ASSERT_TRUE(target) << "the file's bookmarks all point at page 1";
  // Titles repeat in this file: the last row of that title is the one.
  const tk::AccessNode* row = nullptr;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::Button && n.label == title) row = &n;
  ASSERT_NE(row, nullptr) << title;
  w_.click(row->bounds.center());
  EXPECT_TRUE(w_.frames_until([&] { return w_.app->view_state.views[0].current_page == *target; }, 300));
  screenshot("bookmark_click");
}

TEST_F(SidePanelViews, AThumbnailClickMakesItsPageCurrent) {
  if (!open("009-")) GTEST_SKIP() << "corpus file 009 not present";
  open_view("Page thumbnails", RightPanel::Pages);
  // The cells in order from the top; the second is page 2 whatever its label.
  std::vector<const tk::AccessNode*> cells;
  for (const auto& n : w_.window->ctx().access().nodes())
    if (n.role == tk::Role::ListBoxOption && n.label.starts_with("Page ")) cells.push_back(&n);
  std::sort(cells.begin(), cells.end(),
            [](const auto* a, const auto* b) { return a->bounds.min.y < b->bounds.min.y; });
  ASSERT_GE(cells.size(), 2u);
  const tk::AccessNode* cell = cells[1];
  w_.click(cell->bounds.center());
  EXPECT_TRUE(w_.frames_until([&] { return w_.app->view_state.views[0].current_page == 1; }, 300));
  screenshot("thumbnail_click");
}

TEST_F(SidePanelViews, CommentsShowAsCardsAndAFileWithoutThemSaysSo) {
  if (!open("024-")) GTEST_SKIP() << "corpus file 024 not present";
  open_view("Comments", RightPanel::Comments);
  EXPECT_GT(count(tk::Role::ListBoxOption, ": "), 0u) << "one card a comment";
  screenshot("comments");
  w_.app->shutdown();
  w_ = {};
  if (!open("006-")) GTEST_SKIP() << "corpus file 006 not present";
  w_.app->tools.right_panel = RightPanel::Comments;
  for (int i = 0; i < 5; ++i) w_.frame();
  bool said = false;
  for (const auto& n : w_.window->ctx().access().nodes()) said = said || n.label == "No comments yet.";
  EXPECT_TRUE(said);
}

// The fields the side views type into are at least 30 points tall: the
// bookmark rename field (from a row's menu) and the search field.
TEST_F(SidePanelViews, TheRenameAndSearchFieldsAreAtLeastThirtyPointsTall) {
  if (!open("006-")) GTEST_SKIP() << "corpus file 006 not present";
  open_view("Bookmarks", RightPanel::Bookmarks);
  const auto& outline = w_.app->docs.session.get(w_.app->view_state.views[0].doc)->info().outline;
  ASSERT_FALSE(outline.empty());
  const tk::AccessNode* row = node(tk::Role::Button, outline.front().title);
  ASSERT_NE(row, nullptr) << outline.front().title;
  const tk::Vec2 at = row->bounds.center();
  w_.frame_with({tk::event::PointerMoved{at}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{at, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::MenuItem, "Rename") != nullptr; }, 60));
  w_.click(node(tk::Role::MenuItem, "Rename")->bounds.center());
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::TextInput, "Rename") != nullptr; }, 60));
  EXPECT_GE(node(tk::Role::TextInput, "Rename")->bounds.height(), 30.0f) << "the rename field";
  w_.press_key(tk::Key::Escape);

  ASSERT_TRUE(w_.app->execute("edit.advanced_search"));
  ASSERT_TRUE(w_.frames_until([&] { return node(tk::Role::TextInput, "Search") != nullptr; }, 60));
  EXPECT_GE(node(tk::Role::TextInput, "Search")->bounds.height(), 30.0f) << "the search field";
}

// The view options of the Pages panel and the page selection reach the
// document on screen, from the command line as from a request later on.
TEST_F(SidePanelViews, ThumbnailZoomAndSelectActOnTheDocumentOnScreen) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("");
  const auto bytes = b.build();
  const std::filesystem::path file = dir_ / "four.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  w_ = ws::open_app(dir_, {file.string()}, {{"thumbnail-zoom", "120"}, {"select", "2-3"}}, std::array<int, 2>{1280, 800});
  ASSERT_TRUE(w_.window) << w_.error;
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.empty(); }));
  const auto& view = w_.app->view_state.views[0];
  EXPECT_FLOAT_EQ(view.thumbnail_zoom, 1.2f);
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{1, 2}));
  open_view("Page thumbnails", RightPanel::Pages);
  EXPECT_NE(node(tk::Role::Label, "Thumbnail size"), nullptr);

  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> refusal;
  };
  for (const Case& c : {Case{"thumbnail-zoom", "75%", std::nullopt}, Case{"thumbnail-zoom", "151", "thumbnail-zoom must be between 50 and 150"},
                        Case{"thumbnail-zoom", "49", "thumbnail-zoom must be between 50 and 150"},
                        Case{"select", "4;1", std::nullopt}, Case{"select", "9", "page 9 is out of range (1\u20134)"},
                        Case{"select", "+3", "\"+3\" is not a page number or label"}}) {
    const auto applied = quarn_desktop::app::set_option(*w_.app, c.name, c.value);
    if (c.refusal) {
      ASSERT_FALSE(applied) << c.name << " " << c.value;
      EXPECT_EQ(applied.error(), *c.refusal);
    } else {
      EXPECT_TRUE(applied) << c.name << " " << c.value << ": " << (applied ? "" : applied.error());
    }
  }
  EXPECT_FLOAT_EQ(view.thumbnail_zoom, 0.75f) << "a refused size changes nothing";
  EXPECT_EQ(view.selected_pages, (std::set<std::size_t>{0, 3})) << "a refused selection changes nothing";
  EXPECT_TRUE(w_.frames_until([&] { return view.current_page == 0; }, 300)) << "the first selected page is current";
}

// The view options that reach past the page view itself (the gaps of every
// view of the document, the organise grid and its shared tile size, the
// comment selection, the layers) act on the document on screen too.
TEST_F(SidePanelViews, GridGapsCommentAndLayerOptionsActOnTheDocumentOnScreen) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("");
  const auto bytes = b.build();
  const std::filesystem::path file = dir_ / "four.pdf";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  w_ = ws::open_app(dir_, {file.string()}, {{"page-gaps", "off"}, {"organize", "on"}, {"grid-zoom", "150"}},
                    std::array<int, 2>{1280, 800});
  ASSERT_TRUE(w_.window) << w_.error;
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->view_state.views.empty(); }));
  const auto& view = w_.app->view_state.views[0];
  EXPECT_FALSE(view.page_gaps);
  EXPECT_TRUE(view.organize);
  ASSERT_TRUE(w_.frames_until([&] { return view.grid_zoom == 1.5f; }, 100));
  EXPECT_FLOAT_EQ(w_.app->prefs.organize_zoom, 1.5f);

  struct Case {
    const char* name;
    const char* value;
    std::optional<std::string> refusal;
  };
  for (const Case& c : {Case{"page-gaps", "on", std::nullopt}, Case{"page-gaps", "yes", "page-gaps must be on or off"},
                        Case{"grid-zoom", "75%", std::nullopt},
                        Case{"grid-zoom", "301", "grid-zoom must be between 50 and 300"},
                        Case{"grid-zoom", "49", "grid-zoom must be between 50 and 300"},
                        Case{"organize", "off", std::nullopt}, Case{"comment", "3:2", std::nullopt},
                        Case{"comment", "3", "comment: PAGE:INDEX"}, Case{"comment", "a:1", "comment: PAGE:INDEX"},
                        Case{"layer", "Notes", "expected NAME=on|off"},
                        Case{"layer", "Notes=off", "no layer named Notes"}}) {
    const auto applied = quarn_desktop::app::set_option(*w_.app, c.name, c.value);
    if (c.refusal) {
      ASSERT_FALSE(applied) << c.name << " " << c.value;
      EXPECT_EQ(applied.error(), *c.refusal);
    } else {
      EXPECT_TRUE(applied) << c.name << " " << c.value << ": " << (applied ? "" : applied.error());
    }
  }
  EXPECT_TRUE(view.page_gaps) << "a refused value changes nothing";
  EXPECT_FLOAT_EQ(w_.app->prefs.organize_zoom, 0.75f) << "a refused size changes nothing";
  EXPECT_FALSE(view.organize);
  using Key = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(view.comments.selected, std::optional<Key>(Key{2, 1})) << "a refused comment changes nothing";
  EXPECT_TRUE(view.comments.also_selected.empty());
  EXPECT_TRUE(w_.frames_until([&] { return view.current_page == 2; }, 300)) << "the page follows the comment";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
