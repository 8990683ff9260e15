/*
 * Reads a PDF ToUnicode CMap into a Unicode object and answers which text a character code stands
 * for; it also writes such a CMap for codes equal to their characters. parse_to_unicode pulls
 * tokens from the Lexer, stores single codes and ranges in the order they appear, and then calls
 * build_indexes. Unicode::text depends on those indexes, so entries added later stay unseen until
 * they are rebuilt. Where entries overlap, the later one wins, which is why each carries an order
 * number.
 */
#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"

#include <algorithm>
#include <queue>

#include <fmt/format.h>

namespace quarn_fonts::pdf {

namespace {

bool is_space(std::uint8_t b) {
  return b == 0 || b == '\t' || b == '\n' || b == '\f' || b == '\r' || b == ' ';
}

bool is_delim(std::uint8_t b) {
  switch (b) {
    case '%': case '(': case ')': case '/': case '<': case '>':
    case '[': case ']': case '{': case '}':
      return true;
    default:
      return false;
  }
}

int hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  return -1;
}

// Reads the bytes as a big-endian number, so <41> and <0041> both give 0x41. Beyond four bytes,
// only the last four count.
std::uint32_t code_of(const std::vector<std::uint8_t>& bytes) {
  std::uint32_t code = 0;
  for (auto b : bytes) code = (code << 8) | b;
  return code;
}

// Every parse may add at most this many units of entries (an explicit entry
// costs one, a range two), whatever counts the stream declares.
constexpr std::uint64_t kAllowance = 1048576;

// Flattens overlapping ranges into disjoint stretches, then derives two tables for codes up to
// 0xFFFF: the winning range per code and a bitmap of codes with an explicit entry.
void build_indexes(Unicode& u) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  pairs.reserve(u.ranges.size());
  for (const auto& r : u.ranges) pairs.emplace_back(r.first, r.last);
  u.stretches = stretches(pairs, true);

  std::uint64_t len = 0;
  for (const auto& r : u.ranges) {
    // Sizes the table to the highest code reached, capped at 0x10000. A single range 0x20 to 0x7E
    // needs 0x7F slots.
    if (r.first <= 0xFFFF) len = std::max<std::uint64_t>(len, std::min<std::uint64_t>(r.last, 0xFFFF) + 1);
  }
  u.range_below_64k.assign(len, kNoRange);
  for (std::size_t i = 0; i < u.stretches.size(); ++i) {
    const auto& s = u.stretches[i];
    if (!s.range || s.start >= 0x10000) continue;
    // A stretch ends where the next begins; the last one would run to the top of the 32-bit codes
    // and is clipped to the table.
    std::uint64_t end = i + 1 < u.stretches.size() ? u.stretches[i + 1].start : 0x100000000ull;
    end = std::min<std::uint64_t>(end, len);
    for (std::uint64_t c = s.start; c < end; ++c) u.range_below_64k[c] = *s.range;
  }

  std::uint32_t highest = 0;
  bool any = false;
  for (const auto& [code, _] : u.explicit_) {
    if (code <= 0xFFFF) {
      highest = any ? std::max(highest, code) : code;
      any = true;
    }
  }
  // One word holds 64 codes: code 65 is bit 1 of word 1. The flag tells a highest code of 0 from
  // having no codes at all.
  u.explicit_below_64k.assign(any ? highest / 64 + 1 : 0, 0);
  for (const auto& [code, _] : u.explicit_) {
    if (code <= 0xFFFF) u.explicit_below_64k[code / 64] |= std::uint64_t{1} << (code % 64);
  }
}

}  // namespace

// ---- Tokens ----

