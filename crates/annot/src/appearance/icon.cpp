// Sticky-note and attachment icon appearances: fixed drawings on a 20 × 20
// grid that the viewer scales onto the annotation rectangle.

#include <cmath>
#include <numbers>
#include <string>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_annot/types.hpp"

namespace quarn_annot::appearance {

using modify::n;
using symbols::circle_path;
using types::NoteIcon;

namespace {

// Ten points at steps of 36 degrees, starting straight up and alternating between radius 9.5 and
// 3.9. The first lands at (10, 19).
std::string star() {
  std::string points[10];
  for (int i = 0; i < 10; ++i) {
    double a = i * std::numbers::pi / 5 + std::numbers::pi / 2;
    double r = i % 2 == 0 ? 9.5 : 3.9;
    points[i] = n(10 + r * std::cos(a)) + " " + n(9.5 + r * std::sin(a));
  }
  // The first point opens the path. The loop puts the line operator between the remaining points,
  // and the return statement supplies it for the last one.
  std::string out = points[0] + " m ";
  for (int i = 1; i < 10; ++i) {
    if (i > 1) out += " l ";
    out += points[i];
  }
  return out + " l h B\n";
}

// Each drawing ends with its own painting operators but relies on the colours, line width and
// round caps that `draw_icon` sets beforehand. An unknown icon is drawn as the note.
std::string note_drawing(std::optional<NoteIcon> icon) {
  switch (icon.value_or(NoteIcon::Note)) {
    case NoteIcon::Comment:
      return "3 18.5 m 17 18.5 l 18.5 18.5 18.5 17 18.5 17 c 18.5 8 l 18.5 6.5 17 6.5 17 6.5 c 9.5 6.5 l 5 2 "
             "l "
             "5.5 6.5 l 3 6.5 l 1.5 6.5 1.5 8 1.5 8 c 1.5 17 l 1.5 18.5 3 18.5 3 18.5 c h B\n"
             "4.5 15 m 15.5 15 l 4.5 12.5 m 15.5 12.5 l 4.5 10 m 11.5 10 l S\n";
    case NoteIcon::Key:
      // Both circles are centred at x 5.5 and x 5 on the grid's middle line. The even-odd fill
      // leaves the small one as a hole in the key's head.
      return circle_path(5.5, 4.5) + circle_path(5, 1.5) +
             "9.5 11.2 m 18.5 11.2 l 18.5 8.8 l 17 8.8 l 17 6 l 15 6 l 15 8.8 l 13.5 8.8 l 13.5 6.8 l 11.5 "
             "6.8 l "
             "11.5 8.8 l 9.5 8.8 l h B*\n";
    case NoteIcon::Help:
      // The line is thickened for the question mark alone, after the circle has been painted. Its
      // dot is a stroke only 0.1 long that shows as a dot because of the round caps.
      return circle_path(10, 8.5) +
             "B\n1.6 w 7 12.8 m 7 15.6 13 15.6 13 12.8 c 13 10.6 10 10.8 10 8.2 c S\n10 5 m 10 5.1 l S\n";
    case NoteIcon::Insert:
      return "1.5 3 m 10 18 l 18.5 3 l 14.5 3 l 10 11 l 5.5 3 l h B\n";
    case NoteIcon::NewParagraph:
      return "3.5 9 m 10 18.5 l 16.5 9 l h B\n3 2 14 4 re B\n";
    case NoteIcon::Paragraph:
      return "11 18.5 m 7 18.5 4 16.3 4 13.2 c 4 10.1 7 8 11 8 c h B\n"
             "11 18.5 m 16 18.5 l 16 1.5 l 14 1.5 l 14 16.5 l 13 16.5 l 13 1.5 l 11 1.5 l h B\n";
    case NoteIcon::Check:
      return "1.5 10.5 m 4.5 13.5 l 8 9.5 l 16 18.5 l 18.5 15.5 l 8 3.5 l h B\n";
    case NoteIcon::Circle:
      // Even-odd filling of two circles leaves a ring.
      return circle_path(10, 8.5) + circle_path(10, 5) + "B*\n";
    case NoteIcon::Cross:
      return "4 1.5 m 10 7.5 l 16 1.5 l 18.5 4 l 12.5 10 l 18.5 16 l 16 18.5 l 10 12.5 l 4 18.5 l 1.5 16 l "
             "7.5 10 l "
             "1.5 4 l h B\n";
    case NoteIcon::CrossHairs:
      // The ring is painted first with even-odd filling, then the cross lines run over it with a
      // wider stroke. The width is not restored because nothing follows.
      return circle_path(10, 7) + circle_path(10, 4.5) +
             "B*\n1.2 w 10 0.5 m 10 19.5 l 0.5 10 m 19.5 10 l S\n";
    case NoteIcon::Star:
      return star();
    case NoteIcon::RightArrow:
      return "1.5 7 m 11 7 l 11 2.5 l 18.5 10 l 11 17.5 l 11 13 l 1.5 13 l h B\n";
    case NoteIcon::UpArrow:
      return "7 1.5 m 7 11 l 2.5 11 l 10 18.5 l 17.5 11 l 13 11 l 13 1.5 l h B\n";
    // Leaves the switch for the drawing at the end, which the default value of `icon` also
    // reaches.
    case NoteIcon::Note:
      break;
  }
  return "3 19 m 13 19 l 17 15 l 17 1 l 3 1 l h B\n13 19 m 13 15 l 17 15 l S\n"
         "5.5 12 m 14.5 12 l 5.5 9 m 14.5 9 l 5.5 6 m 11.5 6 l S\n";
}

// Names are compared exactly, including case, and anything not listed, "PushPin" among them, gets
// the pin at the end.
std::string attachment_drawing(std::string_view name) {
  // Two stroked axes, then three filled bars 6, 10 and 13 high.
  if (name == "Graph") return "3 3 m 3 17 l 3 3 m 17 3 l S\n5 3 3 6 re 9 3 3 10 re 13 3 3 13 re f\n";
  if (name == "Paperclip") return "8 4 m 8 15 l 8 18 13 18 13 15 c 13 6 l 13 3 10 3 10 6 c 10 14 l S\n";
  if (name == "Tag") {
    // The tag's outline is stroked, while the small circle around (6, 10) is filled. They are
    // separate paths because each needs its own operator.
    return "3 10 m 8 15 l 17 15 l 17 5 l 8 5 l h S\n7.3 10 m 7.3 10.7 6.7 11.3 6 11.3 c 5.3 11.3 4.7 10.7 "
           "4.7 10 c "
           "4.7 9.3 5.3 8.7 6 8.7 c 6.7 8.7 7.3 9.3 7.3 10 c f\n";
  }
  // The needle is stroked and the body above it filled, so both colours must be set, as
  // `draw_icon` does.
  return "10 2 m 10 9 l S\n6 9 m 14 9 l 14 11 l 12 12 l 12 16 l 13.5 17 l 13.5 18.5 l 6.5 18.5 l 6.5 17 l 8 "
         "16 l "
         "8 12 l 6 11 l h f\n";
}

}  // namespace

// `default_icon` has two jobs: it is the icon used when the annotation names none, and it selects
// the icon family. The drawing arrives with its graphics state already selected, so content is
// appended after it.
quarn_cos::object::Stream draw_icon(const AppearanceContext& context, std::string_view default_icon,
                                    const Rgb& default_colour, AppearanceDrawing drawing) {
  Rgb colour = context.colour.value_or(default_colour);
  // Icon names are ASCII, so comparing the name's bytes matches exactly the
  // names its lossily decoded text would match.
  std::string_view name = default_icon;
  std::optional<std::string_view> given = context.dict ? context.dict->name("Name") : std::nullopt;
  if (given) name = *given;
  // Tests the default and not the chosen name, so a note named "Star" still takes this branch.
  // Passing any other default leads to the attachment icons.
  if (default_icon == "Note") {
    // Notes get a dark grey outline around the coloured fill. Attachments use one colour for both
    // and a thicker line, since several of them are made only of strokes.
    drawing.content += rg(colour) + "0.25 0.25 0.25 RG 0.8 w 1 j 1 J\n";
    drawing.content += note_drawing(types::note_icon_from_name(name));
  } else {
    drawing.content += rg(colour) + rg_stroke(colour) + "1.2 w 1 j 1 J\n";
    drawing.content += attachment_drawing(name);
  }
  return form({0, 0, 20, 20}, drawing.content, std::move(drawing.resources));
}

}  // namespace quarn_annot::appearance

