/*
 * Works out which page operators a paragraph rewrite removes, keeps and wraps in a marker, then
 * splices the new ones in. untouched_rows compares old and new text to find rows whose operators
 * can stay. The lines of those rows go to rewrite_anchor, which picks the operators to remove and
 * the line to write at, and may clear the row flags again. paragraph_marker finds the operator
 * range that marks the paragraph, and splice_with_marker applies removal, insertion and marker
 * together. Operator numbers throughout are indices into one parsed operator list, so they must
 * come from the same parse.
 */
#include "quarn_edit/text/regions/markers.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_edit::text::regions::styled {

using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

bool is_quote(std::string_view name) {
  const quarn_content::OpCode code = quarn_content::op_code(name);
  return code == quarn_content::OpCode::quote || code == quarn_content::OpCode::dquote;
}

bool is_show(std::string_view name) {
  return quarn_content::is_text_showing(quarn_content::op_code(name));
}

// The pointers lead into lines, which must not grow or shrink while they are in use; an index past
// its end is dropped.
std::vector<const TextLine*> in_range(std::span<const std::size_t> indices,
                                      const std::vector<TextLine>& lines) {
  std::vector<const TextLine*> out;
  for (std::size_t i : indices)
    if (i < lines.size()) out.push_back(&lines[i]);
  return out;
}

}  // namespace

// Flags the new rows whose characters come unchanged from the source row of the same number. With
// "ab\ncd" changed to "ab\ncx", the first four characters match and no tail does, so row (0, 2) is
// flagged and row (3, 5) is not.
std::vector<bool> untouched_rows(const blocks::TextBlock& block, std::string_view text,
                                 std::span<const std::pair<std::size_t, std::size_t>> rows) {
  std::vector<bool> flags(rows.size(), false);
  // The block's rows joined by line feeds: old line k is then source row k.
  const std::u32string old_chars = quarn_platform::utf8::decode_lossy(block.editor_text);
  const std::u32string new_chars = quarn_platform::utf8::decode_lossy(text);
  const std::size_t old_n = old_chars.size(), new_n = new_chars.size();
  const std::size_t shorter = std::min(old_n, new_n);

  std::size_t p = 0;
  while (p < shorter && old_chars[p] == new_chars[p]) ++p;
  // Where the unchanged tail of the new text starts; when one text is a
  // prefix of the other there is no tail.
  std::size_t c = new_n;
  if (p < shorter) {
    // The tail may not reach back into the common start, or one character of the shorter text
    // would count for both ends.
    std::size_t suffix = 0;
    while (suffix < shorter - p && old_chars[old_n - 1 - suffix] == new_chars[new_n - 1 - suffix]) ++suffix;
    c = new_n - suffix;
  }
  // The old index of an unchanged new character.
  auto old_index = [&](std::size_t x) -> std::optional<std::size_t> {
    if (x < p) return x;
    // From "ab\ncd" to "aXb\ncd" the tail starts at 2, and new index 4 gives 4 - 6 + 5 = 3. The
    // unsigned difference may wrap in between, but adding old_n brings it back.
    if (x >= c && x < new_n) return x - new_n + old_n;
    return std::nullopt;
  };

  std::vector<std::pair<std::size_t, std::size_t>> old_lines;  // (start, length)
  {
    std::size_t start = 0;
    for (std::size_t i = 0; i < old_n; ++i)
      if (old_chars[i] == U'\n') {
        old_lines.emplace_back(start, i - start);
        start = i + 1;
      }
    old_lines.emplace_back(start, old_n - start);
  }
  // Row k is compared with old line k below, which means nothing unless there is one line per
  // source row; then no row is kept.
  if (old_lines.size() != block.rows.size()) return flags;

  for (std::size_t k = 0; k < rows.size() && k < old_lines.size(); ++k) {
    const auto [start, end] = rows[k];
    if (!(start < end) || end > new_n) continue;
    const auto [old_start, old_len] = old_lines[k];
    if (end - start != old_len) continue;
    bool same = true;
    for (std::size_t o = 0; o < old_len && same; ++o) {
      auto at = old_index(start + o);
      same = at && *at == old_start + o;
    }
    flags[k] = same;
  }
  return flags;
}

