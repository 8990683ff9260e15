// Saving and closing through the real window: Ctrl+S, Ctrl+W and the save
// prompt's keys arrive as window events, the file on disk is checked with
// qpdf, and the prompt's screenshot is kept as a PNG.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "window_support.hpp"
#include "quarn_desktop/editing/save_flow/save_flow.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class EditingSaveWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!ws::have_tool("qpdf")) GTEST_SKIP() << "qpdf is not installed";
    dir_ = ws::temp_dir("quarn-save");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    b.add_page("0 0 1 rg 100 100 200 200 re f");
    b.add_page("");
    const auto bytes = b.build();
    file_ = dir_ / "saved.pdf";
    std::ofstream(file_, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    ::chmod(file_.c_str(), 0600);
    old_ = slurp(file_);
    w_ = ws::open_app(dir_, {file_.string()}, {}, std::array<int, 2>{1200, 800});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  void rotate() {
    auto& app = *w_.app;
    const auto doc = app.docs.tabs.at(0).doc;
    namespace edit = quarn_engine::edit;
    ASSERT_TRUE(app.docs.session.apply(doc, edit::Edit(edit::RotatePages{{0}, 90})));
    w_.frame();
  }
  // The prompt's buttons, right to left as drawn, and which holds the keyboard.
  std::vector<const tk::AccessNode*> buttons() {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.role == tk::Role::Button && (n.label == "Save" || n.label == "Cancel" || n.label == "Don't save"))
        out.push_back(&n);
    return out;
  }
  std::string focused_button() {
    for (const auto* n : buttons())
      if (n->focused) return n->label;
    return "";
  }
  bool prompt_on_screen() {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == "Save changes to \u201csaved.pdf\u201d before closing?") return true;
    return false;
  }

  fs::path dir_;
  fs::path file_;
  std::vector<std::uint8_t> old_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(EditingSaveWindow, CtrlSWritesAnUpdateAndCtrlWAsksBeforeDroppingTheNextEdit) {
  rotate();
  w_.press_key(tk::Key::S, tk::Modifiers::CTRL());
  const auto saved = slurp(file_);
  ASSERT_GT(saved.size(), old_.size());
  EXPECT_TRUE(std::equal(old_.begin(), old_.end(), saved.begin()));
  const std::string check = "qpdf --check '" + file_.string() + "' >/dev/null 2>&1";
  EXPECT_EQ(std::system(check.c_str()), 0);
  struct stat st {};
  ASSERT_EQ(::stat(file_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  for (const auto& e : fs::directory_iterator(dir_))
    EXPECT_FALSE(e.path().filename().string().starts_with(".saved.pdf.quarn-")) << e.path();
  EXPECT_FALSE(w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc)->is_modified());

  rotate();
  w_.press_key(tk::Key::W, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return prompt_on_screen(); }));
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "editing_save_prompt.png"));
  w_.press_key(tk::Key::Escape);
  EXPECT_FALSE(w_.app->parts().save_flow().close_flow.pending);
  EXPECT_EQ(w_.app->docs.tabs.size(), 1u);

  // Asked again: Tab wraps from Save to Don't save and on to Cancel; Shift+Tab
  // comes back, and Left stops at Don't save.
  w_.press_key(tk::Key::W, tk::Modifiers::CTRL());
  ASSERT_TRUE(w_.frames_until([&] { return prompt_on_screen(); }));
  // The shared pill buttons, 28 points tall; the one holding the keyboard
  // choice has the focus.
  ASSERT_EQ(buttons().size(), 3u);
  for (const auto* b : buttons()) EXPECT_FLOAT_EQ(b->bounds.height(), 28.0f) << b->label;
  EXPECT_EQ(focused_button(), "Save");
  w_.press_key(tk::Key::Tab);
  w_.press_key(tk::Key::Tab);
  EXPECT_EQ(w_.app->dialog_state.save_prompt_choice, 1u);
  EXPECT_EQ(focused_button(), "Cancel");
  w_.press_key(tk::Key::Tab, tk::Modifiers::SHIFT());
  w_.press_key(tk::Key::ArrowLeft);
  w_.press_key(tk::Key::ArrowLeft);
  EXPECT_EQ(w_.app->dialog_state.save_prompt_choice, 0u);
  EXPECT_EQ(focused_button(), "Don't save");
  w_.press_key(tk::Key::Enter);
  EXPECT_TRUE(w_.app->docs.tabs.empty());
  EXPECT_EQ(slurp(file_), saved);  // "Don't save" wrote nothing
}

// A save that fails in the quit prompt says so and keeps the window and its
// unsaved document.
TEST_F(EditingSaveWindow, AFailedSaveInTheQuitPromptSaysWhyAndKeepsTheWindow) {
  ::chmod(file_.c_str(), 0444);
  rotate();
  w_.app->parts().save_flow().ask_before_quit();
  ASSERT_TRUE(w_.frames_until([&] { return prompt_on_screen(); }));
  // Enter answers "Save"; every frame after it is watched for a window close.
  bool closing = false;
  auto frame_with = [&](std::vector<tk::Event> events) {
    w_.inject(std::move(events));
    quarn_desktop::app::WindowRequests out;
    w_.window->frame([&](tk::Ui& ui) { w_.app->frame(ui, out); });
    closing = closing || out.close;
  };
  frame_with({tk::event::Key{tk::Key::Enter, true, false, {}}});
  frame_with({tk::event::Key{tk::Key::Enter, false, false, {}}});
  frame_with({});
  EXPECT_FALSE(closing);
  const auto& toast = w_.app->docs.notices.toast;
  ASSERT_TRUE(toast);
  EXPECT_TRUE(toast->text.starts_with("Couldn't save " + file_.string() + ": ")) << toast->text;
  ASSERT_EQ(w_.app->docs.tabs.size(), 1u);
  EXPECT_TRUE(w_.app->docs.session.get(w_.app->docs.tabs.at(0).doc)->is_modified());
  EXPECT_EQ(slurp(file_), old_);
}

}  // namespace QUARN_TEST_FILE
