#pragma once
// Which pointer cursor the pages ask for this frame, by layer.

namespace quarn_desktop::canvas::page_cursor {

struct PageCursor {};

}  // namespace quarn_desktop::canvas::page_cursor
