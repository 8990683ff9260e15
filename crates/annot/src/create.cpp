// Annotation creation.

#include "quarn_annot/create.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/rect.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::types {

// The remainder keeps the index inside the table whatever value the enum was cast from: 5 gives 5
// % 4 = 1, "Paperclip". The views point at literals, so callers may keep them.
std::string_view name(AttachIcon icon) {
  static constexpr std::array<std::string_view, 4> kNames = {"PushPin", "Paperclip", "Graph", "Tag"};
  return kNames[static_cast<std::size_t>(icon) % kNames.size()];
}

namespace {

// The table is indexed by position, so a stamp kind inserted in the middle of the enum shifts
// every colour after it. Kind 13 reads kOrange; 21 is past the table's end and gets kBlue.
Colour stamp_colour(std::size_t kind) {
  constexpr Colour kGreen{0.13, 0.55, 0.13}, kRed{0.8, 0.1, 0.1}, kBlue{0.1, 0.3, 0.7}, kOrange{0.85, 0.35, 0.05};
  // In StampKind's order; every kind from the last on is blue.
  constexpr std::array<Colour, 21> kByKind{kGreen,  kGreen, kRed,  kBlue,   kGreen, kBlue,  kBlue,
                                            kBlue,   kRed,   kRed,  kBlue,   kRed,   kGreen, kOrange,
                                            kRed,    kOrange, kOrange, kGreen, kRed, kGreen, kGreen};
  return kind < kByKind.size() ? kByKind[kind] : kBlue;
}

}  // namespace

// Only markup (1) and stamps (11) look at sub_kind; the other kinds ignore it. The kind numbers
// are bare integers, so this switch has to be kept in step with whatever numbering the callers
// use.
Style Style::default_for(std::size_t kind, std::size_t sub_kind) {
  constexpr Colour kRed{0.89, 0.13, 0.13}, kBlue{0, 0.47, 0.84}, kYellow{1, 0.94, 0}, kBlack{0, 0, 0};
  // Sets colour and width and leaves every other member at Style's own initial value. A case that
  // needs a fill or an opacity adds it to the returned copy.
  auto plain = [](Colour c, double width) {
    Style s;
    s.color = c;
    s.width = width;
    return s;
  };
  switch (kind) {
    case 0:  // sticky note
      return plain({1, 0.82, 0}, 1);
    case 1: {  // text markup: highlight, underline, strike-out, squiggly
      // In the order highlight, underline, strike-out, squiggly. The index is capped at 3, so a
      // sub_kind of 7 gets the squiggly green instead of reading past the array.
      constexpr Colour kMarkup[] = {kYellow, kBlue, kRed, {0.18, 0.62, 0.36}};
      return plain(kMarkup[std::min<std::size_t>(sub_kind, 3)], 1);
    }
    case 5: {  // freehand highlight
      Style s = plain(kYellow, 14);
      // The stroke is 14 wide, so it has to be translucent for the page text to show through it.
      s.opacity = 0.35;
      return s;
    }
    case 6:  // pencil
      return plain({0, 0.4, 0.87}, 2);
    case 7:   // text box
    case 8:   // typewriter
    case 12:  // picture signature
    case 13:  // picture stamp
      // Width 0 reaches the BS dictionary as W 0, which means no border line. Black is then the
      // colour of the text in a text box or typewriter comment.
      return plain(kBlack, 0);
    case 9:   // Fill & Sign mark
    case 10:  // drawn signature
      return plain(kBlack, 1.5);
    case 11:  // stamp
      return plain(stamp_colour(sub_kind), 2);
    case 14: {  // redaction mark
      Style s = plain(kRed, 1);
      // The same black that set_redaction_properties writes when a style has no fill, so a default
      // mark and one without a fill come out alike.
      s.fill = kBlack;
      return s;
    }
    case 17:  // callout
      return plain(kBlack, 1);
    case 18:  // inserted text
    case 19:  // file attachment
      return plain(kBlue, 1);
    default:  // rectangle, oval, line or arrow, polygon or cloud, polygonal line
      return plain(kRed, 2);
  }
}

}  // namespace quarn_annot::types

