// The application's side of the side panes: carrying out what the
// Inspector's views asked for.

#include <cmath>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace {

constexpr const char* kTarget = "quarn_desktop::side_panels";

std::optional<std::size_t> view_of(const std::vector<canvas::DocView>& views, DocId doc) {
  for (std::size_t i = 0; i < views.size(); ++i)
    if (views[i].doc == doc) return i;
  return std::nullopt;
}

// Centres the middle of a page-space rectangle in the view and marks it
// with the reveal highlight.
void jump_to_rect(canvas::DocView& view, const quarn_engine::document::Document* doc, std::size_t page,
                  const std::array<double, 4>& rect) {
  // The page is turned first and in every case. A missing document, a page out of range or a
  // coordinate that isn't finite only costs the centring below.
  view.go_to_page(page);
  const bool finite =
      std::isfinite(rect[0]) && std::isfinite(rect[1]) && std::isfinite(rect[2]) && std::isfinite(rect[3]);
  if (doc != nullptr && page < doc->info().pages.size() && finite) {
    const auto& info = doc->info().pages[page];
    // The middle is taken in page space: {100, 200, 300, 400} gives (200, 300). dest_fraction then
    // turns it into fractions of the page as rotated in this view.
    const auto [fx, fy] = info.dest_fraction(static_cast<float>((rect[0] + rect[2]) * 0.5),
                                             static_cast<float>((rect[1] + rect[3]) * 0.5), view.rotation);
    // Before the view has a real, positive viewport, the last known area size stands in for it.
    const canvas::Vec2 area = view.viewport_is_real() && view.viewport.is_positive() ? view.viewport.size()
                                                                                     : view.last_area_size;
    // One known fraction is enough to anchor. The anchor ties that point of the page to the middle
    // of the area, (400, 300) in an area of 800 by 600.
    if (fx || fy) view.dest_anchor = canvas::DestAnchor{fx, fy, page, {area.x * 0.5f, area.y * 0.5f}};
  }
  view.reveal = canvas::Reveal{page, rect, 0.0f};
}

}  // namespace

// Runs the requests in a fixed order, with the jump last so that it acts on whatever the earlier
// ones left. The document is remembered by its id, because `index` is only good until the first
// request that changes the tabs.
void QuarnApp::carry_out_inspector(panels::InspectorRequests& out, std::size_t index,
                                   std::optional<editing::bookmarks::Renaming> renaming) {
  if (index >= view_state.views.size()) return;
  const DocId doc = view_state.views[index].doc;
  // A command may close or reorder tabs: the view is looked up again.
  auto view = [&]() -> canvas::DocView* {
    auto at = view_of(view_state.views, doc);
    return at ? &view_state.views[*at] : nullptr;
  };

  if (out.close) panels::side_panels::close_side(tools);
  if (out.edit) apply_edit(std::move(*out.edit));
  // Only the first of the named fields is opened, and the emptiness test is needed because front()
  // on an empty list is undefined.
  if (out.field_props && !out.field_props->fields.empty()) field_sheets_->open_props(out.field_props->fields.front(), out.field_props->widget);
  if (out.command) run_command(*out.command);
  if (out.a11y) accessibility_->act(std::move(*out.a11y));
  if (out.compare) compare_command(*out.compare);
  // Set before the bookmark request is carried out, so that act works on the name as last typed
  // and whatever it does to the renaming state is not overwritten.
  bookmark_actions_->state.renaming = std::move(renaming);
  if (out.bookmark) bookmark_actions_->act(*out.bookmark);
  if (out.attachment) {
    const auto* d = docs.session.get(doc);
    // An attachment gone since the frame drew its row is dropped.
    if (d != nullptr && out.attachment->index < d->info().attachments.size())
      open::attachment_action(docs, doc, out.attachment->index, out.attachment->kind == panels::AttachmentKind::Open);
    else
      quarn_platform::log::info(kTarget, "attachment {} is no longer in the document", out.attachment->index);
  }
  bool layers_changed = false;
  if (out.layer_visibility) {
    const auto* d = docs.session.get(doc);
    const auto [layer, visible] = *out.layer_visibility;
    // A layer gone since the frame drew its row is dropped.
    if (d != nullptr && layer < d->info().layers.size())
      layers_changed = docs.session.set_layer_visible(doc, layer, visible);
  }
  // reset_layers stands on the left of || so that it runs even when a layer was already switched
  // above; the other way round it would be skipped.
  if (out.reset_layers) layers_changed = docs.session.reset_layers(doc) || layers_changed;
  // Drawn content is dropped once for both kinds of layer change, and only if the session reported
  // one and the view still exists.
  if (layers_changed)
    if (canvas::DocView* v = view()) canvas::cache::invalidate_content(*v);

  if (out.jump) {
    canvas::DocView* v = view();
    if (v == nullptr) return;
    // Fetched again here, since a command above may have closed the document. The branches below
    // cope with null by going to the page alone.
    const auto* d = docs.session.get(doc);
    std::visit(
        [&](const auto& j) {
          using J = std::decay_t<decltype(j)>;
          if constexpr (std::is_same_v<J, panels::jump::Page>) {
            v->go_to_page(j.page);
          } else if constexpr (std::is_same_v<J, panels::jump::Dest>) {
            if (d != nullptr)
              v->go_to_dest(j.page, j.dest, d->info().pages);
            else
              v->go_to_page(j.page);
          } else {
            // The remaining kind of jump carries a rectangle; jump_to_rect does its own check for
            // a missing document.
            jump_to_rect(*v, d, j.page, j.rect);
          }
        },
        *out.jump);
  }
}

}  // namespace quarn_desktop
