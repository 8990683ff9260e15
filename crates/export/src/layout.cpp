// Left neighbours, paragraphs and the flow of pages.
#include "quarn_export/layout.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "quarn_export/numbers.hpp"
#include "quarn_export/text.hpp"

namespace quarn_export::layout {

using numbers::total_key;
using numbers::total_less;

namespace {

// Examined per block at most, so a column of thousands of blocks ending at
// one x stays linear.
constexpr std::size_t kNeighbourWindow = 64;

// An index past the end of the mask counts as free, so an empty mask frees all blocks.
bool free_block(const std::vector<bool>& in_table, std::size_t i) {
  return i >= in_table.size() || !in_table[i];
}

}  // namespace

// For each block, finds the one it continues on its left: the nearest whose right edge lies
// between half a font size before the block's left edge and 1 past it. For a left edge at 100 and
// size 12 that means 94 to 101. Sorting by right edge lets a binary search find the start of that
// range.
std::vector<std::optional<std::size_t>> continued_from(std::span<const Block> blocks) {
  std::vector<std::pair<double, std::size_t>> by_right;
  by_right.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) by_right.emplace_back(blocks[i].x1, i);
  std::stable_sort(by_right.begin(), by_right.end(),
                   [](const auto& a, const auto& b) { return total_less(a.first, b.first); });
  std::vector<std::optional<std::size_t>> out(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const Block& b = blocks[i];
    const double left = b.x0, bottom = b.y0, top = b.y1, height = top - bottom;
    const double from = left - 0.5 * b.size;
    auto it = std::lower_bound(by_right.begin(), by_right.end(), from,
                               [](const auto& e, double v) { return total_less(e.first, v); });
    std::optional<std::size_t> best;
    double best_distance = 0;
    // Rejected candidates and the block itself count towards the window too, which is what keeps
    // the work per block bounded.
    for (std::size_t seen = 0; it != by_right.end() && seen < kNeighbourWindow; ++it, ++seen) {
      if (!(it->first <= left + 1)) break;
      const std::size_t j = it->second;
      if (j == i || j >= blocks.size()) continue;
      const Block& c = blocks[j];
      const double overlap = std::min(top, c.y1) - std::max(bottom, c.y0);
      // The two must share more than half of the lower one's height, which keeps blocks from
      // neighbouring lines apart.
      if (!(overlap > 0.5 * std::min(height, c.y1 - c.y0))) continue;
      const double distance = std::abs(left - c.x1);
      // Strictly nearer, so on a tie the candidate met first stays.
      if (!best || distance < best_distance) {
        best = j;
        best_distance = distance;
      }
    }
    out[i] = best;
  }
  return out;
}

// Chains blocks that continue one another from left to right into one list of runs. Blocks marked
// in in_table are left out, both as members and as neighbours. The runs point into blocks, which
// must outlive the result.
std::vector<std::vector<Run>> paragraphs(std::span<const Block> blocks, const std::vector<bool>& in_table) {
  const auto left = continued_from(blocks);
  std::vector<std::pair<double, std::size_t>> by_left;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (free_block(in_table, i)) by_left.emplace_back(blocks[i].x0, i);
  std::stable_sort(by_left.begin(), by_left.end(), [](const auto& a, const auto& b) {
    if (total_key(a.first) != total_key(b.first)) return total_less(a.first, b.first);
    return a.second < b.second;
  });
  std::vector<std::size_t> root(blocks.size());
  for (std::size_t i = 0; i < root.size(); ++i) root[i] = i;
  std::vector<std::vector<std::size_t>> members(blocks.size());
  for (const auto& [x0, i] : by_left) {
    // Blocks are visited from left to right and the neighbour must start strictly further left, so
    // its root is already final when it is copied here. Text tilted more than 0.1 differently
    // starts a paragraph of its own.
    const auto p = left[i];
    if (p && *p < blocks.size() && free_block(in_table, *p) && total_less(blocks[*p].x0, x0) &&
        std::abs(blocks[i].angle - blocks[*p].angle) <= 0.1)
      root[i] = root[*p];
    members[root[i]].push_back(i);
  }
  std::vector<std::vector<Run>> out;
  for (std::size_t r = 0; r < members.size(); ++r) {
    if (members[r].empty()) continue;
    std::vector<Run> runs;
    for (std::size_t m : members[r]) {
      const Block& b = blocks[m];
      if (!runs.empty()) {
        Run& prev = runs.back();
        // A space is added only where neither side has one, and the blocks ask for it or the gap
        // is wide enough: at size 10, more than 1.2.
        if (!text::ends_with_space(prev.text) && !text::starts_with_space(b.text) &&
            (prev.block->space_after || b.space_before || b.x0 - prev.block->x1 > 0.12 * b.size))
          prev.text += ' ';
      }
      runs.push_back(Run{b.text, &b});
    }
    out.push_back(std::move(runs));
  }
  return out;
}

