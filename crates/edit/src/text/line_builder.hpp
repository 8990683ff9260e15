#pragma once
// Joining shown strings into text lines; shared by the page's own lines and
// the reading-order walk through forms, which differ in a few rules.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/bidi.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::detail {

// Where one glyph of a shown string stands: its text ends at byte `end` of
// the string's text, its advance covers [lo, hi] along the string's baseline
// (user space, measured in the direction of the string's span).
struct Placed {
  std::size_t end = 0;
  double lo = 0, hi = 0;
};
// Kept only for horizontal strings with right-to-left letters, whose glyphs
// may be drawn in any order along the line; empty for the others.
using Placement = std::vector<Placed>;

// interpret, also reporting the placement of each shown string's glyphs
// (one entry per shown string).
std::expected<std::vector<interp::Shown>, EditError> interpret_placed(
    const quarn_cos::document::Document& document, const std::vector<quarn_content::Op>& ops,
    const quarn_cos::object::Dict& resources, interp::FontCache& fonts, interp::Carry& carry,
    std::vector<interp::CallRecord>* calls, const quarn_cos::object::Dict* properties,
    std::vector<Placement>& placed, bool glyph_boxes = false, quarn_content::FontStore* store = nullptr);

// A unit's operators in order, handed a batch at a time to the function given.
using Batches = std::function<void(const std::function<void(std::span<const quarn_content::Op>)>&)>;
// The same for a unit whose operators come in batches.
std::expected<std::vector<interp::Shown>, EditError> interpret_placed(
    const quarn_cos::document::Document& document, const Batches& batches, const quarn_cos::object::Dict& resources,
    interp::FontCache& fonts, interp::Carry& carry, std::vector<interp::CallRecord>* calls,
    const quarn_cos::object::Dict* properties, std::vector<Placement>& placed, quarn_content::FontStore* store);

// Drawing-order text of legacy Indic lines turned to reading order, blank
// lines dropped: the last step of reading a page's lines.
void finish_lines(std::vector<TextLine>& lines);

struct LineRules {
  // Single-glyph right-to-left ActualText is turned to drawing order first.
  bool single_glyph_actual_text = true;
  // Invisible text joins only across small gaps.
  bool invisible_gap = true;
  // Lines with right-to-left letters are put in reading order when they are
  // complete.
  bool logical_order = true;
  // Each line keeps the state its text object began with, which only a
  // rewrite of the line reads back; a reading leaves it empty.
  bool object_state = true;
};

class LineBuilder {
 public:
  LineBuilder(std::vector<TextLine>& lines, LineRules rules) : lines_(lines), rules_(rules) {}

  LineBuilder(const LineBuilder&) = delete;
  LineBuilder& operator=(const LineBuilder&) = delete;

  // Adds a string reported in `unit` with its glyphs' placement; `may_join`
  // false keeps it off the previous line whatever its geometry.
  void add(interp::Shown shown, std::size_t unit, bool may_join, Placement placed = {});
  // No later string joins the last line, whose text is completed now; also
  // called once the last string was added.
  void forget() {
    close();
    prev_.reset();
  }

 private:
  struct Prev {
    interp::Span span;
    std::uint64_t object = 0;
    double size = 1;
    bool vertical = false;
    std::size_t unit = 0;
    // Extent of the string's glyphs along the baseline, and whether it holds
    // right-to-left letters.
    double lo = 0, hi = 0;
    bool rtl_letters = false;
  };
  // A part of the open line that keeps together when the line is put in
  // drawing order: one string (its text in reading order within each glyph,
  // with the glyphs' placement when it has one) or an inserted space.
  struct Stretch {
    double key = 0;  // middle of its extent along the baseline
    std::string text;
    Placement placed;
  };
  // The gap to the previous string, when the string continues it: forward
  // (to the right of it) or, for right-to-left strings drawn leftwards,
  // backward (ending where it starts).
  struct Join {
    double gap = 0;
    bool backward = false;
  };
  // `hi` is where the string's glyphs end along the baseline.
  std::optional<Join> joins(const TextLine& line, const interp::Shown& shown, const interp::Span& span, double hi,
                            bool rtl_letters) const;
  void close();

  std::vector<TextLine>& lines_;
  LineRules rules_;
  std::optional<Prev> prev_;
  // The line strings still join, its stretches, and whether it runs down
  // a column (its strings then keep the order they were shown in).
  std::optional<std::size_t> open_;
  std::vector<Stretch> stretches_;
  bool open_vertical_ = false;
};

TextLine new_line(interp::Shown&& shown, std::size_t unit, bool object_state = true);
bool same_paint(const interp::Paint& a, const interp::Paint& b);

}  // namespace quarn_edit::text::detail
