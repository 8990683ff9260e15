#pragma once
// The toolkit context: one per window. It owns the frame's input, the
// temporary memory, the accessibility tree, keyboard focus, layers, popups and
// the draw lists; widgets reach it through the UI they draw in.
//
// A frame is begin_frame(raw input) ... widgets ... end_frame(). Dear ImGui
// supplies the font atlas, the draw lists and the renderer back-end; layout,
// interaction, focus and layering are ours so that tests can drive frames
// headless with synthetic input.

#include <atomic>
#include <functional>
#include <limits>
#include <mutex>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/input.hpp"
#include "weft_ui/tk/layer.hpp"
#include "weft_ui/tk/memory.hpp"
#include "weft_ui/tk/plugin.hpp"
#include "weft_ui/tk/style.hpp"

struct ImDrawList;
struct ImDrawData;
struct ImFont;
struct ImGuiContext;

namespace weft_ui::tk {

class Ui;

// Wakes the UI thread from any thread; the window shell polls it.
class RepaintSignal {
 public:
  // Callable from any thread; also ends the window's wait for events, so
  // a worker's result is drawn even when the window is idle.
  void request() {
    requested_.store(true);
    std::function<void()> wake;
    {
      std::lock_guard lock(mutex_);
      wake = waker_;
    }
    if (wake) wake();
  }
  bool take() { return requested_.exchange(false); }
  bool pending() const { return requested_.load(); }
  // What ends the window's wait; set by the window that draws the context.
  void set_waker(std::function<void()> waker) {
    std::lock_guard lock(mutex_);
    waker_ = std::move(waker);
  }

 private:
  std::atomic<bool> requested_{false};
  std::mutex mutex_;
  std::function<void()> waker_;
};

namespace command {
struct Close {};
struct Minimize {};
struct Focus {};
struct Screenshot {
  ScreenshotCallback done;
};
}  // namespace command
using ViewportCommand = std::variant<command::Close, command::Minimize, command::Focus, command::Screenshot>;

// A widget event for assistive tools and the control channel, with the
// widget's accessible description as it was at the end of the frame.
struct WidgetEvent {
  enum class Kind : std::uint8_t { Clicked, FocusGained };
  Kind kind = Kind::Clicked;
  Id id;
  Role role = Role::Unknown;
  std::string label;
  bool enabled = true;
};

// What the window shell does after a frame.
struct FrameOutput {
  ImDrawData* draw_data = nullptr;  // valid until the next begin_frame
  CursorIcon cursor = CursorIcon::Default;
  bool repaint = false;
  std::optional<double> repaint_after;  // seconds
  std::vector<ViewportCommand> commands;
  std::vector<WidgetEvent> events;
  std::optional<std::string> copied_text;  // for the system clipboard
};

// Where a widget was in a frame; interaction of the next frame is decided
// against these records.
struct WidgetRecord {
  Id id;
  LayerId layer;
  Rect rect;
  Sense sense;
  bool enabled = true;
};

// Position and size of an area (window, popup) as last shown.
struct AreaState {
  Vec2 pos;
  std::optional<Vec2> size;
  std::uint64_t last_pass = 0;  // pass in which it was last shown
};

class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  void begin_frame(RawInput raw);
  FrameOutput end_frame();

  // Cumulative frame-pass number of the (only) viewport; 1 in the first frame.
  std::uint64_t pass() const { return pass_; }
  bool in_frame() const { return in_frame_; }
  Id viewport_id() const { return Id::from("root-viewport"); }
  Rect screen_rect() const { return input_.screen_rect; }
  // The part of the screen not covered by panels placed on the root UI.
  Rect content_rect() const { return content_rect_; }
  void set_content_rect(Rect r) { content_rect_ = r; }
  // The interface's magnification on top of the display's own scaling: the
  // window shell lays each frame out in points this many screen units wide.
  // A new factor takes effect from the next frame on; anything not finite
  // and above 0 is refused.
  float zoom_factor() const { return zoom_factor_; }
  void set_zoom_factor(float zoom) {
    if (zoom > 0 && zoom < std::numeric_limits<float>::infinity()) zoom_factor_ = zoom;
  }

