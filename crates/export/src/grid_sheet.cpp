// A ruled table's words as one sheet: each word to the grid block under its
// centre, the words of a block in reading order.
#include <algorithm>
#include <cmath>
#include <limits>

#include "quarn_export/table.hpp"
#include "quarn_export/text.hpp"

namespace quarn_export::table {

namespace {

float height_of(const quarn_ocr::Word& w) { return w.box[3] - w.box[1]; }
float centre_y(const quarn_ocr::Word& w) { return (w.box[1] + w.box[3]) * 0.5f; }

// NaN and values too large give the maximum. Negative values must be kept out by the caller, as
// converting them to an unsigned type is undefined. The float constant rounds to 2^32, so anything
// below it fits.
std::uint32_t to_u32(float v) {
  if (!(v < 4294967295.0f)) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(v);
}

// Points into the caller's words; groups stand in the order in which their first word was met.
struct Group {
  quarn_ocr::tables::CellSpan block;
  std::vector<const quarn_ocr::Word*> words;
};

// Lines top to bottom, each left to right.
std::vector<const quarn_ocr::Word*> reading_order(std::vector<const quarn_ocr::Word*> words) {
  // The strong order also ranks NaN, so a bad box can't break the sort's requirements.
  std::stable_sort(words.begin(), words.end(), [](const auto* a, const auto* b) {
    const float ay = centre_y(*a), by = centre_y(*b);
    if (std::strong_order(ay, by) != 0) return std::strong_order(ay, by) < 0;
    return std::strong_order(a->box[0], b->box[0]) < 0;
  });
  std::vector<const quarn_ocr::Word*> out, line;
  auto close = [&] {
    std::stable_sort(line.begin(), line.end(),
                     [](const auto* a, const auto* b) { return std::strong_order(a->box[0], b->box[0]) < 0; });
    out.insert(out.end(), line.begin(), line.end());
    line.clear();
  };
  for (const auto* w : words) {
    if (!line.empty()) {
      const auto* last = line.back();
      const float overlap = std::min(w->box[3], last->box[3]) - std::max(w->box[1], last->box[1]);
      // A word stays on the line if it overlaps the word before it by more than half the smaller
      // height. Heights 10 to 30 and 14 to 32 overlap by 16, more than 9, so they share a line.
      // Written as a negation so that NaN starts a new line.
      if (!(overlap > 0.5f * std::max(std::min(height_of(*w), height_of(*last)), 1.0f))) close();
    }
    line.push_back(w);
  }
  // The last line has no following word to close it.
  close();
  return out;
}

}  // namespace

TableSheet sheet_from_grid_marked(const quarn_ocr::tables::TableGrid& grid, std::span<const quarn_ocr::Word> words,
                                  std::uint32_t width, std::uint32_t height, std::string_view name,
                                  std::span<const std::array<float, 4>> ignore_zones, bool mark_doubtful,
                                  float threshold) {
  // The skew is in degrees. Word centres are turned by its negative about the image centre to meet
  // the grid, while the ignore zones are compared with the centres before turning.
  const float theta = -grid.skew * 0.017453292f;
  const float cs = std::cos(theta), sn = std::sin(theta);
  const float hw = static_cast<float>(width) * 0.5f, hh = static_cast<float>(height) * 0.5f;
  std::vector<Group> groups;
  for (const auto& w : words) {
    const float x = (w.box[0] + w.box[2]) * 0.5f, y = (w.box[1] + w.box[3]) * 0.5f;
    const bool ignored = std::any_of(ignore_zones.begin(), ignore_zones.end(), [&](const auto& z) {
      return z[0] <= x && x <= z[2] && z[1] <= y && y <= z[3];
    });
    if (ignored) continue;
    const float rx = cs * (x - hw) - sn * (y - hh) + hw;
    const float ry = sn * (x - hw) + cs * (y - hh) + hh;
    // Negated so that NaN is dropped too; this is also what to_u32 relies on.
    if (!(rx >= 0) || !(ry >= 0)) continue;
    const auto block = grid.block_at(to_u32(rx), to_u32(ry));
    if (!block) continue;
    auto it = std::find_if(groups.begin(), groups.end(), [&](const Group& g) { return g.block == *block; });
    if (it == groups.end()) it = groups.insert(groups.end(), Group{*block, {}});
    it->words.push_back(&w);
  }

  TableSheet sheet;
  sheet.name = std::string(name);
  for (const auto& g : groups) {
    TableCell cell;
    cell.row = static_cast<std::uint32_t>(g.block.row);
    cell.column = static_cast<std::uint32_t>(g.block.col);
    cell.column_span = static_cast<std::uint32_t>(g.block.cols);
    cell.row_span = static_cast<std::uint32_t>(g.block.rows);
    const auto ordered = reading_order(g.words);
    // One word below the threshold marks the whole cell, even if its text is blank. Words without
    // a confidence don't count.
    for (const auto* w : ordered)
      if (mark_doubtful && w->confidence && *w->confidence < threshold) cell.marked = true;
    const quarn_ocr::Word* previous = nullptr;
    for (const auto* w : ordered) {
      const auto t = text::trim(w->text);
      // A blank word is passed over without becoming previous, so it adds no second separator.
      if (t.empty()) continue;
      if (previous) {
        const float gap = std::fabs(w->box[1] - previous->box[1]);
        // Compares top edges: with words 20 high, a step of 15 exceeds 12 and starts a new line,
        // while a step of 8 gives a space.
        cell.text += gap > 0.6f * std::max({height_of(*w), height_of(*previous), 1.0f}) ? '\n' : ' ';
      }
      cell.text += t;
      previous = w;
    }
    sheet.cells.push_back(std::move(cell));
  }
  // Groups came in word order, so the cells are put in row and column order here.
  std::stable_sort(sheet.cells.begin(), sheet.cells.end(), [](const TableCell& a, const TableCell& b) {
    return a.row != b.row ? a.row < b.row : a.column < b.column;
  });
  // Neighbouring grid lines that don't increase give width 0.
  for (std::size_t i = 0; i + 1 < grid.xs.size(); ++i)
    sheet.column_widths.push_back(grid.xs[i + 1] > grid.xs[i] ? static_cast<float>(grid.xs[i + 1] - grid.xs[i]) : 0);
  sheet.columns = static_cast<std::uint32_t>(grid.cols());
  sheet.rows = static_cast<std::uint32_t>(grid.rows());
  std::uint32_t filled = 0;
  for (const auto& c : sheet.cells)
    if (c.row == 0 && !c.text.empty()) ++filled;
  sheet.header_rows = std::min(filled, 2u);
  return sheet;
}

}  // namespace quarn_export::table
