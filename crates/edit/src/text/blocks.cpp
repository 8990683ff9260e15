/*
 * Groups a page's lines into text blocks, finds a block again by its text and place, and works out
 * which source line each part of an edited block belongs to. For the last, edited_spans gives
 * every old character an owning line, matches old and new text word by word, and carries the
 * owners over to the new characters. Changed stretches between matched words go through replaced,
 * which compares them character by character. Spans count in bytes while the matching counts in
 * characters, so the decoder keeps the byte offset of each character.
 */
#include "quarn_edit/text/blocks.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_edit/text/regions/grouping.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::blocks {

namespace {
// Counted in bytes. A longer text isn't compared at all: the whole of it goes to the block's first
// line.
constexpr std::size_t kMaxEditText = 4000000;
// Bounds the time and the saved frontiers of diff. A text with more word edits is compared as one
// single replacement.
constexpr std::size_t kMaxWordEdits = 64;

std::size_t utf8_length(char32_t c) {
  if (c < 0x80) return 1;
  if (c < 0x800) return 2;
  if (c < 0x10000) return 3;
  return 4;
}

// Decodes UTF-8 keeping each character's byte offset. Invalid bytes count
// as one character of one byte, so offsets stay within the text.
void decode_with_offsets(std::string_view text, std::u32string& chars, std::vector<std::size_t>& offsets) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {  // one byte, one character
      chars.push_back(b);
      offsets.push_back(i);
      ++i;
      continue;
    }
    // The lead byte announces the length; a stray continuation byte counts as one. For "a"
    // followed by a two-byte character the offsets are 0, 1 and the end mark 3.
    std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
    if (i + len > text.size()) len = 1;
    auto decoded = quarn_fonts::pdf::decode_utf8(text.substr(i, len));
    // A sequence whose character would need a different length, such as an overlong form, is
    // invalid. It becomes U+FFFD and just one byte is consumed, so decoding resumes at the next
    // byte.
    if (decoded.size() != 1 || (len > 1 && utf8_length(decoded[0]) != len)) {
      len = 1;
      decoded = U"\uFFFD";
    }
    chars.push_back(decoded[0]);
    offsets.push_back(i);
    i += len;
  }
  // One offset more than there are characters, so that the end of the last character can be read
  // as the start of the next.
  offsets.push_back(text.size());
}

// Equal uses up a word of both lists, Delete one of the old list, Insert one of the new.
enum class Step { Equal, Delete, Insert };

// Shortest edit script between two word lists within `max_d` edits.
std::optional<std::vector<Step>> diff(const std::vector<std::u32string_view>& a,
                                      const std::vector<std::u32string_view>& b, std::size_t max_d) {
  const long n = static_cast<long>(a.size()), m = static_cast<long>(b.size());
  // Myers' greedy algorithm: v holds, for each diagonal k = x - y, the furthest x reached. The
  // extra 1 leaves room for the neighbours k - 1 and k + 1 at the outermost diagonals: with 64
  // edits the indexes run from 0 to 130.
  const long off = static_cast<long>(max_d) + 1;
  std::vector<long> v(static_cast<std::size_t>(2 * off + 1), 0);
  std::vector<std::vector<long>> trace;
  for (long d = 0; d <= static_cast<long>(max_d); ++d) {
    // Saved before round d changes it, so trace[d] is the frontier after d - 1 edits, which is
    // what the walk back needs.
    trace.push_back(v);
    for (long k = -d; k <= d; k += 2) {
      long x;
      // Coming from k + 1 is an insertion and leaves x alone; coming from k - 1 is a deletion and
      // moves x on by one.
      if (k == -d || (k != d && v[static_cast<std::size_t>(off + k - 1)] < v[static_cast<std::size_t>(off + k + 1)]))
        x = v[static_cast<std::size_t>(off + k + 1)];
      else
        x = v[static_cast<std::size_t>(off + k - 1)] + 1;
      long y = x - k;
      while (x < n && y < m && a[static_cast<std::size_t>(x)] == b[static_cast<std::size_t>(y)]) ++x, ++y;
      v[static_cast<std::size_t>(off + k)] = x;
      // Rounds go by rising edit count, so the first one to reach both ends has the shortest
      // script.
      if (x >= n && y >= m) {
        // Walk back through the saved frontiers.
        std::vector<Step> steps;
        long cx = n, cy = m;
        auto at = [&](const std::vector<long>& vv, long kk) { return vv[static_cast<std::size_t>(off + kk)]; };
        for (long dd = d; dd > 0; --dd) {
          const auto& pv = trace[static_cast<std::size_t>(dd)];
          const long kk = cx - cy;
          // Must make the same choice as the forward pass, or the walk would leave the path that
          // was found.
          const long pk = (kk == -dd || (kk != dd && at(pv, kk - 1) < at(pv, kk + 1))) ? kk + 1 : kk - 1;
          const long px = at(pv, pk);
          const long py = px - pk;
          while (cx > px && cy > py) {
            steps.push_back(Step::Equal);
            --cx, --cy;
          }
          if (pk == kk + 1) {
            steps.push_back(Step::Insert);
            --cy;
          } else {
            steps.push_back(Step::Delete);
            --cx;
          }
        }
        // What remains before the first edit is the common start of both lists.
        while (cx > 0 && cy > 0) {
          steps.push_back(Step::Equal);
          --cx, --cy;
        }
        std::reverse(steps.begin(), steps.end());
        return steps;
      }
    }
  }
  return std::nullopt;
}

}  // namespace

