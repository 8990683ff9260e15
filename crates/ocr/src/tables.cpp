/*
 * Finds ruled tables in an RGBA page image and returns their grids, largest first, with row and
 * column boundaries and joined cells. `detect_tables_in` drives the path: pixels become an ink
 * mask, unwanted zones are blanked, the mask is straightened by its estimated skew, and long rules
 * are collected in both directions. Horizontal rules are grouped by the span they share and cut
 * into bands tied together by vertical rules; `grid_from_band` then turns a band into a grid or
 * rejects it. Boundaries are therefore pixels of the straightened mask, and `TableGrid::block_at`
 * expects its point in the same coordinates.
 */
#include "quarn_ocr/tables.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace quarn_ocr::tables {

namespace {

using detail::Direction;
using detail::Mask;

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();
// Marks a set of joined cells that has no entry in `spans` yet; zero would not do, being a valid
// index.
constexpr std::size_t kNoSpan = std::numeric_limits<std::size_t>::max();

// Sums in 64 bits and pins the result at the largest value, so that a position plus a margin
// cannot wrap to a small number and pass a comparison it should fail.
std::uint32_t sat_add(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t s = std::uint64_t{a} + b;
  return s > kU32Max ? kU32Max : static_cast<std::uint32_t>(s);
}
std::uint32_t sat_mul(std::uint32_t a, std::uint32_t b) {
  const std::uint64_t p = std::uint64_t{a} * b;
  return p > kU32Max ? kU32Max : static_cast<std::uint32_t>(p);
}
// Stops at 0, which lets callers step back from a position near the left or top edge: 1 minus 2
// gives 0, not a huge index.
std::uint32_t sat_sub(std::uint32_t a, std::uint32_t b) { return a > b ? a - b : 0; }

// The longest run of ink along one row or column: (start, length); of
// equally long runs the first.
std::pair<std::uint32_t, std::uint32_t> longest_run(const Mask& m, Direction d, std::uint32_t index,
                                                    std::uint32_t from, std::uint32_t to) {
  // Scans the half-open range [from, to). Without ink the result is (0, 0), so a caller has to
  // look at the length before using the start.
  std::uint32_t best_start = 0, best = 0, run_start = 0, run = 0;
  for (std::uint32_t i = from; i < to; ++i) {
    const bool ink = d == Direction::Horizontal ? m.at(i, index) : m.at(index, i);
    if (ink) {
      if (run == 0) run_start = i;
      ++run;
      // The strict comparison is what keeps the first of equally long runs.
      if (run > best) {
        best = run;
        best_start = run_start;
      }
    } else {
      run = 0;
    }
  }
  return {best_start, best};
}

// Takes a copy because it sorts. The list must not be empty, and an even count gives the upper of
// the two middle values: 10, 20, 30, 40 gives 30.
std::uint32_t median(std::vector<std::uint32_t> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A disjoint-set forest over the cells of one grid.
struct Forest {
  std::vector<std::size_t> parent;
  explicit Forest(std::size_t n) : parent(n) { std::iota(parent.begin(), parent.end(), std::size_t{0}); }
  std::size_t find(std::size_t i) {
    while (parent[i] != i) {
      // Halves the path while walking up, so later lookups in the same set are shorter.
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void join(std::size_t a, std::size_t b) {
    a = find(a);
    b = find(b);
    // The lower index becomes the root, so a set's root is its first cell in row order. The pass
    // that builds the spans in `grid_from_band` meets the root before the set's other cells.
    if (a != b) parent[std::max(a, b)] = std::min(a, b);
  }
};

// Area between the outermost boundaries, in 64 bits because the product of two 32-bit extents can
// exceed 32 bits. Boundaries must be ascending.
std::uint64_t grid_area(const TableGrid& g) {
  if (g.xs.empty() || g.ys.empty()) return 0;
  return std::uint64_t{g.xs.back() - g.xs.front()} * (g.ys.back() - g.ys.front());
}

}  // namespace

namespace detail {

Mask ink_mask(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height) {
  Mask m;
  m.width = width;
  m.height = height;
  const std::size_t n = std::size_t{width} * height;
  m.ink.assign(n, 0);
  // A buffer shorter than width times height is read only as far as it holds whole pixels; the
  // rest of the mask stays without ink.
  const std::size_t have = std::min(n, rgba.size() / 4);
  for (std::size_t i = 0; i < have; ++i) {
    // The weights add up to 256, so the limit of 33024 is a grey level of 129: grey 128 gives
    // 32768 and is ink, grey 129 gives 33024 and is not. Alpha is ignored.
    const std::uint32_t lum = 77u * rgba[4 * i] + 150u * rgba[4 * i + 1] + 29u * rgba[4 * i + 2];
    m.ink[i] = lum < 33024u ? 1 : 0;
  }
  return m;
}

// Measures the tilt in degrees from the topmost long rule, by following it across the page and
// fitting a straight line through its centres. A positive result means the rule sinks towards the
// right. Zero is returned both for a level page and when no usable rule is found.
float estimate_skew(const Mask& m, float max_skew) {
  const std::uint32_t w = m.width, h = m.height;
  if (w == 0 || h == 0) return 0;
  const std::uint32_t need = std::max(w / 8, 32u);
  std::optional<std::uint32_t> first;
  for (std::uint32_t y = 0; y < h && !first; ++y)
    if (longest_run(m, Direction::Horizontal, y, 0, w).second >= need) first = y;
  if (!first) return 0;
  // Follow the rule across the page, recentring on its ink column by column.
  float c = static_cast<float>(*first);
  std::vector<std::pair<float, float>> points;
  for (std::uint32_t x = 0; x < w; ++x) {
    // The search window is 8 pixels either side of the last centre, clamped to the page, so the
    // trace can drift with the slope without jumping to a distant rule.
    const auto lo = static_cast<std::int64_t>(std::max(c - 8.0f, 0.0f));
    const auto hi = static_cast<std::int64_t>(std::min(c + 8.0f, static_cast<float>(h - 1)));
    float sum = 0;
    std::uint32_t count = 0;
    for (std::int64_t y = lo; y <= hi; ++y)
      if (m.at(x, y)) {
        sum += static_cast<float>(y);
        ++count;
      }
    // A column without ink adds no point and leaves the centre where it was, which carries the
    // trace over breaks in the rule.
    if (count == 0) continue;
    c = sum / static_cast<float>(count);
    points.emplace_back(static_cast<float>(x), c);
  }
  // A trace seen in fewer than half of the columns is too weak a basis for turning the whole page.
  if (points.empty() || points.size() < w / 2) return 0;
  float mx = 0, my = 0;
  for (const auto& [x, y] : points) {
    mx += x;
    my += y;
  }
  mx /= static_cast<float>(points.size());
  my /= static_cast<float>(points.size());
  float sxx = 0, sxy = 0;
  for (const auto& [x, y] : points) {
    sxx += (x - mx) * (x - mx);
    sxy += (x - mx) * (y - my);
  }
  // With a single point there is no spread in x, and the slope below would divide by zero.
  if (sxx <= 1.1920929e-7f) return 0;
  // Least-squares slope turned into degrees: a rule sinking 10 pixels over 1000 has slope 0.01,
  // about 0.573 degrees, returned as 0.57. Tilts under 0.02 degrees or beyond `max_skew` count as
  // none.
  const float angle = std::atan(sxy / sxx) * 57.29578f;
  if (!std::isfinite(angle) || std::fabs(angle) < 0.02f || std::fabs(angle) > max_skew) return 0;
  return std::round(angle * 100.0f) / 100.0f;
}

// Builds a mask of the same size by asking, for each target pixel, which source pixel lands there;
// going backwards leaves no holes. The ink is also widened, and that happens at zero skew too.
Mask straighten(const Mask& m, float skew) {
  Mask out;
  out.width = m.width;
  out.height = m.height;
  out.ink.assign(m.ink.size(), 0);
  const float theta = skew * 3.14159265f / 180.0f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float cx = static_cast<float>(m.width) * 0.5f, cy = static_cast<float>(m.height) * 0.5f;
  for (std::uint32_t y = 0; y < m.height; ++y) {
    for (std::uint32_t x = 0; x < m.width; ++x) {
      const float dx = static_cast<float>(x) - cx, dy = static_cast<float>(y) - cy;
      const float sx = skew == 0 ? static_cast<float>(x) : cx + cs * dx - sn * dy;
      // At a skew of 1 degree, a target pixel 500 to the right of the centre reads about 8.7 rows
      // lower in the source, which brings a sinking rule back to one row.
      const float sy = skew == 0 ? static_cast<float>(y) : cy + sn * dx + cs * dy;
      if (sx < 0 || sy < 0) continue;
      const auto ix = static_cast<std::int64_t>(std::floor(sx));
      const auto iy = static_cast<std::int64_t>(std::floor(sy));
      // Widening by one pixel closes breaks of up to two pixels in a rule.
      const bool ink = m.at(ix, iy) || m.at(std::max<std::int64_t>(ix - 1, 0), iy) || m.at(ix + 1, iy) ||
                       m.at(ix, std::max<std::int64_t>(iy - 1, 0)) || m.at(ix, iy + 1);
      out.ink[std::size_t{y} * m.width + x] = ink ? 1 : 0;
    }
  }
  return out;
}

// Turns neighbouring rows (or columns) with a long enough run into one line per rule. A row takes
// part with its longest run only, and `end` is exclusive.
std::vector<Line> line_candidates(const Mask& m, Direction d, std::uint32_t min_length) {
  const std::uint32_t count = d == Direction::Horizontal ? m.height : m.width;
  const std::uint32_t along = d == Direction::Horizontal ? m.width : m.height;
  std::vector<Line> lines;
  struct Member {
    std::uint32_t pos, start, end;
  };
  std::vector<Member> group;
  auto close = [&] {
    if (group.empty()) return;
    // The line sits at the middle member's position but covers the extent of the whole group, so a
    // rule whose pieces lie in different rows keeps its full reach.
    Line l{group[group.size() / 2].pos, kU32Max, 0};
    for (const auto& g : group) {
      l.start = std::min(l.start, g.start);
      l.end = std::max(l.end, g.end);
    }
    lines.push_back(l);
    group.clear();
  };
  for (std::uint32_t i = 0; i < count; ++i) {
    const auto [start, length] = longest_run(m, d, i, 0, along);
    if (length == 0 || length < min_length) continue;
    // One missing row inside a thick rule is tolerated: rows 100, 101 and 103 form one line at
    // 101, while row 106 starts the next.
    if (!group.empty() && i > sat_add(group.back().pos, 2)) close();
    group.push_back({i, start, start + length});
  }
  // The last group has no successor to close it.
  close();
  return lines;
}

// Separates tables standing side by side. Lines are taken by ascending start, and each goes to the
// first cluster it overlaps by at least half of the shorter span; the cluster then grows to
// include it.
std::vector<std::vector<Line>> clusters_by_span(std::vector<Line> lines) {
  std::stable_sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.start < b.start; });
  struct Cluster {
    std::vector<Line> lines;
    std::uint32_t start, end;
  };
  std::vector<Cluster> out;
  for (const auto& l : lines) {
    bool joined = false;
    for (auto& c : out) {
      const std::int64_t overlap =
          std::max<std::int64_t>(0, std::int64_t{std::min(c.end, l.end)} - std::int64_t{std::max(c.start, l.start)});
      const std::int64_t shorter = std::min<std::int64_t>(c.end - c.start, l.length());
      // A cluster over 100 to 500 and a line over 300 to 900 overlap by 200, half of the shorter
      // 400, so they join. The floor of 1 keeps a zero-length span from matching without any
      // overlap.
      if (2 * overlap >= std::max<std::int64_t>(shorter, 1)) {
        c.lines.push_back(l);
        c.start = std::min(c.start, l.start);
        c.end = std::max(c.end, l.end);
        joined = true;
        break;
      }
    }
    if (!joined) out.push_back({{l}, l.start, l.end});
  }
  std::vector<std::vector<Line>> result;
  result.reserve(out.size());
  for (auto& c : out) result.push_back(std::move(c.lines));
  return result;
}

// Separates tables standing one above the other. A line continues the current band only if some
// vertical rule bridges the gap from the previous line, within 2 pixels at both ends, and lies
// inside the band's width. Without verticals each line is a band of its own, which
// `grid_from_band` rejects.
std::vector<std::vector<Line>> bands_of(std::vector<Line> cluster, std::span<const Line> verticals) {
  std::stable_sort(cluster.begin(), cluster.end(), [](const Line& a, const Line& b) { return a.pos < b.pos; });
  std::vector<std::vector<Line>> bands;
  // Horizontal extent of the last band only; it restarts with each new band.
  std::uint32_t bs = 0, be = 0;
  for (const auto& l : cluster) {
    bool joins = false;
    if (!bands.empty() && !verticals.empty()) {
      const Line& p = bands.back().back();
      const std::uint32_t reach = sat_sub(l.pos, 2);
      for (const auto& v : verticals)
        if (v.start <= sat_add(p.pos, 2) && v.end >= reach && bs <= v.pos && v.pos <= be) {
          joins = true;
          break;
        }
    }
    if (joins) {
      bands.back().push_back(l);
      bs = std::min(bs, l.start);
      be = std::max(be, l.end);
    } else {
      bands.push_back({l});
      bs = l.start;
      be = l.end;
    }
  }
  return bands;
}

// Replaces each run of consecutive positions by its midpoint, so a rule 3 pixels thick at 10, 11
// and 12 gives 11. The positions must be ascending.
std::vector<std::uint32_t> clusters(std::span<const std::uint32_t> positions) {
  std::vector<std::uint32_t> out;
  std::size_t i = 0;
  while (i < positions.size()) {
    std::size_t j = i;
    while (j + 1 < positions.size() && positions[j + 1] <= sat_add(positions[j], 1)) ++j;
    out.push_back(static_cast<std::uint32_t>((std::uint64_t{positions[i]} + positions[j]) / 2));
    i = j + 1;
  }
  return out;
}

// Merges boundaries up to 7 pixels apart, comparing with the merged position so far: 100 and 106
// become 103, and a following 110 is 7 away and makes it 106. For ascending input the survivors
// are at least 8 apart, which leaves room for the trimming done when cells are tested for joins.
void merge_close_separators(std::vector<std::uint32_t>& positions) {
  if (positions.size() < 2) return;
  std::vector<std::uint32_t> kept{positions.front()};
  for (std::size_t i = 1; i < positions.size(); ++i) {
    const std::uint32_t v = positions[i];
    if (sat_sub(v, kept.back()) <= 7)
      kept.back() = static_cast<std::uint32_t>((std::uint64_t{v} + kept.back()) / 2);
    else
      kept.push_back(v);
  }
  positions = std::move(kept);
}

std::optional<TableGrid> grid_from_band(const Mask& m, std::span<const Line> band, std::span<const Line> verticals,
                                        const TableDetectOptions& options, float skew) {
  if (band.size() < 2) return std::nullopt;
  const std::uint32_t W = m.width, H = m.height;
  if (W == 0 || H == 0) return std::nullopt;
  std::vector<std::uint32_t> starts, ends;
  for (const auto& l : band) {
    starts.push_back(l.start);
    ends.push_back(l.end);
  }
  // Medians let a stray short or overlong rule leave the table's edges where most rules put them.
  const std::uint32_t left = median(starts), right = median(ends);
  // For edges at 100 and 600 the tolerance is 100, so a rule from 190 to 520 still counts as full
  // width, while one starting at 210 does not.
  const std::uint32_t tol = std::max(sat_sub(right, left) / 5, 8u);
  std::vector<Line> full;
  for (const auto& l : band)
    if (l.start <= sat_add(left, tol) && sat_add(l.end, tol) >= right) full.push_back(l);
  if (full.size() < 2) return std::nullopt;
  std::stable_sort(full.begin(), full.end(), [](const Line& a, const Line& b) { return a.pos < b.pos; });
  // Also keeps the width used as a divisor below from being zero.
  if (right <= sat_add(left, 8)) return std::nullopt;

  // The outer horizontal rules give the height at first; two or more verticals within the table
  // replace it with the medians of their ends.
  std::uint32_t top = full.front().pos, bottom = full.back().pos;
  {
    std::vector<std::uint32_t> vs, ve;
    for (const auto& v : verticals)
      if (left <= v.pos && v.pos <= right) {
        vs.push_back(v.start);
        ve.push_back(v.end);
      }
    if (vs.size() >= 2) {
      top = median(vs);
      bottom = median(ve);
    }
  }
  if (bottom <= sat_add(top, 8)) return std::nullopt;

  // Row boundaries: rows whose ink runs across most of the table's width.
  TableGrid grid;
  grid.skew = skew;
  {
    const std::uint32_t x1 = std::min(right, W);
    std::vector<std::uint32_t> rows;
    for (std::uint32_t y = sat_sub(top, 3); y <= std::min(sat_add(bottom, 3), H - 1); ++y) {
      std::uint32_t ink = 0;
      for (std::uint32_t x = left; x < x1; ++x) ink += m.ink[std::size_t{y} * W + x];
      if (static_cast<float>(ink) / static_cast<float>(right - left) >= options.min_density) rows.push_back(y);
    }
    grid.ys = clusters(rows);
    merge_close_separators(grid.ys);
    // Two distinct outer boundaries are needed here, since their distance is the divisor for the
    // column densities.
    if (grid.ys.size() < 2 || grid.ys.front() >= grid.ys.back()) return std::nullopt;
  }

  // Column boundaries over the rows the table spans.
  {
    const std::uint32_t y0 = grid.ys.front(), y1 = std::min(grid.ys.back(), H);
    const std::uint32_t height = grid.ys.back() - grid.ys.front();
    const std::uint32_t x_first = sat_sub(left, 2), x_last = std::min(sat_add(right, 2), W - 1);
    // Longest run of each column from x_first - 2 to x_last + 2, for scans.
    const std::uint32_t r_first = sat_sub(x_first, 2), r_last = std::min(sat_add(x_last, 2), W - 1);
    std::vector<std::uint32_t> run_of;
    // Computed once per column because the check below looks at five neighbouring columns for each
    // candidate. The range is 2 wider on each side, so those lookups stay inside it.
    if (options.scanned) {
      run_of.resize(r_last - r_first + 1);
      for (std::uint32_t x = r_first; x <= r_last; ++x)
        run_of[x - r_first] = longest_run(m, Direction::Vertical, x, y0, y1).second;
    }
    std::vector<std::uint32_t> cols;
    for (std::uint32_t x = x_first; x <= x_last; ++x) {
      std::uint32_t ink = 0;
      for (std::uint32_t y = y0; y < y1; ++y) ink += m.ink[std::size_t{y} * W + x];
      if (static_cast<float>(ink) / static_cast<float>(height) < options.min_density) continue;
      if (options.scanned) {
        std::uint32_t best = 0;
        for (std::uint32_t s = sat_sub(x, 2); s <= std::min(sat_add(x, 2), W - 1); ++s)
          best = std::max(best, run_of[s - r_first]);
        // On a scan, density alone could come from stacked letters. A real rule must also have an
        // unbroken run of at least a fifth of the height, here or within 2 columns: 80 pixels for
        // a table 400 high.
        if (sat_mul(best, 100) < sat_mul(height, 20)) continue;
      }
      cols.push_back(x);
    }
    grid.xs = clusters(cols);
    merge_close_separators(grid.xs);
    if (grid.xs.size() < 2) return std::nullopt;
  }

  // Joined cells: a boundary whose rule is missing between two cells.
  const std::size_t ncols = grid.xs.size() - 1, nrows = grid.ys.size() - 1;
  Forest forest(ncols * nrows);
  // Best ink share among five parallel pixel lines starting at `s`. Callers pass the boundary
  // minus 2, so a rule slightly off its averaged position is still found.
  auto best_ratio = [&](Direction d, std::uint32_t s, std::uint32_t a0, std::uint32_t a1) {
    const std::uint32_t limit = d == Direction::Vertical ? H : W;
    if (a0 >= a1 || a0 >= limit) return 0.0f;
    float best = 0;
    for (std::uint32_t k = 0; k < 5; ++k) {
      const std::uint64_t line = std::uint64_t{s} + k;
      std::uint32_t ink = 0;
      for (std::uint32_t a = a0; a < std::min(a1, limit); ++a)
        ink += d == Direction::Vertical ? m.at(static_cast<std::int64_t>(line), a) : m.at(a, static_cast<std::int64_t>(line));
      best = std::max(best, static_cast<float>(ink) / static_cast<float>(a1 - a0));
    }
    return best;
  };
  for (std::size_t r = 0; r < nrows; ++r)
    for (std::size_t k = 1; k < ncols; ++k) {
      // The stretch tested stops 2 pixels short of the rows' own rules, whose ink would otherwise
      // count towards the vertical one.
      const float ratio = best_ratio(Direction::Vertical, sat_sub(grid.xs[k], 2), sat_add(grid.ys[r], 2),
                                     sat_sub(grid.ys[r + 1], 2));
      if (ratio < options.min_density) forest.join(r * ncols + k - 1, r * ncols + k);
    }
  for (std::size_t c = 0; c < ncols; ++c)
    for (std::size_t k = 1; k < nrows; ++k) {
      const float ratio = best_ratio(Direction::Horizontal, sat_sub(grid.ys[k], 2), sat_add(grid.xs[c], 2),
                                     sat_sub(grid.xs[c + 1], 2));
      if (ratio < options.min_density) forest.join((k - 1) * ncols + c, k * ncols + c);
    }
  std::vector<std::size_t> span_of(ncols * nrows, kNoSpan);
  for (std::size_t i = 0; i < ncols * nrows; ++i) {
    const std::size_t root = forest.find(i);
    const std::size_t r = i / ncols, c = i % ncols;
    if (span_of[root] == kNoSpan) {
      span_of[root] = grid.spans.size();
      grid.spans.push_back({c, r, 1, 1});
      continue;
    }
    CellSpan& s = grid.spans[span_of[root]];
    // The far edges are taken before `col` and `row` move, since they depend on the old values. A
    // span is the bounding box of its set: a root at column 1, row 0 joined by column 0, row 1
    // becomes 2 by 2 from column 0.
    const std::size_t last_col = std::max(s.col + s.cols - 1, c), last_row = std::max(s.row + s.rows - 1, r);
    s.col = std::min(s.col, c);
    s.row = std::min(s.row, r);
    s.cols = last_col - s.col + 1;
    s.rows = last_row - s.row + 1;
  }
  return grid;
}

}  // namespace detail

// Gives the joined block containing a point, or nothing outside the grid; the outer boundaries
// count as inside. Where spans overlap, the first in the list wins.
std::optional<CellSpan> TableGrid::block_at(std::uint32_t x, std::uint32_t y) const {
  if (xs.empty() || ys.empty() || x < xs.front() || x > xs.back() || y < ys.front() || y > ys.back())
    return std::nullopt;
  auto index = [](const std::vector<std::uint32_t>& bounds, std::uint32_t v) {
    // A point on an inner boundary belongs to the cell before it: with bounds 0, 100, 200, the
    // value 100 falls in cell 0 and 101 in cell 1.
    const auto below = static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), v) - bounds.begin());
    std::size_t i = below == 0 ? 0 : below - 1;
    // The last boundary itself belongs to the last cell.
    if (bounds.size() >= 2) i = std::min(i, bounds.size() - 2);
    return i;
  };
  const std::size_t c = index(xs, x), r = index(ys, y);
  for (const auto& s : spans)
    if (s.col <= c && c < s.col + s.cols && s.row <= r && r < s.row + s.rows) return s;
  // A cell that no span covers stands for itself.
  return CellSpan{c, r, 1, 1};
}

