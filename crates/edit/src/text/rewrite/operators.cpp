/*
 * Turns wrapped rows of text into content operators that take a block's place on the page.
 * block_ops builds one q to Q group: an optional cover, the move, the text state, the rows and the
 * underlines. LineWriter::write_all writes the rows, measuring each with Advance::of to find its
 * offset or its justified gaps, and returns the spans that block_ops underlines. A RowCursor
 * remembers the offset, word spacing and font last written, so it must start out equal to the
 * state block_ops has just set.
 */
#include "quarn_edit/text/operators.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/indic.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/std14_metrics.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_edit::text::rewrite {

using interp::number;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

constexpr char kCoverColour[] = "the cover colour must be RGB values from 0 to 1";
constexpr char kCoverSpace[] = "the paragraph is drawn in a space it can't be covered in";
constexpr char kCoverArea[] = "the paragraph's area can't be covered";

Op make(std::string_view name, std::vector<Object> operands = {}) {
  return Op::make(name, std::move(operands));
}

// The order a b c d e f is the operand order that cm and Tm share.
std::vector<Object> matrix_operands(const Matrix& m) {
  return {number(m.a), number(m.b), number(m.c), number(m.d), number(m.e), number(m.f)};
}

// Only U+0020 is cut, so tabs and no-break spaces stay. The result is a view into the caller's
// text, which must outlive it.
std::string_view trim_spaces(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

std::string_view trim_trailing_spaces(std::string_view s) {
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

// The stroking operator that sets the same colour as a fill operator, for
// underlines drawn in the text's own colour.
std::string_view stroking_twin(std::string_view fill) {
  using quarn_content::OpCode;
  // block_ops passes the operands on unchanged, so each twin has to take the same operands as its
  // fill operator. Anything not listed, scn among them, becomes SCN.
  switch (quarn_content::op_code(fill)) {
    case OpCode::cs: return "CS";
    case OpCode::sc: return "SC";
    case OpCode::rg: return "RG";
    case OpCode::k: return "K";
    case OpCode::g: return "G";
    default: return "SCN";
  }
}

// Pieces of a row written with a TJ gap after each space: cut after every
// U+0020, each piece keeping its space.
std::vector<std::string_view> space_pieces(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t from = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != ' ') continue;
    out.push_back(text.substr(from, i + 1 - from));
    from = i + 1;
  }
  // Text that ends in a space is used up by the loop, so no empty piece follows: "a  b" gives "a
  // ", " " and "b".
  if (from < text.size()) out.push_back(text.substr(from));
  return out;
}

}  // namespace

// A source font is measured first, then a fallback font's advance table, then the standard widths.
// Character spacing is part of the value before the last line scales it, as horizontal scaling
// applies to spacing too.
double Advance::of(std::string_view text) const {
  const std::u32string chars = quarn_fonts::pdf::decode_utf8(text);
  const double n = static_cast<double>(chars.size());
  double value = 0;
  if (source != nullptr) {
    // write_all takes the same indic step before it shows text in such a font, so both work on
    // reordered text.
    const std::string shown = source->legacy_indic ? indic::to_visual(text) : std::string(text);
    value = fallback::source_width(*source, shown, size, space, char_spacing, word_spacing);
  } else if (fallback != nullptr) {
    std::unordered_map<char32_t, std::size_t> counts;
    for (char32_t c : chars) ++counts[c];
    // A character without an entry adds no glyph width but still counts in n for character
    // spacing. Two of a character with advance 0.5 at size 10 add 2 * 0.5 * 10 = 10.
    for (const auto& [c, advance] : fallback->advances) {
      auto it = counts.find(c);
      if (it != counts.end()) value += static_cast<double>(it->second) * advance * size;
    }
    value += n * char_spacing;
  } else {
    // Families past Courier are treated as Courier: the row index must stay
    // among the twelve Latin standard fonts (rows 12 and 13 are the symbol
    // fonts, past them there is no row at all).
    const std::size_t row =
        std::size_t{std::min<std::uint8_t>(family, 2)} * 4 + (italic ? 2 : 0) + (bold ? 1 : 0);
    // Each family has four rows, ordered plain, bold, italic, bold italic: family 1 in bold italic
    // is row 1 * 4 + 2 + 1 = 7. The widths are thousandths of the font size.
    const auto& widths = quarn_fonts::std14_metrics::WIDTHS[row];
    double sum = 0;
    for (std::uint8_t b : quarn_fonts::win_ansi(text)) sum += widths[b];
    value = n * char_spacing + size * sum / 1000.0;
  }
  return value * horizontal_scale * scale;
}

