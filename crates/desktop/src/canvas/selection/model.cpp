/*
 * Holds what is selected and answers with its text, its rectangles or its quads. A selection is
 * either a run of glyph indices or a rectangle on one page, while a separate flag in
 * SelectionState stands for all pages. The two are kept apart: select_all empties the one-page
 * selection when it sets the flag, and selected_text looks at the flag first. Page text comes
 * through a lookup that may return null, and such pages count as having no text.
 */
#include <algorithm>
#include <limits>

#include "quarn_desktop/canvas/selection.hpp"

namespace quarn_desktop::canvas::selection {

namespace {

// Anchor and focus are both included and may come in either order, as in a backward drag. Anchor 7
// and focus 3 give {3, 8}, a half-open range.
std::pair<std::size_t, std::size_t> range_of(const Selection& s) {
  const std::size_t lo = std::min(s.anchor, s.focus), hi = std::max(s.anchor, s.focus);
  // One past the last selected glyph, staying at the largest index value.
  const std::size_t end = hi == std::numeric_limits<std::size_t>::max() ? hi : hi + 1;
  return {lo, end};
}

TextRect column_rect(const Selection& s) {
  return {s.anchor_point.x, s.anchor_point.y, s.focus_point.x, s.focus_point.y};
}

}  // namespace

Selection Selection::characters(std::size_t page, std::size_t anchor, std::size_t focus) {
  Selection s;
  s.kind = Kind::Characters;
  s.page = page;
  s.anchor = anchor;
  s.focus = focus;
  return s;
}

Selection Selection::column(std::size_t page, TextPoint anchor, TextPoint focus) {
  Selection s;
  s.kind = Kind::Column;
  s.page = page;
  s.anchor_point = anchor;
  s.focus_point = focus;
  return s;
}

std::string Selection::text(const PageText& page) const {
  switch (kind) {
    case Kind::Characters: {
      const auto [lo, end] = range_of(*this);
      // The end is cut to the glyph count, so a selection reaching past the page's text stops at
      // the last glyph.
      return page.text_of(lo, std::min(end, page.glyphs.size()));
    }
    case Kind::Column: return page.column_text(page.glyphs_in(column_rect(*this)));
    case Kind::None: break;
  }
  return {};
}

std::vector<TextRect> Selection::rects(const PageText& page) const {
  switch (kind) {
    case Kind::Characters: {
      const auto [lo, end] = range_of(*this);
      return page.line_rects(lo, std::min(end, page.glyphs.size()));
    }
    case Kind::Column: return page.glyph_rects(page.glyphs_in(column_rect(*this)));
    case Kind::None: break;
  }
  return {};
}

// Returns the first and last glyph, both included, of the unit for a click count: 2 is a word, 3 a
// line, and other counts the whole page. Callers pass 2 or more, so a single click does not reach
// the last case.
std::optional<std::pair<std::size_t, std::size_t>> click_unit(const PageText& text, std::uint32_t clicks,
                                                              std::size_t glyph) {
  const std::size_t n = text.glyphs.size();
  if (clicks == 2) return text.word_at(glyph);
  if (clicks == 3) {
    if (glyph >= n || glyph >= text.lines.size()) return std::nullopt;
    const std::size_t count = std::min(n, text.lines.size());
    std::size_t first = glyph, last = glyph;
    while (first > 0 && text.lines[first - 1] == text.lines[glyph]) --first;
    while (last + 1 < count && text.lines[last + 1] == text.lines[glyph]) ++last;
    return std::pair{first, last};
  }
  if (n == 0) return std::nullopt;
  return std::pair{std::size_t{0}, n - 1};
}

void clear(SelectionState& state) {
  state.text_selection = {};
  state.all_pages_selected = false;
}

bool select_all(SelectionState& state, const ViewFacts& view) {
  if (view.organize) return false;
  // In a continuous view all pages are meant, but only the flag is set. The text is gathered here
  // to learn whether there is any, which reads every page.
  if (view.continuous && view.page_count > 1) {
    state.text_selection = {};
    state.all_pages_selected = true;
    return selected_text(state, view).has_value();
  }
  state.all_pages_selected = false;
  const PageText* text = view.texts ? view.texts(view.current_page) : nullptr;
  if (!text || text->glyphs.empty()) return false;
  // The last index is included, hence the minus one; the empty page was turned away above.
  state.text_selection = Selection::characters(view.current_page, 0, text->glyphs.size() - 1);
  return true;
}

std::optional<std::string> selected_text(const SelectionState& state, const ViewFacts& view) {
  if (!view.texts) return std::nullopt;
  if (state.all_pages_selected) {
    std::string out;
    bool any = false;
    for (std::size_t page = 0; page < view.page_count; ++page) {
      const PageText* text = view.texts(page);
      if (!text) continue;
      std::string whole = text->text_of(0, text->glyphs.size());
      if (whole.empty()) continue;
      // The break is added before a page's text and only after an earlier one, so pages reading
      // "A", nothing and "B" give "A", one line break and "B".
      if (any) out.push_back('\n');
      out += whole;
      any = true;
    }
    if (!any) return std::nullopt;
    return out;
  }
  if (state.text_selection.is_none()) return std::nullopt;
  const PageText* text = view.texts(state.text_selection.page);
  if (!text) return std::nullopt;
  std::string out = state.text_selection.text(*text);
  if (out.empty()) return std::nullopt;
  return out;
}

std::optional<std::pair<std::size_t, std::vector<Quad>>> selection_quads(
    const SelectionState& state, const TextLookup& texts,
    const std::vector<quarn_render::inspect::model::PageInfo>& pages) {
  const Selection& s = state.text_selection;
  // Selecting all pages leaves text_selection empty, so it yields no quads; marking works on a
  // single page's selection.
  if (s.is_none() || !texts || s.page >= pages.size()) return std::nullopt;
  const PageText* text = texts(s.page);
  if (!text) return std::nullopt;
  std::vector<Quad> quads;
  for (const TextRect& r : s.rects(*text)) quads.push_back(pages[s.page].view_rect_to_quad(r[0], r[1], r[2], r[3]));
  if (quads.empty()) return std::nullopt;
  return std::pair{s.page, std::move(quads)};
}

}  // namespace quarn_desktop::canvas::selection
