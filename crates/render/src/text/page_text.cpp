/*
 * Turns a page's glyph list into text, highlight rectangles, hit tests and search hits. The lists
 * glyphs, lines and spaces run in parallel by glyph index: lines[i] is the line of glyph i, and
 * spaces[i] asks for a space before it. Index ranges exclude their end, except the pair from
 * word_at. Search flattens the glyphs into characters with an owner index beside each, matches on
 * the characters, and maps a match back to glyphs through the owners.
 */
#include "quarn_render/text.hpp"

#include <algorithm>
#include <cmath>

#include "text/float.hpp"
#include "text/unicode.hpp"

namespace quarn_render::text {

namespace {

Rect union_rect(const Rect& a, const Rect& b) {
  return {fp::min(a[0], b[0]), fp::min(a[1], b[1]), fp::max(a[2], b[2]), fp::max(a[3], b[3])};
}

Point quad_centre(const TextGlyph& g) {
  float x = 0, y = 0;
  for (const auto& p : g.quad) {
    x += p.x;
    y += p.y;
  }
  return {x / 4, y / 4};
}

float sq_dist(Point a, Point b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// Takes the cross product of the point with each edge; the point is inside when the signs agree,
// whichever way the corners wind. A zero sets neither flag, so a point on an edge counts as
// inside, while a quad collapsed to one point gives only zeros and contains nothing.
bool contains(const TextGlyph& g, Point pt) {
  bool neg = false, pos = false;
  for (int e = 0; e < 4; ++e) {
    const Point a = g.quad[e], b = g.quad[(e + 1) % 4];
    const float c = (pt.y - a.y) * (b.x - a.x) - (pt.x - a.x) * (b.y - a.y);
    if (std::isnan(c)) return false;
    if (c < 0) neg = true;
    if (c > 0) pos = true;
  }
  return neg != pos;
}

void fold_into(std::vector<char32_t>& out, char32_t c) {
  if (c == U'I' || c == U'i' || c == 0x130 || c == 0x131) {
    out.push_back(U'i');
  } else if (c == 0x3A3 || c == 0x3C2 || c == 0x3C3) {
    out.push_back(0x3C3);
  } else if (c >= U'A' && c <= U'Z') {
    out.push_back(c + 32);
  } else if (c < 0xC0) {
    out.push_back(c);
  } else {
    unicode::append_lower(out, c);
  }
}

std::vector<char32_t> fold_chars(std::string_view text) {
  std::vector<char32_t> out;
  for (char32_t c : unicode::decode(text)) fold_into(out, c);
  return out;
}

}  // namespace

std::string fold_case(std::string_view text) { return unicode::encode(fold_chars(text)); }

std::string PageText::plain_text() const { return text_of(0, glyphs.size()); }

// The first glyph is written without its separator, so a range never opens with a space or
// newline. A line change wins over a space flag, giving a newline alone.
std::string PageText::text_of(std::size_t start, std::size_t end) const {
  std::string out;
  if (start >= end || start >= glyphs.size()) return out;
  out = glyphs[start].text;
  // Lists shorter than the glyph list end the text there.
  for (std::size_t i = start + 1; i < end && i < glyphs.size() && i < lines.size() && i < spaces.size(); ++i) {
    if (lines[i] == lines[i - 1]) {
      if (spaces[i]) out.push_back(' ');
    } else {
      out.push_back('\n');
    }
    out += glyphs[i].text;
  }
  return out;
}

// Gives one rectangle per run of glyphs on the same line, in glyph order. Line numbers 1, 1, 2, 1
// give three rectangles, because only the last one can grow.
std::vector<Rect> PageText::line_rects(std::size_t start, std::size_t end) const {
  std::vector<Rect> out;
  std::optional<std::uint32_t> last_line;
  std::size_t last_index = 0;
  for (std::size_t i = start; i < end && i < glyphs.size() && i < lines.size(); ++i) {
    if (!out.empty() && last_line == lines[i] && last_index + 1 == i) {
      out.back() = union_rect(out.back(), glyphs[i].rect);
    } else {
      out.push_back(glyphs[i].rect);
    }
    last_line = lines[i];
    last_index = i;
  }
  return out;
}

// Merges neighbours only when their indices are consecutive and share a line: 3, 4, 6 on one line
// give two rectangles. The first index out of range ends the result, whereas column_text skips
// such an index.
std::vector<Rect> PageText::glyph_rects(const std::vector<std::size_t>& indices) const {
  std::vector<Rect> out;
  std::size_t prev = 0;
  for (std::size_t k = 0; k < indices.size(); ++k) {
    const std::size_t i = indices[k];
    if (i >= glyphs.size() || i >= lines.size()) break;
    if (!out.empty() && prev + 1 == i && lines[prev] == lines[i]) {
      out.back() = union_rect(out.back(), glyphs[i].rect);
    } else {
      out.push_back(glyphs[i].rect);
    }
    prev = i;
  }
  return out;
}

// The corners of r may come in either order. A glyph is chosen by the centre of its rectangle,
// edges included, so a partly covered glyph can be left out.
std::vector<std::size_t> PageText::glyphs_in(Rect r) const {
  const float x0 = fp::min(r[0], r[2]), x1 = fp::max(r[0], r[2]);
  const float y0 = fp::min(r[1], r[3]), y1 = fp::max(r[1], r[3]);
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& g = glyphs[i].rect;
    const float cx = (g[0] + g[2]) / 2, cy = (g[1] + g[3]) / 2;
    if (cx >= x0 && cx <= x1 && cy >= y0 && cy <= y1) out.push_back(i);
  }
  return out;
}

// Glyphs whose quad holds the point come first, and among overlapping ones the nearest centre
// wins. Only when none holds it does the second pass measure gaps to the rectangles. Ties keep the
// earlier glyph; the result is empty only for a page without glyphs.
std::optional<std::size_t> PageText::nearest(Point pt) const {
  if (glyphs.empty()) return std::nullopt;
  std::optional<std::size_t> best;
  float best_d = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    if (!contains(glyphs[i], pt)) continue;
    const float d = sq_dist(pt, quad_centre(glyphs[i]));
    if (!best || fp::total_less(d, best_d)) {
      best = i;
      best_d = d;
    }
  }
  if (best) return best;
  float best_k1 = 0, best_k2 = 0;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const auto& r = glyphs[i].rect;
    float dx = 0, dy = 0;
    if (pt.x < r[0]) dx = r[0] - pt.x;
    else if (pt.x > r[2]) dx = pt.x - r[2];
    if (pt.y < r[1]) dy = r[1] - pt.y;
    else if (pt.y > r[3]) dy = pt.y - r[3];
    // A vertical gap costs three times a horizontal one, which favours glyphs level with the
    // point: 10 units to the side scores 10, 4 units below scores 12. Equal scores are settled by
    // the distance to the quad's centre.
    const float k1 = dx + 3 * dy;
    const float k2 = sq_dist(pt, quad_centre(glyphs[i]));
    if (!best || fp::total_less(k1, best_k1) ||
        (fp::total_key(k1) == fp::total_key(best_k1) && fp::total_less(k2, best_k2))) {
      best = i;
      best_k1 = k1;
      best_k2 = k2;
    }
  }
  return best;
}

