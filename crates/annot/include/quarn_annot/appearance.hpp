#pragma once
// The appearance streams the system draws for annotations, and the readers
// of the values they are drawn from: number arrays, colours, the
// default-appearance string, border width and the opacities of its parts.
// Readers read one dictionary and never fail: bad input gives the defaults
// or nothing. `build` is the one entry that turns a dictionary into a
// normal appearance; the drawers it dispatches to are declared here for the
// callers that need one of them alone.

#include <array>
#include <map>
#include <string>
#include <utility>
#include <optional>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_annot/types.hpp"

namespace quarn_annot::appearance {

using Rgb = std::array<double, 3>;

// The colour a standard stamp is drawn in (green for approvals, red for
// refusals, orange for signing marks, blue for the rest).
Rgb stamp_colour(types::StampKind kind);

// The key's numbers when it holds an array of numbers only; an empty array
// gives an empty list.
std::optional<std::vector<double>> nums(const quarn_cos::object::Dict& dict, std::string_view key);

// A colour key read: absent, RGB (not clamped) or invalid.
struct NoColour {};
struct InvalidColour {};
using ColourReading = std::variant<NoColour, Rgb, InvalidColour>;
ColourReading color(const quarn_cos::object::Dict& dict, std::string_view key);

// Text colour (each component within 0..1) and font size of /DA.
struct DefaultAppearance {
  Rgb colour{0, 0, 0};
  double size = 12;
};
DefaultAppearance parse_da(const quarn_cos::object::Dict& annotation);
// The stroking colour of /DA (G or RG), within 0..1.
std::optional<Rgb> da_border(const quarn_cos::object::Dict& annotation);

double border_width(const quarn_cos::object::Dict& annotation);

struct PartOpacity {
  double stroke = 1;
  double fill = 1;
  double text = 1;
};
PartOpacity part_opacity(const quarn_cos::object::Dict& annotation);

// What every drawer reads from an annotation; none when the annotation
// cannot be drawn at all.
struct AppearanceContext {
  std::optional<Rgb> colour;
  const quarn_cos::object::Dict* dict = nullptr;
  std::string_view subtype;
  std::array<double, 4> rect{};
  double opacity = 1;
  PartOpacity parts;
  double border_width = 1;
  bool cloudy = false;
};
std::optional<AppearanceContext> appearance_context(const quarn_cos::object::Dict& annotation);
// The context borrows the dictionary: one made from a temporary would dangle.
std::optional<AppearanceContext> appearance_context(const quarn_cos::object::Dict&& annotation) = delete;

// Whether an appearance can be generated for the annotation: its context
// can be read, the system draws its kind, and the values the drawer of that
// kind needs are there and well formed.
bool drawable(const quarn_cos::object::Dict& annotation);

// The appearance being drawn for one annotation: the Form XObject's
// resources, its content, and text drawn on top (appended after the
// content when the drawing is finished).
struct AppearanceDrawing {
  quarn_cos::object::Dict resources;
  std::string content;
  std::string text;
  // A drawing with the opacity graphics states of the context already in
  // place (content then starts "/GS0 gs\n").
  static AppearanceDrawing make(const AppearanceContext& context);
};

// The normal appearance the system draws for the annotation, or none when
// it cannot draw it. Pure: reads the dictionary only.
std::optional<quarn_cos::object::Stream> build(const quarn_cos::object::Dict& annotation);

// Colour operators, each component through the content number formatter.
std::string rg(const Rgb& colour);
std::string rg_stroke(const Rgb& colour);
// The dash operator of /BS or /Border ("[3] 0 d\n"), or "" for solid.
std::string dash(const quarn_cos::object::Dict& annotation);
// The four inner margins of /RD, negatives within rounding raised to 0.
std::optional<std::array<double, 4>> inset(const quarn_cos::object::Dict& annotation);
// /GS0 (stroke and fill) and, when text differs from fill, /GS1 (stroke
// and text); none when everything is opaque and nothing multiplies.
std::optional<quarn_cos::object::Dict> ext_gstate(const PartOpacity& opacity, bool multiply);
// /Helv: Helvetica in WinAnsi, as a direct font dictionary.
quarn_cos::object::Object helvetica_resource();
// A Flate-compressed Form XObject over the box, without /Matrix.
quarn_cos::object::Stream form(const std::array<double, 4>& bbox, std::string_view content,
                               quarn_cos::object::Dict resources);

// An embedded face ready for drawing text-box text outside WinAnsi.
struct EmbeddedFace {
  std::string name;
  quarn_cos::object::Dict fonts;
  std::map<char32_t, std::pair<std::uint16_t, double>> glyphs;
  double width(std::string_view text, double size) const;
  // Wraps as the standard wrapper does, measured with the face; a line of
  // spaces and tabs counts as blank.
  std::vector<std::string> wrap(std::string_view text, double size, double available) const;
};

// How a text box's text is measured when its appearance is drawn: in the
// built-in face `build_with_embedded_face` embeds when the text holds
// characters outside WinAnsi and the face covers them, in Helvetica
// otherwise. Boxes sized to their text measure with it so that the text
// fits as it is drawn.
class TextMeasure {
 public:
  explicit TextMeasure(std::string_view text);
  double width(std::string_view line, double size) const;
  std::vector<std::string> wrap(std::string_view text, double size, double available) const;

