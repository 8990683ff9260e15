// The camera tool in the real window, over a generated photo of a sheet on
// a desk: a corner is dragged into place by hand, enhancing the marked
// sheet is one "Enhance camera image" step that opens the review, a new
// look takes back the review's edits and makes them anew (turns included),
// a slider drag applies once when it ends, and "Original" disables the
// slider. Corners the engine refuses stay for another try. Each tab keeps
// its own review: looks, turns and its end touch only that tab's.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"
#include "quarn_desktop/tools/camera_ui.hpp"
#include "quarn_desktop/tools/camera_ui/corners.hpp"
#include "window_support.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
namespace ws = window_support;
namespace fs = std::filesystem;

namespace {

struct P {
  double x, y;
};

bool inside(const std::array<P, 4>& q, double x, double y) {
  for (std::size_t i = 0; i < 4; ++i) {
    const P a = q[i], b = q[(i + 1) % 4];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

// A 300 × 400 pt page drawing a 600 × 800 photo: a light, slightly turned
// sheet with rows of text-like marks on a dark textured desk, softened and
// with noise.
std::vector<std::uint8_t> photographed_sheet() {
  const std::size_t w = 600, h = 800;
  const std::array<P, 4> sheet{P{90, 100}, P{510, 80}, P{530, 720}, P{70, 700}};
  std::vector<float> grey(w * h);
  std::uint32_t state = 7;
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      float v = 60.0f + static_cast<float>((x / 7 + y / 5) % 3) * 6.0f;
      if (inside(sheet, x + 0.5, y + 0.5)) {
        v = 232.0f;
        if (y % 24 > 8 && y % 24 < 12 && x % 50 > 10 && x % 50 < 42) v = 70.0f;
      }
      grey[y * w + x] = v + static_cast<float>((state >> 24) % 17) - 8.0f;
    }
  std::string rgb(w * h * 3, '\0');
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      float sum = 0;
      int n = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
          const auto X = static_cast<std::ptrdiff_t>(x) + dx, Y = static_cast<std::ptrdiff_t>(y) + dy;
          if (X < 0 || Y < 0 || X >= static_cast<std::ptrdiff_t>(w) || Y >= static_cast<std::ptrdiff_t>(h)) continue;
          sum += grey[static_cast<std::size_t>(Y) * w + static_cast<std::size_t>(X)];
          ++n;
        }
      const char v = static_cast<char>(std::clamp(sum / static_cast<float>(n), 0.0f, 255.0f));
      std::fill_n(rgb.begin() + static_cast<std::ptrdiff_t>((y * w + x) * 3), 3, v);
    }
  quarn_testkit::PdfBuilder b;
  const auto image = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /BitsPerComponent 8 /Width 600 /Height 800 /ColorSpace /DeviceRGB", rgb);
  b.add_resources_entry("/XObject << /Photo " + std::to_string(image) + " 0 R >>");
  b.add_page("q 300 0 0 400 0 0 cm /Photo Do Q", 300, 400);
  return b.build();
}

class CameraWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ws::temp_dir("quarn-camera");
    ASSERT_FALSE(dir_.empty());
  }
  void TearDown() override {
    if (w_.app) w_.app->shutdown();
    w_ = {};
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  // Opens `count` copies of the photographed sheet, one tab each.
  bool open(std::size_t count = 1) {
    const auto bytes = photographed_sheet();
    std::vector<std::string> files;
    for (std::size_t i = 0; i < count; ++i) {
      const fs::path file = dir_ / ("photo-" + std::to_string(i) + ".pdf");
      std::ofstream(file, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
      files.push_back(file.string());
    }
    w_ = ws::open_app(dir_, files, {}, std::array<int, 2>{1280, 900});
    if (!w_.window) return false;
    return w_.frames_until([&] { return w_.app->docs.tabs.size() == count && w_.app->docs.pending.empty(); });
  }
  const tk::AccessNode* node(std::string_view label, bool slider = false) {
    for (const auto& n : w_.window->ctx().access().nodes())
      if (n.label == label && n.bounds.is_positive() && (!slider || n.numeric_value)) return &n;
    return nullptr;
  }
  bool shown(std::string_view label, bool slider = false) {
    return w_.frames_until([&] { return node(label, slider) != nullptr; }, 600);
  }
  bool click(std::string_view label) {
    if (!shown(label)) return false;
    w_.click(node(label)->bounds.center());
    return true;
  }
  const quarn_engine::document::Document& doc(std::size_t tab = 0) {
    return *w_.app->docs.session.get(w_.app->docs.tabs.at(tab).doc);
  }
  const quarn_desktop::tools::camera_ui::Settings& settings(std::size_t tab = 0) {
    return view(tab).camera_review->settings;
  }
  std::string toast() { return w_.app->docs.notices.toast ? w_.app->docs.notices.toast->text : ""; }
  quarn_desktop::canvas::DocView& view(std::size_t tab = 0) { return w_.app->view_state.views.at(tab); }
  // Makes tab `tab` the active one.
  void activate(std::size_t tab) {
    w_.app->docs.active = tab;
    w_.frame();
  }
  // Marks the active tab's sheet with the corners set in from the page's
  // and enhances it through the bar.
  bool enhance_active() {
    const std::size_t tab = *w_.app->docs.active;
    if (!w_.app->execute("ocr.enhance_camera") || !shown("Enhance page")) return false;
    view(tab).camera_corners = quarn_desktop::tools::camera_ui::inset_corners(0, doc(tab).info().pages.at(0));
    const std::size_t before = doc(tab).undo_steps();
    return click("Enhance page") && w_.frames_until([&] { return doc(tab).undo_steps() == before + 1; }, 600) &&
           view(tab).camera_review.has_value();
  }
  // A point of the 300 x 400 page as displayed on the screen.
  tk::Vec2 on_page(float x, float y) {
    const tk::Rect r = view().pages_on_screen.at(0).rect;
    return {r.min.x + x / 300.0f * r.width(), r.min.y + y / 400.0f * r.height()};
  }

  fs::path dir_;
  ws::AppWindow w_;
};

}  // namespace

TEST_F(CameraWindow, AHandPlacedCornerIsStraightenedAndLooksReplaceTheReviewsEdits) {
  namespace cam = quarn_desktop::tools::camera_ui;
  ASSERT_TRUE(open());
  ASSERT_TRUE(w_.app->execute("ocr.enhance_camera"));
  ASSERT_TRUE(shown("Enhance page"));
  ASSERT_TRUE(shown("Cancel"));
  EXPECT_EQ(doc().undo_steps(), 0u);
  ASSERT_TRUE(view().camera_corners) << "the corners open on the page";
  EXPECT_FALSE(view().camera_review);

  // The corners set in from the page's; the first dragged onto the sheet's
  // top-left corner (the photo's (90, 100) is the page's (45, 50)).
  view().camera_corners = cam::inset_corners(0, doc().info().pages.at(0));
  w_.frame();
  w_.drag(on_page(15, 20), on_page(45, 50));
  ASSERT_TRUE(w_.frames_until([&] { return !view().camera_corners->dragging; }, 600));
  const cam::Corner placed = view().camera_corners->corners[0];
  EXPECT_NEAR(placed[0], 45, 1.5);
  EXPECT_NEAR(placed[1], 50, 1.5);
  EXPECT_EQ(view().camera_corners->corners[2], (cam::Corner{285, 380})) << "the others stay";
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "camera_corners.png"));

  ASSERT_TRUE(click("Enhance page"));
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 1; }, 600)) << toast();
  EXPECT_EQ(doc().undo_label(), "Enhance camera image");
  EXPECT_FALSE(view().camera_corners) << "the editor closes";
  ASSERT_TRUE(view().camera_review);
  const cam::Review& review = *view().camera_review;
  EXPECT_EQ(review.page, 0u);
  EXPECT_NEAR(review.corners[0].x, placed[0], 1e-3);
  EXPECT_NEAR(review.corners[0].y, 400 - placed[1], 1e-3) << "user space counts up from the bottom";
  EXPECT_NEAR(review.corners[2].x, 285, 1e-3);
  EXPECT_NEAR(review.corners[2].y, 20, 1e-3);
  EXPECT_EQ(settings(), (cam::Settings{cam::kColour, 50, cam::kColour, 50}));
  EXPECT_EQ(review.edits, 1u);
  ASSERT_TRUE(shown("Clean-up", true));
  EXPECT_TRUE(node("Clean-up", true)->enabled);
  EXPECT_TRUE(ws::save_png(w_.window->read_pixels(), "camera_bar.png"));

  // Clicking the selected look does nothing; another look replaces the step.
  std::uint64_t changes = doc().changes();
  ASSERT_TRUE(click("Colour"));
  w_.frame();
  EXPECT_EQ(doc().changes(), changes);
  ASSERT_TRUE(click("Greyscale"));
  ASSERT_TRUE(w_.frames_until([&] { return settings().applied_look == cam::kGreyscale; }, 600));
  EXPECT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), "Enhance camera image");
  const std::uint64_t per_apply = doc().changes() - changes;
  ASSERT_GT(per_apply, 0u);

  // A drag from 50 to 70 applies once, when it ends.
  changes = doc().changes();
  ASSERT_EQ(settings().level, 50);
  const tk::Rect track = node("Clean-up", true)->bounds;
  const float y = track.center().y;
  w_.drag({track.min.x + track.width() * 0.5f, y}, {track.min.x + track.width() * 0.7f, y});
  ASSERT_TRUE(w_.frames_until([&] { return settings().applied_level == 70; }, 600)) << int(settings().level);
  EXPECT_EQ(doc().changes(), changes + per_apply);
  EXPECT_EQ(doc().undo_steps(), 1u);

  // "Original" is the straightened photo, uncleaned: the slider rests.
  ASSERT_TRUE(click("Original"));
  ASSERT_TRUE(w_.frames_until([&] { return settings().applied_look == cam::kOriginal; }, 600));
  EXPECT_EQ(doc().undo_steps(), 1u);
  EXPECT_EQ(doc().undo_label(), "Enhance camera image");
  ASSERT_TRUE(shown("Clean-up", true));
  EXPECT_FALSE(node("Clean-up", true)->enabled);
  ASSERT_TRUE(click("Colour"));
  ASSERT_TRUE(w_.frames_until([&] { return settings().applied_look == cam::kColour; }, 600));
  EXPECT_TRUE(node("Clean-up", true)->enabled);
  EXPECT_EQ(settings().applied_level, 70);

  // A quarter turn is a step of its own; a look chosen after it takes back
  // the turn and the enhancement and makes both again.
  ASSERT_TRUE(click("Rotate clockwise"));
  ASSERT_TRUE(w_.frames_until([&] { return doc().undo_steps() == 2; }, 600)) << toast();
  EXPECT_EQ(doc().info().pages.at(0).rotation, 90);
  EXPECT_EQ(view().camera_review->rotation, 90);
  EXPECT_EQ(view().camera_review->edits, 2u);
  ASSERT_TRUE(click("Greyscale"));
  ASSERT_TRUE(w_.frames_until([&] { return settings().applied_look == cam::kGreyscale; }, 600)) << toast();
  EXPECT_EQ(doc().undo_steps(), 2u);
  EXPECT_EQ(doc().undo_label(), "Rotate page");
  EXPECT_EQ(doc().info().pages.at(0).rotation, 90);
  EXPECT_EQ(view().camera_review->edits, 2u);

  ASSERT_TRUE(click("Done"));
  ASSERT_TRUE(w_.frames_until([&] { return !view().camera_review; }, 600));
  EXPECT_EQ(node("Enhance page"), nullptr);
  EXPECT_FALSE(view().camera_corners);
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
  EXPECT_EQ(doc().undo_steps(), 2u) << "the review's edits stay";
}

