#include "quarn_desktop/chrome/full_screen.hpp"

#include <utility>

namespace quarn_desktop::chrome::full_screen {

namespace {

// Keeps the view's presentation aside (once) and shows it page by page,
// fitted to the window.
void enter_view(Host& host, std::size_t index) {
  ViewPresentation& v = host.view(index);
  if (v.saved) return;
  v.saved = v.current;
  v.current.continuous = false;
  v.current.fit = Fit::Page;
  host.clear_text_selection(index);
  host.show_page_top(index);
}

}  // namespace

void apply_full_screen(State& state, Host& host, bool on) {
  if (on) {
    if (!state.on) {
      state.remembered_tool = host.quick_tool();
      host.quick_tool() = state::tool::Select{};
    }
    state.on = true;
    for (std::size_t i = 0; i < host.view_count(); ++i) enter_view(host, i);
    return;
  }
  if (state.remembered_tool) host.quick_tool() = *std::exchange(state.remembered_tool, std::nullopt);
  state.on = false;
  for (std::size_t i = 0; i < host.view_count(); ++i) {
    ViewPresentation& v = host.view(i);
    if (!v.saved) continue;
    v.current = *std::exchange(v.saved, std::nullopt);
    host.show_page_top(i);
  }
}

void set_full_screen(State& state, Host& host, bool on) {
  apply_full_screen(state, host, on);
  host.send_window_full_screen(on);
}

void toggle_full_screen(State& state, Host& host) {
  const bool on = !state.on;
  if (host.has_window()) set_full_screen(state, host, on);
  else apply_full_screen(state, host, on);
}

void leave_with_escape(State& state, Host& host) {
  apply_full_screen(state, host, false);
  host.send_window_full_screen(false);
}

void resolve_full_screen_prompt(State& state, Host& host, bool allow) {
  const std::optional<std::uint64_t> pending = std::exchange(state.pending_prompt, std::nullopt);
  if (allow && pending && host.document_open(*pending)) set_full_screen(state, host, true);
}

void adopt_new_view(const State& state, Host& host, std::size_t index) {
  if (state.on) enter_view(host, index);
}

const Presentation& presentation_to_remember(const ViewPresentation& view) {
  return view.saved ? *view.saved : view.current;
}

CentralArea central_area(const CentralInputs& in) {
  if (in.all_tools_mode && in.all_tools_screen) {
    if (!in.overlay_showing && in.escape_presses > 0) return CentralArea::AllToolsClosing;
    return CentralArea::AllToolsScreen;
  }
  if (in.document_tab) return in.comparison_ready ? CentralArea::Comparison : CentralArea::DocumentArea;
  return in.combine_open ? CentralArea::CombineScreen : CentralArea::HomeScreen;
}

}  // namespace quarn_desktop::chrome::full_screen