std::expected<std::vector<TextBlock>, EditError> text_blocks(const quarn_cos::document::Document& document,
                                                             std::size_t page) {
  auto lines = lines::text_lines(document, page);
  if (!lines) return std::unexpected(lines.error());
  return regions::grouping::group_layout(*lines, true);
}

BlockKey BlockKey::of(const TextBlock& block) { return {block.text, block.rect}; }

std::optional<std::size_t> BlockKey::find(const std::vector<TextBlock>& blocks, std::size_t hint) const {
  auto matches = [&](const TextBlock& b) {
    if (b.text != text) return false;
    // The comparison is written so that a NaN coordinate fails to match.
    for (std::size_t i = 0; i < 4; ++i)
      if (!(std::fabs(b.rect[i] - rect[i]) <= 0.01)) return false;
    return true;
  };
  // The hint goes first so that, among blocks with equal text and place, the one at the expected
  // position is found.
  if (hint < blocks.size() && matches(blocks[hint])) return hint;
  for (std::size_t i = 0; i < blocks.size(); ++i)
    if (matches(blocks[i])) return i;
  return std::nullopt;
}

// The segments cover the text without gaps, and white space stays with the word before it: "  ab
// cd " gives 0 to 5 and 5 to 8. Text of white space alone is one segment.
std::vector<std::pair<std::size_t, std::size_t>> words(std::u32string_view c) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  if (c.empty()) return out;
  // White space before the first word stays with it, so the first segment
  // always starts at 0.
  std::size_t start = 0;
  bool was_white = interp::is_white(c[0]);
  // Tells whether the current segment holds a word yet; until it does, white space can't end it.
  bool word = !was_white;
  for (std::size_t i = 1; i < c.size(); ++i) {
    const bool white = interp::is_white(c[i]);
    if (was_white && !white && word) {
      out.emplace_back(start, i);
      start = i;
    }
    word = word || !white;
    was_white = white;
  }
  out.emplace_back(start, c.size());
  return out;
}

// Appends one owner for each character of `now`. The common start and end keep their old owners,
// and what lies between takes the line of the character before the change, or of the one after it
// at the very start.
void replaced(const std::vector<std::size_t>& owners, std::size_t offset, std::u32string_view old,
              std::u32string_view now, std::vector<std::size_t>& out) {
  std::size_t p = 0;
  while (p < old.size() && p < now.size() && old[p] == now[p]) ++p;
  std::size_t s = 0;
  // Subtracting p keeps the two from overlapping: from "aa" to "aaa" the common start is 2, so
  // nothing is left for the common end.
  const std::size_t max_s = std::min(old.size(), now.size()) - p;
  while (s < max_s && old[old.size() - 1 - s] == now[now.size() - 1 - s]) ++s;
  std::size_t fallback = 0;
  if (offset + p >= 1 && offset + p - 1 < owners.size())
    fallback = owners[offset + p - 1];
  else if (offset + p < owners.size())
    fallback = owners[offset + p];
  auto owner = [&](std::size_t i) { return i < owners.size() ? owners[i] : fallback; };
  for (std::size_t k = 0; k < now.size(); ++k) {
    if (k < p)
      out.push_back(owner(offset + k));
    else if (k >= now.size() - s)
      out.push_back(owner(offset + old.size() - (now.size() - k)));
    else
      out.push_back(fallback);
  }
}

