/*
 * Puts the glyphs of one flow into reading order. Overprinted glyphs are dropped, the rest are cut
 * into runs in content order, repeated runs are dropped, and runs of one line are joined into
 * segs. Segs are stacked into blocks, the blocks are ordered, and each seg's glyphs are then
 * emitted with a line number and space flags. The stages pass indexes rather than glyphs, so each
 * result has to be mapped back to the list it was made from. Slanted or curved text is first given
 * boxes in a straight frame and then takes the same path.
 */
#include "quarn_render/text/layout.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "quarn_render/text/order.hpp"
#include "text/float.hpp"

namespace quarn_render::text::layout {

namespace {

using order::Glyph;
using order::Seg;

// The floor of 0.1 keeps heights usable as divisors, for flat, inverted and NaN boxes alike.
float h_of(const Rect& r) { return fp::max(r[3] - r[1], 0.1f); }
float w_of(const Rect& r) { return r[2] - r[0]; }
float cy_of(const Rect& r) { return (r[1] + r[3]) / 2; }
float seg_w(const Seg& s) { return s.x1 - s.x0; }
float seg_cy(const Seg& s) { return (s.y0 + s.y1) / 2; }

// The places are compared before the texts: most glyphs differ in place.
bool near_same(const Glyph& a, const Glyph& b, float tol) {
  return std::fabs(a.rect[0] - b.rect[0]) < tol && std::fabs(a.rect[1] - b.rect[1]) < tol && a.text == b.text;
}

// Glyphs drawn again at nearly the same place (fake bold, shadows).
std::vector<std::size_t> drop_overprints(const std::vector<Glyph>& g) {
  std::vector<bool> kept(g.size(), true);
  for (std::size_t i = 1; i < g.size(); ++i) {
    const float ty = 0.2f * h_of(g[i].rect);
    const float w = w_of(g[i].rect);
    // Narrow glyphs get a tighter limit sideways. Two letters l, 12 high, 2 wide and 2 apart,
    // would fall within the 2.4 taken from the height, and the second would be lost; half the
    // width gives 1, and both stay.
    const float tx = (w > 0 && w / 2 <= ty) ? w / 2 : ty;
    // Only the four places just before i are looked at, kept or not, so a
    // long stack of copies of one glyph costs the same as any other run.
    const std::size_t first = i >= 4 ? i - 4 : 0;
    for (std::size_t j = i; j-- > first;) {
      if (!kept[j]) continue;
      if (std::fabs(g[j].rect[0] - g[i].rect[0]) < tx && std::fabs(g[j].rect[1] - g[i].rect[1]) < ty &&
          g[j].text == g[i].text) {
        kept[i] = false;
        break;
      }
    }
  }
  std::vector<std::size_t> out;
  out.reserve(g.size());
  for (std::size_t i = 0; i < g.size(); ++i)
    if (kept[i]) out.push_back(i);
  return out;
}

// A seg starts as the range [pos, pos + 1) of the kept glyphs, with the glyph's height as its
// size.
Seg new_seg(std::size_t pos, const Rect& r) {
  Seg s;
  s.start = pos;
  s.end = pos + 1;
  s.x0 = r[0];
  s.y0 = r[1];
  s.x1 = r[2];
  s.y1 = r[3];
  s.size = h_of(r);
  return s;
}

// Line runs.
std::vector<Seg> build_segs(const std::vector<Glyph>& k) {
  std::vector<Seg> segs;
  float spread = 0;
  for (std::size_t pos = 0; pos < k.size(); ++pos) {
    const Rect& g = k[pos].rect;
    if (segs.empty()) {
      segs.push_back(new_seg(pos, g));
      spread = 0;
      continue;
    }
    Seg& seg = segs.back();
    const Rect& prev = k[seg.end - 1].rect;
    const float hg = h_of(g), hp = h_of(prev), s = seg.size;
    const float m = fp::min(s, hg);
    const float gap = g[0] - prev[2];
    const float hmin = fp::min(hg, hp);
    // Glyphs close together are measured by the taller one, which lets a small raised glyph join.
    // For heights 12 and 6 with a gap of 2, the centres may differ by less than 6; with a gap of
    // 8, by less than 3.
    const float T = std::fabs(gap) < hmin ? fp::max(hg, hp) : hmin;
    // Three ways to belong to the run: level with the previous glyph, near the run's own centre
    // line at a similar size, or sitting as a script on the run (or the run on it).
    const bool a = gap < 3 * hmin && std::fabs(cy_of(g) - cy_of(prev)) < 0.5f * T;
    const bool b = !a && m * 0.3f > std::fabs(cy_of(g) - seg_cy(seg)) && std::fabs(s / hg - 1) < 0.35f && gap < 3 * m;
    const bool c = gap < 1.2f * s && (order::is_script(g, hg, seg.box(), s) || order::is_script(seg.box(), s, g, hg));
    bool join = a || b || c;
    // The gap tests have no lower limit, so a jump back to the left would pass them. At size 12, a
    // glyph 24 or more left of the previous one starts a new run.
    if (join && g[0] <= prev[0] - 2 * m) join = false;
    if (join) {
      const std::size_t f = seg.start;
      const auto& fg = k[f];
      const float tol = 0.2f * hg;
      // The line seems to be drawn a second time when three glyphs in a row match the run's first
      // three in text and place. Cutting here gives the copy a run of its own, which
      // drop_duplicate_runs can then compare. The spread test demands that the run has first moved
      // on by more than its first glyph's height.
      if (near_same(fg, k[pos], tol) && spread > fp::max(fg.rect[3] - fg.rect[1], 0.1f) && pos + 2 < k.size() &&
          f + 2 < k.size() && near_same(k[f + 1], k[pos + 1], 0.2f * h_of(k[pos + 1].rect)) &&
          near_same(k[f + 2], k[pos + 2], 0.2f * h_of(k[pos + 2].rect)))
        join = false;
    }
    if (!join) {
      segs.push_back(new_seg(pos, g));
      spread = 0;
      continue;
    }
    seg.end = pos + 1;
    seg.extend_box(g, hg);
    // Spread is the farthest any glyph has reached sideways from the left edge of the run's first
    // glyph.
    const float fx = k[seg.start].rect[0];
    spread = fp::max(spread, fp::max(std::fabs(g[0] - fx), std::fabs(g[2] - fx)));
  }
  return segs;
}

// Runs that repeat an earlier run glyph for glyph.
std::vector<Seg> drop_duplicate_runs(const std::vector<Glyph>& k, std::vector<Seg> segs) {
  struct Key {
    std::uint64_t hash;
    std::int32_t cx, cy;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const {
      // The casts through uint32 stop a negative cy from spreading its sign bits over cx.
      return std::hash<std::uint64_t>()(key.hash ^ (static_cast<std::uint64_t>(static_cast<std::uint32_t>(key.cx)) << 32 |
                                                    static_cast<std::uint32_t>(key.cy)) * 0x9E3779B97F4A7C15ull);
    }
  };
  // Cells can already sit at the int32 limits after saturate, so the sum is made in 64 bits and
  // clamped instead of overflowing.
  auto sat_add = [](std::int32_t a, int d) {
    const std::int64_t v = static_cast<std::int64_t>(a) + d;
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
  };
  std::unordered_map<Key, std::size_t, KeyHash> last;
  std::unordered_set<std::uint64_t> texts;  // the text hashes in `last`: most runs' text is new
  std::vector<std::size_t> chain;  // per kept seg: previous kept seg under the same key, or npos
  constexpr std::size_t npos = std::numeric_limits<std::size_t>::max();
  std::vector<Seg> out;
  for (auto& seg : segs) {
    const std::size_t n = seg.end - seg.start;
    // A single glyph is never treated as a repeat. It still gets a chain entry, since chain and
    // out share their indexes.
    if (n < 2) {
      out.push_back(std::move(seg));
      chain.push_back(npos);
      continue;
    }
    std::uint64_t hash = 0xcbf29ce484222325ull;
    auto feed = [&](unsigned char byte) {
      hash ^= byte;
      hash *= 0x100000001b3ull;
    };
    for (std::size_t i = seg.start; i < seg.end; ++i) {
      const std::uint64_t len = k[i].text.size();
      // Each length goes in before its text, so that glyphs "ab", "c" and "a", "bc" do not feed
      // the same bytes.
      for (int b = 0; b < 8; ++b) feed(static_cast<unsigned char>(len >> (8 * b)));
      for (char c : k[i].text) feed(static_cast<unsigned char>(c));
    }
    // Copies a little apart can land in neighbouring cells, which is why the search covers three
    // by three. At size 10 a cell is 2 wide: x 3.9 is in cell 1 and x 4.1 in cell 2.
    const float cell = 0.2f * seg.size;
    const auto cx = fp::saturate<std::int32_t>(std::floor(k[seg.start].rect[0] / cell));
    const auto cy = fp::saturate<std::int32_t>(std::floor(k[seg.start].rect[1] / cell));
    int compared = 0;
    bool duplicate = false;
    for (int dx = -1; dx <= 1 && !duplicate && compared < 32 && texts.contains(hash); ++dx) {
      for (int dy = -1; dy <= 1 && !duplicate && compared < 32; ++dy) {
        auto it = last.find({hash, sat_add(cx, dx), sat_add(cy, dy)});
        if (it == last.end()) continue;
        // The chain leads from the newest kept run of this key to older ones. After 32 comparisons
        // over all cells the search gives up and the run is kept, which bounds the cost on pages
        // full of equal text.
        for (std::size_t c = it->second; c != npos && compared < 32; c = chain[c]) {
          ++compared;
          const Seg& cand = out[c];
          if (cand.end - cand.start != n) continue;
          bool same = true;
          for (std::size_t j = 0; j < n && same; ++j) {
            const auto& cur = k[seg.start + j];
            same = near_same(k[cand.start + j], cur, 0.2f * h_of(cur.rect));
          }
          if (same) {
            duplicate = true;
            break;
          }
        }
      }
    }
    if (duplicate) continue;
    const Key key{hash, cx, cy};
    auto it = last.find(key);
    // The old head is linked before it is overwritten, and both use the index the run gets from
    // the push below.
    chain.push_back(it == last.end() ? npos : it->second);
    last[key] = out.size();
    texts.insert(hash);
    out.push_back(std::move(seg));
  }
  return out;
}

// The segs whose centre lies near a height, for the pair searches below: no
// pair joins whose centres are `reach` times the largest seg size or more
// apart (a centre or size that is not a number joins nothing), so a search
// looks only at the segs of that band around its seg, in index order. The
// band is drawn twice as wide in double precision, so that no seg the float
// comparison would take is left out; the comparison itself decides.
class Band {
 public:
  Band(const std::vector<Seg>& segs, float reach) : reach_(reach) { build(segs); }

