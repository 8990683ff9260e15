// The paragraph rewrite driver. It decides and its neighbours do the work:
// it refuses what it cannot write back faithfully, widens a one-row aligned
// paragraph to its column, picks the path, and on the simple path measures,
// chooses the font, wraps, writes the operators and splices them in place of
// the old ones. Every refusal comes before the page is touched; the page
// dictionary is then changed once ("Contents", and "Resources" only when a
// font was added), so a refused rewrite leaves the page as it was.

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/font_choice.hpp"
#include "quarn_edit/text/geometry.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/operators.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/regions/styled.hpp"
#include "quarn_edit/text/source_font.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::rewrite {

using quarn_content::Op;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// The column a one-row aligned paragraph is widened to: the narrowest other
// paragraph above or below it whose rows start at its left edge and whose
// widest such row holds this paragraph.
struct Column {
  double x0 = 0;
  double right = 0;
  double gap = 0;
};

std::optional<Column> fitting_column(const blocks::TextBlock& block,
                                     const std::vector<blocks::TextBlock>& others,
                                     const std::vector<TextLine>& lines) {
  const double size = block.size <= 1 ? 1.0 : block.size;
  const double tol = 0.5 * size;
  const auto& b = block.rect;
  std::optional<Column> best;
  for (const auto& other : others) {
    bool shares = false;
    for (std::size_t i : other.lines)
      if (std::find(block.lines.begin(), block.lines.end(), i) != block.lines.end()) shares = true;
    if (shares) continue;
    const auto& o = other.rect;
    if (!(b[0] < o[2] && o[0] < b[2])) continue;
    double right = -std::numeric_limits<double>::infinity();
    for (const auto& row : other.rows) {
      double x0 = std::numeric_limits<double>::infinity();
      double x1 = -std::numeric_limits<double>::infinity();
      bool any = false;
      for (std::size_t i : row) {
        if (i >= lines.size()) continue;
        x0 = std::min(x0, lines[i].rect[0]);
        x1 = std::max(x1, lines[i].rect[2]);
        any = true;
      }
      if (any && std::abs(x0 - o[0]) < tol) right = std::max(right, x1);
    }
    if (!std::isfinite(right)) continue;
    if (!(b[2] - b[0] < right - o[0] && o[0] - tol <= b[0] && b[2] <= right + tol)) continue;
    const double gap = std::max(std::max(o[1] - b[3], b[1] - o[3]), 0.0);
    const double width = right - o[0];
    if (!best || width < best->right - best->x0 || (width == best->right - best->x0 && gap < best->gap))
      best = Column{o[0], right, gap};
  }
  return best;
}

// The style the rewrite uses: a one-row aligned paragraph without its own
// move or width is given the width of its column (or its own width when its
// text is unchanged), so that the alignment has room to act on.
blocks::BlockStyle column_fit(const blocks::BlockStyle& style, const blocks::TextBlock& block,
                              const std::vector<blocks::TextBlock>& all, const std::vector<TextLine>& lines,
                              std::string_view text) {
  const std::size_t breaks = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  bool every_row_aligned = true;
  for (std::size_t i = 0; i <= breaks; ++i) {
    const bool own = i < style.aligns.size() && style.aligns[i] != blocks::kNoAlign;
    if (!own && style.align == blocks::kNoAlign) every_row_aligned = false;
  }
  if (!every_row_aligned || style.offset || style.width || block.rows.size() != 1 ||
      !(std::abs(block.angle) <= 0.01))
    return style;
  blocks::BlockStyle fitted = style;
  if (auto column = fitting_column(block, all, lines)) {
    fitted.offset = std::pair{column->x0 - block.rect[0], 0.0};
    fitted.width = column->right - column->x0;
  } else if (text == block.editor_text) {
    fitted.offset = std::pair{0.0, 0.0};
    fitted.width = block.rect[2] - block.rect[0];
  }
  return fitted;
}

std::array<double, 6> six(const quarn_content::Matrix& m) {
  return {m.a, m.b, m.c, m.d, m.e, m.f};
}

}  // namespace

std::expected<ParagraphStyle, EditError> paragraph_style(const TextLine& first,
                                                         const blocks::BlockStyle& style) {
  if (!first.state.font) return std::unexpected(EditError("the paragraph has no font"));
  // A size, spacing or scale that is no number would be written as 0 and
  // lose the text; it is refused before anything is laid out.
  for (const auto& v : {style.size, style.char_spacing, style.scale})
    if (v && !std::isfinite(*v))
      return std::unexpected(EditError("the paragraph's size, spacing and scaling must be numbers"));
  ParagraphStyle s;
  s.font = *first.state.font;
  s.scale = std::max(first.y_scale, 1e-6);
  s.source_size = first.state.size;
  s.size = style.size ? std::max(*style.size / s.scale, 0.1) : first.state.size;
  s.state = first.state;
  if (style.char_spacing) s.state.char_spacing = *style.char_spacing / s.scale;
  if (style.scale) s.state.horizontal_scaling = std::clamp(*style.scale / 100.0, 0.1, 10.0);
  return s;
}

