#pragma once
// Copying page text as a feature of the window: the front view's selected
// text goes onto the clipboard at once; a whole document whose pages are not
// all read yet is copied on the copy thread, and its text goes onto the
// clipboard at the end of the frame it arrives in. Pages that could not be
// read, or were read only in part, are named in a notice.

#include "quarn_desktop/tools/text_copy/copy_worker.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::text_copy {

class TextCopy {
 public:
  explicit TextCopy(services::Services& services) : services_(services) {}
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;

  // Puts the front view's selected page text on the clipboard, or starts
  // the copy of the whole document; false when nothing was copied (the
  // reason is shown when there is one). A copy still running is replaced.
  bool copy_selected();
  // Once the frame has drawn: the whole document's text, when it has come,
  // goes onto the clipboard of `ctx`.
  void deliver(weft_ui::tk::Context& ctx);
  // Stops the whole-document copy under way; its text never arrives.
  void cancel() { copier_.cancel(); }
  // The copy thread's state, for the window's tests.
  copy_worker::Copier& copier() { return copier_; }

 private:
  services::Services& services_;
  copy_worker::Copier copier_;
};

}  // namespace quarn_desktop::tools::text_copy
