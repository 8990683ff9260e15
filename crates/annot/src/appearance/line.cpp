// Line appearances, the line endings every open path shares, and the
// caption text of a line.

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_annot::appearance {

using modify::n;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

namespace utf8 = quarn_platform::utf8;

constexpr double kCaptionSize = 10;
constexpr double kLimit = 14400;
// Cosine and sine of 30 degrees, the half-angle of the arrow heads.
constexpr double kCos30 = 0.8660254037844387;
constexpr double kSin30 = 0.49999999999999994;

Point operator+(Point a, Point b) {
  return {a.x + b.x, a.y + b.y};
}
Point operator-(Point a, Point b) {
  return {a.x - b.x, a.y - b.y};
}
Point operator*(double k, Point a) {
  return {k * a.x, k * a.y};
}
// The vector turned a quarter turn to the left.
Point left(Point a) {
  // With y pointing up, (1, 0) becomes (0, 1). The length is kept, so a unit vector stays one.
  return {-a.y, a.x};
}
bool finite(Point a) {
  return std::isfinite(a.x) && std::isfinite(a.y);
}

std::string xy(Point p) {
  return n(p.x) + " " + n(p.y);
}

// A line value: finite numbers only, within the page-size limit.
double line_number(const Object* o) {
  auto v = o ? o->as_f64() : std::nullopt;
  // A missing value, NaN and infinity all become 0, which layout() treats like an absent entry.
  if (!v || !std::isfinite(*v)) return 0;
  return std::clamp(*v, -kLimit, kLimit);
}

// Zero counts as positive, but both uses in layout() are reached only with a nonzero value.
double sign(double v) {
  return v < 0 ? -1 : 1;
}

struct Seg {
  Point a;
  Point b;
};

// The matrix holds the six Tm operands in order: the first four turn the text along the line, the
// last two place the start of its baseline.
struct Caption {
  std::string text;
  std::array<double, 6> matrix{};
};

// Pure geometry, worked out before any output, so that draw_line() can test all of it with
// finite() and swap in default_layout() if a number went wrong. The pieces may be one segment, two
// around an inline caption, or none when the caption is as long as the line.
struct Layout {
  Point start;
  Point end;
  std::vector<Seg> leaders;
  std::vector<Seg> pieces;
  std::optional<Seg> caption_leader;
  std::optional<Caption> caption;
};

Layout default_layout(Point p1, Point p2) {
  return Layout{p1, p2, {}, {{p1, p2}}, std::nullopt, std::nullopt};
}

bool finite(const Layout& l) {
  auto seg = [](const Seg& s) { return finite(s.a) && finite(s.b); };
  if (!finite(l.start) || !finite(l.end)) return false;
  if (!std::all_of(l.leaders.begin(), l.leaders.end(), seg)) return false;
  if (!std::all_of(l.pieces.begin(), l.pieces.end(), seg)) return false;
  if (l.caption_leader && !seg(*l.caption_leader)) return false;
  if (l.caption && !std::all_of(l.caption->matrix.begin(), l.caption->matrix.end(),
                                [](double v) { return std::isfinite(v); }))
    return false;
  return true;
}

// Works in three steps: shift the line sideways by its leader length, place the caption relative
// to the shifted line, then cut the line where an inline caption sits. The later steps build on
// out.start, so the shift has to come first.
Layout layout(const Dict& d, Point p1, Point p2, double width) {
  Point delta = p2 - p1;
  double length = std::hypot(delta.x, delta.y);
  // Rejects a zero, subnormal, infinite or NaN length, any of which would spoil the unit vector
  // below.
  if (!std::isnormal(length)) return default_layout(p1, p2);
  Point u = (1 / length) * delta;

  Layout out{p1, p2, {}, {}, std::nullopt, std::nullopt};
  double ll = line_number(d.get("LL"));
  if (ll != 0) {
    double llo = std::max(line_number(d.get("LLO")), 0.0);
    double lle = std::max(line_number(d.get("LLE")), 0.0);
    Point normal = sign(ll) * left(u);
    // For a line from (0, 0) to (100, 0) with LL 20, LLO 5 and LLE 3, the normal is (0, 1) and o
    // is 25. The line moves to y 25 and its leaders run from y 5 to y 28. A negative LL mirrors
    // this to the other side.
    double o = std::fabs(ll) + llo;
    out.start = p1 + o * normal;
    out.end = p2 + o * normal;
    out.leaders.push_back({p1 + llo * normal, p1 + (o + lle) * normal});
    out.leaders.push_back({p2 + llo * normal, p2 + (o + lle) * normal});
  }

  auto text = symbols::line_caption(d);
  if (!text) {
    out.pieces.push_back({out.start, out.end});
    return out;
  }
  // Measured at the same size that draw_line() gives to Tf; a different size there would put the
  // caption off centre and misfit the gap. It must also precede the move of the text into the
  // caption.
  double w = quarn_fonts::helvetica_width(*text, kCaptionSize);
  double along = 0;
  double across = 0;
  // Anything but a two-element array leaves both offsets at 0.
  if (const Object* co = d.get("CO"); co && co->as_array() && co->as_array()->size() == 2) {
    along = line_number(&(*co->as_array())[0]);
    across = line_number(&(*co->as_array())[1]);
  }
  bool top = d.name("CP") == std::optional<std::string_view>("Top");

  // Captions read left to right (or upwards) whichever way the line runs.
  Point dir = (u.x < 0 || (u.x == 0 && u.y < 0)) ? -1 * u : u;
  // Distance from out.start to the caption centre. The dot product is 1 or -1, so a positive
  // offset moves the caption in reading direction. A line from (100, 0) to (0, 0) with an offset
  // of 10 gives s = -10 + 50 = 40, which is x 60, right of the middle.
  double s = (u.x * dir.x + u.y * dir.y) * along + length / 2;
  Point centre = out.start + s * u;
  // Baseline offset from the line. On top it clears half the stroke plus 2, so width 4 gives 4;
  // inline it drops 3.5 below the line, so that the letters straddle it.
  double offset = (top ? std::max(width, 0.0) / 2 + 2 : -3.5) + across;
  Point origin = centre - (w / 2) * dir + offset * left(dir);
  out.caption = Caption{std::move(*text), {dir.x, dir.y, -dir.y, dir.x, origin.x, origin.y}};

  auto at = [&](double t) { return out.start + t * u; };
  // An inline caption moved 5 or more sideways no longer sits on the line, so the line then stays
  // whole and gets a caption leader instead.
  if (!top && std::fabs(across) < 5) {
    // The line stops short of the text on both sides.
    double g = w / 2 + 2;
    // With length 100, text width 40 and s 50, g is 22 and the line is drawn from 0 to 28 and from
    // 72 to 100. The clamping keeps both cuts on the line; text wider than the line gives 0 and
    // the full length, and no piece is drawn.
    double a = std::min(std::max(s - g, 0.0), length);
    double b = std::min(std::max(s + g, 0.0), length);
    if (a > 0) out.pieces.push_back({at(0), at(a)});
    if (b < length) out.pieces.push_back({at(b), at(length)});
    return out;
  }
  out.pieces.push_back({out.start, out.end});
  if (!top) {
    // The leader stops 4 short of the offset: 20 gives 16 and -20 gives -16. The offset is at
    // least 5 in size here, so the subtraction cannot flip the direction.
    double k = across - 4 * sign(across);
    out.caption_leader = Seg{centre, centre + k * left(dir)};
  }
  return out;
}

// The ending names of /LE: two "None" when absent, none when malformed.
std::optional<std::array<std::string, 2>> endings(const Dict& d) {
  const Object* le = d.get("LE");
  if (!le) return std::array<std::string, 2>{"None", "None"};
  const auto* arr = le->as_array();
  if (!arr || arr->size() != 2) return std::nullopt;
  std::array<std::string, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    auto name = (*arr)[i].as_name();
    // An unknown ending rejects the whole line rather than counting as "None".
    if (!name || !utf8::valid(*name) || !types::parse_line_ending(*name)) return std::nullopt;
    out[i] = std::string(*name);
  }
  return out;
}

