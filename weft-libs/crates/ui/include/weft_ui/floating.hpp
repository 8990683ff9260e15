#pragma once
// A floating window: a titled panel in a layer of its own over the frame,
// moved by dragging its title bar, closed by the button at the bar's end.
// It is not modal: what lies beside it keeps the pointer and the keyboard.
// Its place is kept in the context's memory while it is shown every frame;
// a window left unshown for a frame opens again at its first place.

#include <functional>
#include <string>

#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui {

struct FloatingResponse {
  tk::Rect rect;  // the whole window, title bar included
  tk::LayerId layer;
  bool close = false;  // its close button was clicked
};

class FloatingWindow {
 public:
  static constexpr float kTitleHeight = 28.0f;

  FloatingWindow(tk::Id id, std::string title) : id_(id), title_(std::move(title)) {}
  // Where the window's top-left corner goes when it opens.
  FloatingWindow& first_pos(tk::Vec2 pos) { first_pos_ = pos; return *this; }
  // The content's width, fixed: the window neither grows nor shrinks with it.
  FloatingWindow& content_width(float width) { width_ = width; return *this; }
  // The accessible names of the title bar (as a drag handle) and of its
  // close button.
  FloatingWindow& labels(std::string drag, std::string close) {
    drag_label_ = std::move(drag);
    close_label_ = std::move(close);
    return *this;
  }
  FloatingWindow& frame(tk::Color32 fill, tk::Stroke stroke, tk::Vec2 inner_margin) {
    fill_ = fill; stroke_ = stroke; margin_ = inner_margin;
    return *this;
  }
  // Draws the window with `content` under `style` (the context's when none)
  // and moves it by what its title bar was dragged this frame; the window
  // stays inside the screen.
  FloatingResponse show(tk::Context& ctx, const std::function<void(tk::Ui&)>& content,
                        const tk::Style* style = nullptr) const;

 private:
  tk::Id id_;
  std::string title_;
  tk::Vec2 first_pos_{100, 100};
  float width_ = 400.0f;
  std::string drag_label_ = "Move";
  std::string close_label_ = "Close";
  tk::Color32 fill_ = tk::Color32::white();
  tk::Stroke stroke_{1.0f, tk::Color32::rgb(200, 200, 200)};
  tk::Vec2 margin_{12, 10};
};

}  // namespace weft_ui
