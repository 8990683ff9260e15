#pragma once
// The Bookmarks view of the Inspector: the document's outline as an
// indented tree of rows drawn every frame from the document summary. A
// click goes to the bookmark's destination, a double click renames it in
// place, a secondary click opens its item menu. The rows change nothing:
// each frame they leave at most one bookmark action and one jump, which the
// host carries out after the pane has been drawn. Whether a row is open
// lives in the toolkit's temporary memory, keyed by the row's path.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/editing/bookmarks.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::panels::bookmarks {

using Path = editing::bookmarks::Path;
// The one bookmark change a frame asks for.
using BmAction = editing::bookmarks::BookmarkAction;
using quarn_render::inspect::model::OutlineItem;

// Rows nested deeper than this are not drawn: a hostile outline must not
// exhaust the stack.
inline constexpr std::size_t kMaxDepth = 64;

// What every row of one frame shares.
struct BmContext {
  std::optional<std::size_t> expand_to;  // this frame's depth limit, when asked for
  std::optional<PanelJump>& jump;
  std::optional<BmAction>& action;  // the last writer of a frame wins
  std::optional<editing::bookmarks::Renaming>& rename;
  const std::set<Path>& visible;  // what the search keeps
  std::size_t current_page = 0;
  bool can_edit = false;
  bool has_clipboard = false;
  bool filtering = false;
  // Set when a row had children that the depth limit kept from being drawn.
  bool cut_short = false;
};

// The search row's query lives in the toolkit's temporary data under this
// identity, shared by every document for the program's run.
weft_ui::tk::Id query_id();
std::string stored_query(const weft_ui::tk::Context& ctx);

// The query as the filter compares it: trimmed, then case-folded (the page
// text folding with the full Unicode case folding on top).
std::string folded_query(std::string_view query);

// The paths the filter keeps: every bookmark whose folded title holds the
// folded query, with its ancestors (nothing for an empty query), and the
// bookmark being renamed with its ancestors.
std::set<Path> filter(const std::vector<OutlineItem>& outline, std::string_view folded,
                      const std::optional<editing::bookmarks::Renaming>& renaming);

// The page label as a row shows it: at most 72 points wide and 64
// characters long, shortened with "…".
std::string fit_page_label(const weft_ui::tk::Context& ctx, std::string_view label);

// The row of `item` at `path` and, when it is open, its children.
// `siblings` is how many items the list holding it has.
void outline_item(weft_ui::tk::Ui& ui, const theme::Tokens& tokens,
                  const quarn_render::inspect::DocInfo& info, const OutlineItem& item, const Path& path,
                  std::size_t siblings, BmContext& ctx);

// The body of one row's item menu; a chosen entry writes its action into
// `action` and closes the menu `popup`.
void item_menu(weft_ui::tk::Ui& ui, weft_ui::tk::Id popup, std::optional<BmAction>& action,
               bool has_clipboard, const Path& path, std::size_t current_page, const OutlineItem& item,
               std::size_t siblings);

}  // namespace quarn_desktop::panels::bookmarks
