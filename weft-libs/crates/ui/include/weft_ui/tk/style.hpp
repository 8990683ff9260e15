#pragma once
// The toolkit's style: visuals (colours, strokes) and spacing, copied into
// each UI so a region can change its own without touching its parent's.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/layer.hpp"

namespace weft_ui::tk {

enum class WrapMode : std::uint8_t { Extend, Wrap, Truncate };

enum class TextStyle : std::uint8_t { Small, Body, Button, Heading, Monospace };

// The look of an interactive widget in one state.
struct WidgetVisuals {
  Color32 bg_fill;
  Color32 weak_bg_fill;
  Stroke bg_stroke;
  Stroke fg_stroke;  // text and icon colour
  float rounding = 2.0f;
  float expansion = 0.0f;  // how far the frame grows past the widget's rectangle
};

struct Widgets {
  WidgetVisuals noninteractive;
  WidgetVisuals inactive;
  WidgetVisuals hovered;
  WidgetVisuals active;
  WidgetVisuals open;
};

struct Visuals {
  bool dark = true;
  Widgets widgets;
  std::optional<Color32> override_text_color;
  std::optional<Color32> weak_text_color;
  float weak_text_factor = 0.6f;  // weak text = text colour times this, per channel
  Stroke selection_stroke;
  Color32 selection_fill;
  Color32 window_fill;
  Stroke window_stroke;
  Color32 panel_fill;
  Color32 extreme_bg_color;  // behind text fields
  Color32 faint_bg_color;
  float window_rounding = 6.0f;  // corners of windows and dialogs
  float menu_rounding = 3.0f;    // corners of menus and pop-ups
  Color32 hyperlink_color;
  // The pointer's shape over the toolkit's clickable widgets while hovered;
  // none leaves it as the frame set it.
  std::optional<CursorIcon> interact_cursor;

  Color32 text_color() const;
  Color32 weak_text() const;
  static Visuals dark_theme();
  static Visuals light_theme();
};

// Named style classes: per class name, an edit applied to a widget's visuals.
using ClassSet = std::set<std::string>;
inline constexpr const char* class_combo_box = "combo-box";
inline constexpr const char* class_combo_box_open = "combo-box-open";

struct WidgetStyle {
  Widgets widgets;
  TextStyle text_style = TextStyle::Button;
  Vec2 padding;
  Vec2 min_size;
};

struct Spacing {
  Vec2 item_spacing{8.0f, 3.0f};
  Vec2 button_padding{4.0f, 1.0f};
  Vec2 window_margin{6.0f, 6.0f};
  Vec2 menu_margin{6.0f, 6.0f};  // inner margin of popups and menus
  Vec2 interact_size{40.0f, 18.0f};
  float icon_width = 14.0f;
  float combo_width = 100.0f;
  float combo_height = 200.0f;
  Vec2 panel_margin{8.0f, 2.0f};
};

struct Style {
  Visuals visuals = Visuals::dark_theme();
  Spacing spacing;
  float disabled_alpha = 0.5f;  // painter opacity factor inside a disabled UI
  bool mirrored = false;        // right-to-left layout
  WrapMode wrap_mode = WrapMode::Wrap;
  float body_size = 14.0f;
  float button_size = 14.0f;
  float small_size = 11.0f;
  float heading_size = 18.0f;
  // Edits of a widget's style per class name, applied in name order.
  std::map<std::string, std::function<void(WidgetStyle&)>> classes;

  float text_size(TextStyle ts) const;
  WidgetStyle resolve(const ClassSet& classes) const;
};

using StyleModifier = std::shared_ptr<const std::function<void(Style&)>>;

}  // namespace weft_ui::tk
