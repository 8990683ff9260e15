#include "weft_ui/shell.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "quarn_platform/utf8.hpp"

namespace weft_ui::shell {

using namespace weft_ui::tk;

namespace {

class GlTextures final : public TextureManager {
 public:
  TextureId upload(const ColorImage& image) override {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height), 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
    return tex;
  }
  void update(TextureId id, const ColorImage& image) override {
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                    GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  }
  void free(TextureId id) override {
    GLuint tex = static_cast<GLuint>(id);
    glDeleteTextures(1, &tex);
  }
};

}  // namespace

std::shared_ptr<TextureManager> gl_textures() { return std::make_shared<GlTextures>(); }

namespace {

std::optional<Key> map_key(int key) {
  if (key >= GLFW_KEY_A && key <= GLFW_KEY_Z) return static_cast<Key>(key - GLFW_KEY_A);
  if (key >= GLFW_KEY_0 && key <= GLFW_KEY_9) return static_cast<Key>(static_cast<int>(Key::Num0) + key - GLFW_KEY_0);
  if (key >= GLFW_KEY_F1 && key <= GLFW_KEY_F25) return static_cast<Key>(static_cast<int>(Key::F1) + key - GLFW_KEY_F1);
  switch (key) {
    case GLFW_KEY_ESCAPE: return Key::Escape;
    case GLFW_KEY_TAB: return Key::Tab;
    case GLFW_KEY_BACKSPACE: return Key::Backspace;
    case GLFW_KEY_ENTER: case GLFW_KEY_KP_ENTER: return Key::Enter;
    case GLFW_KEY_SPACE: return Key::Space;
    case GLFW_KEY_INSERT: return Key::Insert;
    case GLFW_KEY_DELETE: return Key::Delete;
    case GLFW_KEY_HOME: return Key::Home;
    case GLFW_KEY_END: return Key::End;
    case GLFW_KEY_PAGE_UP: return Key::PageUp;
    case GLFW_KEY_PAGE_DOWN: return Key::PageDown;
    case GLFW_KEY_UP: return Key::ArrowUp;
    case GLFW_KEY_DOWN: return Key::ArrowDown;
    case GLFW_KEY_LEFT: return Key::ArrowLeft;
    case GLFW_KEY_RIGHT: return Key::ArrowRight;
    case GLFW_KEY_MINUS: case GLFW_KEY_KP_SUBTRACT: return Key::Minus;
    case GLFW_KEY_EQUAL: return Key::Equals;
    case GLFW_KEY_KP_ADD: return Key::Plus;
    case GLFW_KEY_LEFT_BRACKET: return Key::OpenBracket;
    case GLFW_KEY_RIGHT_BRACKET: return Key::CloseBracket;
    case GLFW_KEY_BACKSLASH: return Key::Backslash;
    case GLFW_KEY_SEMICOLON: return Key::Semicolon;
    case GLFW_KEY_APOSTROPHE: return Key::Quote;
    case GLFW_KEY_GRAVE_ACCENT: return Key::Backtick;
    case GLFW_KEY_COMMA: return Key::Comma;
    case GLFW_KEY_PERIOD: return Key::Period;
    case GLFW_KEY_SLASH: return Key::Slash;
    case GLFW_KEY_LEFT_SHIFT: return Key::ShiftLeft;
    case GLFW_KEY_RIGHT_SHIFT: return Key::ShiftRight;
    case GLFW_KEY_LEFT_CONTROL: return Key::ControlLeft;
    case GLFW_KEY_RIGHT_CONTROL: return Key::ControlRight;
    case GLFW_KEY_LEFT_ALT: return Key::AltLeft;
    case GLFW_KEY_RIGHT_ALT: return Key::AltRight;
    case GLFW_KEY_LEFT_SUPER: return Key::SuperLeft;
    case GLFW_KEY_RIGHT_SUPER: return Key::SuperRight;
    default: return std::nullopt;
  }
}

Modifiers map_mods(int mods) {
  Modifiers m;
  m.alt = mods & GLFW_MOD_ALT;
  m.shift = mods & GLFW_MOD_SHIFT;
  m.ctrl = m.command = mods & GLFW_MOD_CONTROL;
  return m;
}

// GLFW 3.3 has no diagonal-resize or grab cursors; these are drawn here:
// a black shape with a white outline on a 16 × 16 grid.
GLFWcursor* make_cursor(CursorIcon icon) {
  constexpr int n = 16;
  std::vector<unsigned char> px(n * n * 4, 0);
  auto plot = [&](int x, int y, unsigned char v) {
    if (x < 0 || y < 0 || x >= n || y >= n) return;
    unsigned char* p = &px[(y * n + x) * 4];
    if (p[3] && p[0] == 0) return;  // black wins over the outline
    p[0] = p[1] = p[2] = v;
    p[3] = 255;
  };
  auto shape = [&](auto inside) {
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (inside(x, y)) {
          for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) plot(x + dx, y + dy, 255);
        }
    for (int y = 0; y < n; ++y)
      for (int x = 0; x < n; ++x)
        if (inside(x, y)) {
          unsigned char* p = &px[(y * n + x) * 4];
          p[0] = p[1] = p[2] = 0;
          p[3] = 255;
        }
  };
  switch (icon) {
    case CursorIcon::ResizeNwSe:
    case CursorIcon::ResizeNeSw: {
      // A double arrow along the diagonal: the shaft plus two arrowheads.
      const bool flip = icon == CursorIcon::ResizeNeSw;
      shape([flip](int px_x, int y) {
        int x = flip ? 15 - px_x : px_x;
        bool shaft = x == y && x >= 2 && x <= 13;
        bool head_a = x >= 2 && y >= 2 && x + y <= 8;
        bool head_b = x <= 13 && y <= 13 && x + y >= 22;
        return shaft || head_a || head_b;
      });
      break;
    }
    default:  // grab and grabbing: an open or closed hand as a filled disc or ring
      shape([icon](int x, int y) {
        int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        return icon == CursorIcon::Grabbing ? d <= 25 : (d <= 36 && d >= 16);
      });
      break;
  }
  GLFWimage image{n, n, px.data()};
  return glfwCreateCursor(&image, n / 2, n / 2);
}

