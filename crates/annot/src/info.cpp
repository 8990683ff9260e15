/*
 * Reads what annotations say about themselves and changes a few of those facts. props describes
 * one annotation found by page and index, for editing; summaries lists the comments of the whole
 * document, joins replies to their targets and sorts the result; set_info writes author, subject,
 * icon and date. The readers share the helpers for text, colours and number lists, which turn
 * malformed values into defaults or nothing instead of failing. An index is a position in the
 * page's annotation list, entries that are no comments included.
 */
#include "quarn_annot/info.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <expected>
#include <unordered_map>

#include <unicode/uchar.h>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/fingerprint.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_model/colour.hpp"
#include "quarn_platform/utf8.hpp"
#include "read.hpp"

namespace quarn_annot::info {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

constexpr std::int64_t kNoRotate = 16;
constexpr std::int64_t kLocked = 128;
// Bounds the walk along references to references, so that a chain leading back to itself ends.
constexpr int kMaxRefSteps = 8;

// Strips characters that satisfy `pred` from both ends.
template <typename Pred>
std::string_view trim_chars(std::string_view s, Pred pred) {
  // Whole code points are taken from either end, so a white-space character of several bytes is
  // never cut in two.
  while (!s.empty()) {
    const auto first = quarn_platform::utf8::decode(s, 0);
    if (!pred(first.cp)) break;
    s.remove_prefix(first.len);
  }
  while (!s.empty()) {
    const auto last = quarn_platform::utf8::decode_before(s, s.size());
    if (!pred(last.cp)) break;
    s.remove_suffix(last.len);
  }
  return s;
}

bool is_space(char32_t c) { return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE); }

bool name_is(const Document& document, const Dict& d, std::string_view key, std::string_view want) {
  auto v = read::value(document, d, key);
  auto n = v->as_name();
  return n && *n == want;
}

// The flags as a whole number; a real counts only when it is whole.
std::int64_t whole_flags(const Document& document, const Dict& d) {
  return read::value(document, d, "F")->as_int().value_or(0);
}

// The numbers of a colour array; elements that are not numbers are passed
// over, and the count that remains decides what the colour is.
std::vector<double> colour_numbers(const Array& arr) {
  std::vector<double> n;
  n.reserve(arr.size());
  for (const Object& e : arr) {
    if (e.kind() == Object::Kind::Integer || e.kind() == Object::Kind::Real) n.push_back(*e.as_f64());
  }
  return n;
}

std::optional<Colour> fill_of(const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  const Array* arr = v ? v->as_array() : nullptr;
  if (!arr) return std::nullopt;
  // The count of numbers left in the array decides how to_rgb reads them; a count it does not
  // accept means no fill.
  const auto rgb = quarn_model::colour::to_rgb(colour_numbers(*arr));
  if (!rgb) return std::nullopt;
  Colour c = *rgb;
  for (double& x : c) {
    // Values that are not finite or are huge make the whole colour unreadable, whereas a modest
    // overshoot is clamped below, so 1.2 becomes 1.
    if (!std::isfinite(x) || std::fabs(x) >= 1e7) return std::nullopt;
  }
  for (double& x : c) x = std::clamp(x, 0.0, 1.0);
  return c;
}

std::optional<Colour> stroke_colour_of(const Dict& d) {
  const Object* v = d.get("C");
  const Array* arr = v ? v->as_array() : nullptr;
  if (!arr) return std::nullopt;
  const auto n = colour_numbers(*arr);
  // Only a colour of exactly three numbers counts here: one of any other length gives none, and
  // the values are passed on unclamped, unlike in fill_of.
  if (n.size() != 3) return std::nullopt;
  return Colour{n[0], n[1], n[2]};
}

// The width defaults to 1 when /BS, its /W or a numeric value is missing. /Border is not consulted
// for shapes.
std::optional<double> shape_width(const Dict& d) {
  const Object* bs = d.get("BS");
  const Dict* style = bs ? bs->as_dict() : nullptr;
  if (!style) return 1.0;
  const Object* w = style->get("W");
  if (!w || (w->kind() != Object::Kind::Integer && w->kind() != Object::Kind::Real)) return 1.0;
  return w->as_f64();
}

