/*
 * Gathers placed text lines into rows, and rows into blocks with their texts, by comparing
 * baselines, gaps, sizes and styles. group_layout first builds rows from neighbours in the input,
 * then turns right-to-left rows into reading order, then adds each row to the latest block or
 * opens a new one, and finally derives the flowing text and layers of each block. That order
 * matters: row building measures gaps from left to right, and the flowing text needs a block's
 * final right edge. Rows, spans and blocks hold indices into `lines`, so is_centred must be given
 * the same vector in the same order.
 */
#include "quarn_edit/text/regions/grouping.hpp"

#include <algorithm>
#include <cmath>
#include <map>

#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::regions::grouping {

using blocks::TextBlock;

namespace {

struct Vec {
  double x = 0, y = 0;
};

// The text matrix's first row taken through the linear part of the ctm; translation is left out
// because only the direction matters.
Vec raw_direction(const TextLine& l) {
  const auto& t = l.text_matrix;
  const auto& c = l.ctm;
  return {t.a * c.a + t.b * c.c, t.a * c.b + t.b * c.d};
}

// Unit vector of the baseline. A zero, tiny or non-finite length falls back to horizontal, so
// across() never divides by zero.
Vec direction(const TextLine& l) {
  Vec v = raw_direction(l);
  const double h = std::hypot(v.x, v.y);
  if (!std::isfinite(h) || !(h > 0.000000001)) return {1, 0};
  return {v.x / h, v.y / h};
}

// Signed distance of the line's start from the origin, measured at right angles to its baseline.
// For horizontal text it is simply start.y, so lines on one baseline agree whatever their x, and a
// line lower on the page has the smaller value.
double across(const TextLine& l) {
  Vec d = direction(l);
  return d.x * l.start.y - d.y * l.start.x;
}

double along0(const TextLine& l) { return l.baseline_bounds[0]; }
double along1(const TextLine& l) { return l.baseline_bounds[2]; }
// Render mode 3 in PDF neither fills nor strokes the glyphs, as in a hidden text layer.
bool invisible(const TextLine& l) { return l.state.render_mode == 3; }

// A NaN operand gives way to the other one, so one bad coordinate does not spoil a whole box; the
// result is NaN only when both are. std::min alone would depend on the argument order.
double min_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }
double max_of(double a, double b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }

std::array<double, 4> union_box(const std::array<double, 4>& a, const std::array<double, 4>& b) {
  return {min_of(a[0], b[0]), min_of(a[1], b[1]), max_of(a[2], b[2]), max_of(a[3], b[3])};
}

double angle_of(const TextLine& l) {
  Vec v = raw_direction(l);
  return std::atan2(v.y, v.x) * 57.29577951308232;
}

bool white(char32_t c) { return interp::is_white(c); }

bool ends_white(std::string_view s) {
  if (s.empty()) return false;
  // A UTF-8 character takes at most four bytes, so the last four hold the whole final character.
  // The cut may split an earlier one, but only the last decoded character is looked at.
  auto chars = quarn_fonts::pdf::decode_utf8(s.substr(s.size() > 4 ? s.size() - 4 : 0));
  return !chars.empty() && white(chars.back());
}

bool begins_white(std::string_view s) {
  if (s.empty()) return false;
  auto chars = quarn_fonts::pdf::decode_utf8(s.substr(0, std::min<std::size_t>(4, s.size())));
  return !chars.empty() && white(chars.front());
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) quarn_fonts::pdf::append_utf8(out, c);
  return out;
}

// Trims Unicode white space at both ends, keeping the ideographic space.
std::string trim_row(std::string_view s) {
  auto chars = quarn_fonts::pdf::decode_utf8(s);
  auto trimmable = [](char32_t c) { return c != 0x3000 && white(c); };
  std::size_t b = 0, e = chars.size();
  while (b < e && trimmable(chars[b])) ++b;
  while (e > b && trimmable(chars[e - 1])) --e;
  return encode(std::u32string_view(chars).substr(b, e - b));
}

