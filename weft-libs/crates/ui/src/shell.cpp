#include "weft_ui/shell.hpp"
#include "weft_ui/window_icon.hpp"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <map>
#include <mutex>
#include <variant>
#include <vector>

#include "quarn_platform/utf8.hpp"
#include "shell_native.hpp"

namespace weft_ui::shell {

using namespace weft_ui::tk;

namespace {

// The pixels of `paint` drawn into a framebuffer of our own (straight RGBA,
// top row first): defined even where the window is covered, which the
// window's own buffer is not. Empty when the framebuffer can't be made.
ColorImage render_offscreen(int width, int height, const std::function<void()>& paint) {
  ColorImage image;
  if (width <= 0 || height <= 0) return image;
  GLuint fbo = 0, colour = 0;
  glGenFramebuffers(1, &fbo);
  glBindFramebuffer(GL_FRAMEBUFFER, fbo);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE) {
    paint();
    image.width = static_cast<std::uint64_t>(width);
    image.height = static_cast<std::uint64_t>(height);
    std::vector<Color32> raw(image.width * image.height);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_COLOR_ATTACHMENT0);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, raw.data());
    image.pixels.resize(raw.size());
    for (std::uint64_t y = 0; y < image.height; ++y)
      std::copy_n(raw.begin() + static_cast<std::ptrdiff_t>((image.height - 1 - y) * image.width), image.width,
                  image.pixels.begin() + static_cast<std::ptrdiff_t>(y * image.width));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &fbo);
  return image;
}

class GlTextures final : public TextureManager {
 public:
  TextureId upload(const ColorImage& image) override {
    changes_.fetch_add(1, std::memory_order_relaxed);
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
    changes_.fetch_add(1, std::memory_order_relaxed);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(id));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(image.width), static_cast<GLsizei>(image.height),
                    GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  }
  void free(TextureId id) override {
    changes_.fetch_add(1, std::memory_order_relaxed);
    GLuint tex = static_cast<GLuint>(id);
    glDeleteTextures(1, &tex);
  }
  // Asked once, on the thread that holds the GL context (as uploads are).
  std::uint32_t max_side() override {
    if (max_side_ == 0) {
      GLint side = 0;
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &side);
      // The minimum every GL 3 implementation guarantees when the query fails.
      max_side_ = side > 0 ? static_cast<std::uint32_t>(side) : 1024;
    }
    return max_side_;
  }
  // Counts the uploads, updates and frees of every manager (a context may
  // be given one of its own): a frame that draws the same triangles over a
  // changed texture, or over a name GL gave out again, looks different.
  static std::uint64_t changes() { return changes_.load(std::memory_order_relaxed); }

 private:
  std::uint32_t max_side_ = 0;
  static inline std::atomic<std::uint64_t> changes_{0};
};

}  // namespace

std::shared_ptr<TextureManager> gl_textures() { return std::make_shared<GlTextures>(); }

