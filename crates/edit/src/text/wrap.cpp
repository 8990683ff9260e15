// Paragraph wrapping, line-break opportunities in CJK text and the
// per-paragraph alignment choices of an editor text.

#include <algorithm>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/linebreak.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::linebreak {

namespace {
// Hangul syllables lie outside these ranges, so a word made of them alone gets no break inside it.
// Fullwidth forms and CJK punctuation lie inside, which lets the two lists below decide about
// them.
bool cjk(char32_t c) {
  return (c >= 0x2E80 && c <= 0x2FDF) || (c >= 0x3000 && c <= 0x30FF) || (c >= 0x3190 && c <= 0x31FF) ||
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFFEF) || (c >= 0x20000 && c <= 0x2FFFD);
}

// True for characters that must stay on the row of the one before them. ASCII marks are listed
// too, because a break needs CJK on one side only: 0x4E00 followed by ',' stays together.
bool no_start(char32_t c) {
  static constexpr char32_t kSingles[] = {
      '!', '%', ')', ',', '.', ':', ';', '?', ']', '}', 0xB0, 0xBB, 0x2010, 0x2013, 0x2019, 0x201D, 0x2030,
      0x203C, 0x2047, 0x2048, 0x2049, 0x2103, 0x3000, 0x3001, 0x3002, 0x3003, 0x3005, 0x3006, 0x3009, 0x300B,
      0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301C, 0x301E, 0x301F, 0x303B, 0x3041, 0x3043, 0x3045,
      0x3047, 0x3049, 0x3063, 0x3083, 0x3085, 0x3087, 0x308E, 0x3095, 0x3096, 0x309B, 0x309C, 0x309D, 0x309E,
      0x30A0, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6,
      0x30FB, 0x30FC, 0x30FD, 0x30FE, 0xFF01, 0xFF05, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A, 0xFF1B, 0xFF1F, 0xFF3D,
      0xFF5D, 0xFF5E, 0xFF60, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF70, 0xFF9E, 0xFF9F};
  if ((c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF67 && c <= 0xFF6F)) return true;
  return std::find(std::begin(kSingles), std::end(kSingles), c) != std::end(kSingles);
}

bool no_end(char32_t c) {
  static constexpr char32_t kSingles[] = {'$',    '(',    '[',    '{',    0xA3,   0xA5,   0xAB,   0x2018,
                                          0x201C, 0x20AC, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010, 0x3014,
                                          0x3016, 0x3018, 0x301D, 0xFF04, 0xFF08, 0xFF3B, 0xFF5B, 0xFF5F,
                                          0xFF62, 0xFFE1, 0xFFE5};
  return std::find(std::begin(kSingles), std::end(kSingles), c) != std::end(kSingles);
}
}  // namespace

// Asks about a break after a and before b. One CJK side is enough, so 'a' then 0x4E00 may split,
// while 0x4E00 then 0x3002 may not (no_start) and 0x300C then 0x4E00 may not (no_end).
bool between(char32_t a, char32_t b) {
  if (!cjk(a) && !cjk(b)) return false;
  if (no_start(b)) return false;
  if (no_end(a)) return false;
  return true;
}

}  // namespace quarn_edit::linebreak

namespace quarn_edit::text::blocks {

namespace {
// The ideographic space 0x3000 is kept out, so it stays in the text as a character instead of
// becoming an ASCII space. It counts as CJK and is in no_start, so a row can break after it but
// not before it.
bool separator(char32_t c) {
  if ((c >= 9 && c <= 13) || c == 32) return true;
  return c != 0x3000 && interp::is_white(c);
}

std::string encode(std::u32string_view s) {
  std::string out;
  for (char32_t c : s) quarn_fonts::pdf::append_utf8(out, c);
  return out;
}

// Also true for an empty string.
bool only_spaces(const std::string& s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}

// Fills rows greedily. With one unit per character and width 5, "ab  cde" first holds "ab"; the
// candidate "ab  cde" measures 7, so "ab" is emitted and the next row starts as "cde" with 2
// dropped separators recorded.
void wrap_hard_line(std::u32string_view line, const std::function<double(std::string_view)>& measure, double width,
                    std::vector<WrappedRow>& out) {
  WrappedRow row;
  bool produced = false;
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n) {
    std::size_t seps = 0;
    while (i < n && separator(line[i])) ++seps, ++i;
    if (i >= n) {
      // Trailing separators are kept without measuring, so a row may end wider than the width.
      // Every separator, a tab included, becomes one space.
      row.text.append(seps, ' ');
      break;
    }
    std::size_t end = i;
    while (end < n && !separator(line[end])) ++end;
    std::u32string_view word = line.substr(i, end - i);
    std::vector<std::u32string_view> pieces;
    std::size_t from = 0;
    // Cuts the word wherever CJK rules allow a break; a word without such a place stays one piece.
    for (std::size_t k = 1; k < word.size(); ++k)
      if (linebreak::between(word[k - 1], word[k])) {
        pieces.push_back(word.substr(from, k - from));
        from = k;
      }
    pieces.push_back(word.substr(from));
    for (std::size_t p = 0; p < pieces.size(); ++p) {
      const std::string piece = encode(pieces[p]);
      std::string candidate = row.text;
      // The separators stand before the word, so only its first piece carries them.
      if (p == 0) candidate.append(seps, ' ');
      candidate += piece;
      // A row with nothing visible takes the piece unmeasured. A piece wider than the width
      // therefore gets a row to itself, and no row of mere indentation is split off before it.
      if (row.text.empty() || only_spaces(row.text)) {
        row.text = std::move(candidate);
        continue;
      }
      const double w = measure(candidate);
      if (!(w > width)) {
        row.text = std::move(candidate);
        continue;
      }
      out.push_back(std::move(row));
      produced = true;
      // The separators at the break are left out of both rows and only counted; a break inside a
      // word has none to count.
      row = WrappedRow{piece, true, p == 0 ? seps : 0};
    }
    i = end;
  }
  // An empty line has emitted nothing yet, so it still gives one empty row.
  if (!(row.text.empty() && produced)) out.push_back(std::move(row));
}
}  // namespace