// Each segment is its own stroked path, so a dash pattern starts afresh on each one.
std::string segment(const Seg& s) {
  return xy(s.a) + " m " + xy(s.b) + " l S\n";
}

}  // namespace

// Checks /L, the colour and /LE before the first write, then computes the layout, then emits
// leaders, line pieces, caption leader and endings into the content. The caption goes to
// drawing.text instead.
bool draw_line(const AppearanceContext& context, AppearanceDrawing& drawing) {
  const Dict& d = *context.dict;
  auto l = nums(d, "L");
  if (!l || l->size() != 4 || !std::all_of(l->begin(), l->end(), [](double v) { return std::isfinite(v); }))
    return false;
  if (!context.colour) return false;
  auto ends = endings(d);
  if (!ends) return false;
  const Rgb& stroke = *context.colour;
  Rgb fill = stroke;
  // The interior colour fills the closed endings; without a usable one they take the stroke
  // colour.
  if (auto ic = color(d, "IC"); const auto* rgb = std::get_if<Rgb>(&ic)) fill = *rgb;

  Point p1{(*l)[0], (*l)[1]};
  Point p2{(*l)[2], (*l)[3]};
  Layout lay = layout(d, p1, p2, context.border_width);
  // Falling back loses leaders and caption but still draws the plain line.
  if (!finite(lay)) lay = default_layout(p1, p2);

  std::string& out = drawing.content;
  out += rg_stroke(stroke) + rg(fill) + n(context.border_width) + " w 1 J 1 j\n" + dash(d);
  for (const auto& s : lay.leaders) out += segment(s);
  for (const auto& s : lay.pieces) out += segment(s);
  if (lay.caption_leader) out += segment(*lay.caption_leader);
  // Endings are drawn solid even on a dashed line.
  out += "[] 0 d\n";
  // The endings sit on the shifted line, not on the /L points. Each call names its own end first,
  // so the direction derived from the other end points into the line.
  if (!line_end(out, (*ends)[0], lay.start, lay.end, context.border_width)) return false;
  if (!line_end(out, (*ends)[1], lay.end, lay.start, context.border_width)) return false;

  if (lay.caption) {
    const auto& m = lay.caption->matrix;
    // The q and Q pair keeps the black fill and the font from leaking out. The name Helv must
    // match the key set in the font resources below.
    drawing.text += "q 0 g BT /Helv " + n(kCaptionSize) + " Tf " + n(m[0]) + " " + n(m[1]) + " " + n(m[2]) +
                    " " + n(m[3]) + " " + n(m[4]) + " " + n(m[5]) + " Tm ";
    auto lit = quarn_fonts::literal(quarn_fonts::win_ansi(lay.caption->text));
    drawing.text.append(lit.begin(), lit.end());
    drawing.text += " Tj ET Q\n";
    Dict fonts;
    fonts.set("Helv", helvetica_resource());
    drawing.resources.set("Font", Object(std::move(fonts)));
  }
  return true;
}

