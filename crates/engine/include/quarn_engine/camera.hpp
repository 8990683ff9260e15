#pragma once
// Photographed pages: finding the sheet's corners on a page, and replacing
// the page by the sheet cut out along its corners, warped upright, given
// its look and cleaned, as one undoable step.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_engine/camera_clean.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_geom/perspective.hpp"

namespace quarn_engine::session {
class Session;
}

namespace quarn_engine::camera {

using quarn_geom::perspective::Quad;

struct Warped {
  std::vector<std::uint8_t> rgb;
  std::uint32_t width = 0, height = 0;
};

// The quadrilateral of a premultiplied RGBA picture (corners in pixels, any
// order) as an upright RGB rectangle, laid over white; outside the picture
// is white.
std::expected<Warped, std::string> warp(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height,
                                        const Quad& corners);

// The corners of the photographed sheet on a page, in its user space, the
// corner top-left on screen first; none when there is no sheet to be found.
std::optional<Quad> detect_camera_corners(session::Session& session, doc_state::DocId id, std::size_t page);

// The page replaced by the sheet inside `corners` (user space, any order),
// with the look and cleaning level, as the step "Enhance camera image".
std::expected<void, error::EditError> enhance_camera_page_at(session::Session& session, doc_state::DocId id,
                                                             std::size_t page, const Quad& corners,
                                                             camera_clean::Look look, std::uint8_t level);

}  // namespace quarn_engine::camera