std::vector<TableGrid> detect_tables_in(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height, const TableDetectOptions& options,
                                        std::span<const PixelRect> stamp_zones) {
  using namespace detail;
  // Blanking happens before the skew is measured, so ink in excluded zones can neither steer the
  // angle nor form lines. Zones are therefore in pixels of the unstraightened page, as left, top,
  // right, bottom with the last two exclusive.
  Mask mask = ink_mask(rgba, width, height);
  for (const auto& z : stamp_zones)
    for (std::uint32_t y = z[1]; y < std::min(height, z[3]); ++y)
      for (std::uint32_t x = z[0]; x < std::min(width, z[2]); ++x) mask.ink[std::size_t{y} * width + x] = 0;
  if (options.zone && width != 0 && height != 0) {
    const auto& z = *options.zone;
    for (std::uint32_t y = 0; y < height; ++y)
      for (std::uint32_t x = 0; x < width; ++x)
        if (y < z[1] || y >= z[3] || x < z[0] || x >= z[2]) mask.ink[std::size_t{y} * width + x] = 0;
  }
  const float skew = estimate_skew(mask, options.max_skew);
  const Mask work = straighten(mask, skew);
  mask = {};

  const auto& zone = options.zone;
  // Shortest rule accepted, relative to the zone if there is one: a page 2480 wide asks for 310
  // pixels. Verticals below need only a twelfth of the height, as tables are often low.
  const std::uint32_t a = zone ? sat_sub((*zone)[2], (*zone)[0]) / 8 : width / 8;
  std::vector<Line> horizontal = line_candidates(work, Direction::Horizontal, std::max(a, 24u));
  {
    // Rules of the sheet's frame run along the page edges nearly end to end.
    const std::uint32_t margin = std::max(height / 12, 8u);
    // Both conditions must hold, so a full-width rule in mid-page and a short rule near the edge
    // are kept.
    std::erase_if(horizontal, [&](const Line& l) {
      return (l.pos <= margin || sat_add(l.pos, margin) >= height) && sat_mul(l.length(), 100) >= sat_mul(width, 95);
    });
  }
  const std::uint32_t b = zone ? sat_sub((*zone)[3], (*zone)[1]) / 12 : height / 12;
  std::vector<Line> vertical = line_candidates(work, Direction::Vertical, std::max(b, 24u));
  {
    const std::uint32_t margin = std::max(width / 12, 8u);
    std::erase_if(vertical, [&](const Line& l) {
      return (l.pos <= margin || sat_add(l.pos, margin) >= width) && sat_mul(l.length(), 100) >= sat_mul(height, 95);
    });
  }
  const std::uint64_t page_area = zone ? std::uint64_t{sat_sub((*zone)[2], (*zone)[0])} * sat_sub((*zone)[3], (*zone)[1])
                                       : std::uint64_t{width} * height;

  std::vector<TableGrid> grids;
  for (auto& cluster : clusters_by_span(std::move(horizontal)))
    for (const auto& band : bands_of(std::move(cluster), vertical)) {
      auto grid = grid_from_band(work, band, vertical, options, skew);
      // Three boundaries each way means at least two columns and two rows, which drops plain
      // boxes. The grid must also cover 1% of the page or zone.
      if (grid && grid->xs.size() >= 3 && grid->ys.size() >= 3 && grid_area(*grid) * 100 >= page_area)
        grids.push_back(std::move(*grid));
    }
  std::stable_sort(grids.begin(), grids.end(),
                   [](const TableGrid& x, const TableGrid& y) { return grid_area(x) > grid_area(y); });
  return grids;
}

// Rectangles, as shares of the page, for the lower right corner, a strip at the lower left and the
// four margins. `detect_tables_in` does not add them by itself; the caller has to pass them.
std::vector<PixelRect> default_stamp_zones(std::uint32_t width, std::uint32_t height) {
  const float W = static_cast<float>(width), H = static_cast<float>(height);
  // Truncates to whole pixels and maps negatives to 0, because converting a negative float to an
  // unsigned integer is undefined.
  auto u = [](float v) { return v <= 0 ? 0u : static_cast<std::uint32_t>(v); };
  return {
      {u(0.72f * W), u(0.75f * H), width, height},
      {0, u(0.75f * H), u(0.06f * W), height},
      {0, 0, width, u(0.05f * H)},
      {0, u(0.97f * H), width, height},
      {0, 0, u(0.025f * W), height},
      {sat_sub(width, u(0.025f * W)), 0, width, height},
  };
}

}  // namespace quarn_ocr::tables