namespace quarn_annot::appearance::symbols {

// Four Bézier curves, counterclockwise from the rightmost point, each reaching a quarter of the
// way round. `k` is the usual control distance for approximating a quarter circle. For a box of 0,
// 0, 200, 100 the path starts at (200, 50) with its first control point near (200, 77.6). The path
// is closed but not painted, so the caller must add an operator.
std::string ellipse(double x0, double y0, double x1, double y1) {
  constexpr double k = 0.55228475;
  double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
  double rx = (x1 - x0) / 2, ry = (y1 - y0) / 2;
  auto p = [](double x, double y) { return n(x) + " " + n(y); };
  return p(cx + rx, cy) + " m\n" +                                                                  //
         p(cx + rx, cy + k * ry) + " " + p(cx + k * rx, cy + ry) + " " + p(cx, cy + ry) + " c\n" +  //
         p(cx - k * rx, cy + ry) + " " + p(cx - rx, cy + k * ry) + " " + p(cx - rx, cy) + " c\n" +  //
         p(cx - rx, cy - k * ry) + " " + p(cx - k * rx, cy - ry) + " " + p(cx, cy - ry) + " c\n" +  //
         p(cx + k * rx, cy - ry) + " " + p(cx + rx, cy - k * ry) + " " + p(cx + rx, cy) + " c\nh\n";
}

// The vertical centre is fixed at 10, the middle of the icon grid, so only the horizontal centre
// can vary. A circle at 10 with radius 7 spans 3 to 17 both ways. The path ends closed and
// unpainted, which lets callers join two circles and fill them together with the even-odd rule.
std::string circle_path(double cx, double radius) {
  constexpr double k = 0.5523;
  const double r = radius, kr = k * radius;
  auto p = [](double x, double y) { return n(x) + " " + n(y); };
  return p(cx + r, 10) + " m " +                                                        //
         p(cx + r, 10 + kr) + " " + p(cx + kr, 10 + r) + " " + p(cx, 10 + r) + " c " +  //
         p(cx - kr, 10 + r) + " " + p(cx - r, 10 + kr) + " " + p(cx - r, 10) + " c " +  //
         p(cx - r, 10 - kr) + " " + p(cx - kr, 10 - r) + " " + p(cx, 10 - r) + " c " +  //
         p(cx + kr, 10 - r) + " " + p(cx + r, 10 - kr) + " " + p(cx + r, 10) + " c h\n";
}

}  // namespace quarn_annot::appearance::symbols
