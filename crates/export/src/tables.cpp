// Tables found from text alignment alone: column anchors where many blocks
// start, rows of blocks at anchors that share a line, runs of rows with
// cells side by side on two anchors or more, and a spanning caption row.
#include <algorithm>
#include <cmath>
#include <optional>
#include <set>

#include "quarn_export/layout.hpp"
#include "quarn_export/numbers.hpp"
#include "quarn_export/text.hpp"

namespace quarn_export::layout {

using numbers::total_key;
using numbers::total_less;

namespace {

constexpr double kNear = 4;
constexpr std::size_t kMaxColumns = 63;

bool near(double a, double b) {
  return std::abs(a - b) <= kNear;
}

struct Anchor {
  double mean = 0;
  std::vector<std::size_t> members;
};

struct Entry {
  std::size_t anchor = 0;
  std::size_t block = 0;
};
using Row = std::vector<Entry>;

// Shared height of two blocks, negative when they are apart: 100 to 112 against 106 to 118 gives
// 6.
double overlap(const Block& a, const Block& b) {
  return std::min(a.y1, b.y1) - std::max(a.y0, b.y0);
}

// State shared by the stages of tables(), which fills it in order: anchors, ascending by mean,
// then anchor_of, and left only once the rows exist. table_row() indexes left by block, so it must
// not run before that.
struct Finder {
  std::span<const Block> blocks;
  std::vector<Anchor> anchors;
  std::vector<std::optional<std::size_t>> anchor_of;
  std::vector<std::optional<std::size_t>> left;

  // Anchor means of the rows' blocks, sorted and merged within 4 points.
  std::vector<double> columns(const std::vector<std::size_t>& block_ids) const {
    std::vector<double> means;
    for (std::size_t b : block_ids)
      if (b < anchor_of.size() && anchor_of[b]) means.push_back(anchors[*anchor_of[b]].mean);
    std::stable_sort(means.begin(), means.end(), [](double a, double b) { return total_less(a, b); });
    std::vector<double> kept;
    // Each mean is compared with the last one kept, not with its neighbour, so 100, 103, 106 gives
    // 100 and 106.
    for (double m : means)
      if (kept.empty() || !near(m, kept.back())) kept.push_back(m);
    return kept;
  }

  std::vector<double> columns_of(std::span<const Row> rows) const {
    std::vector<std::size_t> ids;
    for (const Row& r : rows)
      for (const Entry& e : r) ids.push_back(e.block);
    return columns(ids);
  }

  // True when the row's blocks stand side by side, overlapping by at most kNear, on two different
  // anchors or more. Blocks with a value in left count for neither test, yet stay in the row, so
  // build() still puts their text in cells.
  bool table_row(const Row& row) const {
    std::vector<std::pair<double, double>> spans;
    std::set<std::size_t> distinct;
    for (const Entry& e : row) {
      if (left[e.block]) continue;
      spans.emplace_back(blocks[e.block].x0, blocks[e.block].x1);
      distinct.insert(e.anchor);
    }
    std::stable_sort(spans.begin(), spans.end(),
                     [](const auto& a, const auto& b) { return total_less(a.first, b.first); });
    // The negated comparison makes a NaN edge fail the row instead of passing it.
    for (std::size_t k = 1; k < spans.size(); ++k)
      if (!(spans[k].first >= spans[k - 1].second - kNear)) return false;
    return distinct.size() >= 2;
  }

  // A one-block row that starts at a column and reaches across at least
  // one column boundary.
  bool caption(const Row& row, const std::vector<double>& cols) const {
    if (row.size() != 1) return false;
    const Block& b = blocks[row.front().block];
    bool starts = false, crosses = false;
    // With columns at 72, 192 and 312, a block from 72 to 300 starts at the first and crosses the
    // second, so it qualifies. One ending at 195 does not, because a boundary must lie more than
    // kNear inside both edges.
    for (double c : cols) {
      starts |= near(b.x0, c);
      crosses |= b.x0 + kNear < c && c < b.x1 - kNear;
    }
    return starts && crosses;
  }

