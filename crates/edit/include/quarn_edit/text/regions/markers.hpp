#pragma once
// Where a rewritten mixed-style paragraph goes in the page's content and the
// marked content that lets the text reader find it again: rows whose text
// did not change keep their operators, the rest are removed and replaced at
// one anchor line, and the paragraph and its row breaks are tagged
// (/P BMC ... EMC around the paragraph, /TQHard BMC EMC and
// /TQSoft <</N n>> BDC EMC between rows). Nothing here fails.

#include <cstddef>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::regions::styled {

// The tags of the markers written into rewritten text.
inline constexpr std::string_view kParagraphTag = "P";
inline constexpr std::string_view kHardBreakTag = "TQHard";
inline constexpr std::string_view kSoftBreakTag = "TQSoft";

// One flag per new row: true when the row's source operators stay in the
// content as they are. `rows` are character ranges [start, end) of the new
// text. A row is kept only when it is not empty and every character of it
// is an unchanged character at the same place of the source row of the
// same index (the block's rows joined by line feeds); a block whose text
// does not split into exactly its rows keeps none.
std::vector<bool> untouched_rows(const blocks::TextBlock& block, std::string_view text,
                                 std::span<const std::pair<std::size_t, std::size_t>> rows);

struct RewriteAnchor {
  // The last of the lines that are rewritten; new operators go where it is
  // drawn, under its transformation.
  TextLine line;
  // Operator indices the splice deletes.
  std::set<std::size_t> removed;
  // The anchor line's first show, or its text object's opening operator
  // when it shows nothing.
  std::size_t first_show = 0;
  // A show that stays lies between the anchor's opening operator and its
  // first show, so new text must go at the first show.
  bool shows_before = false;
};

// Chooses the anchor line and the operators to remove. `paragraph` are the
// paragraph's source line indices in paragraph order, `lines` the extended
// lines (the page's lines followed by the restyled ones), `kept` the line
// indices of rows that stay. When keeping rows would be unsafe (nothing left
// to rewrite, nothing kept, or a rewritten line moves to the next line with
// a quote operator) every flag of `untouched` is cleared and the whole
// paragraph is rewritten.
RewriteAnchor rewrite_anchor(std::span<const std::size_t> paragraph, const std::vector<TextLine>& lines,
                             const TextLine& default_line, std::span<const quarn_content::Op> ops,
                             const std::set<std::size_t>& kept, std::vector<bool>& untouched);

// An operator range [start, end) of the existing content that the paragraph
// marker encloses; an end equal to the operator count is the content's end.
struct MarkerRange {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const MarkerRange&) const = default;
};
using ParagraphMarker = std::optional<MarkerRange>;

// The range to wrap in /P BMC ... EMC when the paragraph is rewritten in
// place (some rows keep their operators); none when the paragraph already
// has marked content of its own or no range can stay balanced with the
// text objects around it.
ParagraphMarker paragraph_marker(std::span<const std::size_t> paragraph, const std::vector<TextLine>& lines,
                                 std::span<const quarn_content::Op> ops);

// The page's new content stream bodies: the removed operators deleted, the
// paragraph marker's BMC and EMC and the new operators written at their
// indices (an insertion index at or past the operator count appends at the
// end of the last stream). Inserted operators start on a new line when the
// byte before them is not white space; every other byte is kept.
std::vector<std::string> splice_with_marker(const quarn_content::Pieces& joined,
                                            const std::vector<quarn_content::Op>& ops,
                                            const ParagraphMarker& marker, std::size_t insert_at,
                                            std::vector<quarn_content::Op> inserted,
                                            const std::set<std::size_t>& removed);

// Appends the empty marked-content sequence that stands before row `row`:
// /TQSoft <</N n>> BDC when the row begins after a soft break (n its
// dropped-space count, 1 when none is recorded), else /TQHard BMC; then EMC.
void push_row_break_marker(std::vector<quarn_content::Op>& out, const std::vector<bool>& soft,
                           std::span<const std::size_t> dropped, std::size_t row);

// When `write`, appends `op`: "BMC" with the paragraph tag, any other
// operator (the closing "EMC") without operands.
void push_whole_paragraph_marker(std::vector<quarn_content::Op>& out, bool write, std::string_view op);

}  // namespace quarn_edit::text::regions::styled
