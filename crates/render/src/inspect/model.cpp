/*
 * Converts points and boxes between a page's user space, where y grows upward, and the page as
 * displayed, where y grows downward and the rotation has been applied. It also reads the view part
 * of a destination, works out where annotations that don't turn with the page land, and tidies
 * reply threads. The forward and inverse mappings share one convention: fractions from the box's
 * left and top, turned by rotation, then scaled by the displayed size, so a change to one rotation
 * case has to be matched in its counterparts. Malformed input is absorbed into fallbacks or empty
 * optionals rather than reported.
 */
#include "quarn_render/inspect/model.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "quarn_platform/numbers.hpp"

namespace quarn_render::inspect::model {

namespace {

// Smallest side length used as a divisor, so a page with an empty or inverted box gives a finite
// quotient for ordinary input instead of dividing by zero.
constexpr float kEps = 0.001f;

// fmax/fmin ignore a NaN operand, so a malformed box never poisons the
// arithmetic that follows.
float floor_eps(float v) { return std::fmax(v, kEps); }

// (u, v) from (a, b): fractions of the unrotated box from its left and top.
std::pair<float, float> unrotate(std::uint16_t rotation, float a, float b) {
  // These cases undo the switch in user_to_view: at 90 that one sets a = 1 - v and b = u, so here
  // u = b and v = 1 - a. A rotation other than 90, 180 or 270 counts as upright.
  switch (rotation) {
    case 90: return {b, 1 - a};
    case 180: return {1 - a, 1 - b};
    case 270: return {1 - b, a};
    default: return {a, b};
  }
}

bool usable(const std::optional<float>& v) { return v && std::isfinite(*v); }

struct KeyHash {
  // The multiplication binds tighter than the xor, so swapped keys differ: with an identity hash
  // (1, 2) gives 1000001 and (2, 1) gives 2000007.
  std::size_t operator()(const AnnotKey& k) const noexcept {
    return std::hash<std::size_t>()(k.first) * 1000003u ^ std::hash<std::size_t>()(k.second);
  }
};

// Sorts two opposite corners into left, bottom, right, top. A NaN coordinate takes its partner's
// value, so {5, 10, NaN, 20} becomes {5, 10, 5, 20}, a box of no width; if both are NaN the result
// stays NaN.
std::array<double, 4> normalised(std::array<double, 4> r) {
  if (std::isnan(r[2])) r[2] = r[0];
  if (std::isnan(r[3])) r[3] = r[1];
  return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
}

}  // namespace

// With bbox {0, 0, 600, 800}, rotation 90 and size {800, 600}, the point (150, 600) has u = v =
// 0.25, turns into a = 0.75, b = 0.25 and lands at (600, 150).
std::pair<float, float> PageInfo::user_to_view(float x, float y) const {
  const float W = bbox[2] - bbox[0], H = bbox[3] - bbox[1];
  const float u = (x - bbox[0]) / floor_eps(W);
  const float v = (bbox[3] - y) / floor_eps(H);
  float a = u, b = v;
  switch (rotation) {
    case 90: a = 1 - v, b = u; break;
    case 180: a = 1 - u, b = 1 - v; break;
    case 270: a = v, b = 1 - u; break;
    default: break;
  }
  // The size is that of the displayed page, so its sides are already exchanged on a quarter turn
  // and a and b need no further swap.
  return {a * size[0], b * size[1]};
}

// Inverse of user_to_view up to rounding, as long as the sides are longer than kEps.
std::pair<float, float> PageInfo::view_to_user(float vx, float vy) const {
  const float W = bbox[2] - bbox[0], H = bbox[3] - bbox[1];
  const auto [u, v] = unrotate(rotation, vx / floor_eps(size[0]), vy / floor_eps(size[1]));
  return {bbox[0] + u * W, bbox[3] - v * H};
}

Rect4 PageInfo::view_rect_to_user(float vx0, float vy0, float vx1, float vy1) const {
  const auto [ax, ay] = view_to_user(vx0, vy0);
  const auto [bx, by] = view_to_user(vx1, vy1);
  // The y flip and the rotation can exchange which corner is the lower left, hence the fresh sort.
  return {std::fmin(ax, bx), std::fmin(ay, by), std::fmax(ax, bx), std::fmax(ay, by)};
}

std::pair<double, double> PageInfo::view_to_user_exact(double vx, double vy) const {
  using quarn_platform::numbers::decimal_double;
  // Points stay single-precision quantities: one past that range is
  // infinite, as the single-precision conversion makes it, so a caller's
  // finiteness check refuses it rather than writing 1e308 into the file.
  const auto ranged = [](double v) {
    // NaN fails this comparison and passes through unchanged, so a finiteness check still catches
    // it.
    return std::fabs(v) > std::numeric_limits<float>::max() ? std::copysign(HUGE_VAL, v) : v;
  };
  vx = ranged(vx);
  vy = ranged(vy);
  const double x0 = decimal_double(bbox[0]), y0 = decimal_double(bbox[1]);
  const double x1 = decimal_double(bbox[2]), y1 = decimal_double(bbox[3]);
  const double w = std::fmax(decimal_double(size[0]), kEps), h = std::fmax(decimal_double(size[1]), kEps);
  // The fractions of the displayed page times the box's sides, written as
  // one scale a side: a page shown at its own size scales by exactly 1.
  const double W = x1 - x0, H = y1 - y0;
  std::pair<double, double> p;
  switch (rotation) {
    // The same mapping as view_to_user with the fractions multiplied out: at 90, y1 - (1 - vx / w)
    // * H reduces to y0 + vx * (H / w). Keep the parentheses, since dividing the sides first is
    // what yields the exact scale of 1.
    case 90: p = {x0 + vy * (W / h), y0 + vx * (H / w)}; break;
    case 180: p = {x1 - vx * (W / w), y0 + vy * (H / h)}; break;
    case 270: p = {x1 - vy * (W / h), y1 - vx * (H / w)}; break;
    default: p = {x0 + vx * (W / w), y1 - vy * (H / h)}; break;
  }
  // Ranged again because the scale and offset can carry an accepted input past the
  // single-precision limit.
  return {ranged(p.first), ranged(p.second)};
}

std::array<double, 4> PageInfo::view_rect_to_user_exact(double vx0, double vy0, double vx1, double vy1) const {
  const auto [ax, ay] = view_to_user_exact(vx0, vy0);
  const auto [bx, by] = view_to_user_exact(vx1, vy1);
  return {std::fmin(ax, bx), std::fmin(ay, by), std::fmax(ax, bx), std::fmax(ay, by)};
}

// Corners go out as x, y pairs in the order top left, top right, bottom left, bottom right of the
// displayed page. They are deliberately not sorted in user space, so the order still tells which
// way the text runs on a rotated page.
std::array<double, 8> PageInfo::view_rect_to_quad(float vx0, float vy0, float vx1, float vy1) const {
  const std::array<std::pair<float, float>, 4> corners{{{vx0, vy0}, {vx1, vy0}, {vx0, vy1}, {vx1, vy1}}};
  std::array<double, 8> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = view_to_user(corners[i].first, corners[i].second);
    out[2 * i] = x;
    out[2 * i + 1] = y;
  }
  return out;
}