// The summaries' number lists: every element counts, a non-number as 0.
std::vector<float> float_list(const Document& document, const Dict& d, std::string_view key) {
  std::vector<float> out;
  auto v = read::value(document, d, key);
  const Array* arr = v->as_array();
  if (!arr) return out;
  out.reserve(arr->size());
  for (const Object& e : *arr) {
    // Every element keeps its position, so a bad one cannot shift the coordinates after it: [10
    // null 30] gives 10, 0, 30. Elements that are references are followed first.
    auto held = document.resolve(e);
    auto k = held->kind();
    bool number = k == Object::Kind::Integer || k == Object::Kind::Real;
    out.push_back(number ? static_cast<float>(*held->as_f64()) : 0.0f);
  }
  return out;
}

// A /DA operand as a single-precision number; a token that is not one
// counts as 0.
float parse_float(std::string_view token) {
  // from_chars does not accept a leading plus sign, so it is taken off here.
  if (!token.empty() && token.front() == '+') token.remove_prefix(1);
  float v = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + token.size(), v);
  // The token must be used up entirely: "0.5x" counts as 0, not as 0.5.
  if (ec != std::errc() || end != token.data() + token.size()) return 0;
  return v;
}

// The fill colour of the first "rg" in a text box's /DA; none without one,
// or with fewer than three operands before it.
std::optional<std::array<float, 3>> da_rg(const Dict& d) {
  const Object* da = d.get("DA");
  const auto* s = da ? da->as_string() : nullptr;
  if (!s) return std::nullopt;
  // The tokens are views into this string, so it has to live as long as they do.
  std::string text = read::lossy_utf8(s->bytes);
  std::vector<std::string_view> tokens;
  std::string_view rest = text;
  auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  std::size_t i = 0;
  while (i < rest.size()) {
    while (i < rest.size() && space(rest[i])) ++i;
    std::size_t start = i;
    while (i < rest.size() && !space(rest[i])) ++i;
    if (i > start) tokens.push_back(rest.substr(start, i - start));
  }
  for (std::size_t k = 0; k < tokens.size(); ++k) {
    if (tokens[k] != "rg") continue;
    // The first "rg" decides, even if a later one would have enough operands. In "0 0 1 rg /Helv
    // 12 Tf" it stands at position 3 and yields 0, 0, 1.
    if (k < 3) return std::nullopt;
    return std::array<float, 3>{parse_float(tokens[k - 3]), parse_float(tokens[k - 2]), parse_float(tokens[k - 1])};
  }
  return std::nullopt;
}

std::string unified_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') {
      out += '\n';
      // A CR LF pair counts as one break, so "a\r\nb\rc" becomes "a\nb\nc".
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A key for ordering floats by their total order (NaNs sort consistently).
std::int32_t total_order_key(float f) {
  auto bits = std::bit_cast<std::int32_t>(f);
  // For a negative float every bit but the sign is flipped, so that a larger magnitude sorts
  // lower: -1 (BF800000) becomes C07FFFFF and -2 (C0000000) becomes BFFFFFFF, the smaller integer.
  // Positive values keep their bits.
  return bits ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(bits >> 31) >> 1);
}

}  // namespace

// Strings are decoded as PDF text and names are accepted too; any other type gives nullopt. So
// does text with nothing but zeros and white space, which means a caller never receives an empty
// string.
std::optional<std::string> text_value(const Document& document, const Dict& annotation, std::string_view key) {
  if (!annotation.get(key)) return std::nullopt;
  auto v = read::value(document, annotation, key);
  std::string text;
  if (const auto* s = v->as_string()) {
    text = s->to_text();
  } else if (auto n = v->as_name()) {
    text = read::lossy_utf8(*n);
  } else {
    return std::nullopt;
  }
  // Zero characters at the ends are padding and go in every case, even for typewriter text; only
  // the white space inside them is up for the choice below.
  std::string_view view = trim_chars(text, [](char32_t c) { return c == 0; });
  std::string_view trimmed = trim_chars(view, is_space);
  if (trimmed.empty()) return std::nullopt;
  // Typewriter text is laid out exactly as typed, spaces included.
  bool typewriter = key == "Contents" && name_is(document, annotation, "Subtype", "FreeText") &&
                    name_is(document, annotation, "IT", "FreeTextTypeWriter");
  return std::string(typewriter ? view : trimmed);
}