// The point "other" only supplies a direction. Content is appended at the very end, so a false
// return leaves it untouched.
bool line_end(std::string& content, std::string_view ending, Point end, Point other, double width) {
  if (ending == "None") return true;
  if (!utf8::valid(ending)) return false;
  auto kind = types::parse_line_ending(ending);
  if (!kind) return false;
  Point delta = other - end;
  if (!finite(delta)) return false;
  double length = std::hypot(delta.x, delta.y);
  // Coinciding ends give no direction, so nothing is drawn, yet this is not a failure.
  if (length == 0) return true;
  // The size grows with the stroke: width 1 gives 9, width 2 gives 12.
  double t = std::max(width, 0.0) * 3 + 6;
  if (!std::isfinite(t) || !std::isfinite(length)) return false;
  double h = t / 2;
  Point u = (1 / length) * delta;
  Point p = left(u);

  std::vector<Point> points;
  std::string text;
  // Keeps the points next to the text so that one check after the switch can reject overflowed
  // coordinates. The tail holds the painting operators: "S" leaves the shape open, "h B" closes,
  // fills and strokes it.
  auto path = [&](std::vector<Point> through, std::string_view tail) {
    text = xy(through[0]) + " m";
    for (std::size_t i = 1; i < through.size(); ++i) text += " " + xy(through[i]) + " l";
    text += " ";
    text += tail;
    text += "\n";
    points = std::move(through);
  };
  auto arrow = [&](Point dir, std::string_view tail) {
    // The direction turned by 30 degrees each way. For (1, 0) and t 9 the barbs lie about 7.79
    // along and 4.5 to either side, with the tip on the line end.
    Point plus{dir.x * kCos30 - dir.y * kSin30, dir.x * kSin30 + dir.y * kCos30};
    Point minus{dir.x * kCos30 + dir.y * kSin30, -dir.x * kSin30 + dir.y * kCos30};
    path({end + t * plus, end, end + t * minus}, tail);
  };
  switch (*kind) {
    case types::LineEnding::None:
      return true;
    case types::LineEnding::Circle:
      points = {end - Point{h, h}, end + Point{h, h}};
      text = symbols::ellipse(end.x - h, end.y - h, end.x + h, end.y + h) + "B\n";
      break;
    case types::LineEnding::Square:
      points = {end - Point{h, h}};
      text = xy(end - Point{h, h}) + " " + n(t) + " " + n(t) + " re h B\n";
      break;
    case types::LineEnding::Diamond:
      path({end + h * u, end + h * p, end - h * u, end - h * p}, "h B");
      break;
    case types::LineEnding::OpenArrow:
      arrow(u, "S");
      break;
    case types::LineEnding::ClosedArrow:
      arrow(u, "h B");
      break;
    case types::LineEnding::ROpenArrow:
      // The negated direction puts the barbs beyond the line end, so the arrow points back into
      // the line.
      arrow(-1 * u, "S");
      break;
    case types::LineEnding::RClosedArrow:
      arrow(-1 * u, "h B");
      break;
    case types::LineEnding::Butt:
      path({end - h * p, end + h * p}, "S");
      break;
    case types::LineEnding::Slash: {
      // The line direction turned by 135 degrees: (1, 0) gives (-1, 1) over the square root of 2.
      // The opposite direction gives the negated vector, so the slashes at both ends are parallel.
      Point q = (1 / std::sqrt(2.0)) * Point{-(u.x + u.y), u.x - u.y};
      path({end - h * q, end + h * q}, "S");
      break;
    }
  }
  if (!std::all_of(points.begin(), points.end(), [](Point q) { return finite(q); })) return false;
  content += text;
  return true;
}

}  // namespace quarn_annot::appearance

