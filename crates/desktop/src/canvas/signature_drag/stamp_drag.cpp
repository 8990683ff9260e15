// The drag preview of a stamp or image signature: the page rendered without
// it on a pool of the layers' own, and the stamp itself (its rendered layer,
// or the signature's picture) drawn where the move or resize puts it.

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/comment_place.hpp"
#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/signature_drag.hpp"
#include "quarn_desktop/tool_states/comments/gesture.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/painter.hpp"

namespace quarn_desktop::canvas::signature_drag {

namespace tk = weft_ui::tk;
namespace gesture = tool_states::comments::state::gesture;
namespace comment_state = tool_states::comments::state;
namespace edit = quarn_engine::edit;
using quarn_render::inspect::model::Annotation;

namespace {

constexpr float kLongestSide = 2048.0f;

// The annotation of the page with that index, pop-ups passed over.
const Annotation* annotation_of(const quarn_engine::document::Document& doc, std::size_t page, std::size_t index) {
  for (const auto& a : doc.info().annotations)
    if (a.page == page && a.index == index && a.subtype != "Popup") return &a;
  return nullptr;
}

// The stamp's straight RGBA picture as a toolkit image (premultiplied).
tk::ColorImage premultiplied(const quarn_engine::signature_image::SignatureImage& image) {
  tk::ColorImage out;
  out.width = image.width;
  out.height = image.height;
  const std::size_t n = std::size_t{image.width} * image.height;
  out.pixels.reserve(n);
  const std::uint8_t* p = image.pixels ? image.pixels->data() : nullptr;
  const std::size_t have = image.pixels ? image.pixels->size() : 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!p || (i + 1) * 4 > have) {
      out.pixels.push_back(tk::Color32::transparent());
      continue;
    }
    const unsigned a = p[i * 4 + 3];
    const auto mul = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
    out.pixels.push_back(tk::Color32::premultiplied(mul(p[i * 4]), mul(p[i * 4 + 1]), mul(p[i * 4 + 2]),
                                                    static_cast<std::uint8_t>(a)));
  }
  return out;
}

// A screen point in the page's user space (the origin when the page is not
// listed).
std::pair<double, double> to_user(const xform::PageXform& xf, const xform::DocInfo& info, std::size_t page,
                                  tk::Vec2 screen) {
  return crop::to_user(xf, info.pages, page, screen).value_or(std::pair{0.0, 0.0});
}

// Where the stamp is now on screen: where the comment tools draw it, moved
// or resized by the edit waiting for the next frame or by the gesture.
std::optional<tk::Rect> current_rect(const tk::Context& ctx, const DocView& view, const Annotation& a,
                                     const xform::PageXform& xf, const xform::DocInfo& info) {
  if (a.page >= info.pages.size()) return std::nullopt;
  const auto& waiting = view.requests.pending_edit;
  return comment_place::adjusted_rect(xf, info, a.page, a, view.comments.gesture ? &*view.comments.gesture : nullptr,
                                      ctx.input().pointer_pos, ctx.input().modifiers.shift,
                                      waiting ? &*waiting : nullptr)
      .rect;
}

// Whether the stamp is being moved or resized, or its edit waits.
bool shown_now(const DocView& view, std::size_t page, std::size_t index) {
  if (view.comments.gesture) {
    if (const auto* move = std::get_if<gesture::Move>(&*view.comments.gesture);
        move && move->page == page && move->comment == index)
      return true;
    if (const auto* resize = std::get_if<gesture::Resize>(&*view.comments.gesture);
        resize && resize->page == page && resize->comment == index)
      return true;
  }
  if (const auto& waiting = view.requests.pending_edit) {
    if (const auto* m = std::get_if<edit::MoveComment>(&waiting->value))
      return m->target.page == page && m->target.index == index;
    if (const auto* r = std::get_if<edit::ResizeComment>(&waiting->value))
      return r->target.page == page && r->target.index == index;
  }
  return false;
}

