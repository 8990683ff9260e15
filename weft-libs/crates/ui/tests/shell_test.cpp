// The window shell in a real window (GLFW, OpenGL 3) under Xvfb: drawing
// checked on screenshots, the window calls, waits, drops and the clipboard.
// Starts its own Xvfb when no display is set.

#include <gtest/gtest.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <thread>

#include "weft_ui/capture.hpp"
#include "weft_ui/panes/rail.hpp"
#include "weft_ui/shell.hpp"

extern char** environ;

namespace QUARN_TEST_FILE {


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

// One server for the whole run: a second one would find DISPLAY pointing at
// the first after it was gone.
Display& shared_display() {
  static Display display;
  return display;
}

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
  Display& display = shared_display();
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

TEST(WindowShell, ACoveredWindowStillGivesItsWholeScreenshot) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  weft_ui::shell::WindowOptions below{"covered", 320, 200, true};
  below.position = std::array<int, 2>{0, 0};
  below.clear_color = std::array<float, 4>{1.0f, 0.0f, 0.0f, 1.0f};
  auto opened = weft_ui::shell::Window::open(below);
  ASSERT_TRUE(opened) << opened.error();
  auto draw = [](tk::Ui& ui) { (void)ui; };
  for (int i = 0; i < 3; ++i) (*opened)->frame(draw);
  weft_ui::shell::WindowOptions above{"cover", 320, 200, true};
  above.position = std::array<int, 2>{0, 0};
  above.clear_color = std::array<float, 4>{0.0f, 0.0f, 1.0f, 1.0f};
  auto cover = weft_ui::shell::Window::open(above);
  ASSERT_TRUE(cover) << cover.error();
  for (int i = 0; i < 3; ++i) (*cover)->frame(draw);

  auto [slot, callback] = weft_ui::capture::CaptureSlot::create((*opened)->ctx(), (*opened)->ctx().viewport_id(),
                                                                 weft_ui::capture::control_channel_limit);
  (*opened)->frame([&](tk::Ui& ui) { ui.ctx().send_command(tk::command::Screenshot{callback}); });
  auto outcome = slot.take();
  ASSERT_TRUE(outcome && outcome->has_value());
  const tk::ColorImage& shot = ***outcome;
  ASSERT_EQ(shot.pixels.size(), 320u * 200u);
  // Every pixel is the covered window's own red, none the cover's blue.
  std::size_t red = 0;
  for (const tk::Color32& p : shot.pixels) red += p.r == 255 && p.g == 0 && p.b == 0 && p.a == 255;
  EXPECT_EQ(red, shot.pixels.size());
}

TEST(WindowShell, LabelsOfSixScriptsDrawTheirGlyphs) {
  Display& display = shared_display();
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

namespace {

// The picture of one more frame drawn with `draw`, taken before the swap.
tk::ColorImage capture_frame(weft_ui::shell::Window& window, const std::function<void(tk::Ui&)>& draw) {
  auto [slot, callback] = weft_ui::capture::CaptureSlot::create(window.ctx(), window.ctx().viewport_id(),
                                                                 weft_ui::capture::control_channel_limit);
  window.frame([&](tk::Ui& ui) {
    draw(ui);
    ui.ctx().send_command(tk::command::Screenshot{callback});
  });
  auto outcome = slot.take();
  if (!outcome || !outcome->has_value()) return {};
  return ***outcome;
}

// Whether the X server knows a window of exactly this name.
bool x_window_named(const std::string& name) {
  const char* argv[] = {"xwininfo", "-name", name.c_str(), nullptr};
  pid_t pid = 0;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  const int err = posix_spawnp(&pid, "xwininfo", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (err != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::unique_ptr<weft_ui::shell::Window> open_window(weft_ui::shell::WindowOptions options) {
  auto opened = weft_ui::shell::Window::open(options);
  EXPECT_TRUE(opened) << "the window did not open: " << opened.error();
  return opened ? std::move(*opened) : nullptr;
}

}  // namespace

TEST(WindowShell, TitleReachesTheWindowSystem) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"first title", 320, 200, true});
  ASSERT_TRUE(window);
  window->frame([](tk::Ui&) {});
  EXPECT_TRUE(x_window_named("first title"));
  window->set_title("a.pdf - QUARN");
  window->frame([](tk::Ui&) {});
  EXPECT_TRUE(x_window_named("a.pdf - QUARN"));
  EXPECT_FALSE(x_window_named("first title"));
}

TEST(WindowShell, WakeFromAnotherThreadEndsTheWait) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  // Hidden: no expose or focus events of its own to end a wait.
  auto window = open_window({"wake test", 200, 100, false});
  ASSERT_TRUE(window);
  window->frame([](tk::Ui&) {});
  for (int i = 0; i < 50 && window->wait_events(0.02); ++i) window->frame([](tk::Ui&) {});
  // Nothing to wait for: the wait times out and says so.
  EXPECT_FALSE(window->wait_events(0.05));

  auto wake = window->waker();
  std::jthread other([wake] { wake(); });
  // A long limit: only the wake can end this wait with true.
  EXPECT_TRUE(window->wait_events(60.0));
  other.join();
  window->frame([](tk::Ui&) {});
  window.reset();
  wake();  // the window is gone: a late wake does nothing
}

