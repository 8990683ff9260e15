/*
 * Connects a native menu backend to the toolkit's input and to the application's commands.
 * raw_input drains the backend's events, turning key events into toolkit events and storing
 * clicks, which take_clicks later hands out or carries out itself. In the other direction, sync
 * compares a new layout with the last one pushed and sends it on only when something differs. The
 * gate affects both directions: it greys items in the pushed bar and filters the clicks that come
 * back.
 */
#include "weft_menu/driver.hpp"

#include <algorithm>
#include <array>

namespace weft_menu::driver {

using weft_keymap::chord::Key;
using weft_keymap::chord::Mods;

namespace {

constexpr Mods mods(bool cmd, bool ctrl, bool alt, bool shift) { return Mods{cmd, ctrl, alt, shift}; }

struct EditingChord {
  Mods mods;
  Key key;
};

// What a focused text field needs to keep while everything else is greyed.
const std::array<EditingChord, 29> kEditingChords = {{
    {mods(1, 0, 0, 0), Key::Z},     {mods(1, 0, 0, 1), Key::Z},     {mods(1, 0, 0, 0), Key::A},
    {mods(0, 0, 1, 0), Key::Left},  {mods(0, 0, 1, 0), Key::Right}, {mods(0, 0, 1, 1), Key::Left},
    {mods(0, 0, 1, 1), Key::Right}, {mods(0, 0, 1, 0), Key::Backspace}, {mods(0, 0, 1, 0), Key::Delete},
    {mods(1, 0, 0, 0), Key::Left},  {mods(1, 0, 0, 0), Key::Right}, {mods(1, 0, 0, 1), Key::Left},
    {mods(1, 0, 0, 1), Key::Right}, {mods(1, 0, 0, 0), Key::Backspace}, {mods(1, 0, 0, 0), Key::Delete},
    {mods(1, 0, 0, 0), Key::Up},    {mods(1, 0, 0, 0), Key::Down},  {mods(1, 0, 0, 1), Key::Up},
    {mods(1, 0, 0, 1), Key::Down},  {mods(0, 1, 0, 0), Key::A},     {mods(0, 1, 0, 0), Key::E},
    {mods(0, 1, 0, 0), Key::B},     {mods(0, 1, 0, 0), Key::F},     {mods(0, 1, 0, 0), Key::P},
    {mods(0, 1, 0, 0), Key::N},     {mods(0, 1, 0, 0), Key::H},     {mods(0, 1, 0, 0), Key::K},
    {mods(0, 1, 0, 0), Key::U},     {mods(0, 1, 0, 0), Key::W},
}};

bool only_cmd(const Mods& m) { return m.cmd && !m.ctrl && !m.alt && !m.shift; }

}  // namespace

// Modifiers must match exactly: Cmd+C passes, while Cmd+Shift+C does not.
bool is_editing_chord(const Chord& chord) {
  if (only_cmd(chord.mods) && (chord.key == Key::C || chord.key == Key::V || chord.key == Key::X)) return true;
  return std::any_of(kEditingChords.begin(), kEditingChords.end(),
                     [&](const EditingChord& e) { return e.mods == chord.mods && e.key == chord.key; });
}

bool Gate::allows_command(const CommandRef& command) const {
  if (!blocks()) return true;
  // Only the window commands stay usable while modal, and only in their plain form.
  return model::builtin_of(command).has_value();
}

// Works in place and only ever disables, so the caller must pass a copy if the original enabled
// flags are needed again. A submenu's own node stays as it is; only the items inside it change.
void Gate::grey(std::vector<model::Node>& nodes) const {
  for (model::Node& node : nodes) {
    if (auto* sub = std::get_if<model::Submenu>(&node)) {
      grey(sub->children);
    } else if (auto* item = std::get_if<model::Item>(&node)) {
      if (allows_command(item->command)) continue;
      if (item->shortcut && is_editing_chord(*item->shortcut)) continue;
      item->enabled = false;
    }
  }
}

NativeMenu::NativeMenu(std::unique_ptr<MenuBackend> backend, bool plain_clipboard_keys)
    : backend_(std::move(backend)), plain_clipboard_keys_(plain_clipboard_keys) {}

// Nothing is pushed here. The next sync sees that gate_ differs from pushed_gate_ and sends the
// bar again with the new greying.
void NativeMenu::set_gate(Gate gate) {
  gate_ = gate;
  std::lock_guard lock(*shared_mutex_);
  shared_->gate = gate;
}

namespace tk = weft_ui::tk;

void NativeMenu::raw_input(tk::RawInput& raw) {
  std::vector<tk::Event>& events = raw.events;
  const bool trigger = std::any_of(events.begin(), events.end(), [](const tk::Event& e) {
    if (const auto* k = std::get_if<tk::event::Key>(&e)) return k->pressed && k->key == tk::Key::Escape;
    if (const auto* b = std::get_if<tk::event::PointerButton>(&e)) return b->pressed;
    return false;
  });
  // An open menu swallows one press. If it is still open after close_menus, swallow_armed_ stays
  // false and later presses reach the window, until the menu is seen closed and the flag is set
  // again.
  if (trigger) {
    if (swallow_armed_ && backend_->is_menu_open()) {
      // The press that dismisses a native menu must not also reach the window.
      std::erase_if(events, [](const tk::Event& e) {
        // Removes the release along with the press, so the window does not get half a keystroke.
        if (const auto* k = std::get_if<tk::event::Key>(&e)) return k->key == tk::Key::Escape;
        return std::holds_alternative<tk::event::PointerButton>(e);
      });
      swallow_armed_ = false;
      backend_->close_menus();
      if (!backend_->is_menu_open()) swallow_armed_ = true;
    } else if (swallow_armed_) {
      backend_->close_menus();
    } else {
      backend_->close_menus();
      if (!backend_->is_menu_open()) swallow_armed_ = true;
    }
  } else if (!swallow_armed_ && !backend_->is_menu_open()) {
    swallow_armed_ = true;
  }

  // Runs after the erasing above, so keys reported by the backend itself are not swallowed with
  // the rest.
  for (Event& ev : backend_->take_events()) {
    if (auto* c = std::get_if<event::Clicked>(&ev)) {
      clicks_.push_back(std::move(c->command));
    } else if (auto* d = std::get_if<event::KeyDown>(&ev)) {
      add_key(events, d->chord, false);
    } else if (auto* s = std::get_if<event::KeyStroke>(&ev)) {
      add_key(events, s->chord, true);
    }
    // Any backend event makes the next sync push the bar again, even if the layout is unchanged.
    dirty_ = true;
  }
}

void NativeMenu::add_key(std::vector<tk::Event>& events, const Chord& chord, bool with_release) {
  if (only_cmd(chord.mods) && !plain_clipboard_keys_ && !gate_.native_modal) {
    if (chord.key == Key::C) {
      events.push_back(tk::event::Copy{});
      return;
    }
    if (chord.key == Key::X) {
      events.push_back(tk::event::Cut{});
      return;
    }
    if (chord.key == Key::V) {
      // Paste needs the clipboard's content, so it is only noted here; take_clicks calls
      // request_paste for it. Several paste chords before that call result in one request.
      paste_pending_ = true;
      return;
    }
  }
  tk::event::Key press;
  // The toolkit numbers its first 104 keys as the key-chord library does.
  press.key = static_cast<tk::Key>(weft_keymap::chord::to_toolkit(chord.key));
  press.pressed = true;
  press.repeat = false;
  press.modifiers.alt = chord.mods.alt;
  press.modifiers.ctrl = chord.mods.ctrl;
  press.modifiers.shift = chord.mods.shift;
  press.modifiers.mac_cmd = chord.mods.cmd;
  press.modifiers.command = chord.mods.cmd;
  // Before an already queued release of the same key, so the press is not seen after it.
  auto at = std::find_if(events.begin(), events.end(), [&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    return k && !k->pressed && k->key == press.key;
  });
  // The insertion may move the vector's storage, so the returned iterator replaces the old one
  // before it is used for the release. With a release of S queued, a stroke of S gives press,
  // release, then the queued release.
  at = events.insert(at, press);
  if (with_release) {
    tk::event::Key release = press;
    release.pressed = false;
    events.insert(at + 1, release);
  }
}

std::vector<CommandRef> NativeMenu::take_clicks(tk::Context& ctx) {
  if (paste_pending_) {
    paste_pending_ = false;
    if (request_paste) request_paste();
  }
  std::vector<CommandRef> out;
  const bool blocked = gate_.blocks();
  // Empties clicks_ in the same step, so a click is handled once.
  for (CommandRef& c : std::exchange(clicks_, {})) {
    // A command with arguments is not treated as a built-in here, even if its id matches one, and
    // is dropped while the gate blocks.
    if (!c.args.is_null()) {
      if (!blocked) out.push_back(std::move(c));
      continue;
    }
    if (c.id == model::kQuitId) {
      ctx.send_command(tk::command::Close{});
    } else if (c.id == model::kMinimizeId) {
      ctx.send_command(tk::command::Minimize{});
    } else if (c.id == model::kHideId || c.id == model::kHideOthersId) {
      // Hiding passes through even while blocked; Quit and Minimize above do too, but go straight
      // to the toolkit instead of the caller.
      out.push_back(std::move(c));
    } else if (!blocked) {
      out.push_back(std::move(c));
    }
  }
  return out;
}

void NativeMenu::keep_kinds(model::MenuBar& bar) {
  bar.for_each_item_mut([&](model::Item& item) {
    if (std::holds_alternative<model::mark::Check>(item.mark)) {
      // Remembered by command key, so once a command has been shown as a check item, a later plain
      // item for it becomes an unticked check.
      kinds_.insert(item.command.key());
    } else if (std::holds_alternative<model::mark::Plain>(item.mark) && kinds_.contains(item.command.key())) {
      // A native menu cannot turn a plain item into a check item later, so it stays one.
      item.mark = model::mark::Check{false};
    }
  });
}

std::vector<layout::Clash> NativeMenu::sync(layout::Layout layout) {
  // Must come before the comparison, because pushed_ holds a bar that has already been through
  // keep_kinds; an unadjusted bar would differ every time.
  keep_kinds(layout.bar);
  if (!dirty_ && pushed_ && *pushed_ == layout.bar && layout.clashes == clashes_ && gate_ == pushed_gate_) return {};
  // keep stores the bar that push reads, so the order matters.
  auto out = keep(std::move(layout));
  push();
  return out;
}

std::vector<layout::Clash> NativeMenu::keep(layout::Layout layout) {
  dirty_ = false;
  pushed_ = std::move(layout.bar);
  // Clashes are returned only when they change, so an empty result means either no news or that
  // none are left.
  if (layout.clashes == clashes_) return {};
  clashes_ = layout.clashes;
  return layout.clashes;
}

void NativeMenu::push() {
  if (!pushed_) return;
  if (gate_.blocks()) {
    // The greying goes into a copy. pushed_ keeps the real enabled flags, which sync compares
    // against and which come back once the gate opens.
    model::MenuBar copy = *pushed_;
    for (model::Menu& menu : copy.menus) gate_.grey(menu.nodes);
    backend_->set_menu_bar(copy);
  } else {
    backend_->set_menu_bar(*pushed_);
  }
  pushed_gate_ = gate_;
}

}  // namespace weft_menu::driver