// The layers for the pressed stamp: the image signature's picture and the
// page behind it, else the stamp's own rendering and the page without it.
std::optional<StampLayers> make_layers(tk::Context& ctx, SignatureDrag& drag,
                                       const quarn_engine::document::Document& doc, std::size_t page,
                                       std::size_t index) {
  const Annotation* a = annotation_of(doc, page, index);
  if (!a || a->subtype != "Stamp" || page >= doc.info().pages.size()) return std::nullopt;
  if (auto signature = doc.image_signature_preview(page, index); signature && *signature) {
    const auto& s = **signature;
    if (s.image.width == 0 || s.image.height == 0) return std::nullopt;
    StampLayers layers;
    layers.signature = StampLayers::Signature{ctx.load_texture("signature-drag-image", premultiplied(s.image)),
                                              s.rotation, s.opacity};
    const bool turned = (doc.info().pages[page].rotation - s.rotation) % 180 != 0;
    const float aspect = static_cast<float>(s.image.width) / static_cast<float>(s.image.height);
    drag.aspect = turned ? 1.0f / aspect : aspect;
    layers.pool = std::make_unique<quarn_render::raster::pool::RenderPool>(s.renderer());
    return layers;
  }
  auto stamp = doc.stamp_preview(page, index);
  if (!stamp || !*stamp) return std::nullopt;
  StampLayers layers;
  layers.pool = std::make_unique<quarn_render::raster::pool::RenderPool>((*stamp)->background_renderer());
  StampLayer layer;
  layer.pool = std::make_unique<quarn_render::raster::pool::RenderPool>((*stamp)->stamp_renderer());
  layer.item = a->shown_rect(doc.info().pages[page].rotation);
  layers.stamp = std::move(layer);
  return layers;
}

}  // namespace

float background_scale(float render_scale, float longer) {
  return std::min(render_scale, kLongestSide / std::max(longer, 1.0f));
}

std::uint64_t scale_key(float scale) {
  const float k = scale * 1000.0f;
  if (!(k > 0)) return 0;
  if (k >= static_cast<float>(std::numeric_limits<std::uint64_t>::max()))
    return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(k);
}

void drop_stamp_layers(tk::Context& ctx, SignatureDrag& drag) {
  if (drag.layers) {
    if (drag.layers->background) ctx.free_texture(*drag.layers->background);
    if (drag.layers->signature) ctx.free_texture(drag.layers->signature->texture);
    if (drag.layers->stamp) drag.layers->stamp->release(ctx);
  }
  drag.layers.reset();
}

std::optional<std::pair<std::size_t, std::size_t>> stamp_layers_of(const DocView& view) {
  const SignatureDrag& drag = view.signature_drag;
  if (!drag.layers || !drag.key.active) return std::nullopt;
  return std::pair{drag.key.page, drag.key.index};
}

