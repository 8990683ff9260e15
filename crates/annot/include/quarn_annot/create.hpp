#pragma once
// Adding a comment to a page: the description a tool or the edit runner
// gives, and the operations that turn it into an annotation dictionary with
// its appearance, its pop-up and its place in the page's /Annots.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_annot/error.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_geom/point.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_annot::types {

// Red, green and blue, meant to lie in 0..1.
using Colour = std::array<double, 3>;
// A freehand stroke, drawn as one open curve through its points.
using Stroke = std::vector<quarn_geom::Point>;
// Four corners of a marked run of text: x1 y1 ... x4 y4.
using Quad = std::array<double, 8>;

// The icon of a file attachment, each written as its /Name.
enum class AttachIcon : std::uint8_t { PushPin, Paperclip, Graph, Tag };
std::string_view name(AttachIcon icon);

// The payloads of the shape kinds, named as the kinds (Shape::Note is
// shapes::Note). Rectangles are x0, y0, x1, y1 and may come with their
// corners in any order.
namespace shapes {

struct Note {
  NoteIcon icon = NoteIcon::Note;
  // The icon's upper-left corner.
  quarn_geom::Point at;
};
// 0 highlight, 1 underline, 2 strikeout, 3 squiggly.
struct Markup {
  std::uint8_t kind = 0;
  std::vector<Quad> quads;
};
struct Square {
  quarn_geom::Rect rect;
};
struct Circle {
  quarn_geom::Rect rect;
};
struct Line {
  LineEnding start = LineEnding::None;
  LineEnding end = LineEnding::None;
  quarn_geom::Point from;
  quarn_geom::Point to;
};
struct FreehandHighlight {
  std::vector<Stroke> strokes;
};
struct Pencil {
  std::vector<Stroke> strokes;
};
struct TextBox {
  double font_size = 12;
  quarn_geom::Rect rect;
};
struct Typewriter {
  double font_size = 12;
  quarn_geom::Rect rect;
};
struct FillMark {
  types::FillMark mark = types::FillMark::Check;
  quarn_geom::Rect rect;
};
struct InkSignature {
  std::vector<Stroke> strokes;
};
struct Stamp {
  StampKind kind = StampKind::Approved;
  quarn_geom::Rect rect;
  std::optional<std::string> by_line;
};
struct TypedSignature {
  quarn_geom::Rect rect;
  // The glyph contours of the typed name in page space, inside `rect`.
  std::vector<Stroke> outline;
};
struct Picture {
  bool image_flag = false;
  quarn_geom::Rect rect;
  quarn_cos::object::ObjRef image;
  // The picture's own width and height.
  std::pair<double, double> size{0, 0};
  std::string name;
};
struct Redact {
  double font_size = 0;
  Colour text_color{0, 0, 0};
  std::uint8_t alignment = 0;
  // 0 Helvetica, 1 Times, 2 Courier.
  std::uint8_t font = 0;
  bool repeat = false;
  std::vector<Quad> quads;
  std::string overlay;
};
struct Polygon {
  bool cloud = false;
  std::vector<quarn_geom::Point> points;
};
struct PolyLine {
  LineEnding start = LineEnding::None;
  LineEnding end = LineEnding::None;
  std::vector<quarn_geom::Point> points;
};
struct Callout {
  LineEnding ending = LineEnding::None;
  // Opposite corners of the text box.
  quarn_geom::Point corner_a;
  quarn_geom::Point corner_b;
  quarn_geom::Point knee;
  // Where the line points.
  quarn_geom::Point tip;
  double font_size = 12;
};
struct Caret {
  quarn_geom::Rect rect;
};
struct FileAttachment {
  AttachIcon icon = AttachIcon::PushPin;
  // The icon's upper-left corner.
  quarn_geom::Point at;
  std::string file_name;
  std::vector<std::uint8_t> data;
};

}  // namespace shapes

// The kind of comment with its geometry.
struct Shape {
  using Note = shapes::Note;
  using Markup = shapes::Markup;
  using Square = shapes::Square;
  using Circle = shapes::Circle;
  using Line = shapes::Line;
  using FreehandHighlight = shapes::FreehandHighlight;
  using Pencil = shapes::Pencil;
  using TextBox = shapes::TextBox;
  using Typewriter = shapes::Typewriter;
  using FillMark = shapes::FillMark;
  using InkSignature = shapes::InkSignature;
  using Stamp = shapes::Stamp;
  using TypedSignature = shapes::TypedSignature;
  using Picture = shapes::Picture;
  using Redact = shapes::Redact;
  using Polygon = shapes::Polygon;
  using PolyLine = shapes::PolyLine;
  using Callout = shapes::Callout;
  using Caret = shapes::Caret;
  using FileAttachment = shapes::FileAttachment;