// While frames follow one another, each moves by the clock's time since the
// one before; the first, and one after a wait for input, by 1/60 s.
TEST(WindowShell, AFramesTimeComesFromTheClock) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"frame time", 200, 100, false});
  ASSERT_TRUE(window);
  struct Seen {
    double time;
    float dt;
  };
  auto frame = [&](bool ask_next) {
    Seen seen{};
    window->frame([&](tk::Ui& ui) {
      seen = {ui.ctx().input().time, ui.ctx().input().dt};
      if (ask_next) ui.ctx().request_repaint();
    });
    return seen;
  };
  const Seen first = frame(true);
  EXPECT_FLOAT_EQ(first.dt, 1.0f / 60.0f);
  // Not a timing assertion: the pause only makes the time unlike 1/60 s.
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  const Seen second = frame(false);
  EXPECT_GE(second.dt, 0.04f);
  EXPECT_NEAR(second.dt, std::min(second.time - first.time, 0.1), 1e-5);
  for (int i = 0; i < 50 && window->wait_events(0.02); ++i) frame(false);
  frame(false);  // nothing came in: this one asks for no frame after it
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  EXPECT_FLOAT_EQ(frame(false).dt, 1.0f / 60.0f) << "a frame after a wait";
}

TEST(WindowShell, DroppedFilesReachOneFrame) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  for (bool accept : {true, false}) {
    weft_ui::shell::WindowOptions options{"drop test", 200, 100, false};
    options.drop_files = accept;
    auto window = open_window(options);
    ASSERT_TRUE(window);
    window->inject_dropped_files({"/tmp/a.pdf", "/tmp/two words.pdf"});
    std::vector<std::vector<std::string>> seen;
    for (int i = 0; i < 2; ++i)
      window->frame([&](tk::Ui& ui) { seen.push_back(weft_ui::shell::frame_input(ui.ctx()).dropped_files); });
    using Paths = std::vector<std::string>;
    EXPECT_EQ(seen[0], accept ? Paths({"/tmp/a.pdf", "/tmp/two words.pdf"}) : Paths{}) << accept;
    EXPECT_EQ(seen[1], Paths{}) << accept;
  }
}

TEST(WindowShell, ClipboardTextRoundTrip) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"clipboard test", 200, 100, false});
  ASSERT_TRUE(window);
  window->set_clipboard_text("Grüße, мир ✓");
  EXPECT_EQ(window->clipboard_text(), "Grüße, мир ✓");
  // Text a frame copies goes to the system clipboard.
  window->frame([](tk::Ui& ui) { ui.ctx().copy_text("copied in a frame"); });
  EXPECT_EQ(window->clipboard_text(), "copied in a frame");
  // A frame reads the same text through its frame input, as input injected
  // by a plug-in pastes it.
  std::optional<std::string> read;
  window->frame([&](tk::Ui& ui) {
    const auto& input = weft_ui::shell::frame_input(ui.ctx());
    if (input.clipboard_text) read = input.clipboard_text();
  });
  EXPECT_EQ(read, "copied in a frame");
}

