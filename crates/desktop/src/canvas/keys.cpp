#include "quarn_desktop/canvas/keys.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/find_bar.hpp"
#include "quarn_desktop/canvas/selection_view.hpp"
#include "view_parts.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::navigation {

namespace tk = weft_ui::tk;

namespace {

struct Need {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool no_shift = false;  // Shift held makes it another shortcut
};

// A shortcut matches when the listed modifiers are held and Ctrl is exactly
// as listed; an extra Shift or Alt does not prevent it. Its presses are
// taken out of the frame's input.
bool shortcut(tk::InputState& input, tk::Key key, Need need) {
  bool hit = false;
  std::erase_if(input.events, [&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || !k->pressed || k->key != key) return false;
    const bool ctrl = k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd;
    if (ctrl != need.ctrl) return false;
    if (need.shift && !k->modifiers.shift) return false;
    if (need.no_shift && k->modifiers.shift) return false;
    if (need.alt && !k->modifiers.alt) return false;
    hit = true;
    return true;
  });
  return hit;
}

constexpr Need kCtrl{.ctrl = true};
constexpr Need kCtrlShift{.ctrl = true, .shift = true};
constexpr Need kAlt{.alt = true};

void rotate(DocView& view, unsigned by) {
  view.rotation = static_cast<std::uint16_t>((view.rotation + by) % 360);
  view.scroll_to = ScrollTo{view.current_page, 0.0f};
  reset_wheel_state(view);
}

}  // namespace

