// The comment tools' part of a document view's comment state.

#include <algorithm>

#include "quarn_desktop/tool_states/comments/comment_view.hpp"

namespace quarn_desktop::tool_states::comments::state {

namespace {

constexpr double kRecentSeconds = 20;
constexpr std::size_t kRecentKept = 15;  // before the new one joins

bool settles(CommentTool tool) {
  switch (tool) {
    case CommentTool::Ink:
    case CommentTool::FreehandHighlight:
    case CommentTool::Line:
    case CommentTool::Arrow:
    case CommentTool::Rectangle:
    case CommentTool::Oval: return true;
    default: return false;
  }
}

}  // namespace

// The primary comes first if there is one; an extra equal to it is not listed twice.
std::vector<CommentKey> CommentView::selection() const {
  std::vector<CommentKey> out;
  if (selected) out.push_back(*selected);
  for (const CommentKey& k : also_selected)
    if (k != selected) out.push_back(k);
  return out;
}

// Remembers a finished drawing of the settling tools with its own copy of the points, not yet
// committed. New entries join at the end, so the first is the oldest.
void CommentView::settle(double now, std::size_t page, CommentTool tool, std::span<const UserPoint> points) {
  if (!settles(tool)) return;
  std::erase_if(recent, [now](const RecentDrawing& d) { return now - d.time >= kRecentSeconds; });
  // At most one is dropped per call, which holds the list to 16 with the new one.
  if (recent.size() > kRecentKept) recent.erase(recent.begin());
  recent.push_back({std::vector<UserPoint>(points.begin(), points.end()), page, now, false, tool});
}

// Drawings not yet committed stay, even when their page has been rendered.
void CommentView::page_rendered(std::size_t page) {
  std::erase_if(recent, [page](const RecentDrawing& d) { return d.page == page && d.committed; });
}

}  // namespace quarn_desktop::tool_states::comments::state
