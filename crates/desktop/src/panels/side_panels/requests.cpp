// Carrying out what the Inspector's views asked for once the frame has
// drawn: edits, commands, jumps, attachments, layers, and what belongs to
// the bookmarks, the field sheets, the accessibility results and the
// comparison, handed to those parts.

#include <cmath>
#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/open/attachments.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/panels/side_panels/panes.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop::panels::side_panels {

namespace {

constexpr const char* kTarget = "quarn_desktop::side_panels";

// Centres the middle of a page-space rectangle in the view and marks it
// with the reveal highlight.
void jump_to_rect(canvas::DocView& view, const quarn_engine::document::Document* doc, std::size_t page,
                  const std::array<double, 4>& rect) {
  if (doc != nullptr)
    view.go_to_rect(page, rect, doc->info().pages);
  else
    view.go_to_page(page);
  view.flash = canvas::Flash{page, rect, 0};
}

}  // namespace

void Panes::carry_out(InspectorRequests& out, quarn_engine::doc_state::DocId doc,
                      std::optional<editing::bookmarks::Renaming> renaming) {
  if (services_.view_showing(doc) == nullptr) return;
  // A command may close or reorder tabs: the view is looked up again.
  auto view = [&]() -> canvas::DocView* { return services_.view_showing(doc); };
  open::AppState& docs = services_.documents();

  if (out.close) close_side(tools_);
  if (out.edit) services_.apply_edit(std::move(*out.edit));
  if (out.field_props && !out.field_props->fields.empty() && neighbours_.field_props)
    neighbours_.field_props(*out.field_props);
  if (out.command) services_.run_command(*out.command);
  if (out.a11y && neighbours_.accessibility) neighbours_.accessibility(std::move(*out.a11y));
  if (out.compare && neighbours_.compare) neighbours_.compare(*out.compare);
  // What a comment card's menu asked for waits in the view's comment state;
  // it is taken out whether or not it can still be done.
  if (canvas::DocView* v = view()) {
    auto look = std::exchange(v->comments.default_request, std::nullopt);
    auto file = std::exchange(v->comments.attachment_request, std::nullopt);
    auto props = std::exchange(v->comments.props_request, std::nullopt);
    if (look && neighbours_.comment_default) neighbours_.comment_default(look->first, look->second);
    // The comment's file is found among the document's attachments; a
    // comment gone or holding none asks for nothing.
    if (const auto* d = file ? docs.session.get(doc) : nullptr) {
      const auto& files = d->info().attachments;
      for (std::size_t i = 0; i < files.size(); ++i) {
        const auto* from = std::get_if<quarn_render::inspect::model::AttachmentSource::Annotation>(&files[i].source.value);
        if (from && from->page == file->key.first && from->index == file->key.second) {
          open::attachment_action(docs, doc, i, file->kind == 0);
          break;
        }
      }
    }
    if (props && neighbours_.comment_props) neighbours_.comment_props(props->first, props->second);
  }
  if (neighbours_.bookmarks) neighbours_.bookmarks(std::move(renaming), out.bookmark ? &*out.bookmark : nullptr);
  if (out.attachment) {
    const auto* d = docs.session.get(doc);
    // An attachment gone since the frame drew its row is dropped.
    if (d != nullptr && out.attachment->index < d->info().attachments.size())
      open::attachment_action(docs, doc, out.attachment->index, out.attachment->kind == AttachmentKind::Open);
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
  if (out.reset_layers) layers_changed = docs.session.reset_layers(doc) || layers_changed;
  if (layers_changed)
    if (canvas::DocView* v = view()) canvas::cache::invalidate_content(*v);

  if (out.jump) {
    canvas::DocView* v = view();
    if (v == nullptr) return;
    const auto* d = docs.session.get(doc);
    std::visit(
        [&](const auto& j) {
          using J = std::decay_t<decltype(j)>;
          if constexpr (std::is_same_v<J, jump::Page>) {
            v->go_to_page(j.page);
          } else if constexpr (std::is_same_v<J, jump::Dest>) {
            if (d != nullptr)
              v->go_to_dest(j.page, j.dest, d->info().pages);
            else
              v->go_to_page(j.page);
          } else {
            jump_to_rect(*v, d, j.page, j.rect);
          }
        },
        *out.jump);
  }
}

}  // namespace quarn_desktop::panels::side_panels