// Splits the paragraph's lines into kept and rewritten ones. The result holds the operators to
// remove and a copy of the line whose place and state the new text takes over.
RewriteAnchor rewrite_anchor(std::span<const std::size_t> paragraph, const std::vector<TextLine>& lines,
                             const TextLine& default_line, std::span<const Op> ops,
                             const std::set<std::size_t>& kept, std::vector<bool>& untouched) {
  std::vector<const TextLine*> rewritten;
  bool any_kept = false;
  for (std::size_t i : paragraph) {
    if (i >= lines.size()) continue;
    if (kept.contains(i))
      any_kept = true;
    else
      rewritten.push_back(&lines[i]);
  }
  // A quote operator also moves to the next line: removing it would move
  // the rows that stay, so such a paragraph is rewritten whole.
  const bool quoted = std::any_of(rewritten.begin(), rewritten.end(), [&](const TextLine* l) {
    return std::any_of(l->ops.begin(), l->ops.end(),
                       [&](std::size_t op) { return op < ops.size() && is_quote(ops[op].name); });
  });
  // When all lines are kept there is no rewritten line to anchor on, as when a row is added after
  // the last one, so the whole paragraph is rewritten.
  const bool whole = rewritten.empty() || quoted || !any_kept;
  if (whole) {
    // The operators of these rows are about to be removed; a flag left set would make the caller
    // skip the row and lose its text.
    std::fill(untouched.begin(), untouched.end(), false);
    rewritten = in_range(paragraph, lines);
  }

  RewriteAnchor anchor;
  const bool defaulted = rewritten.empty();
  // Without a valid index the default line serves as anchor, so back() below has an element.
  if (defaulted) rewritten.push_back(&default_line);
  anchor.removed = rewrite::coincident_ops(lines, rewritten);
  if (!whole) {
    // A kept row's operators must stay even when it repeats a rewritten
    // line's place, or its text would be lost.
    for (std::size_t i : paragraph)
      if (i < lines.size() && kept.contains(i))
        for (std::size_t op : lines[i].ops) anchor.removed.erase(op);
  }
  for (const TextLine* l : rewritten) anchor.removed.insert(l->ops.begin(), l->ops.end());

  anchor.line = *rewritten.back();
  const TextLine& a = anchor.line;
  anchor.first_show = a.ops.empty() ? a.object_op : a.ops.front();
  // Looks for text that stays between the start of the text object and the anchor's first show.
  // With object_op 10, first show 14 and a staying show at 12, the caller inserts at 14; if 12 is
  // removed too, it inserts at 10.
  if (anchor.first_show < ops.size() && anchor.first_show > a.object_op) {
    for (std::size_t i = a.object_op; i < anchor.first_show; ++i)
      if (is_show(ops[i].name) && !anchor.removed.contains(i)) {
        anchor.shows_before = true;
        break;
      }
  }
  return anchor;
}

