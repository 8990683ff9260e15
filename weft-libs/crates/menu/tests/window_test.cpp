// The menu bar in a real window: GLFW with OpenGL 3, drawn by ImGui's OpenGL
// renderer. Runs under a private X server (skipped without a display) and
// leaves screenshots in the build folder for a person to look at.

#include "weft_menu/bar.hpp"
#include "weft_ui/shell.hpp"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "bar_harness.hpp"
#include "menu_fixtures.hpp"
#include "quarn_testkit/paths.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace menu_test;
using weft_menu::model::MenuBar;
using weft_menu::model::MenuKind;

// Draws a sample menu bar into a real window and checks the pixels that come out. The fixture
// makes the window and its OpenGL context; the test then builds a harness, an ImGui renderer on
// it, and calls frame() with key events. Nothing swaps buffers, so read_back() sees what the last
// frame() drew. The resulting Shot goes to a PNG for people and to a colour count for the
// assertions.
struct Shot {
  int width = 0;
  int height = 0;
  std::vector<unsigned char> rgba;  // top row first
};

Shot read_back(GLFWwindow* window) {
  Shot s;
  glfwGetFramebufferSize(window, &s.width, &s.height);
  std::vector<unsigned char> bottom_up(static_cast<std::size_t>(s.width) * s.height * 4);
  // Alignment 1 means no padding between rows, so each is exactly width * 4 bytes, as the copy
  // below assumes.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, s.width, s.height, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
  s.rgba.resize(bottom_up.size());
  const std::size_t row = static_cast<std::size_t>(s.width) * 4;
  // OpenGL returns the bottom row first. At height 260, output row 0 comes from source row 259.
  for (int y = 0; y < s.height; ++y)
    std::copy_n(bottom_up.data() + (s.height - 1 - y) * row, row, s.rgba.data() + y * row);
  return s;
}

bool write_png(const Shot& s, const std::filesystem::path& path) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // libpng reports an error by jumping back here with a nonzero value, so this has to be set
  // before the first call that writes. The jump releases both structs and the file, and the caller
  // gets false.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, s.width, s.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < s.height; ++y) png_write_row(png, s.rgba.data() + static_cast<std::size_t>(y) * s.width * 4);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(f);
  return true;
}

// Distinct colours in a band of rows: a blank or uniformly cleared band has one.
std::size_t colours_in_rows(const Shot& s, int y0, int y1) {
  std::set<std::uint32_t> seen;
  // The band is clamped to the image, so a rectangle reaching past an edge reads no pixel outside
  // it; an empty band counts 0 colours.
  for (int y = std::max(0, y0); y < std::min(s.height, y1); ++y)
    for (int x = 0; x < s.width; ++x) {
      const unsigned char* p = s.rgba.data() + (static_cast<std::size_t>(y) * s.width + x) * 4;
      // Alpha is left out of the key: red 1, green 2, blue 3 packs to 0x030201.
      seen.insert(p[0] | (p[1] << 8) | (p[2] << 16));
    }
  return seen.size();
}

// The File menu mixes a submenu, a separator, a check mark and a radio pair, so one open menu
// draws all of them.
MenuBar sample() {
  MenuBar bar;
  Item open = item("file.open", ch(Key::O, true));
  open.label = "Open…";
  Item grid = item("view.grid");
  grid.label = "Show Grid";
  grid.mark = weft_menu::model::mark::Check{true};
  Item single = item("view.single");
  single.label = "Single Page";
  single.mark = weft_menu::model::mark::Radio{true};
  Item two = item("view.two");
  two.label = "Two Pages";
  two.mark = weft_menu::model::mark::Radio{false};
  Item a = item("recent.a");
  a.label = "Report.pdf";
  bar.menus.push_back(Menu{"File", {open, sub("Open Recent", {a}), Separator{}, grid, single, two}, MenuKind::File});
  bar.menus.push_back(Menu{"Edit", {item("edit.undo", ch(Key::Z, true))}, MenuKind::Edit});
  bar.menus.push_back(Menu{"View", {item("view.zoom_in")}, MenuKind::View});
  bar.menus.push_back(Menu{"Window", {item("window.tile")}, MenuKind::Window});
  bar.menus.push_back(Menu{"Help", {item("help.guide")}, MenuKind::Help});
  return bar;
}