namespace quarn_annot::create {

namespace {

namespace private_keys = quarn_cos::private_keys;

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using quarn_cos::object::Stream;
using quarn_geom::Point;
using quarn_geom::Rect;
using types::Shape;
using types::Style;

// Exclusive bound on the magnitude of a colour component in usable_colour.
constexpr double kLimit = 10'000'000;
// Print.
constexpr std::int64_t kPrint = 4;
// Print, NoZoom and NoRotate: icons keep their size and stand upright.
constexpr std::int64_t kIconFlags = 28;

Object text(std::string_view utf8) {
  return Object(PdfString::text(utf8));
}
// A PDF date keeps its bytes as they are.
Object date_string(std::string_view date) {
  return Object::string(date);
}

// The span only borrows the list's storage, which lives until the end of the caller's full
// expression. That is long enough because num_array copies every number into the array before it
// returns.
Object reals(std::initializer_list<double> values) {
  return num_array(std::span<const double>(values.begin(), values.size()));
}

// A NaN component would write a number no reader accepts; it counts as 0.
double unit(double v) {
  // The NaN test has to come first, because std::clamp compares with < and would hand a NaN back
  // unchanged. Infinities clamp to 0 or 1.
  return std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
}

// Rejects components that are not finite or are absurdly large, not ones merely outside 0 to 1. A
// component of 1.5 passes here and becomes 1 when rgb writes it.
bool usable_colour(const types::Colour& c) {
  return std::all_of(c.begin(), c.end(), [](double v) { return std::isfinite(v) && std::fabs(v) < kLimit; });
}

// Flattens the points to x, y, x, y and so on, as InkList strokes and Vertices need them: three
// points give six numbers.
Object point_numbers(const std::vector<Point>& points) {
  Array out;
  out.reserve(points.size() * 2);
  for (const auto& p : points) {
    out.emplace_back(p.x);
    out.emplace_back(p.y);
  }
  return Object(std::move(out));
}

// Eight numbers per quad in one flat array, with no separator between quads. The corners keep the
// order the Quad holds them in; nothing is sorted here.
Object quad_numbers(std::span<const types::Quad> quads) {
  Array out;
  out.reserve(quads.size() * 8);
  for (const auto& q : quads) {
    for (double v : q) out.emplace_back(v);
  }
  return Object(std::move(out));
}

// One array of numbers per stroke with more than `fewest` points.
Object stroke_lists(const std::vector<types::Stroke>& strokes, std::size_t fewest) {
  Array out;
  for (const auto& s : strokes) {
    // The bound is exclusive: 0 drops just the empty strokes, so a single dot survives, while 2
    // keeps strokes of three points and more.
    if (s.size() > fewest) out.push_back(point_numbers(s));
  }
  return Object(std::move(out));
}

// The outline is stored as fractions of the rectangle, the form the
// appearance draws from, so that the drawing follows the rectangle when the
// comment is moved or resized.
Object outline_fractions(const std::vector<types::Stroke>& strokes, const Rect& rect) {
  // The rectangle must have a width and a height, since both are divisors below. With x0 = 100 and
  // x1 = 300, a point at x = 150 is stored as 0.25.
  const double w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
  std::vector<types::Stroke> fractions;
  for (const auto& s : strokes) {
    auto& f = fractions.emplace_back();
    for (const auto& p : s) f.push_back({(p.x - rect.x0) / w, (p.y - rect.y0) / h});
  }
  // An outline is a filled area, and two points or fewer enclose none, so such strokes are left
  // out.
  return stroke_lists(fractions, 2);
}

void colour(Dict& d, const Style& style) {
  d.set("C", rgb(style.color));
}

// Without a fill the IC key stays absent, which in PDF means a transparent interior. Writing black
// or white as a substitute would cover the page.
void fill(Dict& d, const Style& style) {
  if (style.fill) d.set("IC", rgb(*style.fill));
}

void border(Dict& d, double width) {
  Dict bs;
  // Written as a comparison so that a NaN width, which is not above 0, also becomes 0 like a
  // negative one.
  bs.set("W", Object::real(width > 0 ? width : 0));
  bs.set("S", Object::name("S"));
  d.set("BS", Object(std::move(bs)));
}

// Callers leave LE out when both ends are None, which is what PDF assumes for a missing LE anyway.
bool has_ending(types::LineEnding start, types::LineEnding end) {
  return start != types::LineEnding::None || end != types::LineEnding::None;
}

// In a FreeText annotation the keys change their roles: C is the background, so the style's fill
// goes there, and the style's main colour travels in the DA string instead. For this reason
// callers don't call colour() or fill() for these kinds.
void free_text_keys(Dict& d, const Style& style, double font_size) {
  // Zero, negative, NaN and infinite sizes fall back to 12; the rest are held to 1 to 400. So 0.5
  // becomes 1 and 1000 becomes 400, but infinity becomes 12, not 400.
  double size = std::isfinite(font_size) && font_size > 0 ? std::clamp(font_size, 1.0, 400.0) : 12;
  d.set("DA", text(modify::free_text_da(style.color, style.border_color, size)));
  d.set("Q", Object(0));
  if (style.fill) d.set("C", rgb(*style.fill));
  border(d, style.width);
  // Called last, when the text from base_dict and the DA, Q, C and BS keys are already in the
  // dictionary it is given.
  modify::rich_text(d);
}

// Where the callout line meets its box: the middle of the side facing the
// knee.
Point attach_point(const Rect& box, const Point& knee) {
  // Left and right win over above and below when the knee lies diagonally. For a box from (100,
  // 50) to (200, 90), a knee at (60, 300) attaches at (100, 70) and one at (150, 20) at (150, 50).
  // A knee inside the box gets the middle of the bottom side.
  double mid = (box.y0 + box.y1) / 2;
  if (knee.x < box.x0) return {box.x0, mid};
  if (knee.x > box.x1) return {box.x1, mid};
  double centre = (box.x0 + box.x1) / 2;
  return {centre, knee.y > box.y1 ? box.y1 : box.y0};
}

void callout_keys(Dict& d, const Shape::Callout& c, const Rect& rect, const Style& style) {
  const Point& a = c.corner_a;
  const Point& b = c.corner_b;
  // A NaN coordinate in the second corner stands for "not given" and takes the first corner's
  // value. This must happen before the min and max below, whose result with a NaN depends on the
  // argument order.
  double bx = std::isnan(b.x) ? a.x : b.x;
  double by = std::isnan(b.y) ? a.y : b.y;
  Rect box{std::min(a.x, bx), std::min(a.y, by), std::max(a.x, bx), std::max(a.y, by)};
  Point attach = attach_point(box, c.knee);
  d.set("IT", Object::name("FreeTextCallout"));
  // The line runs from the tip over the knee to the box, so the tip is the first point, where the
  // LE ending is drawn.
  d.set("CL", reals({c.tip.x, c.tip.y, c.knee.x, c.knee.y, attach.x, attach.y}));
  d.set("LE", Object::name(types::name(c.ending)));
  // How far the text box lies inside Rect on the left, lower, right and upper sides. The
  // differences are not negative as long as rect encloses the box: with rect from x = 50 to 200
  // and the box from 100 to 198, the left inset is 50 and the right one 2.
  d.set("RD", reals({box.x0 - rect.x0, box.y0 - rect.y0, rect.x1 - box.x1, rect.y1 - box.y1}));
  free_text_keys(d, style, c.font_size);
}

// The letters and digits of a picture's name, which become part of a PDF
// name.
std::string alphanumeric(std::string_view name) {
  // Works on bytes and knows ASCII alone, so every byte of a multi-byte UTF-8 character is
  // dropped. "Seal no. 2" becomes "Sealno2"; a name with no ASCII letters or digits becomes empty
  // and leaves the bare prefix as the Name.
  std::string out;
  for (char ch : name) {
    if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9')) out += ch;
  }
  return out;
}

bool signature_name(std::string_view name) {
  return name == "Initials" || name == "Signature";
}

void picture_keys(Dict& d, const Shape::Picture& p, int rotation) {
  std::string filtered = alphanumeric(p.name);
  d.set("Name", Object::name(std::string(private_keys::kCustomPrefix) + filtered));
  d.set(std::string(private_keys::kPicture), Object(p.image));
  d.set(std::string(private_keys::kPictureImage), Object(p.image_flag));
  d.set(std::string(private_keys::kPictureSize), reals({p.size.first, p.size.second}));
  // An upright page gets no key at all, so a missing key means rotation 0.
  if (p.image_flag && signature_name(filtered) && rotation != 0) {
    d.set(std::string(private_keys::kPictureRotate), Object(rotation));
  }
  if (p.image_flag && signature_name(p.name)) d.set(std::string(private_keys::kFillSign), Object(true));
}

// Anything but these three exact values, such as 0, -90 or 450, counts as upright, and the callers
// then write no rotation key.
bool quarter_turn(int rotation) {
  return rotation == 90 || rotation == 180 || rotation == 270;
}

// White space at both ends goes, as Unicode defines it.
std::string_view trimmed(std::string_view s) {
  namespace utf8 = quarn_platform::utf8;
  std::size_t begin = 0;
  while (begin < s.size()) {
    auto step = utf8::decode(s, begin);
    // A malformed sequence is not white space, so trimming stops at it and its bytes stay in the
    // result.
    if (!step.valid || !u_isUWhiteSpace(static_cast<UChar32>(step.cp))) break;
    begin += step.len;
  }
  std::size_t end = s.size();
  // Testing against begin rather than 0 lets a string of nothing but white space end as an empty
  // view. The result points into s and is valid only as long as its bytes are.
  while (end > begin) {
    auto step = utf8::decode_before(s, end);
    if (!step.valid || !u_isUWhiteSpace(static_cast<UChar32>(step.cp))) break;
    end -= step.len;
  }
  return s.substr(begin, end - begin);
}

// The attached file as an embedded-file stream inside a file specification
// dictionary; answers that dictionary's reference.
ObjRef embed_file(Document& document, std::string_view file_name, const std::vector<std::uint8_t>& data,
                  const types::Meta& meta) {
  Dict params;
  // The length before compression, while the stream itself is stored deflated.
  params.set("Size", Object(static_cast<std::int64_t>(data.size())));
  if (meta.date) params.set("ModDate", date_string(*meta.date));
  Dict stream_dict;
  stream_dict.set("Type", Object::name("EmbeddedFile"));
  stream_dict.set("Params", Object(std::move(params)));
  // The stream is added first because the file specification needs its reference. Each call adds
  // two objects to the document, so callers finish their checks on the name before calling.
  ObjRef file = document.add(Object(Stream::flate(std::move(stream_dict), data)));

  Dict files;
  files.set("F", Object(file));
  files.set("UF", Object(file));
  Dict filespec;
  filespec.set("Type", Object::name("Filespec"));
  filespec.set("F", text(file_name));
  filespec.set("UF", text(file_name));
  filespec.set("EF", Object(std::move(files)));
  return document.add(Object(std::move(filespec)));
}

// Both views refer to string literals, so a Kind stays valid after the shape it was made from is
// gone.
struct Kind {
  std::string_view subtype;
  std::string_view subject;
};

// Several shapes share one subtype: pencil, freehand highlight and drawn signature are all Ink,
// and four shapes are Stamp. The subject, written as Subj, tells many of them apart, though not a
// picture from an ordinary stamp.
Kind kind_of(const Shape& shape) {
  return std::visit(
      [](const auto& s) -> Kind {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Shape::Note>) {
          return {"Text", "Sticky Note"};
        } else if constexpr (std::is_same_v<S, Shape::Markup>) {
          switch (s.kind) {
            case 0:
              return {"Highlight", "Highlight"};
            case 1:
              return {"Underline", "Underline"};
            case 2:
              return {"StrikeOut", "Strikethrough"};
            default:
              return {"Squiggly", "Squiggly"};
          }
        } else if constexpr (std::is_same_v<S, Shape::Square>) {
          return {"Square", "Rectangle"};
        } else if constexpr (std::is_same_v<S, Shape::Circle>) {
          return {"Circle", "Oval"};
        } else if constexpr (std::is_same_v<S, Shape::Line>) {
          // Just a plain start with an open arrow at the end is called an arrow. A line with
          // arrows at both ends, or with another kind of head, has the subject "Line".
          bool arrow = s.start == types::LineEnding::None && s.end == types::LineEnding::OpenArrow;
          return {"Line", arrow ? "Arrow" : "Line"};
        } else if constexpr (std::is_same_v<S, Shape::FreehandHighlight>) {
          return {"Ink", "Freehand Highlight"};
        } else if constexpr (std::is_same_v<S, Shape::Pencil>) {
          return {"Ink", "Pencil"};
        } else if constexpr (std::is_same_v<S, Shape::TextBox>) {
          return {"FreeText", "Text Box"};
        } else if constexpr (std::is_same_v<S, Shape::Typewriter>) {
          return {"FreeText", "Typewriter"};
        } else if constexpr (std::is_same_v<S, Shape::FillMark>) {
          static constexpr std::array<std::string_view, 4> kSubjects = {"Checkmark", "Cross", "Dot", "Line"};
          return {"Stamp", kSubjects[static_cast<std::size_t>(s.mark) % kSubjects.size()]};
        } else if constexpr (std::is_same_v<S, Shape::InkSignature>) {
          return {"Ink", "Signature"};
        } else if constexpr (std::is_same_v<S, Shape::Stamp>) {
          // Rests on the numeric order of the stamp kinds: 12 to 16 are the signing marks, 17 to
          // 21 the dynamic ones. Reordering the enum changes these subjects without any compile
          // error.
          auto k = static_cast<int>(s.kind);
          return {"Stamp", k >= 12 && k <= 16 ? "Sign Here" : k >= 17 && k <= 21 ? "Dynamic stamp" : "Stamp"};
        } else if constexpr (std::is_same_v<S, Shape::TypedSignature>) {
          return {"Stamp", "Signature"};
        } else if constexpr (std::is_same_v<S, Shape::Picture>) {
          return {"Stamp", "Stamp"};
        } else if constexpr (std::is_same_v<S, Shape::Redact>) {
          return {"Redact", "Redact"};
        } else if constexpr (std::is_same_v<S, Shape::Polygon>) {
          return {"Polygon", s.cloud ? "Cloud" : "Polygon"};
        } else if constexpr (std::is_same_v<S, Shape::PolyLine>) {
          return {"PolyLine", "Polygonal Line"};
        } else if constexpr (std::is_same_v<S, Shape::Callout>) {
          return {"FreeText", "Callout"};
        } else if constexpr (std::is_same_v<S, Shape::Caret>) {
          return {"Caret", "Inserted Text"};
        } else {
          // A new shape alternative without its own branch lands here and stops the build instead
          // of passing for a file attachment.
          static_assert(std::is_same_v<S, Shape::FileAttachment>);
          return {"FileAttachment", "File Attachment"};
        }
      },
      shape.value);
}

// Walks the page tree from its start until it meets the page, so the cost grows with the page's
// position. A page that is not in the tree counts as upright.
int page_rotation(const Document& document, ObjRef page) {
  quarn_model::PageTree tree(document);
  while (auto p = tree.next()) {
    if (p->id == page) return p->rotation(document);
  }
  return 0;
}

// The keys of the comment's kind. Answers the pop-up rectangle for a note.
std::expected<std::optional<Rect>, AnnotError> shape_keys(Document& document, Dict& d,
                                                          const types::NewAnnotation& a,
                                                          const types::Meta& meta, const Rect& rect,
                                                          ObjRef page) {
  const Style& style = a.style;
  // A function rather than a value, so that the walk through the page tree happens just for the
  // kinds that ask for the rotation.
  auto rotation = [&] { return page_rotation(document, page); };
  std::optional<Rect> popup;
  // The visitor returns nothing, so a branch that fails leaves its error here, to be picked up
  // after the visit.
  std::optional<AnnotError> failure;
  std::visit(
      [&](const auto& s) {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Shape::Note>) {
          colour(d, style);
          d.set("Name", Object::name(types::name(s.icon)));
          d.set("F", Object(kIconFlags));
          d.set("Open", Object(false));
          // A box 200 wide and 120 high, 10 to the right of the icon with their tops level. An
          // icon whose upper right corner is (120, 700) gets the pop-up (130, 580, 330, 700).
          popup = Rect{rect.x1 + 10, rect.y1 - 120, rect.x1 + 210, rect.y1};
        } else if constexpr (std::is_same_v<S, Shape::Markup>) {
          colour(d, style);
          d.set("QuadPoints", quad_numbers(s.quads));
        } else if constexpr (std::is_same_v<S, Shape::Square> || std::is_same_v<S, Shape::Circle>) {
          colour(d, style);
          fill(d, style);
          border(d, style.width);
        } else if constexpr (std::is_same_v<S, Shape::Line>) {
          colour(d, style);
          d.set("L", reals({s.from.x, s.from.y, s.to.x, s.to.y}));
          if (has_ending(s.start, s.end)) d.set("LE", ending_pair(s.start, s.end));
          border(d, style.width);
        } else if constexpr (std::is_same_v<S, Shape::FreehandHighlight> ||
                             std::is_same_v<S, Shape::Pencil> || std::is_same_v<S, Shape::InkSignature>) {
          colour(d, style);
          d.set("InkList", stroke_lists(s.strokes, 0));
          if constexpr (std::is_same_v<S, Shape::FreehandHighlight>) {
            d.set("IT", Object::name("FreehandHighlight"));
          }
          border(d, style.width);
          if constexpr (std::is_same_v<S, Shape::InkSignature>) {
            d.set(std::string(private_keys::kFillSign), Object(true));
          }
        } else if constexpr (std::is_same_v<S, Shape::TextBox> || std::is_same_v<S, Shape::Typewriter>) {
          constexpr bool typewriter = std::is_same_v<S, Shape::Typewriter>;
          if constexpr (typewriter) d.set("IT", Object::name("FreeTextTypeWriter"));
          free_text_keys(d, style, s.font_size);
          if (int r = rotation(); quarter_turn(r)) d.set(std::string(private_keys::kTextRotate), Object(r));
          modify::shape_text_box(d, rect, a.border_shape, style.width);
          if constexpr (typewriter) d.set(std::string(private_keys::kFillSign), Object(true));
        } else if constexpr (std::is_same_v<S, Shape::FillMark>) {
          static constexpr std::array<std::string_view, 4> kNames = {
              private_keys::kCheck, private_keys::kCross, private_keys::kDot, private_keys::kLine};
          colour(d, style);
          d.set("Name", Object::name(kNames[static_cast<std::size_t>(s.mark) % kNames.size()]));
          border(d, style.width);
          if (int r = rotation(); quarter_turn(r)) d.set(std::string(private_keys::kStampRotate), Object(r));
          d.set(std::string(private_keys::kFillSign), Object(true));
        } else if constexpr (std::is_same_v<S, Shape::Stamp>) {
          colour(d, style);
          d.set("Name", Object::name(types::name(s.kind)));
          d.set(std::string(private_keys::kStamp), Object(true));
          if (s.by_line) d.set(std::string(private_keys::kByLine), text(*s.by_line));
          if (int r = rotation(); quarter_turn(r)) d.set(std::string(private_keys::kStampRotate), Object(r));
        } else if constexpr (std::is_same_v<S, Shape::TypedSignature>) {
          colour(d, style);
          d.set("Name", Object::name(private_keys::kTypedSignature));
          d.set(std::string(private_keys::kOutline), outline_fractions(s.outline, rect));
          d.set(std::string(private_keys::kFillSign), Object(true));
        } else if constexpr (std::is_same_v<S, Shape::Picture>) {
          picture_keys(d, s, rotation());
        } else if constexpr (std::is_same_v<S, Shape::Redact>) {
          set_redaction_properties(d, style, s.quads, s.overlay,
                                   {s.font_size, s.text_color, s.alignment, s.font, s.repeat});
        } else if constexpr (std::is_same_v<S, Shape::Polygon>) {
          colour(d, style);
          fill(d, style);
          d.set("Vertices", point_numbers(s.points));
          if (s.cloud) {
            // The intent names the shape a cloud; the border effect C with intensity 1 is what
            // asks for the scalloped edge.
            d.set("IT", Object::name("PolygonCloud"));
            Dict effect;
            effect.set("S", Object::name("C"));
            effect.set("I", Object(1));
            d.set("BE", Object(std::move(effect)));
          }
          border(d, style.width);
        } else if constexpr (std::is_same_v<S, Shape::PolyLine>) {
          colour(d, style);
          d.set("Vertices", point_numbers(s.points));
          if (has_ending(s.start, s.end)) d.set("LE", ending_pair(s.start, s.end));
          border(d, style.width);
        } else if constexpr (std::is_same_v<S, Shape::Callout>) {
          callout_keys(d, s, rect, style);
        } else if constexpr (std::is_same_v<S, Shape::Caret>) {
          colour(d, style);
          d.set("Sy", Object::name("None"));
        } else {
          static_assert(std::is_same_v<S, Shape::FileAttachment>);
          std::string_view file_name = trimmed(s.file_name);
          // Checked before embed_file runs, so a blank name is refused before any file object has
          // been added to the document. The trimmed name is also the one stored.
          if (file_name.empty()) {
            failure = AnnotError::invalid("the attached file needs a name");
            return;
          }
          colour(d, style);
          d.set("Name", Object::name(types::name(s.icon)));
          // Takes the place of the plain print flag that base_dict has set, so shape_keys has to
          // run after it.
          d.set("F", Object(kIconFlags));
          d.set("FS", Object(embed_file(document, file_name, s.data, meta)));
          // An attachment without a comment text shows its file name instead; base_dict had
          // written the empty text.
          if (a.contents.empty()) d.set("Contents", text(file_name));
        }
      },
      a.shape.value);
  if (failure) return std::unexpected(std::move(*failure));
  return popup;
}

