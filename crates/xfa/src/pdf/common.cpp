/*
 * Builds the small PDF pieces that page writing shares and holds a few checks on values bound for
 * the document. Box paths, numbers and colours come back as content stream text, while fonts,
 * actions and forms come back as objects or references. Layout coordinates run down from the top
 * of the page, so outline flips them against the page height as it writes. Link targets are
 * accepted or refused by scheme, host and length. Nothing is remembered between calls except a
 * constant font table; changes land in the document or catalog passed in.
 */
#include "quarn_xfa/pdf/common.hpp"

#include "../text.hpp"
#include "quarn_filters/codec/sniff.hpp"
#include "quarn_platform/ascii.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_xfa::pdf {

namespace common {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

std::string n(double value) { return quarn_platform::numbers::content_number(value); }

std::string rgb(const Rgb& colour) { return n(colour[0]) + " " + n(colour[1]) + " " + n(colour[2]); }

namespace {

struct Point {
  double x = 0, y = 0;
};

// The one-segment approximation of a quarter circle the outlines use.
constexpr double kArc = 0.5523;

}  // namespace

// Returns a path without a painting operator, so the caller appends f or S. Corners are numbered
// clockwise from the top left, 0 to 3. The path reaches corner k at start(k) and leaves it at
// end(k); with radius 0 both are the corner itself.
std::string outline(const Rect& rect, const Corners& corners, bool open_top, bool open_bottom,
                    double page_height) {
  const double x0 = rect.x, y0 = rect.y, x1 = rect.x + rect.width, y1 = rect.y + rect.height;
  std::string out;
  auto point = [&](Point p) {
    out += n(p.x);
    out += ' ';
    // The flip to PDF's upward y axis happens here alone, so the rest of the function works in
    // layout coordinates: y 100 on a page 792 high is written as 692.
    out += n(page_height - p.y);
  };
  auto op = [&](Point p, const char* name) {
    point(p);
    out += ' ';
    out += name;
    out += ' ';
  };
  const std::array<Point, 4> corner{Point{x0, y0}, Point{x1, y0}, Point{x1, y1}, Point{x0, y1}};
  auto start = [&](int k) {
    const double r = corners.radii[k];
    switch (k) {
      case 0: return Point{x0, y0 + r};
      case 1: return Point{x1 - r, y0};
      case 2: return Point{x1, y1 - r};
      default: return Point{x0 + r, y1};
    }
  };
  auto end = [&](int k) {
    const double r = corners.radii[k];
    switch (k) {
      case 0: return Point{x0 + r, y0};
      case 1: return Point{x1, y0 + r};
      case 2: return Point{x1 - r, y1};
      default: return Point{x0, y1 - r};
    }
  };
  auto arc = [&](int k) {
    // Written as a negation so that a NaN radius also draws no curve.
    if (!(corners.radii[k] > 0)) return;
    const Point s = start(k), e = end(k), c = corner[k];
    Point c1, c2;
    if (corners.inverted[k]) {
      // An inverted corner bows into the box, as a circle centred on the corner. For corner (0,0)
      // with radius 10, the curve from (0,10) to (10,0) gets controls (5.523,10) and (10,5.523).
      // The ordinary corner below gets (0,4.477) and (4.477,0), bowing outwards.
      c1 = {s.x + kArc * (e.x - c.x), s.y + kArc * (e.y - c.y)};
      c2 = {e.x + kArc * (s.x - c.x), e.y + kArc * (s.y - c.y)};
    } else {
      c1 = {s.x + kArc * (c.x - s.x), s.y + kArc * (c.y - s.y)};
      c2 = {e.x + kArc * (c.x - e.x), e.y + kArc * (c.y - e.y)};
    }
    point(c1);
    out += ' ';
    point(c2);
    out += ' ';
    op(e, "c");
  };
  auto side = [&](int k) {
    op(start(k), "l");
    arc(k);
  };
  // With both ends open just the two upright sides remain, as separate subpaths without corners.
  // With one end open, the path starts and ends on the open edge, ignores the radii there and
  // isn't closed.
  if (open_top && open_bottom) {
    op({x0, y0}, "m");
    op({x0, y1}, "l");
    op({x1, y0}, "m");
    op({x1, y1}, "l");
  } else if (open_bottom) {
    op({x0, y1}, "m");
    side(0);
    side(1);
    op({x1, y1}, "l");
  } else if (open_top) {
    op({x1, y0}, "m");
    side(2);
    side(3);
    op({x0, y0}, "l");
  } else {
    op(start(0), "m");
    arc(0);
    side(1);
    side(2);
    side(3);
    // The closing operator draws the left side, from the end of corner 3 back to the start of
    // corner 0.
    out += "h ";
  }
  return out;
}

// No widths or font file are set, which PDF allows for the standard 14 fonts, so base_font has to
// be one of their names.
Object standard_font(std::string_view base_font) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base_font));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  return Object(std::move(font));
}

// Resource names paired with base fonts, built once and returned by reference. Courier precedes
// Times here, while Emitter::font_of puts Times first, so an index into one list doesn't fit the
// other.
const std::vector<std::pair<std::string, std::string>>& all_faces() {
  static const std::vector<std::pair<std::string, std::string>> faces{
      {"Helv", "Helvetica"},    {"HeBo", "Helvetica-Bold"},        {"HeOb", "Helvetica-Oblique"},
      {"HeBO", "Helvetica-BoldOblique"}, {"Cour", "Courier"},      {"CoBo", "Courier-Bold"},
      {"CoOb", "Courier-Oblique"}, {"CoBO", "Courier-BoldOblique"}, {"TiRo", "Times-Roman"},
      {"TiBo", "Times-Bold"},   {"TiIt", "Times-Italic"},          {"TiBI", "Times-BoldItalic"}};
  return faces;
}

