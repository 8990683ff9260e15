/*
 * Changes the view's zoom: to a given value, by steps, to a rectangle, by gesture, to fit the
 * page, or to fit the ink on it. Each path sets zoom and fit together and, where it can, leaves a
 * zoom_anchor that pairs a point of a page with a place in the viewport. The page frames still
 * come from the last layout, so anchors are computed from them before the new zoom takes effect on
 * screen. Fitting the ink takes two steps: fit_visible starts a render on a worker, and
 * poll_fit_visible applies the result once it arrives.
 */
#include "quarn_desktop/canvas/zoom.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_engine/document.hpp"
#include "quarn_platform/log.hpp"
#include "quarn_render/raster/pool.hpp"

namespace quarn_desktop::canvas {

namespace {

// Screen units per point at zoom 1: 72 points become 96.
constexpr float kPointToScreen = 4.0f / 3.0f;
constexpr std::string_view kTarget = "quarn_desktop::canvas::zoom";

}  // namespace

// A NaN would not be brought into range here, so callers rule it out first.
float zoom::clamp_zoom(float z) { return std::clamp(z, kMinZoom, kMaxZoom); }

// ---- explicit zoom ----

void DocView::zoom_at(float z, float x, float y) {
  if (!std::isfinite(z) || !std::isfinite(x) || !std::isfinite(y)) return;
  const float wanted = zoom::clamp_zoom(z);
  // With a fit active the call goes on even at an equal zoom, because the fit has to be switched
  // off or it would set the zoom again.
  if (wanted == zoom && fit == Fit::None) return;
  // Without frames there is no point to hold on to, so the view returns to the top of the current
  // page instead.
  if (page_frames.empty()) {
    zoom = wanted;
    fit = Fit::None;
    scroll_to = ScrollTo{current_page, 0.0f};
    return;
  }
  const auto i = nearest_frame(page_frames, {x, y}, false);
  // This rectangle is still the one at the old zoom. For a page starting at x 100 and 400 wide, a
  // pointer at 200 gives the fraction 0.25; with the viewport starting at 50, its offset is 150.
  const Rect& r = page_frames[*i].rect;
  zoom = wanted;
  fit = Fit::None;
  // Not clamped: a point beside a page stays beside it.
  zoom_anchor = ZoomAnchor{page_frames[*i].page,
                           {(x - r.min.x) / r.width(), (y - r.min.y) / r.height()},
                           {x - viewport.min.x, y - viewport.min.y}};
}

void DocView::set_zoom(float z) {
  // Zooms about the middle of the viewport, or about the origin while no real viewport has been
  // measured.
  const Vec2 c = viewport_is_real() ? viewport.center() : Vec2{0.0f, 0.0f};
  zoom_at(z, c.x, c.y);
}

void DocView::zoom_step(bool in) {
  // Within 1 % of a step counts as that step.
  std::optional<float> next;
  if (in) {
    // Were 1.0 a step, a zoom of 0.995 would give 1.005 here and so move on to the step after it,
    // not make a barely visible change to 1.0.
    const float z = zoom * 1.01f;
    for (float s : zoom::kSteps)
      if (s > z) {
        next = s;
        break;
      }
  } else {
    const float z = zoom * 0.99f;
    // The last smaller step wins, while zooming in stops at the first larger one; both depend on
    // kSteps being in ascending order. Beyond the outermost step nothing happens.
    for (float s : zoom::kSteps)
      if (s < z) next = s;
  }
  if (next) set_zoom(*next);
}

void DocView::zoom_to_rect(Rect r) {
  if (page_frames.empty()) return;
  // The page under the rectangle's centre is the one to hold. A centre between pages or beside
  // them leaves the view unchanged.
  const Vec2 c = r.center();
  const auto frame = std::find_if(page_frames.begin(), page_frames.end(),
                                  [&](const PageFrameRect& f) { return f.rect.contains(c); });
  if (frame == page_frames.end()) return;
  const Rect& fr = frame->rect;
  fit = Fit::None;
  const Vec2 centre = viewport.center();
  zoom_anchor = ZoomAnchor{frame->page,
                           {std::clamp((c.x - fr.min.x) / fr.width(), 0.0f, 1.0f),
                            std::clamp((c.y - fr.min.y) / fr.height(), 0.0f, 1.0f)},
                           {centre.x - viewport.min.x, centre.y - viewport.min.y}};
  const float wr = viewport.width() / std::max(r.width(), 1.0f);
  const float hr = viewport.height() / std::max(r.height(), 1.0f);
  // The smaller ratio keeps the whole rectangle in view: 200 by 100 in a viewport of 800 by 600
  // gives 4 and 6, so the zoom grows by 4.
  const float ratio = std::isnan(hr) ? wr : std::min(wr, hr);
  const float z = zoom * ratio;
  if (std::isfinite(z)) zoom = zoom::clamp_zoom(z);
}

std::optional<float> DocView::parse_zoom_percent(std::string_view text) { return prefs::parse_zoom_percent(text); }

// ---- fit ----

namespace {

// The reference page size (points, after the view rotation), at least 1.
Vec2 reference_size(const DocView& view, std::span<const PageInfo> pages) {
  // Starts with the whole document, so scrolling layouts fit its largest sizes. The paged cases
  // below narrow the range to what is shown; a current page outside the document keeps the full
  // range.
  std::size_t first = 0, last = pages.size();  // [first, last)
  if (view.layout == PageLayout::Single && !view.continuous) {
    if (view.current_page < pages.size()) {
      first = view.current_page;
      last = first + 1;
    }
  } else if (view.layout == PageLayout::TwoUp && !view.continuous && view.saved_view) {
    const std::size_t c = view.current_page;
    if (c < pages.size()) {
      if (view.cover) {
        // With a cover, page 0 stands alone and the pairs begin at odd indexes: page 4 is shown
        // with 3, so first is 3.
        first = c == 0 ? 0 : (c % 2 == 1 ? c : c - 1);
        last = c == 0 ? 1 : first + 2;
      } else {
        // Without a cover, pairs begin at even indexes: page 5 gives first 4.
        first = c & ~std::size_t{1};
        last = first + 2;
      }
      // The last pair may have only one page.
      last = std::min(last, pages.size());
    }
  }
  // Width and height are maximised separately and may come from different pages. Starting at 1
  // keeps the divisions in recompute_fit from hitting zero.
  float w = 1.0f, h = 1.0f;
  for (std::size_t i = first; i < last; ++i) {
    const bool turned = view.rotation == 90 || view.rotation == 270;
    const float pw = turned ? pages[i].size[1] : pages[i].size[0];
    const float ph = turned ? pages[i].size[0] : pages[i].size[1];
    if (pw > w) w = pw;
    if (ph > h) h = ph;
  }
  return {w, h};
}

// The anchor that keeps the line at the top of the area in place.
ZoomAnchor top_anchor(const DocView& view, float area_width) {
  const float t = view.viewport.min.y;
  std::size_t page = view.current_page;
  float fraction = 0.0f, offset = 28.0f;
  const auto& frames = view.page_frames;
  auto spans = std::find_if(frames.begin(), frames.end(),
                            [&](const PageFrameRect& f) { return f.rect.min.y <= t && t < f.rect.max.y; });
  if (spans != frames.end()) {
    page = spans->page;
    const float h = spans->rect.height();
    // A page from -200 to 600 with the area's top at 0 gives 0.25: that line of the page stays at
    // the top.
    fraction = h > 0.0f ? std::clamp((t - spans->rect.min.y) / h, 0.0f, 1.0f) : 0.0f;
    offset = 0.0f;
  } else if (auto below = std::find_if(frames.begin(), frames.end(),
                                       [&](const PageFrameRect& f) { return f.rect.min.y > t; });
             below != frames.end()) {
    page = below->page;
    // The top falls in a gap, so the next page's upper edge keeps its distance from it.
    offset = std::max(below->rect.min.y - t, 0.0f);
  } else if (!frames.empty()) {
    page = frames.back().page;
    fraction = 1.0f;
    offset = std::max(frames.back().rect.max.y - t, 0.0f);
  }
  return ZoomAnchor{page, {0.5f, fraction}, {0.5f * area_width, offset}};
}

}  // namespace

void zoom::recompute_fit(DocView& view, Vec2 area, std::span<const PageInfo> pages) {
  if (view.fit == Fit::None) return;
  const Vec2 ref = reference_size(view, pages);
  const float columns = view.layout == PageLayout::TwoUp ? 2.0f : 1.0f;
  const float gap = view.page_gaps ? 14.0f : 0.0f;
  const float wf = std::max(area.x - 140.0f, 100.0f);
  // Margins and the gap between columns do not scale with zoom, so they come off before dividing.
  // An area 940 wide leaves 800; one 600-point page is 800 wide at zoom 1, so the result is 1.0.
  const float by_width = (wf - gap * (columns - 1.0f)) / (columns * ref.x * kPointToScreen);
  const float by_height = (area.y - 56.0f) / (ref.y * kPointToScreen);
  float z = by_width;
  switch (view.fit) {
    case Fit::Width: z = by_width; break;
    case Fit::Height: z = by_height; break;
    case Fit::Page: z = std::isnan(by_height) ? by_width : std::min(by_width, by_height); break;
    case Fit::None: return;
  }
  if (std::isnan(z)) return;
  const float before = view.zoom;
  view.zoom = clamp_zoom(z);
  // The anchor is set only when the zoom really moved and no other target is waiting, since it
  // would compete with a requested scroll or destination.
  if (view.laid_out && !view.zoom_anchor && !view.scroll_to && !view.dest_anchor &&
      std::fabs(view.zoom - before) > 0.0001f)
    view.zoom_anchor = top_anchor(view, area.x);
}

void zoom::zoom_gesture(DocView& view, float factor, bool gate_open, Rect area, Rect visible,
                        std::optional<Vec2> pointer) {
  const bool counts = gate_open && std::isfinite(factor) && factor > 0.0f && factor != 1.0f;
  if (counts) {
    Rect hit = area;
    if (view.viewport_is_real())
      hit = Rect{{std::max(view.viewport.min.x, area.min.x), std::max(view.viewport.min.y, area.min.y)},
                 {std::min(view.viewport.max.x, area.max.x), std::min(view.viewport.max.y, area.max.y)}};
    // The hit area is cut down to what is visible, so a pointer over something covering the canvas
    // or outside it does not zoom.
    hit = Rect{{std::max(hit.min.x, visible.min.x), std::max(hit.min.y, visible.min.y)},
               {std::min(hit.max.x, visible.max.x), std::min(hit.max.y, visible.max.y)}};
    if (pointer) {
      if (hit.contains(*pointer)) view.zoom_at(view.zoom * factor, pointer->x, pointer->y);
    } else {
      const Vec2 c = view.viewport_is_real() ? view.viewport.center() : Vec2{0.0f, 0.0f};
      view.zoom_at(view.zoom * factor, c.x, c.y);
    }
  }
  // This comes last because zoom_at measures its anchor against the viewport the current frames
  // were laid out in. It runs even when no zoom took place.
  view.viewport = area;
}

// ---- fit visible ----

std::optional<std::array<float, 4>> zoom::ink_box(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                  std::uint32_t height) {
  // Widening before the multiplication keeps large images from overflowing 32 bits.
  const std::size_t need = static_cast<std::size_t>(width) * height * 4;
  if (width == 0 || height == 0 || rgba.size() < need) return std::nullopt;
  std::uint32_t x0 = width, y0 = height, x1 = 0, y1 = 0;
  bool ink = false;
  for (std::uint32_t y = 0; y < height; ++y) {
    const std::uint8_t* row = rgba.data() + static_cast<std::size_t>(y) * width * 4;
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::uint8_t* p = row + static_cast<std::size_t>(x) * 4;
      // Nearly transparent and nearly white pixels count as paper, so faint noise does not widen
      // the box.
      if (p[3] < 17 || (p[0] >= 240 && p[1] >= 240 && p[2] >= 240)) continue;
      ink = true;
      x0 = std::min(x0, x);
      x1 = std::max(x1, x);
      y0 = std::min(y0, y);
      y1 = std::max(y1, y);
    }
  }
  if (!ink) return std::nullopt;
  const float w = static_cast<float>(width), h = static_cast<float>(height);
  // Adding 1 takes in the last ink column and row: ink in columns 10 to 89 of 100 gives 0.1 to
  // 0.9.
  return std::array<float, 4>{static_cast<float>(x0) / w, static_cast<float>(y0) / h,
                              static_cast<float>(x1 + 1) / w, static_cast<float>(y1 + 1) / h};
}