TEST(WindowShell, PremultipliedImageBlendsAsPremultiplied) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"blend test", 200, 100, true});
  ASSERT_TRUE(window);
  // Half-covering red, premultiplied: (128, 0, 0, 128).
  tk::ColorImage texel{1, 1, {tk::Color32::premultiplied(128, 0, 0, 128)}};
  auto textures = weft_ui::shell::gl_textures();
  const tk::TextureId tex = textures->upload(texel);
  auto draw = [&](tk::Ui& ui) {
    tk::Painter p = ui.painter();
    p.rect_filled(tk::Rect::from_min_size({0, 0}, {200, 100}), 0, tk::Color32::white());
    weft_ui::shell::premultiplied_image(p, tex, tk::Rect::from_min_size({10, 10}, {40, 40}));
    // Drawn after: straight blending again, which counts the red twice as weak.
    p.image(tex, tk::Rect::from_min_size({100, 10}, {40, 40}), tk::Color32::white());
  };
  window->frame(draw);
  const tk::ColorImage shot = capture_frame(*window, draw);
  ASSERT_EQ(shot.width, 200u);
  auto at = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y) * shot.width + x]; };
  auto near = [](tk::Color32 p, int r, int g, int b) {
    return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2;
  };
  // 128 + 255 * (1 - 128/255) over white: full red, half green and blue.
  const tk::Color32 pre = at(30, 30), straight = at(120, 30);
  EXPECT_TRUE(near(pre, 255, 127, 127)) << int(pre.r) << " " << int(pre.g) << " " << int(pre.b);
  EXPECT_TRUE(near(straight, 191, 127, 127)) << int(straight.r) << " " << int(straight.g) << " " << int(straight.b);
  textures->free(tex);
}

// A clip rectangle with edges inside pixels keeps exactly the pixels whose
// centres it holds, at any zoom: none lost at the far edges (the OpenGL
// back-end truncates the corner and the size apart, which cost the last
// column of a text clipped at its own width), none gained past them.
TEST(WindowShell, AClipRectangleKeepsThePixelsWhoseCentresItHolds) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"clip test", 200, 100, true});
  ASSERT_TRUE(window);
  const tk::Rect clip = tk::Rect::from_min_max({10.4f, 5.6f}, {50.0f, 30.3f});
  auto draw = [&](tk::Ui& ui) {
    tk::Painter p = ui.painter();
    p.rect_filled(ui.ctx().screen_rect(), 0, tk::Color32::white());
    p.with_clip(clip).rect_filled(ui.ctx().screen_rect(), 0, tk::Color32::rgb(255, 0, 0));
  };
  for (float zoom : {1.0f, 1.5f}) {
    window->ctx().set_zoom_factor(zoom);
    window->frame(draw);
    const tk::ColorImage shot = capture_frame(*window, draw);
    ASSERT_EQ(shot.width, 200u);
    int wrong = 0;
    std::string first;
    for (std::uint64_t y = 0; y < 60; ++y)
      for (std::uint64_t x = 0; x < 110; ++x) {
        const tk::Vec2 centre{(static_cast<float>(x) + 0.5f) / zoom, (static_cast<float>(y) + 0.5f) / zoom};
        const bool inside = clip.contains(centre);
        const bool red = shot.pixels[y * shot.width + x] == tk::Color32::rgb(255, 0, 0);
        if (inside != red && wrong++ == 0) first = std::to_string(x) + "," + std::to_string(y);
      }
    EXPECT_EQ(wrong, 0) << "zoom " << zoom << ", first wrong pixel at " << first;
  }
}

// The context's zoom factor lays the next frames out in points that many
// pixels wide: the frame is smaller in points, the pixels per point grow,
// and what is drawn covers that many more pixels. Factors that are not
// finite and above 0 are refused.
TEST(WindowShell, TheZoomFactorEnlargesWhatTheNextFramesDraw) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"zoom test", 200, 100, true});
  ASSERT_TRUE(window);
  tk::Context& ctx = window->ctx();
  for (float refused : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    ctx.set_zoom_factor(refused);
    EXPECT_EQ(ctx.zoom_factor(), 1.0f) << refused;
  }
  auto draw = [](tk::Ui& ui) {
    tk::Painter p = ui.painter();
    p.rect_filled(ui.ctx().screen_rect(), 0, tk::Color32::white());
    p.rect_filled(tk::Rect::from_min_size({0, 0}, {40, 20}), 0, tk::Color32::rgb(255, 0, 0));
  };
  window->frame(draw);
  ctx.set_zoom_factor(2.0f);
  tk::Rect screen;
  float ppp = 0, frame_ppp = 0;
  auto shot_of = [&] {
    return capture_frame(*window, [&](tk::Ui& ui) {
      screen = ui.ctx().screen_rect();
      ppp = weft_ui::shell::frame_input(ui.ctx()).pixels_per_point;
      frame_ppp = weft_ui::shell::pixels_per_point(ui.ctx());
      draw(ui);
    });
  };
  const tk::ColorImage shot = shot_of();
  EXPECT_FLOAT_EQ(screen.width(), 100.0f);
  EXPECT_FLOAT_EQ(screen.height(), 50.0f);
  EXPECT_FLOAT_EQ(ppp, 2.0f);
  EXPECT_FLOAT_EQ(frame_ppp, 2.0f);
  ASSERT_EQ(shot.width, 200u);
  auto at = [&](int x, int y) { return shot.pixels[static_cast<std::size_t>(y) * shot.width + x]; };
  EXPECT_EQ(at(70, 30), tk::Color32::rgb(255, 0, 0)) << "40 x 20 points are 80 x 40 pixels";
  EXPECT_EQ(at(90, 45), tk::Color32::white());
}