TEST_F(CameraWindow, CornersTheEngineRefusesStayForAnotherTry) {
  namespace cam = quarn_desktop::tools::camera_ui;
  ASSERT_TRUE(open());
  ASSERT_TRUE(w_.app->execute("ocr.enhance_camera"));
  ASSERT_TRUE(shown("Enhance page"));
  // Four corners on one spot enclose nothing.
  cam::CornerEditor flat;
  flat.corners.fill(cam::Corner{100, 100});
  view().camera_corners = flat;
  ASSERT_TRUE(click("Enhance page"));
  ASSERT_TRUE(w_.frames_until([&] { return !toast().empty(); }, 600));
  EXPECT_TRUE(toast().starts_with("Enhance camera image failed: ")) << toast();
  EXPECT_EQ(doc().undo_steps(), 0u);
  EXPECT_EQ(view().camera_corners, flat) << "the editor stays open";
  EXPECT_FALSE(view().camera_review);
  EXPECT_TRUE(shown("Enhance page"));

  // Escape puts the corners away and leaves the camera tool; so does
  // "Cancel".
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !view().camera_corners; }, 600));
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
  ASSERT_TRUE(w_.app->execute("ocr.enhance_camera"));
  ASSERT_TRUE(shown("Enhance page"));
  ASSERT_TRUE(view().camera_corners);
  ASSERT_TRUE(click("Cancel"));
  ASSERT_TRUE(w_.frames_until([&] { return !view().camera_corners; }, 600));
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Select>(w_.app->tools.quick_tool));
  w_.frame();
  EXPECT_EQ(node("Enhance page"), nullptr);
}

