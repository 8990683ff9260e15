/*
 * Puts the glyphs of one line segment into reading order and decides where word spaces go.
 * order_seg drives the work: it clears the shared Scratch, lets place_glyphs arrange the segment's
 * glyphs by position, derives a gap threshold from the segment's own spacing and flags the spaces.
 * If a glyph holds right-to-left text, logical_order then turns the visual order into the logical
 * one. The glyphs themselves stay where they are; only indexes into kept are ordered. Seg::merge
 * joins segments by collecting their index ranges, which place_glyphs later weaves together.
 */
#include "quarn_render/text/order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <string_view>

#include "text/float.hpp"
#include "text/unicode.hpp"

namespace quarn_render::text::order {

namespace {

// The floor of 0.1 keeps flat or inverted boxes from turning the limits scaled by height into zero
// or negative values.
float height(const Rect& r) { return fp::max(r[3] - r[1], 0.1f); }
float width(const Rect& r) { return r[2] - r[0]; }

// Equal left edges fall back to the index, so no two glyphs compare equal and the unstable
// std::sort still gives one fixed result.
bool less_x0(const std::vector<Glyph>& g, std::size_t a, std::size_t b) {
  const auto ka = fp::total_key(g[a].rect[0]), kb = fp::total_key(g[b].rect[0]);
  return ka != kb ? ka < kb : a < b;
}

// Finds the root of a union-find set, pointing nodes at their grandparents on the way so that
// later lookups are shorter.
std::size_t find(std::vector<std::size_t>& parents, std::size_t i) {
  while (parents[i] != i) {
    parents[i] = parents[parents[i]];
    i = parents[i];
  }
  return i;
}

bool wide_east_asian(char32_t c) {
  return (c >= 0x1100 && c <= 0x11FF) || (c >= 0x2E80 && c <= 0x9FFF) || (c >= 0xAC00 && c <= 0xD7AF) ||
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x3134F);
}

bool unspaced_script(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0900 && c <= 0x0DFF) || (c >= 0x0E00 && c <= 0x0EFF) ||
         (c >= 0x1000 && c <= 0x109F) || (c >= 0x1780 && c <= 0x17FF);
}

using unicode::any_char;

// What the word-space rule asks of a glyph's text, read in one pass.
enum Kind : std::uint8_t { kBlank = 1, kWide = 2, kUnspaced = 4, kRtl = 8 };

// kBlank starts set and falls at the first character that is not white space, so empty text counts
// as blank. The other bits add up over the whole text.
std::uint8_t kind_of(std::string_view text) {
  std::uint8_t kind = kBlank;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ++pos;
      if (!(byte == ' ' || (byte >= '\t' && byte <= '\r'))) kind &= ~kBlank;
      continue;
    }
    const char32_t c = quarn_platform::utf8::next_lossy(text, pos);
    if (!unicode::is_white_space(c)) kind &= ~kBlank;
    if (wide_east_asian(c)) kind |= kWide;
    if (unspaced_script(c)) kind |= kUnspaced;
    if (unicode::is_rtl(c)) kind |= kRtl;
  }
  return kind;
}

// True for text such as a dot or a dash, with neither letters, digits nor white space; empty text
// passes too.
bool leader_text(std::string_view text) {
  return !any_char(text, [](char32_t c) { return unicode::is_alphanumeric(c) || unicode::is_white_space(c); });
}

enum class Cls { N, R, EN, L };

// The order of the loops sets the priority: a right-to-left letter beats a digit, and a digit
// beats other letters, so "a1" is EN. Digits are kept out of the first loop so that those of
// right-to-left scripts still count as numbers.
Cls classify(std::string_view text) {
  if (text.empty()) return Cls::N;
  const auto chars = unicode::decode(text);
  auto digit = [](char32_t c) { return (c >= U'0' && c <= U'9') || unicode::is_numeric(c); };
  for (char32_t c : chars)
    if (unicode::is_rtl(c) && !digit(c)) return Cls::R;
  for (char32_t c : chars)
    if (digit(c)) return Cls::EN;
  for (char32_t c : chars)
    if ((c < 0x80 && std::isalpha(static_cast<int>(c))) || unicode::is_alphabetic(c)) return Cls::L;
  return Cls::N;
}

