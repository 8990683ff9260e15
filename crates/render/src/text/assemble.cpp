/*
 * Puts the glyphs collected from a page into reading order with line numbers and spaces.
 * assemble_page_text() sets curved runs apart, sorts the other glyphs by quadrant or by slanted
 * direction, has each set laid out, and weaves the slanted flows in between the lines of the
 * upright ones. From the layout step on, glyphs are referred to by index, and the Emitter moves
 * each one out at most once. finish_replacements() is a separate pass over collected glyphs that
 * folds repeated copies of already replaced text into single glyphs.
 */
#include "text/assemble.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "quarn_render/text/layout.hpp"
#include "text/float.hpp"
#include "text/unicode.hpp"

namespace quarn_render::text {

namespace {

using layout::Direction;
using layout::Flow;

constexpr std::size_t kNone = std::numeric_limits<std::size_t>::max();

// For a unit vector, 0.15 allows a tilt of roughly 8.6 degrees from either axis: (0.99, 0.14)
// passes and (0.71, 0.71) does not.
bool axis_aligned(const double* d) { return fp::min(std::fabs(d[0]), std::fabs(d[1])) <= 0.15; }

bool parallel(const double* a, const double* b) {
  // The positive dot product rejects opposite headings. For unit vectors the cross product is the
  // sine of the angle between them.
  return a[0] * b[0] + a[1] * b[1] > 0 && std::fabs(a[0] * b[1] - a[1] * b[0]) <= 0.15;
}

// Whether glyph c continues the run of glyph p (one line, small gap).
bool continues(const CollectedGlyph& p, const CollectedGlyph& c) {
  const double* d = p.direction;
  const double* e = c.direction;
  // The dot product exceeds the cross product only when the directions are less than 45 degrees
  // apart. Writing the test negated also rejects NaN.
  if (!(d[0] * e[0] + d[1] * e[1] > std::fabs(d[0] * e[1] - d[1] * e[0]))) return false;
  auto across = [](const double* dir, Point q) { return dir[0] * q.y - dir[1] * q.x; };
  auto along = [](const double* dir, Point q) { return dir[0] * q.x + dir[1] * q.y; };
  auto extent = [&](const double* dir, const CollectedGlyph& g) {
    double lo = std::numeric_limits<double>::quiet_NaN(), hi = lo;
    for (const auto& q : g.glyph.quad) {
      lo = fp::min(lo, across(dir, q));
      hi = fp::max(hi, across(dir, q));
    }
    return std::pair{lo, hi};
  };
  // The height of c is measured across its own direction. For comparing positions, both glyphs are
  // measured across the direction of p.
  const auto [c_own_lo, c_own_hi] = extent(e, c);
  const auto [p_lo, p_hi] = extent(d, p);
  const auto [c_lo, c_hi] = extent(d, c);
  // The smaller height sets the scale for the tests below, and the floor of 0.1 keeps them usable
  // for flat quads.
  const double h = fp::max(fp::min(c_own_hi - c_own_lo, p_hi - p_lo), 0.1);
  // Centres must lie within half that height: with heights 10 and 12, h is 10 and the offset must
  // stay below 5.
  if (!(std::fabs((c_lo + c_hi) / 2 - (p_lo + p_hi) / 2) < 0.5 * h)) return false;
  auto ends = [&](const CollectedGlyph& g) {
    const auto& q = g.glyph.quad;
    // One end is the midpoint of corners 0 and 3, the other the midpoint of corners 1 and 2.
    return std::pair{(along(d, q[0]) + along(d, q[3])) / 2, (along(d, q[1]) + along(d, q[2])) / 2};
  };
  const auto [cs, ce] = ends(c);
  const auto [ps, pe] = ends(p);
  // Allows a forward gap below 3h and a step back below 2h. With h = 10 and p spanning 0 to 50, c
  // must start between -20 and 80.
  return fp::min(cs, ce) - fp::max(ps, pe) < 3 * h && fp::min(cs, ce) > fp::min(ps, pe) - 2 * h;
}

// Turns a box so that text of the given quadrant runs left to right. With W = 600 and quadrant 1,
// {10, 20, 30, 100} becomes {20, 570, 100, 590}: 20 by 80 turns into 80 by 20.
Rect upright_box(const Rect& r, std::size_t quadrant, float W, float H) {
  switch (quadrant) {
    case 1: return {r[1], W - r[2], r[3], W - r[0]};
    case 2: return {W - r[2], H - r[3], W - r[0], H - r[1]};
    case 3: return {H - r[3], r[0], H - r[1], r[2]};
    default: return r;
  }
}

std::vector<Flow> axis_flows(const std::vector<TextGlyph>& glyphs, const std::vector<std::size_t> (&buckets)[4],
                             float W, float H) {
  std::vector<Flow> flows;
  for (std::uint8_t q = 0; q < 4; ++q) {
    if (buckets[q].empty()) continue;
    std::vector<Rect> boxes;
    boxes.reserve(buckets[q].size());
    // boxes[k] must belong to buckets[q][k], so both keep the same order.
    for (std::size_t i : buckets[q]) boxes.push_back(upright_box(glyphs[i].rect, q, W, H));
    flows.push_back(layout::arrange_flow(glyphs, buckets[q], std::move(boxes), true, q));
  }
  // The stable sort leaves flows with equal tops in quadrant order.
  std::stable_sort(flows.begin(), flows.end(),
                   [](const Flow& a, const Flow& b) { return fp::total_less(a.top, b.top); });
  return flows;
}

// Moves glyphs into the output and marks them in emitted, so an index met again is skipped and an
// emptied glyph is not output.
struct Emitter {
  PageText& out;
  std::vector<TextGlyph>& glyphs;
  std::vector<bool> emitted;