void zoom::apply_ink_box(DocView& view, std::size_t page, const std::optional<std::array<float, 4>>& box) {
  // A blank page has nothing to fit, so the view falls back to its width.
  if (!box) {
    view.fit = Fit::Width;
    return;
  }
  auto [x0, y0, x1, y1] = *box;
  float a = x0, b = y0, c = x1, d = y1;
  switch (view.rotation) {
    // The box was measured on the unturned render, so it is turned like the view. At 90, {0.1,
    // 0.2, 0.5, 0.9} becomes {0.1, 0.1, 0.8, 0.5}.
    case 90: a = 1 - y1, b = x0, c = 1 - y0, d = x1; break;
    case 180: a = 1 - x1, b = 1 - y1, c = 1 - x0, d = 1 - y0; break;
    case 270: a = y0, b = 1 - x1, c = y1, d = 1 - x0; break;
    default: break;
  }
  if (a > c) std::swap(a, c);
  if (b > d) std::swap(b, d);
  const auto frame = std::find_if(view.page_frames.begin(), view.page_frames.end(),
                                  [&](const PageFrameRect& f) { return f.page == page; });
  if (frame == view.page_frames.end()) {
    view.fit = Fit::Width;
    return;
  }
  const float content = std::max(frame->rect.width() * std::max(c - a, 0.01f), 1.0f);
  // The ink's width on screen is scaled up to the viewport less 16 on each side. Ink 480 wide at
  // zoom 1 in a viewport of 1000 gives 968 / 480, about 2.02.
  const float z = view.zoom * std::max(view.viewport.width() - 32.0f, 50.0f) / content;
  if (std::isfinite(z)) view.zoom = clamp_zoom(z);
  view.fit = Fit::None;
  // The ink's top-left corner goes 16 from the left and 28 from the top of the viewport.
  view.zoom_anchor = ZoomAnchor{page, {std::clamp(a, 0.0f, 1.0f), std::clamp(b, 0.0f, 1.0f)}, {16.0f, 28.0f}};
}

