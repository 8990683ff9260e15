#pragma once
// Converting a line of text between drawing order (as glyphs stand on the
// page, left to right) and logical (reading) order for right-to-left scripts.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_edit::bidi {

enum class Class : unsigned char { RightToLeft = 0, LeftToRight = 1, Digit = 2, Neutral = 3 };

// A run of a paragraph in visual order: its characters [from, to) in
// logical order, and whether they read right to left.
struct VisualRun {
  std::size_t from = 0, to = 0;
  bool rtl = false;
};

// The paragraph's runs in visual order by the bidirectional algorithm at the
// given paragraph level (characters that are not Unicode scalars count as
// U+FFFD); none when the algorithm can't be run.
std::optional<std::vector<VisualRun>> visual_runs(std::u32string_view paragraph, bool rtl);

// One base character with the marks that follow it.
struct Cluster {
  std::u32string text;
  Class cls = Class::Neutral;

  Cluster mirror() const;
  bool operator==(const Cluster&) const = default;
};

bool is_mark(char32_t c);
bool rtl_base(std::string_view text);
std::vector<Cluster> clusters(std::string_view text);
bool balanced(std::string_view text);
std::string reading(const std::vector<Cluster>& clusters, bool rtl, bool wide);
std::string to_visual(std::string_view logical);
std::string to_logical(std::string_view visual);

// Reading order of a line given as the texts of its glyphs in drawing order,
// each glyph's own text already in reading order: glyphs move as wholes, so
// a ligature or a cluster mapped to several characters keeps their order.
std::string glyphs_to_logical(const std::vector<std::string_view>& glyphs);

}  // namespace quarn_edit::bidi
