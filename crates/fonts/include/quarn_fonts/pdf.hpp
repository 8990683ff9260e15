#pragma once
// The text side of PDF fonts: the CMap tokeniser, ToUnicode maps with their
// lookup indexes, and text from glyph names. Nothing here keeps state
// between calls and nothing fails: malformed input gives fewer entries.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_fonts::pdf {

// ---- CMap tokens ----

struct Open {
  bool operator==(const Open&) const = default;
};
struct Close {
  bool operator==(const Close&) const = default;
};
// A keyword, number, name (with its slash), literal string (with its
// parentheses) or a lone delimiter; borrowed from the input.
struct Word {
  std::string_view bytes;
  bool operator==(const Word&) const = default;
};
// A well-formed hexadecimal string: at least one decoded byte.
struct Hex {
  std::vector<std::uint8_t> bytes;
  bool operator==(const Hex&) const = default;
};
struct Invalid {
  bool operator==(const Invalid&) const = default;
};

using Tok = std::variant<Open, Close, Word, Hex, Invalid>;

class Lexer {
 public:
  explicit Lexer(std::span<const std::uint8_t> input) : input_(input) {}
  explicit Lexer(std::string_view input)
      : input_(reinterpret_cast<const std::uint8_t*>(input.data()), input.size()) {}

  // The next token, or nothing once the input is used up.
  std::optional<Tok> next();
  std::size_t position() const { return pos_; }

 private:
  std::span<const std::uint8_t> input_;
  std::size_t pos_ = 0;
};

// Reads the next N tokens; nothing when the input ends first or one of them
// is the end word (the tokens read are then dropped).
template <std::size_t N>
std::optional<std::array<Tok, N>> entry(Lexer& lexer, std::string_view end_word) {
  std::array<Tok, N> out;
  for (std::size_t i = 0; i < N; ++i) {
    auto tok = lexer.next();
    if (!tok) return std::nullopt;
    if (auto* w = std::get_if<Word>(&*tok); w && w->bytes == end_word) return std::nullopt;
    out[i] = std::move(*tok);
  }
  return out;
}

// A decimal unsigned 32-bit number in a Word (one optional leading "+").
std::optional<std::uint32_t> number(const Tok& tok);

// ---- ToUnicode maps ----

inline constexpr std::uint32_t kNoRange = 0xFFFFFFFFu;

struct BfRange {
  std::vector<std::uint16_t> base;  // 1 to 256 UTF-16 units
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  std::uint32_t order = 0;

  // The destination with the code's offset added to the last unit.
  std::string text_at(std::uint32_t code) const;
};

struct Stretch {
  std::uint64_t start = 0;
  std::optional<std::uint32_t> range;
  bool operator==(const Stretch&) const = default;
};

struct Unicode {
  std::vector<BfRange> ranges;
  std::vector<Stretch> stretches;
  std::vector<std::uint32_t> range_below_64k;
  std::vector<std::uint64_t> explicit_below_64k;
  std::unordered_map<std::uint32_t, std::string> encoding_texts;
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::string>> explicit_;
  // The (first, last) codes of entries whose destination is empty or not
  // readable (<>): the map lists those codes and gives them no text, as a
  // shaped cluster's glyphs after the first one that carries its text.
  // Sorted and disjoint once the map is read; text() never answers them.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> listed_empty;

  // The code's text by the map's lookup rule, or nothing.
  std::optional<std::string> text(std::uint32_t code) const;
  // Whether the map lists the code: with a text, or in listed_empty.
  bool lists(std::uint32_t code) const;
};

void parse_to_unicode(std::span<const std::uint8_t> cmap, Unicode& unicode);
inline void parse_to_unicode(std::string_view cmap, Unicode& unicode) {
  parse_to_unicode({reinterpret_cast<const std::uint8_t*>(cmap.data()), cmap.size()}, unicode);
}

bool add_explicit(Unicode& unicode, std::uint64_t& allowance, std::uint32_t& order,
                  std::uint32_t code, std::string text);
bool add_range(Unicode& unicode, std::uint64_t& allowance, std::uint32_t& order,
               std::uint32_t first, std::uint32_t last, std::vector<std::uint16_t> base);

// The range index over (first, last) pairs; `latest_wins` picks the pair of
// the highest position where pairs overlap, else the lowest.
std::vector<Stretch> stretches(std::span<const std::pair<std::uint32_t, std::uint32_t>> pairs,
                               bool latest_wins);
// The index of the stretch list's answer for a code, if any.
std::optional<std::uint32_t> stretch_lookup(std::span<const Stretch> stretches,
                                            std::uint64_t code);

std::vector<std::uint16_t> code_units(std::span<const std::uint8_t> bytes);
std::string utf16(std::span<const std::uint8_t> bytes);

std::string identity_to_unicode();

// ---- Glyph names and small helpers ----

std::optional<std::string> glyph_text(std::string_view name);

// Keeps the smaller code per character.
template <typename Map>
void keep(Map& map, char32_t ch, std::uint32_t code) {
  auto [it, inserted] = map.emplace(ch, code);
  if (!inserted && code < it->second) it->second = code;
}

// Lower-level text helpers shared by the font code.
void append_utf8(std::string& out, char32_t ch);
// Decodes UTF-8 into scalar values; each invalid sequence becomes U+FFFD
// (the shared codec's lossy reading).
std::u32string decode_utf8(std::string_view text);
// The one character of a text, or nothing when it holds zero or several.
std::optional<char32_t> single_char(std::string_view text);

}  // namespace quarn_fonts::pdf
