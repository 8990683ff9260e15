#pragma once
// Delete, Backspace and Escape on what is selected on the canvas, after the
// overlays are drawn, and the active tool's fall-back to Select. The keys
// act only while no text widget holds the keyboard, so typing in an editor
// never deletes canvas objects. Deletions are never applied here: they
// become the view's pending edit.

#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tool_states/comments/comment_view.hpp"
#include "quarn_desktop/tool_states/content.hpp"
#include "quarn_desktop/options/state.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::canvas_keys {

// The keys of this frame the canvas looks at.
struct KeyPresses {
  bool escape = false;
  bool erase = false;  // Delete or Backspace
};
KeyPresses presses(const weft_ui::tk::Context& ctx);

// The frame's copy of the active tool and what the frame reported.
struct KeyFrame {
  state::QuickTool tool = state::tool::Select{};
  bool placement_finished = false;   // a one-shot placement finished on a page
  bool added_text_finished = false;  // the added-text editor finished
  bool content_editing = false;      // the edit tool is shown, or AddText / EditText is active
  // This frame's Escape left full screen and so gave back the tool full
  // screen kept aside: the same press must not then drop it for Select.
  bool escape_left_full_screen = false;
  // A prompt over the page (the one offering full screen) closes on this
  // frame's Escape: nothing on the page answers the same press.
  bool escape_for_prompt = false;
  const quarn_engine::document::Document* document = nullptr;
  // The view's comment selection and gesture, which Escape ends.
  tool_states::comments::state::CommentView* comments = nullptr;
  // The view's selected added item and text draft, which Delete removes
  // and Escape lets go.
  tool_states::content::ContentView* content = nullptr;
};

// Whether Delete and Backspace belong to what is handled after the
// comments: the selected link under the link tool, or the selected added
// item while content is edited (no text draft open, and under the edit
// text tool no page image picked). The pages' own comment Delete then
// leaves the key alone, so one press never deletes both.
bool erase_after_comments(const state::QuickTool& tool, bool content_editing, const ViewRequests& view,
                          const tool_states::content::ContentView& content);

// Handles the keys for the view; `text_focus` is whether a text widget
// wants the keyboard. The tool in `frame` is the one to write back.
void handle(KeyPresses keys, bool text_focus, ViewRequests& view, KeyFrame& frame);

// The same with this frame's keys and focus from the toolkit.
void act(const weft_ui::tk::Context& ctx, ViewRequests& view, KeyFrame& frame);

}  // namespace quarn_desktop::canvas::canvas_keys