std::vector<WrappedRow> wrap(std::string_view text, const std::function<double(std::string_view)>& measure,
                             double width) {
  std::vector<WrappedRow> out;
  const std::u32string chars = quarn_fonts::pdf::decode_utf8(text);
  std::size_t start = 0;
  // Running i up to the size itself flushes the last line, which has no newline after it. Empty
  // text thus gives one row and "a\n" gives two.
  for (std::size_t i = 0; i <= chars.size(); ++i) {
    if (i == chars.size() || chars[i] == '\n') {
      wrap_hard_line(std::u32string_view(chars).substr(start, i - start), measure, width, out);
      start = i + 1;
    }
  }
  return out;
}

}  // namespace quarn_edit::text::blocks

namespace quarn_edit::paragraph_align {

namespace {
std::size_t newlines(std::string_view text, std::size_t end) {
  end = std::min(end, text.size());
  return static_cast<std::size_t>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(end), '\n'));
}

// Loses nothing, since at() reads every index past the end as kNoChoice.
void trim(std::vector<std::uint8_t>& v) {
  while (!v.empty() && v.back() == kNoChoice) v.pop_back();
}

// The views point into text, which must outlive them.
std::vector<std::string_view> paragraphs(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    auto nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
}

std::uint8_t at(const std::vector<std::uint8_t>& v, std::size_t i) { return i < v.size() ? v[i] : kNoChoice; }
}  // namespace

std::size_t count(std::string_view text) { return newlines(text, text.size()) + 1; }

// The range is half open, so its last byte is end - 1: in "a\nb", 0 to 2 selects paragraph 0 only,
// and 0 to 3 selects both. An empty range gives the paragraph of the caret.
std::pair<std::size_t, std::size_t> selected(std::string_view text, std::size_t start, std::size_t end) {
  const std::size_t first = newlines(text, start);
  if (start < end) return {first, std::max(first, newlines(text, end - 1))};
  return {first, first};
}

// The range is inclusive and cut off at the paragraph count. Entries equal to base, also outside
// the range, fall back to kNoChoice.
std::vector<std::uint8_t> set(const std::vector<std::uint8_t>& choices, std::size_t paragraphs,
                              std::optional<std::pair<std::size_t, std::size_t>> range, std::uint8_t value,
                              std::uint8_t base) {
  std::vector<std::uint8_t> out(paragraphs, kNoChoice);
  for (std::size_t i = 0; i < paragraphs; ++i) out[i] = at(choices, i);
  if (range)
    for (std::size_t i = range->first; i <= range->second && i < paragraphs; ++i) out[i] = value;
  if (base != kNoChoice)
    for (auto& v : out)
      if (v == base) v = kNoChoice;
  trim(out);
  return out;
}

std::vector<std::uint8_t> remap(std::string_view old_text, std::string_view new_text,
                                const std::vector<std::uint8_t>& choices) {
  return remap_at(old_text, new_text, choices, false, 0);
}

// Keeps the choices of the unchanged paragraphs at both ends and gives one fill choice to those
// between. Since p + c never exceeds the smaller paragraph count, the result has one entry per new
// paragraph before trimming.
std::vector<std::uint8_t> remap_at(std::string_view old_text, std::string_view new_text,
                                   const std::vector<std::uint8_t>& choices, bool use_cursor, std::size_t cursor) {
  if (choices.empty()) return {};
  if (old_text == new_text) return choices;
  const auto o = paragraphs(old_text), n = paragraphs(new_text);
  const std::size_t n_old = o.size(), n_new = n.size(), m = std::min(n_old, n_new);
  std::size_t p = 0;
  while (p < m && o[p] == n[p]) ++p;
  std::size_t s = 0;
  while (s < m && o[n_old - 1 - s] == n[n_new - 1 - s]) ++s;
  const std::size_t r = std::min(m, s), room = m - p;
  std::size_t c;
  // Matching ends that meet or overlap leave the place of the edit open, and the cursor settles
  // it. For "a\na" with choices {x, y} becoming "a\na\na", cursor 2 gives used 1, q 2, c 2, p 0
  // and so {x, x, y}; without a cursor p stays 2 and the result is {x, y, y}.
  if (use_cursor && r >= room) {
    const std::size_t k = newlines(new_text, cursor);
    const bool inside = cursor > 0 && (cursor - 1 >= new_text.size() || new_text[cursor - 1] != '\n');
    const std::size_t used = k + (inside ? 1 : 0);
    const std::size_t q = n_new > used ? n_new - used : 0;
    c = q < room ? room : std::min(q, r);
    p = m - c;
  } else {
    c = std::min(room, r);
  }
  // If all old paragraphs were kept, the new ones copy the paragraph before them; otherwise they
  // copy the first one replaced. At the top there is none before, so index 0 serves.
  std::size_t fill_index = p == 0 ? 0 : (p + c == n_old ? p - 1 : p);
  const std::uint8_t fill = at(choices, fill_index);
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < p; ++i) out.push_back(at(choices, i));
  for (std::size_t i = 0; i + p + c < n_new; ++i) out.push_back(fill);
  for (std::size_t i = n_old - c; i < n_old; ++i) out.push_back(at(choices, i));
  trim(out);
  return out;
}

}  // namespace quarn_edit::paragraph_align
