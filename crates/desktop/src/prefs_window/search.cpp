/*
 * Finds the query in a piece of text and draws labels and checkboxes with the hits marked. Query
 * and text are folded character by character, and hits come back as byte ranges of the original
 * text, which the layout step cuts into plain and marked pieces. The context's widgets add their
 * hits to one running total, and the first of them with a hit may scroll itself into view. The
 * total is complete once every card has been drawn.
 */
#include "quarn_desktop/prefs_window/search.hpp"

#include "../prefs/text.hpp"

#include <unicode/uchar.h>

#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::prefs_window::search {

namespace utf8 = quarn_platform::utf8;

namespace {

constexpr float kCheckboxSize = 13.0f;

// One character folded: the i family and the sigmas together, everything
// else to its lower case.
char32_t fold(char32_t c) {
  // Each character folds to exactly one character, so the folded text keeps one entry per source
  // character and a hit maps straight back to byte offsets. A final sigma in the text is thus
  // found by a capital sigma in the query.
  switch (c) {
    case U'I':
    case U'\u0130':
    case U'\u0131':
      return U'i';
    case U'\u03A3':
    case U'\u03C2':
      return U'\u03C3';
    default:
      return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
  }
}

// UTF-8 continuation bytes have the form 10xxxxxx; an offset that lands on one would cut a
// character in two. Both ends of the text count as boundaries.
bool on_boundary(std::string_view text, std::size_t at) {
  return at == 0 || at >= text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

tk::TextFormat normal_format(const tk::FontId& font, tk::Color32 colour) {
  return tk::TextFormat{font, colour, false, false, std::nullopt};
}

}  // namespace

// Hits are in ascending order and do not overlap. The query "TAB" in "Tab table" gives {0, 3} and
// {4, 7}. A blank query or an empty text gives no hits.
std::vector<Range> find_match_ranges(std::string_view text, std::string_view query) {
  const std::string_view q = prefs::text::trim(query);
  std::vector<Range> out;
  if (q.empty() || text.empty()) return out;
  std::u32string folded;
  for (std::size_t at = 0; at < q.size();) folded.push_back(fold(utf8::next_lossy(q, at)));

  // The text's characters with their offsets, folded once.
  std::vector<std::pair<std::size_t, char32_t>> chars;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t start = at;
    chars.emplace_back(start, fold(utf8::next_lossy(text, at)));
  }
  std::size_t k = 0;
  while (k < chars.size()) {
    std::size_t used = 0;
    std::size_t i = k;
    while (i < chars.size() && used < folded.size() && chars[i].second == folded[used]) {
      ++used;
      ++i;
    }
    if (used == folded.size()) {
      // The end is the offset of the character after the hit, or the text's size when the hit
      // reaches the end. The search resumes there, so "aa" is found once in "aaa".
      out.push_back({chars[k].first, i < chars.size() ? chars[i].first : text.size()});
      k = i;
    } else {
      ++k;
    }
  }
  return out;
}

// Expects the ranges in ascending order, as find_match_ranges gives them: p is the end of what has
// been laid out so far, and the gap before each range is added in the normal format.
std::pair<tk::LayoutJob, std::size_t> create_highlight_job(std::string_view text, const std::vector<Range>& ranges,
                                                           const tk::FontId& font, tk::Color32 colour) {
  tk::LayoutJob job;
  const tk::TextFormat normal = normal_format(font, colour);
  const tk::TextFormat marked{font, tk::Color32::rgb(0, 0, 0), false, false, kHighlightBack};
  auto piece = [&](std::size_t from, std::size_t to, const tk::TextFormat& format) {
    // A range that is empty, too long or splits a character is left out instead of reaching substr
    // or the layout.
    if (from >= to || to > text.size() || !on_boundary(text, from) || !on_boundary(text, to)) return;
    job.append(text.substr(from, to - from), 0.0f, format);
  };
  std::size_t p = 0;
  for (const Range& r : ranges) {
    if (p < r.start) piece(p, r.start, normal);
    piece(r.start, r.end, marked);
    p = std::max(p, r.end);
  }
  if (p < text.size()) piece(p, text.size(), normal);
  return {std::move(job), ranges.size()};
}

std::pair<tk::LayoutJob, std::size_t> highlight_widget_text(std::string_view text, std::string_view query,
                                                            const tk::FontId& font, tk::Color32 colour) {
  const std::vector<Range> ranges = find_match_ranges(text, query);
  if (ranges.empty()) return {tk::LayoutJob::simple(text, normal_format(font, colour)), 0};
  return create_highlight_job(text, ranges, font, colour);
}

bool picker_text_is_drawable(const tk::Context& ctx, std::string_view text) {
  const tk::FontFamily family = tk::FontFamily::proportional();
  for (std::size_t at = 0; at < text.size();)
    if (!ctx.fonts().resolve(family, utf8::next_lossy(text, at))) return false;
  return true;
}

std::size_t PrefSearchContext::count(std::string_view text) {
  const std::size_t n = find_match_ranges(text, query).size();
  matches += n;
  return n;
}

void PrefSearchContext::scroll_to_first(tk::Ui& ui, const tk::Response& response, std::size_t found) {
  // One scroll per context: once a widget has scrolled, later hits leave the view alone, so the
  // first hit in drawing order wins.
  if (found == 0 || !scroll_pending || scrolled) return;
  tk::scroll_to_rect(ui, response.rect);
  scrolled = true;
}

tk::Response PrefSearchContext::label(tk::Ui& ui, std::string_view text, const tk::FontId& font,
                                      tk::Color32 colour) {
  auto [job, found] = highlight_widget_text(text, query, font, colour);
  matches += found;
  job.wrap.max_width = std::max(1.0f, ui.available_rect().width());
  auto galley = ui.ctx().fonts().layout(std::move(job));
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover(), ui.make_id("pref-label").with(text));
  ui.painter().galley(r.rect.min, *galley);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  node.bounds = r.rect;
  scroll_to_first(ui, r, found);
  return r;
}

tk::Response PrefSearchContext::checkbox(tk::Ui& ui, bool& value, std::string_view text, tk::Color32 colour) {
  auto [job, found] = highlight_widget_text(text, query, tk::FontId::proportional(kCheckboxSize), colour);
  matches += found;
  widgets::Toggle toggle{widgets::ToggleKind::Check, value, text};
  toggle.job = &job;
  tk::Response r = widgets::toggle(ui, toggle);
  if (r.clicked) {
    // The widget has already run with the old value, so its access node is set again to report the
    // new state in this frame.
    value = !value;
    r.mark_changed();
    ui.ctx().access().node(r.id).toggled = value;
  }
  scroll_to_first(ui, r, found);
  return r;
}

}  // namespace quarn_desktop::prefs_window::search