  // Emits order[from..to) with the given line numbers (nullptr: all 0).
  void emit(const Flow& f, std::size_t from, std::size_t to, bool own_lines) {
    // Each call starts one line after the last one written, or stays at the largest 32-bit number
    // once that is reached.
    std::uint32_t base = 0;
    if (!out.glyphs.empty()) {
      const auto last = out.lines.back();
      base = last == std::numeric_limits<std::uint32_t>::max() ? last : last + 1;
    }
    // Stops at the shortest of the three parallel arrays, so passing kNone as the end means the
    // whole flow.
    const std::size_t n = std::min({f.order.size(), f.lines.size(), f.spaces.size(), to});
    for (std::size_t k = from; k < n; ++k) {
      const std::size_t g = f.order[k];
      if (g >= glyphs.size() || emitted[g]) continue;
      emitted[g] = true;
      const std::uint64_t line = static_cast<std::uint64_t>(base) + (own_lines ? f.lines[k] : 0);
      out.glyphs.push_back(std::move(glyphs[g]));
      out.lines.push_back(static_cast<std::uint32_t>(std::min<std::uint64_t>(line, UINT32_MAX)));
      out.spaces.push_back(f.spaces[k]);
    }
  }
};

}  // namespace

PageText assemble_page_text(std::vector<CollectedGlyph> collected, float W, float H) {
  PageText out;
  const std::size_t n = collected.size();
  if (n == 0) return out;

  // Runs, and runs that turn (text along a curve). Only a run holding a
  // glyph off the axes can turn, so a page without one has none.
  std::vector<bool> taken(n, false);
  std::vector<std::vector<std::size_t>> mixed_runs;
  const bool any_off_axis =
      std::any_of(collected.begin(), collected.end(), [](const CollectedGlyph& g) { return !axis_aligned(g.direction); });
  if (any_off_axis) {
    std::size_t start = 0;
    // Sets aside the run from start to end only if it has an off-axis glyph and its directions
    // differ from that of its first glyph. A straight slanted run is left for the groups further
    // down.
    auto close_run = [&](std::size_t end) {
      bool off = false;
      for (std::size_t i = start; i < end; ++i) off = off || !axis_aligned(collected[i].direction);
      if (!off) return;
      bool all_parallel = true;
      for (std::size_t i = start; i < end; ++i)
        all_parallel = all_parallel && parallel(collected[start].direction, collected[i].direction);
      if (all_parallel) return;
      std::vector<std::size_t> run;
      for (std::size_t i = start; i < end; ++i) {
        // Keeps the classification loop from placing the glyph a second time.
        taken[i] = true;
        run.push_back(i);
      }
      mixed_runs.push_back(std::move(run));
    };
    for (std::size_t i = 1; i < n; ++i) {
      if (!continues(collected[i - 1], collected[i])) {
        close_run(i);
        start = i;
      }
    }
    // The loop closes a run only when the next one begins, so the last run is closed here.
    close_run(n);
  }

  std::vector<Direction> directions(n);
  std::vector<std::size_t> quadrants(n);
  std::vector<TextGlyph> glyphs;
  glyphs.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Direction and quadrant are copied out because the layout calls look them up by index, apart
    // from the glyphs, which are moved out of collected here.
    directions[i] = {collected[i].direction[0], collected[i].direction[1]};
    quadrants[i] = collected[i].quadrant;
    glyphs.push_back(std::move(collected[i].glyph));
  }