// Opacity and width are tested for finiteness here because later steps rely on it: a NaN opacity
// would pass through the clamp in set_opacities, and an infinite width through border().
std::expected<void, AnnotError> check_style(const Style& style) {
  bool ok = usable_colour(style.color) && (!style.border_color || usable_colour(*style.border_color)) &&
            std::isfinite(style.opacity) && std::isfinite(style.width);
  if (!ok) return std::unexpected(AnnotError::invalid("invalid style"));
  return {};
}

std::expected<void, AnnotError> set_opacities(Dict& d, const Style& style) {
  if ((style.fill_opacity && !std::isfinite(*style.fill_opacity)) ||
      (style.text_opacity && !std::isfinite(*style.text_opacity))) {
    return std::unexpected(AnnotError::invalid("invalid opacity"));
  }
  double stroke = std::clamp(style.opacity, 0.0, 1.0);
  // Missing values cascade: the fill follows the stroke and the text follows the fill. With
  // opacity 0.5, fill opacity 0.2 and no text opacity, the three are 0.5, 0.2 and 0.2.
  double fill = style.fill_opacity ? std::clamp(*style.fill_opacity, 0.0, 1.0) : stroke;
  double text = style.text_opacity ? std::clamp(*style.text_opacity, 0.0, 1.0) : fill;
  modify::set_part_keys(d, stroke, fill, text);
  return {};
}

}  // namespace