std::optional<Tok> Lexer::next() {
  // Whitespace and comments may alternate, so skipping repeats until a token or the end is
  // reached.
  const auto n = input_.size();
  for (;;) {
    while (pos_ < n && is_space(input_[pos_])) ++pos_;
    if (pos_ < n && input_[pos_] == '%') {
      while (pos_ < n && input_[pos_] != '\n' && input_[pos_] != '\r') ++pos_;
      continue;
    }
    break;
  }
  if (pos_ >= n) return std::nullopt;
  const std::size_t start = pos_;
  const auto b = input_[pos_];
  // A Word is a view into the input, not a copy, so the input must outlive the token.
  auto word = [&](std::size_t end) {
    pos_ = end;
    return Tok{Word{std::string_view(reinterpret_cast<const char*>(input_.data()) + start, end - start)}};
  };
  switch (b) {
    case '[':
      ++pos_;
      return Tok{Open{}};
    case ']':
      ++pos_;
      return Tok{Close{}};
    case '(': {
      // Nested parentheses are balanced and a backslash skips the byte after it. The whole string
      // becomes one Word, so an operator name inside it is not mistaken for an operator. A
      // trailing backslash can push p past the end, hence the clamp.
      std::size_t depth = 1;
      std::size_t p = pos_ + 1;
      while (p < n && depth > 0) {
        if (input_[p] == '\\') {
          p += 2;
          continue;
        }
        if (input_[p] == '(') ++depth;
        else if (input_[p] == ')') --depth;
        ++p;
      }
      return word(std::min(p, n));
    }
    case '<': {
      if (pos_ + 1 >= n) {
        ++pos_;
        return Tok{Invalid{}};
      }
      if (input_[pos_ + 1] == '<') return word(pos_ + 2);
      std::size_t p = pos_ + 1;
      bool bad = false;
      std::vector<std::uint8_t> out;
      std::size_t nibbles = 0;
      int high = 0;
      while (p < n && input_[p] != '>') {
        auto c = input_[p++];
        if (is_space(c)) continue;
        int v = hex_value(c);
        // Reading goes on to the closing bracket after a bad digit, so that the next token starts
        // in the right place.
        if (v < 0) {
          bad = true;
          continue;
        }
        if (nibbles % 2 == 0) high = v;
        else out.push_back(static_cast<std::uint8_t>(high << 4 | v));
        ++nibbles;
      }
      // An unterminated hex string uses up the rest of the input.
      if (p >= n) {
        pos_ = n;
        return Tok{Invalid{}};
      }
      pos_ = p + 1;
      // Empty strings and odd digit counts are invalid. <00 41> is fine, since spaces are not
      // counted.
      if (bad || nibbles == 0 || nibbles % 2 != 0) return Tok{Invalid{}};
      return Tok{Hex{std::move(out)}};
    }
    case '>':
      if (pos_ + 1 < n && input_[pos_ + 1] == '>') return word(pos_ + 2);
      return word(pos_ + 1);
    case ')': case '{': case '}':
      return word(pos_ + 1);
    default: {
      // Starting one past the first byte guarantees progress and keeps the slash of a name in its
      // Word.
      std::size_t p = pos_ + 1;
      while (p < n && !is_space(input_[p]) && !is_delim(input_[p])) ++p;
      return word(p);
    }
  }
}

// Accepts decimal digits with at most one leading plus. Checking the limit after each digit keeps
// the 64-bit sum from overflowing.
std::optional<std::uint32_t> number(const Tok& tok) {
  const auto* w = std::get_if<Word>(&tok);
  if (!w) return std::nullopt;
  std::string_view s = w->bytes;
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > 0xFFFFFFFFull) return std::nullopt;
  }
  return static_cast<std::uint32_t>(v);
}

// ---- UTF helpers ----

void append_utf8(std::string& out, char32_t ch) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(ch));
}

std::u32string decode_utf8(std::string_view text) { return quarn_platform::utf8::decode_lossy(text); }

// Counts code points, not visible characters: a letter followed by a combining mark gives nothing.
std::optional<char32_t> single_char(std::string_view text) {
  auto chars = decode_utf8(text);
  if (chars.size() != 1) return std::nullopt;
  return chars[0];
}

std::vector<std::uint16_t> code_units(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> units;
  // At most 512 bytes, or 256 units, are used. An odd last byte becomes a high byte: 00 41 42
  // gives 0041 and 4200.
  const std::size_t n = std::min<std::size_t>(bytes.size(), 512);
  units.reserve((n + 1) / 2);
  for (std::size_t i = 0; i < n; i += 2) {
    std::uint16_t hi = bytes[i];
    std::uint16_t lo = i + 1 < n ? bytes[i + 1] : 0;
    units.push_back(static_cast<std::uint16_t>(hi << 8 | lo));
  }
  return units;
}