bool number_separator(std::string_view t) {
  return t == "+" || t == "," || t == "-" || t == "." || t == "/" || t == ":" || t == "\u066B" ||
         t == "\u066C";
}

bool number_terminator(std::string_view t) {
  if (t.empty()) return false;
  for (char32_t c : unicode::decode(t)) {
    const bool ok = c == U'#' || c == U'$' || c == U'%' || (c >= 0xA2 && c <= 0xA5) || c == 0xB0 ||
                    c == 0x66A || c == 0x2030 || (c >= 0x20A0 && c <= 0x20CF);
    if (!ok) return false;
  }
  return true;
}

// Takes glyphs in visual order, left to right, and rewrites both arrays in logical order,
// following a reduced form of the Unicode bidirectional algorithm. Spaces become items of their
// own, so they get a direction and move with the text around them.
void logical_order(const std::vector<Glyph>& kept, std::vector<std::size_t>& sequence,
                   std::vector<bool>& spaces) {
  struct Item {
    bool space;
    std::size_t glyph;
    Cls cls;
  };
  std::vector<Item> items;
  items.reserve(sequence.size() * 2);
  for (std::size_t k = 0; k < sequence.size(); ++k) {
    if (k > 0 && spaces[k]) items.push_back({true, 0, Cls::N});
    items.push_back({false, sequence[k], classify(kept[sequence[k]].text)});
  }
  std::size_t r = 0, l = 0;
  for (const auto& it : items) {
    if (it.cls == Cls::R) ++r;
    if (it.cls == Cls::L) ++l;
  }
  // The majority of strong items sets the line's direction. Numbers do not vote, and a tie, such
  // as a line of digits alone, gives L.
  const Cls line = r > l ? Cls::R : Cls::L;
  auto text = [&](const Item& it) -> std::string_view { return it.space ? " " : std::string_view(kept[it.glyph].text); };
  const std::size_t n = items.size();
  // A single separator between two numbers joins them, so "1", "," and "2" move as one number. It
  // must run before the neutrals are resolved, which would otherwise give the comma a direction of
  // its own.
  for (std::size_t i = 1; i + 1 < n; ++i)
    if (items[i].cls == Cls::N && items[i - 1].cls == Cls::EN && items[i + 1].cls == Cls::EN &&
        number_separator(text(items[i])))
      items[i].cls = Cls::EN;
  // Going forward, a terminator just joined to a number can pull in the next one, as in "5%%". The
  // backward loop below does the same for signs in front, as in "$5".
  for (std::size_t i = 1; i < n; ++i)
    if (items[i].cls == Cls::N && items[i - 1].cls == Cls::EN && number_terminator(text(items[i])))
      items[i].cls = Cls::EN;
  for (std::size_t i = n; i-- > 1;)
    if (items[i - 1].cls == Cls::N && items[i].cls == Cls::EN && number_terminator(text(items[i - 1])))
      items[i - 1].cls = Cls::EN;
  // A number whose nearest strong item to the left is L becomes L. Until a strong item is met, the
  // line's own direction stands in.
  Cls strong = line;
  for (auto& it : items) {
    if (it.cls == Cls::R || it.cls == Cls::L) strong = it.cls;
    else if (it.cls == Cls::EN && strong == Cls::L) it.cls = Cls::L;
  }
  for (std::size_t i = 0; i < n;) {
    if (items[i].cls != Cls::N) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < n && items[j].cls == Cls::N) ++j;
    const Cls before = i > 0 ? items[i - 1].cls : line;
    const Cls after = j < n ? items[j].cls : line;
    // A neutral run takes the direction both sides agree on, otherwise the line's. EN counts as a
    // class of its own here, so a space between R and EN follows the line.
    const Cls resolved = before == after ? before : line;
    for (std::size_t k = i; k < j; ++k) items[k].cls = resolved;
    i = j;
  }
  std::vector<int> levels(n);
  int top = 0;
  for (std::size_t i = 0; i < n; ++i) {
    switch (items[i].cls) {
      case Cls::R: levels[i] = 1; break;
      case Cls::EN: levels[i] = 2; break;
      case Cls::L: levels[i] = line == Cls::L ? 0 : 2; break;
      case Cls::N: levels[i] = line == Cls::L ? 0 : 1; break;
    }
    top = std::max(top, levels[i]);
  }
  // Reverses each run at or above the level, from the highest level down. On an R line, visual 1 2
  // b a has levels 2 2 1 1: level 2 gives 2 1 b a, then level 1 gives a b 1 2, so the digits keep
  // their order. The levels are reversed along with the items because the next pass reads them by
  // position.
  for (int level = top; level >= 1; --level) {
    for (std::size_t i = 0; i < n;) {
      if (levels[i] < level) {
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < n && levels[j] >= level) ++j;
      std::reverse(items.begin() + static_cast<std::ptrdiff_t>(i), items.begin() + static_cast<std::ptrdiff_t>(j));
      std::reverse(levels.begin() + static_cast<std::ptrdiff_t>(i), levels.begin() + static_cast<std::ptrdiff_t>(j));
      i = j;
    }
  }
  sequence.clear();
  spaces.clear();
  bool prev_space = false;
  for (const auto& it : items) {
    if (it.space) {
      prev_space = true;
      continue;
    }
    // The flag goes to the glyph that now follows the space, which may differ from the one that
    // carried it before. A space at either end of the line is dropped.
    spaces.push_back(!sequence.empty() && prev_space);
    sequence.push_back(it.glyph);
    prev_space = false;
  }
}

}  // namespace