// nullopt stands both for an annotation that has no line endings and for an /LE that can't be
// read. A missing /LE is neither: it means plain ends.
std::optional<std::vector<types::LineEnding>> line_endings_of(const Dict& annotation) {
  auto subtype = annotation.name("Subtype");
  if (!subtype) return std::nullopt;
  auto ending = [](const Object& o) -> std::optional<types::LineEnding> {
    auto n = o.as_name();
    if (!n) return std::nullopt;
    return types::parse_line_ending(*n);
  };
  if (*subtype == "Line" || *subtype == "PolyLine") {
    const Object* le = annotation.get("LE");
    if (!le) return std::vector{types::LineEnding::None, types::LineEnding::None};
    const Array* arr = le->as_array();
    // A line has two ends, so /LE must be an array of exactly two names, and one unknown name
    // makes the whole pair unreadable.
    if (!arr || arr->size() != 2) return std::nullopt;
    auto a = ending((*arr)[0]), b = ending((*arr)[1]);
    if (!a || !b) return std::nullopt;
    return std::vector{*a, *b};
  }
  // Only a text box with a callout line has an ending, and there /LE is a single name instead of
  // an array.
  if (*subtype == "FreeText" && annotation.contains("CL")) {
    const Object* le = annotation.get("LE");
    if (!le) return std::vector{types::LineEnding::None};
    auto e = ending(*le);
    if (!e) return std::nullopt;
    return std::vector{*e};
  }
  return std::nullopt;
}

// The list names what is no comment, so a subtype unknown to it counts as a comment.
bool is_comment_subtype(std::string_view subtype) {
  for (std::string_view other : {"3D", "Link", "Popup", "Movie", "Widget", "Screen", "TrapNet", "RichMedia",
                                 "Watermark", "PrinterMark"}) {
    if (subtype == other) return false;
  }
  return true;
}

// Everything is checked before anything is written, so a refused call leaves the annotation as it
// was. An argument that is not given keeps the entry it stands for, and an empty text is still
// written.
std::expected<void, AnnotError> set_info(Document& document, std::size_t page, std::size_t index,
                                         std::optional<std::string_view> author,
                                         std::optional<std::string_view> subject, std::optional<types::NoteIcon> icon,
                                         std::optional<std::string_view> date) {
  auto place = lookup::annot_ref(document, page, index);
  if (!place) return std::unexpected(place.error());
  ObjRef ref = place->second;
  if (modify::flags(document, ref) & kLocked) return std::unexpected(AnnotError("the comment is locked"));
  // This is also the state before the edit, which redraw_or_restore puts back if the new icon
  // can't be drawn.
  const Dict annotation = lookup::annot_dict(document, ref);  // held while its subtype is read
  if (icon && annotation.name("Subtype") != std::optional<std::string_view>("Text")) {
    return std::unexpected(AnnotError("only sticky notes have an icon"));
  }
  Object copy = *document.get(ref);
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return std::unexpected(AnnotError::cos(quarn_cos::CosError::not_dictionary(ref)));
  if (author) d->set("T", Object(quarn_cos::object::PdfString::text(*author)));
  if (subject) d->set("Subj", Object(quarn_cos::object::PdfString::text(*subject)));
  if (icon) d->set("Name", Object::name(types::name(*icon)));
  modify::touch(*d, date);
  auto written = document.set_existing(ref.num, ref.generation, std::move(copy));
  if (!written) return std::unexpected(AnnotError::cos(written.error()));
  // The note is drawn as its icon: a new icon needs a new appearance, and
  // when that can't be made the old dictionary goes back rather than leave
  // the old icon drawn under the new name.
  if (icon) return draw::redraw_or_restore(document, ref.num, ref.generation, annotation);
  return {};
}

// Gives the reference of the object itself, so that two references reaching the same annotation
// compare equal. If 5 0 holds a reference to 9 0 and that is a dictionary, the answer is 9 0.
ObjRef final_ref(const Document& document, ObjRef ref) {
  for (int step = 0; step < kMaxRefSteps; ++step) {
    auto next = document.get(ref)->as_ref();
    if (!next) break;
    ref = *next;
  }
  return ref;
}

