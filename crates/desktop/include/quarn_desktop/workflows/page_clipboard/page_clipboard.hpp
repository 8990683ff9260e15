#pragma once
// The page clipboard: pages copied or cut from one document and pasted into
// the same or another open document. A copy keeps the source's bytes of
// that moment, so a paste brings the pages back as they were then, even
// after the source was edited or closed.

#include <optional>

#include "quarn_desktop/editing/page_command.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::workflows::page_clipboard {

class PageClipboard {
 public:
  explicit PageClipboard(services::Services& services) : services_(services) {}
  PageClipboard(const PageClipboard&) = delete;
  PageClipboard& operator=(const PageClipboard&) = delete;

  // Copies (or cuts) the front view's target pages into the clipboard.
  void copy_pages(bool cut);
  // Inserts the clipboard after the front view's last target page.
  void paste_pages();

  std::optional<editing::PageClip> clip;

 private:
  services::Services& services_;
};

}  // namespace quarn_desktop::workflows::page_clipboard
