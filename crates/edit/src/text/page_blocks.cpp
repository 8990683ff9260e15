// Paragraph readings built on the page's lines: the export reading in
// reading order with contents rows kept apart, and clearing one paragraph
// from a preview copy of the page.

#include <algorithm>
#include <cmath>
#include <map>

#include <unicode/uchar.h>

#include "quarn_content/interpret.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::blocks {

using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

bool white(char32_t c) { return interp::is_white(c); }

// Four bytes hold the longest UTF-8 character, so the rest need not be decoded. An empty string
// counts as not white.
bool begins_white(std::string_view s) {
  auto c = quarn_fonts::pdf::decode_utf8(s.substr(0, std::min<std::size_t>(4, s.size())));
  return !c.empty() && white(c.front());
}

bool ends_white(std::string_view s) {
  // The cut may fall inside an earlier character, so only the last decoded character is looked at.
  auto c = quarn_fonts::pdf::decode_utf8(s.substr(s.size() > 4 ? s.size() - 4 : 0));
  return !c.empty() && white(c.back());
}

bool page_number_char(char32_t c) {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case 'C': case 'D': case 'I': case 'L': case 'M': case 'V': case 'X':
    case 'c': case 'd': case 'i': case 'l': case 'm': case 'v': case 'x':
      return true;
    default:
      return false;
  }
}

// A title, a leader of at least three dots (an ellipsis counts three) and a
// page number, Arabic or Roman.
bool contents_row(std::string_view text) {
  auto t = quarn_fonts::pdf::decode_utf8(text);
  while (!t.empty() && white(t.back())) t.pop_back();
  std::size_t number = t.size();
  while (number > 0 && page_number_char(t[number - 1])) --number;
  // Refuses text with no trailing number and text made up of number characters alone, such as
  // "xii".
  if (number == t.size() || number == 0) return false;
  std::size_t title_end = number;
  while (title_end > 0 && (white(t[title_end - 1]) || t[title_end - 1] == '.' || t[title_end - 1] == 0x2026))
    --title_end;
  if (title_end == 0) return false;
  std::size_t dots = 0;
  // Spaces inside the leader add nothing, so ". . ." still counts three.
  for (std::size_t i = title_end; i < number; ++i) dots += t[i] == '.' ? 1 : t[i] == 0x2026 ? 3 : 0;
  if (dots < 3) return false;
  // The title needs at least one letter, so a row of figures such as "1.2 ... 3" is not taken for
  // a contents entry.
  for (std::size_t i = 0; i < title_end; ++i) {
    const char32_t c = t[i];
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
    // Nothing between z and 0xA9 is alphabetic, so ICU is asked only above that. The upper bound
    // keeps the cast inside the Unicode range.
    if (c > 0xA9 && c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  }
  return false;
}

// Each stretch is grouped by itself, so no block can join lines from two different stretches.
void group_into(std::vector<TextBlock>& out, const std::vector<TextLine>& stretch) {
  auto grouped = regions::grouping::group_layout(stretch, false);
  for (auto& b : grouped) out.push_back(std::move(b));
}

}  // namespace

std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, std::size_t page) {
  return reading_blocks_checked(document, page, nullptr);
}

namespace {
std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> blocks_of(
    std::expected<std::pair<std::vector<TextLine>, bool>, EditError> read);
}  // namespace

std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, std::size_t page, quarn_content::FontStore* fonts) {
  return blocks_of(lines::reading_lines(document, page, fonts));
}

std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> reading_blocks_checked(
    const quarn_cos::document::Document& document, const lines::PageContent& content,
    quarn_content::FontStore* fonts) {
  return blocks_of(lines::reading_lines(document, content, fonts));
}

namespace {
// Walks the lines row by row. Ordinary rows pile up until a contents row or the end of the page
// flushes them as one stretch; the flag that came with the lines is passed on unchanged.
std::expected<std::pair<std::vector<TextBlock>, bool>, EditError> blocks_of(
    std::expected<std::pair<std::vector<TextLine>, bool>, EditError> read) {
  // The reading walk already repairs legacy Indic text and drops blank lines.
  if (!read) return std::unexpected(read.error());
  const std::vector<TextLine>& all = read->first;
  std::vector<TextBlock> out;
  // Lines from pending up to cursor have been passed over as ordinary but not yet grouped.
  std::size_t cursor = 0, pending = 0;
  while (cursor < all.size()) {
    std::size_t end = cursor + 1;
    while (end < all.size()) {
      const TextLine& a = all[end - 1];
      const TextLine& b = all[end];
      // Each line is compared with the one before it, not with the first of the row. At sizes 10
      // and 12 the starts must differ by less than 2 in y. The negated test also ends the row when
      // a coordinate is NaN.
      if (!regions::grouping::same_plane(a, b) || !(std::fabs(a.start.y - b.start.y) < 0.2 * std::min(a.size, b.size)))
        break;
      ++end;
    }
    std::string row_text;
    for (std::size_t i = cursor; i < end; ++i) {
      const TextLine& l = all[i];
      // Pieces of one row get a space only where neither side has one and the gap is wide enough:
      // at size 10, more than 1.2 units.
      if (i > cursor && !ends_white(row_text) && !begins_white(l.text) && l.rect[0] - all[i - 1].rect[2] > 0.12 * l.size)
        row_text.push_back(' ');
      row_text += l.text;
    }
    if (contents_row(row_text)) {
      // The waiting lines go out first, which keeps the blocks in reading order. The stretch is
      // empty when two contents rows follow each other.
      group_into(out, std::vector<TextLine>(all.begin() + static_cast<std::ptrdiff_t>(pending),
                                            all.begin() + static_cast<std::ptrdiff_t>(cursor)));
      // Everything except the text and the rectangle comes from the row's first line.
      TextLine joined = all[cursor];
      joined.text = row_text;
      for (std::size_t i = cursor + 1; i < end; ++i) {
        const auto& r = all[i].rect;
        joined.rect = {std::min(joined.rect[0], r[0]), std::min(joined.rect[1], r[1]), std::max(joined.rect[2], r[2]),
                       std::max(joined.rect[3], r[3])};
      }
      // Grouped alone, so the row cannot merge with the paragraphs or contents rows around it.
      group_into(out, {joined});
      pending = end;
    }
    cursor = end;
  }
  // A page without contents rows is grouped as read, not from a copy of
  // its lines.
  if (pending == 0)
    group_into(out, all);
  else
    group_into(out, std::vector<TextLine>(all.begin() + static_cast<std::ptrdiff_t>(pending), all.end()));
  return std::pair(std::move(out), read->second);
}
}  // namespace

