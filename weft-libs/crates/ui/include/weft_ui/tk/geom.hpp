/*
 * Supplies the value types for position, extent and colour that the toolkit's layout, hit testing
 * and painting share. Everything is a plain aggregate copied by value, with no shared state and no
 * required call order. Rectangles are stored as two corners and are not normalised, so a result
 * may come out inverted; callers detect that through the emptiness tests rather than through an
 * error. Colours stay premultiplied until they are packed for the draw list, where the alpha is
 * divided back out.
 */
#pragma once
// Points, rectangles and colours in the toolkit's logical units (points).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace weft_ui::tk {

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;

  friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
  Vec2& operator+=(Vec2 b) { x += b.x; y += b.y; return *this; }
  bool is_finite() const { return std::isfinite(x) && std::isfinite(y); }
};

// Axis-aligned rectangle from `min` (top-left) to `max` (bottom-right).
struct Rect {
  Vec2 min;
  Vec2 max;

  static constexpr Rect from_min_max(Vec2 a, Vec2 b) { return {a, b}; }
  static constexpr Rect from_min_size(Vec2 a, Vec2 s) { return {a, {a.x + s.x, a.y + s.y}}; }
  // The empty rectangle that any union grows from.
  static constexpr Rect nothing() {
    // The inverted infinities make unite() return the other rectangle unchanged, since min and max
    // pick its corners. Until something is united in, width and height are minus infinity and
    // center() is NaN.
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  static constexpr Rect everything() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{-inf, -inf}, {inf, inf}};
  }

  float left() const { return min.x; }
  float right() const { return max.x; }
  float top() const { return min.y; }
  float bottom() const { return max.y; }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  Vec2 size() const { return {width(), height()}; }
  Vec2 center() const { return {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f}; }
  bool is_finite() const { return min.is_finite() && max.is_finite(); }
  // Non-empty: strictly positive width and height.
  bool is_positive() const { return width() > 0.0f && height() > 0.0f; }
  // A rectangle of zero width or height is neither empty nor positive. The negated comparison
  // makes a NaN corner count as empty.
  bool is_empty() const { return !(min.x <= max.x && min.y <= max.y); }
  // Edges included.
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  // Rectangles that merely share an edge intersect, matching contains().
  bool intersects(const Rect& o) const {
    return min.x <= o.max.x && o.min.x <= max.x && min.y <= o.max.y && o.min.y <= max.y;
  }
  Rect expand(float d) const { return {{min.x - d, min.y - d}, {max.x + d, max.y + d}}; }
  Rect expand2(Vec2 d) const { return {{min.x - d.x, min.y - d.y}, {max.x + d.x, max.y + d.y}}; }
  // Nothing stops at zero: a width of 10 shrunk by 6 becomes -2, which is_empty() reports.
  Rect shrink(float d) const { return expand(-d); }
  Rect translate(Vec2 d) const { return {min + d, max + d}; }
  Rect intersect(const Rect& o) const {
    // Disjoint inputs give an inverted rectangle: spans 0 to 10 and 20 to 30 yield min 20, max 10.
    return {{std::max(min.x, o.min.x), std::max(min.y, o.min.y)},
            {std::min(max.x, o.max.x), std::min(max.y, o.max.y)}};
  }
  Rect unite(const Rect& o) const {
    return {{std::min(min.x, o.min.x), std::min(min.y, o.min.y)},
            {std::max(max.x, o.max.x), std::max(max.y, o.max.y)}};
  }
  friend constexpr bool operator==(const Rect&, const Rect&) = default;
};

// 8-bit RGBA with premultiplied alpha, as colours are stored throughout.
struct Color32 {
  std::uint8_t r = 0, g = 0, b = 0, a = 0;

  static constexpr Color32 rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) { return {r, g, b, 255}; }
  // The channels are stored as given, so the caller must have multiplied them by alpha already.
  static constexpr Color32 premultiplied(std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a) {
    return {r, g, b, a};
  }
  static constexpr Color32 transparent() { return {0, 0, 0, 0}; }
  static constexpr Color32 white() { return {255, 255, 255, 255}; }
  static constexpr Color32 black() { return {0, 0, 0, 255}; }
  // Every channel (alpha included) times `f`, rounded: fading a premultiplied colour.
  Color32 scaled(float f) const;
  // Packed for the draw list, which blends straight alpha.
  std::uint32_t to_imgui() const;
  friend constexpr bool operator==(Color32, Color32) = default;
};

inline Color32 Color32::scaled(float f) const {
  auto ch = [f](std::uint8_t v) {
    // White at 0.5 gives 127.5, rounded to 128 in all four channels; factors above 1 saturate at
    // 255 and negative ones give 0.
    return static_cast<std::uint8_t>(std::clamp(std::lround(v * f), 0L, 255L));
  };
  return {ch(r), ch(g), ch(b), ch(a)};
}

inline std::uint32_t Color32::to_imgui() const {
  // Returning early avoids dividing by zero below.
  if (a == 0) return 0;
  auto un = [this](std::uint8_t v) {
    // A channel of 64 at alpha 128 becomes 128. The cap matters when a channel exceeds its alpha,
    // as 200 at alpha 100 would give 510 and spill into the next byte.
    return static_cast<std::uint32_t>(std::min(255L, std::lround(v * 255.0 / a)));
  };
  return un(r) | (un(g) << 8) | (un(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
}

// Alignment along one axis: the start (left, top), the centre or the end.
enum class Align : std::uint8_t { Start = 0, Center = 1, End = 2 };

struct Stroke {
  float width = 0.0f;
  Color32 color;
};

}  // namespace weft_ui::tk
