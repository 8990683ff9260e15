#pragma once
// Painting into one layer, clipped, with an opacity (disabled UIs fade).

#include <optional>
#include <span>
#include <string_view>

#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/image.hpp"
#include "weft_ui/tk/layer.hpp"

struct ImDrawList;

namespace weft_ui::tk {

class Context;
struct Galley;

class Painter {
 public:
  Painter(Context& ctx, LayerId layer, Rect clip, float opacity = 1.0f)
      : ctx_(&ctx), layer_(layer), clip_(clip), opacity_(opacity) {}

  Context& ctx() const { return *ctx_; }
  LayerId layer() const { return layer_; }
  Rect clip_rect() const { return clip_; }
  float opacity() const { return opacity_; }
  Painter with_clip(Rect clip) const { return Painter(*ctx_, layer_, clip, opacity_); }
  Painter with_layer(LayerId layer) const { return Painter(*ctx_, layer, clip_, opacity_); }
  void multiply_opacity(float f) { opacity_ *= f; }

  void rect_filled(Rect r, float rounding, Color32 fill) const;
  void rect_stroke(Rect r, float rounding, Stroke stroke) const;
  void line_segment(Vec2 a, Vec2 b, Stroke stroke) const;
  void circle_filled(Vec2 center, float radius, Color32 fill) const;
  void convex_polygon(std::span<const Vec2> points, Color32 fill) const;
  // One row of text with its top-left at `pos`.
  void text(Vec2 pos, std::string_view text, float size, Color32 color) const;
  // A laid-out galley with its top-left at `pos`, in its runs' colours
  // unless `color` overrides them.
  void galley(Vec2 pos, const Galley& galley, std::optional<Color32> color = std::nullopt) const;
  void image(TextureId texture, Rect r, Color32 tint) const;

 private:
  ImDrawList* list() const;
  Color32 fade(Color32 c) const;

  Context* ctx_;
  LayerId layer_;
  Rect clip_;
  float opacity_;
};

}  // namespace weft_ui::tk
