/*
 * Turns selected pages and print settings into sheets, each with its size, the cells that place
 * pages on it, and any borders and marks. layout is the way in: it drops page numbers past the end
 * of the size list, checks the paper, and hands two parallel vectors, page sizes and source page
 * numbers, to the function for the chosen layout. Those functions work with y growing upward, and
 * a cell pairs a clip in page coordinates with the matrix that takes it to the sheet. Rejected
 * settings return a PrintError, not sheets. matching_paper only searches the paper table.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "quarn_print/sheets.hpp"

namespace quarn_print::sheets {
namespace {

using quarn_geom::Matrix;
using quarn_geom::Rect;
using settings::Orientation;
using settings::PageOrder;
using settings::Settings;
using Size2 = std::pair<double, double>;

// layout fills this with the smaller side first, whichever way round the settings give the paper.
// portrait and landscape are only right while shorter <= longer holds.
struct Paper {
  double shorter = 0, longer = 0;
  Size2 portrait() const { return {shorter, longer}; }
  Size2 landscape() const { return {longer, shorter}; }
};

std::unexpected<PrintError> fail(const char* message) { return std::unexpected(PrintError::build(message)); }

// Landscape for a page wider than tall when the choice is automatic.
Size2 sheet_for(const Paper& paper, Orientation orientation, const Size2& page) {
  switch (orientation) {
    case Orientation::Portrait: return paper.portrait();
    case Orientation::Landscape: return paper.landscape();
    case Orientation::Auto: break;
  }
  // The strict comparison sends square pages, and sizes with a NaN, to portrait.
  return page.first > page.second ? paper.landscape() : paper.portrait();
}

// NaN fails isfinite, so one call rejects NaN, infinity, zero and negatives before the value is
// used as a factor or divisor.
bool positive_finite(double v) { return std::isfinite(v) && v > 0; }

// Makes one sheet per selected page, and the sheet's orientation may differ from page to page when
// it is automatic. pages and indices must have the same length, since indices[i] names the source
// page of pages[i].
std::expected<std::vector<Sheet>, PrintError> size_layout(const std::vector<Size2>& pages,
                                                          const std::vector<std::uint64_t>& indices,
                                                          const Paper& paper, const Settings& settings,
                                                          const settings::Size& size) {
  std::vector<Sheet> sheets;
  sheets.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pages[i];
    const auto [sw, sh] = sheet_for(paper, settings.orientation, pages[i]);
    // The smaller ratio keeps both sides inside the box. A 1224 x 1584 page on 612 x 792 paper
    // gives min(576/1224, 756/1584) = 0.47. A page without a positive width and height gets 1,
    // which avoids dividing by zero.
    const double fit = w > 0 && h > 0 ? std::min((sw - 36) / w, (sh - 36) / h) : 1;
    double s = 1;
    switch (size.mode.kind) {
      case settings::SizeMode::Kind::Fit: s = fit; break;
      // Capped at 1, so a small page keeps its size here, while Fit would enlarge it.
      case settings::SizeMode::Kind::Shrink: s = std::min(fit, 1.0); break;
      case settings::SizeMode::Kind::Actual: s = 1; break;
      case settings::SizeMode::Kind::Custom:
        if (!positive_finite(size.mode.percent)) return fail("the scale must be more than 0%");
        s = size.mode.percent / 100;
        break;
    }
    Sheet sheet;
    sheet.width = sw;
    sheet.height = sh;
    // The offsets are half of what the scaled page leaves over, which centres it. They turn
    // negative when Actual or Custom makes the page larger than the sheet, and the page then runs
    // over both edges equally.
    sheet.cells.push_back({Rect{0, 0, w, h}, Matrix{s, 0, 0, s, (sw - s * w) / 2, (sh - s * h) / 2}, indices[i]});
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// Puts up to k pages on a sheet in a grid of equal cells. The sheet size and grid are settled once
// for the whole run, so pages must not be empty: a square grid reads pages[0] to choose the
// orientation.
std::expected<std::vector<Sheet>, PrintError> multiple_layout(const std::vector<Size2>& pages,
                                                              const std::vector<std::uint64_t>& indices,
                                                              const Paper& paper, const Settings& settings,
                                                              const settings::Multiple& m) {
  const std::uint64_t l = m.landscape_rows, c = m.landscape_columns;
  const std::uint64_t grid = l * c;  // both are 32-bit, so the product fits
  if (grid < 1 || grid > 256) return fail("invalid number of pages per sheet");
  // per_sheet may be smaller than the grid, in which case the last cells stay empty. Zero has to
  // be refused because k divides the page count below.
  const std::uint64_t k = std::min<std::uint64_t>(grid, m.per_sheet);
  if (k == 0) return fail("invalid number of pages per sheet");

  Size2 sheet_size;
  std::uint64_t rows = 0, columns = 0;
  // A square grid looks the same both ways, so the first page decides. Otherwise the grid's own
  // shape decides when the orientation is automatic.
  if (l == c) {
    const bool wide = settings.orientation == Orientation::Landscape ||
                      (settings.orientation == Orientation::Auto && pages[0].first > pages[0].second);
    sheet_size = wide ? paper.landscape() : paper.portrait();
    rows = columns = l;
  } else if (settings.orientation == Orientation::Landscape ||
             (settings.orientation == Orientation::Auto && l < c)) {
    sheet_size = paper.landscape();
    rows = l, columns = c;
  } else {
    sheet_size = paper.portrait();
    // The settings describe the grid as seen in landscape, so portrait swaps it: 2 rows by 3
    // columns becomes 3 rows by 2 columns.
    rows = c, columns = l;
  }
  const auto [sw, sh] = sheet_size;
  // Gaps lie only between cells, hence columns - 1. The grid check above guarantees at least one
  // row and column, so the unsigned subtraction cannot wrap.
  const double cw = (sw - 36 - kGap * static_cast<double>(columns - 1)) / static_cast<double>(columns);
  const double ch = (sh - 36 - kGap * static_cast<double>(rows - 1)) / static_cast<double>(rows);
  if (!(cw > 0) || !(ch > 0)) return fail("the page grid does not fit on the paper");

  const std::uint64_t n = pages.size();
  // Rounds up: 10 pages at 4 per sheet give (10 + 3) / 4 = 3 sheets.
  const std::uint64_t count = (n + k - 1) / k;
  std::vector<Sheet> sheets;
  sheets.reserve(count);
  for (std::uint64_t s = 0; s < count; ++s) {
    Sheet sheet;
    sheet.width = sw;
    sheet.height = sh;
    if (m.order == PageOrder::CutAndStack) {
      // Marks are made for inner cuts only, so i starts at 1. Each cut line runs through the
      // middle of a gap and gets a short tick at both ends of the sheet, clear of the middle.
      for (std::uint64_t i = 1; i < columns; ++i) {
        const double x = kMargin + static_cast<double>(i) * (cw + kGap) - kGap / 2;
        sheet.marks.push_back({x, kMargin, x, kMargin + kTick});
        sheet.marks.push_back({x, sh - kMargin - kTick, x, sh - kMargin});
      }
      for (std::uint64_t i = 1; i < rows; ++i) {
        const double y = (sh - kMargin) - static_cast<double>(i) * (ch + kGap) + kGap / 2;
        sheet.marks.push_back({kMargin, y, kMargin + kTick, y});
        sheet.marks.push_back({sw - kMargin - kTick, y, sw - kMargin, y});
      }
    }
    for (std::uint64_t j = 0; j < k; ++j) {
      // Cut and stack gives cell j a run of count consecutive pages through the pile of sheets.
      // With 10 pages and 3 sheets, sheet 0 holds positions 0, 3, 6, 9 and sheet 1 holds 1, 4, 7,
      // so the cut piles can be laid on each other in order. The other orders fill one sheet
      // before the next. Positions past the last page leave their cell empty.
      const std::uint64_t q = m.order == PageOrder::CutAndStack ? j * count + s : s * k + j;
      if (q >= n) continue;
      std::uint64_t row = 0, column = 0;
      // Horizontal orders walk along a row first, vertical ones down a column first, and the
      // reversed ones count columns from the right. With 3 columns and j = 4, Horizontal gives row
      // 1, column 1. Because k <= grid, row and column stay inside the grid.
      switch (m.order) {
        case PageOrder::Horizontal:
        case PageOrder::CutAndStack: row = j / columns, column = j % columns; break;
        case PageOrder::HorizontalReversed: row = j / columns, column = columns - 1 - j % columns; break;
        case PageOrder::Vertical: row = j % rows, column = j / rows; break;
        case PageOrder::VerticalReversed: row = j % rows, column = columns - 1 - j / rows; break;
      }
      const double left = kMargin + static_cast<double>(column) * (cw + kGap);
      // Row 0 is the top row while y grows upward, so rows are measured down from the top margin.
      const double top = (sh - kMargin) - static_cast<double>(row) * (ch + kGap);
      const double bottom = top - ch;

      const auto [w, h] = pages[q];
      if (!positive_finite(w) || !positive_finite(h)) return fail("invalid page size");
      // Turns the page when the cell is wide and the page is not, or the reverse. The difference
      // of more than 1 keeps nearly square pages upright, as turning them gains almost nothing.
      const bool turned = m.auto_rotate && ((ch < cw) != (h < w)) && std::abs(w - h) > 1;
      const double scale = turned ? std::min(cw / h, ch / w) : std::min(cw / w, ch / h);
      // The sides are finite by now, but extreme ones can still make the ratio underflow to 0 or
      // overflow.
      if (!positive_finite(scale)) return fail("page size cannot be scaled to the grid");
      // The turned matrix maps x to up and y to left, a quarter turn counterclockwise. The page's
      // height then extends left from the origin, so the x offset is the right edge of the placed
      // page, hence the extra scale * h.
      const Matrix matrix = turned ? Matrix{0, scale, -scale, 0, left + (cw - scale * h) / 2 + scale * h,
                                            bottom + (ch - scale * w) / 2}
                                   : Matrix{scale, 0, 0, scale, left + (cw - scale * w) / 2,
                                            bottom + (ch - scale * h) / 2};
      const Rect clip{0, 0, w, h};
      // The border follows the placed page, not the cell, so it is smaller than the cell when the
      // proportions differ.
      if (m.border) sheet.borders.push_back(matrix.bbox(clip));
      sheet.cells.push_back({clip, matrix, indices[q]});
    }
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

// Pairs pages so that the folded pile reads in order, with two pages per side and four per sheet
// of paper. The paper is landscape whatever orientation the settings ask for.
std::vector<Sheet> booklet_layout(const std::vector<Size2>& pages, const std::vector<std::uint64_t>& indices,
                                  const Paper& paper, const settings::Booklet& b) {
  const auto [sw, sh] = paper.landscape();
  const std::uint64_t n = pages.size();
  // Rounds up to whole sheets of paper. Six pages give 2 sheets with 8 positions, and positions 6
  // and 7 stay blank.
  const std::uint64_t count = (n + 3) / 4;
  const double hw = sw / 2 - kMargin, hh = sh - 36;

  const auto place = [&](Sheet& sheet, std::uint64_t position, bool right) {
    // A blank position adds no cell, but side still returns its sheet. Dropping an empty side
    // would put later fronts and backs out of step.
    if (position >= n) return;
    const auto [w, h] = pages[position];
    const double s = w > 0 && h > 0 ? std::min(hw / w, hh / h) : 1;
    // The right half starts at sw / 2 and the left half ends there, so the two boxes meet at the
    // fold.
    const double e = (right ? sw / 2 : kMargin) + (hw - s * w) / 2;
    const double f = kMargin + (hh - s * h) / 2;
    sheet.cells.push_back({Rect{0, 0, w, h}, Matrix{s, 0, 0, s, e, f}, indices[position]});
  };
  const auto side = [&](std::uint64_t left, std::uint64_t right) {
    // Binding on the right mirrors the two halves and leaves the pairing as it is.
    if (b.binding == settings::Binding::Right) std::swap(left, right);
    Sheet sheet;
    sheet.width = sw;
    sheet.height = sh;
    place(sheet, left, false);
    place(sheet, right, true);
    return sheet;
  };

  std::vector<Sheet> sheets;
  for (std::uint64_t s = 0; s < count; ++s) {
    // For six pages the sides are (7, 0) and (1, 6), then (5, 2) and (3, 4). The two positions add
    // up to 4 * count - 1 on every side. A front directly precedes its back when both are wanted.
    if (b.subset != settings::BookletSubset::Back) sheets.push_back(side(4 * count - 1 - 2 * s, 2 * s));
    if (b.subset != settings::BookletSubset::Front) sheets.push_back(side(2 * s + 1, 4 * count - 2 - 2 * s));
  }
  return sheets;
}

// Enlarges each page and cuts it into overlapping tiles, one per sheet, from left to right and
// then top to bottom. The first loop only counts and checks, and the second builds from the stored
// grids.
std::expected<std::vector<Sheet>, PrintError> poster_layout(const std::vector<Size2>& pages,
                                                            const std::vector<std::uint64_t>& indices,
                                                            const Paper& paper, const Settings& settings,
                                                            const settings::Poster& p) {
  if (!positive_finite(p.tile_scale) || !std::isfinite(p.overlap) || p.overlap < 0)
    return fail("invalid tile scale or overlap");
  const double t = p.tile_scale / 100, o = p.overlap;
  struct Grid {
    double sw, sh, dx, dy;
    std::uint32_t nx, ny;
  };
  // Every page's tiles are counted before any sheet is made, so a run that
  // would be too large is refused without building it first.
  std::vector<Grid> grids;
  grids.reserve(pages.size());
  std::size_t total = 0;
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pages[i];
    const auto [sw, sh] = sheet_for(paper, settings.orientation, pages[i]);
    const double pw = sw - 36, ph = sh - 36;
    // Keeps the overlap under half of the printable box, which also makes the steps dx and dy
    // positive for the divisions below.
    if (2 * o >= std::min(pw, ph)) return fail("the overlap is larger than the tile");
    const double dx = pw - o, dy = ph - o;
    // Counted in floating point first: a huge scale must not overflow the
    // tile counters.
    const double across = std::max(1.0, std::ceil((w * t - o) / dx));
    const double down = std::max(1.0, std::ceil((h * t - o) / dy));
    if (!(across * down <= static_cast<double>(kMaxPosterTiles)))
      return fail("the poster would need more than 1024 sheets");
    // The per-page limit above comes first, so this cast and those into Grid only see small whole
    // numbers.
    total += static_cast<std::size_t>(across * down);
    if (total > kMaxSheets) return fail("the print run would need more than 4194304 sheets");
    grids.push_back({sw, sh, dx, dy, static_cast<std::uint32_t>(across), static_cast<std::uint32_t>(down)});
  }
  std::vector<Sheet> sheets;
  sheets.reserve(total);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pages[i];
    const auto [sw, sh, dx, dy, nx, ny] = grids[i];
    const double pw = sw - 36, ph = sh - 36;
    const double right = sw - kMargin, top = sh - kMargin;
    for (std::uint32_t r = 0; r < ny; ++r) {
      for (std::uint32_t c = 0; c < nx; ++c) {
        // bx and by are the tile's left and top edges on the enlarged page, with by falling as r
        // grows. Dividing by t brings them back to page units for the clip.
        const double bx = c * dx, by = h * t - r * dy;
        // The clip is the tile's whole printable box: tiles at the right and
        // bottom run past the poster, where the page draws nothing.
        const Rect clip{bx / t, (by - ph) / t, (bx + pw) / t, by / t};
        Sheet sheet;
        sheet.width = sw;
        sheet.height = sh;
        // Subtracting bx and by moves the tile's top left corner to the top left of the printable
        // box.
        sheet.cells.push_back({clip, Matrix{t, 0, 0, t, kMargin - bx, top - by}, indices[i]});
        if (p.cut_marks) {
          // Two short lines at each corner, starting 2 units outside the box so that they stay off
          // the picture.
          sheet.marks = {{16, 18, 2, 18},
                         {18, 16, 18, 2},
                         {right + 2, 18, right + 16, 18},
                         {right, 16, right, 2},
                         {16, top, 2, top},
                         {18, top + 2, 18, top + 16},
                         {right + 2, top, right + 16, top},
                         {right, top + 2, right, top + 16}};
        }
        sheets.push_back(std::move(sheet));
      }
    }
  }
  return sheets;
}

// Fits one page, or the area chosen on it, to each label, turning it when its shape differs from
// the label's. Small areas are enlarged, as the scale has no cap. Automatic orientation counts as
// portrait here.
std::vector<Sheet> label_layout(const std::vector<Size2>& pages, const std::vector<std::uint64_t>& indices,
                                const Paper& paper, const Settings& settings, const settings::Label& label) {
  const auto [sw, sh] = settings.orientation == Orientation::Landscape ? paper.landscape() : paper.portrait();
  const double pw = sw - 2 * kLabelMargin, ph = sh - 2 * kLabelMargin;
  std::vector<Sheet> sheets;
  sheets.reserve(pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const auto [w, h] = pages[i];
    const std::uint64_t page = indices[i];
    double lx = 0, ly = 0, hx = w, hy = h;
    bool clockwise = false;
    // label_areas is looked up by source page number, not by position in the print run, so a
    // repeated page uses the same area.
    if (page < settings.label_areas.size() && settings.label_areas[page]) {
      const auto& area = *settings.label_areas[page];
      clockwise = area.clockwise;
      // Trims the area to the page. An area of 1 unit or less on either side, or with swapped
      // corners, is replaced by the whole page, though its clockwise choice still counts.
      const double ax = std::max(area.rect.x0, 0.0), ay = std::max(area.rect.y0, 0.0);
      const double bx = std::min(area.rect.x1, w), by = std::min(area.rect.y1, h);
      // NaN corners compare false and fall back to the whole page.
      if (bx - ax > 1 && by - ay > 1) lx = ax, ly = ay, hx = bx, hy = by;
    }
    const double rw = hx - lx, rh = hy - ly;
    // code counts counterclockwise quarter turns: 0 upright, 1 left, 2 upside down, 3 clockwise.
    int code = label.upside_down ? 2 : 0;
    double s = 1;
    if ((ph < pw) != (rh < rw)) {
      // The exclusive or adds the half turn of an upside-down label: 1 becomes 3 and 3 becomes 1,
      // so upside_down reverses the direction too.
      code ^= clockwise ? 3 : 1;
      if (rw > 0 && rh > 0) s = std::min(pw / rh, ph / rw);
    } else if (rw > 0 && rh > 0) {
      s = std::min(pw / rw, ph / rh);
    }
    const bool quarter = code == 1 || code == 3;
    // Size of the area on the sheet, where an odd quarter turn exchanges its sides.
    const double bw = quarter ? rh * s : rw * s, bh = quarter ? rw * s : rh * s;
    const double left = kLabelMargin + (pw - bw) / 2, bottom = kLabelMargin + (ph - bh) / 2;
    const double right = left + bw, top = bottom + bh;
    Matrix m;
    // x and y are where the area's lower left corner lands, which depends on the turn: a quarter
    // turn left puts it at the bottom right of the box, a half turn at the top right.
    double x = left, y = bottom;
    switch (code) {
      case 0: m = {s, 0, 0, s, 0, 0}; break;
      case 1: m = {0, s, -s, 0, 0, 0}, x = right; break;
      case 2: m = {-s, 0, 0, -s, 0, 0}, x = right, y = top; break;
      default: m = {0, -s, s, 0, 0, 0}, y = top; break;
    }
    // Solves for the offset that takes (lx, ly) to (x, y), so it must come after the switch has
    // set both the matrix and the corner.
    m.e = x - (lx * m.a + ly * m.c);
    m.f = y - (lx * m.b + ly * m.d);
    Sheet sheet;
    sheet.width = sw;
    sheet.height = sh;
    sheet.cells.push_back({Rect{lx, ly, hx, hy}, m, page});
    sheets.push_back(std::move(sheet));
  }
  return sheets;
}

}  // namespace

std::expected<std::vector<Sheet>, PrintError> layout(std::span<const std::pair<double, double>> sizes,
                                                     const Settings& settings) {
  std::vector<Size2> pages;
  std::vector<std::uint64_t> indices;
  // Keeps the order and repeats of the selection. Numbers past the document are skipped silently,
  // and only a selection with nothing left is an error.
  for (const std::uint64_t p : settings.pages) {
    if (p >= sizes.size()) continue;
    pages.push_back(sizes[p]);
    indices.push_back(p);
  }
  if (pages.empty()) return std::unexpected(PrintError::no_pages());
  const auto [pw, ph] = settings.paper;
  // The lower limit of 72 keeps the box positive after 36 is taken off each side length.
  if (!std::isfinite(pw) || !std::isfinite(ph) || pw < 72 || ph < 72) return fail("invalid paper size");
  const Paper paper{std::min(pw, ph), std::max(pw, ph)};

  // Has one overload per kind of layout, and a new kind needs its own or std::visit will not
  // compile. It holds references to locals of layout, which is fine because the visit ends before
  // layout returns.
  struct Visit {
    const std::vector<Size2>& pages;
    const std::vector<std::uint64_t>& indices;
    const Paper& paper;
    const Settings& settings;
    std::expected<std::vector<Sheet>, PrintError> operator()(const settings::Size& s) const {
      return size_layout(pages, indices, paper, settings, s);
    }
    std::expected<std::vector<Sheet>, PrintError> operator()(const settings::Multiple& m) const {
      return multiple_layout(pages, indices, paper, settings, m);
    }
    std::expected<std::vector<Sheet>, PrintError> operator()(const settings::Booklet& b) const {
      return booklet_layout(pages, indices, paper, b);
    }
    std::expected<std::vector<Sheet>, PrintError> operator()(const settings::Poster& p) const {
      return poster_layout(pages, indices, paper, settings, p);
    }
    std::expected<std::vector<Sheet>, PrintError> operator()(const settings::Label& l) const {
      return label_layout(pages, indices, paper, settings, l);
    }
  };
  return std::visit(Visit{pages, indices, paper, settings}, settings.layout.value);
}

// Returns the index of the first table row within 0.5 of both sides, in either orientation. The
// smaller side is compared with row.width, so a row matches only if it is stored with its short
// side as width.
std::optional<std::size_t> matching_paper(double width, double height) {
  if (!std::isfinite(width) || !std::isfinite(height)) return std::nullopt;
  const double shorter = std::min(width, height), longer = std::max(width, height);
  for (std::size_t i = 0; i < settings::PAPERS.size(); ++i) {
    const auto& row = settings::PAPERS[i];
    if (std::abs(row.width - shorter) <= 0.5 && std::abs(row.height - longer) <= 0.5) return i;
  }
  return std::nullopt;
}

}  // namespace quarn_print::sheets