// Turns a button's on value into a usable PDF name: "a/b (1)" becomes "a_b__1_". An empty result
// or "Off" becomes "Yes", since Off is the name PDF reserves for the unchecked state.
std::string state_name(std::string_view on_value) {
  const std::string_view trimmed = text::trim(on_value);
  std::string out;
  std::size_t pos = 0;
  while (pos < trimmed.size()) {
    const std::size_t from = pos;
    const char32_t c = quarn_platform::utf8::next_lossy(trimmed, pos);
    const bool control = c <= 0x1F || (c >= 0x7F && c <= 0x9F);
    // The range test has to come before the cast: U+0128 cut to one byte would be 0x28, an opening
    // parenthesis, and be replaced by mistake.
    const bool delimiter = c < 0x80 && std::string_view("()<>[]{}/%#").find(static_cast<char>(c)) !=
                                           std::string_view::npos;
    if (text::is_white(c) || control || delimiter)
      out += '_';
    else
      out.append(trimmed.substr(from, pos - from));
  }
  if (out.empty() || out == "Off") return "Yes";
  return out;
}

std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> bytes) {
  const auto h = quarn_filters::codec::header(bytes);
  // The component count is limited to 255 because it is narrowed to one byte below.
  if (!h || h->format != quarn_filters::codec::Format::Jpeg || h->components > 255) return std::nullopt;
  return JpegInfo{h->width, h->height, static_cast<std::uint8_t>(h->components), h->adobe};
}

Object js_action(std::string_view script) {
  Dict action;
  action.set("S", Object::name("JavaScript"));
  action.set("JS", Object::string(script));
  return Object(std::move(action));
}

std::string hex32(const std::array<std::uint8_t, 32>& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(64);
  for (std::uint8_t b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Adds a form XObject with an empty stream, so it paints nothing but still has a box of the given
// size. The document owns it; the caller gets the reference.
quarn_cos::object::ObjRef empty_form(quarn_cos::document::Document& document, double width, double height) {
  Dict dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  dict.set("BBox", Object(Array{Object::real(0), Object::real(0), Object::real(width), Object::real(height)}));
  return document.add(Object(quarn_cos::object::Stream::from_raw(std::move(dict), {})));
}

}  // namespace common

// Expects the text after "//". For "user@host:80/x" the authority is "user@host:80", the part
// after the last @ is "host:80", and the host is "host". For ":80/x" the host is empty and the
// answer is false.
bool has_host(std::string_view rest) {
  const std::size_t stop = rest.find_first_of("/?\\#");
  const std::string_view authority = rest.substr(0, stop);
  const std::size_t at = authority.rfind('@');
  const std::string_view host_part = at == std::string_view::npos ? authority : authority.substr(at + 1);
  if (host_part.starts_with('[')) return true;
  return !host_part.substr(0, host_part.find(':')).empty();
}

// Accepts mailto with something after the colon, and http or https with a host. The scheme is
// compared in lower case, so "HTTPS:" passes too. Control characters are refused, and the limit of
// 2048 counts decoded characters rather than bytes.
bool usable_link(std::string_view raw) {
  const std::string_view target = text::trim(raw);
  std::size_t chars = 0, pos = 0;
  while (pos < target.size()) {
    const char32_t c = quarn_platform::utf8::next_lossy(target, pos);
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
    ++chars;
  }
  if (chars > 2048) return false;
  const std::size_t colon = target.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string scheme = quarn_platform::ascii::lower(target.substr(0, colon));
  const std::string_view rest = target.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme == "http" || scheme == "https") return rest.starts_with("//") && has_host(rest.substr(2));
  return false;
}

namespace strip {

// Returns true when a UR or UR3 entry was removed, and leaves everything untouched otherwise. The
// catalog is edited in place; this function doesn't write it back to the document.
bool drop_usage_rights(quarn_cos::document::Document& document, quarn_cos::object::Dict& catalog) {
  using quarn_cos::object::Object;
  const Object* entry = catalog.get("Perms");
  if (!entry) return false;
  const auto reference = entry->as_ref();
  // A copy of the whole object, so a permissions stream stays a stream.
  Object copy;
  {
    auto held = document.resolve(*entry);
    if (!held || !held->dict_or_stream_dict()) return false;
    copy = *held;
  }
  quarn_cos::object::Dict& perms = *copy.dict_or_stream_dict_mut();
  if (!perms.contains("UR3") && !perms.contains("UR")) return false;
  perms.remove("UR3");
  perms.remove("UR");
  // Other permissions are kept, and Perms goes from the catalog once nothing is left in it. An
  // indirect object is rewritten under its own number, so the catalog's reference stays valid; a
  // direct one is replaced in the catalog.
  if (perms.empty()) {
    catalog.remove("Perms");
  } else if (reference) {
    document.set(reference->num, reference->generation, std::move(copy));
  } else {
    catalog.set("Perms", std::move(copy));
  }
  return true;
}

}  // namespace strip

}  // namespace quarn_xfa::pdf
