#include "weft_ui/floating.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "weft_ui/docking/chrome.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace weft_ui {

using namespace weft_ui::tk;

namespace {

// Where the window is, and the pass it was last shown in.
struct Place {
  Vec2 pos;
  std::uint64_t pass = 0;
};

}  // namespace

FloatingResponse FloatingWindow::show(Context& ctx, const std::function<void(Ui&)>& content,
                                      const Style* style) const {
  const Id place_id = id_.with("floating-place");
  const auto kept = ctx.memory().read<Place>(place_id);
  // A window that was not shown in the last pass was closed: it opens again
  // where it first opened.
  const bool open = kept && kept->pass + 1 >= ctx.pass();
  const Vec2 pos = open ? kept->pos : first_pos_;
  const float outer_w = width_ + 2 * margin_.x;
  const Rect screen = ctx.screen_rect();
  const LayerId layer{Order::Middle, id_};
  // Above the page and the panels, and above floating panes; modals and
  // popups lie higher still.
  ctx.move_to_top(layer);

  Vec2 moved{};
  bool close = false;
  const AreaResponse shown =
      Area(id_, Order::Middle)
          .fixed_pos(pos)
          .min_size({outer_w, kTitleHeight})
          .max_size({outer_w, std::numeric_limits<float>::infinity()})
          .constrain_to(screen)
          .fill(fill_, stroke_, {0, 0})
          .show(
              ctx,
              [&](Ui& ui) {
                const Rect bar = Rect::from_min_size(ui.cursor(), {outer_w, kTitleHeight});
                docking::chrome::TitleBar title;
                title.title = title_;
                title.id = id_.with("title");
                title.drag_label = drag_label_;
                title.close_label = close_label_;
                title.draggable = true;
                const auto answered = title.show(ui, bar, docking::chrome::ChromeStyle::from_ui(ui));
                if (answered.drag.dragged) moved = answered.drag.drag_delta;
                close = answered.close && answered.close->clicked;
                const Rect inner = Rect::from_min_max({bar.min.x + margin_.x, bar.max.y + margin_.y},
                                                      {bar.max.x - margin_.x, std::numeric_limits<float>::infinity()});
                Ui body = ui.child_with_id(inner, id_.with("body"));
                body.set_min_width(width_);
                content(body);
                const float bottom = std::max(body.min_rect().max.y, inner.min.y) + margin_.y;
                ui.advance_past(Rect::from_min_max(bar.min, {bar.max.x, bottom}));
              },
              style);
  ctx.memory().insert(place_id, Place{shown.rect.min + moved, ctx.pass()});
  if (moved.x != 0.0f || moved.y != 0.0f) ctx.request_repaint();

  AccessNode& node = ctx.access().node(id_);
  node.role = Role::Window;
  node.label = title_;
  node.bounds = shown.rect;
  // Everything drawn in the window belongs to the window node.
  for (const WidgetRecord& rec : ctx.widgets_in_layer(layer))
    if (AccessNode* n = ctx.access().find(rec.id); n && rec.id != id_ && !n->parent) n->parent = id_;
  return {shown.rect, shown.layer, close};
}

}  // namespace weft_ui