// Swaps each text-showing operator of the block for a bare move of the same advance, so the text
// vanishes while whatever follows on the line keeps its place. The block index counts groups made
// here from text_lines, not the blocks of the export reading.
std::expected<void, EditError> clear_block(quarn_cos::document::Document& document, std::size_t page,
                                           std::size_t block) {
  auto lines = lines::text_lines(document, page);
  if (!lines) return std::unexpected(lines.error());
  const auto blocks = regions::grouping::group_layout(*lines, true);
  // The groups are worked out afresh from the current page, so an index taken before an edit can
  // be out of range.
  if (block >= blocks.size()) return std::unexpected(EditError("the paragraph no longer exists"));
  std::vector<const TextLine*> members;
  for (std::size_t i : blocks[block].lines)
    if (i < lines->size()) members.push_back(&(*lines)[i]);
  for (const TextLine* l : members)
    if (l->encoding_error) return std::unexpected(EditError(*l->encoding_error));
  // These are operator indices, later matched against the operators parsed below, so both must
  // number the page's content in the same way.
  std::set<std::size_t> clear = rewrite::coincident_ops(*lines, members);
  for (const TextLine* l : members) clear.insert(l->ops.begin(), l->ops.end());

  auto p = lines::page_dict(document, page);
  if (!p) return std::unexpected(p.error());
  Dict resources;
  // With no usable Resources entry the dictionary stays empty and the work goes on.
  if (const Object* r = p->dict.get("Resources"))
    if (auto d = document.dict(*r)) resources = std::move(*d);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto streams = lines::content_streams_within(document, p->dict, budget);
  if (!streams) return std::unexpected(streams.error());
  const auto joined = lines::join(*streams);
  const auto parsed = joined.parse();
  interp::FontCache fonts;
  auto carry = interp::Carry::new_();
  auto shown = interp::interpret(document, parsed.ops, resources, fonts, carry, nullptr, nullptr);
  if (!shown) return std::unexpected(shown.error());

  std::map<std::size_t, std::vector<Op>> replacements;
  for (const auto& s : *shown) {
    if (!clear.contains(s.op)) continue;
    // Modes 4 to 7 add the glyphs to the clipping path, so removing them would change how later
    // content is clipped.
    if (s.state->render_mode > 3)
      return std::unexpected(EditError("text used as a clipping path cannot be previewed for editing"));
    const double f = s.state->horizontal_scaling * s.state->size;
    // A TJ number moves the position by minus its value over 1000, times size and scaling. With
    // size 12, scaling 1 and an advance of 30 this gives -2500, which moves by 30 again.
    const double adjustment = f == 0 ? 0.0 : -1000.0 * s.advance / f;
    // With zero size or scaling no TJ number can produce a move, so only a zero advance is
    // accepted there.
    if (!std::isfinite(adjustment) || (f == 0 && s.advance != 0))
      return std::unexpected(EditError("the paragraph's text advance cannot be previewed"));
    const Op& op = parsed.ops[s.op];
    std::vector<Op> ops;
    const quarn_content::OpCode code = quarn_content::op_code(op.name);
    // The double-quote operator also sets word and character spacing, which stay in force for
    // later text, so both settings are written out. A missing operand becomes 0.
    if (code == quarn_content::OpCode::dquote) {
      auto operand = [&](std::size_t i) { return i < op.operands.size() ? op.operands[i] : Object(0); };
      ops.push_back(Op::make("Tw", {operand(0)}));
      ops.push_back(Op::make("Tc", {operand(1)}));
    }
    // Both quote operators go to the next line before showing text; without T* the following lines
    // would shift.
    if (code == quarn_content::OpCode::quote || code == quarn_content::OpCode::dquote)
      ops.push_back(Op::make("T*", {}));
    // The array holds a number and no string, so nothing is painted.
    ops.push_back(Op::make("TJ", {Object(quarn_cos::object::Array{interp::number(adjustment)})}));
    replacements[s.op] = std::move(ops);
  }
  auto rewritten = lines::splice(joined, parsed.ops, [&](std::size_t i) {
    lines::SpliceChoice c;
    if (auto it = replacements.find(i); it != replacements.end()) {
      // The list is moved out, so asking twice for the same index would yield an empty one the
      // second time.
      c.replacement = std::move(it->second);
      c.goes = true;
    }
    return c;
  });
  Object contents = lines::rewritten_contents(document, *streams, rewritten);
  // The page's Contents entry is replaced only here, after every check on the paragraph has
  // passed.
  auto stored = document.update_dict(p->id.num, p->id.generation,
                                     [&](Dict& d) { d.set("Contents", std::move(contents)); });
  if (!stored) return std::unexpected(EditError(stored.error().message()));
  return {};
}

}  // namespace quarn_edit::text::blocks
