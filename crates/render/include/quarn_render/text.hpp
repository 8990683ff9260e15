#pragma once
// The text of one page as the rest of the program sees it: glyphs in reading
// order with their boxes in page view space (points, origin top-left, y down),
// one line identifier and one word-space flag per glyph. Built once by page
// text extraction and shared read-only afterwards; every query addresses
// glyphs by index, so hits, selections and words are glyph ranges.

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace quarn_render::text {

struct Point {
  float x = 0;
  float y = 0;
  bool operator==(const Point&) const = default;
};

// x0, y0, x1, y1
using Rect = std::array<float, 4>;

struct TextGlyph {
  std::string text;
  Rect rect{};                    // bounding box of quad
  std::array<Point, 4> quad{};    // P0 P1 along the descent side, P3 P2 along the ascent side
  Point dir{1, 0};                // unit writing direction
};

// A search hit: glyph indices [first, second).
using Hit = std::pair<std::size_t, std::size_t>;

// The characters of a page as the redaction patterns read them, each with
// the glyph it came from.
struct PatternText {
  static constexpr std::size_t kNoGlyph = std::numeric_limits<std::size_t>::max();
  std::u32string chars;
  // One a character: its glyph, or kNoGlyph for a space put in between
  // words or lines.
  std::vector<std::size_t> owner;
  // The glyphs of the characters [start, end); none when only spaces put
  // in lie there.
  std::optional<Hit> glyphs(std::size_t start, std::size_t end) const;
};

class PageText {
 public:
  std::vector<TextGlyph> glyphs;
  std::vector<std::uint32_t> lines;
  std::vector<bool> spaces;
  // What of the page could not be read into its text, one sentence each
  // ("text in font F was skipped: 12 glyphs map to no characters"): a page
  // with notes is missing some of what it shows, and its readers say so.
  std::vector<std::string> notes;

  std::string plain_text() const;
  std::string text_of(std::size_t start, std::size_t end) const;
  std::vector<Rect> line_rects(std::size_t start, std::size_t end) const;
  std::vector<Rect> glyph_rects(const std::vector<std::size_t>& indices) const;
  // Corners in any order; glyphs whose box centre lies inside, ascending.
  std::vector<std::size_t> glyphs_in(Rect rect) const;
  std::optional<std::size_t> nearest(Point point) const;
  // Both ends inclusive.
  std::optional<std::pair<std::size_t, std::size_t>> word_at(std::size_t index) const;
  std::string column_text(const std::vector<std::size_t>& indices) const;
  std::vector<Hit> find_opts(std::string_view query, bool match_case, bool whole_words) const;
  std::vector<Hit> find_opts_limited(std::string_view query, bool match_case, bool whole_words,
                                     std::size_t limit) const;
  // Every hit of the query, letter case and word boundaries not looked at.
  std::vector<Hit> find(std::string_view query) const;
  // The page's characters for the redaction patterns: every white-space
  // character becomes U+0020, one for one, so a run of two spaces stays two;
  // and where words or lines meet without white space, one U+0020 of no
  // glyph is put in.
  PatternText pattern_text() const;
};

// Case folding for search and for filters in the user interface: dotted and
// dotless i fold together, every sigma folds to σ, everything else takes its
// full lowercase mapping.
std::string fold_case(std::string_view text);

// Content left out of page text (the word count's exclusions).
struct TextFilter {
  std::unordered_set<std::int32_t> excluded_mcids;
  bool exclude_tables = false;
  bool exclude_code = false;
  // Tagged figures, and text drawn in invisible mode.
  bool exclude_images = false;
};

}  // namespace quarn_render::text