void Scratch::clear() {
  ranges.clear();
  pairs.clear();
  parents.clear();
  // Empties the inner lists but keeps the outer vector and its capacity. place_glyphs appends to
  // these lists, so leftovers would carry ranges of one segment into the next.
  for (auto& m : members) m.clear();
  rows.clear();
  units.clear();
  thin.clear();
  gaps.clear();
  sequence.clear();
  breaks.clear();
  out.clear();
  out_spaces.clear();
  kinds.clear();
}

// Widens the box to cover b, but lets the larger text decide the vertical extent, so that scripts
// and small glyphs do not stretch the line. With size 10, an hb of 12 exceeds 11.5 and b's extent
// replaces the old one; an hb of 8 leaves it, since 10 exceeds 9.2; an hb of 9 joins both unless
// is_script finds a script.
void Seg::extend_box(Rect b, float hb) {
  const float a = size;
  if (hb > 1.15f * a) {
    y0 = b[1];
    y1 = b[3];
  } else if (is_script(box(), a, b, hb)) {
    y0 = b[1];
    y1 = b[3];
  } else if (!(a > 1.15f * hb) && !is_script(b, hb, box(), a)) {
    y0 = fp::min(y0, b[1]);
    y1 = fp::max(y1, b[3]);
  }
  x0 = fp::min(x0, b[0]);
  x1 = fp::max(x1, b[2]);
  size = fp::max(a, hb);
}

// The segment's own start and end stay its first range; the other's ranges are appended flat,
// without nesting. extra is allocated at the first merge, so a segment that never merged does
// without it.
void Seg::merge(Seg other) {
  extend_box(other.box(), other.size);
  if (!extra) extra = std::make_unique<SegExtra>();
  extra->ranges.emplace_back(other.start, other.end);
  if (other.extra)
    for (const auto& r : other.extra->ranges) extra->ranges.push_back(r);
}