std::once_flag glfw_once;
bool glfw_ok = false;

}  // namespace

struct Window::Impl {
  GLFWwindow* window = nullptr;
  std::unique_ptr<Context> ctx;
  std::vector<Event> events;
  std::optional<bool> focused;
  bool backend = false;
  int fb_w = 0, fb_h = 0;
  std::map<CursorIcon, GLFWcursor*> cursors;
  CursorIcon shown_cursor = CursorIcon::Default;

  void set_cursor(CursorIcon icon) {
    if (icon == shown_cursor) return;
    shown_cursor = icon;
    auto it = cursors.find(icon);
    if (it == cursors.end()) {
      GLFWcursor* c = nullptr;
      switch (icon) {
        case CursorIcon::Default: break;
        case CursorIcon::PointingHand: c = glfwCreateStandardCursor(GLFW_HAND_CURSOR); break;
        case CursorIcon::ResizeHorizontal: c = glfwCreateStandardCursor(GLFW_HRESIZE_CURSOR); break;
        case CursorIcon::ResizeVertical: c = glfwCreateStandardCursor(GLFW_VRESIZE_CURSOR); break;
        case CursorIcon::Text: c = glfwCreateStandardCursor(GLFW_IBEAM_CURSOR); break;
        default: c = make_cursor(icon); break;
      }
      it = cursors.emplace(icon, c).first;
    }
    glfwSetCursor(window, it->second);
  }

