// Pages of bookmark rows. An editable document is listed from its object
// layer, so the rows match what the bookmark edits address; a read-only one
// from the tree the inspector recorded when it was opened.

#include "quarn_engine/bookmarks.hpp"

#include <limits>
#include <utility>

#include "quarn_engine/session.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_engine::session {

namespace {

using bookmarks::BookmarkPage;
using bookmarks::BookmarkRow;
using quarn_render::inspect::model::DestView;
using quarn_render::inspect::model::OutlineItem;

// Children of an item at this depth are not listed from the object layer:
// 33 levels in all, as deep as the import writes.
constexpr std::size_t kListDepth = 32;

std::size_t saturating_add(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}

BookmarkRow row_of(quarn_organize::outline::Bookmark bookmark) {
  BookmarkRow row;
  row.page = bookmark.page;
  row.path = std::move(bookmark.path);
  row.title = std::move(bookmark.title);
  row.color = bookmark.color;
  if (bookmark.view) {
    std::vector<std::optional<float>> operands;
    for (const auto& v : bookmark.view->values)
      operands.push_back(v ? std::optional<float>(static_cast<float>(*v)) : std::nullopt);
    row.view = DestView::from_operands(bookmark.view->name, operands);
  }
  row.open = bookmark.open;
  row.italic = bookmark.italic;
  row.bold = bookmark.bold;
  return row;
}

// The recorded tree in tree order, with an explicit stack: a tree read
// without a depth limit may nest deeper than the call stack should.
std::vector<BookmarkRow> flatten(const std::vector<OutlineItem>& top) {
  std::vector<BookmarkRow> rows;
  std::vector<std::pair<const std::vector<OutlineItem>*, std::size_t>> stack{{&top, 0}};
  while (!stack.empty()) {
    auto& [list, next] = stack.back();
    if (next >= list->size()) {
      stack.pop_back();
      continue;
    }
    const OutlineItem& item = (*list)[next];
    ++next;
    BookmarkRow row;
    row.page = item.page;
    for (const auto& level : stack) row.path.push_back(level.second - 1);
    row.title = item.title;
    row.color = item.color;
    row.view = item.view;
    row.open = item.open;
    row.italic = item.italic;
    row.bold = item.bold;
    rows.push_back(std::move(row));
    if (!item.children.empty()) stack.emplace_back(&item.children, 0);
  }
  return rows;
}

}  // namespace

std::optional<BookmarkPage> Session::bookmark_page(DocId id, std::size_t offset, std::size_t count) const {
  const auto* doc = get(id);
  if (!doc) return std::nullopt;
  BookmarkPage page;
  if (doc->editor_) {
    auto listing = quarn_organize::outline::list(doc->editor_->doc, kListDepth, offset, count);
    for (auto& bookmark : listing.bookmarks) page.rows.push_back(row_of(std::move(bookmark)));
    page.more = listing.next.has_value();
    page.next = listing.next.value_or(0);
    page.truncated = quarn_organize::outline::nests_deeper(doc->editor_->doc, kListDepth);
    return page;
  }
  auto rows = flatten(doc->info_.outline);
  const std::size_t next = saturating_add(offset, count);
  for (std::size_t i = offset; i < rows.size() && i < next; ++i) page.rows.push_back(std::move(rows[i]));
  page.next = next;
  page.more = next < rows.size();
  page.truncated = doc->info_.outline_truncated;
  return page;
}

}  // namespace quarn_engine::session
