/*
 * Reads an annotation dictionary into the values an appearance is drawn from, and decides whether
 * one can be drawn at all. Low-level readers turn arrays, the /DA string, border entries and
 * opacities into plain numbers, replacing bad values with defaults or reporting them as absent or
 * invalid. appearance_context combines these readings and refuses the annotation when a shared
 * entry rules drawing out. drawable starts from that context and adds the checks each subtype
 * needs. Nothing here changes the dictionary or keeps state between calls.
 */
#include "quarn_annot/appearance.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_annot/types.hpp"
#include "quarn_model/colour.hpp"
#include "read.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_annot::appearance {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// Anything but an integer or a real gives none, so callers can tell a missing number from a zero.
std::optional<double> number_of(const Object& o) {
  auto k = o.kind();
  if (k == Object::Kind::Integer || k == Object::Kind::Real) return o.as_f64();
  return std::nullopt;
}

// Splits /DA at white space. The tokens are views into `holder`, which the caller must keep alive
// and unchanged while using them. A missing or non-string /DA gives no tokens.
std::vector<std::string_view> da_tokens(const Dict& annotation, std::string& holder) {
  std::vector<std::string_view> tokens;
  const Object* da = annotation.get("DA");
  const auto* s = da ? da->as_string() : nullptr;
  if (!s) return tokens;
  holder = read::lossy_utf8(s->bytes);
  std::string_view text = holder;
  std::size_t i = 0;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (i < text.size()) {
    while (i < text.size() && space(text[i])) ++i;
    std::size_t start = i;
    while (i < text.size() && !space(text[i])) ++i;
    // Trailing white space leaves start at the end of the text; the test keeps an empty token out.
    if (i > start) tokens.push_back(text.substr(start, i - start));
  }
  return tokens;
}

// A number token as written in a content stream or by hand ("+1", ".5").
std::optional<double> parse_number(std::string_view token) {
  return quarn_platform::numbers::parse_double(token, quarn_platform::numbers::Plus::Allowed);
}

double unit(double v) { return std::clamp(v, 0.0, 1.0); }

// The later of two numbers wins when one is NaN.
std::array<double, 4> normalised(const std::vector<double>& r) {
  // Reads four entries unchecked, so callers must test the size first. [100 200 50 80] becomes
  // {50, 80, 100, 200}.
  return {std::fmin(r[0], r[2]), std::fmin(r[1], r[3]), std::fmax(r[0], r[2]), std::fmax(r[1], r[3])};
}

}  // namespace

// One entry that is not a number rejects the whole array, so positions in the result match those
// in the file. An empty array gives an empty vector, not none; callers that need entries must
// check the size.
std::optional<std::vector<double>> nums(const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  const auto* arr = v ? v->as_array() : nullptr;
  if (!arr) return std::nullopt;
  std::vector<double> out;
  out.reserve(arr->size());
  for (const Object& e : *arr) {
    auto n = number_of(e);
    if (!n) return std::nullopt;
    out.push_back(*n);
  }
  return out;
}

// Keeps "no colour" (key absent or empty array) apart from "invalid" (not an array, a non-number
// inside, or values to_rgb does not accept), because appearance_context refuses only the second.
ColourReading color(const Dict& dict, std::string_view key) {
  if (!dict.get(key)) return NoColour{};
  auto values = nums(dict, key);
  if (!values) return InvalidColour{};
  const auto& c = *values;
  if (c.empty()) return NoColour{};
  if (auto rgb = quarn_model::colour::to_rgb(c)) return *rgb;
  return InvalidColour{};
}

// Operands precede their operator, so each operator looks back: in "0 0 1 rg /Helv 12 Tf" the rg
// at index 3 takes tokens 0 to 2 and Tf takes the 12 before it. A later operator overrides an
// earlier one, and an unreadable operand leaves the previous value standing.
DefaultAppearance parse_da(const Dict& annotation) {
  DefaultAppearance out;
  std::string holder;
  auto tokens = da_tokens(annotation, holder);
  if (tokens.size() >= 2) {
    for (std::size_t i = 1; i < tokens.size(); ++i) {
      if (tokens[i] == "g") {
        if (auto g = parse_number(tokens[i - 1])) out.colour = {*g, *g, *g};
      } else if (tokens[i] == "rg" && i >= 3) {
        auto r = parse_number(tokens[i - 3]), g = parse_number(tokens[i - 2]), b = parse_number(tokens[i - 1]);
        if (r && g && b) out.colour = {*r, *g, *b};
      } else if (tokens[i] == "Tf") {
        // A size of zero or less is ignored, keeping the earlier or default size.
        if (auto size = parse_number(tokens[i - 1]); size && *size > 0) out.size = *size;
      }
    }
    out.size = std::min(out.size, 400.0);
  }
  for (double& c : out.colour) c = unit(c);
  return out;
}