std::optional<Props> props(const Document& document, std::size_t page, std::size_t index) {
  auto pages = lookup::page_refs(document);
  if (!pages || page >= pages->size()) return std::nullopt;
  auto entries = lookup::annots(document, (*pages)[page]);
  if (index >= entries.size()) return std::nullopt;
  const Object& entry = entries[index];
  // An entry written directly into the list is copied into an object of its own, so both cases are
  // held the same way. The dictionary used below lives inside it.
  ObjectPtr object = entry.as_ref() ? document.get(*entry.as_ref()) : std::make_shared<const Object>(entry);
  const Dict* dp = object->dict_or_stream_dict();
  if (!dp) return std::nullopt;
  const Dict& d = *dp;
  auto subtype_bytes = d.name("Subtype");
  if (!subtype_bytes) return std::nullopt;

  Props p;
  p.subtype = read::lossy_utf8(*subtype_bytes);
  const std::string& st = p.subtype;
  bool free_text = st == "FreeText";
  bool boxed = st == "Square" || st == "Circle" || st == "Polygon";

  // A text box keeps its text colour and size in /DA, and its /C is the fill, so its colours are
  // read differently from those of the other subtypes.
  if (free_text) {
    auto da = appearance::parse_da(d);
    p.color = da.colour;
    p.font_size = da.size;
    p.border_color = appearance::da_border(d);
    if (d.contains("BS") || d.contains("Border")) {
      p.width = appearance::border_width(d);
    } else {
      // With neither /BS nor /Border a text box counts as having no border, while a shape without
      // /BS gets a width of 1.
      p.width = 0.0;
    }
    if (!d.contains("CL")) p.border_shape = types::border_shape_of(d);
  } else {
    p.color = stroke_colour_of(d);
    if (st == "Ink" || st == "Line" || boxed || st == "PolyLine") p.width = shape_width(d);
  }
  p.author = text_value(document, d, "T").value_or("");
  p.subject = text_value(document, d, "Subj").value_or("");
  p.modified = text_value(document, d, "M");

  auto opacity = appearance::part_opacity(d);
  // The stroke opacity is reported for every subtype, the fill opacity only for those that can be
  // filled, and the text opacity only for text boxes.
  p.opacity = opacity.stroke;
  if (free_text) {
    p.fill_opacity = opacity.fill;
    p.text_opacity = opacity.text;
  } else if (boxed) {
    p.fill_opacity = opacity.fill;
  }

  if (st == "Text") {
    auto icon_name = d.get("Name") ? d.get("Name")->as_name() : std::nullopt;
    auto icon = icon_name ? types::note_icon_from_name(*icon_name) : std::nullopt;
    // A note with a missing or unknown icon name is reported as Note, so a sticky note has an icon
    // in any case.
    p.icon = icon.value_or(types::NoteIcon::Note);
  }

  p.restylable = appearance::drawable(d);
  p.locked = (whole_flags(document, d) & kLocked) != 0;
  p.fillable = free_text || boxed;
  p.fill = fill_of(d, free_text ? "C" : "IC");
  p.line_endings = line_endings_of(d);
  return p;
}