void stamp_drag(tk::Context& ctx, const tk::Painter& painter, DocView& view, const quarn_engine::document::Document& doc,
                std::size_t page, const xform::PageXform& xf, float render_scale, bool select_or_fill) {
  SignatureDrag& drag = view.signature_drag;
  const auto& pressed = view.comments.pressed;
  StampKey key;
  key.active = select_or_fill && pressed.has_value();
  if (key.active) {
    key.changes = doc.changes();
    key.page = pressed->first;
    key.index = pressed->second;
  }
  // The layers are made once per key, on the drag's own page.
  if (key != drag.key) {
    if (key.active && key.page != page) return;
    drag.key = key;
    drag.keep = false;
    drag.aspect.reset();
    drop_stamp_layers(ctx, drag);
    if (key.active) drag.layers = make_layers(ctx, drag, doc, key.page, key.index);
  }
  if (!drag.layers || !drag.key.active || drag.key.page != page || page >= doc.info().pages.size()) return;
  StampLayers& layers = *drag.layers;
  const auto& info = doc.info().pages[page];
  // The applied move or resize is kept only until the page shows it.
  if (drag.keep && !cache::page_out_of_date(view, page)) drag.keep = false;

  // The page behind the stamp, at the frame's scale within 2048 pixels.
  const float scale = background_scale(render_scale, std::max(info.size[0], info.size[1]));
  const std::uint64_t wanted = scale_key(scale);
  if (layers.requested != wanted) {
    quarn_render::raster::RenderRequest r;
    r.page = page;
    r.scale = scale;
    r.variant = wanted;
    layers.pool->set_queue({r});
    layers.requested = wanted;
  }
  if (auto done = layers.pool->try_recv(); done && done->request.variant == wanted) {
    auto image = done->error || done->pixels.empty()
                     ? std::expected<tk::ColorImage, std::string>(std::unexpected(std::string()))
                     : cache::texture_image(done->width, done->height, done->pixels.bytes(), ctx.max_texture_side());
    if (!image) {
      drop_stamp_layers(ctx, drag);
      return;
    }
    if (layers.background) ctx.free_texture(*layers.background);
    layers.background = ctx.load_texture("signature-drag-background", *image);
    layers.received = wanted;
  }
  const bool background_current = layers.received == wanted;
  if (layers.stamp) {
    const Update u = layers.stamp->update(ctx, page, info, render_scale);
    if (u == Update::Impossible) {
      drop_stamp_layers(ctx, drag);
      return;
    }
    if (u == Update::NotYet || !background_current) ctx.request_repaint_after(0.016);
  } else if (!background_current) {
    ctx.request_repaint_after(0.016);
  }

  // Painted while the stamp moves or resizes, its edit waits, or the
  // applied edit's page is not drawn anew yet.
  if (!layers.background || !(shown_now(view, page, drag.key.index) || drag.keep)) return;
  const Annotation* a = annotation_of(doc, page, drag.key.index);
  if (!a) return;
  const auto to = current_rect(ctx, view, *a, xf, doc.info());
  if (!to) return;
  const tk::Painter clipped = painter.with_clip(painter.clip_rect().intersect(xf.screen));
  xf.paint_image(clipped, *layers.background, xform::Rect{{0, 0}, {1, 1}});
  if (layers.stamp && layers.stamp->shown) {
    // The stamp's own layer laid over its new rectangle: the page is
    // stretched and shifted so that the item lands on it.
    const tk::Vec2 p = xf.screen_of(layers.stamp->shown->min), q = xf.screen_of(layers.stamp->shown->max);
    const tk::Rect from = tk::Rect::from_min_max({std::min(p.x, q.x), std::min(p.y, q.y)},
                                                 {std::max(p.x, q.x), std::max(p.y, q.y)});
    if (from.width() < 0.01f || from.height() < 0.01f) return;
    const float sx = to->width() / from.width(), sy = to->height() / from.height();
    xform::PageXform moved = xf;
    const tk::Vec2 min{to->min.x + (xf.screen.min.x - from.min.x) * sx, to->min.y + (xf.screen.min.y - from.min.y) * sy};
    moved.screen = tk::Rect::from_min_size(min, {xf.screen.width() * sx, xf.screen.height() * sy});
    layers.stamp->paint(clipped, moved);
  } else if (layers.signature) {
    const auto [x0, y0] = to_user(xf, doc.info(), page, to->min);
    const auto [x1, y1] = to_user(xf, doc.info(), page, to->max);
    const xform::UserRect64 user{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    const auto alpha =
        static_cast<std::uint8_t>(std::clamp(std::round(layers.signature->opacity * 255.0f), 0.0f, 255.0f));
    xf.paint_user_image(clipped, layers.signature->texture, info, user, layers.signature->rotation,
                        tk::Color32{alpha, alpha, alpha, alpha});
  }
}

}  // namespace quarn_desktop::canvas::signature_drag