  InputState& input() { return input_; }
  const InputState& input() const { return input_; }
  Memory& memory() { return memory_; }
  const Memory& memory() const { return memory_; }
  AccessTree& access() { return access_; }
  const AccessTree& access() const { return access_; }
  Style& style() { return style_; }
  const Style& style() const { return style_; }

  // The whole screen as a UI in the background layer.
  Ui root_ui();

  // Keyboard focus.
  std::optional<Id> focused() const { return focused_; }
  bool has_focus(Id id) const { return focused_ == id; }
  void request_focus(Id id);
  // Gives focus up if `id` holds it.
  void surrender_focus(Id id);
  void clear_focus();
  // Arrow keys of the given axes belong to `id` while it has focus; other
  // navigation leaves them alone in the next frame.
  void lock_arrows(Id id, bool horizontal, bool vertical);
  bool arrows_locked(bool horizontal) const;

  // Layers.
  std::optional<LayerId> layer_at(Vec2 pos) const;  // topmost layer at a point
  void move_to_top(LayerId layer);
  ImDrawList* draw_list(LayerId layer);
  // Records that `layer` covers `rect` this frame (areas and popups do this).
  void register_layer_rect(LayerId layer, Rect rect);
  // Makes `child` a sub-layer of `parent`: painted and hit directly above
  // it (and above its earlier sub-layers), below whatever lies above the
  // parent, whatever the child's own order. Raising the parent carries it.
  void set_sublayer(LayerId parent, LayerId child);

  // Widgets of this frame (or the last, when not yet seen this frame).
  const WidgetRecord* widget(Id id) const;
  // The widgets registered so far this frame in `layer`, in order.
  std::vector<WidgetRecord> widgets_in_layer(LayerId layer) const;
  // Whether a row or button of `layer` (a widget that takes clicks but no
  // drags) was clicked this frame by Enter, Space or an accessibility
  // action (a pointer click is the pointer's own).
  bool activated_in(LayerId layer) const;
  // Records whether `id` has keyboard focus as it is shown now and answers
  // whether it had focus the last time it was shown.
  bool note_focus(Id id, bool has_focus);
  // Registers a widget and answers how the pointer and keyboard touch it.
  struct Interaction;
  Interaction interact(Id id, LayerId layer, Rect rect, Rect clip, Sense sense, bool enabled);
  bool is_being_dragged(Id id) const { return active_ == id && dragging_; }
  // Hands the primary press under way to `id` as a drag, as if it had
  // landed there: a widget that appears under a press another widget took
  // gets the pointer until the release. Nothing when the button is up.
  void take_press(Id id);
  std::optional<Id> active_id() const { return active_; }
  // The button whose press made the active widget, and where that press
  // went down (none without an active widget).
  PointerButton press_button() const { return press_button_; }
  std::optional<Vec2> press_position() const;
  // Ends a press or drag without a release: the pointer state starts over
  // and the widget that held the press sees neither a click nor the end of
  // a drag. For a press whose release will never come.
  void cancel_pointer();

  // Popups: open state lives in memory, in opening order; one top-level
  // popup at a time, submenus nest under the popup they were opened from.
  bool is_popup_open(Id popup) const;
  void open_popup(Id popup, std::optional<Id> parent = std::nullopt);
  void close_popup(Id popup);  // and every popup opened under it
  void toggle_popup(Id popup);
  void close_all_popups();
  const std::vector<Id>& open_popups() const;
  bool is_deepest_popup(Id popup) const;

  AreaState* area_state(Id area) { return memory_.get<AreaState>(area.with("area-state")); }
  AreaState& area_state_mut(Id area) { return memory_.get_or_insert<AreaState>(area.with("area-state")); }