// Without a window the display counts as one pixel per screen unit: the
// frame's pixels per point are the zoom factor alone.
TEST(WindowShell, WithoutAWindowThePixelsPerPointAreTheZoomFactor) {
  tk::Context ctx;
  EXPECT_FLOAT_EQ(weft_ui::shell::pixels_per_point(ctx), 1.0f);
  ctx.set_zoom_factor(1.5f);
  EXPECT_FLOAT_EQ(weft_ui::shell::pixels_per_point(ctx), 1.5f);
}

// A frame that would draw what is already shown is not drawn again; the
// window keeps showing it, and the same triangles over a texture whose
// pixels changed are drawn.
TEST(WindowShell, AFrameShowingNothingNewKeepsThePictureAndATextureChangeShows) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"repaint test", 200, 100, true});
  ASSERT_TRUE(window);
  auto textures = weft_ui::shell::gl_textures();
  const tk::TextureId tex = textures->upload(tk::ColorImage{1, 1, {tk::Color32::rgb(255, 0, 0)}});
  auto draw = [&](tk::Ui& ui) {
    ui.painter().image(tex, tk::Rect::from_min_size({0, 0}, {200, 100}), tk::Color32::white());
  };
  auto centre = [&] {
    const tk::ColorImage shot = window->read_pixels();
    return shot.pixels.at(50 * shot.width + 100);
  };
  window->frame(draw);
  EXPECT_EQ(centre(), tk::Color32::rgb(255, 0, 0));
  for (int i = 0; i < 3; ++i) window->frame(draw);
  EXPECT_EQ(centre(), tk::Color32::rgb(255, 0, 0));
  textures->update(tex, tk::ColorImage{1, 1, {tk::Color32::rgb(0, 0, 255)}});
  window->frame(draw);
  EXPECT_EQ(centre(), tk::Color32::rgb(0, 0, 255));
  textures->free(tex);
}

TEST(WindowShell, TexturesKnowTheGpuLimit) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  auto window = open_window({"texture test", 200, 100, false});
  ASSERT_TRUE(window);
  std::uint32_t side = 0;
  std::optional<std::string> label;
  window->frame([&](tk::Ui& ui) {
    side = ui.ctx().max_texture_side();
    const tk::TextureId id = ui.ctx().load_texture("tile-1", tk::ColorImage{1, 1, {tk::Color32::white()}});
    label = ui.ctx().texture_label(id);
    ui.ctx().free_texture(id);
  });
  // Every GL 3 implementation allows at least 1024.
  EXPECT_GE(side, 1024u);
  EXPECT_EQ(label, "tile-1");
}

TEST(WindowShell, FullScreenTogglesAndGivesTheWindowBack) {
  Display& display = shared_display();
  ASSERT_TRUE(display.problem().empty()) << display.problem();
  weft_ui::shell::WindowOptions options{"full screen test", 400, 300, true};
  options.position = std::array<int, 2>{30, 40};
  auto window = open_window(options);
  ASSERT_TRUE(window);
  window->frame([](tk::Ui&) {});
  const auto area = window->monitor_work_area();
  ASSERT_TRUE(area);

  // Without a window manager the work area is the whole screen.
  const std::array<int, 2> screen{static_cast<int>(area->width()), static_cast<int>(area->height())};
  window->set_full_screen(true);
  weft_ui::shell::FrameInput seen;
  for (int i = 0; i < 20 && seen.inner_size != screen; ++i)
    window->frame([&](tk::Ui& ui) { seen = weft_ui::shell::frame_input(ui.ctx()); });
  EXPECT_TRUE(window->full_screen());
  EXPECT_TRUE(seen.full_screen);
  EXPECT_EQ(seen.inner_size, screen);

  window->set_full_screen(false);
  for (int i = 0; i < 20 && window->inner_size() != std::array<int, 2>{400, 300}; ++i) window->frame([](tk::Ui&) {});
  EXPECT_FALSE(window->full_screen());
  EXPECT_EQ(window->inner_size(), (std::array<int, 2>{400, 300}));
}

}  // namespace QUARN_TEST_FILE