// Gives one segment per row, in row order. On an error, out and cursor are left partly advanced,
// so the caller has to discard both.
std::expected<std::vector<UnderlineSegment>, EditError> LineWriter::write_all(
    const std::vector<blocks::WrappedRow>& rows, RowCursor& cursor, std::vector<Op>& out) const {
  std::vector<UnderlineSegment> segments;
  segments.reserve(rows.size());
  std::size_t paragraph = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const blocks::WrappedRow& row = rows[i];
    // Only a hard break starts a paragraph: rows that are first, soft, hard fall in paragraphs 0,
    // 0, 1. A paragraph past the end of alignments, or marked kNoAlign, takes the default.
    if (i > 0 && !row.soft) ++paragraph;
    std::uint8_t alignment = default_alignment;
    if (paragraph < alignments.size() && alignments[paragraph] != blocks::kNoAlign)
      alignment = alignments[paragraph];

    const std::string_view trimmed = trim_spaces(row.text);
    const double spaces = static_cast<double>(std::count(trimmed.begin(), trimmed.end(), ' '));

    // Justification widens every gap between words; it never applies to the
    // last row, and a row that already fills the width keeps extra 0.
    bool justified = false;
    double extra = 0;
    double measured = 0;
    if (alignment == 3 && spaces > 0 && i + 1 < rows.size() && std::fabs(horizontal_scale) > 1e-6) {
      measured = advance->of(trimmed);
      // The slack is divided by both scales because word spacing is itself scaled when drawn. With
      // width 200, measured 180, scale 2, horizontal scale 1 and 4 spaces, each gap grows by 20 /
      // 2 / 1 / 4 = 2.5.
      extra = std::fmax(width - measured, 0.0) / scale / horizontal_scale / spaces;
      if (!std::isfinite(extra))
        extra = 0;
      else if (extra > 0)
        justified = true;
    }

    double offset = 0;
    std::string_view written = row.text;
    if (justified) {
      written = trimmed;
    } else {
      // Trailing spaces of a right-to-left row end up at its left and push the words along, so
      // they count there; elsewhere they are invisible and would spoil the alignment.
      measured =
          advance->of(bidi::rtl_base(row.text) ? std::string_view(row.text) : trim_trailing_spaces(row.text));
      // A row wider than align_width gets 0 and starts at the left edge. With align_width 300,
      // measured 200 and align_scale 2, d is 50 and a centred row starts at 25.
      const double d = std::fmax(align_width - measured, 0.0) / align_scale;
      switch (alignment) {
        case 1:
          offset = d * 0.5;
          break;
        case 2:
          // This is not held at 0: a row longer than right_edge gets a negative offset and grows
          // to the left, its right end staying in place.
          offset = use_right_edge ? (right_edge - measured) / align_scale : d;
          break;
        case 3:
          offset = right_to_left ? d : 0;
          break;
        default:
          offset = 0;
          break;
      }
      // An offset that is not a number would be written as 0 anyway; keep
      // the cursor and the underline consistent with what is written.
      if (!std::isfinite(offset)) offset = 0;
    }

    // An empty marked-content pair draws nothing but records in the content how this row was
    // broken from the one before.
    if (i > 0) {
      if (row.soft) {
        constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
        Dict marker;
        marker.set("N", Object(static_cast<std::int64_t>(std::min(row.spaces, kMax))));
        out.push_back(make("BDC", {Object::name("TQSoft"), Object(std::move(marker))}));
      } else {
        out.push_back(make("BMC", {Object::name("TQHard")}));
      }
      out.push_back(make("EMC"));
    }

    // Td counts from the start of the current line, not from the end of the shown text, so only
    // the difference is written: offsets 25 and then 40 give 15. The first row without an offset
    // needs no Td, as Tm has placed it.
    if (i > 0 || offset != 0) {
      out.push_back(make("Td", {number(offset - cursor.offset), number(i == 0 ? 0.0 : -leading)}));
      cursor.offset = offset;
    }

    const double j = extra;
    // The widening goes either into Tw or into TJ gaps; doing both would widen each space twice.
    const double tw = word_spacing_works ? j : 0.0;
    const double gap = word_spacing_works ? 0.0 : j;
    // Tw lasts from row to row, so an unjustified row after a justified one needs an explicit 0
    // here.
    if (!(tw == cursor.word_spacing)) {
      out.push_back(make("Tw", {number(tw)}));
      cursor.word_spacing = tw;
    }

    // The whole row is reordered before it is cut, since reordering needs the full context. The
    // pieces are views into visual, which has to live as long as they do.
    const std::string visual = bidi::to_visual(written);
    std::vector<std::string_view> pieces;
    if (gap > 0)
      pieces = space_pieces(visual);
    else
      pieces.push_back(visual);

    for (std::string_view piece : pieces) {
      if (source != nullptr) {
        const std::string shown = source->legacy_indic ? indic::to_visual(piece) : std::string(piece);
        auto ops = fallback::source_show(*source, shown, size, space, char_spacing, tw);
        if (!ops) return std::unexpected(ops.error());
        for (auto& op : *ops) out.push_back(std::move(op));
      } else {
        auto runs = encoder != nullptr && *encoder ? (*encoder)(piece) : std::nullopt;
        // A missing encoder and one that can't encode the piece end alike; the message quotes the
        // whole row.
        if (!runs) return std::unexpected(EditError(fmt::format("\"{}\" can't be shown", row.text)));
        for (const auto& [resource, bytes] : *runs) {
          if (resource != cursor.font) {
            out.push_back(make("Tf", {Object::name(resource), number(size)}));
            cursor.font = resource;
          }
          out.push_back(make("Tj", {Object::string(std::string_view(
                                       reinterpret_cast<const char*>(bytes.data()), bytes.size()))}));
        }
      }
      // TJ subtracts its number in thousandths of the font size, so a positive gap needs a
      // negative number: 2.5 at size 10 is -250.
      if (gap > 0 && !piece.empty() && piece.back() == ' ')
        out.push_back(make("TJ", {Object(Array{number(-1000.0 * gap / size)})}));
    }

    // Positions are relative to the text matrix. In the example above the row ends at (180 + 4 *
    // 2.5 * 1 * 2) / 2 = 100. The line lies 0.12 of the size under the baseline, and each row is
    // one leading lower.
    segments.push_back({offset, offset + (measured + spaces * j * horizontal_scale * scale) / scale,
                        -0.12 * size - static_cast<double>(i) * leading});
  }
  return segments;
}