void place_glyphs(const std::vector<Glyph>& kept, const Seg& seg, Scratch& s) {
  s.ranges.emplace_back(seg.start, seg.end);
  if (seg.extra)
    for (const auto& r : seg.extra->ranges) s.ranges.push_back(r);
  // Only the end is clamped. A start past the end then makes an empty range, which the loops below
  // skip.
  for (auto& r : s.ranges) r.second = std::min(r.second, kept.size());

  // At most a twentieth as wide as high, for example 0.5 at height 10. Ranges made up only of such
  // glyphs are held back and slotted in by position at the end, so they take no part in the
  // overlap test.
  auto thin = [&](std::size_t i) { return width(kept[i].rect) <= 0.05f * height(kept[i].rect); };
  std::vector<std::size_t> visible;  // range numbers
  for (std::size_t r = 0; r < s.ranges.size(); ++r) {
    bool any = false;
    for (std::size_t i = s.ranges[r].first; i < s.ranges[r].second; ++i) any = any || !thin(i);
    if (any) visible.push_back(r);
    else
      for (std::size_t i = s.ranges[r].first; i < s.ranges[r].second; ++i) s.thin.push_back(i);
  }
  auto by_x0 = [&](std::size_t a, std::size_t b) { return less_x0(kept, a, b); };

  if (visible.size() <= 1) {
    if (!visible.empty())
      for (std::size_t i = s.ranges[visible[0]].first; i < s.ranges[visible[0]].second; ++i) s.sequence.push_back(i);
    std::sort(s.sequence.begin(), s.sequence.end(), by_x0);
  } else {
    for (std::size_t v = 0; v < visible.size(); ++v)
      for (std::size_t i = s.ranges[visible[v]].first; i < s.ranges[visible[v]].second; ++i)
        s.pairs.emplace_back(i, v);
    std::sort(s.pairs.begin(), s.pairs.end(), [&](const auto& a, const auto& b) { return by_x0(a.first, b.first); });
    s.parents.resize(visible.size());
    std::iota(s.parents.begin(), s.parents.end(), 0);
    bool joined = false;
    // Caps the pair comparisons, which could grow with the square of the glyph count when many
    // boxes overlap. If the cap is hit, all visible ranges are treated as one group.
    std::size_t budget = 16 * s.pairs.size();
    bool exhausted = false;
    for (std::size_t p = 0; p < s.pairs.size() && !exhausted; ++p) {
      const auto& a = kept[s.pairs[p].first].rect;
      for (std::size_t q = p + 1; q < s.pairs.size(); ++q) {
        const auto& b = kept[s.pairs[q].first].rect;
        // The pairs are sorted by left edge, so once one starts at or beyond the right edge of a,
        // the later ones cannot overlap it either.
        if (!(b[0] < a[2])) break;
        if (budget == 0) {
          exhausted = true;
          break;
        }
        --budget;
        const auto ga = find(s.parents, s.pairs[p].second), gb = find(s.parents, s.pairs[q].second);
        if (ga == gb) continue;
        const float ha = height(a), hb = height(b);
        if (is_script(a, ha, b, hb) || is_script(b, hb, a, ha)) continue;
        // Ranges that overlap sideways by more than a quarter of the smaller height cannot be
        // woven glyph by glyph without mixing their letters, so they join one group. Heights 10
        // and 8 need an overlap above 2. Scripts were passed over above and may still interleave
        // with their base.
        if (fp::min(a[2], b[2]) - b[0] > 0.25f * fp::min(ha, hb)) {
          s.parents[gb] = ga;
          joined = true;
        }
      }
    }
    if (exhausted) {
      for (auto& p : s.parents) p = 0;
      joined = true;
    }
    if (!joined) {
      for (const auto& p : s.pairs) s.sequence.push_back(p.first);
    } else {
      if (s.members.size() < visible.size()) s.members.resize(visible.size());
      for (std::size_t v = 0; v < visible.size(); ++v) s.members[find(s.parents, v)].push_back(v);
      std::vector<std::size_t> flat;  // glyphs of all units, unit spans index into it
      for (std::size_t g = 0; g < visible.size(); ++g) {
        const auto& group = s.members[g];
        if (group.empty()) continue;
        // A range that overlaps no other gives one unit per glyph, so its glyphs can fall between
        // those of other groups. A larger group becomes a single unit, read row after row.
        if (group.size() == 1) {
          const auto& r = s.ranges[visible[group[0]]];
          for (std::size_t i = r.first; i < r.second; ++i) {
            s.units.push_back({flat.size(), flat.size() + 1, i, kept[i].rect[0]});
            flat.push_back(i);
          }
          continue;
        }
        s.rows.clear();
        std::vector<std::size_t> row_glyphs;
        for (std::size_t v : group) {
          const auto& r = s.ranges[visible[v]];
          Row row;
          row.start = row_glyphs.size();
          row.range_start = r.first;
          for (std::size_t i = r.first; i < r.second; ++i) row_glyphs.push_back(i);
          std::sort(row_glyphs.begin() + static_cast<std::ptrdiff_t>(row.start), row_glyphs.end(), by_x0);
          row.end = row_glyphs.size();
          // NaN stands for no extent yet; the loop relies on fp::min and fp::max to yield the
          // glyph's edge in its place.
          row.x0 = std::numeric_limits<float>::quiet_NaN();
          row.x1 = std::numeric_limits<float>::quiet_NaN();
          for (std::size_t k = row.start; k < row.end; ++k) {
            row.x0 = fp::min(row.x0, kept[row_glyphs[k]].rect[0]);
            row.x1 = fp::max(row.x1, kept[row_glyphs[k]].rect[2]);
          }
          row.first = row.end > row.start ? row_glyphs[row.start] : r.first;
          s.rows.push_back(row);
        }
        std::stable_sort(s.rows.begin(), s.rows.end(), [](const Row& a, const Row& b) {
          const auto ka = fp::total_key(a.x0), kb = fp::total_key(b.x0);
          return ka != kb ? ka < kb : a.range_start < b.range_start;
        });
        float reach = -std::numeric_limits<float>::infinity();
        Unit unit{flat.size(), flat.size(), std::numeric_limits<std::size_t>::max(),
                  std::numeric_limits<float>::quiet_NaN()};
        for (const auto& row : s.rows) {
          // A row that starts well to the left of where earlier rows ended is marked as a break,
          // because its negative gap would never earn a space. At size 10 and reach 100, a row at
          // 90 is marked and one at 97 is not. The infinite start value keeps the first row
          // unmarked.
          if (row.x0 < reach - 0.5f * seg.size && row.end > row.start) s.breaks.push_back(row.first);
          reach = fp::max(reach, row.x1);
          for (std::size_t k = row.start; k < row.end; ++k) flat.push_back(row_glyphs[k]);
          unit.key = std::min(unit.key, row.range_start);
          unit.x = fp::min(unit.x, row.x0);
        }
        unit.end = flat.size();
        s.units.push_back(unit);
      }
      std::stable_sort(s.units.begin(), s.units.end(), [](const Unit& a, const Unit& b) {
        const auto ka = fp::total_key(a.x), kb = fp::total_key(b.x);
        return ka != kb ? ka < kb : a.key < b.key;
      });
      for (const auto& u : s.units)
        for (std::size_t k = u.start; k < u.end; ++k) s.sequence.push_back(flat[k]);
    }
  }

  if (!s.thin.empty()) {
    std::stable_sort(s.thin.begin(), s.thin.end(), [&](std::size_t a, std::size_t b) {
      return fp::total_less(kept[a].rect[0], kept[b].rect[0]);
    });
    s.out.clear();
    std::size_t next = 0;
    for (std::size_t t : s.thin) {
      // Each thin glyph goes in front of the first glyph that starts to its right, and after those
      // with an equal left edge. The scan only moves forward, so joined rows keep their order even
      // where their left edges step back.
      while (next < s.sequence.size() && !(kept[s.sequence[next]].rect[0] > kept[t].rect[0]))
        s.out.push_back(s.sequence[next++]);
      s.out.push_back(t);
    }
    while (next < s.sequence.size()) s.out.push_back(s.sequence[next++]);
    s.sequence.swap(s.out);
    s.out.clear();
  }
}

