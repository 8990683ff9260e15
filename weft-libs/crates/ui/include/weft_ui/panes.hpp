#pragma once
// The pane host: side panes docked against an edge of a UI's free area (with
// a splitter) or floating in windows of their own above it (with a title bar
// and resize handles). It never changes the caller's layout: what the user
// asked for comes back as requests that the caller applies and hands back as
// the next frame's layout.

#include <cmath>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "weft_ui/docking/chrome.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::panes {

enum class Edge : std::uint8_t { Start = 0, End = 1, Bottom = 2 };

struct PaneLabels {
  std::string options = "Pane options";
  std::string move_start = "Move to Start";
  std::string move_end = "Move to End";
  std::string move_bottom = "Move to Bottom";
  std::string float_ = "Float";
  std::string close = "Close";
  std::string move_pane = "Move {title} pane";
  std::string resize = "Resize pane";
};

struct Margins {
  std::int8_t left = 8, right = 8, top = 8, bottom = 8;
};

// The frame of a docked panel.
struct PanelFrame {
  tk::Vec2 inner_margin;
  tk::Vec2 outer_margin;
  float rounding = 0.0f;
  float shadow = 0.0f;
  tk::Color32 fill;
  tk::Stroke stroke;
};

// What the caller's pane type answers to the host.
template <typename P>
class PaneContent {
 public:
  virtual ~PaneContent() = default;
  virtual void body(tk::Ui& ui, const P& pane) = 0;
  virtual std::string title(const P& pane) = 0;
  virtual float min_width(const P& pane) = 0;
  virtual float width(const P& pane) = 0;  // may be non-finite
  virtual bool movable(const P& pane) = 0;
  virtual bool closable(const P& pane) = 0;
};

// A floating geometry: position and size.
struct Geometry {
  float x = NAN, y = NAN, w = NAN, h = NAN;
};

namespace request {
template <typename P>
struct Close { P pane; };
template <typename P>
struct Move { std::optional<Edge> edge; P pane; };
template <typename P>
struct Resize { P pane; float extent; };
template <typename P>
struct Place { P pane; Geometry geometry; };
template <typename P>
struct Activate { P pane; };
}  // namespace request

template <typename P>
using PaneRequest = std::variant<request::Close<P>, request::Move<P>, request::Resize<P>, request::Place<P>,
                                 request::Activate<P>>;

template <typename P>
struct PaneHostResponse {
  std::vector<PaneRequest<P>> requests;
  bool focus_released = false;
  std::optional<P> active;
};

template <typename P>
struct Shown {
  std::optional<float> width;
  std::optional<Edge> edge;
  tk::Id id;
  P pane;
};

struct Region {
  tk::Rect rect;
  tk::Id pane;
  std::optional<tk::LayerId> layer;  // none for docked panes
};

enum class Cycle : std::uint8_t { Forward, Backward };

struct Memory {
  std::optional<tk::Id> active;
  std::optional<tk::Id> last_focus;
  std::optional<Cycle> cycle;
};

tk::Id memory_id(tk::Id host);

// The floating rectangle: saved size and position per component where
// finite, else 270 × 480 placed at 75 % / 30 % of the free room, kept inside
// the area (an unusable area stands in as 270 × 480 at the origin).
tk::Rect float_rect(std::optional<Geometry> saved, tk::Rect area, float min_width, float min_height);

// The host's pane placement callback: edge (none floats) and stored extent.
template <typename P>
using Placement = std::function<std::pair<std::optional<Edge>, float>(const P&)>;

class PaneHost {
 public:
  explicit PaneHost(tk::Id id) : id_(id) {}
  static PaneHost new_(tk::Id id) { return PaneHost(id); }