std::string trim_leading(std::string_view s) {
  auto chars = quarn_fonts::pdf::decode_utf8(s);
  std::size_t b = 0;
  while (b < chars.size() && white(chars[b])) ++b;
  return encode(std::u32string_view(chars).substr(b));
}

// True for a name that identifies no font: empty, or a bare subset tag such as "ABCDEF+" with
// nothing after the plus sign.
bool blank_name(std::string_view name) {
  if (name.empty()) return true;
  if (name.size() != 7 || name[6] != '+') return false;
  for (std::size_t i = 0; i < 6; ++i)
    if (name[i] < 'A' || name[i] > 'Z') return false;
  return true;
}

struct RowGeometry {
  double start = 0, end = 0;
  std::array<double, 4> box{};
  bool any = false;
};

RowGeometry geometry(const std::vector<TextLine>& lines, const std::vector<std::size_t>& row) {
  RowGeometry g;
  for (std::size_t i : row) {
    if (i >= lines.size()) continue;
    const auto& l = lines[i];
    // The first line in range is copied, not merged, since merging with the zeroed box would
    // stretch the result to the origin. `any` stays false when no index is in range.
    if (!g.any) {
      g.start = along0(l);
      g.end = along1(l);
      g.box = l.rect;
      g.any = true;
    } else {
      g.start = min_of(g.start, along0(l));
      g.end = max_of(g.end, along1(l));
      g.box = union_box(g.box, l.rect);
    }
  }
  return g;
}

const TextLine* first_in_range(const std::vector<TextLine>& lines, const std::vector<std::size_t>& row) {
  for (std::size_t i : row)
    if (i < lines.size()) return &lines[i];
  return nullptr;
}

enum class Flow { Rtl, Ltr, Neutral };

// How a line's own text runs: right to left when it has a right-to-left
// letter, left to right when it has a left-to-right letter or a digit.
Flow flow_of(std::string_view text) {
  // Only remembered, because a later right-to-left cluster still decides the line: digits followed
  // by a Hebrew letter give Rtl, digits alone Ltr.
  bool ltr = false;
  for (const auto& c : bidi::clusters(text)) {
    if (c.cls == bidi::Class::RightToLeft) return Flow::Rtl;
    if (c.cls == bidi::Class::LeftToRight || c.cls == bidi::Class::Digit) ltr = true;
  }
  return ltr ? Flow::Ltr : Flow::Neutral;
}

bool rtl_row(const std::vector<TextLine>& lines, const std::vector<std::size_t>& row) {
  // A single line has no neighbours to change places with, so it needs no turning.
  if (row.size() < 2) return false;
  std::string text;
  for (std::size_t i : row)
    if (i < lines.size()) text += lines[i].text;
  return bidi::rtl_base(text);
}

