#pragma once
// A view's text selection.

namespace quarn_desktop::canvas::selection {

struct Selection {};

}  // namespace quarn_desktop::canvas::selection
