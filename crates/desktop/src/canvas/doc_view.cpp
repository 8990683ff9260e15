#include "quarn_desktop/canvas/doc_view.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "view_parts.hpp"
#include "../prefs/text.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/numbers.hpp"
#include <fmt/format.h>

namespace quarn_desktop::canvas {

std::string_view debug_name(Fit fit) {
  switch (fit) {
    case Fit::Width: return "Width";
    case Fit::Page: return "Page";
    case Fit::Height: return "Height";
    case Fit::None: return "None";
  }
  return "None";
}

// ---- value types ----

std::optional<ViewDefaults> ViewDefaults::with_zoom(const ViewDefaults& defaults, std::string_view text) {
  const auto zoom = prefs::parse_zoom(text);
  if (!zoom) return std::nullopt;
  ViewDefaults out = defaults;
  switch (zoom->fit) {
    case prefs::Zoom::Fit::Width: out.fit = Fit::Width; break;
    case prefs::Zoom::Fit::Page: out.fit = Fit::Page; break;
    case prefs::Zoom::Fit::Custom:
      out.zoom = zoom->factor;
      out.fit = Fit::None;
      break;
  }
  return out;
}

std::string ViewDefaults::zoom_name(const ViewDefaults& defaults) {
  switch (defaults.fit) {
    case Fit::Page: return "fit-page";
    case Fit::None: {
      // std::round rounds halves away from zero.
      const double percent = std::round(static_cast<double>(defaults.zoom) * 100.0);
      return fmt::format("{:.0f}%", percent);
    }
    case Fit::Width:
    case Fit::Height: break;
  }
  return "fit-width";
}

std::optional<std::pair<PageLayout, bool>> parse_display_token(std::string_view text) {
  auto display = prefs::parse_display_token(text);
  if (!display) return std::nullopt;
  return std::pair{display->two_page ? PageLayout::TwoUp : PageLayout::Single, display->continuous};
}

std::string_view display_token(PageLayout layout, bool continuous) {
  return prefs::display_token(prefs::Display{layout == PageLayout::TwoUp, continuous});
}

ViewDefaults view_defaults_from(const prefs::Display& layout, const prefs::Zoom& zoom, bool page_gaps,
                                bool highlight_fields) {
  ViewDefaults d;
  d.layout = layout.two_page ? PageLayout::TwoUp : PageLayout::Single;
  d.continuous = layout.continuous;
  d.page_gaps = page_gaps;
  d.highlight_fields = highlight_fields;
  switch (zoom.fit) {
    case prefs::Zoom::Fit::Width: d.fit = Fit::Width; break;
    case prefs::Zoom::Fit::Page: d.fit = Fit::Page; break;
    case prefs::Zoom::Fit::Custom:
      d.fit = Fit::None;
      if (std::isfinite(zoom.factor)) d.zoom = std::clamp(zoom.factor, kMinZoom, kMaxZoom);
      break;
  }
  return d;
}

// ---- geometry helpers ----

namespace {

// Squared distance from p to r (0 inside); infinite for an inverted rectangle.
float squared_distance(const Rect& r, Vec2 p) {
  if (!(r.min.x <= r.max.x && r.min.y <= r.max.y)) return std::numeric_limits<float>::infinity();
  const float dx = p.x < r.min.x ? r.min.x - p.x : (p.x > r.max.x ? p.x - r.max.x : 0.0f);
  const float dy = p.y < r.min.y ? r.min.y - p.y : (p.y > r.max.y ? p.y - r.max.y : 0.0f);
  return dx * dx + dy * dy;
}

// IEEE total order for the comparison of distances (NaN sorts last).
bool total_less(float a, float b) {
  auto key = [](float f) {
    std::int32_t i;
    std::memcpy(&i, &f, sizeof i);
    return i < 0 ? ~i ^ std::numeric_limits<std::int32_t>::min() : i;
  };
  return key(a) < key(b);
}

}  // namespace

std::optional<std::size_t> nearest_frame(std::span<const PageFrameRect> frames, Vec2 p, bool positive_only) {
  std::optional<std::size_t> best;
  float best_d = 0.0f;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    if (positive_only && !frames[i].rect.is_positive()) continue;
    const float d = squared_distance(frames[i].rect, p);
    if (!best || total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

bool DocView::viewport_is_real() const {
  return viewport.min.x < viewport.max.x && viewport.min.y < viewport.max.y;
}

// ---- construction and layout ----

DocView DocView::create(DocId doc, std::span<const PageInfo> pages, const ViewDefaults& defaults) {
  DocView view;
  view.doc = doc;
  view.page_count = pages.size();
  view.page_heights.reserve(pages.size());
  for (const auto& page : pages) view.page_heights.push_back(page.size[1]);
  view.zoom = std::isfinite(defaults.zoom) ? std::clamp(defaults.zoom, kMinZoom, kMaxZoom) : 1.0f;
  view.fit = defaults.fit;
  view.layout = defaults.layout;
  view.continuous = defaults.continuous;
  view.page_gaps = defaults.page_gaps;
  view.highlight_fields = defaults.highlight_fields;
  view.page_input = "1";
  return view;
}

void DocView::set_display(PageLayout wanted_layout, bool wanted_continuous) {
  if (wanted_layout != layout) {
    layout = wanted_layout;
    scroll_to = ScrollTo{current_page, 0.0f};
    stop_fling_and_glide(*this);
    reset_wheel_state(*this);
  }
  if (wanted_continuous != continuous) {
    continuous = wanted_continuous;
    // A whole-document selection exists only in continuous scrolling, so
    // whatever turns it off or on (a command, an option, a fit, full
    // screen) ends it.
    selection.all_pages_selected = false;
    clear_wheel_paging_latch(*this);
    scroll_to = ScrollTo{current_page, 0.0f};
    stop_fling_and_glide(*this);
    reset_wheel_state(*this);
  }
}

void DocView::set_page_gaps(bool on) {
  if (on == page_gaps) return;
  if (!organize && viewport_is_real() && !page_frames.empty()) {
    const Vec2 c = viewport.center();
    if (auto i = nearest_frame(page_frames, c, true)) {
      const Rect& r = page_frames[*i].rect;
      zoom_anchor = ZoomAnchor{page_frames[*i].page,
                               {(c.x - r.min.x) / r.width(), (c.y - r.min.y) / r.height()},
                               {c.x - viewport.min.x, c.y - viewport.min.y}};
    }
  }
  page_gaps = on;
}

void DocView::cancel_pointer_gestures() {
  // The middle-button drag, dragged page tiles, a comment being drawn or
  // moved, the object tool's drag, the image being moved or resized, an
  // added item being dragged and the Prepare Form marquee; none of them
  // applies what it had so far.
  clear_auto_scroll(*this);
  dragged_pages.reset();
  comments.gesture.reset();
  objects.press.reset();
  objects.held_press.reset();
  objects.gesture = tool_states::objects::kNoGesture;
  image_tool.cancel_drag();
  content.cancel_drag = true;
  tool_states::prepare::cancel_marquee(prepare);
  prepare.ignore_until_release = false;
}

std::optional<std::string> tab_label(const quarn_engine::session::Session& session, const DocView& view) {
  const auto* doc = session.get(view.doc);
  if (!doc) return std::nullopt;
  std::string name = doc->display_name();
  if (!view.snapshot_of) return name;
  // An earlier version opens under a file name that already says which it
  // is; only a title shown in its place needs the mark.
  if (name == doc->name()) return name;
  if (view.snapshot_of->earlier_revision) return fmt::format("{} (revision {})", name, view.snapshot_of->revision);
  return name + " (signed version)";
}

}  // namespace quarn_desktop::canvas
