#pragma once
// Redaction in the desktop program: the one record every new mark takes its
// look and overlay text from, the edit that adds a mark, the dialogs that
// set the record, mark page ranges, find text to mark and apply what is
// marked, and the redaction tool's area drag on the pages. Nothing here
// changes a document: every action ends in an edit the application applies
// as one undo step.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "quarn_engine/edit.hpp"
#include "quarn_redact/overlay.hpp"
#include "quarn_redact/sanitize.hpp"
#include "quarn_render/inspect/model.hpp"
#include "quarn_render/text.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::redact_ui {

using Colour = std::array<double, 3>;
// Upper left, upper right, lower left, lower right, in user space.
using Quad = std::array<double, 8>;

enum class OverlayFont : std::uint8_t { Helvetica = 0, TimesRoman = 1, Courier = 2 };

// How new marks look and what applying them paints over the removed area.
struct RedactPrefs {
  std::optional<Colour> fill = Colour{0, 0, 0};  // none: no colour
  bool use_overlay = false;
  std::string overlay;
  bool use_code = false;
  quarn_redact::codes::CodeSet code_set = quarn_redact::codes::CodeSet::all()[0];
  std::vector<std::string> codes;  // in the order they were ticked
  OverlayFont font = OverlayFont::Helvetica;
  double size = 0;  // 0 or less: fit the text to the area
  Colour color{1, 0, 0};
  std::uint8_t align = 1;
  bool repeat = false;
  Colour outline{0.89, 0.13, 0.13};
  Colour hover_fill{0.89, 0.13, 0.13};
  double opacity = 1.0;
  bool make_default = true;  // the dialog's box; never stored

  // The stored form: fourteen keys, every field but `make_default`.
  nlohmann::json to_json() const;
  // Each key on its own: a missing or unfit value keeps its default; none
  // only for a value that is not an object.
  static std::optional<RedactPrefs> from_json(const nlohmann::json& value);

  // The overlay text a new mark carries.
  std::string overlay_text() const;
  // The edit that adds one mark with these quads to the page (0-based).
  quarn_engine::edit::Edit mark(std::size_t page, std::vector<Quad> quads, std::string author) const;
};

// The quad that covers a page's visible box, whichever way its corners run.
Quad page_quad(const quarn_render::inspect::model::PageInfo& page);

// ---- Mark Page Range ----

struct RedactPagesDraft {
  std::uint32_t from = 1;  // 1-based
  std::uint32_t to = 1;    // 1-based, inclusive
  bool current = true;
};

// The 0-based pages the draft names: the current page alone, or `from`
// (0 counts as 1) to `to` cut at the page count.
std::vector<std::size_t> draft_pages(const RedactPagesDraft& draft, std::size_t current_page,
                                     std::size_t page_count);

// ---- Find text and redact ----

enum class SearchMode : std::uint8_t { Single = 0, Multiple = 1, Patterns = 2 };

struct SearchDraft {
  std::optional<std::size_t> result;
  // The pages (0-based) whose text the last search could not read: it did
  // not search them, so nothing on them is marked.
  std::vector<std::size_t> unread;
  // The pages (0-based) whose text it read only in part: what was left out
  // of them was not searched.
  std::vector<std::size_t> partial;
  std::string text;
  std::string words;
  bool case_sensitive = false;
  bool whole_words = false;
  SearchMode mode = SearchMode::Single;
  std::uint8_t pattern = 0;  // a quarn_redact::patterns::Pattern
};

// The phrases the draft searches for: none in Patterns mode.
std::vector<std::string> search_phrases(const SearchDraft& draft);

// The glyph ranges [first, last) of one page's text that the draft finds,
// phrase by phrase in list order, or the pattern's matches.
std::vector<std::pair<std::size_t, std::size_t>> find_ranges(const SearchDraft& draft,
                                                              const std::vector<std::string>& phrases,
                                                              const quarn_render::text::PageText& text);

// What a search says of the pages it could not read (none: nothing).
std::string unread_pages_note(const std::vector<std::size_t>& pages);
// What it says of the pages it read only in part, as the find bar says it.
std::string partial_pages_note(const std::vector<std::size_t>& pages);

// One quad per line of a glyph range, in user space.
std::vector<Quad> range_quads(const quarn_render::text::PageText& text, std::pair<std::size_t, std::size_t> range,
                              const quarn_render::inspect::model::PageInfo& page);

// ---- Remove hidden information ----

struct HiddenChoice {
  std::uint64_t count = 0;
  quarn_redact::sanitize::Hidden kind = quarn_redact::sanitize::Hidden::Metadata;
  bool ticked = false;
  bool checked = true;  // the scan read everything of this kind
};

// Ten rows in kind order, ticked exactly where something was found.
std::vector<HiddenChoice> hidden_choices(const quarn_redact::sanitize::ScanReport& report);

// ---- Dialog bodies ----

// The row every redaction dialog ends in: the marked action at the right
// end, "Cancel" to its left. (action clicked, Cancel clicked)
std::pair<bool, bool> buttons(weft_ui::tk::Ui& ui, std::string_view english, bool action_enabled = true);

std::pair<bool, bool> props_body(weft_ui::tk::Ui& ui, RedactPrefs& prefs);
std::pair<bool, bool> pages_body(weft_ui::tk::Ui& ui, RedactPagesDraft& draft, std::size_t page_count);
std::pair<bool, bool> apply_body(weft_ui::tk::Ui& ui, std::size_t marks);
std::pair<bool, bool> hidden_body(weft_ui::tk::Ui& ui, std::vector<HiddenChoice>& rows);
std::pair<bool, bool> sanitize_body(weft_ui::tk::Ui& ui);

struct SearchAsked {
  bool mark_all = false;
  bool cancel = false;
  bool import_list = false;
};
SearchAsked search_body(weft_ui::tk::Ui& ui, SearchDraft& draft);

}  // namespace quarn_desktop::tools::redact_ui