// Grows outwards from glyph i and returns the first and last glyph, both included, so a caller
// wanting a range must add one to the second.
std::optional<std::pair<std::size_t, std::size_t>> PageText::word_at(std::size_t i) const {
  if (i >= glyphs.size()) return std::nullopt;
  // The space flag belongs to the later glyph of a pair, hence the test on next. Only the glyph
  // about to be added is tested for blankness; the starting glyph is accepted as it is.
  auto joins = [&](std::size_t prev, std::size_t next, std::size_t candidate) {
    return next < spaces.size() && !spaces[next] && next < lines.size() && prev < lines.size() &&
           lines[prev] == lines[next] && !unicode::is_blank(glyphs[candidate].text);
  };
  std::size_t f = i, last = i;
  while (f > 0 && joins(f - 1, f, f - 1)) --f;
  while (last + 1 < glyphs.size() && joins(last, last + 1, last + 1)) ++last;
  return std::pair{f, last};
}

std::string PageText::column_text(const std::vector<std::size_t>& indices) const {
  struct Piece {
    std::uint32_t line;
    std::vector<std::size_t> members;
    Rect box;
  };
  std::vector<Piece> pieces;
  bool rotated = false;
  for (std::size_t i : indices) {
    if (i >= glyphs.size() || i >= lines.size()) continue;
    // One glyph with a steep enough direction switches the whole selection to plain order, one
    // piece per line, since rows and columns are worked out from upright boxes.
    if (std::fabs(glyphs[i].dir.y) > 0.15f) rotated = true;
    if (!pieces.empty() && pieces.back().line == lines[i]) {
      pieces.back().members.push_back(i);
      pieces.back().box = union_rect(pieces.back().box, glyphs[i].rect);
    } else {
      pieces.push_back({lines[i], {i}, glyphs[i].rect});
    }
  }
  auto piece_text = [&](const Piece& p) {
    std::string s;
    for (std::size_t k = 0; k < p.members.size(); ++k) {
      const std::size_t i = p.members[k];
      // A gap in the selected indices also becomes a space, so glyphs left out between two members
      // do not run the text together.
      if (k > 0 && ((i < spaces.size() && spaces[i]) || i != p.members[k - 1] + 1)) s.push_back(' ');
      s += glyphs[i].text;
    }
    return s;
  };
  std::string out;
  if (rotated) {
    for (std::size_t k = 0; k < pieces.size(); ++k) {
      if (k > 0) out.push_back('\n');
      out += piece_text(pieces[k]);
    }
    return out;
  }
  auto centre = [](const Piece& p) { return (p.box[1] + p.box[3]) / 2; };
  // Rows are compared only with the latest one, so pieces must be in vertical order first. The
  // rows then hold pointers into pieces, which must not be resized or reordered afterwards.
  std::stable_sort(pieces.begin(), pieces.end(),
                   [&](const Piece& a, const Piece& b) { return fp::total_less(centre(a), centre(b)); });
  std::vector<std::vector<const Piece*>> rows;
  float top = 0, bottom = 0;
  for (const auto& p : pieces) {
    const float c = centre(p);
    // A piece joins the row when its centre lies within the box of the row's first piece. With
    // that box from 100 to 112, a centre of 106 joins and 113 starts a new row; the bounds are not
    // widened by later pieces.
    if (!rows.empty() && c >= top && c <= bottom) {
      rows.back().push_back(&p);
    } else {
      rows.push_back({&p});
      top = p.box[1];
      bottom = p.box[3];
    }
  }
  for (std::size_t r = 0; r < rows.size(); ++r) {
    auto& row = rows[r];
    // A row reads from right to left only if each of its pieces has some right-to-left character;
    // one piece without any keeps the order left to right.
    const bool rtl = std::all_of(row.begin(), row.end(), [&](const Piece* p) {
      return std::any_of(p->members.begin(), p->members.end(),
                         [&](std::size_t i) { return unicode::has_rtl(glyphs[i].text); });
    });
    std::stable_sort(row.begin(), row.end(), [&](const Piece* a, const Piece* b) {
      return rtl ? fp::total_less(b->box[0], a->box[0]) : fp::total_less(a->box[0], b->box[0]);
    });
    if (r > 0) out.push_back('\n');
    for (std::size_t k = 0; k < row.size(); ++k) {
      if (k > 0) out.push_back('\t');
      out += piece_text(*row[k]);
    }
  }
  return out;
}

