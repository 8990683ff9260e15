#pragma once
// The image clipboard keys: in Edit mode Ctrl+C and Ctrl+X act on the
// selected page image; with any tool a Ctrl+V that brought no text pastes a
// picture where the pointer is (or onto the current page). A text field
// with the keyboard, the page grid and the form tools keep their own keys.

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop {
class QuarnApp;
namespace tools {

// Answers whether it copied or cut the selected image, so the frame's copy
// is taken.
bool image_clipboard_keys(QuarnApp& app, weft_ui::tk::Context& ctx);
// The keys of a page image the Select tool picked: Escape ends the pick;
// the copy key without selected text copies the image as a file when it
// still stands where it was picked. `copy` says whether the frame's copy
// is still free for it.
void image_pick_keys(QuarnApp& app, weft_ui::tk::Context& ctx, bool copy);

}  // namespace tools
}  // namespace quarn_desktop
