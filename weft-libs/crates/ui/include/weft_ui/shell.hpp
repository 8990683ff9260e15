#pragma once
// The window shell: one GLFW window with an OpenGL 3 context that feeds the
// toolkit context its input events and renders its frames. It carries out
// the frame's window commands (close, minimise, focus, screenshots) and the
// window calls of its owner (title, geometry, full screen, maximising,
// window-manager moves and resizes, attention).
//
// Files dropped on the window and the window's own state reach the frame
// through frame_input(ctx): the shell stores a FrameInput in the context's
// memory before each frame, so frame code that sees only its Ui can read
// them. The dropped paths are those of the frame alone; the next frame has
// an empty list unless more were dropped.
//
// Waiting: an idle owner calls wait_events() instead of drawing, and any
// thread may end that wait early through the function waker() returns.

#include <array>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::shell {

struct WindowOptions {
  std::string title = "quarn";
  int width = 1280;   // inner size, screen coordinates
  int height = 800;
  bool visible = true;
  std::optional<std::array<int, 2>> min_size;   // inner width, height
  std::optional<std::array<int, 2>> position;   // top-left of the inner area
  bool drop_files = true;                       // accept files dropped on the window
  // Cleared to this straight RGBA colour before each frame; none: the style's panel colour.
  std::optional<std::array<float, 4>> clear_color;
};

// What the shell tells the frame about the window, fresh each frame.
struct FrameInput {
  // Paths of files dropped on the window since the last frame, in order.
  std::vector<std::string> dropped_files;
  bool minimised = false;
  bool maximised = false;  // as the window manager reports it; false where none does
  bool full_screen = false;
  bool focused = true;
  std::array<int, 2> position{0, 0};  // of the inner area
  std::array<int, 2> inner_size{0, 0};
  // Framebuffer pixels per point of the inner area, the context's zoom
  // factor included.
  float pixels_per_point = 1.0f;
  // The display's own scaling: framebuffer pixels per screen unit, without
  // the zoom factor.
  float native_pixels_per_point = 1.0f;
  // The work area of the monitor the window is on (the screen less panels), when known.
  std::optional<tk::Rect> monitor_work_area;
  // The system cursor from the inner area's top-left, in screen units, read
  // from the window system when asked (it may lie outside the window, as
  // after a drag that ended there); none without a window.
  std::function<std::optional<tk::Vec2>()> cursor;
  // The system clipboard's text, read when asked; none without a window.
  std::function<std::optional<std::string>()> clipboard_text;
};

// The frame input the shell stored for this frame; an empty one when no
// shell feeds this context (headless tests).
const FrameInput& frame_input(const tk::Context& ctx);

// Device pixels per point of the frame being drawn: the display's own
// scaling times the context's zoom factor. Without a shell (headless) the
// display counts as 1 device pixel per screen unit, so the zoom factor alone.
float pixels_per_point(const tk::Context& ctx);

// Textures in the current OpenGL context, for a toolkit context that is
// rendered through OpenGL by a caller of its own rather than by a Window.
std::shared_ptr<tk::TextureManager> gl_textures();

// Our own draws of premultiplied pixels (page images, their tints): the
// draw list is straight alpha, so these switch the blending to
// (ONE, ONE_MINUS_SRC_ALPHA) for the draws between begin and end.
void begin_premultiplied(ImDrawList* list);
void end_premultiplied(ImDrawList* list);
// An image whose texels are premultiplied, tinted by a premultiplied colour.
void premultiplied_image(const tk::Painter& painter, tk::TextureId texture, tk::Rect rect,
                         tk::Color32 tint = tk::Color32::white());

// The edge or corner a resize handed to the window manager starts from.
enum class ResizeEdge { North, South, East, West, NorthEast, SouthEast, NorthWest, SouthWest };

class Window {
 public:
  // Fails with a sentence when GLFW or the OpenGL 3 context is not available.
  static std::expected<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
  ~Window();

  tk::Context& ctx();
  bool should_close() const;
  void request_close();
  // Takes back a close the user asked for (the owner asks a question first).
  void cancel_close();
  // Polls the window system, runs one toolkit frame with `draw`, renders it
  // and swaps; screenshot requests of the frame are answered by drawing the
  // frame once more into an offscreen framebuffer, so a covered window still
  // gives its whole picture.
  tk::FrameOutput frame(const std::function<void(tk::Ui&)>& draw);
  // The last rendered frame's pixels (straight RGBA, top row first).
  tk::ColorImage read_pixels() const;

  // Sleeps until the window system has an event, a waker is called or
  // `timeout` seconds pass (none: no limit). Answers whether anything
  // arrived that a frame should see: input, a drop, a wake, a resize or a
  // request to redraw; a plain time-out answers false.
  bool wait_events(std::optional<double> timeout);
  // A function any thread may call to end wait_events early and ask for a
  // frame. It stays safe to call after the window is gone (it then does nothing).
  std::function<void()> waker() const;

  void set_title(const std::string& title);
  const std::string& title() const;
  void set_inner_size(int width, int height);
  std::array<int, 2> inner_size() const;
  void set_position(int x, int y);
  std::array<int, 2> position() const;
  void set_min_size(int width, int height);
  std::optional<tk::Rect> monitor_work_area() const;
  // Full screen covers the monitor the window is on; leaving it gives back
  // the position and size the window had before.
  void set_full_screen(bool on);
  bool full_screen() const;
  void minimise();
  void restore();  // leaves the minimised state
  bool minimised() const;
  // Maximising is the window manager's: without one the window stays as it
  // is and reports itself not maximised.
  void maximise();
  void unmaximise();  // back to the size it had before
  bool maximised() const;
  // While the primary button is held on the window: the window manager
  // moves the window (or resizes it from `edge`) with the pointer, in a loop
  // of its own. False, with nothing done, when no window manager that
  // takes such a request runs.
  bool start_move();
  bool begin_resize(ResizeEdge edge);
  void focus();
  // Asks the user's attention (the taskbar entry flashes) until the window
  // gets the focus or cancel_attention() takes the request back.
  void request_attention();
  void cancel_attention();
  // A request made and not taken back yet (as far as this window knows:
  // the window system may end it earlier, when the window gets the focus).
  bool attention_requested() const;
  void show();
  std::optional<std::string> clipboard_text() const;
  void set_clipboard_text(const std::string& text);

  // Test hook: delivers paths exactly as a drop from the window system does.
  void inject_dropped_files(std::vector<std::string> paths);
  // Test hook: the next frame gets `events` after the window system's own,
  // as if the window system had reported them. A key press that is a
  // clipboard key (Ctrl+C, Ctrl+X, Ctrl+V and their Insert/Delete forms)
  // is followed by its clipboard event as a real one is; a paste carries
  // the clipboard's text of that moment.
  void inject_events(std::vector<tk::Event> events);

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace weft_ui::shell