namespace quarn_annot::appearance::symbols {

namespace {

namespace utf8 = quarn_platform::utf8;

constexpr std::size_t kRichTextChars = 16384;
constexpr std::size_t kTagBytes = 16;
constexpr std::size_t kCaptionChars = 256;
// Longest body between "&" and ";". The highest code point, written #x10FFFF, takes 8 characters,
// which leaves room for two leading zeros.
constexpr std::size_t kMaxReference = 10;

// Uses the Unicode property, so a no-break space counts but a zero-width space does not.
bool is_space(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool blank(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (!is_space(utf8::next_lossy(text, pos))) return false;
  }
  return true;
}

// Block tags stand for a break between words; every other tag vanishes.
bool breaks_words(std::string_view tag) {
  tag = tag.substr(0, kTagBytes);
  // Skipping the slashes makes closing tags count like opening ones: "/p" and "p" both give "p".
  std::size_t start = tag.find_first_not_of('/');
  if (start == std::string_view::npos) return false;
  tag.remove_prefix(start);
  std::size_t stop = 0;
  while (stop < tag.size()) {
    auto step = utf8::decode(tag, stop);
    if (is_space(step.cp)) break;
    stop += step.len;
  }
  std::string name = quarn_platform::ascii::lower(tag.substr(0, stop));
  return name == "div" || name == "br" || name == "li" || name == "p";
}

std::string without_markup(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t open = text.find('<', pos);
    // With no "<" left, the length is larger than the rest and substr() cuts it to the end of the
    // text.
    out.append(text.substr(pos, open - pos));
    if (open == std::string_view::npos) break;
    std::size_t close = text.find('>', open + 1);
    std::string_view tag = text.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
    if (breaks_words(tag)) out += ' ';
    // A tag that is never closed swallows the rest of the text.
    if (close == std::string_view::npos) break;
    pos = close + 1;
  }
  return out;
}

// Takes the body without "&" and ";". No result means that the caller keeps the characters as they
// stand.
std::optional<char32_t> reference(std::string_view body) {
  if (body == "lt") return U'<';
  if (body == "gt") return U'>';
  if (body == "quot") return U'"';
  if (body == "apos") return U'\'';
  if (body == "amp") return U'&';
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  body.remove_prefix(1);
  int base = 10;
  if (body[0] == 'x' || body[0] == 'X') {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  std::uint32_t value = 0;
  for (char c : body) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * base + static_cast<std::uint32_t>(digit);
    // Checked after each digit, so the value cannot overflow 32 bits however many digits follow.
    if (value > 0x10FFFF) return std::nullopt;
  }
  if (!utf8::is_scalar(value)) return std::nullopt;
  return static_cast<char32_t>(value);
}

// One pass, whose output is not scanned again: "&amp;lt;" becomes "&lt;" and not "<". An "&" that
// starts no known reference is kept, and scanning resumes right behind it.
std::string decode_references(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t amp = text.find('&', pos);
    out.append(text.substr(pos, amp - pos));
    if (amp == std::string_view::npos) break;
    std::size_t semi = text.find(';', amp + 1);
    if (semi != std::string_view::npos && semi - amp - 1 <= kMaxReference) {
      if (auto ch = reference(text.substr(amp + 1, semi - amp - 1))) {
        utf8::append(out, *ch);
        pos = semi + 1;
        continue;
      }
    }
    out += '&';
    pos = amp + 1;
  }
  return out;
}

