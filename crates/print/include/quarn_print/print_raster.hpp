#pragma once
// Pages printed as pictures: each printed page rendered at the asked
// resolution (within the renderer's limits), flattened onto white and
// placed, at its own size, on one page of a new document of pictures.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_print/settings.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_print::print_raster {

using Bytes = std::vector<std::uint8_t>;

// Lowest and highest resolution a page picture is rendered at.
inline constexpr double kMinResolution = 72;
inline constexpr double kMaxResolution = 600;

// What is printed: the document's current file bytes and the render
// options it is shown with, its layer choices included.
struct Source {
  std::shared_ptr<const quarn_cos::Contents> bytes;
  quarn_render::raster::RenderConfig render;
  // Set by the caller to stop: the page being drawn stops inside, and no
  // further page is drawn.
  quarn_render::raster::Flag cancel;
};

// The failure of a printing told to stop.
inline constexpr std::string_view kStopped = "printing was stopped";

// The resolution a page is rendered at: the asked one within 72 ... 600.
double resolution_of(const settings::ImageMode& mode);
// Pixels per point for a page of w x h points at resolution r: at most 8192
// pixels on the longer side and 64 million in all.
float scale_for(double r, double w, double h);

// The bytes of a PDF with one picture page per listed page, in order. Only
// the annotations that print with `content` are drawn, none of a layer the
// user hides. Each page's picture goes into the new document as soon as it
// is rendered, so no more than one page's pixels are held at a time.
// Failures are sentences ("page 3 does not exist", "page 2: ...").
std::expected<Bytes, std::string> rasterize(const Source& source, std::span<const std::uint64_t> pages,
                                            const settings::ImageMode& mode, settings::Content content);

}  // namespace quarn_print::print_raster