std::string paragraph_text(std::string_view text) {
  std::string joined;
  joined.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    joined.push_back(text[i]);
  }
  std::string out;
  out.reserve(joined.size());
  for (char32_t c : quarn_fonts::pdf::decode_utf8(joined)) {
    if (c == U'\r' || c == U'\n')
      out.push_back('\n');
    else
      quarn_fonts::pdf::append_utf8(out, interp::plain_space(c));
  }
  return out;
}

bool shows_before_paragraph(std::span<const Op> ops, std::size_t start, std::size_t end,
                            const DropSet& drop) {
  if (start >= end || end > ops.size()) return false;
  for (std::size_t i = start; i < end; ++i) {
    const bool shows = quarn_content::is_text_showing(quarn_content::op_code(ops[i].name));
    if (shows && !drop.contains(i)) return true;
  }
  return false;
}

std::expected<std::optional<std::string>, EditError> rewrite_block_from(Document& document, std::size_t page,
                                                                        std::vector<TextLine> lines,
                                                                        std::size_t block_index,
                                                                        std::optional<std::string_view> text,
                                                                        const blocks::BlockStyle& style) {
  // The paragraph, the refused row alignments, the column fit.
  const auto all_blocks = regions::grouping::group_layout(lines, true);
  if (block_index >= all_blocks.size())
    return std::unexpected(EditError(fmt::format("page {} has no paragraph {}", page + 1, block_index + 1)));
  const blocks::TextBlock block = all_blocks[block_index];
  for (std::uint8_t a : style.aligns)
    if (a != blocks::kNoAlign)
      return std::unexpected(EditError(
          "selected-row alignment of existing paragraphs is not supported until it can be preserved across "
          "editing sessions"));
  const std::string_view fit_text = text ? *text : std::string_view(block.editor_text);
  const blocks::BlockStyle eff = column_fit(style, block, all_blocks, lines, fit_text);

  // What goes, and the refusals that need no content.
  std::vector<const TextLine*> members;
  for (std::size_t i : block.lines)
    if (i < lines.size()) members.push_back(&lines[i]);
  DropSet drop = coincident_ops(lines, members);
  for (const TextLine* l : members) drop.insert(l->ops.begin(), l->ops.end());
  if (auto r = refuse_clipping_text(lines, drop); !r) return std::unexpected(r.error());
  if (members.empty()) return std::unexpected(EditError("the paragraph has no source runs"));
  for (const TextLine* l : members)
    if (l->encoding_error) return std::unexpected(EditError(*l->encoding_error));

  // The page and its fonts.
  auto page_entry = lines::page_dict(document, page);
  if (!page_entry) return std::unexpected(page_entry.error());
  if (block.invisible)
    if (auto r = place::check_on_top(document, page_entry->id); !r) return std::unexpected(r.error());
  Dict resources = place::resource_dict(document, page_entry->dict, "Resources");
  Dict fonts = place::resource_dict(document, resources, "Font");

  const TextLine& first = *members.front();
  const TextLine& anchor = *members.back();

  // The path.
  auto path = choose_rewrite_path(document, fonts, block, members, first, text, eff);
  if (!path) return std::unexpected(path.error());
  if (path->styled) {
    if (eff.align == 3)
      return std::unexpected(EditError("justification of mixed-style existing paragraphs is not supported"));
    return regions::styled::rewrite_styled_block(document, page, block, lines, text, eff);
  }

  // The page's operators, parsed once.
  auto streams = lines::content_streams(document, page_entry->dict);
  if (!streams) return std::unexpected(streams.error());
  const auto joined = lines::join(*streams);
  const auto parsed = joined.parse();
  const std::vector<Op>& ops = parsed.ops;
  // Lines read from other content than this parse would be spliced blindly.
  if (anchor.object_op > ops.size() || (!anchor.ops.empty() && anchor.ops.front() >= ops.size()))
    return std::unexpected(content_changed());

  // The text and its look. T1 decides the font; P is wrapped.
  const std::string p_text = paragraph_text(text ? *text : std::string_view(block.flow_text));
  std::string t1 = p_text;
  std::replace(t1.begin(), t1.end(), '\n', ' ');
  auto looks = paragraph_style(first, eff);
  if (!looks) return std::unexpected(looks.error());
  const ParagraphStyle& s = *looks;

  // The source font, and the standard font should neither it nor a
  // fallback show the text.
  const SourceFont source = source_font(document, fonts, s.font, first.legacy_indic, t1, eff.font, eff.bold,
                                        fallback::shown_in(lines, s.font));
  const quarn_fonts::pdf::Metrics* usable = source.usable && source.metrics ? &*source.metrics : nullptr;
  std::uint8_t family = 0;
  bool bold = block.bold;
  bool italic = block.italic;
  if (eff.font) {
    family = static_cast<std::uint8_t>(eff.font->family);
    bold = eff.font->bold;
    italic = eff.font->italic;
  } else {
    family = static_cast<std::uint8_t>(fallback::source_family(block.font));
  }
  if (eff.bold) bold = *eff.bold;

  // Movement, direction, width and matrices.
  const auto move = eff.offset.value_or(std::pair{0.0, 0.0});
  const double dx = move.first;
  const double dy = move.second;
  if (!std::isfinite(dx) || !std::isfinite(dy))
    return std::unexpected(EditError("the paragraph can't be moved that far"));
  const bool rtl = bidi::rtl_base(t1);
  const bool upright = path->upright;
  quarn_geom::Rect reach = block.rect;
  bool keep_width = false;
  if (upright) {
    if (rtl) keep_width = block.lines.size() == 1 && !eff.width;
  } else {
    bool any = false;
    quarn_geom::Rect u;
    for (const TextLine* l : members) {
      const auto& r = l->baseline_bounds;
      if (!any) {
        u = quarn_geom::Rect(r);
        any = true;
      } else {
        u = {std::min(u.x0, r[0]), std::min(u.y0, r[1]), std::max(u.x1, r[2]), std::max(u.y1, r[3])};
      }
    }
    if (any) reach = u;
  }
  const quarn_geom::Rect crop = page_entry->crop(document);
  bool requested = eff.width.has_value();
  bool centred = false;
  if (upright && !rtl && !eff.width && eff.align == blocks::kNoAlign)
    centred = regions::grouping::is_centred(block, lines, (crop.x0 + crop.x1) * 0.5, first.size);
  ParaGeometry geometry;
  geometry.bounds = block.rect;
  geometry.reach = reach;
  geometry.crop = crop;
  geometry.scale = s.scale;
  geometry.size = s.size;
  geometry.indent = dx;
  geometry.upright = upright;
  geometry.single_line = block.lines.size() == 1;
  geometry.keep_width = keep_width;
  geometry.centred = centred;
  auto width = geometry.width(requested, eff.width.value_or(0.0));
  if (!width) return std::unexpected(width.error());
  double w = *width;
  // Every row starts where the first line starts. When that line is
  // indented (a first-line indent), the paragraph's own width measured from
  // its left edge would carry the following rows past its right edge, over
  // the text beside it; the rows get the width that is left.
  if (upright && !rtl && !requested) {
    const double indent = first.rect[0] - block.rect[0];
    if (std::isfinite(indent) && indent > 0) w = std::max(w - indent, s.size * s.scale);
  }
  std::uint8_t alignment = centred                               ? 1
                                 : eff.align != blocks::kNoAlign ? eff.align
                                 : rtl                           ? 2
                                                                 : blocks::kNoAlign;
  auto drawn = drawn_movement(anchor.ctm, dx, dy);
  if (!drawn) return std::unexpected(drawn.error());
  auto matrix = emit_text_matrix(first, anchor);
  if (!matrix) return std::unexpected(matrix.error());

  // Fallback glyphs, the measure and the rows.
  std::optional<fallback::Type3Fallback> type3;
  if (!usable && fallback::needs_type3(t1)) {
    auto built = fallback::type3_font(document, fonts, t1, bold);
    if (!built) return std::unexpected(built.error());
    type3 = std::move(*built);
  }
  Advance advance;
  advance.source = usable;
  advance.fallback = type3 ? &*type3 : nullptr;
  advance.size = s.size;
  advance.space = source.space;
  advance.char_spacing = s.state.char_spacing;
  advance.word_spacing = s.state.word_spacing;
  advance.horizontal_scale = s.state.horizontal_scaling;
  advance.scale = s.scale;
  advance.family = family;
  advance.bold = bold;
  advance.italic = italic;
  if (!upright && block.lines.size() == 1 && !eff.width)
    w = turned_line_width(first, crop, dx, dy, w, p_text, advance);
  const double box_width = keep_width ? std::max(block.rect[2] - block.rect[0], 0.0) : w;
  const auto rows = blocks::wrap(
      p_text, [&](std::string_view piece) { return advance.of(piece); }, w + 0.5);

  // The font and the leading.
  FontRequest request;
  request.resource = s.font;
  request.text = t1;
  request.base_font = block.font;
  request.source = usable;
  request.fallback = advance.fallback;
  request.family = family;
  request.bold = bold;
  request.italic = italic;
  request.style_chosen = eff.font.has_value();
  auto choice = choose_font(document, request, fonts);
  if (!choice) return std::unexpected(choice.error());
  const double leading = line_lead(block.rows, lines, eff.line_spacing,
                                   LeadMeasures{s.scale, s.size, s.source_size, s.state.leading});

  // Where the paragraph goes. When other text of the anchor's text
  // object stays before it, the paragraph goes at the anchor's first show
  // and the text object is closed around it.
  const std::size_t x = anchor.ops.empty() ? anchor.object_op : anchor.ops.front();
  const bool before = shows_before_paragraph(ops, anchor.object_op, x, drop);
  const interp::TextState& restore = before ? anchor.state : anchor.object_state;
  const std::size_t insertion = before ? x : anchor.object_op;

  // Whether Tw reaches the showing font's spaces.
  bool word_spacing_works = !type3.has_value();
  if (usable) {
    word_spacing_works = false;
    if (auto space = usable->encode(" ")) {
      const auto codes = usable->codes(*space);
      word_spacing_works = codes.size() == 1 && codes[0].first == 32 && codes[0].second == 1;
    }
  }

  // Later paint over the paragraph sends it on top.
  double widest = w;
  for (const auto& row : rows) widest = std::max(widest, advance.of(row.text));
  place::Reach area;
  area.rect = block.rect;
  area.shift = {dx, dy};
  area.width = widest;
  area.lines = rows.size();
  area.pitch = s.scale * leading;
  area.upright = upright;
  const bool on_top = place::revealed_under_paint(document, page, block.invisible, area.bounds(),
                                                  std::span<const Op>(ops), insertion);

  // The operators.
  interp::TextState fresh;
  fresh.horizontal_scaling = 1.0;
  BlockOpsInput input{*drawn,
                      s.state,
                      block,
                      lines,
                      eff,
                      anchor,
                      on_top ? fresh : restore,
                      *matrix,
                      eff.underline.value_or(false),
                      s.size};
  LineWriter writer;
  writer.alignments = eff.aligns;
  writer.source = usable;
  writer.width = w;
  writer.horizontal_scale = s.state.horizontal_scaling;
  writer.scale = s.scale;
  writer.size = s.size;
  writer.space = source.space;
  writer.char_spacing = s.state.char_spacing;
  writer.leading = leading;
  writer.advance = &advance;
  writer.encoder = &choice->encoder;
  writer.align_width = w;
  writer.align_scale = s.scale;
  writer.right_edge = box_width;
  writer.use_right_edge = keep_width;
  writer.right_to_left = rtl;
  writer.word_spacing_works = word_spacing_works;
  writer.default_alignment = alignment;
  auto paragraph = block_ops(input, writer, rows, choice->resource);
  if (!paragraph) return std::unexpected(paragraph.error());

  std::vector<Op> restore_ops;
  for (Op& op : restore.ops())
    if (restore.font || quarn_content::op_code(op.name) != quarn_content::OpCode::Tf)
      restore_ops.push_back(std::move(op));
  std::vector<Op> inserted;
  if (before) inserted.push_back(Op::make("ET", {}));
  if (!on_top) inserted.insert(inserted.end(), paragraph->begin(), paragraph->end());
  inserted.insert(inserted.end(), restore_ops.begin(), restore_ops.end());
  if (before) {
    inserted.push_back(Op::make("BT", {}));
    const auto& lm = anchor.line_matrix;
    inserted.push_back(Op::make("Tm", {interp::number(lm.a), interp::number(lm.b), interp::number(lm.c),
                                       interp::number(lm.d), interp::number(lm.e), interp::number(lm.f)}));
  }

  // The splice, and the page changed in one step.
  auto rewritten = lines::splice(joined, ops, [&](std::size_t i) {
    lines::SpliceChoice c;
    if (i == insertion) c.replacement = inserted;
    c.goes = drop.contains(i);
    return c;
  });
  Object contents = lines::rewritten_contents(document, *streams, rewritten);
  const bool fonts_changed = usable == nullptr;
  if (fonts_changed) resources.set("Font", Object(fonts));
  auto stored = document.update_dict(page_entry->id.num, page_entry->id.generation, [&](Dict& d) {
    d.set("Contents", std::move(contents));
    if (fonts_changed) d.set("Resources", Object(resources));
  });
  if (!stored) return std::unexpected(EditError::cos(stored.error()));

  // The paragraph drawn over whatever later paint would hide it with.
  if (on_top)
    if (auto r = place::draw_on_top(document, page_entry->id, six(anchor.ctm), *paragraph); !r)
      return std::unexpected(r.error());
  return choice->substitute;
}

}  // namespace quarn_edit::text::rewrite