std::expected<std::vector<Op>, EditError> reveal_ops(const blocks::TextBlock& block,
                                                     const std::vector<TextLine>& lines,
                                                     const blocks::BlockStyle& style, const Matrix& ctm) {
  std::vector<Op> out;
  if (!block.invisible) return out;
  // The cover colour travels in the style's `extra` slot.
  const auto& cover = style.extra;
  if (!cover) return std::unexpected(EditError(kCoverColour));
  for (double v : *cover)
    if (!std::isfinite(v) || v < 0 || v > 1) return std::unexpected(EditError(kCoverColour));

  // Line rectangles are in page space while path operands are in the current space, so the corners
  // go through the inverse. A determinant too close to zero is refused along with a matrix that
  // has no inverse.
  const double det = ctm.a * ctm.d - ctm.b * ctm.c;
  const auto inverse = ctm.invert();
  if (!inverse || std::fpclassify(det) == FP_SUBNORMAL) return std::unexpected(EditError(kCoverSpace));

  out.push_back(make("q"));
  out.push_back(make("rg", {number((*cover)[0]), number((*cover)[1]), number((*cover)[2])}));
  for (std::size_t index : block.lines) {
    if (index >= lines.size()) continue;
    const auto& r = lines[index].rect;
    // A tenth of the height, held between 0.5 and 2: a height of 12 gives 1.2, 3 gives 0.5 and 40
    // gives 2.
    const double m = std::clamp(std::fabs(r[3] - r[1]) * 0.1, 0.5, 2.0);
    const std::array<std::array<double, 2>, 4> corners{{
        {r[0] - m, r[1] - m},
        {r[2] + m, r[1] - m},
        {r[2] + m, r[3] + m},
        {r[0] - m, r[3] + m},
    }};
    for (std::size_t k = 0; k < corners.size(); ++k) {
      const auto p = inverse->apply(corners[k][0], corners[k][1]);
      if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::unexpected(EditError(kCoverArea));
      out.push_back(make(k == 0 ? "m" : "l", {number(p[0]), number(p[1])}));
    }
    out.push_back(make("h"));
  }
  // One fill paints all the rectangles. They run the same way round, so under the nonzero rule
  // overlapping ones stay filled.
  out.push_back(make("f"));
  out.push_back(make("Q"));
  // This stands after Q, which would otherwise restore the invisible mode.
  out.push_back(make("Tr", {Object(0)}));
  return out;
}