  // Classification.
  std::vector<std::size_t> buckets[4];
  struct Group {
    double dir[2];
    std::vector<std::size_t> members;
  };
  std::vector<Group> groups;
  for (std::size_t i = 0; i < n; ++i) {
    if (taken[i]) continue;
    const double d[2] = {directions[i].x, directions[i].y};
    if (axis_aligned(d)) {
      // Clamping to 3 keeps an unexpected quadrant inside the four buckets.
      buckets[std::min<std::size_t>(quadrants[i], 3)].push_back(i);
      continue;
    }
    bool joined = false;
    for (auto& g : groups) {
      // Compared with the direction that founded the group, so a chain of small differences cannot
      // make the group drift.
      if (parallel(g.dir, d)) {
        g.members.push_back(i);
        joined = true;
        break;
      }
    }
    if (!joined) groups.push_back({{d[0], d[1]}, {i}});
  }

  // Flows along each axis, and the off-axis runs and groups laid out apart.
  auto flows = axis_flows(glyphs, buckets, W, H);
  std::vector<Flow> off;
  // A turning run has no single direction, so none is passed, while each group passes its own.
  for (auto& run : mixed_runs) off.push_back(layout::arrange_off_axis(std::nullopt, run, glyphs, directions));
  for (auto& g : groups)
    off.push_back(layout::arrange_off_axis(Direction{g.dir[0], g.dir[1]}, g.members, glyphs, directions));

  // Holds each glyph's place in reading order, filled in only when there are off-axis flows to
  // position.
  std::vector<std::size_t> rank(n, kNone);
  std::vector<std::size_t> off_keys;
  if (!off.empty()) {
    // Ranks from a layout of every glyph by its quadrant.
    std::vector<std::size_t> all[4];
    // Slanted glyphs are included here as if they were upright. This layout serves only to rank
    // them against the rest and is then discarded.
    for (std::size_t i = 0; i < n; ++i) all[std::min<std::size_t>(quadrants[i], 3)].push_back(i);
    std::size_t next = 0;
    for (const auto& f : axis_flows(glyphs, all, W, H))
      for (std::size_t g : f.order)
        if (g < n) rank[g] = next++;
    // A flow is placed by its earliest glyph. One without a ranked glyph gets kNone and sorts
    // last.
    auto key_of = [&](const Flow& f) {
      std::size_t k = kNone;
      for (std::size_t g : f.order)
        if (g < n) k = std::min(k, rank[g]);
      return k;
    };
    std::vector<std::pair<std::size_t, Flow>> keyed;
    for (auto& f : off) keyed.emplace_back(key_of(f), std::move(f));
    // Sorted by key, so the emission loop can walk the flows with a single index.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    off.clear();
    for (auto& [k, f] : keyed) {
      off_keys.push_back(k);
      off.push_back(std::move(f));
    }
  }

  // Emission.
  out.glyphs.reserve(n);
  out.lines.reserve(n);
  out.spaces.reserve(n);
  Emitter em{out, glyphs, std::vector<bool>(n, false)};
  std::size_t next_off = 0;
  for (const auto& f : flows) {
    const std::size_t len = std::min({f.order.size(), f.lines.size(), f.spaces.size()});
    for (std::size_t a = 0; a < len;) {
      // Finds the end of the current line: a to b covers neighbouring entries with the same line
      // number.
      std::size_t b = a + 1;
      while (b < len && f.lines[b] == f.lines[a]) ++b;
      std::size_t line_key = kNone;
      for (std::size_t k = a; k < b; ++k)
        if (f.order[k] < n) line_key = std::min(line_key, rank[f.order[k]]);
      // Off-axis flows that begin earlier go out before this line. If the line's lowest rank is
      // 12, a flow with key 9 is emitted now and one with key 15 waits.
      while (next_off < off.size() && !off[next_off].order.empty() && off_keys[next_off] < line_key) {
        em.emit(off[next_off], 0, kNone, true);
        ++next_off;
      }
      em.emit(f, a, b, false);
      a = b;
    }
  }
  // Flows that come after the last upright line, or that belong to a page without upright text.
  for (; next_off < off.size(); ++next_off) em.emit(off[next_off], 0, kNone, true);
  return out;
}