  // Has to be called again after any change to segs, as the band stores their centres and indexes.
  void build(const std::vector<Seg>& segs) {
    count_ = segs.size();
    float largest = 0;
    all_ = false;
    for (const auto& seg : segs) {
      if (std::isnan(seg.size)) continue;
      // With an infinite size no width bounds the search, so around returns all segs.
      if (!std::isfinite(seg.size)) all_ = true;
      largest = fp::max(largest, seg.size);
    }
    // With sizes 10 and 12 and a reach of 0.3 the band extends 7.2 to each side, while a pair
    // needs centres closer than 3.6.
    width_ = 2.0 * static_cast<double>(reach_ * largest);
    by_centre_.clear();
    if (all_) return;
    for (std::size_t i = 0; i < segs.size(); ++i) {
      const float cy = seg_cy(segs[i]);
      if (std::isfinite(cy)) by_centre_.emplace_back(cy, i);
    }
    std::sort(by_centre_.begin(), by_centre_.end());
  }

  // The segs that may pair with one centred at `cy`, ascending.
  void around(float cy, std::vector<std::size_t>& out) const {
    out.clear();
    if (all_) {
      for (std::size_t i = 0; i < count_; ++i) out.push_back(i);
      return;
    }
    if (!std::isfinite(cy)) return;
    const double lo = cy - width_, hi = cy + width_;
    auto it = std::lower_bound(by_centre_.begin(), by_centre_.end(), lo,
                               [](const std::pair<float, std::size_t>& e, double v) { return e.first < v; });
    for (; it != by_centre_.end() && it->first <= hi; ++it) out.push_back(it->second);
    // Back from height order to index order, which callers need: they stop early or let the lowest
    // index win.
    std::sort(out.begin(), out.end());
  }

