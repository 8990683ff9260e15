#pragma once
// What the comments panel's source files share.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/panels/inspector.hpp"

namespace quarn_desktop::panels::comments_panel {

// What the panel lends one card for the frame.
struct CardArgs {
  const theme::Tokens& tokens;
  const Thread& thread;
  const quarn_render::inspect::DocInfo& info;
  CommentView& view;
  bool editable = false;
  std::span<const CommentKey> order;  // every card's key in list order, for Shift ranges
  std::uint16_t rotation = 0;         // of the comment's page
  InspectorRequests& out;
};

void card(tk::Ui& ui, CardArgs& args);

// The hover text of a control that is not available yet: "{name} — Planned".
std::string planned(std::string_view english_name);
// A named font family at a size, the proportional one when it is missing.
tk::FontId theme_font(const tk::Context& ctx, std::string_view family, float size);
// A popup menu entry; a disabled one says it is planned when hovered.
bool menu_entry(tk::Ui& menu, std::string_view text, bool enabled, std::string_view english_name = {});

}  // namespace quarn_desktop::panels::comments_panel