namespace {

Id frame_input_id() { return Id::from("weft-shell").with("frame-input"); }

template <class T>
void append_bytes(std::vector<std::uint8_t>& out, const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  out.insert(out.end(), p, p + sizeof(T));
}

// Everything the window's paint draws from, as bytes: two frames with the
// same picture give the same bytes. The commands go field by field, so
// padding never makes two alike frames differ.
void picture_of(const ImDrawData* data, int fb_w, int fb_h, const std::array<float, 4>& clear,
                std::uint64_t texture_changes, std::vector<std::uint8_t>& out) {
  out.clear();
  append_bytes(out, fb_w);
  append_bytes(out, fb_h);
  append_bytes(out, clear);
  append_bytes(out, texture_changes);
  if (!data) return;
  append_bytes(out, data->DisplayPos);
  append_bytes(out, data->DisplaySize);
  for (int i = 0; i < data->CmdListsCount; ++i) {
    const ImDrawList* list = data->CmdLists[i];
    append_bytes(out, list->VtxBuffer.Size);
    append_bytes(out, list->IdxBuffer.Size);
    append_bytes(out, list->CmdBuffer.Size);
    const auto* vtx = reinterpret_cast<const std::uint8_t*>(list->VtxBuffer.Data);
    out.insert(out.end(), vtx, vtx + static_cast<std::size_t>(list->VtxBuffer.Size) * sizeof(ImDrawVert));
    const auto* idx = reinterpret_cast<const std::uint8_t*>(list->IdxBuffer.Data);
    out.insert(out.end(), idx, idx + static_cast<std::size_t>(list->IdxBuffer.Size) * sizeof(ImDrawIdx));
    for (const ImDrawCmd& cmd : list->CmdBuffer) {
      append_bytes(out, cmd.ClipRect);
      append_bytes(out, cmd.TextureId);
      append_bytes(out, cmd.VtxOffset);
      append_bytes(out, cmd.IdxOffset);
      append_bytes(out, cmd.ElemCount);
      append_bytes(out, cmd.UserCallback);
      append_bytes(out, cmd.UserCallbackData);
    }
  }
}

// The OpenGL back-end hands each clip rectangle to glScissor as its corner
// and its size, both truncated, so a rectangle whose left edge falls inside a
// pixel lost up to a further pixel at its right edge (text clipped at its own
// measured width lost the right side of its last letter). Every rectangle is
// therefore snapped to whole framebuffer pixels, a pixel being inside when
// its centre is, and written back with margins the truncation keeps: the
// back-end then scissors exactly the snapped pixels. Snapping twice changes
// nothing.
void snap_clip_rects(ImDrawData* data) {
  const ImVec2 scale = data->FramebufferScale;
  if (!(scale.x > 0 && scale.y > 0)) return;
  const float fb_w = static_cast<float>(static_cast<int>(data->DisplaySize.x * scale.x));
  const float fb_h = static_cast<float>(static_cast<int>(data->DisplaySize.y * scale.y));
  const ImVec2 off = data->DisplayPos;
  for (int i = 0; i < data->CmdListsCount; ++i)
    for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
      if (cmd.UserCallback != nullptr) continue;
      ImVec4& c = cmd.ClipRect;
      // Out of the framebuffer nothing is drawn anyway; inside it the
      // numbers stay positive, where truncation is rounding down.
      const float x0 = std::round(std::clamp((c.x - off.x) * scale.x, 0.0f, fb_w));
      const float x1 = std::round(std::clamp((c.z - off.x) * scale.x, 0.0f, fb_w));
      const float y0 = std::round(std::clamp((c.y - off.y) * scale.y, 0.0f, fb_h));
      const float y1 = std::round(std::clamp((c.w - off.y) * scale.y, 0.0f, fb_h));
      if (!(x1 > x0 && y1 > y0)) {
        c = ImVec4(off.x, off.y, off.x, off.y);  // empty: the back-end skips it
        continue;
      }
      // x: corner x0 + 1/4 and far edge x1 + 3/8 truncate to x0 and a width
      // of x1 - x0. y: the back-end counts rows from the bottom as
      // fb_h - max; a far edge at y1 - 1/4 and a near one at y0 - 3/8 give
      // fb_h - y1 and a height of y1 - y0.
      c = ImVec4((x0 + 0.25f) / scale.x + off.x, (y0 - 0.375f) / scale.y + off.y, (x1 + 0.375f) / scale.x + off.x,
                 (y1 - 0.25f) / scale.y + off.y);
    }
}

void premultiplied_blending(const ImDrawList*, const ImDrawCmd*) {
  glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
}

}  // namespace

const FrameInput& frame_input(const Context& ctx) {
  static const FrameInput none;
  const FrameInput* input = ctx.memory().get<FrameInput>(frame_input_id());
  return input ? *input : none;
}

float pixels_per_point(const Context& ctx) {
  const FrameInput* input = ctx.memory().get<FrameInput>(frame_input_id());
  const float ppp = input ? input->pixels_per_point : ctx.zoom_factor();
  return std::isfinite(ppp) && ppp > 0 ? ppp : 1.0f;
}

