#pragma once
// Drives the menu bar frame by frame with synthetic input and no window:
// ImGui gets a fake display size and a built font atlas, nothing is rendered.

#include "weft_menu/bar.hpp"
#include "weft_menu/layout.hpp"

#include <imgui.h>

#include <functional>

namespace menu_test {

using namespace weft_menu::bar;
using TKey = weft_keymap::toolkit::Key;

struct FakeWindow : WindowCommands {
  int closes = 0;
  int minimizes = 0;
  void close_root() override { ++closes; }
  void minimize() override { ++minimizes; }
};

class Harness {
 public:
  explicit Harness(weft_menu::model::MenuBar bar, ImVec2 display = ImVec2(800, 600), bool own_context = true)
      : bar_(std::move(bar)), own_context_(own_context) {
    if (own_context_) {
      imgui_ = ImGui::CreateContext();
      ImGuiIO& io = ImGui::GetIO();
      io.IniFilename = nullptr;
      io.DisplaySize = display;
      unsigned char* pixels = nullptr;
      int w = 0, h = 0;
      io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
    }
    ctx.window = &window;
    ctx.input.pointer = Vec2{-100, -100};
    relayout();
  }
  ~Harness() {
    if (own_context_) ImGui::DestroyContext(imgui_);
  }
  Harness(const Harness&) = delete;
  Harness& operator=(const Harness&) = delete;

  // One frame with the given events; returns what the bar reported.
  std::vector<weft_menu::model::CommandRef> frame(std::vector<Event> events = {}) {
    ctx.input.events = std::move(events);
    for (const Event& e : ctx.input.events) {
      if (const auto* b = std::get_if<ev::Button>(&e)) {
        if (b->pressed) {
          ctx.input.buttons_down |= 1u << b->button;
        } else {
          ctx.input.buttons_down &= ~(1u << b->button);
        }
      }
      if (const auto* m = std::get_if<ev::Modifier>(&e)) {
        if (m->key == ModifierKey::LeftAlt || m->key == ModifierKey::RightAlt) ctx.input.mods.alt = m->pressed;
      }
    }
    ctx.new_frame();
    ImGui::SetNextWindowPos(ImVec2(0, 0));
    ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
    ImGui::Begin("host", nullptr,
                 ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                     ImGuiWindowFlags_NoBringToFrontOnFocus);
    MenuBarUi ui(layout_);
    ui.gate = gate;
    ui.convention = convention;
    if (configure) configure(ui);
    auto out = ui.show(ctx);
    ImGui::End();
    if (after_bar) after_bar();
    ctx.end_frame();
    ctx.input.pointer_delta = {};
    return out;
  }

  void move_to(Vec2 p) {
    const Vec2 old = ctx.input.pointer.value_or(p);
    ctx.input.pointer = p;
    ctx.input.pointer_delta = {p.x - old.x, p.y - old.y};
  }
  // Moves there, lets the hover settle, then presses and releases in one frame each.
  std::vector<weft_menu::model::CommandRef> click(Vec2 p) {
    move_to(p);
    frame();
    frame({ev::Button{0, true}});
    return frame({ev::Button{0, false}});
  }
  std::vector<weft_menu::model::CommandRef> key(TKey k, Modifiers mods = {}) {
    return frame({ev::Key{k, true, mods}, ev::Key{k, false, mods}});
  }
  void alt_tap() {
    Modifiers alt;
    alt.alt = true;
    frame({ev::Modifier{ModifierKey::LeftAlt, true, alt}});
    frame({ev::Modifier{ModifierKey::LeftAlt, false, {}}});
  }

  weft_menu::bar::nav::Nav state() {
    MenuBarUi probe(layout_);
    auto* n = ctx.get<weft_menu::bar::nav::Nav>(probe.nav_key());
    return n ? *n : weft_menu::bar::nav::Nav{};
  }
  keys::Keys kb() {
    MenuBarUi probe(layout_);
    auto* k = ctx.get<keys::Keys>(probe.keys_key());
    return k ? *k : keys::Keys{};
  }
  bool open() { return state().open_title.has_value(); }
  std::optional<std::size_t> open_title() { return state().open_title; }

  // The rectangle of title i, from the accessibility-free geometry the bar lays out.
  Vec2 title_center(std::size_t i) {
    float x = 0.0f;
    const float pad = ImGui::GetStyle().FramePadding.x;
    const ImGuiStyle& st = ImGui::GetStyle();
    x = st.WindowPadding.x;
    for (std::size_t k = 0; k < i; ++k) x += ImGui::CalcTextSize(layout_.menus[k].title.c_str()).x + 2 * pad;
    const float w = ImGui::CalcTextSize(layout_.menus[i].title.c_str()).x + 2 * pad;
    return {x + w / 2, st.WindowPadding.y + ImGui::GetFrameHeight() / 2};
  }

  void relayout() { layout_ = weft_menu::layout::desktop_bar(bar_, weft_menu::model::Platform::Windows, "Exit", opts_); }

  Ctx ctx;
  FakeWindow window;
  weft_menu::driver::Gate gate;
  MenuConvention convention = MenuConvention::Windows;
  std::function<void(MenuBarUi&)> configure;
  std::function<void()> after_bar;

  const weft_menu::model::MenuBar& laid_out() const { return layout_; }

 private:
  weft_menu::model::MenuBar bar_;
  weft_menu::layout::LayoutOptions opts_{"Quarn", nullptr, {}};
  weft_menu::model::MenuBar layout_;
  bool own_context_;
  ImGuiContext* imgui_ = nullptr;
};

}  // namespace menu_test
