#pragma once
// The page interpreter as the content streams' reader of inline images: with
// it installed, where an inline image's data ends is first asked of the
// interpreter that draws the page, and the module's own rules decide only
// when its answer does not hold.

namespace quarn_render {

// Installs the interpreter's reading for every content stream read from now
// on, in this process. Programs call it once at start.
void install_content_reader();

}  // namespace quarn_render
