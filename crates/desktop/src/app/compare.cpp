// What the comparison view's buttons do with the last comparison: its
// differences become comments on the new document, or its report opens as
// a document of its own; and the side-by-side page area.

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <tuple>

#include "quarn_desktop/app/app.hpp"
#include "canvas/area.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "workflows/compare_area.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_desktop/app/parts.hpp"

namespace quarn_desktop {

namespace cu = workflows::compare_ui;

namespace {

// Brings one side of a change into the view and marks its first rectangle
// (none: an empty one) with the fading highlight.
void reveal_side(canvas::DocView& view, const quarn_compare::Side& side) {
  view.go_to_page(side.page);
  const quarn_compare::Rect r = !side.rects.empty() ? side.rects.front() : side.at.value_or(quarn_compare::Rect{});
  view.flash = canvas::Flash{side.page, {r.x0, r.y0, r.x1, r.y1}, 0};
}

}  // namespace

}  // namespace quarn_desktop

namespace quarn_desktop::workflows::compare_ui {

namespace tk = weft_ui::tk;

namespace {

constexpr float kHeaderHeight = 22.0f;
constexpr float kStillEnough = 0.5f;  // points the sides may stand apart unnoticed
constexpr float kMoved = 1e-3f;       // any movement of the leading side

// The offsets both views had after the last side-by-side frame.
struct Offsets {
  std::array<float, 2> old_side{};
  std::array<float, 2> new_side{};
};
// What the side-by-side area keeps between frames: the last offsets and the
// half the user last pressed in (0 the old half, 1 the new half).
struct Pair {
  std::optional<Offsets> last;
  int leader = 1;
};
Pair& pair_of(const QuarnApp& app) {
  static std::map<const QuarnApp*, Pair> kept;
  return kept[&app];
}

bool apart(const std::array<float, 2>& a, const std::array<float, 2>& b, float by) {
  return std::abs(a[0] - b[0]) > by || std::abs(a[1] - b[1]) > by;
}

}  // namespace

void compare_command(QuarnApp& app, const CompareAction& action) {
  auto& compare_state = app.parts().screens().compare_state;
  if (!compare_state) return;
  const DocId older = compare_state->old_doc;
  const DocId newer = compare_state->new_doc;
  const std::vector<std::size_t> pages = compare_state->pages;
  namespace act = compare_action;
  if (const auto* go = std::get_if<act::GoToDifference>(&action)) {
    compare_state->selected = go->index;
    const auto& changes = compare_state->comparison.changes;
    if (go->index >= changes.size()) return;
    const quarn_compare::Change& change = changes[go->index];
    if (canvas::DocView* view = app.front_view()) reveal_side(*view, change.new_side);
    for (auto& view : app.view_state.views)
      if (view.doc == older) {
        reveal_side(view, change.old_side);
        break;
      }
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
    return;
  }
  if (std::holds_alternative<act::Clear>(action)) {
    // The shading follows the comparison, so it leaves both views with it.
    compare_state.reset();
    app.tools.right_panel.reset();
    return;
  }
  if (const auto* layout = std::get_if<act::SetLayout>(&action)) {
    set_side_by_side(app, layout->side_by_side);
    return;
  }
  if (const auto* show = std::get_if<act::SetShow>(&action)) {
    compare_state->show_text = show->text;
    compare_state->show_visual = show->visual;
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
    return;
  }
  if (std::holds_alternative<act::Report>(action)) {
    auto report = quarn_engine::compare::compare_report_of(app.docs.session, older, newer, pages);
    if (!report) {
      app.notify(report.error().message());
      return;
    }
    app.open_created(std::string(kReportName), std::move(*report), "");
    return;
  }
  // Typing under way in the new document lands first, as its own step.
  app.sync_views();
  auto added = quarn_engine::compare::mark_differences_of(app.docs.session, older, newer, pages);
  if (!added) {
    app.notify(added.error().message());
    return;
  }
  if (const auto* doc = app.docs.session.get(newer); doc && *added > 0) {
    for (auto& view : app.view_state.views)
      if (view.doc == newer) canvas::cache::document_changed(view, doc->info());
    if (weft_ui::tk::Context* ctx = app.frame_context()) ctx->request_repaint();
  }
  // One comment or several, by the number itself in every language.
  app.notify(*added == 1 ? i18n::t("Added 1 comment")
                         : i18n::fmt(i18n::t("Added {n} comments"), {{"n", std::to_string(*added)}}));
}

std::optional<std::pair<std::size_t, std::size_t>> side_by_side_views(QuarnApp& app) {
  if (!app.parts().screens().compare_state || !app.parts().screens().compare_state->side_by_side) return std::nullopt;
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return std::nullopt;
  const auto& views = app.view_state.views;
  const std::size_t active = *app.docs.active;
  if (active >= views.size() || views[active].doc != app.parts().screens().compare_state->new_doc) return std::nullopt;
  for (std::size_t i = 0; i < views.size(); ++i)
    if (i != active && views[i].doc == app.parts().screens().compare_state->old_doc) return std::pair{i, active};
  return std::nullopt;
}

void compare_area(QuarnApp& app, std::size_t old_view, std::size_t new_view, tk::Ui& ui) {
  auto& views = app.view_state.views;
  Pair& pair = pair_of(app);
  const tk::Rect all = ui.available_rect();
  const float half = std::max((all.width() - 1.0f) / 2.0f, 1.0f);
  // The half the user presses in leads: the other one follows its layout,
  // zoom and scrolling, so the same page parts stand side by side.
  if (const tk::InputState& input = ui.ctx().input(); input.any_pressed() && input.pointer_pos) {
    const tk::Vec2 at = *input.pointer_pos;
    if (tk::Rect::from_min_size(all.min, {half, all.height()}).contains(at))
      pair.leader = 0;
    else if (tk::Rect::from_min_max({all.min.x + half + 1.0f, all.min.y}, all.max).contains(at))
      pair.leader = 1;
  }
  const std::size_t lead_view = pair.leader == 0 ? old_view : new_view;
  const std::size_t follow_view = pair.leader == 0 ? new_view : old_view;
  canvas::DocView& lead = views[lead_view];
  canvas::DocView& follow = views[follow_view];
  if (follow.layout != lead.layout || follow.continuous != lead.continuous)
    follow.set_display(lead.layout, lead.continuous);
  if (std::abs(follow.zoom - lead.zoom) > 1e-4f) follow.set_zoom(lead.zoom);

  const theme::Tokens& tokens = theme::Tokens::get(ui.ctx());
  ui.painter().rect_filled(tk::Rect::from_min_size({all.min.x + half, all.min.y}, {1.0f, all.height()}), 0,
                           tokens.divider);
  const tk::FontId font = dialogs::family_font(ui.ctx(), "proportional", 12.0f);
  for (const auto& [view, left, heading, side] :
       {std::tuple{old_view, all.min.x, "Old file: {name}", "old"},
        std::tuple{new_view, all.min.x + half + 1.0f, "New file: {name}", "new"}}) {
    const tk::Rect strip = tk::Rect::from_min_size({left, all.min.y}, {half, kHeaderHeight});
    ui.painter().rect_filled(strip, 0, tokens.panel);
    tk::Ui head = ui.child_with_id(tk::Rect::from_min_max({strip.min.x + 10.0f, strip.min.y + 4.0f}, strip.max),
                                   ui.make_id("compare-head").with(side));
    dialogs::wrapped_text(head, i18n::fmt(i18n::t(heading), {{"name", views[view].name}}), font, tokens.text);
    tk::Ui body = ui.child_with_id(tk::Rect::from_min_max({left, all.min.y + kHeaderHeight}, {left + half, all.max.y}),
                                   ui.make_id("compare-half").with(side));
    if (view < app.view_state.views.size()) app.parts().screens().shade_compare(app.view_state.views[view]);
    canvas::document_area(app, view, body);
  }

  // Scrolling the leading side scrolls the other one to the same offset;
  // the last small steps of an easing scroll count too, so the sides end
  // level.
  std::optional<Offsets>& last = pair.last;
  const auto& led = views[lead_view].scroll.scroll_offset;
  auto& followed = views[follow_view].scroll;
  if (last) {
    const auto& led_before = pair.leader == 0 ? last->old_side : last->new_side;
    if (apart(led, led_before, kMoved) && apart(followed.scroll_offset, led, kStillEnough)) {
      followed.offset_request = led;
      ui.ctx().request_repaint();
    }
  }
  last = Offsets{views[old_view].scroll.scroll_offset, views[new_view].scroll.scroll_offset};
}

void set_side_by_side(QuarnApp& app, bool on) {
  if (!app.parts().screens().compare_state) return;
  app.parts().screens().compare_state->side_by_side = on;
  // The leading side leads again from its present offset.
  pair_of(app).last.reset();
  if (tk::Context* ctx = app.frame_context()) ctx->request_repaint();
}

}  // namespace quarn_desktop::workflows::compare_ui