// The same backward scan as parse_da, but for the stroking operators G and RG. None means /DA sets
// no border colour, which differs from a black border.
std::optional<Rgb> da_border(const Dict& annotation) {
  std::string holder;
  auto tokens = da_tokens(annotation, holder);
  if (tokens.size() < 2) return std::nullopt;
  std::optional<Rgb> out;
  for (std::size_t i = 1; i < tokens.size(); ++i) {
    if (tokens[i] == "G") {
      if (auto g = parse_number(tokens[i - 1])) out = Rgb{unit(*g), unit(*g), unit(*g)};
    } else if (tokens[i] == "RG" && i >= 3) {
      auto r = parse_number(tokens[i - 3]), g = parse_number(tokens[i - 2]), b = parse_number(tokens[i - 1]);
      if (r && g && b) out = Rgb{unit(*r), unit(*g), unit(*b)};
    }
  }
  return out;
}

double border_width(const Dict& annotation) {
  std::optional<double> width;
  const Object* bs = annotation.get("BS");
  // A /BS dictionary wins over /Border even when it has no usable /W; the width is then 1 and
  // /Border is not consulted. With no /BS, /Border [0 0 3] gives 3.
  if (const Dict* style = bs ? bs->dict_or_stream_dict() : nullptr) {
    const Object* w = style->get("W");
    width = w ? number_of(*w) : std::nullopt;
  } else if (const Object* b = annotation.get("Border"); b && b->as_array() && b->as_array()->size() >= 3) {
    width = number_of((*b->as_array())[2]);
  }
  // Zero passes through as a real width; only missing, negative or non-finite values fall back to
  // 1.
  if (!width || *width < 0 || !std::isfinite(*width)) return 1;
  return *width;
}

// Each part inherits from the one before it, the counterpart of set_part_keys, which leaves out
// inferable values. /CA 0.5 alone gives 0.5 for all three; adding /ca 0.2 makes fill and text 0.2.
// The reading order therefore matters.
PartOpacity part_opacity(const Dict& annotation) {
  auto read = [&](std::string_view key) -> std::optional<double> {
    const Object* v = annotation.get(key);
    auto n = v ? number_of(*v) : std::nullopt;
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return unit(*n);
  };
  PartOpacity out;
  out.stroke = read("CA").value_or(1.0);
  out.fill = read("ca").value_or(out.stroke);
  out.text = read(private_keys::kTextOpacity).value_or(out.fill);
  return out;
}

std::optional<AppearanceContext> appearance_context(const Dict& annotation) {
  if (annotation.contains("Measure") && !annotation.contains(private_keys::kMeasureValue)) return std::nullopt;
  auto subtype = annotation.name("Subtype");
  if (!subtype) return std::nullopt;
  auto rect = nums(annotation, "Rect");
  if (!rect || rect->size() != 4) return std::nullopt;
  AppearanceContext cx;
  // The context only points at the dictionary, so the annotation must outlive it.
  cx.dict = &annotation;
  cx.subtype = *subtype;
  cx.rect = normalised(*rect);
  const Object* be = annotation.get("BE");
  if (const Dict* effect = be ? be->dict_or_stream_dict() : nullptr) {
    if (effect->name("S") == std::optional<std::string_view>("C")) {
      // A cloudy border effect is accepted on polygons only; on any other subtype it refuses the
      // whole annotation.
      if (*subtype != "Polygon") return std::nullopt;
      cx.cloudy = true;
    }
  }
  cx.parts = part_opacity(annotation);
  cx.opacity = cx.parts.stroke;
  auto colour = color(annotation, "C");
  // A malformed /C refuses here, while an absent one leaves the colour unset for drawable to judge
  // by subtype.
  if (std::holds_alternative<InvalidColour>(colour)) return std::nullopt;
  if (const auto* rgb = std::get_if<Rgb>(&colour)) cx.colour = *rgb;
  cx.border_width = border_width(annotation);
  return cx;
}

