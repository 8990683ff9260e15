#pragma once
// Scrolling motion of one view: wheel notches and smoothing, fling, glide,
// wheel paging and auto-scroll.

namespace quarn_desktop::canvas {

struct Motion {};

}  // namespace quarn_desktop::canvas