  // Repaint and window commands.
  void request_repaint() { repaint_->request(); }
  void request_repaint_after(double seconds);
  std::shared_ptr<RepaintSignal> repaint_signal() const { return repaint_; }
  void send_command(ViewportCommand command) { commands_.push_back(std::move(command)); }
  void set_cursor(CursorIcon icon) { cursor_ = icon; }
  // Text for the system clipboard, handed out with the frame.
  void copy_text(std::string text) { copied_text_ = std::move(text); }
  // Whether a text was already handed to the clipboard in this frame.
  bool text_copied() const { return copied_text_.has_value(); }
  // A text field notes each frame that it holds the keyboard.
  void note_text_input(Id id) { text_input_ = id; text_input_pass_ = pass_; }
  // A text field had keyboard focus in this frame or the last.
  bool wants_keyboard_input() const {
    return focused_ && text_input_ == focused_ && text_input_pass_ + 1 >= pass_;
  }
  // Whether a text field held the keyboard as this frame began: a key that
  // made the field let go of focus this frame was still the field's key.
  bool wanted_keyboard_input_at_frame_start() const { return keyboard_at_start_; }
  void report_event(WidgetEvent::Kind kind, Id id) { events_.push_back({kind, id, Role::Unknown, {}, true}); }

  // Fonts and text: every row is shaped, bidi-ordered and drawn from the
  // dynamic glyph atlas of the context's font system.
  Fonts& fonts();
  const Fonts& fonts() const;
  void set_font_definitions(FontDefinitions definitions);
  // The same from the start of the next frame, so that glyphs already drawn
  // this frame keep their atlas pages; the latest call wins.
  void set_font_definitions_next_frame(FontDefinitions definitions);
  // The definitions that will be in force next frame.
  const FontDefinitions& upcoming_font_definitions() const;
  // The immediate-mode library's own small font, for its built-in tools only.
  ImFont* font() const;
  // One row of proportional text: its width, and at least the row height.
  Vec2 text_size(std::string_view text, float size) const;
  void draw_text(LayerId layer, Rect clip, Vec2 pos, std::string_view text, float size, Color32 color);
  // Draws a laid-out galley with its top-left at `pos`, in each run's colour
  // unless `color` overrides them all, faded by `opacity`.
  void draw_galley(LayerId layer, Rect clip, Vec2 pos, const Galley& galley, std::optional<Color32> color,
                   float opacity);
  // The pixels textures were given (headless contexts only), for tests.
  const ColorImage* texture_pixels(TextureId id) const;

  // Textures. Without a manager (headless) textures get fake identifiers.
  void set_texture_manager(std::shared_ptr<TextureManager> manager);
  // A texture of the caller's own, uploaded under a label that names it in
  // debugging output and tests; the caller frees it. An image with a zero
  // side gets no texture (0).
  TextureId load_texture(std::string label, const ColorImage& image);
  void free_texture(TextureId id);
  // The label a live texture of load_texture was given, or none.
  std::optional<std::string> texture_label(TextureId id) const;
  // The largest texture side the renderer accepts.
  std::uint32_t max_texture_side() const;
  // Rasterises an SVG source at `px` × `px` once and caches it by (URI, size).
  TextureId svg_texture(const ImageSource& source, int px);

  ImGuiContext* imgui() const { return imgui_; }

  // Plug-ins, run in the order they were added. Adding one whose name is
  // already registered does nothing and answers false.
  bool add_plugin(std::shared_ptr<Plugin> plugin);
  bool has_plugin(std::string_view name) const;

  struct Interaction {
    bool hovered = false;
    bool contains_pointer = false;
    bool pressed = false;
    bool is_pointer_down_on = false;
    bool clicked = false;
    bool secondary_clicked = false;
    bool drag_started = false;
    bool dragged = false;
    bool drag_stopped = false;
    Vec2 drag_delta;
  };

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  ImGuiContext* imgui_ = nullptr;
  InputState input_;
  Memory memory_;
  AccessTree access_;
  Style style_;
  std::uint64_t pass_ = 0;
  bool in_frame_ = false;
  Rect content_rect_;
  float zoom_factor_ = 1.0f;
  std::optional<Id> focused_;
  bool keyboard_at_start_ = false;
  std::optional<Id> active_;
  bool dragging_ = false;
  PointerButton press_button_ = PointerButton::Primary;
  CursorIcon cursor_ = CursorIcon::Default;
  std::vector<ViewportCommand> commands_;
  std::vector<WidgetEvent> events_;
  std::optional<std::string> copied_text_;
  std::optional<Id> text_input_;
  std::uint64_t text_input_pass_ = 0;
  std::shared_ptr<RepaintSignal> repaint_ = std::make_shared<RepaintSignal>();
  std::vector<std::shared_ptr<Plugin>> plugins_;
};

}  // namespace weft_ui::tk