std::pair<std::optional<float>, std::optional<float>> PageInfo::xyz_for_view(std::optional<float> vx,
                                                                             std::optional<float> vy) const {
  const bool x_counts = usable(vx), y_counts = usable(vy);
  const float fx = x_counts ? *vx : 0.0f, fy = y_counts ? *vy : 0.0f;
  const float W = bbox[2] - bbox[0], H = bbox[3] - bbox[1];
  const float a = fx / floor_eps(size[0]);
  std::optional<float> left, top;
  if (y_counts) {
    const auto [u, v] = unrotate(rotation, a, fy / floor_eps(size[1]));
    if (x_counts) left = bbox[0] + u * W;
    top = bbox[3] - v * H;
    return {left, top};
  }
  if (!x_counts) return {left, top};
  // With x alone, a quarter turn makes the horizontal view position a vertical one in user space,
  // so it fills top and leaves left empty. For a box from 0 to 800 high and a = 0.25, rotation 90
  // gives top 200 and rotation 270 gives top 600.
  switch (rotation) {
    case 90: top = bbox[3] - (1 - a) * H; break;
    case 180: left = bbox[0] + (1 - a) * W; break;
    case 270: top = bbox[3] - a * H; break;
    default: left = bbox[0] + a * W; break;
  }
  return {left, top};
}