std::string rich_plain_text(std::string_view rich) {
  std::size_t pos = 0;
  for (std::size_t count = 0; pos < rich.size() && count < kRichTextChars; ++count)
    utf8::next_lossy(rich, pos);
  // Tags go before references are decoded; the other way round, an escaped "&lt;p&gt;" would be
  // taken for a tag and vanish.
  return decode_references(without_markup(utf8::lossy(rich.substr(0, pos))));
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::optional<std::string> line_caption(const Dict& annotation) {
  const Object* cap = annotation.get("Cap");
  if (!cap || cap->as_bool() != std::optional<bool>(true)) return std::nullopt;
  // An annotation with this key gets no caption here, even when /Cap is true.
  if (annotation.contains(quarn_cos::private_keys::kMeasureValue)) return std::nullopt;
  std::string text;
  const Object* contents = annotation.get("Contents");
  if (const auto* s = contents ? contents->as_string() : nullptr) text = s->to_text();
  // The rich text is only consulted when the plain contents are empty or whitespace.
  if (blank(text)) {
    const Object* rc = annotation.get("RC");
    const auto* rich = rc ? rc->as_string() : nullptr;
    if (!rich) return std::nullopt;
    text = rich_plain_text(rich->to_text());
  }

  // One line: words joined by single spaces, no control characters.
  std::string out;
  // Counts characters, not bytes, and includes the joining spaces.
  std::size_t kept = 0;
  bool gap = false;
  std::size_t pos = 0;
  while (pos < text.size() && kept < kCaptionChars) {
    char32_t c = utf8::next_lossy(text, pos);
    if (is_space(c)) {
      // A space is only noted here and written once a later non-space character arrives, so
      // leading whitespace is dropped. Tabs and line breaks are whitespace too and must be tested
      // before is_control() would discard them, or words would run together.
      gap = !out.empty();
      continue;
    }
    if (gap) {
      out += ' ';
      gap = false;
      if (++kept == kCaptionChars) break;
    }
    if (is_control(c)) continue;
    utf8::append(out, c);
    ++kept;
  }
  if (out.empty()) return std::nullopt;
  return out;
}

}  // namespace quarn_annot::appearance::symbols
