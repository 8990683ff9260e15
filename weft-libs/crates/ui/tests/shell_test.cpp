// Draws a rail with icons in a real window (GLFW, OpenGL 3) under Xvfb and
// checks the screenshot. Starts its own Xvfb when no display is set.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "weft_ui/capture.hpp"
#include "weft_ui/panes/rail.hpp"
#include "weft_ui/shell.hpp"

extern char** environ;

namespace tk = weft_ui::tk;
namespace rail = weft_ui::panes::rail;

namespace {

class Display {
 public:
  Display() {
    const char* d = std::getenv("DISPLAY");
    if (d && *d) return;
    for (int n = 91; n < 140; ++n) {
      std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
      if (std::filesystem::exists(socket) || std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock")) continue;
      std::string name = ":" + std::to_string(n);
      const char* argv[] = {"Xvfb", name.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp", nullptr};
      if (const int err = posix_spawnp(&pid_, "Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ); err != 0) {
        pid_ = 0;
        problem_ = "Xvfb could not be started: " + std::string(std::strerror(err));
        return;
      }
      // Setup, not a timing assertion: wait for the server's socket.
      for (int i = 0; i < 200 && !std::filesystem::exists(socket); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
      if (!std::filesystem::exists(socket)) problem_ = "Xvfb did not open " + socket;
      setenv("DISPLAY", name.c_str(), 1);
      return;
    }
    problem_ = "no free X display number for Xvfb";
  }
  // Why no X server could be made ready; empty when one is there.
  const std::string& problem() const { return problem_; }
  ~Display() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }

 private:
  pid_t pid_ = 0;
  std::string problem_;
};

bool write_png(const std::string& path, const tk::ColorImage& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
               PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (std::uint64_t y = 0; y < image.height; ++y)
    png_write_row(png, reinterpret_cast<png_const_bytep>(image.pixels.data() + y * image.width));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

}  // namespace

TEST(WindowShell, RailWithIconsRendersUnderXvfb) {
  // The test brings its own X server, so a window that does not open is a fault to see, not a reason to skip.
  Display display;
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto opened = weft_ui::shell::Window::open({"rail test", 480, 320, true});
  ASSERT_TRUE(opened) << "the window did not open: " << opened.error();
  auto& window = **opened;

  std::vector<rail::RailItem<int>> items = {
      {rail::IconName{"bookmark"}, "Bookmarks", true, std::nullopt, true, 1},
      {rail::IconName{"message-square"}, "Comments", true, std::nullopt, true, 2},
      {rail::IconName{"search"}, "Search", false, std::nullopt, true, 3},
      {rail::IconName{"layers"}, "Layers", false, std::nullopt, false, 4},
  };
  auto draw = [&](tk::Ui& ui) {
    rail::Rail::show<int>(ui, rail::Rail(tk::Id::from("rail")).width(49).button(34), items, 2, {});
  };
  for (int i = 0; i < 3; ++i) window.frame(draw);

  auto [slot, callback] = weft_ui::capture::CaptureSlot::create(window.ctx(), window.ctx().viewport_id(),
                                                                 weft_ui::capture::control_channel_limit);
  window.frame([&](tk::Ui& ui) {
    draw(ui);
    ui.ctx().send_command(tk::command::Screenshot{callback});
  });
  auto outcome = slot.take();
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->has_value()) << outcome->error().message();
  const tk::ColorImage& shot = ***outcome;
  ASSERT_EQ(shot.width, 480u);
  ASSERT_EQ(shot.height, 320u);
  EXPECT_TRUE(write_png("rail_screenshot.png", shot));

  // The rail's column (the right 49 points) holds bright icon strokes on the
  // dark panel; the rest of the window is plain background.
  const tk::Color32 bg = window.ctx().style().visuals.panel_fill;
  auto far_from_bg = [&](tk::Color32 p) {
    return std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 90;
  };
  int rail_ink = 0, elsewhere = 0;
  for (std::uint64_t y = 0; y < shot.height; ++y)
    for (std::uint64_t x = 0; x < shot.width; ++x) {
      bool ink = far_from_bg(shot.pixels[y * shot.width + x]);
      if (x >= 480 - 49) rail_ink += ink;
      else if (x < 420) elsewhere += ink;
    }
  EXPECT_GT(rail_ink, 100);
  EXPECT_EQ(elsewhere, 0);
}

TEST(WindowShell, LabelsOfSixScriptsDrawTheirGlyphs) {
  Display display;
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto opened = weft_ui::shell::Window::open({"text test", 640, 480, true});
  ASSERT_TRUE(opened) << "the window did not open: " << opened.error();
  auto& window = **opened;
  const char* labels[] = {"Open recent file", "Открыть недавний файл", "فتح ملف حديث",
                          "פתח קובץ אחרון", "हाल की फ़ाइल खोलें", "打开最近的文件"};
  std::vector<tk::Rect> rects;
  auto draw = [&](tk::Ui& ui) {
    rects.clear();
    for (float size : {11.0f, 13.0f, 18.0f})
      for (const char* l : labels) {
        ui.style_mut().body_size = size;
        rects.push_back(ui.label(l).rect);
      }
  };
  for (int i = 0; i < 3; ++i) window.frame(draw);
  auto [slot, callback] = weft_ui::capture::CaptureSlot::create(window.ctx(), window.ctx().viewport_id(),
                                                                 weft_ui::capture::control_channel_limit);
  window.frame([&](tk::Ui& ui) {
    draw(ui);
    ui.ctx().send_command(tk::command::Screenshot{callback});
  });
  auto outcome = slot.take();
  ASSERT_TRUE(outcome && outcome->has_value());
  const tk::ColorImage& shot = ***outcome;
  EXPECT_TRUE(write_png("text_screenshot.png", shot));
  const tk::Color32 bg = window.ctx().style().visuals.panel_fill;
  // Each label's box holds glyph strokes: some ink, far from a filled block.
  for (std::size_t i = 0; i < rects.size(); ++i) {
    const tk::Rect r = rects[i];
    int ink = 0, area = 0;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y)
      for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
        const tk::Color32 p = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
        ink += std::abs(p.r - bg.r) + std::abs(p.g - bg.g) + std::abs(p.b - bg.b) > 120;
        ++area;
      }
    EXPECT_GT(ink, area / 40) << labels[i % 6];
    EXPECT_LT(ink, area / 2) << labels[i % 6];
  }
}
