#pragma once
// The chrome of a floating pane: its colours, the title bar with drag area,
// title, options-menu and close buttons, the eight resize handles, and the
// clamp of a rectangle into the screen. These widgets only report what
// happened; the pane host turns that into pane requests.

#include <optional>
#include <string>
#include <vector>

#include "weft_ui/tk/text.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::docking::chrome {

struct FontId {
  float size = 12.0f;
  bool proportional = true;
};

struct ChromeStyle {
  FontId title_font;
  tk::Stroke border;
  tk::Color32 window_fill;
  tk::Color32 bar_fill;
  tk::Color32 text;
  tk::Color32 weak_text;
  tk::Color32 accent;
  tk::Color32 highlight;
  bool mirrored = false;

  static ChromeStyle from_ui(const tk::Ui& ui);
};

struct TitleResponse {
  tk::Response drag;
  std::optional<tk::Response> menu;
  std::optional<tk::Response> close;
};

struct TitleBar {
  std::optional<std::string> title;
  tk::Id id;
  std::string drag_label;
  std::optional<std::string> menu_label;
  std::optional<std::string> close_label;
  bool draggable = false;

  TitleResponse show(tk::Ui& ui, tk::Rect rect, const ChromeStyle& style) const;
};

// The title on one row, no wider than `max_width`, cut anywhere with "…".
tk::TextRow truncated(const tk::Ui& ui, std::string_view title, float max_width, FontId font);

struct FrameResponse {
  std::optional<tk::Id> started;
  std::optional<tk::Rect> rect;
  std::vector<tk::Response> responses;
};

struct FloatingFrame {
  tk::Vec2 min_size;
  tk::Vec2 max_size;
  std::string label;
  tk::Id id;

  FrameResponse handles(tk::Ui& ui, tk::Rect window, tk::Rect bounds, const ChromeStyle& style) const;
};

// Moves and shrinks `rect` into `screen`; an unusable screen leaves it as is.
tk::Rect clamp(tk::Rect rect, tk::Rect screen);

}  // namespace weft_ui::docking::chrome

namespace weft_ui::docking::resize {

// What a dragged handle remembers: the window when the drag began, the
// pointer's offset from the moving edges, and which edges move per axis.
struct AnchoredResize {
  tk::Rect start;
  tk::Vec2 grab;
  int dir_x = 0;  // -1 left edge, +1 right edge, 0 unchanged
  int dir_y = 0;  // -1 top edge, +1 bottom edge, 0 unchanged

  std::optional<tk::Rect> rect(tk::Vec2 pointer, tk::Rect bounds, tk::Vec2 min_size, tk::Vec2 max_size) const;
};

}  // namespace weft_ui::docking::resize