  // In the order of the shape numbers.
  using Value = std::variant<Note, Markup, Square, Circle, Line, FreehandHighlight, Pencil, TextBox,
                             Typewriter, FillMark, InkSignature, Stamp, TypedSignature, Picture, Redact,
                             Polygon, PolyLine, Callout, Caret, FileAttachment>;
  Value value;
};

// The look of a new comment.
struct Style {
  // Interior of shapes, background of a text box, overlay of a redaction.
  std::optional<Colour> fill;
  // The border colour of a text box.
  std::optional<Colour> border_color;
  // Absent: as the stroke opacity.
  std::optional<double> fill_opacity;
  // Absent: as the fill opacity.
  std::optional<double> text_opacity;
  Colour color{0, 0, 0};
  double opacity = 1;
  double width = 1;

  // The look a new comment of shape number `kind` (Shape's order) starts
  // from before the caller's own values; `sub_kind` is the markup kind of
  // text markup and the stamp kind of a stamp, and is ignored otherwise.
  static Style default_for(std::size_t kind, std::size_t sub_kind);
};

// A comment to add.
struct NewAnnotation {
  std::size_t page = 0;
  Shape shape;
  Style style;
  // Text boxes and typewriter text only.
  BorderShape border_shape = BorderShape::Rectangle;
  std::string contents;
  std::string author;
};

// What the caller knows of the edit that adds the comment.
struct Meta {
  // Written to /NM when not empty.
  std::string name;
  // A PDF date, written unchanged to /M, /CreationDate and an attached
  // file's /ModDate.
  std::optional<std::string> date;
};

}  // namespace quarn_annot::types

namespace quarn_annot::create {

// Settings of a redaction mark's overlay text.
struct OverlaySettings {
  double font_size = 0;
  types::Colour text_color{0, 0, 0};
  std::uint8_t alignment = 0;
  std::uint8_t font = 0;
  bool repeat = false;
};

// Adds the comment and answers its position in the page's /Annots. Only
// adds objects and rewrites the page's /Annots (and a pop-up's parent);
// after a failure late in the process (appearance or /Annots) the objects
// already added stay in the document, reached from no page.
std::expected<std::size_t, AnnotError> add_annotation(quarn_cos::document::Document& document,
                                                      const types::NewAnnotation& annotation,
                                                      const types::Meta& meta);

// The keys every annotation starts with: /Type, /Subtype, /Rect, /Contents,
// /T, /M, /CreationDate, /NM, /P and /F 4 (Print).
quarn_cos::object::Dict base_dict(std::string_view subtype, const quarn_geom::Rect& rect,
                                  quarn_cos::object::ObjRef page, std::string_view contents,
                                  std::string_view author, const types::Meta& meta);

// With a rectangle: adds a closed pop-up for the parent object, links it
// from the parent and appends it to `annots`. Without one: nothing.
std::expected<void, AnnotError> add_popup(quarn_cos::document::Document& document, std::uint32_t parent,
                                          std::optional<quarn_geom::Rect> rect,
                                          std::vector<quarn_cos::object::Object>& annots);

void set_redaction_properties(quarn_cos::object::Dict& annotation, const types::Style& style,
                              std::span<const types::Quad> quads, std::string_view overlay,
                              const OverlaySettings& settings);

// Turns the normal appearance of a picture stamp for a page shown rotated
// by 90, 180 or 270 degrees; any other rotation changes nothing.
std::expected<void, AnnotError> orient_image_stamp(quarn_cos::document::Document& document, std::size_t page,
                                                   std::size_t index, int rotation);

// Three reals, each clamped to 0..1.
quarn_cos::object::Object rgb(const types::Colour& colour);
quarn_cos::object::Object num_array(std::span<const double> numbers);
// The PDF names of a line's two endings.
quarn_cos::object::Object ending_pair(types::LineEnding start, types::LineEnding end);

}  // namespace quarn_annot::create
