/*
 * Carries out bookmark actions on the document in the active tab. act first makes sure there is a
 * tab, a view and a document, then tries the action as a move, and otherwise visits it and sends
 * the matching edit through services_.apply_edit. Copy and cut both go through copy, which fills
 * state.clipboard; paste reads that clipboard, so a subtree can be carried from one document to
 * another. Adding and starting a rename set state.renaming, which holds the path and title being
 * edited.
 */
#include "quarn_desktop/tools/bookmark_actions/bookmark_actions.hpp"

#include <algorithm>
#include <string>
#include <type_traits>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::tools::bookmark_actions {

namespace bm = editing::bookmarks;
namespace edit = quarn_engine::edit;
using DocId = quarn_engine::doc_state::DocId;

// The result has three states: nullopt when nothing was copied and the clipboard is as it was,
// false for a whole copy, and true when some bookmarks were left out. Cut needs to tell them apart
// before it deletes.
std::optional<bool> BookmarkActions::copy(DocId doc, const bm::Path& path) {
  const auto* document = services_.documents().session.get(doc);
  if (!document) return std::nullopt;
  auto read = document->outline_tree(path);
  if (!read) return std::nullopt;
  auto& tree = *read;
  if (!tree) {
    // A path that names no bookmark copies nothing, silently: the menu that
    // sent it is out of date.
    if (tree.error().kind() != quarn_organize::outline::OutlineError::Kind::NotFound)
      services_.notify(tree.error().message());
    return std::nullopt;
  }
  state.clipboard = std::move(tree->nodes);
  if (tree->truncated) services_.notify_tr("Bookmarks nested too deep to list were left out of the copy.");
  return tree->truncated;
}

void BookmarkActions::act(const bm::BookmarkAction& action) {
  const open::AppState& docs = services_.documents();
  const canvas::DocView* front = services_.front_view();
  // The active index is checked against the tab count before it is used; without a tab or a front
  // view the action does nothing.
  if (!docs.active || *docs.active >= docs.tabs.size() || front == nullptr) return;
  const DocId doc = docs.tabs[*docs.active].doc;
  const canvas::DocView& view = *front;
  const std::size_t current_page = view.current_page;
  const auto* document = docs.session.get(doc);
  if (!document) return;

  // A move that yields no edit here goes on to the visit, where the last branch ignores it.
  if (auto move = bm::move_for(action)) {
    services_.apply_edit(std::move(*move));
    return;
  }
  std::visit(
      [&](const auto& a) {
        using T = std::decay_t<decltype(a)>;
        namespace act = bm::action;
        if constexpr (std::is_same_v<T, act::Add>) {
          const float ppp = neighbours_.pixels_per_point().value_or(1.0f);
          // The size of one screen pixel in points: a density of 2 gives 0.5. A density of zero or
          // less gives 1 instead of a division by zero.
          const float pixel = ppp > 0 ? 1.0f / ppp : 1.0f;
          const bm::Destination to = bm::add_destination(view, document->info().pages, pixel);
          // The count serves as the insert position and as the path to rename: with three
          // top-level bookmarks the new one gets position 3 and path {3}.
          const std::size_t position = bm::top_level_count(document->info().outline);
          const std::string title = i18n::t("Untitled");
          // A refused edit ends here, or renaming would start on a path that names no new
          // bookmark.
          if (!services_.apply_edit(edit::AddBookmark{{}, position, title, to.page, to.left, to.top})) return;
          state.renaming = bm::Renaming{{position}, title};
          services_.choose_right_panel(quarn_desktop::state::RightPanel::Bookmarks);
        } else if constexpr (std::is_same_v<T, act::StartRename>) {
          state.renaming = bm::Renaming{a.path, bm::title_at(document->info().outline, a.path).value_or("")};
        } else if constexpr (std::is_same_v<T, act::Rename>) {
          services_.apply_edit(edit::RenameBookmark{a.path, a.title});
        } else if constexpr (std::is_same_v<T, act::SetPage>) {
          services_.apply_edit(edit::SetBookmarkDestination{a.path, current_page});
        } else if constexpr (std::is_same_v<T, act::Style>) {
          // 2 leaves a style alone.
          auto flag = [](const std::optional<bool>& v) { return static_cast<std::uint8_t>(v ? (*v ? 1 : 0) : 2); };
          services_.apply_edit(edit::SetBookmarkStyle{a.path, flag(a.bold), flag(a.italic)});
        } else if constexpr (std::is_same_v<T, act::Colour>) {
          services_.apply_edit(edit::SetBookmarkColour{edit::Colour{a.rgb}, a.path});
        } else if constexpr (std::is_same_v<T, act::Delete>) {
          services_.apply_edit(edit::DeleteBookmark{a.path});
        } else if constexpr (std::is_same_v<T, act::Copy>) {
          copy(doc, a.path);
        } else if constexpr (std::is_same_v<T, act::Cut>) {
          const std::optional<bool> left_out = copy(doc, a.path);
          // Nothing reached the clipboard, so deleting would lose the bookmark for good.
          if (!left_out) return;
          if (*left_out) {
            // Deleting now would lose the bookmarks the copy could not hold.
            services_.notify_tr("Bookmarks nested too deep to list could not be copied, so nothing was cut.");
            return;
          }
          services_.apply_edit(edit::DeleteBookmark{a.path});
        } else if constexpr (std::is_same_v<T, act::Paste>) {
          if (!state.clipboard) return;
          // Works on a copy, so the same clipboard can be pasted again.
          std::vector<bm::OutlineNode> trees = *state.clipboard;
          // Counted before the trees are moved into the edit, but reported only once the edit has
          // gone through.
          const std::size_t past =
              quarn_organize::outline_io::unmapped(trees, document->info().pages.size()).size();
          if (!services_.apply_edit(edit::ImportBookmarks{a.parent, std::move(trees), a.position, false})) return;
          if (past > 0)
            services_.notify(i18n::trn(i18n::current(), past,
                             "{n} pasted bookmark points past the last page of this document and has no destination.",
                             "{n} pasted bookmarks point past the last page of this document and have no destination."));
        } else if constexpr (std::is_same_v<T, act::FromStructure>) {
          services_.choose_right_panel(quarn_desktop::state::RightPanel::Bookmarks);
          services_.apply_edit(edit::BookmarksFromStructure{});
        } else if constexpr (std::is_same_v<T, act::FromTextStyles>) {
          neighbours_.from_text_styles(doc);
        } else {
          // The moves were carried out above; an empty path or an outdent
          // at the top level changes nothing.
        }
      },
      action);
}

}  // namespace quarn_desktop::tools::bookmark_actions
