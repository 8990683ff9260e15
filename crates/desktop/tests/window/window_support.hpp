#pragma once
// What the window tests share: a scratch folder, corpus files and tools,
// the application started on files in a real window, frames until a page's
// raster is on screen, the screenshot kept as an artefact, and the
// comparison of a page on screen with a reference render.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_testkit/corpus.hpp"

namespace window_support {

namespace tk = weft_ui::tk;

inline std::filesystem::path temp_dir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  return tmpl;
}

// `bytes` written to `file`; false when the file could not be written.
inline bool write_bytes(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

inline std::optional<std::filesystem::path> corpus_file(std::string_view prefix) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with(prefix)) return f.path;
  return std::nullopt;
}

inline bool have_tool(const char* tool) {
  const std::string probe = std::string("command -v ") + tool + " >/dev/null 2>&1";
  return std::system(probe.c_str()) == 0;
}

// The command that renders `page` (1-based) of `file` at 144 dpi into
// `out` as mutool draws it, for the comparisons with the page on screen.
inline std::string reference_render_command(const std::filesystem::path& file, int page,
                                            const std::filesystem::path& out) {
  return "mutool draw -q -r 144 -o '" + out.string() + "' '" + file.string() + "' " + std::to_string(page);
}

// The application started on `files` with the launch options, its settings
// in `dir`, and its window.
// The window whose clipboard text the program reads, as the program's own
// start hands it its window: the one last opened or drawn.
inline weft_ui::shell::Window*& reading_window() {
  static weft_ui::shell::Window* window = nullptr;
  return window;
}

struct AppWindow {
  std::unique_ptr<quarn_desktop::QuarnApp> app;
  weft_ui::shell::WindowOptions options;
  std::unique_ptr<weft_ui::shell::Window> window;
  std::string error;  // why the window didn't open

  AppWindow() = default;
  AppWindow(AppWindow&&) = default;
  AppWindow& operator=(AppWindow&& other) noexcept {
    forget_window();
    app = std::move(other.app);
    options = std::move(other.options);
    window = std::move(other.window);
    error = std::move(other.error);
    return *this;
  }
  ~AppWindow() { forget_window(); }
  // A window that goes is no longer read for the clipboard's text.
  void forget_window() {
    if (window && reading_window() == window.get()) reading_window() = nullptr;
  }

