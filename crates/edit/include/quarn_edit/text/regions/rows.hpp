#pragma once
// Measuring and wrapping a mixed-style paragraph before it is written: the
// advance of a prepared character in the look of its slot, the width of a
// row run by run (shaped runs measured from their shaping), calibration
// factors that make metric widths agree with how wide each source line
// really is on the page, the wrap into rows, and the natural widths and
// shapings of the runs that will be written. Nothing here changes the
// document.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/regions/prepare.hpp"
#include "quarn_edit/text/regions/shaped.hpp"
#include "quarn_edit/text/text_line.hpp"
#include "quarn_fonts/pdf/metrics.hpp"

namespace quarn_edit::text::regions::styled {

// Calibration factors are held to this range, so a source line that was
// misread cannot make new text more than twice as wide or narrow.
inline constexpr double kMinCalibration = 0.5;
inline constexpr double kMaxCalibration = 2.0;

// Slot -> calibration factor.
using Calibration = std::unordered_map<std::size_t, double>;

// The space advance of each font resource, computed once per rewrite and
// read by every step that measures or writes. Borrows the document and the
// page's font resource dictionary (which may grow while the cache lives).
class SpaceCache {
 public:
  SpaceCache(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& fonts)
      : document_(document), fonts_(fonts) {}

  // The font's space advance in em, computed and kept on first use.
  double get(const std::string& resource, const quarn_fonts::pdf::Metrics& metrics);
  // As get, but a font not yet kept is measured without being kept.
  double peek(const std::string& resource, const quarn_fonts::pdf::Metrics& metrics) const;

 private:
  const quarn_cos::document::Document& document_;
  const quarn_cos::object::Dict& fonts_;
  std::unordered_map<std::string, double> kept_;
};

// The look a slot gives its characters when measured.
struct SlotLook {
  // Font size in text-space units (points held to at least 0.1, divided by
  // the line's scale).
  double text_size = 0;
  double char_spacing = 0;
  double word_spacing = 0;
  // A ratio, held to 0.1..10 when the style sets it.
  double horizontal_scale = 1;
  // User-space length of the line's text-space x unit.
  double device_factor = 1;
  // User-space length of one text-space unit of font size.
  double scale = 1;
};

// A run: the longest stretch [first, second) of neighbouring characters
// with the same slot and font resource.
std::vector<std::pair<std::size_t, std::size_t>> styled_runs(std::span<const PreparedChar> chars);
// The characters as UTF-8.
std::string chars_text(std::span<const PreparedChar> chars);

// The measuring rules of one rewrite over data the rewrite owns; every
// member is borrowed for as long as the measure is used.
struct StyledMeasure {
  const quarn_cos::document::Document& document;
  // The page's font resource dictionary, as preparation extended it.
  const quarn_cos::object::Dict& fonts;
  // The extended lines; a slot past them takes `default_line`'s look.
  std::span<const TextLine> lines;
  const TextLine& default_line;
  const blocks::BlockStyle& style;
  const SlotRanges& ranges;
  const FontMetrics& metrics;
  SpaceCache& spaces;
  const Calibration& calibration;

  const TextLine& slot_line(std::size_t slot) const;
  SlotLook look(std::size_t slot) const;
  // The character's advance in user space: its width in its font and the
  // slot's look, times the slot's calibration factor; 0 when its font has
  // no metrics.
  double advance(const PreparedChar& c) const;
  double advance(std::span<const PreparedChar> chars) const;
  // The width of the characters run by run: a run the source font shapes
  // is as wide as its shaping (no calibration), any other the sum of its
  // advances. Fails with the shaping error.
  std::expected<double, EditError> row(std::span<const PreparedChar> chars) const;
};

// One factor per slot whose font has metrics: the source line's drawn width
// over its width from the metrics, held to 0.5..2; 1 when the paragraph or
// the slot's range style picks a font or face, the font can't show the
// line's whole text, or the metric width is not positive.
Calibration calibration_factors(std::span<const TextLine> lines, const FontMetrics& metrics,
                                bool paragraph_font, const SlotRanges& ranges, SpaceCache& spaces);

// The rows of a wrapped paragraph, one entry per row in every list.
struct StyledRows {
  // Without the line feed that ended the row and without the white space
  // dropped at a soft break.
  std::vector<std::vector<PreparedChar>> rows;
  // [start, start + kept) in the prepared characters.
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  // The row begins after a soft break.
  std::vector<bool> soft;
  // White space the soft break before the row dropped; 0 otherwise.
  std::vector<std::size_t> dropped;
  // Index of the hard segment (text between line feeds), saturating.
  std::vector<std::size_t> segments;
};

using RowMeasureFn = std::function<std::expected<double, EditError>(std::span<const PreparedChar>)>;
using AdvanceFn = std::function<double(std::span<const PreparedChar>)>;

// Breaks at every line feed and, where a word would pass `width` by more
// than half a point, at the last allowed break; carriage returns are
// skipped, white space is a segment of its own, and a segment wider than
// the row is never split. Row r starts `indents[r]` points in (none past
// the list) and has that much less room; it has `shrink[r]` points more
// room for every space it holds (none past the list), the amount a
// justified row may tighten each gap between its words. Fails with the
// first error of `measure`.
std::expected<StyledRows, EditError> wrap_styled_rows(std::span<const PreparedChar> chars, double width,
                                                      const RowMeasureFn& measure,
                                                      std::span<const double> indents = {},
                                                      std::span<const double> shrink = {});

struct ShapedRows {
  // Natural width (user-space points) of every run of every written row.
  std::unordered_map<RunKey, double, RunKeyHash> widths;
  // The shaping of every run the source font shapes.
  ShapedRuns shaped;
};

// For every row that is not untouched (a row past the flags is not), every
// run's natural width and, when it needs shaping, its shaping. Fails with
// the first shaping error.
std::expected<ShapedRows, EditError> prepare_shaped_rows(const quarn_cos::document::Document& document,
                                                         const quarn_cos::object::Dict& fonts,
                                                         std::span<const std::vector<PreparedChar>> rows,
                                                         const std::vector<bool>& untouched,
                                                         const AdvanceFn& advance);

}  // namespace quarn_edit::text::regions::styled
