#pragma once
// The comments a tool asks to create, as shapes placed on a page. The
// variant's order is the shape's number; the undo label of a new comment is
// chosen by it.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_annot/types.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::types {

// Rectangles are x0, y0 lower left and x1, y1 upper right, in points.

struct Note {
  quarn_geom::Point at;
  NoteIcon icon = NoteIcon::Note;
  bool operator==(const Note&) const = default;
};

// 0 highlight, 1 underline, 2 strikeout, 3 squiggly.
struct TextMarkup {
  std::uint8_t markup = 0;
  // Four corners per marked run.
  std::vector<std::array<quarn_geom::Point, 4>> quads;
  bool operator==(const TextMarkup&) const = default;
};

struct Rectangle {
  quarn_geom::Rect rect;
  bool operator==(const Rectangle&) const = default;
};

struct Oval {
  quarn_geom::Rect rect;
  bool operator==(const Oval&) const = default;
};

struct Line {
  LineEnding start = LineEnding::None;
  LineEnding end = LineEnding::None;
  quarn_geom::Point from;
  quarn_geom::Point to;
  bool operator==(const Line&) const = default;
};

struct FreehandHighlight {
  std::vector<std::vector<quarn_geom::Point>> strokes;
  double width = 12;
  bool operator==(const FreehandHighlight&) const = default;
};

// Freehand strokes inside the annotation rectangle. Each stroke point is a
// fraction of the rectangle: x from its left edge, y from its bottom edge,
// so the strokes follow the rectangle wherever it is moved or scaled.
struct Ink {
  quarn_geom::Rect rect;
  std::vector<std::vector<quarn_geom::Point>> strokes;
  bool operator==(const Ink&) const = default;
};

struct TextBox {
  quarn_geom::Rect rect;
  std::string text;
  bool operator==(const TextBox&) const = default;
};

struct TypedText {
  quarn_geom::Rect rect;
  std::string text;
  bool operator==(const TypedText&) const = default;
};

struct FillSignMark {
  FillMark mark = FillMark::Check;
  quarn_geom::Rect rect;
  bool operator==(const FillSignMark&) const = default;
};

// A typed or drawn signature (or initials) placed as a comment.
struct Signature {
  quarn_geom::Rect rect;
  bool initials = false;
  bool operator==(const Signature&) const = default;
};

struct Stamp {
  quarn_geom::Rect rect;
  std::string name;
  bool operator==(const Stamp&) const = default;
};

// A signature picture placed as a stamp.
struct SignatureStamp {
  quarn_geom::Rect rect;
  std::string name;
  bool operator==(const SignatureStamp&) const = default;
};

// A stamp showing a picture; the picture is made an image object first.
struct PictureStamp {
  quarn_geom::Rect rect;
  std::string name;
  std::optional<quarn_cos::object::ObjRef> image;
  bool operator==(const PictureStamp&) const = default;
};

struct RedactionMark {
  std::vector<std::array<quarn_geom::Point, 4>> quads;
  quarn_geom::Rect rect;
  bool operator==(const RedactionMark&) const = default;
};

// 0 a plain polygon, otherwise a cloud.
struct Polygon {
  std::uint8_t style = 0;
  std::vector<quarn_geom::Point> points;
  bool operator==(const Polygon&) const = default;
};

struct ConnectedLines {
  std::vector<quarn_geom::Point> points;
  bool operator==(const ConnectedLines&) const = default;
};

struct Callout {
  quarn_geom::Rect rect;
  std::vector<quarn_geom::Point> leader;
  std::string text;
  bool operator==(const Callout&) const = default;
};

struct InsertedText {
  quarn_geom::Point at;
  bool operator==(const InsertedText&) const = default;
};

struct FileAttachment {
  quarn_geom::Point at;
  std::string file_name;
  std::shared_ptr<const std::vector<std::uint8_t>> bytes;
  bool operator==(const FileAttachment&) const = default;
};

struct Shape {
  std::variant<Note, TextMarkup, Rectangle, Oval, Line, FreehandHighlight, Ink, TextBox, TypedText, FillSignMark,
               Signature, Stamp, SignatureStamp, PictureStamp, RedactionMark, Polygon, ConnectedLines, Callout,
               InsertedText, FileAttachment>
      value;
  bool operator==(const Shape&) const = default;
};

// A comment to create: its shape on the page and the look and text shared
// by every shape.
struct NewAnnotation {
  std::size_t page = 0;
  Shape shape;
  std::array<double, 3> color{1, 0.9, 0};
  double opacity = 1;
  double width = 1;
  std::optional<std::array<double, 3>> fill;
  std::string contents;
  std::string author;
  std::string subject;
};

}  // namespace quarn_annot::types