std::string utf16(std::span<const std::uint8_t> bytes) {
  auto units = code_units(bytes);
  return quarn_platform::utf16::to_utf8(units);
}

// ---- Ranges and entries ----

std::string BfRange::text_at(std::uint32_t code) const {
  // Only the last unit moves with the code, modulo 65536, with no carry into the unit before it.
  // With first 0x20 and base 0041, code 0x22 gives 0043, the letter C. A code below first gets the
  // base itself.
  std::uint32_t offset = code >= first ? code - first : 0;
  auto units = base;
  if (!units.empty()) {
    units.back() = static_cast<std::uint16_t>(units.back() + (offset & 0xFFFF));
  }
  return quarn_platform::utf16::to_utf8(units);
}

// Returns false without storing anything once the allowance is spent. A repeated code replaces its
// earlier entry and takes the newer order.
bool add_explicit(Unicode& u, std::uint64_t& allowance, std::uint32_t& order, std::uint32_t code,
                  std::string text) {
  if (allowance < 1) return false;
  allowance -= 1;
  if (order != 0xFFFFFFFFu) ++order;
  u.explicit_[code] = {order, std::move(text)};
  return true;
}

// Shares its order counter with add_explicit, so that text() can compare the age of a range with
// that of a single entry.
bool add_range(Unicode& u, std::uint64_t& allowance, std::uint32_t& order, std::uint32_t first,
               std::uint32_t last, std::vector<std::uint16_t> base) {
  if (allowance < 2) return false;
  allowance -= 2;
  if (order != 0xFFFFFFFFu) ++order;
  u.ranges.push_back(BfRange{std::move(base), first, last, order});
  return true;
}

// Sweeps over the sorted starts and ends and records each change of the winning pair. With
// latest_wins, pairs 10-20 and 15-17 give stretches at 10 (pair 0), 15 (pair 1), 18 (pair 0) and
// 21 (none). The inputs are inclusive; a pair whose first exceeds its last never wins.
std::vector<Stretch> stretches(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                               bool latest_wins) {
  std::vector<Stretch> out;
  if (pairs.empty()) return out;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> starts;  // (code, position)
  std::vector<std::uint64_t> ends;
  starts.reserve(pairs.size());
  ends.reserve(pairs.size());
  // Positions are 32-bit; pairs beyond that are ignored.
  const std::size_t count = std::min<std::size_t>(pairs.size(), 0xFFFFFFFFu);
  for (std::size_t i = 0; i < count; ++i) {
    starts.emplace_back(pairs[i].first, static_cast<std::uint32_t>(i));
    // The exclusive end is kept in 64 bits because a last code of 0xFFFFFFFF would wrap to 0.
    ends.push_back(std::uint64_t{pairs[i].second} + 1);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());

  auto cmp = [latest_wins](std::uint32_t a, std::uint32_t b) {
    return latest_wins ? a < b : a > b;
  };
  std::priority_queue<std::uint32_t, std::vector<std::uint32_t>, decltype(cmp)> heap(cmp);
  std::size_t si = 0, ei = 0;
  while (si < starts.size() || ei < ends.size()) {
    std::uint64_t t;
    if (si < starts.size() && ei < ends.size()) t = std::min<std::uint64_t>(starts[si].first, ends[ei]);
    else if (si < starts.size()) t = starts[si].first;
    else t = ends[ei];
    while (si < starts.size() && starts[si].first == t) heap.push(starts[si++].second);
    while (ei < ends.size() && ends[ei] <= t) ++ei;
    while (!heap.empty() && std::uint64_t{pairs[heap.top()].second} < t) heap.pop();
    std::optional<std::uint32_t> winner;
    if (!heap.empty()) winner = heap.top();
    // Neighbouring stretches with the same winner are merged, and gaps get entries without a
    // range, so a lookup needs only the start.
    if (out.empty() || out.back().range != winner) out.push_back(Stretch{t, winner});
  }
  return out;
}