// Works in two passes: the first notes the place of every referenced annotation, the second builds
// the summaries. A reply may point to an annotation on a later page, so the places must be
// complete before the first /IRT is looked up.
std::vector<Summary> summaries(const Document& document) {
  std::vector<Summary> out;
  auto pages = lookup::page_refs(document);
  if (!pages) return out;

  std::vector<std::vector<Object>> lists;
  lists.reserve(pages->size());
  std::unordered_map<ObjRef, std::pair<std::size_t, std::size_t>> places;
  for (std::size_t p = 0; p < pages->size(); ++p) {
    lists.push_back(lookup::annots(document, (*pages)[p]));
    const auto& entries = lists.back();
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // try_emplace keeps the first place when an annotation is listed more than once.
      if (auto ref = entries[i].as_ref()) places.try_emplace(final_ref(document, *ref), p, i);
    }
  }

  auto object_of = [&](const Object& entry) -> ObjectPtr {
    if (auto ref = entry.as_ref()) return document.get(final_ref(document, *ref));
    return document.resolve(entry);
  };

  for (std::size_t p = 0; p < lists.size(); ++p) {
    const auto& entries = lists[p];
    for (std::size_t i = 0; i < entries.size(); ++i) {
      ObjectPtr object = object_of(entries[i]);
      const Dict* dp = object->dict_or_stream_dict();
      if (!dp) continue;
      const Dict& d = *dp;
      auto subtype_bytes = d.name("Subtype");
      if (!subtype_bytes) continue;
      Summary s;
      s.subtype = read::lossy_utf8(*subtype_bytes);
      if (!is_comment_subtype(s.subtype)) continue;
      s.page = p;
      s.index = i;
      // The reference is kept as listed, not followed to its end. An entry without one is
      // identified by a fingerprint of its content.
      if (auto ref = entries[i].as_ref())
        s.object = *ref;
      else
        s.fingerprint = quarn_cos::fingerprint::of(entries[i]);

      auto rect = float_list(document, d, "Rect");
      if (rect.size() == 4) {
        // Corners in any order are put as left, bottom, right, top. fmin and fmax prefer a number
        // over a NaN, so one bad coordinate of a pair is replaced by the other.
        s.rect = {std::fmin(rect[0], rect[2]), std::fmin(rect[1], rect[3]), std::fmax(rect[0], rect[2]),
                  std::fmax(rect[1], rect[3])};
      }
      // Every element of /C counts, one that is no number as 0.
      if (auto colour = float_list(document, d, "C"); colour.size() == 3)
        s.color = std::array<float, 3>{colour[0], colour[1], colour[2]};
      // A text box's colour is its text colour.
      if (s.subtype == "FreeText") {
        // Without a usable "rg" the colour read from /C stays.
        if (auto rg = da_rg(d)) s.color = rg;
      }
      auto quads = float_list(document, d, "QuadPoints");
      // Eight numbers make one quadrilateral and an incomplete rest is dropped, so 20 numbers give
      // two.
      for (std::size_t k = 0; k + 8 <= quads.size(); k += 8) {
        std::array<float, 8> q;
        std::copy(quads.begin() + k, quads.begin() + k + 8, q.begin());
        s.quads.push_back(q);
      }
      if (s.subtype == "Polygon" || s.subtype == "PolyLine") {
        auto v = float_list(document, d, "Vertices");
        for (std::size_t k = 0; k + 2 <= v.size(); k += 2) s.points.emplace_back(v[k], v[k + 1]);
      } else if (s.subtype == "Line") {
        auto l = float_list(document, d, "L");
        if (l.size() == 4) s.points = {{l[0], l[1]}, {l[2], l[3]}};
      }

      // The target is reported in two ways: by its /NM text, and by page and index when it is
      // listed on a page. A target that is on no page's list can still give its name.
      if (const Object* irt = d.get("IRT")) {
        ObjectPtr target = object_of(*irt);
        if (const Dict* td = target->dict_or_stream_dict()) s.reply_to_name = text_value(document, *td, "NM");
        if (auto ref = irt->as_ref()) {
          auto it = places.find(final_ref(document, *ref));
          if (it != places.end()) s.reply_to = it->second;
        }
      }

      s.author = text_value(document, d, "T");
      if (auto contents = text_value(document, d, "Contents")) s.contents = unified_line_breaks(*contents);
      s.modified = text_value(document, d, "M");
      s.name = text_value(document, d, "NM");
      s.is_group = d.name("RT") == std::optional<std::string_view>("Group");
      s.state = text_value(document, d, "State");
      const auto intent = read::value(document, d, "IT");  // held while its name is read
      if (auto it = intent->as_name()) s.intent = read::lossy_utf8(*it);

      auto flags = read::value(document, d, "F");
      s.locked = (flags->as_int().value_or(0) & kLocked) != 0;
      if (auto f = flags->as_f64()) {
        // The value is truncated and checked against the 32-bit range before the cast, because
        // converting a float that does not fit is undefined; a NaN fails the comparison too. So
        // 16.5 counts as 16 and sets the flag.
        double t = std::trunc(*f);
        if (t >= 0 && t <= 4294967295.0) s.no_rotate = (static_cast<std::int64_t>(t) & kNoRotate) != 0;
      }
      s.fill_sign = lookup::is_fill_sign(document, d);
      out.push_back(std::move(s));
    }
  }

  // Comments are listed by page and from the top down, as y grows upwards; those with equal top
  // edges keep their order in the page's list. The integer key keeps the order consistent when a
  // top edge is NaN, which std::stable_sort needs. Sorting does not touch the stored page and
  // index, so they still lead to the annotation.
  std::stable_sort(out.begin(), out.end(), [](const Summary& a, const Summary& b) {
    if (a.page != b.page) return a.page < b.page;
    return total_order_key(a.rect[3]) > total_order_key(b.rect[3]);
  });
  return out;
}

}  // namespace quarn_annot::info
