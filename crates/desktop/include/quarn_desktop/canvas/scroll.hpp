#pragma once
// Scroll position bookkeeping of one view: offset requests, page alignment,
// render scale, settle deadline, scrolling flags and the page-step timer.

namespace quarn_desktop::canvas {

struct ScrollState {};

}  // namespace quarn_desktop::canvas