void begin_premultiplied(ImDrawList* list) { list->AddCallback(premultiplied_blending, nullptr); }
// The back-end's own state (straight alpha) comes back for what follows.
void end_premultiplied(ImDrawList* list) { list->AddCallback(ImDrawCallback_ResetRenderState, nullptr); }

void premultiplied_image(const Painter& painter, TextureId texture, Rect rect, Color32 tint) {
  ImDrawList* list = painter.ctx().draw_list(painter.layer());
  const Rect clip = painter.clip_rect();
  list->PushClipRect(ImVec2(clip.min.x, clip.min.y), ImVec2(clip.max.x, clip.max.y), true);
  begin_premultiplied(list);
  // The tint goes to the vertices as it is: premultiplied, like the texels.
  const Color32 t = painter.opacity() >= 1.0f ? tint : tint.scaled(std::clamp(painter.opacity(), 0.0f, 1.0f));
  const ImU32 packed = t.r | (t.g << 8) | (t.b << 16) | (static_cast<ImU32>(t.a) << 24);
  list->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(texture)), ImVec2(rect.min.x, rect.min.y),
                 ImVec2(rect.max.x, rect.max.y), ImVec2(0, 0), ImVec2(1, 1), packed);
  end_premultiplied(list);
  list->PopClipRect();
}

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

// The modifiers held now; GLFW's scroll callback carries none.
Modifiers current_mods(GLFWwindow* w) {
  auto held = [w](int a, int b) { return glfwGetKey(w, a) == GLFW_PRESS || glfwGetKey(w, b) == GLFW_PRESS; };
  Modifiers m;
  m.alt = held(GLFW_KEY_LEFT_ALT, GLFW_KEY_RIGHT_ALT);
  m.shift = held(GLFW_KEY_LEFT_SHIFT, GLFW_KEY_RIGHT_SHIFT);
  m.ctrl = m.command = held(GLFW_KEY_LEFT_CONTROL, GLFW_KEY_RIGHT_CONTROL);
  return m;
}

// A key event as the window reports it, followed by the clipboard event it
// makes (the one rule injected keys follow too).
std::optional<std::string> clipboard_string(GLFWwindow* w) {
  const char* text = glfwGetClipboardString(w);
  if (!text) return std::nullopt;
  return std::string(text);
}

void push_key(GLFWwindow* w, std::vector<Event>& events, const event::Key& key) {
  events.push_back(key);
  if (auto clip = clipboard_event(key, [w] { return clipboard_string(w); })) events.push_back(std::move(*clip));
}

// GLFW 3.3 has no diagonal-resize, grab or not-allowed cursors; these are
// drawn here: a black shape with a white outline on a 16 × 16 grid.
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
    case CursorIcon::Move:
      // A cross of two shafts with an arrowhead at each end.
      shape([](int x, int y) {
        int dx = x > 8 ? x - 8 : 8 - x, dy = y > 8 ? y - 8 : 8 - y;
        bool shaft = (x == 8 && dy <= 6) || (y == 8 && dx <= 6);
        bool heads = (dy >= 4 && dy <= 6 && dx <= 6 - dy) || (dx >= 4 && dx <= 6 && dy <= 6 - dx);
        return shaft || heads;
      });
      break;
    case CursorIcon::NotAllowed:
      // A ring crossed by a slash from its upper left to its lower right.
      shape([](int x, int y) {
        int d = (x - 8) * (x - 8) + (y - 8) * (y - 8);
        bool ring = d >= 20 && d <= 42;
        bool slash = d < 20 && (x - y <= 1 && y - x <= 1);
        return ring || slash;
      });
      break;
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

std::mutex icon_mutex;
std::optional<ColorImage> window_icon;

// GLFW copies the pixels while it is called, so the image only needs to
// outlive the call.
void apply_window_icon(GLFWwindow* window) {
  std::lock_guard lock(icon_mutex);
  if (!window_icon || window_icon->width == 0 || window_icon->height == 0) return;
  std::vector<unsigned char> rgba;
  rgba.reserve(window_icon->pixels.size() * 4);
  for (const Color32& c : window_icon->pixels) rgba.insert(rgba.end(), {c.r, c.g, c.b, c.a});
  GLFWimage image{static_cast<int>(window_icon->width), static_cast<int>(window_icon->height), rgba.data()};
  glfwSetWindowIcon(window, 1, &image);
}
std::string glfw_init_error;

