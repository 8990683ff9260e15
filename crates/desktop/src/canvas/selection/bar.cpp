/*
 * Shows a small row of buttons beside selected text and turns the chosen one into work for the
 * caller. bar_box decides whether there is a selection to attach to, bar_position places the row
 * in the viewport, and selection_actions draws it and reports a click. The caller then passes that
 * action to carry_out, which reads the selection, fills a BarOutcome and updates the selection
 * state; it makes no edit itself.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_desktop/canvas/selection_bar.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/tk/area.hpp"

namespace quarn_desktop::canvas::selection {

namespace tk = weft_ui::tk;

namespace {

bool selects(const state::QuickTool& tool) {
  return std::holds_alternative<state::tool::Select>(tool) || std::holds_alternative<state::tool::ColumnSelect>(tool);
}

constexpr BarAction kButtons[] = {BarAction::AddComment,    BarAction::Highlight,   BarAction::Underline,
                                  BarAction::Strikethrough, BarAction::ReplaceText, BarAction::Copy};

std::string label(BarAction action) {
  switch (action) {
    case BarAction::AddComment: return i18n::t("Add comment");
    case BarAction::Highlight: return i18n::t("Highlight");
    case BarAction::Underline: return i18n::t("Underline");
    case BarAction::Strikethrough: return i18n::t("Strikethrough");
    case BarAction::ReplaceText: return i18n::t("Replace text");
    case BarAction::Copy: return i18n::t("Copy");
  }
  return {};
}

}  // namespace

// Returns the screen box of the selection's last rectangle, or nothing when the bar should stay
// away. It waits until the button is up, so the bar does not follow a drag.
std::optional<xform::Rect> bar_box(const SelectionState& state, const BarFacts& facts) {
  if (!selects(facts.tool) || facts.button_down || facts.pressed) return std::nullopt;
  const Selection& sel = state.text_selection;
  // Copy stores the selection in popup, which hides the bar for exactly that selection. A
  // different selection no longer compares equal and brings the bar back.
  if (sel.is_none() || (state.popup && *state.popup == sel)) return std::nullopt;
  if (!facts.text || !facts.page) return std::nullopt;
  const auto rects = sel.rects(*facts.text);
  // Blank glyphs still copy as text, so they get the bar like any other text.
  if (rects.empty() || sel.text(*facts.text).empty()) return std::nullopt;
  const TextRect& last = rects.back();
  const tk::Vec2 a = facts.page->view_to_screen({last[0], last[1]});
  const tk::Vec2 b = facts.page->view_to_screen({last[2], last[3]});
  // The two corners are sorted after the conversion, because a rotated view can swap which of them
  // is left or upper.
  return tk::Rect::from_min_max({std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)});
}

std::optional<tk::Vec2> bar_position(tk::Rect box, tk::Rect viewport) {
  // The comparisons are strict, so a box that only touches the viewport's edge counts as off
  // screen.
  const bool on_screen = box.max.x > viewport.min.x && box.max.y > viewport.min.y && viewport.max.y > box.min.y &&
                         viewport.max.x > box.min.x;
  if (!on_screen) return std::nullopt;
  const float left = viewport.min.x + 8;
  // Keeps 520 units free to the right. In a viewport narrower than 528 the upper bound would fall
  // below left, which std::clamp does not allow, hence the std::max.
  const float x = std::clamp(box.min.x, left, std::max(viewport.max.x - 520, left));
  // Below the text if 48 units remain, else above it. In a viewport from 0 to 600, a box ending at
  // 120 puts the bar at 126; a box from 570 to 590 puts it at 526.
  const float y = viewport.max.y > box.max.y + 48 ? box.max.y + 6 : std::max(box.min.y - 44, viewport.min.y + 6);
  return tk::Vec2{x, y};
}

std::optional<BarAction> selection_actions(tk::Context& ctx, const SelectionState& state, const BarFacts& facts) {
  const auto box = bar_box(state, facts);
  if (!box) return std::nullopt;
  const auto pos = bar_position(*box, facts.viewport);
  if (!pos) return std::nullopt;
  // Copy works without this, but the other buttons need a readable object layer and visible
  // comments.
  const bool marks = facts.object_layer && !facts.comments_hidden;
  std::optional<BarAction> chosen;
  // The document is part of the id, so bars of two documents do not share toolkit state.
  const tk::Id id = tk::Id::from("text-selection-actions").with(facts.doc.value);
  const tk::Visuals& visuals = ctx.style().visuals;
  tk::Area(id, tk::Order::Foreground)
      .fixed_pos(*pos)
      .fill(visuals.window_fill, visuals.window_stroke, {6, 4}, 6)
      .show(ctx, [&](tk::Ui& ui) {
        ui.horizontal([&](tk::Ui& row) {
          for (const BarAction action : kButtons) {
            const bool enabled = action == BarAction::Copy || marks;
            tk::Ui cell = row.child(row.available_rect());
            cell.set_enabled(enabled);
            const tk::Response r = cell.button(label(action));
            row.advance_past(r.rect);
            if (!enabled) {
              // Say why: this document takes no comments now.
              tk::AccessNode& node = row.ctx().access().node(r.id);
              node.enabled = false;
              node.description = !facts.object_layer ? i18n::t("This document couldn't be read.")
                                                     : i18n::t("Comments are hidden.");
            }
            if (enabled && r.clicked) chosen = action;
          }
        });
      });
  return chosen;
}

BarOutcome carry_out(SelectionState& state, BarAction action, const TextLookup& texts,
                     const std::vector<quarn_render::inspect::model::PageInfo>& pages) {
  BarOutcome out;
  if (action == BarAction::Copy) {
    // The selection stays, so the text can be copied again, and only the bar goes.
    state.popup = state.text_selection;
    out.copy_text = true;
    return out;
  }
  auto quads = selection_quads(state, texts, pages);
  // selection_quads never returns an empty list, which is what back() below relies on. Without
  // quads the selection is left as it was.
  if (!quads) return out;
  out.page = quads->first;
  out.quads = std::move(quads->second);
  const Quad& last = out.quads.back();
  // QuadPoints order: top-left, top-right, bottom-left, bottom-right. A
  // coordinate that is not a number gives way to the other of its pair.
  auto larger = [](double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); };
  out.anchor = {larger(last[2], last[6]), larger(last[1], last[3])};
  // Cleared only now, since selection_quads had to read it first.
  state.text_selection = {};
  state.popup.reset();
  switch (action) {
    case BarAction::Highlight:
    case BarAction::Underline:
    case BarAction::Strikethrough: out.markup = action; break;
    case BarAction::AddComment: out.open_note = true; break;
    case BarAction::ReplaceText: out.open_replace = true; break;
    case BarAction::Copy: break;
  }
  return out;
}

}  // namespace quarn_desktop::canvas::selection