// Owns the worker pool for as long as the render is awaited, and remembers which page it was
// started for.
struct zoom::FitVisibleJob {
  quarn_render::raster::pool::RenderPool pool;
  std::size_t page = 0;
};

std::expected<void, std::string> zoom::fit_visible(DocView& view, const quarn_engine::document::Document* document) {
  if (document == nullptr) return std::unexpected(std::string("no document"));
  const auto& pages = document->info().pages;
  float longest = 792.0f;
  if (view.current_page < pages.size())
    longest = std::max(pages[view.current_page].size[0], pages[view.current_page].size[1]);
  // Aims at about 800 pixels on the longer side, enough to find the ink. A side of 100 points
  // would need 8 and is held at 4.
  const float scale = std::clamp(800.0f / longest, 0.1f, 4.0f);
  // A worker of its own, so the frame never waits for the page; the pool's
  // time limit gives up a page that keeps it busy.
  auto job = std::make_shared<FitVisibleJob>(
      FitVisibleJob{quarn_render::raster::pool::RenderPool(document->display_bytes(), 1, document->render_config()),
                    view.current_page});
  quarn_render::raster::RenderRequest request;
  request.page = view.current_page;
  request.kind = quarn_render::raster::RequestKind::Pixels;
  request.scale = std::isfinite(scale) ? scale : 1.0f;
  job->pool.set_queue({request});
  // A new request replaces one still waiting, whose result is then no longer polled.
  view.fit_visible_job = std::move(job);
  return {};
}

bool zoom::fit_visible_pending(const DocView& view) { return view.fit_visible_job != nullptr; }

// Empty means there is no job or it has not finished; otherwise the outcome is reported once.
std::optional<std::expected<void, std::string>> zoom::poll_fit_visible(DocView& view) {
  if (!view.fit_visible_job) return std::nullopt;
  auto done = view.fit_visible_job->pool.try_recv();
  if (!done) return std::nullopt;
  const std::size_t page = view.fit_visible_job->page;
  // The page is copied out first, and the job is dropped before the outcome is looked at, so an
  // error also ends the pending state.
  view.fit_visible_job.reset();
  if (done->error) return std::unexpected(*done->error);
  if (page != view.current_page) {
    // The reader moved on while the page rendered; zooming to the ink of a
    // page no longer shown would jump back to it.
    quarn_platform::log::info(kTarget, "fit visible of page {} dropped: page {} is shown now", page + 1,
                              view.current_page + 1);
    return std::expected<void, std::string>{};
  }
  apply_ink_box(view, page, ink_box(done->pixels.bytes(), done->width, done->height));
  return std::expected<void, std::string>{};
}

}  // namespace quarn_desktop::canvas