std::pair<std::optional<float>, std::optional<float>> PageInfo::dest_fraction(std::optional<float> left,
                                                                              std::optional<float> top,
                                                                              std::uint16_t extra_rotation) const {
  const float W = bbox[2] - bbox[0], H = bbox[3] - bbox[1];
  std::optional<float> fl, ft;
  if (left) {
    const float q = (*left - bbox[0]) / floor_eps(W);
    // A position outside the box is pulled to its edge, while one that isn't finite is dropped and
    // counts as not given.
    if (std::isfinite(q)) fl = std::clamp(q, 0.0f, 1.0f);
  }
  if (top) {
    const float q = (bbox[3] - *top) / floor_eps(H);
    if (std::isfinite(q)) ft = std::clamp(q, 0.0f, 1.0f);
  }
  auto flip = [](std::optional<float> f) { return f ? std::optional<float>(1 - *f) : std::nullopt; };
  // Both turns are added before the remainder: 270 on the page plus 180 extra is 450, handled as
  // 90. An absent coordinate moves with its axis, so at 90 a destination with only a top yields
  // only a horizontal fraction.
  switch ((static_cast<unsigned>(rotation) + extra_rotation) % 360) {
    case 90: return {flip(ft), fl};
    case 180: return {flip(fl), flip(ft)};
    case 270: return {ft, flip(fl)};
    default: return {fl, ft};
  }
}

DestView DestView::from_operands(std::optional<std::string_view> name,
                                 std::span<const std::optional<float>> operands) {
  auto op = [&](std::size_t i) -> std::optional<float> {
    // A short list, a null and a non-finite number all read as not given.
    if (i >= operands.size() || i >= 4 || !usable(operands[i])) return std::nullopt;
    return operands[i];
  };
  if (!name) return {Top{}};
  const std::string_view n = *name;
  if (n == "XYZ") {
    Xyz xyz{op(0), op(1), op(2)};
    // A zoom of zero or less is treated as no zoom, leaving the position in force.
    if (xyz.zoom && !(*xyz.zoom > 0)) xyz.zoom.reset();
    return {xyz};
  }
  if (n == "Fit" || n == "FitB") return {Fit{}};
  if (n == "FitH" || n == "FitBH") return {FitH{op(0)}};
  if (n == "FitV" || n == "FitBV") return {FitV{op(0)}};
  if (n == "FitR") {
    if (operands.size() < 4) return {Top{}};
    const auto a = op(0), b = op(1), c = op(2), d = op(3);
    // A rectangle can't be fitted with a side unknown, so one bad operand drops the view to Top.
    // Corners may come in either order: 300 500 100 200 becomes {100, 200, 300, 500}.
    if (!a || !b || !c || !d) return {Top{}};
    return {FitR{{std::min(*a, *c), std::min(*b, *d), std::max(*a, *c), std::max(*b, *d)}}};
  }
  return {Top{}};
}

TransitionStyle transition_style_from_name(std::string_view n) {
  static constexpr std::pair<std::string_view, TransitionStyle> kNames[] = {
      {"Split", TransitionStyle::Split},     {"Blinds", TransitionStyle::Blinds}, {"Box", TransitionStyle::Box},
      {"Wipe", TransitionStyle::Wipe},       {"Dissolve", TransitionStyle::Dissolve},
      {"Glitter", TransitionStyle::Glitter}, {"Fly", TransitionStyle::Fly},       {"Push", TransitionStyle::Push},
      {"Cover", TransitionStyle::Cover},     {"Uncover", TransitionStyle::Uncover}, {"Fade", TransitionStyle::Fade},
  };
  for (const auto& [name, style] : kNames)
    if (name == n) return style;
  // Matching is case-sensitive, and a name outside the table ends up here.
  return TransitionStyle::Replace;
}

std::string_view field_kind_name(FieldKind kind) {
  // No default case, so a compiler can warn when an enumerator is added without a name; the final
  // return covers values outside the enum.
  switch (kind) {
    case FieldKind::Text: return "Text";
    case FieldKind::CheckBox: return "CheckBox";
    case FieldKind::Radio: return "Radio";
    case FieldKind::PushButton: return "PushButton";
    case FieldKind::Combo: return "Combo";
    case FieldKind::List: return "List";
    case FieldKind::Signature: return "Signature";
    case FieldKind::Unknown: return "Unknown";
  }
  return "Unknown";
}