// The range's end is the index before which the marker closes. No range comes back when the
// paragraph has no valid line or no showing operator, is already marked, or shares its text object
// in a way that leaves no room.
ParagraphMarker paragraph_marker(std::span<const std::size_t> paragraph, const std::vector<TextLine>& lines,
                                 std::span<const Op> ops) {
  std::set<std::size_t> own;
  for (std::size_t i : paragraph)
    if (i < lines.size()) own.insert(i);
  if (own.empty()) return std::nullopt;

  std::size_t start = std::numeric_limits<std::size_t>::max(), end = 0;
  std::optional<std::size_t> first_show;
  for (std::size_t i : own) {
    const TextLine& l = lines[i];
    start = std::min(start, l.object_op);
    end = std::max(end, l.object_op);
    for (std::size_t op : l.ops) {
      end = std::max(end, op);
      first_show = std::min(first_show.value_or(op), op);
    }
  }

  // Already in marked content of its own: every line of the paragraph in
  // the sequence of its first line, and the text that follows it outside.
  const TextLine* first = nullptr;
  for (std::size_t i : paragraph)
    if (i < lines.size()) {
      first = &lines[i];
      break;
    }
  if (first->block &&
      std::all_of(own.begin(), own.end(), [&](std::size_t i) { return lines[i].block == first->block; })) {
    // The nearest line after the paragraph tells whether the existing sequence ends with it; if
    // that line shares the sequence, a new range is worked out below.
    const TextLine* next = nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (own.contains(i) || lines[i].object_op <= end) continue;
      if (!next || lines[i].object_op < next->object_op) next = &lines[i];
    }
    if (next && next->block != first->block) return std::nullopt;
  }

  // One past the first ET after the paragraph, or the end of the content when none follows.
  std::size_t close = ops.size();
  for (std::size_t i = end + 1; i < ops.size(); ++i)
    if (quarn_content::op_code(ops[i].name) == quarn_content::OpCode::ET) {
      close = i + 1;
      break;
    }
  if (!first_show) return std::nullopt;

  // Take object_op 10, shows at 14 and 17 and ET at 20. Alone, the paragraph gets {10, 21}; with
  // foreign text at 19 it gets {14, 19}, and with foreign text at 12 it gets {14, 20}.
  std::optional<std::size_t> next_foreign_show;
  bool foreign_between = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (own.contains(i)) continue;
    for (std::size_t op : lines[i].ops) {
      if (op > end) next_foreign_show = std::min(next_foreign_show.value_or(op), op);
      if (op > start && op < *first_show) foreign_between = true;
    }
  }

  // The text object goes on with foreign text: the marker closes before it.
  if (next_foreign_show && *next_foreign_show<close&& * first_show> start)
    return MarkerRange{*first_show, *next_foreign_show};
  // Foreign text opens the text object: the marker stays inside it.
  if (foreign_between) {
    if (close >= 1 && close - 1 < ops.size() && quarn_content::op_code(ops[close - 1].name) == quarn_content::OpCode::ET && close - 1 > *first_show)
      return MarkerRange{*first_show, close - 1};
    return std::nullopt;
  }
  return MarkerRange{start, close};
}

std::vector<std::string> splice_with_marker(const quarn_content::Pieces& joined, const std::vector<Op>& ops,
                                            const ParagraphMarker& marker, std::size_t insert_at,
                                            std::vector<Op> inserted, const std::set<std::size_t>& removed) {
  const std::size_t n = ops.size();
  // An insertion index past the content still writes the new text, at the end.
  const std::size_t at = std::min(insert_at, n);
  // A range that could not open before it closes is left out rather than
  // written unbalanced.
  const bool marked = marker && marker->start <= marker->end && marker->start <= n;
  // At one index the marker opens first, then closes, then the new text follows. Text inserted at
  // the marker's start therefore lands inside it, and text inserted at its end lands outside.
  return lines::splice(joined, ops, [&](std::size_t i) {
    lines::SpliceChoice choice;
    if (marked && marker->start == i)
      choice.replacement.push_back(Op::make("BMC", {Object::name(kParagraphTag)}));
    if (marked && (marker->end == i || (i == n && marker->end > n)))
      choice.replacement.push_back(Op::make("EMC", {}));
    if (i == at) {
      choice.replacement.insert(choice.replacement.end(), std::make_move_iterator(inserted.begin()),
                                std::make_move_iterator(inserted.end()));
      inserted.clear();
    }
    choice.goes = i < n && removed.contains(i);
    return choice;
  });
}

void push_row_break_marker(std::vector<Op>& out, const std::vector<bool>& soft,
                           std::span<const std::size_t> dropped, std::size_t row) {
  if (row < soft.size() && soft[row]) {
    // The count is capped before the cast, as a larger value would turn negative.
    constexpr auto kMax = static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max());
    const std::size_t n = row < dropped.size() ? std::min(dropped[row], kMax) : 1;
    Dict properties;
    properties.set("N", Object(static_cast<std::int64_t>(n)));
    out.push_back(Op::make("BDC", {Object::name(kSoftBreakTag), Object(std::move(properties))}));
  } else {
    out.push_back(Op::make("BMC", {Object::name(kHardBreakTag)}));
  }
  out.push_back(Op::make("EMC", {}));
}

// The caller passes the same flag for BMC and EMC, which keeps the pair balanced.
void push_whole_paragraph_marker(std::vector<Op>& out, bool write, std::string_view op) {
  if (!write) return;
  if (op == "BMC")
    out.push_back(Op::make("BMC", {Object::name(kParagraphTag)}));
  else
    out.push_back(Op::make(op, {}));
}

}  // namespace quarn_edit::text::regions::styled