void shortcuts(DocView& view, tk::Context& ctx, scroll_speed::ScrollSpeed speed, bool camera_review) {
  tk::InputState& input = ctx.input();
  const float s = scroll_speed::key_step(speed);

  // Find keys act even while a text field has the keyboard; Ctrl+Shift+F is
  // Advanced search, the command's own shortcut.
  if (shortcut(input, tk::Key::F, {.ctrl = true, .no_shift = true})) find::open_find(view);
  if (view.find) {
    if (shortcut(input, tk::Key::G, kCtrlShift))
      find_step(view, false);
    else if (shortcut(input, tk::Key::G, kCtrl))
      find_step(view, true);
  }

  // A focused radio button keeps the arrows for moving inside its group.
  const bool toggle_focused = view.form_toggle_focus && ctx.has_focus(view.form_toggle_focus->widget);
  const bool arrows = !toggle_focused || !view.form_toggle_focus->radio;
  // A focused list box keeps Up and Down for moving its selection.
  const bool up_down = arrows && !(view.field_editors.focus && view.field_editors.list_focused);
  if (ctx.has_focus(tk::Id::from(find::kBarField))) {
    // The find box holds the rotation chords, so they neither turn the view
    // nor reach the command that turns the document's pages.
    shortcut(input, tk::Key::Plus, kCtrlShift);
    shortcut(input, tk::Key::Equals, kCtrlShift);
    shortcut(input, tk::Key::Minus, kCtrlShift);
  }
  if (ctx.wants_keyboard_input() && !toggle_focused) return;

  // Select All: the grid's pages in organise mode, else the text. The key
  // is read, not taken: the frame's other keyboard handlers see it too.
  const bool select_all = std::any_of(input.events.begin(), input.events.end(), [](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    return k && k->pressed && k->key == tk::Key::A && (k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd);
  });
  if (select_all) selection::select_all(view);

  // The Shift variants are tested first, so Ctrl+Shift+Plus is not also zoom.
  if (shortcut(input, tk::Key::Plus, kCtrlShift) || shortcut(input, tk::Key::Equals, kCtrlShift)) rotate(view, 90);
  if (shortcut(input, tk::Key::Minus, kCtrlShift)) rotate(view, 270);

  const bool in = shortcut(input, tk::Key::Plus, kCtrl) || shortcut(input, tk::Key::Equals, kCtrl);
  const bool out = shortcut(input, tk::Key::Minus, kCtrl);
  const bool reset = shortcut(input, tk::Key::Num0, kCtrl);
  if (view.organize) {
    if (in) view.grid_zoom_request = view.grid_zoom * 1.25f;
    if (out) view.grid_zoom_request = view.grid_zoom / 1.25f;
    if (reset) view.grid_zoom_request = 1.0f;
  } else {
    if (in) view.zoom_step(true);
    if (out) view.zoom_step(false);
    if (reset) {
      view.fit = Fit::Page;
      view.scroll_to = ScrollTo{view.current_page, 0.0f};
    }
  }
  if (shortcut(input, tk::Key::Num1, kCtrl)) {
    const Vec2 c = view.viewport_is_real() ? view.viewport.center() : Vec2{0.0f, 0.0f};
    view.zoom_at(1.0f, c.x, c.y);
  }
  if (shortcut(input, tk::Key::Num2, kCtrl)) {
    view.fit = Fit::Width;
    view.scroll_to = ScrollTo{view.current_page, 0.0f};
  }

  if (shortcut(input, tk::Key::OpenBracket, kCtrl) || shortcut(input, tk::Key::ArrowLeft, kAlt))
    view.view_history(false);
  if (shortcut(input, tk::Key::CloseBracket, kCtrl) || shortcut(input, tk::Key::ArrowRight, kAlt))
    view.view_history(true);

  if (input.key_pressed(tk::Key::Escape) && ctx.open_popups().empty()) {
    if (camera_review) {
      // Left to the application, which ends the review after the edits.
      view.page_command = canvas::PageCommand::of(canvas::PageCommand::Kind::CloseCameraReview);
    } else if (has_text_selection(view)) {
      clear_text_selection(view);
    } else if (view.find) {
      view.find.reset();
    }
  }

  if (input.key_pressed(tk::Key::Home)) view.go_to_page(0);
  if (input.key_pressed(tk::Key::End)) view.go_to_page(view.page_count == 0 ? 0 : view.page_count - 1);

  if (view.saved_view) {
    if (input.key_pressed(tk::Key::Space) || input.key_pressed(tk::Key::Enter)) view.step_page(true);
    if (input.key_pressed(tk::Key::Backspace)) view.step_page(false);
  }

  const bool ctrl = input.modifiers.ctrl || input.modifiers.command || input.modifiers.mac_cmd;
  const bool page_down = input.key_pressed(tk::Key::PageDown);
  const bool page_up = input.key_pressed(tk::Key::PageUp);
  const EdgeFlags edges = edge_flags(view);
  const bool right = arrows && input.key_pressed(tk::Key::ArrowRight);
  const bool left = arrows && input.key_pressed(tk::Key::ArrowLeft);
  bool stepped_down = false, stepped_up = false;

  bool right_done = false;
  if (right && !ctrl && !view.scroll_to && edges.at_right && !*edges.at_right) {
    view.scroll_by.x += s;
    right_done = true;
  } else if (right) {
    view.step_page(true);
    if (!ctrl && view.scroll_to) set_page_align(view, 0);
    right_done = true;
  }
  if (!right_done && page_down && (!view.continuous || ctrl)) {
    view.step_page(true);
    stepped_down = true;
  }

  bool left_done = false;
  if (left && !ctrl && !view.scroll_to && edges.at_left && !*edges.at_left) {
    view.scroll_by.x -= s;
    left_done = true;
  } else if (left) {
    view.step_page(false);
    if (!ctrl && view.scroll_to) set_page_align(view, 1);
    left_done = true;
  }
  if (!left_done && page_up && (!view.continuous || ctrl)) {
    view.step_page(false);
    stepped_up = true;
  }

  if (view.continuous) {
    // A page key that already stepped a page does not also scroll a screen.
    const float screen = std::max(view.last_area_size.y - 40.0f, 40.0f);
    if (page_down && !stepped_down) view.scroll_by.y += screen;
    if (page_up && !stepped_up) view.scroll_by.y -= screen;
    if (up_down && input.key_pressed(tk::Key::ArrowDown)) view.scroll_by.y += s;
    if (up_down && input.key_pressed(tk::Key::ArrowUp)) view.scroll_by.y -= s;
  } else if (up_down) {
    if (input.key_pressed(tk::Key::ArrowDown)) {
      if (!view.scroll_to && edges.at_top && edges.edge_page == view.current_page && edges.at_bottom) {
        view.step_page(true);
        forget_at_top(view);
      } else {
        view.scroll_by.y += s;
      }
    }
    if (input.key_pressed(tk::Key::ArrowUp)) {
      if (view.scroll_to || !edges.at_top) {
        view.scroll_by.y -= s;
      } else if (edges.edge_page == view.current_page && *edges.at_top) {
        const std::size_t before = view.current_page;
        view.step_page(false);
        // The previous page opens at its bottom.
        if (view.current_page != before) view.scroll_to = ScrollTo{view.current_page, 1.0f};
        forget_at_top(view);
      } else {
        view.scroll_by.y -= s;
      }
    }
  }
}

}  // namespace quarn_desktop::canvas::navigation