// GLFW's description of its last error, in parentheses, or nothing.
std::string glfw_reason() {
  const char* text = nullptr;
  glfwGetError(&text);
  return text && *text ? std::string(" (") + text + ")" : std::string();
}

}  // namespace

// Shared with every waker handed out: a waker may outlive the window.
struct WakeState {
  std::mutex mutex;
  bool alive = true;
  std::atomic<bool> woken{false};
};

struct Window::Impl {
  GLFWwindow* window = nullptr;
  std::unique_ptr<Context> ctx;
  std::vector<Event> events;
  std::vector<Event> injected;  // for the next frame, after the real ones
  std::vector<std::string> dropped;
  std::optional<bool> focused;
  bool backend = false;
  bool changed = false;  // resized, moved, exposed: worth a frame
  bool attention = false;  // asked for the user's attention, not taken back
  int fb_w = 0, fb_h = 0;
  std::string title;
  std::optional<std::array<float, 4>> clear_color;
  // Where the window was before full screen, to give it back.
  std::optional<std::array<int, 4>> windowed;
  std::shared_ptr<WakeState> wake = std::make_shared<WakeState>();
  std::map<CursorIcon, GLFWcursor*> cursors;
  CursorIcon shown_cursor = CursorIcon::Default;
  // The picture last put on screen, and this frame's: a frame that would
  // draw the same picture again is not drawn. Software GL spends far more
  // on drawing and swapping a frame than on making it, and a window that
  // waits on a worker asks for many frames that show nothing new.
  std::vector<std::uint8_t> shown_picture, picture;
  bool shown = false;
  // When the frame before began, while frames follow one another at once
  // (the frame before asked for the next); none after a wait for input.
  std::optional<double> running_since;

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
        case CursorIcon::Crosshair: c = glfwCreateStandardCursor(GLFW_CROSSHAIR_CURSOR); break;
        default: c = make_cursor(icon); break;
      }
      it = cursors.emplace(icon, c).first;
    }
    glfwSetCursor(window, it->second);
  }

  static Impl* of(GLFWwindow* w) { return static_cast<Impl*>(glfwGetWindowUserPointer(w)); }
};

