#pragma once
// The settings search of the Preferences window: which parts of a text a
// query matches, the text drawn with those parts highlighted, and the
// per-frame search context every card draws its searchable texts through.
//
// Matching is a case-insensitive substring search over characters: the
// query is trimmed, then every character of query and text is folded to
// its lower-case form (the dotted and dotless i with I, and the three
// sigmas, each fold together). Matches never overlap.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::prefs_window::search {

namespace tk = weft_ui::tk;

struct Range {
  std::size_t start = 0;  // bytes of the text, on character boundaries
  std::size_t end = 0;
  friend bool operator==(const Range&, const Range&) = default;
};

// The matches of the query in the text, ascending; none for a blank query
// or an empty text.
std::vector<Range> find_match_ranges(std::string_view text, std::string_view query);

// Yellow behind black for the matched parts, the caller's font and colour
// for the rest.
inline constexpr tk::Color32 kHighlightBack = tk::Color32::rgb(255, 220, 60);

// The text as one layout job with the ranges highlighted, and how many
// ranges there were. Pieces off character boundaries are left out.
std::pair<tk::LayoutJob, std::size_t> create_highlight_job(std::string_view text, const std::vector<Range>& ranges,
                                                           const tk::FontId& font, tk::Color32 colour);
// The job for the text and query: plain when nothing matches.
std::pair<tk::LayoutJob, std::size_t> highlight_widget_text(std::string_view text, std::string_view query,
                                                            const tk::FontId& font, tk::Color32 colour);

// Whether the interface font (with its fallbacks) has a glyph for every
// character of the text; the empty text is drawable. Language pickers show
// a language under its own name only when it is.
bool picker_text_is_drawable(const tk::Context& ctx, std::string_view text);

// Made afresh by the window's body each frame and handed to every card.
struct PrefSearchContext {
  std::string_view query;       // as typed, untrimmed
  std::size_t matches = 0;      // found so far this frame
  bool scrolled = false;        // a match was brought into view this frame
  bool scroll_pending = false;  // the query is new: bring its first match into view

  // A label with its matches highlighted, counted and scrolled to.
  tk::Response label(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour);
  // A check box bound to `value` (the response says whether it changed);
  // its label at 13 points, searched like a label.
  tk::Response checkbox(tk::Ui& ui, bool& value, std::string_view text, tk::Color32 colour);
  // For texts a card draws itself: adds the text's matches and returns
  // their number.
  std::size_t count(std::string_view text);
  // Brings the control into view, centred, when it is the first to match a
  // new query this frame.
  void scroll_to_first(tk::Ui& ui, const tk::Response& response, std::size_t found);
};

}  // namespace quarn_desktop::prefs_window::search