  PaneHost& labels(PaneLabels labels) { labels_ = std::move(labels); return *this; }
  PaneHost& frame(PanelFrame frame) { frame_ = frame; return *this; }
  PaneHost& max_fraction(float f) { max_fraction_ = f; return *this; }
  PaneHost& body_margin(Margins m) { body_margin_ = m; return *this; }
  PaneHost& mirrored(bool m) { mirrored_ = m; return *this; }
  PaneHost& one_per_edge(bool v) { one_per_edge_ = v; return *this; }
  PaneHost& cycle_keys(bool v) { cycle_keys_ = v; return *this; }
  tk::Id id() const { return id_; }

  template <typename P>
  PaneHostResponse<P> show(tk::Ui& ui, const std::vector<P>& panes, const Placement<P>& placement,
                           PaneContent<P>& content) const;

  static void track_focus(tk::Context& ctx, tk::LayerId host_layer, const std::vector<Region>& regions, Memory& mem);

  // The type-erased body of show(): panes by index.
  struct Erased {
    struct Pane {
      tk::Id id;
      std::optional<Edge> edge;
      float extent = NAN;
    };
    std::function<void(tk::Ui&, std::size_t)> body;
    std::function<std::string(std::size_t)> title;
    std::function<float(std::size_t)> min_width;
    std::function<float(std::size_t)> width;
    std::function<bool(std::size_t)> movable;
    std::function<bool(std::size_t)> closable;
  };
  PaneHostResponse<std::size_t> show_erased(tk::Ui& ui, const std::vector<Erased::Pane>& panes,
                                            const Erased& content) const;

 private:
  // The title bar of a floating pane with its options menu.
  void chrome(tk::Ui& ui, std::size_t index, const Erased::Pane& pane, tk::Rect bar,
              const docking::chrome::ChromeStyle& style, const Erased& content, bool take_focus, tk::Rect host_area,
              PaneHostResponse<std::size_t>& out) const;

  PaneLabels labels_;
  tk::Id id_;
  std::optional<PanelFrame> frame_;
  float max_fraction_ = 1.0f;
  Margins body_margin_;
  bool mirrored_ = false;
  bool one_per_edge_ = false;
  bool cycle_keys_ = false;
};

template <typename P>
PaneHostResponse<P> PaneHost::show(tk::Ui& ui, const std::vector<P>& panes, const Placement<P>& placement,
                                   PaneContent<P>& content) const {
  std::vector<Erased::Pane> erased;
  erased.reserve(panes.size());
  for (const P& p : panes) {
    auto [edge, extent] = placement(p);
    erased.push_back({id_.with(static_cast<std::uint64_t>(std::hash<P>{}(p))), edge, extent});
  }
  Erased e;
  e.body = [&](tk::Ui& u, std::size_t i) { content.body(u, panes[i]); };
  e.title = [&](std::size_t i) { return content.title(panes[i]); };
  e.min_width = [&](std::size_t i) { return content.min_width(panes[i]); };
  e.width = [&](std::size_t i) { return content.width(panes[i]); };
  e.movable = [&](std::size_t i) { return content.movable(panes[i]); };
  e.closable = [&](std::size_t i) { return content.closable(panes[i]); };
  PaneHostResponse<std::size_t> raw = show_erased(ui, erased, e);
  PaneHostResponse<P> out;
  out.focus_released = raw.focus_released;
  if (raw.active) out.active = panes[*raw.active];
  for (const auto& r : raw.requests) {
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          if constexpr (std::is_same_v<V, request::Close<std::size_t>>) out.requests.push_back(request::Close<P>{panes[v.pane]});
          else if constexpr (std::is_same_v<V, request::Move<std::size_t>>) out.requests.push_back(request::Move<P>{v.edge, panes[v.pane]});
          else if constexpr (std::is_same_v<V, request::Resize<std::size_t>>) out.requests.push_back(request::Resize<P>{panes[v.pane], v.extent});
          else if constexpr (std::is_same_v<V, request::Place<std::size_t>>) out.requests.push_back(request::Place<P>{panes[v.pane], v.geometry});
          else out.requests.push_back(request::Activate<P>{panes[v.pane]});
        },
        r);
  }
  return out;
}

}  // namespace weft_ui::panes
