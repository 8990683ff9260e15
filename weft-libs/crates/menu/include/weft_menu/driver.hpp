#pragma once
// The command gate that holds commands back while the program is modal, and
// the driver that keeps a native menu bar in step with the menu model. No
// native backend exists on this system; the driver works with any backend
// given to it, which is how it is tested.

#include "weft_menu/layout.hpp"
#include "weft_menu/model.hpp"

#include <weft_ui/tk/context.hpp>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace weft_menu::driver {

using model::Chord;
using model::CommandRef;

struct Gate {
  // Commands are blocked while a dialog or another modal state is open.
  bool modal = false;
  // Blocked as with `modal`, and the command-modifier clipboard chords stay plain key presses.
  bool native_modal = false;
  // A text field has the keyboard; the in-window bar leaves typed letters to it.
  bool text_focus = false;

  bool blocks() const { return modal || native_modal; }
  // Every command while open; only the four built-in window commands (null argument) while blocked.
  bool allows_command(const CommandRef& command) const;
  // Clears `enabled` on the items this gate forbids, except those whose chord a text field needs.
  void grey(std::vector<model::Node>& nodes) const;

  friend bool operator==(const Gate&, const Gate&) = default;
};

// The chords that text fields need, which greying leaves enabled.
bool is_editing_chord(const Chord& chord);

namespace event {
struct Clicked {
  CommandRef command;
};
struct KeyDown {
  Chord chord;
};
struct KeyStroke {
  Chord chord;
};
struct Changed {
  CommandRef command;
};
}  // namespace event
using Event = std::variant<event::Clicked, event::KeyDown, event::KeyStroke, event::Changed>;

// What the backend may read from another thread.
struct Shared {
  Gate gate;
};

class MenuBackend {
 public:
  virtual ~MenuBackend() = default;
  virtual void set_menu_bar(const model::MenuBar& bar) = 0;
  virtual std::vector<Event> take_events() = 0;
  virtual bool is_menu_open() = 0;
  virtual void close_menus() = 0;
};

class NativeMenu {
 public:
  NativeMenu(std::unique_ptr<MenuBackend> backend, bool plain_clipboard_keys = false);

  void set_gate(Gate gate);
  const Gate& gate() const { return gate_; }
  const std::shared_ptr<std::mutex>& shared_mutex() const { return shared_mutex_; }
  const std::shared_ptr<Shared>& shared() const { return shared_; }

  // Before the toolkit reads the frame's input: drops what a native menu
  // consumed, adds the key events of native accelerators, collects picks.
  void raw_input(weft_ui::tk::RawInput& raw);
  // The picked commands the program must run, in order; window commands are carried out here.
  std::vector<CommandRef> take_clicks(weft_ui::tk::Context& ctx);

  // The toolkit has no window command that delivers the clipboard as a paste,
  // so the window shell that owns the clipboard installs this.
  std::function<void()> request_paste;
  // Hands the menu bar over when anything changed; returns clashes not reported before.
  std::vector<layout::Clash> sync(layout::Layout layout);

 private:
  std::vector<layout::Clash> keep(layout::Layout layout);
  void push();
  void add_key(std::vector<weft_ui::tk::Event>& events, const Chord& chord, bool with_release);
  void keep_kinds(model::MenuBar& bar);

  std::vector<CommandRef> clicks_;
  std::vector<layout::Clash> clashes_;
  std::optional<model::MenuBar> pushed_;
  std::unique_ptr<MenuBackend> backend_;
  std::shared_ptr<std::mutex> shared_mutex_ = std::make_shared<std::mutex>();
  std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
  std::set<std::string> kinds_;
  bool dirty_ = false;
  bool plain_clipboard_keys_ = false;
  bool paste_pending_ = false;
  bool swallow_armed_ = false;
  Gate gate_;
  Gate pushed_gate_;
};

}  // namespace weft_menu::driver
