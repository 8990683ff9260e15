// The arguments whose bounds a tool answers itself. The catalogue shows an
// agent every bound, and the readers hold a value to them as the tool reads
// it, in one general sentence ("pages[0] must be at least 1"). Where a tool
// refuses such a value in its own words ("page numbers start at 1 (got
// 0)"), or checks two arguments together before either value ("choose only
// one of hide_text_block and hide_added_text"), the general sentence must
// not come first: the readers take these arguments by type only, and the
// tool's checks answer their bounds in the tool's order. Every entry is a
// check the tool makes; a bound its checks leave is held afterwards with
// `Args::remaining_bounds`.
#include <algorithm>
#include <array>

#include "families.hpp"

namespace quarn_automation::families {

namespace {

struct Own {
  std::string_view tool;
  std::span<const std::string_view> keys;
};

// Page lists read as the shared page reader reads them: "page numbers
// start at 1 (got {n})", "pages must list at least one page".
constexpr std::string_view kPages[] = {"pages"};
constexpr std::string_view kPageRender[] = {"hide_text_block", "hide_added_text"};
constexpr std::string_view kSplit[] = {"before"};
constexpr std::string_view kScript[] = {"paragraph", "range"};
constexpr std::string_view kA11yOptions[] = {"categories", "pages"};
constexpr std::string_view kHeaderFooter[] = {"font", "font_size", "pages"};
// A watermark's and a background's scale is clamped to 0.01–1 and their
// opacity and size go to the engine as given; any text is a watermark's.
constexpr std::string_view kWatermark[] = {"font_size", "opacity", "pages", "scale", "text"};
constexpr std::string_view kBackground[] = {"opacity", "pages", "scale"};
// A query of nothing but spaces finds nothing.
constexpr std::string_view kQuery[] = {"query"};
constexpr std::string_view kTitle[] = {"title"};
constexpr std::string_view kFieldTable[] = {"column_gap", "first_row", "row_gap"};
constexpr std::string_view kWords[] = {"words"};
constexpr std::string_view kCategories[] = {"categories"};
// Any binding but "right" binds a booklet on the left, and a poster's
// overlap goes to the sheet layout as given.
constexpr std::string_view kPrint[] = {"binding", "booklet_subset", "comments_forms", "duplex", "layout",
                                       "order",   "orientation",    "overlap",        "subset"};
// A page image's resolution is drawn within 18 to 1200 whatever is asked.
constexpr std::string_view kDpi[] = {"dpi"};
constexpr std::string_view kIndex[] = {"index"};
constexpr std::string_view kType[] = {"type"};
// The engine says what a transition may hold, in its order.
constexpr std::string_view kTransition[] = {"display", "duration", "scale"};
constexpr std::string_view kTag[] = {"generation", "object"};
constexpr std::string_view kMoveTag[] = {"anchor", "anchor_generation", "generation", "object"};
constexpr std::string_view kStandard[] = {"standard"};
constexpr std::string_view kBinding[] = {"binding"};
// The affixes are held together to 128 bytes, not characters, in one
// sentence with the characters they may not hold.
constexpr std::string_view kAffixes[] = {"prefix", "suffix"};
// The form reader names an unknown event, after the field is found.
constexpr std::string_view kEvent[] = {"event"};
constexpr std::string_view kReplace[] = {"from_pages", "pages"};
// The review's output mode is named in the tool's own sentence, after the
// review and its corrections are checked.
constexpr std::string_view kOutputMode[] = {"output_mode"};

// In name order, for the search below.
constexpr Own kOwn[] = {
    {"accessibility_check", kA11yOptions},
    {"accessibility_find_untagged", kPages},
    {"accessibility_mark_tag_artifact", kTag},
    {"accessibility_move_tag", kMoveTag},
    {"accessibility_report", kA11yOptions},
    {"accessibility_set_tag_property", kTag},
    {"accessibility_tag_content", kTag},
    {"bookmark_add", kTitle},
    {"bookmark_rename", kTitle},
    {"comment_add", kType},
    {"content_copy", kIndex},
    {"content_delete", kIndex},
    {"content_update", kIndex},
    {"doc_backdrops", kPages},
    {"doc_background", kBackground},
    {"doc_bates_multi", kAffixes},
    {"doc_export_images", kDpi},
    {"doc_header_footer", kHeaderFooter},
    {"doc_initial_view", kBinding},
    {"doc_print", kPrint},
    {"doc_remove_hidden", kCategories},
    {"doc_remove_marks", kPages},
    {"doc_split", kSplit},
    {"doc_watermark", kWatermark},
    {"form_add_field_table", kFieldTable},
    {"form_detect_fields", kPages},
    {"form_set_script", kEvent},
    {"links_remove", kPages},
    {"ocr_recognize", kPages},
    {"ocr_review_apply", kOutputMode},
    {"ocr_words", kPages},
    {"page_insert_file", kPages},
    {"page_render", kPageRender},
    {"page_replace", kReplace},
    {"page_transition_set", kTransition},
    {"redact_mark", kWords},
    {"standards_remove_id", kStandard},
    {"text_find", kQuery},
    {"text_script", kScript},
};

}  // namespace

std::span<const std::string_view> own_bounds(std::string_view tool) {
  static_assert(std::is_sorted(std::begin(kOwn), std::end(kOwn),
                               [](const Own& x, const Own& y) { return x.tool < y.tool; }));
  auto it = std::lower_bound(std::begin(kOwn), std::end(kOwn), tool,
                             [](const Own& entry, std::string_view name) { return entry.tool < name; });
  if (it == std::end(kOwn) || it->tool != tool) return {};
  return it->keys;
}

}  // namespace quarn_automation::families
