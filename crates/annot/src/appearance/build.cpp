// The appearance dispatcher and the helpers every drawer shares.

#include <cmath>
#include <string>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_fonts/pdf/standard.hpp"

namespace quarn_annot::appearance {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using modify::n;

namespace {

// Yields a value only for integer and real objects, so a caller can tell an entry that is not a
// number from a genuine zero.
std::optional<double> number_of(const Object& o) {
  auto k = o.kind();
  if (k == Object::Kind::Integer || k == Object::Kind::Real) return o.as_f64();
  return std::nullopt;
}

// `CA` is the alpha for stroking and `ca` the alpha for everything else. `second` is therefore the
// fill opacity when the state is GS0 and the text opacity when it is GS1.
Dict graphics_state(double stroke, double second, bool multiply) {
  Dict gs;
  gs.set("Type", Object::name("ExtGState"));
  if (multiply) gs.set("BM", Object::name("Multiply"));
  gs.set("CA", Object::real(stroke));
  gs.set("ca", Object::real(second));
  return gs;
}

// A highlight always blends by multiplying, which keeps the page text under it readable. Ink does
// so only when its /IT entry marks it as a freehand highlight.
bool multiplies(const AppearanceContext& cx) {
  if (cx.subtype == "Highlight") return true;
  return cx.subtype == "Ink" && cx.dict && cx.dict->name("IT") == std::optional<std::string_view>("FreehandHighlight");
}

// The private measurement value drawn above measured lines and polygons.
void measurement_value(const AppearanceContext& cx, AppearanceDrawing& drawing) {
  if (cx.subtype != "Line" && cx.subtype != "Polygon" && cx.subtype != "PolyLine") return;
  const Object* value = cx.dict->get(private_keys::kMeasureValue);
  const auto* s = value ? value->as_string() : nullptr;
  if (!s) return;
  std::string text = s->to_text();
  // The limit counts decoded characters, not bytes. A longer value gets no label, while the rest
  // of the drawing is kept.
  if (quarn_platform::utf8::decode_lossy(text).size() > 256) return;
  Rgb colour = cx.colour.value_or(Rgb{0, 0.47, 0.84});
  double width = quarn_fonts::helvetica_width(text, 10);
  // Centres the label across the rectangle, with its baseline 12 units below the top edge. With a
  // rectangle from 100 to 300 and a label 40 wide, x is (100 + 300 - 40) * 0.5 = 180.
  double x = (cx.rect[0] + cx.rect[2] - width) * 0.5;
  double y = cx.rect[3] - 12;
  auto bytes = quarn_fonts::win_ansi(text);
  auto lit = quarn_fonts::literal(bytes);
  drawing.content += rg(colour) + "BT /Helv 10 Tf " + n(x) + " " + n(y) + " Td ";
  drawing.content.append(lit.begin(), lit.end());
  drawing.content += " Tj ET\n";
  // The content above selects /Helv, so the font must be registered under exactly that key.
  Dict fonts;
  fonts.set("Helv", helvetica_resource());
  drawing.resources.set("Font", Object(std::move(fonts)));
}

// Text collected in `drawing.text` goes after the shapes so that it paints on top of them, and the
// measurement label goes on top of both. Resources are moved out last because the label may still
// add its font.
Stream finish(const AppearanceContext& cx, AppearanceDrawing drawing) {
  drawing.content += drawing.text;
  drawing.text.clear();
  measurement_value(cx, drawing);
  return form(cx.rect, drawing.content, std::move(drawing.resources));
}

}  // namespace

// When a graphics state is needed, the content starts with the operator that selects it. Drawers
// must therefore append to `content`: assigning to it would drop the opacity and the blend mode.
AppearanceDrawing AppearanceDrawing::make(const AppearanceContext& context) {
  AppearanceDrawing drawing;
  if (auto states = ext_gstate(context.parts, multiplies(context))) {
    drawing.resources.set("ExtGState", Object(std::move(*states)));
    drawing.content = "/GS0 gs\n";
  }
  return drawing;
}

std::string rg(const Rgb& c) { return n(c[0]) + " " + n(c[1]) + " " + n(c[2]) + " rg\n"; }
std::string rg_stroke(const Rgb& c) { return n(c[0]) + " " + n(c[1]) + " " + n(c[2]) + " RG\n"; }

// Returns a complete dash operator, or an empty string for a solid line. A /BS dictionary takes
// precedence: once it is present /Border is not read, even if /BS asks for a solid line. /D [4 2]
// under style D gives 4 on and 2 off.
std::string dash(const Dict& annotation) {
  std::optional<std::vector<double>> values;
  const Object* bs = annotation.get("BS");
  if (const Dict* style = bs ? bs->dict_or_stream_dict() : nullptr) {
    if (style->name("S") != std::optional<std::string_view>("D")) return "";
    if (!style->contains("D")) {
      // A dashed style without its own pattern gets 3 on, 3 off.
      values = std::vector<double>{3};
    } else {
      values = nums(*style, "D");
    }
  } else if (const Object* b = annotation.get("Border"); b && b->as_array() && b->as_array()->size() >= 4) {
    // The fourth element of /Border is the dash array. If it is something else, `values` stays
    // unset and the line is solid.
    const Object& d = (*b->as_array())[3];
    if (const auto* arr = d.as_array()) {
      std::vector<double> out;
      for (const Object& e : *arr) {
        auto v = number_of(e);
        if (!v) return "";
        out.push_back(*v);
      }
      values = std::move(out);
    }
  }
  if (!values || values->empty() || values->size() > 64) return "";
  bool some = false;
  // One negative or non-finite length discards the whole pattern, and so does a pattern of zeros
  // alone. [0 3] passes because one length is positive, while [0 0] gives a solid line.
  for (double v : *values) {
    if (!std::isfinite(v) || v < 0) return "";
    some = some || v > 0;
  }
  if (!some) return "";
  std::string out = "[";
  for (std::size_t i = 0; i < values->size(); ++i) {
    if (i) out += ' ';
    out += n((*values)[i]);
  }
  return out + "] 0 d\n";
}

// Yields four non-negative insets or nothing at all, so callers can index the result without
// checking it.
std::optional<std::array<double, 4>> inset(const Dict& annotation) {
  auto rd = nums(annotation, "RD");
  if (!rd || rd->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    double v = (*rd)[i];
    // A tiny negative such as -0.0005 is accepted and raised to 0 below, whereas -0.01 rejects the
    // entire entry.
    if (!std::isfinite(v) || !(v > -0.001)) return std::nullopt;
    out[i] = std::max(v, 0.0);
  }
  return out;
}

std::optional<Dict> ext_gstate(const PartOpacity& o, bool multiply) {
  if (o.stroke >= 1 && o.fill >= 1 && o.text >= 1 && !multiply) return std::nullopt;
  Dict states;
  states.set("GS0", Object(graphics_state(o.stroke, o.fill, multiply)));
  if (o.fill != o.text) states.set("GS1", Object(graphics_state(o.stroke, o.text, multiply)));
  return states;
}

Object helvetica_resource() {
  return Object(quarn_fonts::pdf::standard_font_dict("Helvetica"));
}

// `bbox` must be in the same coordinates as `content`: page units for most drawings, a 20 by 20
// grid for icons. No /Matrix is set here, so a caller that turns its drawing adds one to the
// result.
Stream form(const std::array<double, 4>& bbox, std::string_view content, Dict resources) {
  Dict dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  dict.set("FormType", Object(1));
  dict.set("BBox", Object(Array{Object::real(bbox[0]), Object::real(bbox[1]), Object::real(bbox[2]),
                                Object::real(bbox[3])}));
  dict.set("Resources", Object(std::move(resources)));
  return Stream::flate(std::move(dict), {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
}

// Gives nothing when the context cannot be made, the subtype has no drawer, or the drawer reports
// failure. The first four subtypes return their own stream and bypass `finish`, so nothing here
// appends `drawing.text` for them.
std::optional<Stream> build(const Dict& annotation) {
  auto cx = appearance_context(annotation);
  if (!cx) return std::nullopt;
  auto drawing = AppearanceDrawing::make(*cx);
  std::string_view st = cx->subtype;
  if (st == "Text") return draw_icon(*cx, "Note", Rgb{1, 0.82, 0}, std::move(drawing));
  if (st == "FileAttachment") return draw_icon(*cx, "PushPin", Rgb{0, 0.47, 0.84}, std::move(drawing));
  if (st == "Stamp") return draw_stamp(*cx, std::move(drawing));
  // A null face means Helvetica. Embedding a font needs the document, which this function does not
  // receive; `build_with_embedded_face` is the route for that.
  if (st == "FreeText") return draw_free_text_with(*cx, std::move(drawing), nullptr);
  bool drawn = false;
  if (st == "Line") {
    drawn = draw_line(*cx, drawing);
  } else if (st == "Polygon" || st == "PolyLine") {
    drawn = draw_polygon(*cx, drawing);
  } else if (st == "Highlight" || st == "Underline" || st == "Squiggly" || st == "StrikeOut") {
    drawn = draw_markup(*cx, drawing);
  } else if (st == "Ink") {
    drawn = draw_ink(*cx, drawing);
  } else if (st == "Redact") {
    drawn = draw_redaction(*cx, drawing);
  } else if (st == "Square" || st == "Circle") {
    draw_box(*cx, drawing);
    drawn = true;
  } else if (st == "Caret") {
    draw_caret(*cx, drawing);
    drawn = true;
  }
  // Checked before `finish`, so content left by a drawer that gave up halfway is thrown away.
  if (!drawn) return std::nullopt;
  return finish(*cx, std::move(drawing));
}

}  // namespace quarn_annot::appearance