void SizeTally::add(double size, std::uint64_t bytes) {
  const double twice = size * 2;
  // Sizes are tallied in half points, so nearly equal ones fall together; a non-finite size goes
  // under 0.
  const std::int64_t key = std::isfinite(twice) ? numbers::sat_cast<std::int64_t>(twice) : 0;
  auto [it, fresh] = totals_.try_emplace(key, 0);
  if (fresh) first_seen_.push_back(key);
  it->second = it->second > UINT64_MAX - bytes ? UINT64_MAX : it->second + bytes;
}

double SizeTally::body_size() const {
  if (first_seen_.empty()) return 11;
  std::int64_t best = first_seen_.front();
  for (std::int64_t key : first_seen_)
    if (totals_.at(key) >= totals_.at(best)) best = key;
  return static_cast<double>(best) / 2;
}

double body_size(std::span<const Page> pages) {
  SizeTally tally;
  for (const Page& page : pages)
    for (const Block& b : page.blocks) tally.add(b.size, b.text.size());
  return tally.body_size();
}

namespace {

// Flow order: higher first, then further left.
bool flows_before(double top_a, double left_a, double top_b, double left_b) {
  // Coordinates grow upwards, so the arguments are swapped to put the larger top first. Keys are
  // compared rather than values to keep the order total with NaN.
  if (total_key(top_a) != total_key(top_b)) return total_less(top_b, top_a);
  return total_less(left_a, left_b);
}

// Returns 1 or 2 for a heading and 0 for body text. With a body size of 10, a run of 16 gives
// level 1 and one of 12.5 gives level 2; short bold text of at least body size also gives 2 unless
// it ends in a full stop.
std::uint8_t heading_of(const std::vector<Run>& runs, double body) {
  const double first = runs.front().block->size;
  std::optional<std::uint8_t> level;
  for (const Run& run : runs) {
    const Block& k = *run.block;
    // Small runs of up to three characters, such as a raised footnote number, have no say in the
    // level.
    if (k.size < 0.9 * first && text::chars(text::trim(k.text)) <= 3) continue;
    std::uint8_t l = 0;
    if (k.text.size() > 199)
      l = 0;
    else if (k.size >= 1.6 * body)
      l = 1;
    else if (k.size >= 1.25 * body)
      l = 2;
    else if (k.size >= body && k.bold && k.text.size() < 80 && !k.text.ends_with('.'))
      l = 2;
    // The lowest value wins, so a single counted run of body text makes the whole paragraph body
    // text.
    level = level ? std::min(*level, l) : l;
  }
  return level.value_or(0);
}

struct Entry {
  double top, left;
  Item item;
};

}  // namespace

// The body size comes from the caller, measured over all the pages handed to items, so headings
// are judged alike on each of them. Images are held by pointer, and the pages must outlive the
// items.
std::vector<Item> page_items(std::span<const Page> pages, std::size_t p, double body) {
  std::vector<Item> out;
  const Page& page = pages[p];
  if (p > 0) out.emplace_back(item::PageBreak{});
  auto found = tables(page.blocks);
  std::vector<Entry> entries;
  // The tables are found first, because their taken mask keeps the same blocks from appearing
  // again as paragraphs.
  for (auto& runs : paragraphs(page.blocks, found.taken)) {
    const Block& first = *runs.front().block;
    const std::uint8_t heading = heading_of(runs, body);
    // The position is read from the block in the page, not from runs, so moving runs away here
    // doesn't disturb it.
    entries.push_back(Entry{first.y1, first.x0, item::Paragraph{std::move(runs), heading}});
  }
  for (auto& t : found.tables) {
    // Copied before t is moved into the entry.
    const double top = t.y1, left = t.x0;
    entries.push_back(Entry{top, left, item::Table{std::move(t)}});
  }
  for (const Image& image : page.images) entries.push_back(Entry{image.y1, image.x0, item::Image{&image}});
  // Stable, so at equal positions paragraphs precede tables and tables precede pictures, as they
  // were added.
  std::stable_sort(entries.begin(), entries.end(),
                   [](const Entry& a, const Entry& b) { return flows_before(a.top, a.left, b.top, b.left); });
  for (auto& e : entries) out.push_back(std::move(e.item));
  return out;
}

std::vector<std::size_t> image_order(const Page& page) {
  // A stable sort keeps pictures in the order page_items meets them among
  // themselves: the paragraphs and tables sorted with them move no picture
  // past another.
  std::vector<std::size_t> order(page.images.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Yields indices, not pictures: with tops at 300 and 700 the result is 1, 0.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    const Image& x = page.images[a];
    const Image& y = page.images[b];
    return flows_before(x.y1, x.x0, y.y1, y.x0);
  });
  return order;
}

std::vector<Item> items(std::span<const Page> pages) {
  // Measured once over all pages given, before any page is split into items.
  const double body = body_size(pages);
  std::vector<Item> out;
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (auto& item : page_items(pages, p, body)) out.push_back(std::move(item));
  return out;
}

}  // namespace quarn_export::layout