std::expected<std::vector<Op>, EditError> block_ops(const BlockOpsInput& input, const LineWriter& writer,
                                                    const std::vector<blocks::WrappedRow>& rows,
                                                    std::string resource) {
  std::vector<Op> out;
  out.push_back(make("q"));

  // The cover comes before the move, so that it lies where the block was, and before BT, as paths
  // can't be built inside a text object.
  auto cover = reveal_ops(input.block, input.lines, input.style, input.anchor.ctm);
  if (!cover) return std::unexpected(cover.error());
  for (auto& op : *cover) out.push_back(std::move(op));

  Matrix ctm = input.anchor.ctm;
  if (input.move) {
    const auto [dx, dy] = *input.move;
    out.push_back(make("cm", {Object(1), Object(0), Object(0), Object(1), number(dx), number(dy)}));
    // Keeps the local matrix equal to what cm produces. The move is in the anchor's space: with a
    // scale of 2, a dx of 10 adds 20 to e.
    ctm.e += dx * ctm.a + dy * ctm.c;
    ctm.f += dx * ctm.b + dy * ctm.d;
  }

  for (auto& op : input.text_state.paint_ops(input.paint_source, ctm)) out.push_back(std::move(op));
  out.push_back(make("BT"));

  interp::TextState row_state = input.text_state;
  // Must match the cursor's starting 0, or write_all would leave out a Tw that is needed.
  row_state.word_spacing = 0;
  row_state.font = resource;
  row_state.size = input.font_size;
  if (const auto& colour = input.style.color)
    row_state.fill = {make("rg", {number((*colour)[0]), number((*colour)[1]), number((*colour)[2])})};
  for (auto& op : row_state.ops()) out.push_back(std::move(op));

  out.push_back(make("Tm", matrix_operands(input.text_matrix)));

  // The resource is moved only here, after row_state has taken its copy.
  RowCursor cursor{std::move(resource), 0, 0};
  auto segments = writer.write_all(rows, cursor, out);
  if (!segments) return std::unexpected(segments.error());
  out.push_back(make("ET"));

  // Drawn after ET because paths don't belong in a text object, and under the text matrix because
  // the segments are measured in it.
  if (input.underline) {
    out.push_back(make("q"));
    out.push_back(make("cm", matrix_operands(input.text_matrix)));
    // S paints with the stroking colour, so the row's fill operators are repeated as their
    // stroking twins.
    for (const auto& op : row_state.fill) out.push_back(make(stroking_twin(op.name), op.operands));
    out.push_back(make("w", {number(0.06 * input.font_size)}));
    for (const auto& s : *segments) {
      out.push_back(make("m", {number(s.x0), number(s.y)}));
      out.push_back(make("l", {number(s.x1), number(s.y)}));
    }
    out.push_back(make("S"));
    out.push_back(make("Q"));
  }
  out.push_back(make("Q"));
  return out;
}

}  // namespace quarn_edit::text::rewrite