namespace {

bool ending_name(const Object& o) {
  auto n = o.as_name();
  return n && types::parse_line_ending(*n).has_value();
}

// Absent, or exactly two line-ending names.
bool two_endings(const Dict& d) {
  const Object* le = d.get("LE");
  if (!le) return true;
  const auto* arr = le->as_array();
  return arr && arr->size() == 2 && ending_name((*arr)[0]) && ending_name((*arr)[1]);
}

bool all_finite(const std::vector<double>& v) {
  return std::all_of(v.begin(), v.end(), [](double x) { return std::isfinite(x); });
}

bool quads(const Dict& d) {
  auto q = nums(d, "QuadPoints");
  // Eight numbers make one quad of four corners, so 16 numbers are two quads and 12 are refused.
  return q && !q->empty() && q->size() % 8 == 0;
}

// The leader has two or three points, hence 4 or 6 numbers. /LE is a single name here, not the
// pair that two_endings expects.
bool callout(const Dict& d) {
  auto cl = nums(d, "CL");
  if (!cl || (cl->size() != 4 && cl->size() != 6) || !all_finite(*cl)) return false;
  auto rd = nums(d, "RD");
  if (!rd || rd->size() != 4) return false;
  for (double x : *rd) {
    // Written as a negation so that NaN is refused along with negative insets.
    if (!(x >= 0)) return false;
  }
  const Object* le = d.get("LE");
  return !le || ending_name(*le);
}

bool ink(const Dict& d) {
  const Object* list = d.get("InkList");
  const auto* strokes = list ? list->as_array() : nullptr;
  if (!strokes) return false;
  for (const Object& stroke : *strokes) {
    const auto* points = stroke.as_array();
    if (!points) return false;
    for (const Object& p : *points) {
      if (!number_of(p)) return false;
    }
  }
  return true;
}

// An outline array or a picture reference is enough without any /Name. Otherwise the name must be
// one of the four marks, or a standard stamp name accompanied by the kStamp entry set to true; a
// standard name alone does not qualify.
bool stamp(const Dict& d) {
  if (const Object* outline = d.get(private_keys::kOutline); outline && outline->as_array()) return true;
  if (const Object* picture = d.get(private_keys::kPicture); picture && picture->as_ref()) return true;
  auto name = d.name("Name");
  if (!name) return false;
  for (std::string_view mark : {private_keys::kLine, private_keys::kCross, private_keys::kCheck, private_keys::kDot}) {
    if (*name == mark) return true;
  }
  const Object* made = d.get(private_keys::kStamp);
  if (!made || made->as_bool() != std::optional<bool>(true)) return false;
  return types::stamp_kind_from_name(*name).has_value();
}

}  // namespace

// The context's refusals apply to every subtype before its own rules. Subtypes not listed are not
// drawable.
bool drawable(const Dict& annotation) {
  auto cx = appearance_context(annotation);
  if (!cx) return false;
  const Dict& d = annotation;
  std::string_view st = cx->subtype;
  bool coloured = cx->colour.has_value();
  if (st == "Text" || st == "FileAttachment" || st == "Square" || st == "Circle" || st == "Caret") return true;
  if (st == "FreeText") return !d.contains("CL") || callout(d);
  if (st == "Line") {
    auto l = nums(d, "L");
    return l && l->size() == 4 && all_finite(*l) && coloured && two_endings(d);
  }
  if (st == "Polygon" || st == "PolyLine") {
    auto v = nums(d, "Vertices");
    if (!v || v->size() < 4 || v->size() % 2 != 0 || !all_finite(*v)) return false;
    // A polyline needs a colour only when it carries /LE, whereas a Line needs one in every case.
    if (st == "PolyLine" && d.contains("LE")) return two_endings(d) && coloured;
    return true;
  }
  if (st == "Highlight" || st == "Underline" || st == "Squiggly" || st == "StrikeOut") return quads(d) && coloured;
  if (st == "Ink") return coloured && ink(d);
  if (st == "Redact") return quads(d);
  if (st == "Stamp") return stamp(d);
  return false;
}

}  // namespace quarn_annot::appearance