Window::Window(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

void set_window_icon(std::optional<ColorImage> icon) {
  // An icon is a few hundred pixels a side; one whose pixels do not fill
  // its size is none.
  if (icon && (icon->width > 4096 || icon->height > 4096 || icon->pixels.size() != icon->width * icon->height))
    icon.reset();
  std::lock_guard lock(icon_mutex);
  window_icon = std::move(icon);
}

std::expected<std::unique_ptr<Window>, std::string> Window::open(const WindowOptions& options) {
  std::call_once(glfw_once, [] {
    glfw_ok = glfwInit() == GLFW_TRUE;
    if (!glfw_ok) glfw_init_error = glfw_reason();
  });
  if (!glfw_ok) return std::unexpected("the window system is not available" + glfw_init_error);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
  glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
  glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
  glfwWindowHint(GLFW_VISIBLE, options.visible ? GLFW_TRUE : GLFW_FALSE);
  auto impl = std::make_unique<Impl>();
  // The context comes from EGL where the system has it, GLX otherwise.
  // Choosing a GLX frame-buffer configuration asks every one of the
  // server's configurations a dozen questions, and Mesa checks each
  // question against the whole list: with the several hundred a server
  // offers, that alone kept the window from opening for tens of
  // milliseconds at every start. EGL's choice does not cost that. A GLX
  // vendor named in the environment (a graphics card chosen for this
  // program) keeps GLX, which is what that choice applies to.
  const char* glx_vendor = std::getenv("__GLX_VENDOR_LIBRARY_NAME");
  if (!glx_vendor || !*glx_vendor) {
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_EGL_CONTEXT_API);
    impl->window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  }
  if (!impl->window) {
    glfwWindowHint(GLFW_CONTEXT_CREATION_API, GLFW_NATIVE_CONTEXT_API);
    impl->window = glfwCreateWindow(options.width, options.height, options.title.c_str(), nullptr, nullptr);
  }
  if (!impl->window) return std::unexpected("an OpenGL 3 window could not be created" + glfw_reason());
  impl->title = options.title;
  impl->clear_color = options.clear_color;
  if (options.min_size)
    glfwSetWindowSizeLimits(impl->window, (*options.min_size)[0], (*options.min_size)[1], GLFW_DONT_CARE,
                            GLFW_DONT_CARE);
  if (options.position) glfwSetWindowPos(impl->window, (*options.position)[0], (*options.position)[1]);
  apply_window_icon(impl->window);
  glfwMakeContextCurrent(impl->window);
  glfwSwapInterval(0);
  impl->ctx = std::make_unique<Context>();
  impl->ctx->set_texture_manager(gl_textures());
  // A repaint asked for from any thread (a worker's result) ends an idle wait.
  impl->ctx->repaint_signal()->set_waker([wake = impl->wake] {
    std::lock_guard lock(wake->mutex);
    if (!wake->alive) return;
    wake->woken = true;
    glfwPostEmptyEvent();
  });
  glfwSetWindowUserPointer(impl->window, impl.get());
  glfwSetKeyCallback(impl->window, [](GLFWwindow* w, int key, int, int action, int mods) {
    auto k = map_key(key);
    if (!k || (action != GLFW_PRESS && action != GLFW_RELEASE && action != GLFW_REPEAT)) return;
    push_key(w, Impl::of(w)->events,
             event::Key{*k, action != GLFW_RELEASE, action == GLFW_REPEAT, map_mods(mods)});
  });
  glfwSetCharCallback(impl->window, [](GLFWwindow* w, unsigned int cp) {
    std::string s = quarn_platform::utf8::encode(static_cast<char32_t>(cp));
    Impl::of(w)->events.push_back(event::Text{std::move(s)});
  });
  glfwSetCursorPosCallback(impl->window, [](GLFWwindow* w, double x, double y) {
    Impl::of(w)->events.push_back(event::PointerMoved{{static_cast<float>(x), static_cast<float>(y)}});
  });
  glfwSetCursorEnterCallback(impl->window, [](GLFWwindow* w, int entered) {
    if (!entered) Impl::of(w)->events.emplace_back(std::in_place_type<event::PointerGone>);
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
    // GLFW reports wheel notches as whole lines (trackpads as fractions of
    // them) with no gesture phase or source: a mouse wheel moving.
    Impl::of(w)->events.push_back(event::Wheel{{static_cast<float>(dx), static_cast<float>(dy)},
                                               current_mods(w), WheelUnit::Line, WheelPhase::Move,
                                               wheel_source_mouse});
  });
  glfwSetWindowFocusCallback(impl->window, [](GLFWwindow* w, int f) {
    Impl::of(w)->events.push_back(event::WindowFocus{f == GLFW_TRUE});
    Impl::of(w)->focused = f == GLFW_TRUE;
  });
  if (options.drop_files)
    glfwSetDropCallback(impl->window, [](GLFWwindow* w, int count, const char** paths) {
      Impl::of(w)->dropped.insert(Impl::of(w)->dropped.end(), paths, paths + count);
    });
  auto changed = [](GLFWwindow* w, int, int) { Impl::of(w)->changed = true; };
  glfwSetWindowSizeCallback(impl->window, changed);
  glfwSetWindowPosCallback(impl->window, changed);
  glfwSetWindowRefreshCallback(impl->window, [](GLFWwindow* w) { Impl::of(w)->changed = true; });
  glfwSetWindowIconifyCallback(impl->window, [](GLFWwindow* w, int) { Impl::of(w)->changed = true; });
  ImGui::SetCurrentContext(impl->ctx->imgui());
  if (!ImGui_ImplOpenGL3_Init("#version 330")) {
    glfwDestroyWindow(impl->window);
    return std::unexpected(std::string("the OpenGL 3 renderer could not start"));
  }
  impl->backend = true;
  return std::unique_ptr<Window>(new Window(std::move(impl)));
}