std::vector<Hit> PageText::find_opts(std::string_view query, bool match_case, bool whole_words) const {
  return find_opts_limited(query, match_case, whole_words, std::numeric_limits<std::size_t>::max());
}

std::vector<Hit> PageText::find_opts_limited(std::string_view query, bool match_case, bool whole_words,
                                             std::size_t limit) const {
  std::vector<Hit> hits;
  if (limit == 0) return hits;
  // Pattern: words of the (folded) query joined by single spaces.
  std::vector<char32_t> q = match_case ? unicode::decode(query) : fold_chars(query);
  std::vector<char32_t> pattern;
  bool pending_space = false;
  for (char32_t c : q) {
    if (unicode::is_white_space(c)) {
      // Leading white space is dropped because the pattern is still empty, and trailing white
      // space because no character follows to release it: "  a  b " becomes "a b".
      pending_space = !pattern.empty();
      continue;
    }
    if (pending_space) pattern.push_back(U' ');
    pending_space = false;
    pattern.push_back(c);
  }
  if (pattern.empty()) return hits;

  std::vector<char32_t> hay;
  std::vector<std::size_t> owner;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const bool new_line = i > 0 && i < lines.size() && lines[i] != lines[i - 1];
    const bool space = i < spaces.size() && spaces[i];
    if (!hay.empty() && hay.back() != U' ' && (space || new_line)) {
      hay.push_back(U' ');
      // An added space is owned by the glyph after it. That never shifts a hit, because the
      // pattern neither starts nor ends with a space.
      owner.push_back(i);
    }
    const auto chars = match_case ? unicode::decode(glyphs[i].text) : fold_chars(glyphs[i].text);
    for (char32_t c : chars) {
      if (unicode::is_white_space(c)) {
        if (!hay.empty() && hay.back() == U' ') continue;
        c = U' ';
      }
      hay.push_back(c);
      // A glyph holding several characters owns an entry for each, so hay and owner stay equal in
      // length and a match on part of a glyph reports the whole glyph.
      owner.push_back(i);
    }
  }
  if (hay.size() < pattern.size()) return hits;

  // fail[i] is the length of the longest proper prefix of the pattern that also ends at i; "abab"
  // gives 0, 0, 1, 2. The scan uses it to avoid rereading hay.
  std::vector<std::size_t> fail(pattern.size(), 0);
  for (std::size_t i = 1, k = 0; i < pattern.size(); ++i) {
    while (k > 0 && pattern[i] != pattern[k]) k = fail[k - 1];
    if (pattern[i] == pattern[k]) ++k;
    fail[i] = k;
  }
  std::size_t k = 0;
  for (std::size_t pos = 0; pos < hay.size(); ++pos) {
    while (k > 0 && hay[pos] != pattern[k]) k = fail[k - 1];
    if (hay[pos] == pattern[k]) ++k;
    if (k < pattern.size()) continue;
    const std::size_t e = pos, s = pos + 1 - pattern.size();
    if (whole_words && ((s > 0 && unicode::is_alphanumeric(hay[s - 1])) ||
                        (e + 1 < hay.size() && unicode::is_alphanumeric(hay[e + 1])))) {
      // A match rejected at a word boundary falls back instead of restarting, so an overlapping
      // candidate is still found. It also brings k below the pattern length before the next
      // comparison.
      k = fail[k - 1];
      continue;
    }
    hits.emplace_back(owner[s], owner[e] + 1);
    // Restarting from zero keeps hits from sharing characters: "aa" in "aaaa" gives two hits, not
    // three.
    k = 0;
    if (hits.size() >= limit) break;
  }
  return hits;
}

