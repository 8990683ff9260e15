#pragma once
// Closed value sets shared by the annotation operations: PDF line endings,
// the outline of a text-box comment, the Fill & Sign marks, the standard
// stamps and the sticky-note icons.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/object.hpp"

namespace quarn_annot::types {

// In the order of their numbers; each named by its PDF line-ending name.
enum class LineEnding : std::uint8_t {
  None,
  Square,
  Circle,
  Diamond,
  OpenArrow,
  ClosedArrow,
  Butt,
  ROpenArrow,
  RClosedArrow,
  Slash,
};

std::string_view name(LineEnding ending);
// The exact PDF name, case included; anything else is no line ending.
std::optional<LineEnding> parse_line_ending(std::string_view text);

// The outline drawn around a text-box comment; stored in /TQBorderShape.
enum class BorderShape : std::uint8_t { Rectangle, Oval, Circle };

std::string_view name(BorderShape shape);
// "rectangle", "oval" or "circle" in any ASCII case (stored preferences).
std::optional<BorderShape> parse_border_shape(std::string_view text);
// A callout is always a rectangle; otherwise /TQBorderShape /Oval or
// /Circle exactly, and a rectangle in every other case.
BorderShape border_shape_of(const quarn_cos::object::Dict& annotation);

// A comment's review status, as a reply by its author records it.
enum class ReviewState : std::uint8_t { None, Accepted, Rejected, Cancelled, Completed };

// The outline's rectangle around a text rectangle; `text_extent` is the
// text's optional (width, height).
std::array<double, 4> around(BorderShape shape, const std::array<double, 4>& rect, double width,
                             std::optional<std::pair<double, double>> text_extent);
// The text rectangle inside an outline occupying `rect` (undoes the oval
// case of `around`).
std::array<double, 4> inside(const std::array<double, 4>& rect, double width);

// The mark of a Fill & Sign mark comment.
enum class FillMark : std::uint8_t { Check, Cross, Dot, Line };

std::optional<FillMark> fill_mark_from_name(std::string_view name);
// The strokes, each a list of points, that draw the mark inside `rect`.
std::vector<std::vector<std::array<double, 2>>> strokes(FillMark mark, const std::array<double, 4>& rect);
// The default rectangle of a mark placed at `centre` on a page shown with
// `rotation` degrees.
std::array<double, 4> rect_at(FillMark mark, std::array<double, 2> centre, int rotation);

// The standard stamps, in the order of their numbers.
enum class StampKind : std::uint8_t {
  Approved,
  Completed,
  Confidential,
  Draft,
  Final,
  ForComment,
  ForPublicRelease,
  InformationOnly,
  NotApproved,
  NotForPublicRelease,
  PreliminaryResults,
  Void,
  Accepted,
  InitialHere,
  Rejected,
  SignHere,
  Witness,
  DynApproved,
  DynConfidential,
  DynReceived,
  DynReviewed,
  DynRevised,
};
inline constexpr std::size_t kStampKinds = 22;

// The /Name written for the kind.
std::string_view name(StampKind kind);
// The upper-case text printed on the stamp.
std::string_view label(StampKind kind);
// The kind's debug text (its variant name).
std::string_view debug_name(StampKind kind);
// Accepted to Witness: the stamps drawn as a tag with room for a symbol.
bool icon_kind(StampKind kind);
// (width, height) of a newly placed stamp of the kind.
std::pair<double, double> size(StampKind kind);
// The kind whose /Name equals `text` exactly.
std::optional<StampKind> stamp_kind_from_name(std::string_view text);

// The sticky-note icons, each named by its /Name value.
enum class NoteIcon : std::uint8_t {
  Comment,
  Note,
  Help,
  Insert,
  Key,
  NewParagraph,
  Paragraph,
  Check,
  Circle,
  Cross,
  CrossHairs,
  Star,
  RightArrow,
  UpArrow,
};

std::string_view name(NoteIcon icon);
// The icon whose name equals `text` exactly.
std::optional<NoteIcon> note_icon_from_name(std::string_view text);

}  // namespace quarn_annot::types
