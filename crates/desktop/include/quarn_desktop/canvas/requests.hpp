#pragma once
// One-shot request slots a view's pages, menus and tools fill while drawing,
// carried out after the frame.

namespace quarn_desktop::canvas {

struct ViewRequests {};

}  // namespace quarn_desktop::canvas
