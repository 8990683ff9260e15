#pragma once
// Ruled tables in a rendered page image: the horizontal and vertical rules
// are found in an ink mask, gathered into bands that vertical rules hold
// together, and measured as a grid of column and row boundaries with its
// joined cells. Pure computation: no files, no threads, no errors.
//
// Positions are pixels of the page image, origin at the top left, y down; a
// rectangle [x0, y0, x1, y1] covers x0 <= x < x1 and y0 <= y < y1.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace quarn_ocr::tables {

using PixelRect = std::array<std::uint32_t, 4>;

// One ruling line: `pos` is the row (horizontal) or column (vertical), and
// it runs along from `start` to one before `end`.
struct Line {
  std::uint32_t pos = 0;
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  std::uint32_t length() const { return end > start ? end - start : 0; }
  bool operator==(const Line&) const = default;
};

// One block of cells: its first column and row, and how many it covers.
struct CellSpan {
  std::size_t col = 0, row = 0;
  std::size_t cols = 1, rows = 1;
  bool operator==(const CellSpan&) const = default;
};

struct TableGrid {
  std::vector<std::uint32_t> xs;  // column boundaries, ascending
  std::vector<std::uint32_t> ys;  // row boundaries, ascending
  // Every group of joined cells once (a lone cell is 1x1), row-major by the
  // group's first cell; empty for a grid inferred from word alignment.
  std::vector<CellSpan> spans;
  // Degrees straightened out before measuring: xs and ys are in the turned
  // frame, about the image centre.
  float skew = 0;

  std::size_t cols() const { return xs.empty() ? 0 : xs.size() - 1; }
  std::size_t rows() const { return ys.empty() ? 0 : ys.size() - 1; }
  // The block holding (x, y) of the grid's frame; a point on an inner
  // boundary belongs to the cell before it. None outside the grid.
  std::optional<CellSpan> block_at(std::uint32_t x, std::uint32_t y) const;
};

struct TableDetectOptions {
  std::optional<PixelRect> zone;  // everything outside is ignored
  float max_skew = 3.0f;          // degrees; a larger skew is left alone
  float min_density = 0.55f;      // ink share a separator must show
  bool scanned = false;           // column separators need a continuous run
};

// The tables of an RGBA image, largest first; empty when none is found.
std::vector<TableGrid> detect_tables_in(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                        std::uint32_t height, const TableDetectOptions& options,
                                        std::span<const PixelRect> stamp_zones);

// Title block, side column and the four frame bands of a drawing sheet.
std::vector<PixelRect> default_stamp_zones(std::uint32_t width, std::uint32_t height);

// The steps of detection, open for tests.
namespace detail {
enum class Direction : std::uint8_t { Horizontal, Vertical };
struct Mask {
  std::vector<std::uint8_t> ink;  // 1 where dark
  std::uint32_t width = 0, height = 0;
  bool at(std::int64_t x, std::int64_t y) const {
    return x >= 0 && y >= 0 && x < width && y < height && ink[static_cast<std::size_t>(y) * width + x] != 0;
  }
};
Mask ink_mask(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height);
float estimate_skew(const Mask& mask, float max_skew);
Mask straighten(const Mask& mask, float skew);
std::vector<Line> line_candidates(const Mask& mask, Direction direction, std::uint32_t min_length);
std::vector<std::vector<Line>> clusters_by_span(std::vector<Line> lines);
std::vector<std::vector<Line>> bands_of(std::vector<Line> cluster, std::span<const Line> verticals);
std::optional<TableGrid> grid_from_band(const Mask& mask, std::span<const Line> band, std::span<const Line> verticals,
                                        const TableDetectOptions& options, float skew);
std::vector<std::uint32_t> clusters(std::span<const std::uint32_t> positions);
void merge_close_separators(std::vector<std::uint32_t>& positions);
}  // namespace detail

}  // namespace quarn_ocr::tables
