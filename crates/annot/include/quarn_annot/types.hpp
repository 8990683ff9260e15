#pragma once
// Closed value sets shared by the annotation operations: PDF line endings,
// the outline of a text-box comment and the sticky-note icons.

#include <cstdint>
#include <optional>
#include <string_view>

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

// The mark of a Fill & Sign mark comment.
enum class FillMark : std::uint8_t { Check, Cross, Dot, Line };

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
