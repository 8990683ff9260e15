#pragma once
// Drives the menu bar frame by frame with synthetic input and no window: the
// toolkit context gets a fixed screen and the events a window would send.

#include "weft_menu/bar.hpp"
#include "weft_menu/layout.hpp"

#include <functional>

namespace menu_test {

using namespace weft_menu::bar;
namespace tk = weft_ui::tk;
using TKey = tk::Key;

class Harness {
 public:
  // The bar is shown as the desktop layout arranges it, or as given when `lay_out` is false.
  explicit Harness(weft_menu::model::MenuBar bar, Vec2 screen = {800, 600}, bool lay_out = true)
      : screen_(Rect::from_min_size({0, 0}, screen)) {
    weft_menu::layout::LayoutOptions opts{"Quarn", nullptr, {}};
    layout_ = lay_out ? weft_menu::layout::desktop_bar(bar, weft_menu::model::Platform::Windows, "Exit", opts)
                      : std::move(bar);
  }

  // One frame with the given events; returns what the bar reported.
  std::vector<weft_menu::model::CommandRef> frame(std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.screen_rect = screen_;
    raw.time = (time_ += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    raw.events = std::move(pending_);
    pending_.clear();
    for (auto& e : events) raw.events.push_back(std::move(e));
    if (before_frame) before_frame();
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    if (top > 0) ui.add_space(top);
    MenuBarUi bar(layout_);
    bar.gate = gate;
    bar.convention = convention;
    if (configure) configure(bar);
    auto out = bar.show(ui);
    last = ctx.end_frame();
    for (const auto& c : last.commands) {
      closes += std::holds_alternative<tk::command::Close>(c);
      minimizes += std::holds_alternative<tk::command::Minimize>(c);
    }
    return out;
  }

  void move_to(Vec2 p) {
    pointer_ = p;
    pending_.push_back(tk::event::PointerMoved{p});
  }
  tk::Event press() { return tk::event::PointerButton{pointer_, tk::PointerButton::Primary, true, {}}; }
  tk::Event release() { return tk::event::PointerButton{pointer_, tk::PointerButton::Primary, false, {}}; }
  // Moves there and lets the hover settle, then presses and releases in a frame each.
  std::vector<weft_menu::model::CommandRef> click(Vec2 p) {
    move_to(p);
    frame();
    frame({press()});
    return frame({release()});
  }
  std::vector<weft_menu::model::CommandRef> key(TKey k, Modifiers mods = {}) {
    return frame({tk::event::Key{k, true, false, mods}, tk::event::Key{k, false, false, mods}});
  }
  static tk::Event alt_down() { return tk::event::Key{TKey::AltLeft, true, false, Modifiers::ALT()}; }
  static tk::Event alt_up() { return tk::event::Key{TKey::AltLeft, false, false, {}}; }
  void alt_tap() {
    frame({alt_down()});
    frame({alt_up()});
  }

  nav::Nav state() {
    MenuBarUi probe(layout_);
    return ctx.memory().read<nav::Nav>(probe.nav_key()).value_or(nav::Nav{});
  }
  keys::Keys kb() {
    MenuBarUi probe(layout_);
    return ctx.memory().read<keys::Keys>(probe.keys_key()).value_or(keys::Keys{});
  }
  bool open() { return state().open_title.has_value(); }
  std::optional<std::size_t> open_title() { return state().open_title; }

  const tk::AccessNode* node_labelled(std::string_view label) const {
    for (const auto& n : ctx.access().nodes())
      if (n.label == label) return &n;
    return nullptr;
  }
  // The centre of title i as the last frame laid it out.
  Vec2 title_center(std::size_t i) {
    MenuBarUi probe(layout_);
    const tk::AccessNode* n = ctx.access().find(probe.id.with(i));
    return n ? n->bounds.center() : Vec2{-1, -1};
  }

  void set_screen(Vec2 size) { screen_ = Rect::from_min_size({0, 0}, size); }

  tk::Context ctx;
  float top = 0;  // space above the bar
  weft_menu::driver::Gate gate;
  MenuConvention convention = MenuConvention::Windows;
  std::function<void(MenuBarUi&)> configure;
  std::function<void()> before_frame;
  tk::FrameOutput last;
  int closes = 0;
  int minimizes = 0;

 private:
  Rect screen_;
  weft_menu::model::MenuBar layout_;
  std::vector<tk::Event> pending_;
  Vec2 pointer_{-100, -100};
  double time_ = 0.0;
};

}  // namespace menu_test
