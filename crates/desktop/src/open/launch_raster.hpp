#pragma once
// The raster the launch's own file shows first. Start-up names the file and
// how to work out that raster from its pages; the open worker's job for the
// file asks the document's render pool for it as soon as the document is
// prepared, in place of the page text it asks for otherwise, so that the
// page renders while the window and its first frames are made. One slot for
// the process: a launch opens one window.

#include <functional>
#include <optional>
#include <span>
#include <string>

#include "quarn_render/inspect/model.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_desktop::open::launch_raster {

using Plan = std::function<std::optional<quarn_render::raster::RenderRequest>(
    std::span<const quarn_render::inspect::model::PageInfo>)>;

// Replaces what the slot holds: `plan` for the file at `path`, or nothing
// (an empty plan); an earlier note of what was asked goes.
void expect(std::string path, Plan plan);
// The plan for the file at `path`, emptying the slot; none for another file
// or once taken.
Plan take(const std::optional<std::string>& path);

// The worker's note that the document of the file at `path` has had its
// render pool's queue set to `request` and nothing else; the view made for
// it asks for the same and takes it as the queue it has sent, so that its
// first frame takes the raster in. Replaces an earlier note.
void asked(std::string path, quarn_render::raster::RenderRequest request);
// The note for the file at `path`, emptying it; none for another file.
std::optional<quarn_render::raster::RenderRequest> take_asked(const std::string& path);

}  // namespace quarn_desktop::open::launch_raster