void finish_replacements(std::vector<CollectedGlyph>& glyphs, const std::vector<Replaced>& replaced) {
  const std::size_t n = glyphs.size();
  // Marks glyphs that may not take part in a repeat: those already merged, and later those claimed
  // by a match.
  std::vector<bool> blocked(n, false);
  for (const auto& r : replaced)
    if (r.merged && r.index < n) blocked[r.index] = true;

  struct CellHash {
    std::size_t operator()(const std::pair<std::int64_t, std::int64_t>& c) const {
      return std::hash<std::int64_t>()(c.first * 0x9E3779B97F4A7C15ll ^ c.second);
    }
  };
  // Cells are 8 units wide. Flooring keeps negative positions apart, so 17 falls in cell 2 and -1
  // in cell -1.
  auto cell_of = [](double v) { return fp::saturate<std::int64_t>(std::floor(v / 8)); };
  std::unordered_map<std::pair<std::int64_t, std::int64_t>, std::vector<std::size_t>, CellHash> cells;
  for (std::size_t i = 0; i < n; ++i)
    if (!blocked[i]) cells[{cell_of(glyphs[i].glyph.rect[0]), cell_of(glyphs[i].glyph.rect[1])}].push_back(i);

  struct Repeat {
    std::size_t start, end, record;
  };
  std::vector<Repeat> repeats;
  // Limits the total work over all records: a cell lookup costs 1 and a candidate 2m + 1. When it
  // runs out the search stops, but repeats already found are still used.
  std::uint64_t budget = 4194304;
  bool stop = false;
  for (std::size_t r = 0; r < replaced.size() && !stop; ++r) {
    const auto& orig = replaced[r].originals;
    const std::size_t m = orig.size();
    if (m == 0) continue;
    const auto& o0 = orig[0].second;
    const double h = fp::max(static_cast<double>(o0[3] - o0[1]), 0.1);
    const double tol = 0.2 * h;
    // Covers the cells that could hold a glyph within the tolerance. A left edge of 15 and a
    // height of 12 give 12.6 to 17.4, which is cells 1 and 2.
    const std::int64_t c0 = cell_of(o0[0] - tol), c1 = cell_of(o0[0] + tol);
    const std::int64_t r0 = cell_of(o0[1] - tol), r1 = cell_of(o0[1] + tol);
    // Computed in double because the difference of saturated cell numbers could overflow an
    // integer.
    const double count = (static_cast<double>(c1) - c0 + 1) * (static_cast<double>(r1) - r0 + 1);
    if (!(count <= 4096)) continue;
    for (std::int64_t cx = c0; cx <= c1 && !stop; ++cx) {
      for (std::int64_t cy = r0; cy <= r1 && !stop; ++cy) {
        if (budget == 0) {
          stop = true;
          break;
        }
        --budget;
        auto it = cells.find({cx, cy});
        if (it == cells.end()) continue;
        for (std::size_t g : it->second) {
          // Requires at least 2m + 1 units, so the unsigned subtraction below cannot wrap.
          if (budget <= 2 * m) {
            stop = true;
            break;
          }
          budget -= 2 * m + 1;
          if (g + m > n) continue;
          bool match = true;
          for (std::size_t k = 0; k < m && match; ++k) {
            const auto& cand = glyphs[g + k].glyph;
            const auto& ok = orig[k];
            // Each glyph's tolerance is a fifth of its own height: at height 10, left and top
            // edges may each differ by less than 2. Right and bottom edges are not compared.
            const float t = 0.2f * fp::max(ok.second[3] - ok.second[1], 0.1f);
            match = !blocked[g + k] && cand.text == ok.first && std::fabs(cand.rect[0] - ok.second[0]) < t &&
                    std::fabs(cand.rect[1] - ok.second[1]) < t;
          }
          if (!match) continue;
          // Claiming the glyphs at once keeps repeats from overlapping, which the rebuild below
          // relies on when it walks them in order of start.
          for (std::size_t k = 0; k < m; ++k) blocked[g + k] = true;
          repeats.push_back({g, g + m, r});
        }
      }
    }
  }
  if (repeats.empty()) return;
  std::stable_sort(repeats.begin(), repeats.end(), [](const Repeat& a, const Repeat& b) { return a.start < b.start; });
  std::vector<CollectedGlyph> out;
  out.reserve(n);
  std::size_t text_budget = 4194304;
  std::size_t pos = 0;
  for (const auto& rep : repeats) {
    while (pos < rep.start) out.push_back(std::move(glyphs[pos++]));
    const std::string& a = replaced[rep.record].text;
    std::vector<CollectedGlyph> run(std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(rep.start)),
                                    std::make_move_iterator(glyphs.begin() + static_cast<std::ptrdiff_t>(rep.end)));
    pos = rep.end;
    // Once the text allowance is too small for a replacement, the repeat keeps its original
    // glyphs. A shorter one later may still fit.
    if (a.size() > text_budget) {
      for (auto& g : run) out.push_back(std::move(g));
      continue;
    }
    text_budget -= a.size();
    // A replacement with nothing printable removes the repeated glyphs altogether.
    if (!unicode::has_printable(a)) continue;
    auto folded = merge(run, a);
    // When merge() yields no glyph, the run's glyphs are put back one by one, so the text is kept.
    if (folded) out.push_back(std::move(*folded));
    else
      for (auto& g : run) out.push_back(std::move(g));
  }
  while (pos < n) out.push_back(std::move(glyphs[pos++]));
  glyphs = std::move(out);
}

}  // namespace quarn_render::text
