// The page menu in the real window: a right click on a page opens it, and
// "Add bookmark" adds an outline entry to the document through the edit
// road, opening its title for renaming.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;

namespace {

constexpr std::array<int, 2> kWindow{1280, 860};

class CanvasSelectionWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-selection");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Helvetica");
    b.add_page("BT /F1 24 Tf 72 700 Td (First page) Tj ET\n");
    b.add_page("BT /F1 24 Tf 72 700 Td (Second page) Tj ET\n");
    const auto bytes = b.build();
    const auto file = dir_ / "Two pages.pdf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file.string()}, {}, kWindow);
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The enabled menu item with that label in the last frame's tree.
  std::optional<tk::Rect> menu_item(const std::string& label) {
    for (const auto& node : w_.window->ctx().access().nodes())
      if (node.role == tk::Role::MenuItem && node.label == label && node.enabled) return node.bounds;
    return std::nullopt;
  }

  std::filesystem::path dir_;
  ws::AppWindow w_;
};

TEST_F(CanvasSelectionWindow, PageMenuAddBookmarkAddsAnOutlineEntry) {
  ASSERT_FALSE(w_.app->view_state.views[0].page_frames.empty());
  const quarn_desktop::DocId id = w_.app->view_state.views[0].doc;
  // Near the page's top-left corner, so the menu opens inside the window.
  const tk::Vec2 on_page = w_.app->view_state.views[0].page_frames.front().rect.min + tk::Vec2{120, 60};
  w_.frame_with({tk::event::PointerMoved{on_page}});
  w_.frame_with({tk::event::PointerButton{on_page, tk::PointerButton::Secondary, true, {}}});
  w_.frame_with({tk::event::PointerButton{on_page, tk::PointerButton::Secondary, false, {}}});
  ASSERT_TRUE(w_.frames_until([&] { return menu_item("Add bookmark").has_value(); }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "canvas_selection_page_menu.png"));

  w_.click(menu_item("Add bookmark")->center());
  SCOPED_TRACE(w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : std::string("no toast"));
  const auto* doc = w_.app->docs.session.get(id);
  ASSERT_NE(doc, nullptr);
  ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.session.get(id)->info().outline.size() == 1; }));
  doc = w_.app->docs.session.get(id);
  EXPECT_EQ(doc->info().outline[0].title, "Untitled");
  EXPECT_EQ(doc->info().outline[0].page, 0u);
  EXPECT_TRUE(doc->is_modified());
  ASSERT_TRUE(w_.app->parts().bookmark_actions().state.renaming);
  EXPECT_EQ(w_.app->parts().bookmark_actions().state.renaming->path, (quarn_desktop::editing::bookmarks::Path{0}));
  EXPECT_EQ(w_.app->tools.right_panel, quarn_desktop::state::RightPanel::Bookmarks);
  // While the name field has the keyboard, Ctrl+Z is the field's; once the
  // name is left as it is, one undo step takes the bookmark back.
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_EQ(w_.app->docs.session.get(id)->info().outline.size(), 1u);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->parts().bookmark_actions().state.renaming; }));
  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(w_.frames_until([&] { return w_.app->docs.session.get(id)->info().outline.empty(); }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "canvas_selection_bookmark_added.png"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