std::optional<std::uint32_t> stretch_lookup(std::span<const Stretch> list, std::uint64_t code) {
  // Finds the last stretch that starts at or before the code; a code ahead of the first stretch
  // has none.
  auto it = std::upper_bound(list.begin(), list.end(), code,
                             [](std::uint64_t c, const Stretch& s) { return c < s.start; });
  if (it == list.begin()) return std::nullopt;
  return std::prev(it)->range;
}

// The later of the explicit entry and the winning range decides; encoding_texts is asked only if
// neither exists.
std::optional<std::string> Unicode::text(std::uint32_t code) const {
  std::uint32_t range = kNoRange;
  if (code <= 0xFFFF) {
    if (code < range_below_64k.size()) range = range_below_64k[code];
  } else {
    range = stretch_lookup(stretches, code).value_or(kNoRange);
  }
  const bool has_range = range < ranges.size();

  // The bitmap spares low codes without an explicit entry the map lookup. Codes above 0xFFFF have
  // no bitmap and go to the map directly.
  const bool consult = code > 0xFFFF ||
                       (code / 64 < explicit_below_64k.size() &&
                        (explicit_below_64k[code / 64] >> (code % 64) & 1));
  if (consult) {
    if (auto it = explicit_.find(code); it != explicit_.end()) {
      if (has_range && ranges[range].order >= it->second.first) return ranges[range].text_at(code);
      return it->second.second;
    }
  }
  if (has_range) return ranges[range].text_at(code);
  if (auto it = encoding_texts.find(code); it != encoding_texts.end()) return it->second;
  return std::nullopt;
}

bool Unicode::lists(std::uint32_t code) const {
  if (text(code)) return true;
  // The entries are disjoint once read: the last one starting at or before
  // the code is the only one that may reach it.
  auto after = std::upper_bound(listed_empty.begin(), listed_empty.end(), code,
                                [](std::uint32_t c, const auto& e) { return c < e.first; });
  return after != listed_empty.begin() && std::prev(after)->second >= code;
}

namespace {

// An entry with no text of its own. Kept apart from the allowance, so that
// the entries with text read as they would without these; past as many of
// them as the allowance has units, the rest go unrecorded.
void add_empty(Unicode& u, std::uint32_t first, std::uint32_t last) {
  if (u.listed_empty.size() < kAllowance) u.listed_empty.emplace_back(first, last);
}

}  // namespace