Object rgb(const types::Colour& c) {
  return reals({unit(c[0]), unit(c[1]), unit(c[2])});
}

Object num_array(std::span<const double> numbers) {
  Array out;
  out.reserve(numbers.size());
  for (double v : numbers) out.emplace_back(v);
  return Object(std::move(out));
}

Object ending_pair(types::LineEnding start, types::LineEnding end) {
  return Object(Array{Object::name(types::name(start)), Object::name(types::name(end))});
}

// Contents is written even when it is empty, whereas T, NM and the dates appear only when there is
// something to write. A new comment gets the same date as its creation and its last change.
Dict base_dict(std::string_view subtype, const Rect& rect, ObjRef page, std::string_view contents,
               std::string_view author, const types::Meta& meta) {
  Dict d;
  d.set("Type", Object::name("Annot"));
  d.set("Subtype", Object::name(subtype));
  d.set("Rect", reals({rect.x0, rect.y0, rect.x1, rect.y1}));
  d.set("Contents", text(contents));
  if (!author.empty()) d.set("T", text(author));
  if (meta.date) {
    d.set("M", date_string(*meta.date));
    d.set("CreationDate", date_string(*meta.date));
  }
  if (!meta.name.empty()) d.set("NM", text(meta.name));
  d.set("P", Object(page));
  // A default that the kind's own keys may replace, as they do for notes and file attachments.
  d.set("F", Object(kPrint));
  return d;
}