 private:
  float reach_;
  std::size_t count_ = 0;
  bool all_ = false;
  double width_ = 0;
  std::vector<std::pair<float, std::size_t>> by_centre_;
};

// Pieces of one line, near in height, size and gap: the first joinable pair
// (a, b) in the order of a, then b, joins b into a, until no pair is left.
// Joining changes only seg a, so after it the rows before a hold no
// joinable pair but one with a: only those pairs are looked at again, not
// every row from the start.
void join_line_pieces(std::vector<Seg>& segs) {
  // The size test depends on the order: 10 against 15 gives 0.33 and passes, 15 against 10 gives
  // 0.5 and fails. The row search therefore tries partners on both sides of x.
  auto joinable = [](const Seg& A, const Seg& B) {
    const float mn = fp::min(A.size, B.size);
    return mn * 0.3f > std::fabs(seg_cy(A) - seg_cy(B)) && std::fabs(A.size / B.size - 1) < 0.35f &&
           fp::max(B.x0 - A.x1, A.x0 - B.x1) < 1.2f * mn;
  };
  constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
  std::size_t grown = none;  // the seg last joined into
  std::size_t from = 0;      // first row not known to hold no joinable pair
  Band band(segs, 0.3f);
  std::vector<std::size_t> near;
  for (;;) {
    std::size_t a = none, b = none;
    // A pair between an earlier row and the grown seg comes first in the order, so it is looked
    // for before the rows from `from` on.
    if (grown != none) {
      band.around(seg_cy(segs[grown]), near);
      for (std::size_t x : near) {
        if (x >= grown) break;
        if (joinable(segs[x], segs[grown])) {
          a = x;
          b = grown;
          break;
        }
      }
    }
    for (std::size_t x = from; x < segs.size() && a == none; ++x) {
      band.around(seg_cy(segs[x]), near);
      for (std::size_t y : near) {
        if (x != y && joinable(segs[x], segs[y])) {
          a = x;
          b = y;
          break;
        }
      }
    }
    if (a == none) return;
    Seg taken = std::move(segs[b]);
    segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(b));
    // Erasing b moves a down by one when b stood before it: a = 5 and b = 2 leave the grown seg at
    // 4.
    grown = b < a ? a - 1 : a;
    segs[grown].merge(std::move(taken));
    from = grown;
    band.build(segs);
  }
}

// Pieces of one line are joined, then raised or lowered pieces join the
// line they sit on.
void merge_segs(std::vector<Seg>& segs) {
  for (;;) {
    join_line_pieces(segs);
    // Raised or lowered pieces (superscripts, subscripts) join their line.
    bool merged = false;
    Band band(segs, 0.7f);
    std::vector<std::size_t> near;
    for (std::size_t d = 0; d < segs.size();) {
      const Seg& D = segs[d];
      // For a line of size 10, the piece must be narrower than both the line and 30, less than 12
      // away sideways, and between 4.5 and 10 in size; order::is_script_position then judges its
      // height on the line.
      auto fits = [&](const Seg& E) {
        return seg_w(E) > seg_w(D) && fp::max(E.x0 - D.x1, D.x0 - E.x1) < 1.2f * E.size && seg_w(D) < 3 * E.size &&
               D.size >= 0.45f * E.size && D.size <= E.size &&
               order::is_script_position(D.box(), D.size, E.box(), E.size);
      };
      std::size_t chosen = segs.size();
      float best = 0;
      band.around(seg_cy(D), near);
      for (std::size_t e : near) {
        if (e == d || !fits(segs[e])) continue;
        const float dist = std::fabs(seg_cy(segs[e]) - seg_cy(D));
        // The line with the nearest centre wins; on a tie the lower index stays, as near is
        // ascending.
        if (chosen == segs.size() || dist < best) {
          chosen = e;
          best = dist;
        }
      }
      if (chosen == segs.size()) {
        ++d;
        continue;
      }
      Seg taken = std::move(segs[d]);
      segs.erase(segs.begin() + static_cast<std::ptrdiff_t>(d));
      // The target's index shifts if it stood after d. d itself is not advanced, because the next
      // seg has moved into its place.
      segs[chosen > d ? chosen - 1 : chosen].merge(std::move(taken));
      merged = true;
      band.build(segs);
    }
    if (!merged) break;
  }
}

// Holds indexes into the segs from top to bottom, and the box around them.
struct Block {
  std::vector<std::size_t> segs;
  float x0, y0, x1, y1;
};

// Negative when the intervals are apart: 0 to 10 and 14 to 20 give -4.
float overlap(float a0, float a1, float b0, float b1) { return fp::min(a1, b1) - fp::max(a0, b0); }

// Takes segs from top to bottom and adds each to the first block whose last line it can follow, or
// opens a new block. Equal tops keep their earlier order.
std::vector<Block> build_blocks(const std::vector<Seg>& segs) {
  std::vector<std::size_t> idx(segs.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  std::stable_sort(idx.begin(), idx.end(),
                   [&](std::size_t a, std::size_t b) { return fp::total_less(segs[a].y0, segs[b].y0); });
  std::vector<Block> blocks;
  for (std::size_t i : idx) {
    const Seg& s = segs[i];
    bool joined = false;
    for (auto& blk : blocks) {
      const Seg& L = segs[blk.segs.back()];
      const float v = s.y0 - L.y1;
      const float ov = overlap(s.x0, s.x1, blk.x0, blk.x1);
      // At size 10, with the last line ending at 100, the next must start between 95 and 111. The
      // line above may be up to 1.6 times the size: 15 over 10 stays together, 20 over 10 splits.
      if (v > -0.5f * L.size && v < 1.1f * fp::max(s.size, L.size) &&
          ov > 0.3f * fp::max(fp::min(seg_w(s), blk.x1 - blk.x0), 1.0f) && std::fabs(L.size / s.size - 1) < 0.6f) {
        blk.segs.push_back(i);
        blk.x0 = fp::min(blk.x0, s.x0);
        blk.y0 = fp::min(blk.y0, s.y0);
        blk.x1 = fp::max(blk.x1, s.x1);
        blk.y1 = fp::max(blk.y1, s.y1);
        joined = true;
        break;
      }
    }
    if (!joined) blocks.push_back({{i}, s.x0, s.y0, s.x1, s.y1});
  }
  return blocks;
}

// Places one block per round. It goes on down the column of the last placed block while nothing
// else should be read first, and otherwise starts again from the top of what remains. pick, cand,
// top and left are positions in remaining, not block numbers.
std::vector<std::size_t> order_blocks(const std::vector<Block>& blocks, const std::vector<Seg>& segs) {
  std::vector<std::size_t> remaining(blocks.size());
  for (std::size_t i = 0; i < remaining.size(); ++i) remaining[i] = i;
  std::vector<std::size_t> placed;
  auto width = [&](const Block& b) { return b.x1 - b.x0; };
  auto height = [&](const Block& b) { return b.y1 - b.y0; };
  auto first_seg_h = [&](const Block& b) { return segs[b.segs.front()].y1 - segs[b.segs.front()].y0; };
  while (!remaining.empty()) {
    std::size_t pick = remaining.size();
    if (!placed.empty()) {
      const Block& L = blocks[placed.back()];
      const Seg& last = segs[L.segs.back()];
      const float hL = fp::max(last.y1 - last.y0, 0.1f);
      std::size_t cand = remaining.size();
      for (std::size_t r = 0; r < remaining.size(); ++r) {
        const Block& C = blocks[remaining[r]];
        // The candidate is the highest block below the last one that shares enough of its width;
        // half a line of vertical overlap is tolerated.
        if (C.y0 >= L.y1 - hL / 2 &&
            overlap(L.x0, L.x1, C.x0, C.x1) > 0.3f * fp::max(fp::min(width(L), width(C)), 1.0f) &&
            (cand == remaining.size() || C.y0 < blocks[remaining[cand]].y0))
          cand = r;
      }
      if (cand != remaining.size()) {
        const Block& C = blocks[remaining[cand]];
        // The candidate is refused if it is too far down, or if another unplaced block starts
        // above it in its column, stands beside it on the left, or has a first line level with its
        // own. The last case covers columns that start side by side, where the choice falls to the
        // search below.
        bool ok = C.y0 - L.y1 < 2.5f * hL;
        const Seg& cf = segs[C.segs.front()];
        for (std::size_t r = 0; r < remaining.size() && ok; ++r) {
          if (r == cand) continue;
          const Block& X = blocks[remaining[r]];
          const Seg& xf = segs[X.segs.front()];
          if (X.y0 < C.y0 && overlap(X.x0, X.x1, C.x0, C.x1) > 0) ok = false;
          else if (X.x1 <= C.x0 + 1 && overlap(X.y0, X.y1, C.y0, C.y1) > 0.5f * fp::min(height(X), height(C))) ok = false;
          else if (overlap(xf.y0, xf.y1, cf.y0, cf.y1) > 0.3f * fp::max(first_seg_h(X), first_seg_h(C))) ok = false;
        }
        if (ok) pick = cand;
      }
    }
    if (pick == remaining.size()) {
      std::size_t top = 0;
      for (std::size_t r = 1; r < remaining.size(); ++r)
        if (fp::total_less(blocks[remaining[r]].y0, blocks[remaining[top]].y0)) top = r;
      const Block& T = blocks[remaining[top]];
      // The topmost block gives way to the leftmost one standing beside it. If a right column
      // starts at 100 and an equally tall left one at 102, the left one is read first.
      std::size_t left = remaining.size();
      for (std::size_t r = 0; r < remaining.size(); ++r) {
        if (r == top) continue;
        const Block& X = blocks[remaining[r]];
        if (X.x1 <= T.x0 + 1 && overlap(X.y0, X.y1, T.y0, T.y1) > 0.5f * fp::min(height(X), height(T)) &&
            (left == remaining.size() || fp::total_less(X.x0, blocks[remaining[left]].x0)))
          left = r;
      }
      pick = left != remaining.size() ? left : top;
    }
    placed.push_back(remaining[pick]);
    remaining.erase(remaining.begin() + static_cast<std::ptrdiff_t>(pick));
  }
  return placed;
}

// `input[i].rect` is glyph i's box in the flow frame.
Arranged arrange_glyphs(const std::vector<Glyph>& input) {
  Arranged out;
  if (input.empty()) return out;
  // Overprints go first, since a shadow copy between two letters would otherwise become part of
  // the run.
  const auto kept_index = drop_overprints(input);
  // Most flows have no overprint: the input is then the kept list itself.
  std::vector<Glyph> kept_copy;
  if (kept_index.size() != input.size()) {
    kept_copy.reserve(kept_index.size());
    for (std::size_t i : kept_index) kept_copy.push_back(input[i]);
  }
  const std::vector<Glyph>& kept = kept_index.size() != input.size() ? kept_copy : input;

  auto segs = drop_duplicate_runs(kept, build_segs(kept));
  merge_segs(segs);
  const auto blocks = build_blocks(segs);
  const auto block_order = order_blocks(blocks, segs);

  order::Scratch scratch;
  std::vector<std::size_t> seq;
  std::vector<bool> spaces;
  std::uint32_t line = 0;
  bool first = true;
  out.order.reserve(kept.size());
  out.lines.reserve(kept.size());
  out.spaces.reserve(kept.size());
  for (std::size_t b : block_order) {
    for (std::size_t si : blocks[b].segs) {
      // seq holds positions in kept, and kept_index turns them into positions in the input. Each
      // seg gets one line number, counted from 0 across all blocks.
      order::order_seg(kept, segs[si], scratch, seq, spaces);
      if (!first) ++line;
      first = false;
      for (std::size_t k = 0; k < seq.size(); ++k) {
        out.order.push_back(kept_index[seq[k]]);
        out.lines.push_back(line);
        out.spaces.push_back(k < spaces.size() && spaces[k]);
      }
    }
  }
  return out;
}

}  // namespace

// The result's order indexes the input and can be shorter than it, as dropped glyphs do not
// appear.
Arranged arrange(const std::vector<TextGlyph>& input) {
  std::vector<Glyph> glyphs;
  glyphs.reserve(input.size());
  for (const auto& g : input) glyphs.push_back({g.rect, g.text});
  return arrange_glyphs(glyphs);
}

// Lays out some of the page's glyphs, using boxes[k] for members[k] where given and the page rect
// otherwise. The order is returned in page indexes: with members 7, 3, 9, an arranged order of 1,
// 0, 2 becomes 3, 7, 9.
Flow arrange_flow(const std::vector<TextGlyph>& page, std::vector<std::size_t> members, std::vector<Rect> boxes,
                  bool axis, std::uint8_t quadrant) {
  Flow flow;
  flow.axis = axis;
  flow.quadrant = quadrant;
  flow.top = std::numeric_limits<float>::infinity();
  std::vector<Glyph> local;
  std::vector<std::size_t> local_member;
  local.reserve(members.size());
  local_member.reserve(members.size());
  for (std::size_t k = 0; k < members.size(); ++k) {
    const std::size_t m = members[k];
    if (m >= page.size()) continue;
    // The top is taken from the page rects even when boxes are in another frame, so it stays a
    // page position; without a valid member it remains infinite.
    flow.top = fp::min(flow.top, page[m].rect[1]);
    local.push_back({k < boxes.size() ? boxes[k] : page[m].rect, page[m].text});
    // Skipped members make local shorter than members, so this list is what leads back to the
    // page.
    local_member.push_back(m);
  }
  auto arranged = arrange_glyphs(local);
  flow.order.reserve(arranged.order.size());
  flow.lines.reserve(arranged.order.size());
  flow.spaces.reserve(arranged.order.size());
  for (std::size_t k = 0; k < arranged.order.size(); ++k) {
    const std::size_t p = arranged.order[k];
    if (p >= local_member.size()) continue;
    flow.order.push_back(local_member[p]);
    flow.lines.push_back(arranged.lines[k]);
    flow.spaces.push_back(arranged.spaces[k]);
  }
  return flow;
}

// Gives glyphs that run at an angle upright boxes, x along the text and y across it, and passes
// them to arrange_flow. With a common direction this is one rotation; without one, as for text on
// a curve, the glyphs are unrolled one after another onto a straight line.
Flow arrange_off_axis(std::optional<Direction> common, std::vector<std::size_t> members,
                      const std::vector<TextGlyph>& page, const std::vector<Direction>& directions) {
  auto along = [](Direction d, Point p) { return d.x * p.x + d.y * p.y; };
  auto across = [](Direction d, Point p) { return d.x * p.y - d.y * p.x; };
  auto ends = [&](Direction d, const TextGlyph& g) {
    // Relies on the corner order of the quads, where 0 and 3 are at the glyph's start and 1 and 2
    // at its end.
    const double start = (along(d, g.quad[3]) + along(d, g.quad[0])) / 2;
    const double end = (along(d, g.quad[1]) + along(d, g.quad[2])) / 2;
    return std::pair{start, end};
  };
  auto across_extent = [&](Direction d, const TextGlyph& g) {
    double lo = std::numeric_limits<double>::quiet_NaN(), hi = lo;
    for (const auto& p : g.quad) {
      lo = fp::min(lo, across(d, p));
      hi = fp::max(hi, across(d, p));
    }
    return std::pair{lo, hi};
  };
  std::vector<Rect> boxes;
  boxes.reserve(members.size());
  if (common) {
    for (std::size_t m : members) {
      if (m >= page.size()) {
        // An empty box keeps boxes in step with members; arrange_flow skips this member itself.
        boxes.push_back({});
        continue;
      }
      const auto [s, e] = ends(*common, page[m]);
      const auto [lo, hi] = across_extent(*common, page[m]);
      boxes.push_back({static_cast<float>(fp::min(s, e)), static_cast<float>(lo), static_cast<float>(fp::max(s, e)),
                       static_cast<float>(hi)});
    }
  } else {
    double pen = 0, base = 0;
    std::optional<std::size_t> prev;
    for (std::size_t m : members) {
      if (m >= page.size() || m >= directions.size()) {
        boxes.push_back({});
        continue;
      }
      if (prev) {
        const Direction d = directions[*prev];
        const auto [cs, ce] = ends(d, page[m]);
        const auto [ps, pe] = ends(d, page[*prev]);
        // The step is measured in the previous glyph's direction: if that glyph starts at 0 and
        // this one at 12 along it, the pen moves by 12. The base moves likewise by the distance
        // between their centres across the line.
        pen += fp::min(cs, ce) - fp::min(ps, pe);
        const auto [clo, chi] = across_extent(d, page[m]);
        const auto [plo, phi] = across_extent(d, page[*prev]);
        base += (clo + chi) / 2 - (plo + phi) / 2;
      }
      const Direction own = directions[m];
      const auto [s, e] = ends(own, page[m]);
      const auto [lo, hi] = across_extent(own, page[m]);
      // Size comes from the glyph's own direction, so a turned letter keeps its true width and
      // height in the unrolled line.
      const double w = std::fabs(e - s), half = (hi - lo) / 2;
      boxes.push_back({static_cast<float>(pen), static_cast<float>(base - half), static_cast<float>(pen + w),
                       static_cast<float>(base + half)});
      prev = m;
    }
  }
  return arrange_flow(page, std::move(members), std::move(boxes), false, 0);
}

}  // namespace quarn_render::text::layout