// Stops at the end of input or when the allowance runs out; entries read up to then are kept and
// indexed either way.
void parse_to_unicode(std::span<const std::uint8_t> cmap, Unicode& u) {
  std::uint64_t allowance = kAllowance;
  std::uint32_t order = 0;
  Lexer lexer(cmap);
  bool stop = false;
  while (!stop) {
    auto tok = lexer.next();
    if (!tok) break;
    const auto* w = std::get_if<Word>(&*tok);
    if (!w) continue;
    if (w->bytes == "beginbfchar") {
      while (auto e = entry<2>(lexer, "endbfchar")) {
        const auto* src = std::get_if<Hex>(&(*e)[0]);
        const auto* dst = std::get_if<Hex>(&(*e)[1]);
        // A valid code with an invalid target is remembered as listed without text, so lists() can
        // still report it.
        if (src && std::holds_alternative<Invalid>((*e)[1])) add_empty(u, code_of(src->bytes), code_of(src->bytes));
        if (!src || !dst) continue;
        if (!add_explicit(u, allowance, order, code_of(src->bytes), utf16(dst->bytes))) {
          stop = true;
          break;
        }
      }
    } else if (w->bytes == "beginbfrange") {
      while (!stop) {
        auto e = entry<3>(lexer, "endbfrange");
        if (!e) break;
        const auto* lo_tok = std::get_if<Hex>(&(*e)[0]);
        const auto* hi_tok = std::get_if<Hex>(&(*e)[1]);
        // A bound that is not a hex string ends this block, and the outer loop looks for the next
        // operator.
        if (!lo_tok || !hi_tok) break;
        const std::uint32_t lo = code_of(lo_tok->bytes);
        const std::uint32_t hi = code_of(hi_tok->bytes);
        auto& dst = (*e)[2];
        if (std::holds_alternative<Invalid>(dst)) {
          if (lo <= hi && hi - lo < 65536) add_empty(u, lo, hi);
        } else if (auto* hex = std::get_if<Hex>(&dst)) {
          // Testing lo <= hi first keeps the unsigned difference from wrapping. Reversed bounds
          // and spans over 65536 codes are skipped.
          if (lo <= hi && hi - lo < 65536) {
            // A range of one code is stored as an explicit entry, which costs one unit instead of
            // two.
            bool ok = lo == hi ? add_explicit(u, allowance, order, lo, utf16(hex->bytes))
                               : add_range(u, allowance, order, lo, hi, code_units(hex->bytes));
            if (!ok) stop = true;
          }
        } else if (std::holds_alternative<Open>(dst)) {
          // The array still has to be consumed, or its elements would be read as the next entries.
          if (lo > hi) {
            // Skip the whole array.
            while (auto t = lexer.next()) {
              if (std::holds_alternative<Close>(*t)) break;
            }
            continue;
          }
          // Held in 64 bits so that the loop can end when hi is 0xFFFFFFFF.
          std::uint64_t code = lo;
          bool closed = false;
          // Elements map to consecutive codes: <05> <07> [<0041> <0042>] gives 5 the text A and 6
          // the text B, and the bracket leaves 7 unlisted.
          while (code <= hi) {
            auto t = lexer.next();
            if (!t) {
              stop = true;  // the end of input ends everything
              break;
            }
            if (std::holds_alternative<Close>(*t)) {
              closed = true;
              break;
            }
            if (auto* h = std::get_if<Hex>(&*t)) {
              if (!add_explicit(u, allowance, order, static_cast<std::uint32_t>(code), utf16(h->bytes))) {
                stop = true;
                break;
              }
            } else if (std::holds_alternative<Invalid>(*t)) {
              add_empty(u, static_cast<std::uint32_t>(code), static_cast<std::uint32_t>(code));
            }
            // A token of another kind adds no entry but still uses up its code, which keeps later
            // elements aligned.
            ++code;
          }
          // Surplus elements are dropped up to the closing bracket, so the next entry starts
          // cleanly.
          if (!stop && !closed) {
            while (auto t = lexer.next()) {
              if (std::holds_alternative<Close>(*t)) break;
            }
          }
        }
      }
    }
  }
  build_indexes(u);
  // Sorted, and overlapping or touching entries joined, for lists().
  auto& empty = u.listed_empty;
  std::sort(empty.begin(), empty.end());
  std::size_t kept = 0;
  for (const auto& e : empty) {
    // Entries 5-6 and 7-9 touch and become 5-9. The 64-bit sum keeps a last code of 0xFFFFFFFF
    // from wrapping.
    if (kept > 0 && std::uint64_t{e.first} <= std::uint64_t{empty[kept - 1].second} + 1)
      empty[kept - 1].second = std::max(empty[kept - 1].second, e.second);
    else
      empty[kept++] = e;
  }
  empty.resize(kept);
}

// Maps each two-byte code to the character of the same number, leaving out the control codes below
// 0x20 and from 0x7F to 0x9F, and the surrogates.
std::string identity_to_unicode() {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges = {{0x20, 0x7E}, {0xA0, 0xFF}};
  for (std::uint32_t hi = 0x01; hi <= 0xFF; ++hi) {
    if (hi >= 0xD8 && hi <= 0xDF) continue;
    // One range per high byte, so that only the low byte changes within it.
    ranges.emplace_back(hi << 8, (hi << 8) | 0xFF);
  }
  std::string out = "1 begincodespacerange <0000> <FFFF> endcodespacerange\n";
  // A CMap block may hold at most 100 entries. The 249 ranges, 2 plus 247 high bytes, make blocks
  // of 100, 100 and 49.
  for (std::size_t i = 0; i < ranges.size(); i += 100) {
    const std::size_t n = std::min<std::size_t>(100, ranges.size() - i);
    out += fmt::format("{} beginbfrange\n", n);
    for (std::size_t k = i; k < i + n; ++k) {
      out += fmt::format("<{:04X}> <{:04X}> <{:04X}>\n", ranges[k].first, ranges[k].second, ranges[k].first);
    }
    out += "endbfrange\n";
  }
  return out;
}

}  // namespace quarn_fonts::pdf