void set_redaction_properties(Dict& d, const Style& style, std::span<const types::Quad> quads,
                              std::string_view overlay, const OverlaySettings& settings) {
  d.set("C", rgb(style.color));
  d.set("IC", style.fill ? rgb(*style.fill) : reals({0, 0, 0}));
  d.set("QuadPoints", quad_numbers(quads));
  // Without overlay text none of the text keys below are written. Keys that d already holds are
  // left as they were.
  if (overlay.empty()) return;
  static constexpr std::array<std::string_view, 3> kFonts = {"Helv", "TiRo", "Cour"};
  // An index past the table falls back to Helvetica.
  std::string_view font = settings.font < kFonts.size() ? kFonts[settings.font] : kFonts[0];
  // NaN is not above 0, so it too gives the size 0 (fit the mark).
  double size = settings.font_size > 0 ? std::min(settings.font_size, 400.0) : 0;
  const auto& c = settings.text_color;
  d.set("OverlayText", text(overlay));
  d.set("DA", text(modify::n(unit(c[0])) + " " + modify::n(unit(c[1])) + " " + modify::n(unit(c[2])) +
                   " rg /" + std::string(font) + " " + modify::n(size) + " Tf"));
  // PDF knows 0 for left, 1 for centred and 2 for right, so every value above 1 is written as 2.
  d.set("Q", Object(settings.alignment <= 1 ? static_cast<std::int64_t>(settings.alignment) : 2));
  if (settings.repeat) d.set("Repeat", Object(true));
}

