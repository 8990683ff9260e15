#pragma once
// One line of existing page text: consecutive shown strings that continue
// one another on one baseline, in one content unit, style and paint.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_edit/text/interp.hpp"

namespace quarn_edit::text {

struct LineRun {
  std::string text;            // the string's own text, without an inserted space
  std::size_t boxes_end = 0;   // word boxes of the line up to and including this string's
  bool space_before = false;   // a space was inserted into the line text before it
  // The string's glyphs over `text`, when the reader asked for them.
  std::vector<interp::GlyphBox> glyphs;
  bool operator==(const LineRun&) const = default;
};

struct TextLine {
  interp::TextState state;
  interp::TextState object_state;
  quarn_content::Matrix text_matrix;
  quarn_content::Matrix line_matrix;
  double y_scale = 0;
  quarn_content::Matrix ctm;
  interp::Point start;
  std::size_t object_op = 0;
  std::optional<std::size_t> block;
  std::string text;
  std::vector<interp::Box> word_boxes;
  // The font's resource name on the page (e.g. "F1").
  std::string font_resource;
  // The base font name, subset tag included.
  std::string font;
  std::vector<std::size_t> ops;
  interp::Paint paint;
  std::vector<LineRun> runs;

  // Where the line was painted: the index of the content stream that holds
  // it and the least ordinal of the operators that drew it (0 without any),
  // the pair a cover's paint position is compared with.
  std::pair<std::size_t, std::size_t> first_paint_pos() const;
  std::optional<std::string> fallback_font;
  std::optional<std::string> encoding_error;
  // User-space box: x0, y0, x1, y1.
  interp::Box rect{};
  // Effective font size in user space.
  double size = 0;
  std::array<double, 3> color{};
  interp::Box baseline_bounds{};
  std::size_t unit = 0;
  std::uint64_t soft_breaks = 1;
  bool bold = false;
  bool italic = false;
  bool mapped = true;
  bool legacy_indic = false;
  bool rtl = false;
  bool actual_text = false;
  bool clip = false;
  bool soft_break = false;
  bool hard_break = false;
};

}  // namespace quarn_edit::text
