#pragma once
// The comments panel: the document's comment threads as cards, grouped by
// page or by the chosen order, with search, filters, folding and the
// header's menus. `show` itself is declared with the other view bodies
// (views.hpp); this header holds the parts of it that others and the tests use.

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/comments/labels.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/ui.hpp"
#include "weft_ui/tk/virtual_list.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::panels::comments_panel {

namespace tk = weft_ui::tk;
using quarn_render::inspect::model::Annotation;
using ::quarn_desktop::tools::comments::state::CommentKey;
using ::quarn_desktop::tools::comments::state::CommentSort;
using ::quarn_desktop::tools::comments::state::CommentView;
using tk::remember_height;
using tk::skip_if_hidden;

// ---- labels (English; callers translate when they draw) ----
// Kind names (tools/comments/labels.hpp).
using ::quarn_desktop::tools::comments::labels::kind_label;
using ::quarn_desktop::tools::comments::labels::subtype_label;
// The icon of the card's avatar for a subtype.
std::string_view subtype_icon(std::string_view subtype);

// The 26-point round badge at the head of a card or reply.
tk::Response avatar(tk::Ui& ui, tk::Color32 text_colour, bool dark, std::optional<std::string_view> icon,
                    std::optional<std::string_view> text, tk::Color32 icon_colour);
// The icon colour the avatar paints with: on the light disc a light colour
// is darkened so it stays visible.
tk::Color32 avatar_icon_colour(tk::Color32 colour, bool dark);
// Up to two upper-case initials of an author; "?" without a word.
std::string initials(std::optional<std::string_view> author);

// ---- the list model ----
// "RRGGBB" of a colour (channels × 255, clamped, cut); "" without one.
std::string colour_key(const std::optional<std::array<float, 3>>& colour);
// The review state of a thread from its replies (latest first); none
// without one. "Marked"/"Unmarked" replies are checkmarks, not states.
std::optional<std::string> review_status(std::span<const Annotation* const> replies);
bool marked(std::span<const Annotation* const> replies);

struct Thread {
  const Annotation* top = nullptr;
  std::vector<const Annotation*> replies;  // text replies from the whole thread, state records of the top
  CommentKey key() const { return {top->page, top->index}; }
  // Replies without a state, in summary order.
  std::vector<const Annotation*> text_replies() const;
};

struct Threads {
  std::vector<Thread> tops;                   // every top-level comment, summary order
  std::map<std::size_t, std::size_t> counts;  // top-level comments per page
};
// Holds pointers into `annotations`: lives no longer than the summary.
Threads threads(std::span<const Annotation> annotations);

// Whether the query, case-folded, is part of the author, contents or
// English kind label.
bool matches(const Annotation& record, std::string_view query);
// The listed threads: searched, filtered and ordered as the view says.
std::vector<const Thread*> listed(const Threads& all, const CommentView& view);
// The text a card group is headed with under the Author, Type and Colour
// orders (English; translated when drawn); none under Page and Date.
std::optional<std::string> group_heading(const Thread& thread, CommentSort sort);

// The filter menu's value lists, from the top-level comments.
struct FilterValues {
  std::vector<std::string> kinds;
  std::vector<std::string> authors;  // "" for no author
  std::vector<std::pair<std::string, std::optional<std::array<float, 3>>>> colours;
};
FilterValues filter_values(const Threads& all);
// The name of the first named colour within 0.02 per channel, else
// "#RRGGBB"; "No colour" without one (English).
std::string colour_name(const std::optional<std::array<float, 3>>& colour);

// ---- parts of the panel ----
// The More options and Filter buttons of the pane header with their menus;
// returns the comment command chosen.
std::optional<std::string> header_controls(tk::Ui& ui, const quarn_render::inspect::DocInfo& info,
                                           canvas::DocView& view, bool comments_hidden);
// One page group's header row; true when it was clicked to fold or open.
bool page_header(tk::Ui& ui, const theme::Tokens& tokens, const quarn_render::inspect::DocInfo& info,
                 std::size_t page, bool expanded, std::size_t count);

// ---- the "Add a comment" field ----
// Where a note typed into the panel goes: 44 points left of the page's
// right edge and 24 below its top, as the page is shown.
quarn_geom::Point note_anchor(const quarn_render::inspect::model::PageInfo& page);
// The note a submitted text makes on the current page (the last one when
// it lies beyond), trimmed, with the sticky-note look and author of the
// preferences; none for a blank text or a document without pages.
std::optional<quarn_engine::edit::Edit> typed_note(const quarn_render::inspect::DocInfo& info,
                                                   std::size_t current_page,
                                                   const prefs::Preferences* preferences,
                                                   std::string_view text);

// How many cards the last `show` drew (long lists skip those out of sight).
std::size_t cards_drawn(const tk::Context& ctx);

}  // namespace quarn_desktop::panels::comments_panel