// A right-to-left row is read from its rightmost line: the rows pass built it
// from left to right, so its lines are turned round, except that a stretch of
// left-to-right lines (with neutral lines between them) keeps its order, as a
// Latin phrase inside Hebrew does.
void to_reading_order(const std::vector<TextLine>& lines, std::vector<std::size_t>& row) {
  std::reverse(row.begin(), row.end());
  auto flow = [&](std::size_t i) { return i < lines.size() ? flow_of(lines[i].text) : Flow::Neutral; };
  for (std::size_t k = 0; k < row.size();) {
    if (flow(row[k]) != Flow::Ltr) {
      ++k;
      continue;
    }
    // `last` moves only on to a left-to-right line, so neutral lines between two such lines belong
    // to the stretch and trailing ones do not. With Latin A and B left of Hebrew C, the row A B C
    // is reversed to C B A, and turning the stretch B A back gives C A B.
    std::size_t last = k;
    for (std::size_t j = k + 1; j < row.size(); ++j) {
      const Flow f = flow(row[j]);
      if (f == Flow::Rtl) break;
      if (f == Flow::Ltr) last = j;
    }
    std::reverse(row.begin() + static_cast<std::ptrdiff_t>(k), row.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    k = last + 1;
  }
}

void append_row(TextBlock& block, const std::vector<TextLine>& lines, const std::vector<std::size_t>& row,
                bool rtl) {
  if (!block.rows.empty()) block.editor_text.push_back('\n');
  std::string row_text;
  for (std::size_t xi : row) {
    if (xi >= lines.size()) continue;
    const TextLine& x = lines[xi];
    // Compares only with a line of this same row: for the row's first line, block.lines.back()
    // belongs to an earlier row, and no space is wanted there.
    if (!block.lines.empty() && std::find(row.begin(), row.end(), block.lines.back()) != row.end() &&
        block.lines.back() < lines.size()) {
      const TextLine& q = lines[block.lines.back()];
      // In a right-to-left row the line read next usually stands to the left.
      const double limit = 0.12 * x.size;
      const bool wide = rtl ? along0(x) - along1(q) > limit || along0(q) - along1(x) > limit
                            : along0(x) - along1(q) > limit;
      // A visible gap stands for a space unless either side already has one. At size 10 the gap
      // must exceed 1.2 units. The space goes into both texts so that they stay in step.
      if (!ends_white(row_text) && !begins_white(x.text) && wide) {
        row_text.push_back(' ');
        block.editor_text.push_back(' ');
      }
    }
    const std::size_t before = block.editor_text.size();
    block.editor_text += x.text;
    // The span is a half-open byte range of editor_text. Inserted spaces and newlines lie outside
    // the spans, which is why `before` is taken after the space is pushed.
    block.spans.push_back({before, block.editor_text.size(), xi});
    row_text += x.text;
    if (!invisible(x)) block.invisible = false;
    block.lines.push_back(xi);
  }
  // `text` joins rows as prose: a final hyphen is dropped, so "exam-" and "ple" give "example",
  // and otherwise one space separates them. editor_text keeps the hyphen and the row break.
  if (!block.text.empty()) {
    if (block.text.back() == '-')
      block.text.pop_back();
    else
      block.text.push_back(' ');
  }
  block.text += trim_row(row_text);
  block.rect = union_box(block.rect, geometry(lines, row).box);
  block.rows.push_back(row);
}

// Joins the next row on to `flow`: nothing is added after white space, a final hyphen is removed,
// and otherwise `n` spaces are added. The cap of 2^20 keeps a huge count from the document from
// exhausting memory.
void soft_join(std::string& flow, std::uint64_t n) {
  if (ends_white(flow)) return;
  if (!flow.empty() && flow.back() == '-') {
    flow.pop_back();
    return;
  }
  flow.append(static_cast<std::size_t>(std::min<std::uint64_t>(n, 1u << 20)), ' ');
}

// Needs all the block's rows and its final rect, so it runs once, after the last append_row.
void finish_block(TextBlock& block, const std::vector<TextLine>& lines) {
  std::vector<std::string> pieces;
  {
    std::size_t start = 0;
    for (;;) {
      auto nl = block.editor_text.find('\n', start);
      pieces.push_back(block.editor_text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
      if (nl == std::string::npos) break;
      start = nl + 1;
    }
  }
  // A line whose own text contains a newline yields more pieces than rows, and the pieces can then
  // no longer be matched to rows by index; the editor text is used unchanged.
  if (pieces.size() != block.rows.size()) {
    block.flow_text = block.editor_text;
  } else {
    std::string flow;
    for (std::size_t r = 0; r < pieces.size(); ++r) {
      if (r > 0) {
        const auto& row = block.rows[r];
        // The break flags are read from the row's first line in reading order, which describes how
        // that row was reached from the one before.
        const TextLine* f = row.empty() || row[0] >= lines.size() ? nullptr : &lines[row[0]];
        if (!f) {
          flow.push_back('\n');
        } else if (f->hard_break) {
          flow.push_back('\n');
        } else if (f->soft_break) {
          soft_join(flow, f->soft_breaks);
        } else {
          // A size that is no number drops out, as in every other maximum here.
          const double s = max_of(f->size, 1.0);
          auto extent = [&](const std::vector<std::size_t>& rw) {
            double left = NAN, right = NAN;
            for (std::size_t i : rw)
              if (i < lines.size()) {
                left = min_of(left, lines[i].rect[0]);
                right = max_of(right, lines[i].rect[2]);
              }
            return std::pair(left, right);
          };
          auto [prev_left, prev_right] = extent(block.rows[r - 1]);
          auto [cur_left, cur_right] = extent(row);
          const double block_right = block.rect[2];
          // With no recorded break, the row is taken as wrapped if the previous one nearly fills
          // the block, is at least eight sizes wide, and leaves less room than this row needs. At
          // size 10, a previous row from 100 to 295 in a block ending at 300 leaves 5 units,
          // within the 7.5 allowed, so a 60-unit row is joined. A NaN extent fails the test and
          // keeps the newline.
          if (block_right - prev_right <= 0.75 * s && prev_right - prev_left >= 8 * s &&
              block_right - prev_right < (cur_right - cur_left) + 0.25 * s)
            soft_join(flow, 1);
          else
            flow.push_back('\n');
        }
      }
      flow += pieces[r];
    }
    block.flow_text = std::move(flow);
  }
  for (std::size_t i : block.lines) {
    if (i >= lines.size()) continue;
    for (const auto& layer : lines[i].paint.layers)
      if (std::find(block.layers.begin(), block.layers.end(), layer) == block.layers.end())
        block.layers.push_back(layer);
  }
}

}  // namespace

// Different resource names can still be one style when the base fonts match, but equal resource
// names are not enough: the base fonts must match or both names be blank. The comparisons are
// written so that a NaN size or angle counts as different.
bool same_style(const TextLine& a, const TextLine& b) {
  const bool same_base = fallback::same_base_font(a.font, b.font);
  if (a.font_resource != b.font_resource) {
    const bool fallback_equal = a.fallback_font && b.fallback_font && *a.fallback_font == *b.fallback_font;
    if (!same_base && !fallback_equal) return false;
  }
  if (!same_base && !(blank_name(a.font) && blank_name(b.font))) return false;
  if (a.bold != b.bold || a.italic != b.italic) return false;
  if (a.color != b.color) return false;
  if (!(std::fabs(angle_of(a) - angle_of(b)) < 0.01)) return false;
  return std::fabs(a.size - b.size) < 0.01;
}

// Lines share a plane when they have the same block, layers, alpha, blend mode and soft mask, and
// both text axes point the same way after the ctm. Comparing the second axis too keeps mirrored or
// slanted text apart from upright text on the same baseline.
bool same_plane(const TextLine& a, const TextLine& b) {
  if (a.block != b.block) return false;
  if (a.paint.layers != b.paint.layers) return false;
  if (a.paint.fill_alpha != b.paint.fill_alpha || a.paint.stroke_alpha != b.paint.stroke_alpha) return false;
  if (a.paint.gs.blend != b.paint.gs.blend || a.paint.gs.soft_mask != b.paint.gs.soft_mask) return false;
  auto axis = [](const TextLine& l, double u, double v) {
    const auto& c = l.ctm;
    return Vec{u * c.a + v * c.c, u * c.b + v * c.d};
  };
  auto agree = [](Vec p, Vec q) {
    const double lp = std::hypot(p.x, p.y), lq = std::hypot(q.x, q.y);
    // An axis of no length has no direction to compare, so such a line shares a plane with
    // nothing, not even itself.
    if (!(lp > 0) || !(lq > 0)) return false;
    return std::fabs(p.x / lp - q.x / lq) < 0.001 && std::fabs(p.y / lp - q.y / lq) < 0.001;
  };
  return agree(axis(a, a.text_matrix.a, a.text_matrix.b), axis(b, b.text_matrix.a, b.text_matrix.b)) &&
         agree(axis(a, a.text_matrix.c, a.text_matrix.d), axis(b, b.text_matrix.c, b.text_matrix.d));
}

// Bullets and dashes count by themselves. Otherwise it takes a run of digits or one single letter,
// then '.' or ')', then white space or the end: "12. x" and "a)" match, while "ab." and "1.5" do
// not.
bool opens_with_marker(std::string_view text) {
  auto chars = quarn_fonts::pdf::decode_utf8(text);
  if (chars.empty()) return false;
  switch (chars[0]) {
    case '*': case '-': case 0x2013: case 0x2014: case 0x2022: case 0x2023: case 0x2043: case 0x25E6: case 0x25AA:
      return true;
    default:
      break;
  }
  auto digit = [](char32_t c) { return c >= '0' && c <= '9'; };
  auto letter = [](char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (!digit(chars[0]) && !letter(chars[0])) return false;
  std::size_t i = 0, j = 0;
  while (i < chars.size() && digit(chars[i])) ++i;
  while (j < chars.size() && letter(chars[j])) ++j;
  std::size_t rest;
  if (i > 0)
    rest = i;
  else if (j == 1)
    rest = 1;
  else
    return false;
  if (rest >= chars.size() || (chars[rest] != '.' && chars[rest] != ')')) return false;
  return rest + 1 >= chars.size() || white(chars[rest + 1]);
}

// One row is judged against `centre_x` and the other lines of the page; several rows are judged
// only against each other and the block's own middle.
bool is_centred(const TextBlock& block, const std::vector<TextLine>& lines, double centre_x, double tolerance) {
  if (block.rows.empty()) return false;
  const double mid = (block.rect[0] + block.rect[2]) / 2;
  std::vector<double> lefts;
  for (const auto& row : block.rows) {
    double left = NAN;
    bool any = false;
    for (std::size_t i : row)
      if (i < lines.size()) {
        left = any ? min_of(left, lines[i].rect[0]) : lines[i].rect[0];
        any = true;
      }
    if (any) lefts.push_back(left);
  }
  if (lefts.empty()) return false;
  if (block.rows.size() == 1) {
    if (!(std::fabs(mid - centre_x) < tolerance)) return false;
    // Counts the left edges of all lines outside the block in quarter units, so 72.1 falls under
    // key 288, which reads back as 72.0. A row starting at the most common edge is an ordinary
    // full-width line, even if its middle happens to fit.
    std::map<std::int64_t, std::size_t> counts;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (std::find(block.lines.begin(), block.lines.end(), i) != block.lines.end()) continue;
      const double x = lines[i].rect[0] * 4;
      std::int64_t key = 0;
      if (!std::isnan(x)) {
        const double r = std::round(x);
        // The clamp comes before the cast because converting a double outside the range of int64
        // is undefined behaviour.
        key = r >= 9.2e18 ? INT64_MAX : r <= -9.2e18 ? INT64_MIN : static_cast<std::int64_t>(r);
      }
      ++counts[key];
    }
    if (counts.empty()) return true;
    // Among equally frequent edges the leftmost counts as the common one.
    auto best = counts.begin();
    // The map runs in ascending order and the strict comparison keeps the first of equals, hence
    // the leftmost edge.
    for (auto it = counts.begin(); it != counts.end(); ++it)
      if (it->second > best->second) best = it;
    return std::fabs(lefts[0] - static_cast<double>(best->first) / 4) > tolerance / 2;
  }
  const auto [lo, hi] = std::minmax_element(lefts.begin(), lefts.end());
  // Rows that all start at about the same x are left-aligned; centred rows of different widths
  // must have uneven left edges.
  if (*hi - *lo <= tolerance / 2) return false;
  for (const auto& row : block.rows) {
    double left = NAN, right = NAN;
    bool any = false;
    for (std::size_t i : row)
      if (i < lines.size()) {
        left = min_of(left, lines[i].rect[0]);
        right = max_of(right, lines[i].rect[2]);
        any = true;
      }
    if (!any) return false;
    if (!(std::fabs((left + right) / 2 - mid) < tolerance)) return false;
  }
  return true;
}

// Every line lands in exactly one row and every row in one block. A line is compared only with the
// line just before it in `lines`, and a row only with the latest block, so the input order shapes
// the result.
std::vector<TextBlock> group_layout(const std::vector<TextLine>& lines, bool mixed_styles) {
  // Rows.
  std::vector<std::vector<std::size_t>> rows;
  for (std::size_t ci = 0; ci < lines.size(); ++ci) {
    const TextLine& c = lines[ci];
    if (rows.empty()) {
      rows.push_back({ci});
      continue;
    }
    const TextLine& p = lines[rows.back().back()];
    const double gap = along0(c) - along1(p);
    const double min_s = min_of(p.size, c.size), max_s = max_of(p.size, c.size);
    // Most tests are written as !(x < y) so that a NaN measure refuses the join and starts a new
    // row.
    auto decide = [&]() -> bool {
      if (mixed_styles) {
        if (invisible(p) != invisible(c)) return false;
        // Invisible text gets a tighter gap limit than the 1.5 sizes allowed below.
        if (invisible(p) && invisible(c) && !(gap < 0.6 * max_s)) return false;
      } else if (!same_style(p, c)) {
        return false;
      }
      if (!same_plane(p, c)) return false;
      const double d = std::fabs(across(p) - across(c));
      // On a shared baseline a slight overlap is allowed. Otherwise only a clearly smaller
      // neighbour passes, as a superscript would: size 6 beside size 10 may be shifted by less
      // than 5 units and must not overlap.
      if (d < 0.2 * min_s) {
        if (gap < -0.2 * min_s) return false;
      } else if (!(gap >= 0 && min_s < 0.9 * max_s && d < 0.5 * max_s)) {
        return false;
      }
      if (!(gap < 1.5 * max_s)) return false;
      // Lines from one text object join at once. From different objects, lines of one style that
      // touch join only if there is white space at the seam; a measurable gap or a change of style
      // is enough by itself.
      if (p.object_op == c.object_op) return true;
      if (gap > 0.01 * min_s) return true;
      if (!same_style(p, c)) return true;
      if (ends_white(p.text)) return true;
      if (c.text.empty()) return false;
      return begins_white(c.text);
    };
    if (decide())
      rows.back().push_back(ci);
    else
      rows.push_back({ci});
  }

  // Rows read right to left are put in reading order before blocks are made,
  // so a row's first line, its spans and its texts all start where it is read.
  std::vector<bool> rtl(rows.size(), false);
  for (std::size_t r = 0; r < rows.size(); ++r)
    if (rtl_row(lines, rows[r])) {
      rtl[r] = true;
      to_reading_order(lines, rows[r]);
    }

  // Blocks.
  std::vector<TextBlock> out;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const auto& row = rows[r];
    const TextLine* cp = first_in_range(lines, row);
    if (!cp) continue;
    const TextLine& c = *cp;
    const RowGeometry g = geometry(lines, row);
    auto start_new = [&] {
      TextBlock b;
      b.font = c.font;
      b.size = c.size;
      b.color = c.color;
      b.bold = c.bold;
      b.italic = c.italic;
      b.angle = angle_of(c);
      // rect and invisible are set before append_row, which only widens the one and only clears
      // the other when it meets a visible line.
      b.rect = g.box;
      b.invisible = true;
      b.editable = true;
      append_row(b, lines, row, rtl[r]);
      out.push_back(std::move(b));
    };
    auto try_append = [&]() -> bool {
      if (out.empty()) return false;
      // Only the first line with something besides white space decides: if it opens with a list
      // marker, the row starts a block of its own.
      for (std::size_t i : row) {
        if (i >= lines.size()) continue;
        std::string t = trim_leading(lines[i].text);
        if (t.empty()) continue;
        if (opens_with_marker(t)) return false;
        break;
      }
      TextBlock& b = out.back();
      if (b.rows.empty() || b.rows.back().empty() || b.rows.back()[0] >= lines.size()) return false;
      const auto& rb = b.rows.back();
      const TextLine& p = lines[rb[0]];
      const RowGeometry pg = geometry(lines, rb);
      const double prev_start = pg.start, prev_end = pg.end;
      const double s = max_of(p.size, c.size), s1 = max_of(s, 1);
      // Lets the wrapped text of a list item sit up to three sizes to the right of its marker row,
      // provided the block itself opens with a marker.
      const bool hanging = g.start > prev_start && g.start - prev_start <= 3 * s1 && !b.lines.empty() &&
                           b.lines[0] < lines.size() && opens_with_marker(trim_leading(lines[b.lines[0]].text));
      const bool aligned = std::fabs(prev_start - g.start) < s1 ||
                           std::fabs((prev_start + prev_end - g.start - g.end) / 2) < s1 ||
                           std::fabs(prev_end - g.end) < s1 || hanging;
      // The expected spacing comes from the best evidence at hand: the last two rows of the block,
      // then the leading set in the text state, then the distance to the row after this one.
      std::optional<double> prev_spacing;
      if (b.rows.size() >= 2) {
        const auto& second_last = b.rows[b.rows.size() - 2];
        if (!second_last.empty() && second_last[0] < lines.size())
          prev_spacing = std::fabs(across(lines[second_last[0]]) - across(p));
      }
      std::optional<double> leading;
      if (p.state.leading > 0) {
        const double l = p.state.leading * p.y_scale;
        if (std::isfinite(l) && l > 0.4 * s1) leading = l;
      }
      const double drop = across(p) - across(c);
      bool consistent = false;
      if (r + 1 < rows.size())
        if (const TextLine* np = first_in_range(lines, rows[r + 1])) {
          const TextLine& n = *np;
          const RowGeometry ng = geometry(lines, rows[r + 1]);
          const double next_drop = across(c) - across(n);
          const double m = max_of(std::fabs(drop), std::fabs(next_drop));
          // Looks one row ahead so that widely spaced paragraphs hold together from their second
          // row. At size 10, drops of 24 and 25 differ by less than the 2.5 allowed, so the limit
          // becomes 36; without this, 24 would exceed the default of 20.5 and split them.
          consistent = same_plane(c, n) && (mixed_styles || same_style(c, n)) &&
                       min_of(c.size, n.size) >= 0.4 * max_of(c.size, n.size) && std::fabs(ng.start - g.start) < s1 &&
                       next_drop > 0.8 * s1 && m < 4 * s1 && std::fabs(next_drop - drop) <= 0.08 * m + 0.5;
        }
      double limit;
      if (prev_spacing && *prev_spacing > 0.4 * s1)
        limit = 1.5 * *prev_spacing;
      else if (leading)
        limit = 1.5 * *leading;
      else if (consistent)
        limit = 1.5 * drop;
      else
        limit = 2.05 * s1;
      // With mixed styles allowed, visible rows may differ in style, but an invisible row is never
      // stacked with another one.
      if (mixed_styles ? (invisible(p) || invisible(c)) : !same_style(p, c)) return false;
      if (!same_plane(p, c)) return false;
      if (!(std::fabs(p.state.horizontal_scaling - c.state.horizontal_scaling) < 0.000001) || !aligned) return false;
      if (!(min_of(p.size, c.size) >= 0.4 * s)) return false;
      // The row must lie clearly below the previous one. A row beside or above it, such as the top
      // of the next column, gives a small or negative drop and starts a new block.
      if (!(drop > 0.8 * min_of(p.size, c.size))) return false;
      if (!(drop < limit)) return false;
      append_row(b, lines, row, rtl[r]);
      return true;
    };
    if (!try_append()) start_new();
  }
  for (auto& b : out) finish_block(b, lines);
  return out;
}

}  // namespace quarn_edit::text::regions::grouping