 private:
  std::optional<EmbeddedFace> face_;  // widths only: no resource, no glyph ids
};

// Where annotation text lives that the standard fonts cannot draw, and its
// first such character.
struct UndrawableText {
  std::string_view place;
  char32_t character = 0;
};
std::optional<UndrawableText> undrawable_text(const quarn_cos::object::Dict& annotation);

// A text-box appearance drawn with the built-in face embedded for its text;
// none when the text fits WinAnsi or the face cannot serve. Adds the font
// objects to the document.
std::optional<quarn_cos::object::Stream> build_with_embedded_face(quarn_cos::document::Document& document,
                                                                  const quarn_cos::object::Dict& annotation);

// The drawers. Those returning a stream finish the appearance themselves;
// those returning true leave the drawing for `build` to finish.
std::optional<quarn_cos::object::Stream> draw_free_text_with(const AppearanceContext& context,
                                                             AppearanceDrawing drawing, const EmbeddedFace* face);
bool draw_line(const AppearanceContext& context, AppearanceDrawing& drawing);
struct Point {
  double x = 0;
  double y = 0;
};
// Writes one line ending at `end`; `other` gives the line's direction.
bool line_end(std::string& content, std::string_view ending, Point end, Point other, double width);
bool draw_polygon(const AppearanceContext& context, AppearanceDrawing& drawing);
std::string cloud_path(const std::vector<Point>& points, double arc);
std::optional<quarn_cos::object::Stream> draw_stamp(const AppearanceContext& context, AppearanceDrawing drawing);
std::optional<std::string> picture_place(const std::array<double, 4>& rect, bool is_image,
                                         std::optional<std::pair<double, double>> natural_size);
quarn_cos::object::Stream draw_icon(const AppearanceContext& context, std::string_view default_icon,
                                    const Rgb& default_colour, AppearanceDrawing drawing);
bool draw_markup(const AppearanceContext& context, AppearanceDrawing& drawing);
bool draw_ink(const AppearanceContext& context, AppearanceDrawing& drawing);
struct Segment {
  Point c1;
  Point c2;
  Point end;
};
std::vector<Segment> smooth_segments(const std::vector<Point>& points);
void draw_box(const AppearanceContext& context, AppearanceDrawing& drawing);
void draw_caret(const AppearanceContext& context, AppearanceDrawing& drawing);
bool draw_redaction(const AppearanceContext& context, AppearanceDrawing& drawing);

}  // namespace quarn_annot::appearance
