#pragma once
// The bookmark actions on the front document as a feature of the window:
// adding, renaming, moving, styling, deleting, copying, cutting and pasting
// bookmarks, and bookmarks from the structure or the text styles. Every
// document change goes through the edit road, so each is one undo step with
// its edit's label. The part owns the bookmark clipboard and the rename in
// progress.

#include <functional>
#include <optional>
#include <utility>

#include "quarn_desktop/editing/bookmarks.hpp"
#include "quarn_engine/doc_state.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::bookmark_actions {

class BookmarkActions {
 public:
  // What the bookmark actions reach of the application beyond its services.
  struct Neighbours {
    // Window pixels per point, for where a new bookmark points; none
    // before the first frame.
    std::function<std::optional<float>()> pixels_per_point;
    // Opens the Bookmarks from text styles dialog on the document.
    std::function<void(quarn_engine::doc_state::DocId doc)> from_text_styles;
  };

  BookmarkActions(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  BookmarkActions(const BookmarkActions&) = delete;
  BookmarkActions& operator=(const BookmarkActions&) = delete;

  // One bookmark action on the front tab's document; outcomes are shown as
  // notices or as the edit's own messages.
  void act(const editing::bookmarks::BookmarkAction& action);
  // Copies the bookmark at the path with its branch into the bookmark
  // clipboard: none when nothing was copied, else whether bookmarks nested
  // too deep to list were left out.
  std::optional<bool> copy(quarn_engine::doc_state::DocId doc, const editing::bookmarks::Path& path);

  // The bookmark clipboard and the rename in progress.
  editing::bookmarks::BookmarkState state;

 private:
  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::tools::bookmark_actions
