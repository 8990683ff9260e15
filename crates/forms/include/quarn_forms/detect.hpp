#pragma once
// Field detection on flat pages: the ruled boxes and underlines a page draws
// (page_shapes, and raster::shapes for scans), and the fields proposed on
// them with names taken from their printed labels (detect).
//
// All rectangles are x0, y0, x1, y1 in points with y growing upwards.
// Nothing here fails: what can't be read gives fewer shapes or candidates.
// Whether a page could be examined at all is the caller's question.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_forms::detect {

using Rect = quarn_geom::Rect;

// What a page draws for fields to sit on: boxes to write into and
// horizontal lines to write on. A line is x0, y, x1, y (the y twice).
struct Shapes {
  std::vector<Rect> boxes;
  std::vector<Rect> lines;
  bool empty() const { return boxes.empty() && lines.empty(); }
  bool operator==(const Shapes&) const = default;
};

// The path being built while page content is read. A path that is not
// plain (a curve, too many points, a line after closing, or one made by re)
// can only contribute its horizontal segments, never a box.
struct DetectionPath {
  static constexpr std::size_t kMaxPoints = 17;

  std::vector<std::array<double, 2>> points;
  // Horizontal segments met along the path, as x0, y, x1, y.
  std::vector<Rect> segments;
  bool irregular = false;
  bool closed = false;

  // Moves `current` to the end of `finished` and leaves it empty; a path
  // with no horizontal segment that is irregular or has three points or
  // fewer can become nothing and is dropped.
  static void finish(DetectionPath& current, std::vector<DetectionPath>& finished);
};

// The shapes drawn by page `page_index` (zero-based, in page-tree order) in
// its own content streams, in the page's default user space (neither
// /Rotate nor the crop box applied). Form XObjects are not entered. A page
// past the end gives none.
Shapes page_shapes(const quarn_cos::document::Document& document, std::size_t page_index);

struct Word {
  std::string text;
  Rect rect;
  bool operator==(const Word&) const = default;
};

struct TextKind {
  bool operator==(const TextKind&) const = default;
};
struct CheckBoxKind {
  bool operator==(const CheckBoxKind&) const = default;
};
struct CombKind {
  std::uint32_t cells = 0;
  bool operator==(const CombKind&) const = default;
};
// Text, CheckBox, or Comb with its number of cells.
using CandidateKind = std::variant<TextKind, CheckBoxKind, CombKind>;

struct Candidate {
  CandidateKind kind;
  std::string name;
  Rect rect;
  bool operator==(const Candidate&) const = default;
};

// Proposes fields on the page's underscore runs, rows of small boxes
// (combs), small squares (check boxes), empty boxes and underlines, in that
// order of precedence; a proposal that overlaps an occupied rectangle or an
// earlier proposal is dropped. Names come from the labels beside or above,
// made unique against `taken` and each other, and the result is in reading
// order (rows from the top, left to right).
std::vector<Candidate> detect(std::span<const Word> words, const Shapes& shapes, std::span<const Rect> occupied,
                              std::span<const std::string> taken);

// The cleaned label of a field at `rect`: the words to its right when
// `right` is set (check boxes), else to its left or, failing that, the line
// just above it. Empty when no word fits. `words` are label words only.
std::string label_for(std::span<const Word> words, const Rect& rect, bool right);

// The label text with every character that is not a letter, a number, '-'
// or '/' made a space, spaces collapsed, at most 40 characters.
std::string clean(std::string_view text);

// Whether rectangles a and b reach more than a point into each other on
// both axes (touching or grazing does not count).
bool overlaps(const Rect& a, const Rect& b);

}  // namespace quarn_forms::detect
