/*
 * Collects events in a queue and hands them to the context when a frame is run, which draws once
 * and returns the output. Moving, pressing, releasing, keys and window focus only queue, so their
 * effect shows after the next frame; click runs two frames itself.
 */
#pragma once
// Headless frames with synthetic input: a context with a fixed screen, no
// window and no renderer.

#include <imgui.h>

#include <functional>
#include <vector>

#include "weft_ui/tk.hpp"

namespace weft_ui::testing {

struct Harness {
  tk::Context ctx;
  tk::Rect screen = tk::Rect::from_min_size({0, 0}, {800, 600});
  std::vector<tk::Event> pending;
  double time = 0.0;
  std::optional<bool> focused;

  using Draw = std::function<void(tk::Ui&)>;

  tk::FrameOutput frame(const Draw& draw) {
    tk::RawInput raw;
    raw.screen_rect = screen;
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    raw.focused = focused;
    raw.events = std::move(pending);
    // A moved-from vector has no specified content, so the clear ensures the next frame starts
    // without old events.
    pending.clear();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    draw(ui);
    return ctx.end_frame();
  }
  void frames(int n, const Draw& draw) {
    for (int i = 0; i < n; ++i) frame(draw);
  }

  void move(tk::Vec2 p) { pending.push_back(tk::event::PointerMoved{p}); }
  void press(tk::Vec2 p) {
    move(p);
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, true, {}});
  }
  void release(tk::Vec2 p) {
    move(p);
    pending.push_back(tk::event::PointerButton{p, tk::PointerButton::Primary, false, {}});
  }
  // Press in one frame, release in the next.
  void click(tk::Vec2 p, const Draw& draw) {
    press(p);
    frame(draw);
    release(p);
    frame(draw);
  }
  void key(tk::Key k, tk::Modifiers m = {}) {
    pending.push_back(tk::event::Key{k, true, false, m});
    pending.push_back(tk::event::Key{k, false, false, m});
  }
  void window_focus(bool f) {
    pending.push_back(tk::event::WindowFocus{f});
    // The event is sent once, but this value goes with each later frame until it is set again.
    focused = f;
  }
};

}  // namespace weft_ui::testing
