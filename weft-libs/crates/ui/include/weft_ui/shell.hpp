#pragma once
// The window shell: one GLFW window with an OpenGL 3 context that feeds the
// toolkit context its input events and renders its frames. It carries out
// the frame's window commands (close, minimise, focus, screenshots).

#include <expected>
#include <functional>
#include <memory>
#include <string>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::shell {

struct WindowOptions {
  std::string title = "quarn";
  int width = 1280;
  int height = 800;
  bool visible = true;
};

// Textures in the current OpenGL context, for a toolkit context that is
// rendered through OpenGL by a caller of its own rather than by a Window.
std::shared_ptr<tk::TextureManager> gl_textures();

class Window {
 public:
  // Fails with a sentence when GLFW or the OpenGL 3 context is not available.
  static std::expected<std::unique_ptr<Window>, std::string> open(const WindowOptions& options);
  ~Window();

  tk::Context& ctx();
  bool should_close() const;
  void request_close();
  // Polls the window system, runs one toolkit frame with `draw`, renders it
  // and swaps; screenshot requests of the frame are answered from the
  // rendered picture before the swap.
  tk::FrameOutput frame(const std::function<void(tk::Ui&)>& draw);
  // The last rendered frame's pixels (straight RGBA, top row first).
  tk::ColorImage read_pixels() const;

 private:
  struct Impl;
  explicit Window(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace weft_ui::shell