std::vector<SourceSpan> TextBlock::edited_spans(std::string_view new_text) const {
  if (new_text.size() > kMaxEditText || editor_text.size() > kMaxEditText)
    return {SourceSpan{0, new_text.size(), lines.empty() ? 0 : lines[0]}};
  std::u32string old_chars, new_chars;
  std::vector<std::size_t> old_offsets, new_offsets;
  decode_with_offsets(editor_text, old_chars, old_offsets);
  decode_with_offsets(new_text, new_chars, new_offsets);

  std::vector<std::size_t> owners;
  owners.reserve(old_chars.size());
  std::size_t cursor = 0;
  for (std::size_t i = 0; i < old_chars.size(); ++i) {
    // Offsets only rise, so the cursor moves forward through the spans once; this needs the spans
    // in text order. Characters behind the last span go to its line.
    const std::size_t b = old_offsets[i];
    while (cursor < spans.size() && !(spans[cursor].end > b)) ++cursor;
    if (cursor < spans.size())
      owners.push_back(spans[cursor].line);
    else
      owners.push_back(spans.empty() ? 0 : spans.back().line);
  }

  const auto old_words = words(old_chars);
  const auto new_words = words(new_chars);
  std::vector<std::u32string_view> ow, nw;
  for (auto [s, e] : old_words) ow.push_back(std::u32string_view(old_chars).substr(s, e - s));
  for (auto [s, e] : new_words) nw.push_back(std::u32string_view(new_chars).substr(s, e - s));
  std::vector<std::size_t> assigned;
  const std::u32string_view oc(old_chars), nc(new_chars);
  auto script = diff(ow, nw, std::min<std::size_t>(ow.size() + nw.size(), kMaxWordEdits));
  if (!script) {
    replaced(owners, 0, oc, nc, assigned);
  } else {
    // op and np are the characters passed so far in the old and new text, po and pn the points up
    // to which owners are assigned, wi and wj the next words.
    std::size_t op = 0, np = 0, po = 0, pn = 0, wi = 0, wj = 0;
    for (Step step : *script) {
      // Deletes and inserts just move the positions on. The stretch they open is settled at the
      // next equal word, so a retyped word is compared with the one it replaces.
      if (step == Step::Delete) {
        op += ow[wi++].size();
      } else if (step == Step::Insert) {
        np += nw[wj++].size();
      } else {
        replaced(owners, po, oc.substr(po, op - po), nc.substr(pn, np - pn), assigned);
        const std::size_t len = ow[wi].size();
        // An equal word takes its owners character by character, since one word can span two
        // lines.
        for (std::size_t k = 0; k < len; ++k) assigned.push_back(op + k < owners.size() ? owners[op + k] : 0);
        op += len;
        np += nw[wj].size();
        ++wi, ++wj;
        po = op;
        pn = np;
      }
    }
    // Settles the changes after the last equal word.
    replaced(owners, po, oc.substr(po, op - po), nc.substr(pn, np - pn), assigned);
  }

  std::vector<SourceSpan> out;
  for (std::size_t i = 0; i < new_chars.size(); ++i) {
    const std::size_t owner = i < assigned.size() ? assigned[i] : (owners.empty() ? 0 : owners[0]);
    const std::size_t start = new_offsets[i], end = new_offsets[i + 1];
    // Neighbours with the same owner merge: owners 0, 0, 1 over three one-byte characters give the
    // spans 0 to 2 and 2 to 3.
    if (!out.empty() && out.back().line == owner)
      out.back().end = end;
    else
      out.push_back({start, end, owner});
  }
  return out;
}

}  // namespace quarn_edit::text::blocks
