// Undo and redo of a page move in a real window: the keys go through the
// window's own event stream and the toast is read from the accessibility
// tree, as a person would see it.

#include <gtest/gtest.h>

#include <fstream>

#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace ws = window_support;
namespace tk = weft_ui::tk;

namespace {

class EditingUndo : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-undo");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder builder;
    for (int i = 0; i < 3; ++i) builder.add_page("");
    const auto bytes = builder.build();
    const auto file = dir_ / "three.pdf";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    w_ = ws::open_app(dir_, {file.string()}, {});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
    ASSERT_EQ(w_.app->views.size(), 1u);
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // The toast's text as the accessibility tree has it; empty without one.
  std::string toast_shown() {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Label && (n.label.starts_with("Undid ") || n.label.starts_with("Redid ")))
        return n.label;
    return {};
  }
  bool toast_becomes(const std::string& text) {
    return w_.frames_until([&] { return toast_shown() == text; }, 600);
  }

  std::filesystem::path dir_;
  ws::AppWindow w_;
};

TEST_F(EditingUndo, CtrlZAndCtrlShiftZUndoAndRedoAMovedPage) {
  const auto id = w_.app->views[0].doc;
  w_.app->views[0].requests.queue_edit(quarn_engine::edit::MovePages{{0}, 2});
  ASSERT_TRUE(w_.frames_until([&] { return !w_.app->views[0].requests.edit_waiting(); }, 60));
  ASSERT_TRUE(w_.app->docs.session.get(id)->modified);

  w_.press_key(tk::Key::Z, tk::Modifiers::CTRL());
  EXPECT_TRUE(toast_becomes("Undid Move page")) << toast_shown();
  EXPECT_FALSE(w_.app->docs.session.get(id)->modified);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_undo_undid.png"));

  w_.press_key(tk::Key::Z, {.ctrl = true, .shift = true, .command = true});
  EXPECT_TRUE(toast_becomes("Redid Move page")) << toast_shown();
  EXPECT_TRUE(w_.app->docs.session.get(id)->modified);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_undo_redid.png"));
}

}  // namespace