// No rectangle means no pop-up and counts as success. The new reference is merely appended to
// annots; the caller has to write that array to the page. The parent is given by number alone and
// looked up with generation 0.
std::expected<void, AnnotError> add_popup(Document& document, std::uint32_t parent, std::optional<Rect> rect,
                                          std::vector<Object>& annots) {
  if (!rect) return {};
  const ObjRef parent_ref{parent, 0};
  Dict popup;
  popup.set("Type", Object::name("Annot"));
  popup.set("Subtype", Object::name("Popup"));
  popup.set("Rect", reals({rect->x0, rect->y0, rect->x1, rect->y1}));
  popup.set("Parent", Object(parent_ref));
  popup.set("Open", Object(false));
  popup.set("F", Object(kIconFlags));
  ObjRef popup_ref = document.add(Object(std::move(popup)));

  // A copy is changed and written back. The two annotations have to point at each other, and the
  // pop-up must be added first to have a reference for the owner's Popup key.
  Object owner = *document.get(parent_ref);
  Dict* owner_dict = owner.dict_or_stream_dict_mut();
  if (!owner_dict) return std::unexpected(AnnotError::cos(CosError::not_dictionary(parent_ref)));
  owner_dict->set("Popup", Object(popup_ref));
  if (auto written = document.set_existing(parent, 0, std::move(owner)); !written) {
    return std::unexpected(AnnotError::cos(written.error()));
  }
  annots.emplace_back(popup_ref);
  return {};
}

