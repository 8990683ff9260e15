#pragma once
// The snapshot and marquee-zoom tools. Page input leaves the dragged
// rectangle in the marked-area slot; the document area reads it once per
// frame. A snapshot renders the area of the page at once, in the frame that
// takes the slot (the frame waits): straight alpha for the program's own
// copy, PNG for the system clipboard.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <utility>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/options/state.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/os_clipboard.hpp"
#include "quarn_render/raster.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::canvas::snapshot {

using DocId = quarn_engine::doc_state::DocId;

// The rectangle a Snapshot or MarqueeZoom drag left behind.
struct MarkedArea {
  std::array<float, 4> screen{};  // min x, min y, max x, max y in screen points
  std::size_t page = 0;
  std::array<float, 4> page_rect{};  // the same in page points, before the view's turn
};

// A snapshot in pixels, straight (not premultiplied) alpha, rows top first.
struct SnapshotImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
};

// The view's snapshot state: the marked-area slot.
struct SnapshotState {
  std::optional<MarkedArea> marked;
};

// ---- The marked area ----

struct TakeSnapshot {
  std::size_t page = 0;
  std::array<float, 4> page_rect{};
};
struct ZoomAt {
  float zoom = 1;
  weft_ui::tk::Vec2 at;
};
struct ZoomToRect {
  weft_ui::tk::Rect rect;
};
using MarkedAction = std::variant<std::monostate, TakeSnapshot, ZoomAt, ZoomToRect>;

// What the active tool does with a marked area: a snapshot of an area at
// least 2 page points a side; a marquee click (under 6 points a side) zooms
// in by 1.5 at its centre, a marquee drag fits the rectangle; other tools
// drop it.
MarkedAction marked_action(const MarkedArea& area, const state::QuickTool& tool, float zoom);

// ---- Pixels ----

struct PixelRect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

inline constexpr std::uint64_t kMaxPixels = 64'000'000;

// Render scale: pixels per point times zoom, within 0.5 .. 8; 2 pixels per
// point when no toolkit context is known.
float scale_for(std::optional<float> pixels_per_point, float zoom);

// The area's tile at scale m; "the area is too large at this zoom" past
// 64,000,000 pixels.
std::expected<PixelRect, std::string> pixel_rect(const std::array<float, 4>& page_rect, float m);

// ---- Rendering ----

// Renders the area's tile of the page at scale m with a one-page renderer
// made with `config` (the default options unless a test asks otherwise) and
// puts it on the system clipboard as a PNG image when the switch is on.
// "no document" without bytes; a render or clipboard failure is its text.
std::expected<SnapshotImage, std::string> take(
    const quarn_render::raster::SharedBytes& bytes, std::size_t page, const std::array<float, 4>& page_rect,
    float m, bool system_clipboard,
    const quarn_platform::os_clipboard::Tools& tools = quarn_platform::os_clipboard::Tools::system(),
    const quarn_render::raster::RenderConfig& config = quarn_render::raster::RenderConfig{});

// Puts straight-alpha pixels on the system clipboard as a PNG image.
std::expected<void, std::string> copy_to_clipboard(const SnapshotImage& image,
                                                   const quarn_platform::os_clipboard::Tools& tools);

// ---- The application's side ----

// The handling of the slot the document area asked for, once the frame has
// drawn: the slot is emptied, then the tool's action is carried out.
void handle_marked_area(QuarnApp& app, std::size_t tab);
// Takes the snapshot of a page area of the tab's document: the picture
// becomes the application's snapshot image; the result is its size in
// pixels (width, height) or the failure's text.
std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
    QuarnApp& app, std::size_t tab, std::size_t page, const std::array<float, 4>& page_rect,
    const quarn_platform::os_clipboard::Tools& tools = quarn_platform::os_clipboard::Tools::system());

}  // namespace quarn_desktop::canvas::snapshot