TEST_F(CameraWindow, TypingThatCantGoInFirstStopsTheEnhancementAndSaysWhy) {
  ASSERT_TRUE(open());
  ASSERT_TRUE(w_.app->execute("ocr.enhance_camera"));
  ASSERT_TRUE(shown("Enhance page"));
  view().camera_corners = quarn_desktop::tools::camera_ui::inset_corners(0, doc().info().pages.at(0));
  const auto corners = view().camera_corners;
  w_.app->docs.notices.toast.reset();
  // A typed value waiting to go in, for a field the document lacks, when
  // the bar's enhancement runs.
  view().requests.queue_edit(quarn_engine::edit::FillField{"no such field", quarn_forms::FieldValue::text("x")});
  view().page_command = quarn_desktop::canvas::PageCommand::of(quarn_desktop::canvas::PageCommand::Kind::EnhanceCameraPage);
  EXPECT_FALSE(w_.app->run_page_command(view()));
  EXPECT_FALSE(toast().empty()) << "the user is told why nothing happened";
  EXPECT_EQ(doc().undo_steps(), 0u);
  EXPECT_FALSE(view().camera_review);
  EXPECT_EQ(view().camera_corners, corners) << "the corners stay for another try";
}

TEST_F(CameraWindow, EachTabKeepsItsOwnReview) {
  namespace cam = quarn_desktop::tools::camera_ui;
  ASSERT_TRUE(open(2));
  activate(0);
  ASSERT_TRUE(enhance_active()) << toast();
  activate(1);
  EXPECT_EQ(node("Clean-up", true), nullptr) << "the other tab's review is not shown here";
  ASSERT_TRUE(enhance_active()) << toast();
  ASSERT_TRUE(view(0).camera_review) << "enhancing the second tab leaves the first one's review open";

  // A look chosen in the second tab remakes its edits only.
  ASSERT_TRUE(click("Greyscale"));
  ASSERT_TRUE(w_.frames_until([&] { return settings(1).applied_look == cam::kGreyscale; }, 600)) << toast();
  EXPECT_EQ(settings(0), (cam::Settings{cam::kColour, 50, cam::kColour, 50}));
  EXPECT_EQ(doc(0).undo_steps(), 1u);

  // Back in the first tab its bar shows its own look; two clockwise turns
  // are two steps of +90 degrees and a rotation sum of 180.
  activate(0);
  ASSERT_TRUE(shown("Clean-up", true));
  for (int turn = 1; turn <= 2; ++turn) {
    ASSERT_TRUE(click("Rotate clockwise"));
    ASSERT_TRUE(w_.frames_until([&] { return doc(0).undo_steps() == 1u + turn; }, 600)) << toast();
    EXPECT_EQ(doc(0).undo_label(), "Rotate page");
  }
  EXPECT_EQ(doc(0).info().pages.at(0).rotation, 180);
  EXPECT_EQ(view(0).camera_review->rotation, 180);
  EXPECT_EQ(view(0).camera_review->edits, 3u);
  EXPECT_EQ(view(1).camera_review->rotation, 0);
  EXPECT_EQ(doc(1).info().pages.at(0).rotation, 0);
  ASSERT_TRUE(click("Black and white"));
  ASSERT_TRUE(w_.frames_until([&] { return settings(0).applied_look == cam::kBlackAndWhite; }, 600)) << toast();
  EXPECT_EQ(doc(0).undo_steps(), 2u) << "the enhancement and one turn by the sum";
  EXPECT_EQ(doc(0).info().pages.at(0).rotation, 180);
  EXPECT_EQ(settings(1).applied_look, cam::kGreyscale);

  // "Crop pages" in the second tab ends its review before the crop tool
  // opens; the first tab's review stays until Escape there ends it.
  activate(1);
  ASSERT_TRUE(click("Crop pages"));
  ASSERT_TRUE(w_.frames_until([&] { return !view(1).camera_review; }, 600));
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Crop>(w_.app->tools.quick_tool));
  EXPECT_EQ(doc(1).undo_steps(), 1u) << "the review's edits stay";
  activate(0);
  ASSERT_TRUE(view(0).camera_review);
  w_.press_key(tk::Key::Escape);
  ASSERT_TRUE(w_.frames_until([&] { return !view(0).camera_review; }, 600));
  EXPECT_TRUE(std::holds_alternative<quarn_desktop::state::tool::Crop>(w_.app->tools.quick_tool))
      << "only the camera tool gives way to Select";
  EXPECT_EQ(doc(0).undo_steps(), 2u);
}

}  // namespace QUARN_TEST_FILE
