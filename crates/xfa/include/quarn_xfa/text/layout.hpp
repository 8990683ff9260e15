#pragma once
// Form text in the standard 14 fonts: typefaces to families, plain and rich
// paragraphs to measured words, words to lines in a box, lines to
// positioned runs. Widths come from the standard-14 tables by WinAnsi byte;
// there is no shaping, kerning, hyphenation or reordering.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_xfa/model.hpp"
#include "quarn_xfa/text/span.hpp"

namespace quarn_xfa::text {

struct Style {
  double size = 10;  // callers clamp it to 1…300
  std::array<double, 3> colour{};
  double horizontal_scale = 1.0;  // callers clamp it to 0.01…10
  Family family;
  bool bold = false, italic = false, underline = false;
};

struct Word {
  std::string text;  // with the space that ends it
  double size = 10;
  std::array<double, 3> colour{};
  double horizontal_scale = 1.0;
  Family family;
  bool bold = false, italic = false, underline = false;
  double width = 0;  // trailing space included
  std::shared_ptr<const std::string> link;
};

// The paragraph settings text is laid out with.
struct ParaSettings {
  std::optional<double> line_height;
  double margin_left = 0, margin_right = 0, space_above = 0, space_below = 0, text_indent = 0;
  std::uint8_t v_align = 0;  // top, middle, bottom
  std::uint8_t h_align = 0;  // left, center, right, justify
};

// Text for an embedded reference, given the bytes left in the budget.
using Resolver = std::function<std::string(std::string_view reference, std::size_t budget)>;

// Embedded text one layout call takes in at most.
inline constexpr std::size_t kEmbedBudget = 1'048'576;

// Width in points: WinAnsi bytes (tab as space, "?" for what has none),
// table widths × size / 1000 × horizontal scale.
double text_width(std::string_view text, const Style& style);

// Plain text as paragraphs, one per line.
std::vector<model::Paragraph> plain(std::string_view text);
std::vector<Word> words(const std::vector<model::Run>& runs, const Style& base, const Resolver& resolve,
                        std::size_t& budget);
// The runs of the paragraphs laid out in `box`, and the height they need.
std::pair<std::vector<Span>, double> layout(const std::vector<model::Paragraph>& paragraphs, const model::Rect& box,
                                            const ParaSettings& para, const Style& base, const Resolver& resolve);
// The longest prefix of whole characters within `budget` bytes.
std::string_view prefix(std::string_view text, std::size_t budget);

// A line being built: its words, their width (trailing spaces included),
// the largest size on it (never below the base size), whether it opens its
// paragraph.
struct Line {
  std::vector<Word> words;
  double width = 0;
  double size = 0;
  bool first = false;
};

}  // namespace quarn_xfa::text
