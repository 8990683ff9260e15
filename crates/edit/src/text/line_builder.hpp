#pragma once
// Joining shown strings into text lines; shared by the page's own lines and
// the reading-order walk through forms, which differ in a few rules.

#include <cstddef>
#include <optional>
#include <vector>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::detail {

struct LineRules {
  // Single-glyph right-to-left ActualText is turned to drawing order first.
  bool single_glyph_actual_text = true;
  // Invisible text joins only across small gaps.
  bool invisible_gap = true;
};

class LineBuilder {
 public:
  LineBuilder(std::vector<TextLine>& lines, LineRules rules) : lines_(lines), rules_(rules) {}

  // Adds a string reported in `unit`; `may_join` false keeps it off the
  // previous line whatever its geometry.
  void add(interp::Shown shown, std::size_t unit, bool may_join);
  void forget() { prev_.reset(); }

 private:
  struct Prev {
    interp::Span span;
    std::uint64_t object = 0;
    double size = 1;
    bool vertical = false;
    std::size_t unit = 0;
  };
  bool joins(const TextLine& line, const interp::Shown& shown, const interp::Span& span) const;

  std::vector<TextLine>& lines_;
  LineRules rules_;
  std::optional<Prev> prev_;
};

TextLine new_line(const interp::Shown& shown, std::size_t unit);
bool same_paint(const interp::Paint& a, const interp::Paint& b);

}  // namespace quarn_edit::text::detail
