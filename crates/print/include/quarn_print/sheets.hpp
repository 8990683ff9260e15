#pragma once
// Where the pages of a print run go on the physical sheets (pure geometry
// on page sizes, reading no document, so the dialog can call it for every
// preview), and facts about a document's pages that printing needs before
// sheets are laid out.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_geom/matrix.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_print/error.hpp"
#include "quarn_print/settings.hpp"

namespace quarn_print::sheets {

// Sheet margin on every side, gap between n-up cells, cut-mark tick, label margin.
inline constexpr double kMargin = 18;
inline constexpr double kGap = 6;
inline constexpr double kTick = 8;
inline constexpr double kLabelMargin = 8;
// Most tiles one poster page may take, and most sheets one print run may lay out.
inline constexpr std::size_t kMaxPosterTiles = 1024;
inline constexpr std::size_t kMaxSheets = std::size_t{1} << 22;  // 4194304

// One placement of one page.
struct Cell {
  // The part of the page shown, in its displayed space.
  quarn_geom::Rect clip;
  // Displayed-space points to sheet points.
  quarn_geom::Matrix matrix;
  std::uint64_t page = 0;  // zero-based index in the source document
  bool operator==(const Cell&) const = default;
};

// A line segment x1, y1, x2, y2.
struct Segment {
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  bool operator==(const Segment&) const = default;
};

// One physical sheet side; sheet space has its origin at the lower-left
// corner, y up, in points.
struct Sheet {
  std::vector<Cell> cells;          // drawn in order
  std::vector<quarn_geom::Rect> borders;  // stroked
  std::vector<Segment> marks;       // stroked
  double width = 0;
  double height = 0;
};

// The sheets of a print run. `sizes` holds the displayed size of every page
// of the document (entry i for page i); selected pages without a size are
// dropped. Failures are NoPages or Build with the layout's sentence.
std::expected<std::vector<Sheet>, PrintError> layout(std::span<const std::pair<double, double>> sizes,
                                                     const settings::Settings& settings);

// The first paper-table row that fits the size either way round (within
// half a point); none for sizes that are not finite or match no row.
std::optional<std::size_t> matching_paper(double width, double height);

// Whether the page's text, as the page is displayed (/Rotate included),
// mostly runs upwards (bottom to top): each text-showing operator votes up,
// down or not at all, and more up than down votes answer true. A page index
// past the last page answers false.
bool text_reads_up(const quarn_cos::document::Document& document, std::size_t page);

// The walk behind text_reads_up, over one content stream under `matrix`
// (user space to displayed space) with `resources`: every Tj, TJ, ' and "
// adds +1 to `score` when its line runs up, -1 when it runs down, nothing
// when it runs sideways. The line runs along the a and b of the last BT
// (1, 0) or Tm (1, 0 when its operands are no matrix), taken through the
// current matrix; q and Q keep a stack of at most 256 matrices, and a Q with
// none saved goes back to `matrix`. Forms are followed while `depth` is at
// most 3, each with a depth one more, and every form entered takes one
// stream from `budget` as well as its decoding; a form that cannot be read
// is skipped.
void text_direction(const quarn_cos::document::Document& document, std::span<const std::uint8_t> content,
                    const quarn_cos::object::Dict& resources, const quarn_geom::Matrix& matrix, unsigned depth,
                    std::int64_t& score, quarn_cos::budget::DecodeBudget& budget);

}  // namespace quarn_print::sheets