  // Turns the chosen rows into a table, or returns nothing when the shape is wrong. That exit
  // comes before any write to taken, so blocks of a rejected run stay free for other uses.
  std::optional<Table> build(const std::vector<const Row*>& rows, std::vector<bool>& taken) const {
    std::set<std::size_t> ids_set;
    for (const Row* r : rows)
      for (const Entry& e : *r) ids_set.insert(e.block);
    const std::vector<std::size_t> ids(ids_set.begin(), ids_set.end());
    const auto cols = columns(ids);
    // Two columns are weak evidence, so they need three rows, captions included. With three
    // columns or more, the caller's minimum of two rows is enough.
    const bool shape_ok =
        (cols.size() == 2 && rows.size() >= 3) || (cols.size() >= 3 && cols.size() <= kMaxColumns);
    if (!shape_ok) return std::nullopt;
    Table table;
    table.columns = cols;
    struct Slot {
      Cell cell;
      std::vector<std::size_t> members;
    };
    for (const Row* r : rows) {
      std::vector<std::optional<Slot>> slots(cols.size());
      for (const Entry& e : *r) {
        const Block& b = blocks[e.block];
        std::optional<std::size_t> col;
        // The first column within reach wins. A block near no column is left out of the table and
        // is not marked as taken.
        for (std::size_t c = 0; c < cols.size() && !col; ++c)
          if (near(b.x0, cols[c])) col = c;
        if (!col) continue;
        const std::string_view t = text::trim(b.text);
        // The first block in a slot sets its style and span; later ones only add their text after
        // a space.
        if (!slots[*col]) {
          std::uint32_t span = 1;
          // With columns at 72, 172, 272 and 372, a block from 72 to 330 has 172 and 272 strictly
          // inside it, so its span is 3.
          for (std::size_t c = *col + 1; c < cols.size(); ++c)
            if (b.x0 + kNear < cols[c] && cols[c] < b.x1 - kNear) ++span;
          slots[*col] = Slot{Cell{std::string(t), b.size, b.color, span, b.bold, b.italic}, {e.block}};
        } else {
          slots[*col]->cell.text += ' ';
          slots[*col]->cell.text += t;
          slots[*col]->members.push_back(e.block);
        }
      }
      std::vector<Cell> cells;
      for (std::size_t c = 0; c < cols.size();) {
        if (!slots[c]) {
          cells.push_back(Cell{});
          ++c;
          continue;
        }
        Cell cell = std::move(slots[c]->cell);
        const std::size_t room = cols.size() - c;
        cell.span =
            static_cast<std::uint32_t>(std::max<std::size_t>(1, std::min<std::size_t>(cell.span, room)));
        // Only blocks whose text reaches an emitted cell are marked. Slots hidden under a wider
        // cell are stepped over by the span, and their blocks stay unmarked.
        for (std::size_t m : slots[c]->members) taken[m] = true;
        c += cell.span;
        cells.push_back(std::move(cell));
      }
      // Trailing empty cells go only from rows that hold a spanning cell; other rows keep one cell
      // per column.
      const bool spans = std::any_of(cells.begin(), cells.end(), [](const Cell& c) { return c.span >= 2; });
      while (spans && !cells.empty() && cells.back().text.empty()) cells.pop_back();
      table.rows.push_back(std::move(cells));
    }
    // The left edge is the first column's mean, not the smallest x0. Taking front() is fine
    // because the shape test demands at least two columns.
    table.x0 = cols.front();
    bool first = true;
    for (std::size_t id : ids) {
      const Block& b = blocks[id];
      if (first) {
        table.y0 = b.y0, table.y1 = b.y1, table.x1 = b.x1;
        first = false;
      } else {
        table.y0 = std::min(table.y0, b.y0);
        table.y1 = std::max(table.y1, b.y1);
        table.x1 = std::max(table.x1, b.x1);
      }
    }
    table.x1 += kNear;
    return table;
  }
};

// Rejects blank blocks and those taller than five times their font size: at size 10, a height of
// 50 passes and 51 does not.
bool candidate(const Block& b) {
  return b.size * 5 >= b.y1 - b.y0 && !text::trim(b.text).empty();
}

}  // namespace

// Clusters left edges into anchors, groups blocks into rows from the highest y1 down, then builds
// a table from each run of table rows. taken always has one flag per block, even when the search
// stops early.
Tables tables(std::span<const Block> blocks) {
  Tables out;
  out.taken.assign(blocks.size(), false);
  Finder f{blocks, {}, std::vector<std::optional<std::size_t>>(blocks.size()), {}};

  std::vector<std::size_t> cands;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (candidate(blocks[i])) cands.push_back(i);
  std::stable_sort(cands.begin(), cands.end(),
                   [&](std::size_t a, std::size_t b) { return total_less(blocks[a].x0, blocks[b].x0); });
  std::vector<Anchor> clusters;
  for (std::size_t i : cands) {
    const double x = blocks[i].x0;
    // Blocks arrive sorted by x0, so only the newest cluster can match. The mean moves as members
    // join: 72 and 74 give 73, then 76 joins and makes it 74.
    if (!clusters.empty() && near(x, clusters.back().mean)) {
      Anchor& c = clusters.back();
      const double n = static_cast<double>(c.members.size());
      c.mean = (x + c.mean * n) / (n + 1);
      c.members.push_back(i);
    } else {
      clusters.push_back(Anchor{x, {i}});
    }
  }
  // A left edge used by one block is no column. Filtering keeps the ascending order that the
  // binary search below depends on.
  for (auto& c : clusters)
    if (c.members.size() >= 2) f.anchors.push_back(std::move(c));
  if (f.anchors.size() < 2) return out;
  for (std::size_t a = 0; a < f.anchors.size(); ++a)
    for (std::size_t m : f.anchors[a].members) f.anchor_of[m] = a;

  std::vector<std::size_t> order(blocks.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (total_key(blocks[a].y1) != total_key(blocks[b].y1)) return total_less(blocks[b].y1, blocks[a].y1);
    return total_less(blocks[a].x0, blocks[b].x0);
  });
  std::vector<Row> rows;
  for (std::size_t i : order) {
    const Block& b = blocks[i];
    if (!candidate(b)) continue;
    // Finds the first anchor at or above x0 - kNear, the lowest that could be near. Blocks without
    // a near anchor enter no row, so they do not interrupt a run either.
    auto it = std::lower_bound(f.anchors.begin(), f.anchors.end(), b.x0 - kNear,
                               [](const Anchor& a, double v) { return total_less(a.mean, v); });
    if (it == f.anchors.end() || !near(it->mean, b.x0)) continue;
    const Entry e{static_cast<std::size_t>(it - f.anchors.begin()), i};
    if (!rows.empty()) {
      const Block& head = blocks[rows.back().front().block];
      // The block joins if it shares more than half of the smaller height with the row's first
      // block. Comparing with that head, not the latest member, stops a staircase of blocks from
      // drifting into one row.
      if (overlap(b, head) > 0.5 * std::min(b.y1 - b.y0, head.y1 - head.y0)) {
        rows.back().push_back(e);
        continue;
      }
    }
    rows.push_back(Row{e});
  }

  f.left = continued_from(blocks);
  std::vector<bool> is_table(rows.size());
  for (std::size_t r = 0; r < rows.size(); ++r) is_table[r] = f.table_row(rows[r]);

  for (std::size_t i = 0; i < rows.size();) {
    if (!is_table[i]) {
      ++i;
      continue;
    }
    const std::size_t a = i;
    std::size_t b = a;
    while (b < rows.size() && is_table[b]) ++b;
    const std::span<const Row> run(rows.data() + a, b - a);
    std::vector<const Row*> chosen;
    const auto cols = f.columns_of(run);
    // Only the rows directly before and after the run are tried as captions, measured against the
    // run's own columns.
    if (a > 0 && f.caption(rows[a - 1], cols)) chosen.push_back(&rows[a - 1]);
    for (const Row& r : run) chosen.push_back(&r);
    if (b < rows.size() && f.caption(rows[b], cols)) chosen.push_back(&rows[b]);
    if (chosen.size() > 1)
      if (auto t = f.build(chosen, out.taken)) out.tables.push_back(std::move(*t));
    i = b;
  }
  return out;
}

}  // namespace quarn_export::layout
