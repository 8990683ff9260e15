/*
 * Moves a document view between pages, whether by index, step, history, typed text or a
 * destination inside the document. Most moves pass through jump, which resets the search start,
 * records the page being left and then sets the new page with a scroll request. Recording has to
 * come before settling, because it reads current_page as the page to return to. Destination moves
 * then add an anchor, and sometimes a zoom or fit, on top of the plain page jump.
 */
#include "quarn_desktop/canvas/navigation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "view_parts.hpp"
#include "../prefs/text.hpp"
#include "quarn_desktop/canvas/zoom.hpp"

namespace quarn_desktop::canvas {

namespace {

using quarn_render::inspect::model::DestView;

std::size_t clamp_page(const DocView& view, std::size_t p) {
  // The zero check comes first because page_count - 1 would wrap on an empty document. With 10
  // pages, 25 becomes 9.
  return view.page_count == 0 ? 0 : std::min(p, view.page_count - 1);
}

// Every jump makes the next search start from the page now shown.
void find_reset(DocView& view) {
  if (view.find) find::note_navigation(*view.find);
}

void record(DocView& view, std::size_t target) {
  // A jump to the current page adds no entry and also keeps the forward history.
  if (target == view.current_page) return;
  // Leaving page 3 when 3 is already the newest entry does not add it twice.
  if (view.back_history.empty() || view.back_history.back() != view.current_page)
    view.back_history.push_back(view.current_page);
  if (view.back_history.size() > kHistoryLimit)
    view.back_history.erase(view.back_history.begin(),
                            view.back_history.begin() + static_cast<long>(view.back_history.size() - kHistoryLimit));
  // A new jump starts a new branch, so the old forward entries no longer apply.
  view.forward_history.clear();
}

void settle(DocView& view, std::size_t target) {
  reset_wheel_state(view);
  view.scroll_to = ScrollTo{target, 0.0f};
  view.current_page = target;
}

void jump(DocView& view, std::size_t target) {
  find_reset(view);
  record(view, target);
  settle(view, target);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The left and top an absent XYZ coordinate keeps, read off the last frame.
std::pair<std::optional<float>, std::optional<float>> kept_position(const DocView& view,
                                                                    std::span<const PageInfo> pages) {
  if (!view.viewport_is_real() || view.pages_on_screen.empty()) return {};
  const Vec2 probe{view.viewport.min.x + 70.0f, view.viewport.min.y};
  const PageOnScreen* chosen = nullptr;
  float best = 0.0f;
  for (const auto& entry : view.pages_on_screen) {
    if (!entry.rect.is_positive()) continue;
    const Rect& r = entry.rect;
    const float dx = probe.x < r.min.x ? r.min.x - probe.x : (probe.x > r.max.x ? probe.x - r.max.x : 0.0f);
    const float dy = probe.y < r.min.y ? r.min.y - probe.y : (probe.y > r.max.y ? probe.y - r.max.y : 0.0f);
    const float d = dx * dx + dy * dy;
    // Picks the page nearest the probe by squared distance, 0 when the probe is inside it; on a
    // tie the lower page index wins.
    if (!chosen || d < best || (d == best && entry.page < chosen->page)) {
      chosen = &entry;
      best = d;
    }
  }
  if (!chosen || chosen->page >= pages.size()) return {};
  const Rect& r = chosen->rect;
  const Vec2 p{std::clamp(probe.x, r.min.x, r.max.x), std::clamp(probe.y, r.min.y, r.max.y)};
  Vec2 f{(p.x - r.min.x) / std::max(r.width(), 0.001f), (p.y - r.min.y) / std::max(r.height(), 0.001f)};
  // Turns the on-screen fraction back into the unrotated page's axes. At 90 degrees, (0.2, 0.3)
  // becomes (0.3, 0.8).
  switch (chosen->rotation) {
    case 90: f = {f.y, 1.0f - f.x}; break;
    case 180: f = {1.0f - f.x, 1.0f - f.y}; break;
    case 270: f = {1.0f - f.y, f.x}; break;
    default: break;
  }
  const PageInfo& page = pages[chosen->page];
  const Vec2 q{std::clamp(f.x * chosen->size.x, 0.0f, std::max(page.size[0], 0.0f)),
               std::clamp(f.y * chosen->size.y, 0.0f, std::max(page.size[1], 0.0f))};
  // A coordinate is kept only along an axis where the page overfills the view. In a viewport 1000
  // wide, a page 900 wide counts as wide (1040 > 1000), one 850 wide does not.
  const bool wide = r.width() + 140.0f > view.viewport.width();
  const bool tall = r.height() > view.viewport.height();
  const bool turned = chosen->rotation == 90 || chosen->rotation == 270;
  // After a quarter turn the page's x runs along the screen's vertical, so the two tests swap.
  const bool first = turned ? tall : wide;
  const bool second = turned ? wide : tall;
  return page.xyz_for_view(first ? std::optional<float>(q.x) : std::nullopt,
                           second ? std::optional<float>(q.y) : std::nullopt);
}

}  // namespace

void DocView::go_to_page(std::size_t page) { jump(*this, clamp_page(*this, page)); }

// Jumps first, with the page clamped, then anchors the rectangle's midpoint to the middle of the
// view. An index outside pages or a non-finite corner leaves just the page jump.
void DocView::go_to_rect(std::size_t page, const std::array<double, 4>& rect, std::span<const PageInfo> pages) {
  go_to_page(page);
  const bool finite =
      std::isfinite(rect[0]) && std::isfinite(rect[1]) && std::isfinite(rect[2]) && std::isfinite(rect[3]);
  if (page >= pages.size() || !finite) return;
  const auto [fx, fy] = pages[page].dest_fraction(static_cast<float>((rect[0] + rect[2]) * 0.5),
                                                  static_cast<float>((rect[1] + rect[3]) * 0.5), rotation);
  const Vec2 area = viewport_is_real() && viewport.is_positive() ? viewport.size() : last_area_size;
  if (fx || fy) dest_anchor = DestAnchor{fx, fy, page, {area.x * 0.5f, area.y * 0.5f}};
}

void DocView::step_page(bool forward) {
  const std::size_t c = current_page;
  const std::size_t last = page_count == 0 ? 0 : page_count - 1;
  std::size_t target = 0;
  if (layout == PageLayout::TwoUp) {
    // First page of the current spread. With a cover, page 0 stands alone and pairs are 1-2, 3-4,
    // so page 4 gives 3 and forward goes to 5; without one, page 5 gives 4 and forward goes to 6.
    const std::size_t s = cover ? ((c % 2 == 0 && c > 0) ? c - 1 : c) : (c & ~std::size_t{1});
    if (forward) {
      target = (cover && c == 0) ? 1 : s + 2;
    } else {
      if (s == 0) return;
      target = (s < 2 || (cover && s < 2)) ? 0 : s - 2;
    }
  } else if (forward) {
    target = c + 1;
  } else {
    if (c == 0) return;
    target = c - 1;
  }
  // Stepping past the end does nothing at all, so the search start and the history stay as they
  // were.
  if (forward && target > last) return;
  jump(*this, std::min(target, last));
}

// Moves one entry between the two stacks instead of calling jump, whose record step would clear
// the forward history. With back [2, 5] on page 8, going back shows 5 and leaves back [2] and 8 on
// the forward stack.
bool DocView::view_history(bool forward) {
  auto& source = forward ? forward_history : back_history;
  auto& destination = forward ? back_history : forward_history;
  if (source.empty()) return false;
  find_reset(*this);
  const std::size_t e = source.back();
  source.pop_back();
  destination.push_back(current_page);
  // The stored page may lie beyond the present page count, so it is clamped.
  const std::size_t target = clamp_page(*this, e);
  scroll_to = ScrollTo{target, 0.0f};
  current_page = target;
  reset_wheel_state(*this);
  return true;
}

std::string DocView::current_page_label(std::optional<std::string_view> label) const {
  if (label && !label->empty()) return std::string(*label);
  return std::to_string(current_page + 1);
}

bool DocView::go_to_typed(std::string_view text, std::span<const std::string> labels) {
  // Text equal to the current page's own label succeeds without moving. If pages 0 and 4 are both
  // labelled "1", entering "1" on page 4 stays there instead of going to page 0.
  if (current_page < page_count) {
    std::optional<std::string_view> own;
    if (current_page < labels.size()) own = labels[current_page];
    if (text == current_page_label(own)) return true;
  }
  std::string_view t = text;
  while (!t.empty() && is_space(t.front())) t.remove_prefix(1);
  while (!t.empty() && is_space(t.back())) t.remove_suffix(1);
  std::optional<std::size_t> target;
  if (!labels.empty()) {
    // Labels win over page numbers, ignoring ASCII case, and the first match is taken: a label "5"
    // on index 7 beats the fifth page.
    for (std::size_t i = 0; i < labels.size(); ++i)
      if (!labels[i].empty() && quarn_platform::ascii::equal_fold(labels[i], t)) {
        target = i;
        break;
      }
  }
  if (!target) {
    if (t.empty() || t == "+" || t == "-") return false;
    std::string_view digits = t;
    if (digits.front() == '+') digits.remove_prefix(1);
    if (digits.empty()) return false;
    std::uint64_t value = 0;
    for (char c : digits) {
      if (c < '0' || c > '9') return false;
      const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
      // Tests for overflow before multiplying, so an overlong number is refused instead of
      // wrapping to some valid page.
      if (value > (std::numeric_limits<std::uint64_t>::max() - d) / 10) return false;
      value = value * 10 + d;
    }
    if (value == 0) return false;
    if (value - 1 > std::numeric_limits<std::size_t>::max()) return false;
    target = static_cast<std::size_t>(value - 1);
  }
  if (*target >= page_count) return false;
  find_reset(*this);
  record(*this, *target);
  settle(*this, *target);
  return true;
}

weft_ui::tk::Id DocView::page_input_id(DocId doc) { return weft_ui::tk::Id::from("page-input").with(doc.value); }

void DocView::go_to_dest(std::size_t page, const DestView& dest, std::span<const PageInfo> pages) {
  std::pair<std::optional<float>, std::optional<float>> kept;
  // Only an XYZ destination with a missing coordinate needs the old position, and it is read
  // before the jump changes the view.
  if (const auto* xyz = std::get_if<DestView::Xyz>(&dest.value); xyz && (!xyz->left || !xyz->top))
    kept = kept_position(*this, pages);

  const std::size_t target = clamp_page(*this, page);
  jump(*this, target);
  // Drops an anchor left by an earlier move; a Top destination, or a page without geometry, ends
  // here with just the scroll to the page.
  dest_anchor.reset();
  if (target >= pages.size() || std::holds_alternative<DestView::Top>(dest.value)) return;

  const PageInfo& info = pages[target];
  // The page geometry turns destination coordinates into display fractions
  // (page rotation plus view rotation); an absent value stays absent.
  auto orient = [&](std::optional<float> left, std::optional<float> top) {
    return info.dest_fraction(left, top, rotation);
  };
  auto anchor = [&](std::optional<float> x, std::optional<float> y) {
    // The anchor point sits 70 in from the left edge at the top, the same spot kept_position
    // probes, so kept coordinates return to where they were read.
    if (x || y) dest_anchor = DestAnchor{x, y, target, {70.0f, 0.0f}};
  };

  if (const auto* xyz = std::get_if<DestView::Xyz>(&dest.value)) {
    if (xyz->zoom) {
      zoom = zoom::clamp_zoom(*xyz->zoom);
      fit = Fit::None;
      zoom_anchor.reset();
    }
    const auto left = xyz->left ? xyz->left : kept.first;
    const auto top = xyz->top ? xyz->top : kept.second;
    auto [x, y] = orient(left, top);
    anchor(x, y);
  } else if (std::holds_alternative<DestView::Fit>(dest.value)) {
    fit = Fit::Page;
  } else if (const auto* fh = std::get_if<DestView::FitH>(&dest.value)) {
    fit = Fit::Width;
    auto [x, y] = orient(std::nullopt, fh->top);
    anchor(x, y);
  } else if (const auto* fv = std::get_if<DestView::FitV>(&dest.value)) {
    fit = Fit::Height;
    auto [x, y] = orient(fv->left, std::nullopt);
    anchor(x, y);
  } else if (const auto* fr = std::get_if<DestView::FitR>(&dest.value)) {
    const auto& r = fr->rect;  // min x, min y, max x, max y
    auto [ax, ay] = orient(r[0], r[3]);
    auto [bx, by] = orient(r[2], r[1]);
    if (!ax || !ay || !bx || !by) return;
    // The fractions are in display axes, so a quarter turn of the view pairs them with the other
    // page dimension.
    float w = std::fabs(*ax - *bx) * info.size[0];
    float h = std::fabs(*ay - *by) * info.size[1];
    if (rotation == 90 || rotation == 270) {
      w = std::fabs(*ax - *bx) * info.size[1];
      h = std::fabs(*ay - *by) * info.size[0];
    }
    if (w >= 1.0f && h >= 1.0f && last_area_size.x >= 1.0f && last_area_size.y >= 1.0f) {
      // The tighter axis decides. For an area of 800 by 600 and a rectangle of 300 by 150, the
      // ratios are 800/400 = 2 and 600/200 = 3, so the zoom is 2 before clamping.
      const float z = std::min(last_area_size.x / (w * 4.0f / 3.0f), last_area_size.y / (h * 4.0f / 3.0f));
      if (std::isfinite(z)) {
        zoom = zoom::clamp_zoom(z);
        fit = Fit::None;
        zoom_anchor.reset();
      }
    }
    // Centres the rectangle even when it was too small to set a zoom.
    dest_anchor = DestAnchor{(*ax + *bx) / 2.0f, (*ay + *by) / 2.0f, target,
                             {last_area_size.x * 0.5f, last_area_size.y * 0.5f}};
  }
}

}  // namespace quarn_desktop::canvas

namespace quarn_desktop::canvas::navigation {

// Keeps empty labels as well, so an index in the result is also the page index, as go_to_typed
// expects.
std::vector<std::string> page_labels(std::span<const PageInfo> pages) {
  std::vector<std::string> labels;
  labels.reserve(pages.size());
  for (const auto& page : pages) labels.push_back(page.label);
  return labels;
}

}  // namespace quarn_desktop::canvas::navigation