std::array<double, 4> Annotation::shown(std::array<double, 4> rect, std::uint16_t rotation) const {
  if (!no_rotate) return rect;
  // The upper left corner (x0, y1) is the pivot and stays put while the box turns about it. At 90,
  // {100, 100, 150, 120} is 50 wide and 20 high and covers {100, 120, 120, 170} in user space.
  const auto [x0, y0, x1, y1] = normalised(rect);
  const double w = x1 - x0, h = y1 - y0;
  switch (rotation) {
    case 90: return {x0, y1, x0 + h, y1 + w};
    case 180: return {x0 - w, y1, x0, y1 + h};
    case 270: return {x0 - h, y1 - w, x0, y1};
    default: return {x0, y0, x1, y1};
  }
}

std::array<double, 4> Annotation::rect_for_shown(std::array<double, 4> s, std::uint16_t rotation) const {
  if (!no_rotate) return s;
  // Undoes shown. Here w and h belong to the turned box, so on quarter turns they change places:
  // {100, 120, 120, 170} at 90 goes back to {100, 100, 150, 120}.
  const auto [x0, y0, x1, y1] = normalised(s);
  const double w = x1 - x0, h = y1 - y0;
  switch (rotation) {
    case 90: return {x0, y0 - w, x0 + h, y0};
    case 180: return {x1, y0 - h, x1 + w, y0};
    case 270: return {x1, y1 - w, x1 + h, y1};
    default: return {x0, y0, x1, y1};
  }
}

Rect4 Annotation::shown_rect(std::uint16_t rotation) const {
  if (!no_rotate) return rect;
  const auto s = shown({rect[0], rect[1], rect[2], rect[3]}, rotation);
  return {static_cast<float>(s[0]), static_cast<float>(s[1]), static_cast<float>(s[2]), static_cast<float>(s[3])};
}

std::map<AnnotKey, AnnotKey> thread_tops(std::span<const Annotation> annotations) {
  // Only replies get an entry, so a key missing from this map is the top of its thread.
  std::unordered_map<AnnotKey, AnnotKey, KeyHash> parent;
  for (const auto& a : annotations)
    if (a.in_reply_to) parent[{a.page, a.index}] = *a.in_reply_to;
  std::map<AnnotKey, AnnotKey> out;
  for (const auto& [k, first] : parent) {
    AnnotKey p = first;
    // The bound ends a loop of replies, which then reports one of its own members as the top. For
    // c replying to b and b to a, both c and b map to a, and a itself gets no entry.
    for (int steps = 0; steps < 64; ++steps) {
      auto it = parent.find(p);
      if (it == parent.end()) break;
      p = it->second;
    }
    out.emplace(k, p);
  }
  return out;
}

void link_replies(std::vector<Annotation>& annotations) {
  std::unordered_map<AnnotKey, std::size_t, KeyHash> position;
  for (std::size_t i = 0; i < annotations.size(); ++i)
    if (annotations[i].subtype != "Popup") position[{annotations[i].page, annotations[i].index}] = i;
  // The usable parent of each annotation, by position; decided on the whole
  // list before anything is cleared.
  std::vector<std::optional<std::size_t>> up(annotations.size());
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (!annotations[i].in_reply_to) continue;
    auto it = position.find(*annotations[i].in_reply_to);
    // A link to a missing annotation, to a popup or to itself leaves the slot empty, and the link
    // is cleared below.
    if (it != position.end() && it->second != i) up[i] = it->second;
  }
  std::vector<bool> keep(annotations.size(), false);
  for (std::size_t i = 0; i < annotations.size(); ++i) {
    if (!up[i]) continue;
    // Two links per step, 32 steps: 64 ancestors are allowed, a 65th is not.
    std::size_t cur = i, ancestors = 0;
    while (ancestors < 64 && up[cur]) {
      cur = *up[cur];
      ++ancestors;
    }
    // True only if the climb ended at an annotation without a parent. Replies in a loop, or
    // hanging off one, still have a parent after 64 steps and lose their link.
    keep[i] = !up[cur];
  }
  for (std::size_t i = 0; i < annotations.size(); ++i)
    if (!keep[i]) annotations[i].in_reply_to.reset();
}

}  // namespace quarn_render::inspect::model