class Window : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip leaves SetUp at once and the test body does not run, but TearDown still does, with
    // window_ null.
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "no display";
    ASSERT_TRUE(glfwInit());
    // Version 3.3 core has to agree with the "#version 330 core" the Renderer hands to its
    // shaders.
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    window_ = glfwCreateWindow(640, 260, "menu bar", nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    glfwMakeContextCurrent(window_);
    out_dir_ = std::filesystem::path(quarn_testkit::paths::artefact_dir());
    std::filesystem::create_directories(out_dir_);
  }
  void TearDown() override {
    if (window_) glfwDestroyWindow(window_);
    glfwTerminate();
  }

  // The toolkit's draw lists go through ImGui's OpenGL renderer, which must
  // go before the toolkit context that owns the ImGui context.
  struct Renderer {
    explicit Renderer(Harness& h) {
      // The backend keeps its state in the current ImGui context, so the harness's context must be
      // current before Init. The test declares the Renderer after the Harness, so it is destroyed
      // first, while the window still exists.
      ImGui::SetCurrentContext(h.ctx.imgui());
      ok = ImGui_ImplOpenGL3_Init("#version 330 core");
    }
    ~Renderer() {
      if (ok) ImGui_ImplOpenGL3_Shutdown();
    }
    bool ok = false;
  };

  // Sets the screen from the window, runs one frame of the bar and renders it.
  void frame(Harness& h, std::vector<tk::Event> events = {}) {
    // The size is read anew for each frame, which is how a resized window reaches the bar's
    // layout.
    int w = 0, hgt = 0;
    glfwGetFramebufferSize(window_, &w, &hgt);
    h.set_screen({static_cast<float>(w), static_cast<float>(hgt)});
    ImGui::SetCurrentContext(h.ctx.imgui());
    ImGui_ImplOpenGL3_NewFrame();
    h.frame(std::move(events));
    glViewport(0, 0, w, hgt);
    // The panel colour the bar normally sits on.
    const tk::Color32 panel = h.ctx.style().visuals.panel_fill;
    glClearColor(panel.r / 255.0f, panel.g / 255.0f, panel.b / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    // Without draw data the frame is just the panel colour, which the colour counts would catch.
    if (h.last.draw_data) ImGui_ImplOpenGL3_RenderDrawData(h.last.draw_data);
    glFinish();
  }

  GLFWwindow* window_ = nullptr;
  std::filesystem::path out_dir_;
};

TEST_F(Window, ShowsTheBarWithAnOpenMenuAndFoldsTitlesWhenNarrow) {
  Harness h(sample(), {640, 260});
  Renderer renderer(h);
  ASSERT_TRUE(renderer.ok);
  // Text is drawn from the toolkit's glyph atlas, whose pages the renderer
  // uploads through the shell's texture manager.
  h.ctx.set_texture_manager(weft_ui::shell::gl_textures());
  frame(h);
  // Alt+F opens File, Down moves into it and Right opens the submenu. Each step gets its own
  // frame, and the assertions below confirm where the keys led.
  frame(h, {Harness::alt_down(), tk::event::Key{TKey::F, true, false, Modifiers::ALT()}});
  frame(h, {Harness::alt_up()});
  frame(h, {tk::event::Key{TKey::ArrowDown, true, false, {}}});
  frame(h, {tk::event::Key{TKey::ArrowRight, true, false, {}}});
  frame(h);
  frame(h);
  ASSERT_EQ(h.open_title(), 0u);
  ASSERT_EQ(h.state().rows.size(), 2u);  // File and its Open Recent submenu

  const Shot wide = read_back(window_);
  ASSERT_TRUE(write_png(wide, out_dir_ / "menu_bar_open.png"));
  // An empty bar is enough to obtain the id, which relies on the id not depending on the menus.
  const Rect bar = h.ctx.access().find(MenuBarUi(MenuBar{}).id)->bounds;
  // A cleared band has one colour; text with smoothed edges brings in many shades, hence a
  // threshold above a handful.
  EXPECT_GT(colours_in_rows(wide, static_cast<int>(bar.min.y), static_cast<int>(bar.max.y)), 4u);
  const Rect level = h.state().level_rects[0];
  EXPECT_GT(colours_in_rows(wide, static_cast<int>(level.min.y), static_cast<int>(level.max.y)), 4u);

  frame(h, {tk::event::Key{TKey::Escape, true, false, {}}});
  glfwSetWindowSize(window_, 150, 260);
  // The window system may apply the new size late. This polls up to 20 times with waits of at most
  // 0.05 s, about one second in all; if the width never arrives, the check on narrow.width fails.
  for (int i = 0; i < 20; ++i) {
    glfwPollEvents();
    int w = 0, hgt = 0;
    glfwGetFramebufferSize(window_, &w, &hgt);
    if (w == 150) break;
    glfwWaitEventsTimeout(0.05);
  }
  frame(h);
  frame(h);
  EXPECT_TRUE(h.node_labelled("⋯"));
  const Shot narrow = read_back(window_);
  ASSERT_TRUE(write_png(narrow, out_dir_ / "menu_bar_narrow.png"));
  EXPECT_EQ(narrow.width, 150);
  // The rows measured in the wide window are used again, since only the width was changed.
  EXPECT_GT(colours_in_rows(narrow, static_cast<int>(bar.min.y), static_cast<int>(bar.max.y)), 4u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
