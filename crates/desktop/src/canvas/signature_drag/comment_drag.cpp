#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::canvas::signature_drag {

namespace tk = weft_ui::tk;
namespace gesture = tool_states::comments::state::gesture;

namespace {

// The comment a move gesture of this page drags.
std::optional<std::pair<std::size_t, tk::Vec2>> moving(const DocView& view, std::size_t page) {
  if (!view.comments.gesture) return std::nullopt;
  const auto* move = std::get_if<gesture::Move>(&*view.comments.gesture);
  if (!move || move->page != page) return std::nullopt;
  return std::pair{move->comment, move->grab};
}

// The waiting edit that moves the layer's comment, if it is one.
const quarn_engine::edit::MoveComment* waiting_move(const DocView& view, const CommentLayer& layer) {
  if (!view.requests.pending_edit) return nullptr;
  const auto* m = std::get_if<quarn_engine::edit::MoveComment>(&view.requests.pending_edit->value);
  return m && m->target.page == layer.page && m->target.index == layer.comment ? m : nullptr;
}

void drop(tk::Context& ctx, SignatureDrag& drag) {
  if (drag.comment) drag.comment->release(ctx);
  drag.comment.reset();
}

}  // namespace

void CommentLayer::release(tk::Context& ctx) {
  layer.release(ctx);
  background.release(ctx);
}

bool comment_layer_stays(const DocView& view, const CommentLayer& layer, std::uint64_t changes) {
  const auto move = moving(view, layer.page);
  // A layer kept past its applied move was made at the old place; a new
  // move of the comment makes a fresh one.
  if (move && move->first == layer.comment && layer.changes == changes && !layer.outlives_page) return true;
  if (waiting_move(view, layer)) return true;
  // After its move was applied it stays until the page's new rendering
  // arrives, even while another comment is moved: the stale page still
  // shows the comment at its old place.
  const bool moved_again = move && move->first == layer.comment;
  return !moved_again && layer.outlives_page && cache::page_out_of_date(view, layer.page);
}

std::optional<std::pair<std::size_t, std::size_t>> previewed(const DocView& view, std::size_t page) {
  const auto& layer = view.signature_drag.comment;
  if (!layer || layer->page != page || !layer->layer.texture) return std::nullopt;
  return std::pair{layer->page, layer->comment};
}

void comment_drag(tk::Context& ctx, const tk::Painter& painter, DocView& view, const quarn_engine::document::Document& doc,
                  std::size_t page, const xform::PageXform& xf, float render_scale, bool paint) {
  SignatureDrag& drag = view.signature_drag;
  const auto& info = doc.info();
  const auto move = moving(view, page);
  const std::uint64_t changes = doc.changes();
  if (drag.comment && drag.comment->page == page && !comment_layer_stays(view, *drag.comment, changes))
    drop(ctx, drag);
  if (!move) {
    if (drag.failed && (*drag.failed)[1] == page) drag.failed.reset();
  } else if (!drag.comment && stamp_layers_of(view) != std::pair{page, move->first}) {
    // A stamp that has drag layers of its own is shown by them.
    const std::array<std::uint64_t, 3> key{changes, page, move->first};
    if (drag.failed != key && page < info.pages.size()) {
      const quarn_render::inspect::model::Annotation* found = nullptr;
      for (const auto& a : info.annotations)
        if (a.page == page && a.index == move->first && a.subtype != "Popup") found = &a;
      auto built = found ? doc.comment_layer(page, {move->first})
                         : std::expected<std::optional<quarn_engine::stamp_preview::CommentLayer>, std::string>{};
      if (built && *built) {
        CommentLayer layer;
        layer.changes = changes;
        layer.page = page;
        layer.comment = move->first;
        layer.layer.pool = std::make_unique<quarn_render::raster::pool::RenderPool>((*built)->renderer());
        layer.layer.item = found->shown_rect(info.pages[page].rotation);
        // The comment's old place, from the page without it; when that
        // copy cannot be made the page's own picture shows there.
        if (auto without = doc.without_comment(page, move->first)) {
          layer.background.pool = std::make_unique<quarn_render::raster::pool::RenderPool>(without->renderer());
          layer.background.item = layer.layer.item;
        }
        drag.comment = std::move(layer);
        drag.failed.reset();
      } else {
        drag.failed = key;
      }
    }
  }
  if (!drag.comment || drag.comment->page != page || page >= info.pages.size()) return;

  // Advanced every frame: a zoom asks for a sharper rendering and shows the
  // one it has meanwhile.
  switch (drag.comment->layer.update(ctx, page, info.pages[page], render_scale)) {
    case Update::Impossible:
      // A rendering that failed frees the layer, and the move does not
      // build it again frame after frame: the comment shows as the page
      // draws it until the move ends or another begins.
      drag.failed = std::array<std::uint64_t, 3>{changes, page, drag.comment->comment};
      drop(ctx, drag);
      return;
    case Update::NotYet: ctx.request_repaint_after(0.016); break;
    case Update::Current: break;
  }
  if (StampLayer& under = drag.comment->background; under.pool) {
    switch (under.update(ctx, page, info.pages[page], render_scale)) {
      case Update::Impossible:
        under.release(ctx);
        under.pool.reset();
        break;
      case Update::NotYet: ctx.request_repaint_after(0.016); break;
      case Update::Current: break;
    }
  }
  if (!paint) return;
  // Where the move puts it: the pointer's travel, or the waiting edit's.
  tk::Vec2 shift{0, 0};
  if (move && move->first == drag.comment->comment) {
    if (const auto p = ctx.input().pointer_pos) shift = *p - move->second;
  } else if (const auto* m = waiting_move(view, *drag.comment)) {
    const auto& shown = info.pages[page];
    shift = xf.user_to_screen(shown, m->offset.x, m->offset.y) - xf.user_to_screen(shown, 0, 0);
  } else if (drag.comment->outlives_page) {
    // The move is applied: from where the layer was made to where the
    // comment now is.
    for (const auto& a : info.annotations)
      if (a.page == page && a.index == drag.comment->comment && a.subtype != "Popup") {
        const auto now = a.shown_rect(info.pages[page].rotation);
        const auto& was = drag.comment->layer.item;
        const auto& shown = info.pages[page];
        shift = xf.user_to_screen(shown, now[0], now[3]) - xf.user_to_screen(shown, was[0], was[3]);
      }
  }
  xform::PageXform moved = xf;
  moved.screen = xf.screen.translate(shift);
  // The old place is covered only once the comment can be shown at the
  // new one: until then the page's own picture stays.
  if (drag.comment->layer.texture) drag.comment->background.paint(painter, xf);
  drag.comment->layer.paint(painter, moved);
}

}  // namespace quarn_desktop::canvas::signature_drag
