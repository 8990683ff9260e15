// Picking a page image with the Select tool in a real window: a single
// click picks it, a double click or a click beside it does not, Escape and
// any edit end the pick.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "quarn_testkit/pdf_builder.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

// Each test gets a fresh window showing a one-page PDF that holds a single image, with the Select
// tool active. Tests turn page coordinates into screen points with at(), click there, let a few
// frames run with settle(), and then read the view's picked_image. Clicks meant to be separate
// need pause() between them, since quick ones would add up to a double click.
class ImagePickWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-image-pick");
    ASSERT_FALSE(dir_.empty());
    quarn_testkit::PdfBuilder b;
    const std::uint32_t image = b.add_stream(
        "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
        std::string(12, '\x80'));
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
    // The matrix scales the unit image square to 100 by 80 and moves it to (50, 200), so it covers
    // x 50 to 150 and y 200 to 280 on the 300 by 400 page.
    b.add_page("q 100 0 0 80 50 200 cm /Im1 Do Q\n", 300, 400);
    const auto bytes = b.build();
    const fs::path file = dir_ / "picture.pdf";
    ASSERT_TRUE(ws::write_bytes(file, bytes));
    w_ = ws::open_app(dir_, {file.string()}, {}, std::array<int, 2>{1000, 760});
    ASSERT_TRUE(w_.window) << w_.error;
    ASSERT_TRUE(w_.frames_until([&] { return w_.app->docs.tabs.size() == 1 && w_.app->docs.pending.empty(); }));
    w_.app->tools.quick_tool = quarn_desktop::state::tool::Select{};
    ASSERT_TRUE(w_.show_page(0));
  }
  void TearDown() override {
    // Runs even when SetUp stopped early, so the app may be null and the directory empty.
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  quarn_desktop::canvas::DocView& view() { return w_.app->view_state.views.at(0); }
  // A point of the page's user space on the screen (the page unturned).
  tk::Vec2 at(double x, double y) {
    const auto& frames = view().page_frames;
    EXPECT_FALSE(frames.empty());
    // EXPECT_FALSE does not stop the test, so front() must not be reached when there are no
    // frames.
    const tk::Rect r = frames.empty() ? tk::Rect::nothing() : frames.front().rect;
    // PDF y grows upwards and screen y downwards, hence the flip: (100, 240) lands a third across
    // and 160/400 = 0.4 down the page.
    return {r.min.x + static_cast<float>(x / 300.0) * r.width(), r.min.y + static_cast<float>((400.0 - y) / 400.0) * r.height()};
  }
  void settle() {
    for (int i = 0; i < 3; ++i) w_.frame();
  }
  // Long enough that the next click starts a click count of its own.
  void pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    settle();
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(ImagePickWindow, ASingleClickPicksADoubleClickOrAClickBesideDoesNot) {
  w_.click(at(100, 240));
  settle();
  ASSERT_TRUE(view().picked_image) << "a single click on the image picks it";
  EXPECT_EQ(view().picked_image->page, 0u);
  EXPECT_EQ(view().picked_image->image, 0u);
  EXPECT_EQ(view().picked_image->rect, (std::array<double, 4>{50, 200, 150, 280}));

  pause();
  w_.click(at(250, 50));
  settle();
  EXPECT_FALSE(view().picked_image) << "a click where no image lies ends the pick";

  pause();
  w_.click(at(100, 240), 2);
  settle();
  EXPECT_FALSE(view().picked_image) << "a double click leaves no picked image";

  pause();
  w_.click(at(100, 240));
  settle();
  ASSERT_TRUE(view().picked_image);
  w_.press_key(tk::Key::Escape);
  settle();
  EXPECT_FALSE(view().picked_image) << "Escape ends the pick";
}

TEST_F(ImagePickWindow, AnEditEndsThePick) {
  w_.click(at(100, 240));
  settle();
  ASSERT_TRUE(view().picked_image);
  const auto* doc = w_.app->docs.session.get(view().doc);
  ASSERT_TRUE(doc);
  // Read before the command, so the wait ends only once the edit has reached the document.
  const auto changes = doc->changes();
  ASSERT_TRUE(w_.app->execute("page.rotate"));
  ASSERT_TRUE(w_.frames_until([&] { return doc->changes() != changes; }));
  EXPECT_FALSE(view().picked_image);
}

}  // namespace QUARN_TEST_FILE