// The page, style, rectangle and opacities are checked before anything is added to the document.
// The comment becomes an object next, then gets its appearance, and is entered in the page's
// annotation array last, so an error on the way leaves it off the page.
std::expected<std::size_t, AnnotError> add_annotation(Document& document, const types::NewAnnotation& a,
                                                      const types::Meta& meta) {
  auto pages = lookup::page_refs(document);
  if (!pages) return std::unexpected(pages.error());
  if (a.page >= pages->size()) return std::unexpected(AnnotError::no_page(a.page));
  const ObjRef page = (*pages)[a.page];

  if (auto ok = check_style(a.style); !ok) return std::unexpected(ok.error());
  auto rect = rect_for(a.shape, a.style.width);
  if (!rect) return std::unexpected(rect.error());

  Kind kind = kind_of(a.shape);
  Dict d = base_dict(kind.subtype, *rect, page, a.contents, a.author, meta);
  d.set("Subj", text(kind.subject));
  if (auto ok = set_opacities(d, a.style); !ok) return std::unexpected(ok.error());
  auto popup = shape_keys(document, d, a, meta, *rect, page);
  if (!popup) return std::unexpected(popup.error());

  // Tested on the finished dictionary, since the overlay text and its DA are there by now, but
  // before the annotation is added: a refused redaction mark leaves the document as it was.
  if (kind.subtype == "Redact") {
    if (auto undrawable = appearance::undrawable_text(d)) {
      return std::unexpected(
          AnnotError::invalid(quarn_fonts::undrawable_message(undrawable->character, undrawable->place)));
    }
  }

  // The appearance is drawn for an object in the document, addressed by number and generation, so
  // the dictionary has to be added before drawing.
  ObjRef ref = document.add(Object(d));
  if (auto drawn = draw::draw_appearance(document, ref.num, ref.generation); !drawn) {
    return std::unexpected(drawn.error());
  }

  auto annots = lookup::annots(document, page);
  // Taken before the append, so it is the new comment's own index. On a page with three
  // annotations a note gets index 3 and its pop-up 4, and 3 is returned.
  const std::size_t position = annots.size();
  annots.emplace_back(ref);
  if (auto added = add_popup(document, ref.num, *popup, annots); !added)
    return std::unexpected(added.error());
  // One write covers the comment and its pop-up, which add_popup has appended to the same array.
  if (auto written = lookup::set_annots(document, page, std::move(annots)); !written) {
    return std::unexpected(written.error());
  }
  return position;
}