Window::~Window() {
  if (!impl_) return;
  {
    std::lock_guard lock(impl_->wake->mutex);
    impl_->wake->alive = false;
  }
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
void Window::cancel_close() { glfwSetWindowShouldClose(impl_->window, GLFW_FALSE); }

FrameOutput Window::frame(const std::function<void(Ui&)>& draw) {
  glfwMakeContextCurrent(impl_->window);
  glfwPollEvents();
  int w = 0, h = 0;
  glfwGetWindowSize(impl_->window, &w, &h);
  glfwGetFramebufferSize(impl_->window, &impl_->fb_w, &impl_->fb_h);
  // The frame is laid out in points of `zoom` screen units: the window
  // system's pointer positions are brought into them; injected events are
  // in points already.
  const float zoom = impl_->ctx->zoom_factor();
  RawInput raw;
  raw.screen_rect = Rect::from_min_size({0, 0}, {static_cast<float>(w) / zoom, static_cast<float>(h) / zoom});
  raw.time = glfwGetTime();  // monotonic
  raw.dt = frame_seconds(impl_->running_since, raw.time);
  const double began = raw.time;
  raw.focused = impl_->focused;
  raw.events = std::move(impl_->events);
  impl_->events.clear();
  if (zoom != 1.0f)
    for (Event& e : raw.events) {
      if (auto* moved = std::get_if<event::PointerMoved>(&e)) moved->pos = moved->pos * (1.0f / zoom);
      if (auto* button = std::get_if<event::PointerButton>(&e)) button->pos = button->pos * (1.0f / zoom);
    }
  raw.events.insert(raw.events.end(), std::make_move_iterator(impl_->injected.begin()),
                    std::make_move_iterator(impl_->injected.end()));
  impl_->injected.clear();
  FrameInput& input = impl_->ctx->memory().get_or_insert<FrameInput>(frame_input_id());
  input.dropped_files = std::exchange(impl_->dropped, {});
  input.minimised = minimised();
  input.maximised = maximised();
  input.full_screen = full_screen();
  input.focused = glfwGetWindowAttrib(impl_->window, GLFW_FOCUSED) == GLFW_TRUE;
  input.position = position();
  input.inner_size = {w, h};
  input.native_pixels_per_point =
      w > 0 && impl_->fb_w > 0 ? static_cast<float>(impl_->fb_w) / static_cast<float>(w) : 1.0f;
  input.pixels_per_point = input.native_pixels_per_point * zoom;
  input.monitor_work_area = monitor_work_area();
  input.clipboard_text = [window = impl_->window] { return clipboard_string(window); };
  input.cursor = [window = impl_->window]() -> std::optional<Vec2> {
    double x = 0, y = 0;
    glfwGetCursorPos(window, &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
    return Vec2{static_cast<float>(x), static_cast<float>(y)};
  };
  // Exposed, resized or moved: the window system may have lost what was shown.
  const bool must_draw = impl_->changed;
  impl_->changed = false;
  impl_->wake->woken = false;
  ImGui::SetCurrentContext(impl_->ctx->imgui());
  ImGui_ImplOpenGL3_NewFrame();
  impl_->ctx->begin_frame(std::move(raw));
  Ui ui = impl_->ctx->root_ui();
  draw(ui);
  FrameOutput out = impl_->ctx->end_frame();
  impl_->running_since = out.repaint ? std::optional<double>(began) : std::nullopt;

  const Color32 bg = impl_->ctx->style().visuals.panel_fill;
  const std::array<float, 4> clear =
      impl_->clear_color.value_or(std::array<float, 4>{bg.r / 255.0f, bg.g / 255.0f, bg.b / 255.0f, 1.0f});
  if (out.draw_data) {
    out.draw_data->FramebufferScale = ImVec2(w > 0 ? static_cast<float>(impl_->fb_w) * zoom / w : 1.0f,
                                             h > 0 ? static_cast<float>(impl_->fb_h) * zoom / h : 1.0f);
    snap_clip_rects(out.draw_data);
  }
  auto paint = [&] {
    glViewport(0, 0, impl_->fb_w, impl_->fb_h);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (out.draw_data) ImGui_ImplOpenGL3_RenderDrawData(out.draw_data);
  };
  picture_of(out.draw_data, impl_->fb_w, impl_->fb_h, clear, GlTextures::changes(), impl_->picture);
  const bool same = impl_->shown && !must_draw && impl_->picture == impl_->shown_picture;
  if (!same) {
    paint();
    std::swap(impl_->picture, impl_->shown_picture);
    impl_->shown = true;
  }
  for (const ViewportCommand& cmd : out.commands) {
    if (auto* shot = std::get_if<command::Screenshot>(&cmd)) {
      auto image = std::make_shared<ColorImage>(render_offscreen(impl_->fb_w, impl_->fb_h, paint));
      if (image->pixels.empty()) *image = read_pixels();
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
  if (!same) glfwSwapBuffers(impl_->window);
  return out;
}

bool Window::wait_events(std::optional<double> timeout) {
  if (impl_->wake->woken || !impl_->events.empty() || !impl_->injected.empty() || !impl_->dropped.empty() ||
      impl_->changed)
    return true;
  if (timeout) glfwWaitEventsTimeout(std::max(*timeout, 0.0));
  else glfwWaitEvents();
  return impl_->wake->woken || impl_->ctx->repaint_signal()->pending() || !impl_->events.empty() ||
         !impl_->dropped.empty() || impl_->changed || should_close();
}

std::function<void()> Window::waker() const {
  // The repaint signal wakes the window itself (glfwPostEmptyEvent is
  // thread-safe); the signal outlives the window, and its waker checks that
  // the window is still there.
  return [repaint = impl_->ctx->repaint_signal()] { repaint->request(); };
}

void Window::set_title(const std::string& title) {
  if (title == impl_->title) return;
  impl_->title = title;
  glfwSetWindowTitle(impl_->window, title.c_str());
}
const std::string& Window::title() const { return impl_->title; }

void Window::set_inner_size(int width, int height) { glfwSetWindowSize(impl_->window, width, height); }
std::array<int, 2> Window::inner_size() const {
  int w = 0, h = 0;
  glfwGetWindowSize(impl_->window, &w, &h);
  return {w, h};
}
void Window::set_position(int x, int y) { glfwSetWindowPos(impl_->window, x, y); }
std::array<int, 2> Window::position() const {
  int x = 0, y = 0;
  glfwGetWindowPos(impl_->window, &x, &y);
  return {x, y};
}
void Window::set_min_size(int width, int height) {
  glfwSetWindowSizeLimits(impl_->window, width, height, GLFW_DONT_CARE, GLFW_DONT_CARE);
}

namespace {

// The monitor that holds the centre of the window, else the primary one.
GLFWmonitor* monitor_of(GLFWwindow* window) {
  if (GLFWmonitor* m = glfwGetWindowMonitor(window)) return m;
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetWindowPos(window, &x, &y);
  glfwGetWindowSize(window, &w, &h);
  const int cx = x + w / 2, cy = y + h / 2;
  int count = 0;
  GLFWmonitor** monitors = glfwGetMonitors(&count);
  for (int i = 0; i < count; ++i) {
    int mx = 0, my = 0;
    glfwGetMonitorPos(monitors[i], &mx, &my);
    const GLFWvidmode* mode = glfwGetVideoMode(monitors[i]);
    if (mode && cx >= mx && cy >= my && cx < mx + mode->width && cy < my + mode->height) return monitors[i];
  }
  return glfwGetPrimaryMonitor();
}

}  // namespace

std::optional<Rect> Window::monitor_work_area() const {
  GLFWmonitor* monitor = monitor_of(impl_->window);
  if (!monitor) return std::nullopt;
  int x = 0, y = 0, w = 0, h = 0;
  glfwGetMonitorWorkarea(monitor, &x, &y, &w, &h);
  if (w <= 0 || h <= 0) return std::nullopt;
  return Rect::from_min_size({static_cast<float>(x), static_cast<float>(y)},
                             {static_cast<float>(w), static_cast<float>(h)});
}

void Window::set_full_screen(bool on) {
  if (on == full_screen()) return;
  if (on) {
    GLFWmonitor* monitor = monitor_of(impl_->window);
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    if (!mode) return;
    auto [x, y] = position();
    auto [w, h] = inner_size();
    impl_->windowed = std::array<int, 4>{x, y, w, h};
    glfwSetWindowMonitor(impl_->window, monitor, 0, 0, mode->width, mode->height, mode->refreshRate);
  } else {
    const auto back = impl_->windowed.value_or(std::array<int, 4>{0, 0, 1280, 800});
    impl_->windowed.reset();
    glfwSetWindowMonitor(impl_->window, nullptr, back[0], back[1], back[2], back[3], GLFW_DONT_CARE);
  }
  impl_->changed = true;
}
bool Window::full_screen() const { return glfwGetWindowMonitor(impl_->window) != nullptr; }

void Window::minimise() { glfwIconifyWindow(impl_->window); }
void Window::restore() {
  if (minimised()) glfwRestoreWindow(impl_->window);
}
bool Window::minimised() const { return glfwGetWindowAttrib(impl_->window, GLFW_ICONIFIED) == GLFW_TRUE; }
void Window::maximise() { glfwMaximizeWindow(impl_->window); }
void Window::unmaximise() {
  if (maximised()) glfwRestoreWindow(impl_->window);
}
bool Window::maximised() const { return glfwGetWindowAttrib(impl_->window, GLFW_MAXIMIZED) == GLFW_TRUE; }
bool Window::start_move() {
  constexpr long kMove = 8;
  return start_window_move_resize(impl_->window, kMove);
}
bool Window::begin_resize(ResizeEdge edge) {
  // The window manager's numbers: clockwise from the top-left corner.
  long direction = 0;
  switch (edge) {
    case ResizeEdge::NorthWest: direction = 0; break;
    case ResizeEdge::North: direction = 1; break;
    case ResizeEdge::NorthEast: direction = 2; break;
    case ResizeEdge::East: direction = 3; break;
    case ResizeEdge::SouthEast: direction = 4; break;
    case ResizeEdge::South: direction = 5; break;
    case ResizeEdge::SouthWest: direction = 6; break;
    case ResizeEdge::West: direction = 7; break;
  }
  return start_window_move_resize(impl_->window, direction);
}
void Window::focus() { glfwFocusWindow(impl_->window); }
void Window::request_attention() {
  glfwRequestWindowAttention(impl_->window);
  impl_->attention = true;
}
void Window::cancel_attention() {
  // GLFW asks for attention but has no call that takes it back.
  cancel_window_attention(impl_->window);
  impl_->attention = false;
}
bool Window::attention_requested() const { return impl_->attention; }
void Window::show() { glfwShowWindow(impl_->window); }

std::optional<std::string> Window::clipboard_text() const { return clipboard_string(impl_->window); }
void Window::set_clipboard_text(const std::string& text) { glfwSetClipboardString(impl_->window, text.c_str()); }

void Window::inject_dropped_files(std::vector<std::string> paths) {
  std::vector<const char*> raw;
  for (const auto& p : paths) raw.push_back(p.c_str());
  // Through the installed callback, so a window that refuses drops refuses these too.
  if (GLFWdropfun fn = glfwSetDropCallback(impl_->window, nullptr)) {
    glfwSetDropCallback(impl_->window, fn);
    fn(impl_->window, static_cast<int>(raw.size()), raw.data());
  }
}

void Window::inject_events(std::vector<Event> events) {
  for (Event& e : events) {
    if (const auto* key = std::get_if<event::Key>(&e))
      push_key(impl_->window, impl_->injected, *key);
    else
      impl_->injected.push_back(std::move(e));
  }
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