// Keeps case and runs of white space inside glyph text, unlike the search above. Separators added
// between glyphs are owned by kNoGlyph, which lets PatternText::glyphs pass over them.
PatternText PageText::pattern_text() const {
  PatternText out;
  for (std::size_t i = 0; i < glyphs.size(); ++i) {
    const bool new_line = i > 0 && i < lines.size() && lines[i] != lines[i - 1];
    const bool space = i < spaces.size() && spaces[i];
    if (i > 0 && (space || new_line) && !out.chars.empty() && out.chars.back() != U' ') {
      out.chars.push_back(U' ');
      out.owner.push_back(PatternText::kNoGlyph);
    }
    for (char32_t c : quarn_platform::utf8::decode_lossy(glyphs[i].text)) {
      out.chars.push_back(unicode::is_white_space(c) ? U' ' : c);
      out.owner.push_back(i);
    }
  }
  return out;
}

// Maps a character range back to glyphs. Owners rise with position, so the first and last real
// ones bound the hit; an empty range or one of added separators gives nothing.
std::optional<Hit> PatternText::glyphs(std::size_t start, std::size_t end) const {
  std::optional<std::size_t> first, last;
  for (std::size_t i = start; i < end && i < owner.size(); ++i) {
    if (owner[i] == kNoGlyph) continue;
    if (!first) first = owner[i];
    last = owner[i];
  }
  if (!first) return std::nullopt;
  return Hit{*first, *last + 1};
}

}  // namespace quarn_render::text