// Turns the picture by changing the Matrix of its appearance stream; the Rect and the picture data
// stay as they are. A rotation other than 90, 180 or 270 succeeds without looking up the
// annotation, so a bad index goes unreported then.
std::expected<void, AnnotError> orient_image_stamp(Document& document, std::size_t page, std::size_t index,
                                                   int rotation) {
  std::array<double, 6> matrix{};
  switch (rotation) {
    case 90:
      // Maps (x, y) to (-y, x), a quarter turn anticlockwise; 270 maps it to (y, -x). No offsets
      // are needed, because a PDF viewer fits the transformed bounding box into Rect.
      matrix = {0, 1, -1, 0, 0, 0};
      break;
    case 180:
      matrix = {-1, 0, 0, -1, 0, 0};
      break;
    case 270:
      matrix = {0, -1, 1, 0, 0, 0};
      break;
    default:
      return {};
  }
  auto refs = lookup::annot_ref(document, page, index);
  if (!refs) return std::unexpected(refs.error());
  Dict d = lookup::annot_dict(document, refs->second);
  if (d.name("Subtype") != std::optional<std::string_view>("Stamp") || !d.contains(private_keys::kPicture)) {
    return std::unexpected(AnnotError::invalid("only a picture stamp can be oriented"));
  }
  // AP may be a reference itself, so it is resolved first. N has to be a reference, because the
  // stream is written back under its own object number.
  std::optional<ObjRef> normal;
  if (const Object* ap = d.get("AP")) {
    auto held = document.resolve(*ap);
    if (const Dict* apd = held->dict_or_stream_dict()) normal = apd->reference("N");
  }
  if (!normal) return std::unexpected(AnnotError::invalid("the stamp has no normal appearance"));
  Object stream = *document.get(*normal);
  Stream* s = stream.as_stream_mut();
  // N may also lead to a dictionary of appearance states, which has no Matrix of its own and is
  // refused here.
  if (!s) return std::unexpected(AnnotError::invalid("the stamp's normal appearance is not a stream"));
  s->dict.set("Matrix", num_array(matrix));
  if (auto written = document.set_existing(normal->num, normal->generation, std::move(stream)); !written) {
    return std::unexpected(AnnotError::cos(written.error()));
  }
  return {};
}

}  // namespace quarn_annot::create