void order_seg(const std::vector<Glyph>& kept, const Seg& seg, Scratch& s, std::vector<std::size_t>& sequence,
               std::vector<bool>& spaces) {
  s.clear();
  place_glyphs(kept, seg, s);
  const auto& seq = s.sequence;
  const std::size_t n = seq.size();
  const float size = seg.size;
  auto gap_at = [&](std::size_t k) { return kept[seq[k]].rect[0] - kept[seq[k - 1]].rect[2]; };

  for (std::size_t k = 1; k < n; ++k) {
    const auto& a = kept[seq[k - 1]].text;
    const auto& b = kept[seq[k]].text;
    if (a == b && leader_text(a)) {
      int before = 0, after = 0;
      for (std::size_t j = k - 1; j > 0 && before < 3 && kept[seq[j - 1]].text == a; --j) ++before;
      for (std::size_t j = k + 1; j < n && after < 3 && kept[seq[j]].text == a; ++j) ++after;
      // Skips gaps within a run of at least five equal signs, the pair itself plus three more, so
      // that dot leaders do not distort the usual letter gap.
      if (before + after >= 3) continue;
    }
    s.gaps.push_back(gap_at(k));
  }
  float p = 0;
  if (!s.gaps.empty()) {
    const auto third = s.gaps.begin() + static_cast<std::ptrdiff_t>(s.gaps.size() / 3);
    std::nth_element(s.gaps.begin(), third, s.gaps.end(), [](float x, float y) { return fp::total_less(x, y); });
    // The gap a third of the way up the sorted list stands for normal letter spacing, since wide
    // word gaps lie above it. Overlapping letters give a negative value, which counts as 0. At
    // size 10 a value of 0.5 sets the threshold to 2.
    p = fp::max(*third, 0.0f);
  }
  const float threshold = p + 0.15f * size;

  sequence.assign(seq.begin(), seq.end());
  spaces.assign(n, false);
  s.kinds.resize(n);
  bool rtl = false;
  for (std::size_t k = 0; k < n; ++k) {
    s.kinds[k] = kind_of(kept[seq[k]].text);
    rtl = rtl || (s.kinds[k] & kRtl);
  }
  for (std::size_t k = 1; k < n; ++k) {
    const std::uint8_t a = s.kinds[k - 1], b = s.kinds[k];
    // A blank glyph already separates its neighbours, so no second space is added.
    if ((a | b) & kBlank) continue;
    const float gap = gap_at(k);
    // Two wide characters need half the size between them, and a neighbour from an unspaced script
    // needs 0.6. These tests come before the break test, so a break does not override them.
    // Written as negations, they also refuse a space when the gap is NaN.
    if ((a & b & kWide) && !(gap >= 0.5f * size)) continue;
    if (((a | b) & kUnspaced) && !(gap >= 0.6f * size)) continue;
    const bool is_break = std::find(s.breaks.begin(), s.breaks.end(), seq[k]) != s.breaks.end();
    if (!(gap > threshold) && !is_break) continue;
    spaces[k] = true;
  }

  // This must come last: the gaps are measured between visual neighbours, and s.kinds and
  // s.sequence no longer match the output once it is reordered.
  if (rtl) logical_order(kept, sequence, spaces);
}

}  // namespace quarn_render::text::order