  static Impl* of(GLFWwindow* w) { return static_cast<Impl*>(glfwGetWindowUserPointer(w)); }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

std::expected<std::unique_ptr<Window>, std::string> Window::open(const WindowOptions& options) {
  std::call_once(glfw_once, [] { glfw_ok = glfwInit() == GLFW_TRUE; });
  if (!glfw_ok) return std::unexpected(std::string("The window system is not available."));
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  auto impl = std::make_unique<Impl>();
  impl->window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  if (!impl->window) return std::unexpected(std::string("An OpenGL 3 window could not be created."));
  glfwMakeContextCurrent(impl->window);
  glfwSwapInterval(0);
  impl->ctx = std::make_unique<Context>();
  impl->ctx->set_texture_manager(gl_textures());
  glfwSetWindowUserPointer(impl->window, impl.get());
  glfwSetKeyCallback(impl->window, [](GLFWwindow* w, int key, int, int action, int mods) {
    auto k = map_key(key);
    if (!k || (action != GLFW_PRESS && action != GLFW_RELEASE && action != GLFW_REPEAT)) return;
    Impl::of(w)->events.push_back(event::Key{*k, action != GLFW_RELEASE, action == GLFW_REPEAT, map_mods(mods)});
  });
  glfwSetCharCallback(impl->window, [](GLFWwindow* w, unsigned int cp) {
    std::string s = quarn_platform::utf8::encode(static_cast<char32_t>(cp));
    Impl::of(w)->events.push_back(event::Text{std::move(s)});
  });
  glfwSetCursorPosCallback(impl->window, [](GLFWwindow* w, double x, double y) {
    Impl::of(w)->events.push_back(event::PointerMoved{{static_cast<float>(x), static_cast<float>(y)}});
  });
  glfwSetCursorEnterCallback(impl->window, [](GLFWwindow* w, int entered) {
    if (!entered) Impl::of(w)->events.push_back(event::PointerGone{});
  });
  glfwSetMouseButtonCallback(impl->window, [](GLFWwindow* w, int button, int action, int mods) {
    if (button > 2) return;
    double x = 0, y = 0;
    glfwGetCursorPos(w, &x, &y);
    Impl::of(w)->events.push_back(event::PointerButton{{static_cast<float>(x), static_cast<float>(y)},
                                                       static_cast<PointerButton>(button), action == GLFW_PRESS,
                                                       map_mods(mods)});
  });
  glfwSetScrollCallback(impl->window, [](GLFWwindow* w, double dx, double dy) {
    Impl::of(w)->events.push_back(event::Wheel{{static_cast<float>(dx) * 40.0f, static_cast<float>(dy) * 40.0f}, {}});
  });
  glfwSetWindowFocusCallback(impl->window, [](GLFWwindow* w, int f) {
    Impl::of(w)->events.push_back(event::WindowFocus{f == GLFW_TRUE});
    Impl::of(w)->focused = f == GLFW_TRUE;
  });
  ImGui::SetCurrentContext(impl->ctx->imgui());
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    glfwDestroyWindow(impl->window);
    return std::unexpected(std::string("The OpenGL 3 renderer could not start."));
  }
  impl->backend = true;
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() {
  if (!impl_) return;
  glfwMakeContextCurrent(impl_->window);
  ImGui::SetCurrentContext(impl_->ctx->imgui());
  if (impl_->backend) ImGui_ImplOpenGL3_Shutdown();
  impl_->ctx.reset();  // frees its textures while the GL context is current
  glfwDestroyWindow(impl_->window);
  for (auto& [icon, cursor] : impl_->cursors)
    if (cursor) glfwDestroyCursor(cursor);
}

Context& Window::ctx() { return *impl_->ctx; }
bool Window::should_close() const { return glfwWindowShouldClose(impl_->window); }
void Window::request_close() { glfwSetWindowShouldClose(impl_->window, GLFW_TRUE); }

FrameOutput Window::frame(const std::function<void(Ui&)>& draw) {
  glfwMakeContextCurrent(impl_->window);
  glfwPollEvents();
  int w = 0, h = 0;
  glfwGetWindowSize(impl_->window, &w, &h);
  glfwGetFramebufferSize(impl_->window, &impl_->fb_w, &impl_->fb_h);
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0, 0}, {static_cast<float>(w), static_cast<float>(h)});
  raw.time = glfwGetTime();
  raw.focused = impl_->focused;
  raw.events = std::move(impl_->events);
  impl_->events.clear();
  ImGui::SetCurrentContext(impl_->ctx->imgui());
  ImGui_ImplOpenGL3_NewFrame();
  impl_->ctx->begin_frame(std::move(raw));
  Ui ui = impl_->ctx->root_ui();
  draw(ui);
  FrameOutput out = impl_->ctx->end_frame();

  glViewport(0, 0, impl_->fb_w, impl_->fb_h);
  Color32 bg = impl_->ctx->style().visuals.panel_fill;
  glClearColor(bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  if (out.draw_data) {
    out.draw_data->FramebufferScale = ImVec2(w > 0 ? static_cast<float>(impl_->fb_w) / w : 1.0f,
                                             h > 0 ? static_cast<float>(impl_->fb_h) / h : 1.0f);
    ImGui_ImplOpenGL3_RenderDrawData(out.draw_data);
  }
  for (const ViewportCommand& cmd : out.commands) {
    if (auto* shot = std::get_if<command::Screenshot>(&cmd)) {
      auto image = std::make_shared<ColorImage>(read_pixels());
      if (shot->done)
        if (auto fn = shot->done->take()) (*fn)(std::move(image));
    } else if (std::holds_alternative<command::Close>(cmd)) {
      request_close();
    } else if (std::holds_alternative<command::Minimize>(cmd)) {
      glfwIconifyWindow(impl_->window);
    } else if (std::holds_alternative<command::Focus>(cmd)) {
      glfwFocusWindow(impl_->window);
    }
  }
  impl_->set_cursor(out.cursor);
  if (out.copied_text) glfwSetClipboardString(impl_->window, out.copied_text->c_str());
  glfwSwapBuffers(impl_->window);
  return out;
}

ColorImage Window::read_pixels() const {
  ColorImage image;
  image.width = static_cast<std::uint64_t>(std::max(impl_->fb_w, 0));
  image.height = static_cast<std::uint64_t>(std::max(impl_->fb_h, 0));
  std::vector<Color32> raw(image.width * image.height);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadBuffer(GL_BACK);
  glReadPixels(0, 0, impl_->fb_w, impl_->fb_h, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
  // OpenGL's first row is the bottom one.
  image.pixels.resize(raw.size());
  for (std::uint64_t y = 0; y < image.height; ++y)
    std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * image.width), image.width,
                image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width));
  return image;
}

}  // namespace weft_ui::shell