  void frame() {
    reading_window() = window.get();
    quarn_desktop::app::WindowRequests out;
    window->frame([&](tk::Ui& ui) { app->frame(ui, out); });
  }
  // Frames until `shown` has held for three frames in a row (waiting a
  // little between frames while it doesn't); whether it did.
  bool frames_until(const std::function<bool()>& shown, int most = 3000) {
    int after = 0;
    for (int i = 0; i < most && after < 3; ++i) {
      frame();
      if (shown())
        ++after;
      else
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return after >= 3;
  }
  // Synthetic input: `events` reach the next frame after the window
  // system's own, as if the window system had reported them.
  void inject(std::vector<tk::Event> events) { window->inject_events(std::move(events)); }
  // One frame with `events` as its input.
  void frame_with(std::vector<tk::Event> events) {
    inject(std::move(events));
    frame();
  }
  // The modifier keys of `mods` going down (or up) as key events.
  static std::vector<tk::Event> modifier_keys(tk::Modifiers mods, bool pressed) {
    std::vector<tk::Event> out;
    tk::Modifiers held = pressed ? tk::Modifiers{} : mods;
    auto key = [&](bool on, tk::Key k, auto set) {
      if (!on) return;
      set(held, pressed);
      out.push_back(tk::event::Key{k, pressed, false, held});
    };
    key(mods.ctrl, tk::Key::ControlLeft, [](tk::Modifiers& m, bool v) { m.ctrl = m.command = v; });
    key(mods.alt, tk::Key::AltLeft, [](tk::Modifiers& m, bool v) { m.alt = v; });
    key(mods.shift, tk::Key::ShiftLeft, [](tk::Modifiers& m, bool v) { m.shift = v; });
    return out;
  }
  // A key pressed with `mods` held and let go: the modifiers, the key, its
  // release and the modifiers' release, one frame each step.
  void press_key(tk::Key key, tk::Modifiers mods = {}) {
    if (mods.any()) frame_with(modifier_keys(mods, true));
    frame_with({tk::event::Key{key, true, false, mods}});
    frame_with({tk::event::Key{key, false, false, mods}});
    if (mods.any()) frame_with(modifier_keys(mods, false));
  }
  // `notches` wheel notches (positive: towards the start) with the pointer
  // at `at`, all in one frame as a quick turn of the wheel reports them.
  void wheel(tk::Vec2 at, int notches, tk::Modifiers mods = {}) {
    if (mods.any()) frame_with(modifier_keys(mods, true));
    frame_with({tk::event::PointerMoved{at}});
    std::vector<tk::Event> events;
    for (int i = 0; i < std::abs(notches); ++i)
      events.push_back(tk::event::Wheel{{0.0f, notches > 0 ? 1.0f : -1.0f}, mods, tk::WheelUnit::Line,
                                        tk::WheelPhase::Move, tk::wheel_source_mouse});
    frame_with(std::move(events));
    if (mods.any()) frame_with(modifier_keys(mods, false));
  }
  // A frame with the primary button going down at `at`. The toolkit counts
  // presses as one multiple click by the time between frames, which a busy
  // machine stretches and a quick one shrinks: `joins` says outright
  // whether this press continues the click before it, so a test's clicks
  // count the same at any frame rate.
  void press(tk::Vec2 at, tk::Modifiers mods, bool joins) {
    auto& input = window->ctx().input();
    const double delay = std::exchange(input.multi_click_delay, joins ? 1e9 : -1.0);
    frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, true, mods}});
    input.multi_click_delay = delay;
  }
  // `count` quick clicks of the primary button at `at`, press and release
  // in frames of their own: a single click, a double click and so on, never
  // joined to a click made before.
  void click(tk::Vec2 at, int count = 1, tk::Modifiers mods = {}) {
    if (mods.any()) frame_with(modifier_keys(mods, true));
    frame_with({tk::event::PointerMoved{at}});
    for (int i = 0; i < count; ++i) {
      press(at, mods, i > 0);
      frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, false, mods}});
    }
    if (mods.any()) frame_with(modifier_keys(mods, false));
  }
  // A click whose press and release reach the same frame, as a quick tap
  // on a touchpad (or the control channel's click) brings them.
  void tap(tk::Vec2 at) {
    frame_with({tk::event::PointerMoved{at}});
    frame_with({tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}},
                tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}}});
  }
  // A primary-button drag from `from` to `to` in `steps` moves.
  void drag(tk::Vec2 from, tk::Vec2 to, tk::Modifiers mods = {}, int steps = 8) {
    if (mods.any()) frame_with(modifier_keys(mods, true));
    frame_with({tk::event::PointerMoved{from}});
    press(from, mods, false);
    for (int i = 1; i <= steps; ++i) {
      const float t = static_cast<float>(i) / static_cast<float>(steps);
      frame_with({tk::event::PointerMoved{from + (to - from) * t}});
    }
    frame_with({tk::event::PointerButton{to, tk::PointerButton::Primary, false, mods}});
    if (mods.any()) frame_with(modifier_keys(mods, false));
  }

  // Frames until `page` of the first tab has its raster at the frame's
  // scale (and, with `current`, is the current page).
  bool show_page(std::size_t page, bool current = true) {
    return frames_until([&] {
      if (app->view_state.views.empty()) return false;
      const auto& view = app->view_state.views[0];
      auto it = view.cache.page_rasters.find(page);
      return (!current || view.current_page == page) && it != view.cache.page_rasters.end() &&
             it->second.key == view.scroll.render_key;
    });
  }
};

// `size`: the window's inner size instead of the one the settings give.
inline AppWindow open_app(const std::filesystem::path& dir, std::vector<std::string> files,
                          std::vector<std::pair<std::string, std::string>> launch_options,
                          std::optional<std::array<int, 2>> size = std::nullopt) {
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = std::move(files);
  options.arguments.launch.options = std::move(launch_options);
  options.settings_folder = dir / "settings";
  options.recovery_folder = dir / "recovery";
  AppWindow w;
  w.app = quarn_desktop::app::start(std::move(options));
  w.options = quarn_desktop::app::window_options(*w.app);
  if (size) {
    w.options.width = (*size)[0];
    w.options.height = (*size)[1];
  }
  auto window = weft_ui::shell::Window::open(w.options);
  if (window)
    w.window = std::move(*window);
  else
    w.error = window.error();
  // The program reads the clipboard's text from its window, as it does when
  // started for real; without it the clipboard tool would be asked even
  // while this window holds the clipboard, and wait on it.
  reading_window() = w.window.get();
  quarn_platform::os_clipboard::set_text_reader([]() -> std::optional<std::string> {
    weft_ui::shell::Window* shown = reading_window();
    return shown ? shown->clipboard_text() : std::nullopt;
  });
  return w;
}

// Which node of a label a lookup takes: with `role`, only nodes of that
// role; of several, the first in the tree or the topmost (a modal comes
// after the window under it, and may repeat a label of the page behind it).
enum class Pick { First, Topmost };
struct Look {
  std::optional<tk::Role> role;
  Pick pick = Pick::First;
};

// A node labelled `label` that is on screen this frame, or null.
inline const tk::AccessNode* node_labelled(const AppWindow& w, std::string_view label, Look look = {}) {
  const tk::AccessNode* found = nullptr;
  for (const auto& n : w.window->ctx().access().nodes()) {
    if (n.label != label || !n.bounds.is_positive() || (look.role && n.role != *look.role)) continue;
    found = &n;
    if (look.pick == Pick::First) break;
  }
  return found;
}

// Frames (at most `most`) until a node labelled `label` shows, then a click
// on its centre; false when it never showed.
inline bool click_labelled(AppWindow& w, std::string_view label, Look look = {}, int most = 3000) {
  if (!w.frames_until([&] { return node_labelled(w, label, look) != nullptr; }, most)) return false;
  w.click(node_labelled(w, label, look)->bounds.center());
  return true;
}

// The toast on screen, or "" when none is.
inline std::string toast(const AppWindow& w) {
  return w.app->docs.notices.toast ? w.app->docs.notices.toast->text : std::string();
}

// Frames until the toast starts with `start` (at most `most`); the toast then.
inline std::string toast_starting(AppWindow& w, std::string_view start, int most = 6000) {
  w.frames_until([&] { return toast(w).starts_with(start); }, most);
  return toast(w);
}

// Keeps the screenshot beside the test run as a PNG; whether it was written.
inline bool save_png(const tk::ColorImage& shot, const std::filesystem::path& name) {
  std::vector<std::uint8_t> rgba;
  rgba.reserve(shot.pixels.size() * 4);
  for (const auto& p : shot.pixels) rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
  auto png = quarn_filters::codec::png::encode(static_cast<std::uint32_t>(shot.width),
                                               static_cast<std::uint32_t>(shot.height), 4, rgba);
  if (!png) return false;
  std::ofstream(name, std::ios::binary)
      .write(reinterpret_cast<const char*>(png->data()), static_cast<std::streamsize>(png->size()));
  return true;
}

// The page on screen (its rectangle `page`, one device pixel per point)
// against a reference PNG of the same page at the same scale: the mean
// absolute difference of the colour channels (0..1) over the part of the
// page the window shows.
struct Compared {
  std::uint32_t ref_width = 0;
  std::uint32_t ref_height = 0;
  int columns = 0;  // of the visible part
  int rows = 0;
  std::uint64_t samples = 0;
  double mean = 0;
};

inline std::optional<Compared> compare_with_reference(const tk::ColorImage& shot, tk::Rect page,
                                                      const std::filesystem::path& reference) {
  auto decoded = quarn_filters::codec::png::decode(quarn_testkit::read_file(reference), 1ull << 30);
  if (!decoded || decoded->pixels.channels < 3) return std::nullopt;
  const auto& ref = decoded->pixels;
  Compared out;
  out.ref_width = ref.width;
  out.ref_height = ref.height;
  const int x0 = std::max(0, static_cast<int>(std::ceil(page.min.x)));
  const int y0 = std::max(0, static_cast<int>(std::ceil(page.min.y)));
  const int x1 = std::min<int>(static_cast<int>(shot.width), static_cast<int>(std::floor(page.max.x)));
  // Leave the bottom rows alone: a horizontal scroll bar may cover them.
  const int y1 = std::min<int>(static_cast<int>(shot.height) - 16, static_cast<int>(std::floor(page.max.y)));
  out.columns = x1 - x0;
  out.rows = y1 - y0;
  double total = 0;
  for (int y = y0; y < y1; ++y) {
    const int ry = y - static_cast<int>(std::round(page.min.y));
    if (ry < 0 || ry >= static_cast<int>(ref.height)) continue;
    for (int x = x0; x < x1; ++x) {
      const int rx = x - static_cast<int>(std::round(page.min.x));
      if (rx < 0 || rx >= static_cast<int>(ref.width)) continue;
      const tk::Color32 c = shot.pixels[static_cast<std::size_t>(y) * shot.width + x];
      const std::uint8_t* r = ref.data.data() + (static_cast<std::size_t>(ry) * ref.width + rx) * ref.channels;
      total += std::abs(int(c.r) - int(r[0])) + std::abs(int(c.g) - int(r[1])) + std::abs(int(c.b) - int(r[2]));
      out.samples += 3;
    }
  }
  if (out.samples > 0) out.mean = total / out.samples / 255.0;
  return out;
}

}  // namespace window_support
