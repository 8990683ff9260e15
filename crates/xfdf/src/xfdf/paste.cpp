// Pasting a comment copy text: recognition, bounds, and the import of its
// comments onto one page under fresh names.

#include "quarn_xfdf/paste.hpp"
#include "quarn_platform/ascii.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>

#include <fmt/format.h>

#include "quarn_cos/parser.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_xfdf/comments.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/xfdf.hpp"
#include "quarn_xfdf/previews.hpp"
#include "../import/shared.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/types.hpp"

namespace quarn_xfdf::xfdf {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// Flag names by bit, as the writer spells them.
constexpr std::array<std::string_view, 9> kFlags{"invisible", "hidden", "print",    "nozoom",      "norotate",
                                                 "noview",    "readonly", "locked", "togglenoview"};

// The longest private-key attribute read; a longer one is ignored whole.
constexpr std::size_t kMaxKeysText = 65536;

// An empty result means the element is no comment, and the readers below skip it.
std::optional<std::string_view> subtype_of(std::string_view element) {
  return import_detail::subtype_for_element(element);
}

// The whole value as one decimal number with an optional sign, untrimmed;
// the words for infinity and not-a-number read too, and each user decides
// what they become.
std::optional<double> number(const std::string* value) {
  // A missing attribute and an unreadable one both come back empty, so callers need one test.
  if (value == nullptr) return std::nullopt;
  std::string_view word = *value;
  const bool minus = word.starts_with('-');
  // The sign is cut off just for comparing the words; the numeric parser below gets the whole
  // value again.
  if (minus || word.starts_with('+')) word.remove_prefix(1);
  const std::string spelled = quarn_platform::ascii::lower(word);
  if (spelled == "inf" || spelled == "infinity")
    return minus ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  // A sign before "nan" is accepted and has no effect.
  if (spelled == "nan") return std::numeric_limits<double>::quiet_NaN();
  return quarn_platform::numbers::parse_double_saturating(*value, quarn_platform::numbers::Plus::Allowed);
}

Array reals(const std::vector<double>& numbers) {
  Array out;
  out.reserve(numbers.size());
  for (double v : numbers) out.push_back(Object::real(v));
  return out;
}

Object text_string(std::string_view utf8) {
  return Object(PdfString::text(utf8));
}

// The text of a child element: its first child node when that is text.
std::string child_text(const xml::Element& element) {
  if (element.children.empty()) return {};
  if (const auto* text = std::get_if<xml::Text>(&element.children.front())) return text->text;
  return {};
}

// Turns the comma list into the F bit word: "hidden,print" sets bits 1 and 2 and gives 6. A
// missing attribute counts as "print" and gives 4, while an empty one gives 0. Unknown words are
// ignored.
std::int64_t flags_of(const std::string* value) {
  const std::string_view text = value ? std::string_view(*value) : std::string_view("print");
  std::int64_t word = 0;
  std::size_t start = 0;
  // The comparison includes the end so that the piece after the last comma is read; end + 1 then
  // passes the size and stops the loop.
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = quarn_platform::ascii::lower(common::trim_space(text.substr(start, end - start)));
    for (std::size_t bit = 0; bit < kFlags.size(); ++bit)
      if (piece == kFlags[bit]) word |= std::int64_t{1} << bit;
    start = end + 1;
  }
  return word;
}

// Line breaks become a single carriage return, the form stored in Contents: "a\r\nb\nc" turns into
// "a\rb\rc". A lone carriage return stays as it is.
std::string contents_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += '\r';
      ++i;
    } else {
      out += text[i] == '\n' ? '\r' : text[i];
    }
  }
  return out;
}

// Has to run after the other entries are set, since the test for an existing key is what keeps a
// pasted key from replacing them.
void private_keys(const xml::Element& element, Dict& annotation) {
  // Only the program's own `keys` attribute: a `keys` of another vocabulary
  // or of none is no private key. What it brings in is limited to portable
  // TQ entries that do not replace anything the reader made.
  const std::string* keys = element.attribute_in(kQuarnNs, "keys");
  if (keys == nullptr || keys->size() > kMaxKeysText) return;
  quarn_cos::parser::Lexer lexer(std::string_view(*keys), 0);
  auto parsed = lexer.object_depth(0);
  // Text that does not parse, or parses to something other than a dictionary, adds nothing and
  // does not fail the comment.
  if (!parsed) return;
  const Dict* dict = parsed->as_dict();
  if (dict == nullptr) return;
  for (const auto& [key, value] : *dict) {
    const std::string_view k(key);
    // portable refuses references, because an object number from the source document would name an
    // unrelated object in this one.
    if (k.size() < 2 || !k.starts_with(quarn_cos::private_keys::kPrefix) || !portable(value, 0) ||
        annotation.contains(k))
      continue;
    annotation.set(std::string(k), value);
  }
}

// Every element of the value is a number: the shifted array, else nothing.
std::optional<Array> shifted(const Object& value, double dx, double dy) {
  const Array* array = value.as_array();
  if (array == nullptr) return std::nullopt;
  Array out;
  out.reserve(array->size());
  for (std::size_t i = 0; i < array->size(); ++i) {
    const Object& item = (*array)[i];
    if (item.kind() != Object::Kind::Integer && item.kind() != Object::Kind::Real) return std::nullopt;
    // The kind test above is what allows as_f64 to be dereferenced here.
    out.push_back(Object::real(*item.as_f64() + (i % 2 == 0 ? dx : dy)));
  }
  return out;
}

// The first `annots` child of a readable XFDF root, with the root kept
// alive by the caller.
const xml::Element* annots_of(const xml::Element& root) {
  if (root.name != "xfdf") return nullptr;
  return root.first_child("annots");
}

// The nesting depth is checked on the raw text first, so text nested too deeply never reaches the
// parser that builds the tree. The node limit then bounds the size of that tree.
std::expected<std::unique_ptr<xml::Element>, DataError> parse(std::string_view text) {
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  if (!root) return std::unexpected(DataError::unreadable(root.error()));
  return std::move(*root);
}

}  // namespace

// A quick test without parsing: "<xfdf" must begin and end within the first 400 characters, while
// "<annots" may stand anywhere. A match does not promise that the text is well formed.
bool is_xfdf_comments(std::string_view text) {
  // 400 characters, not bytes: count the bytes that start a UTF-8 sequence.
  std::size_t end = 0, characters = 0;
  while (end < text.size()) {
    // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte letter is
    // one character. The loop breaks at the start of character 401, which keeps all bytes of
    // character 400.
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (characters == 400) break;
      ++characters;
    }
    ++end;
  }
  return text.substr(0, end).find("<xfdf") != std::string_view::npos &&
         text.find("<annots") != std::string_view::npos;
}

// Gives the box around all top-level comments, as left, bottom, right, top. The rects 10,10,20,20
// and 50,5,30,15 give 10,5,50,20. The result is empty when the text is unreadable or no comment
// has a usable rect.
std::optional<std::array<double, 4>> comments_bounds(std::string_view text) {
  auto root = parse(text);
  if (!root) return std::nullopt;
  const xml::Element* annots = annots_of(**root);
  if (annots == nullptr) return std::nullopt;
  std::optional<std::array<double, 4>> bounds;
  for (const xml::Element* element : annots->elements()) {
    // Replies are left out, so a reply's own rect cannot widen the box.
    if (!subtype_of(element->name) || element->attribute("inreplyto")) continue;
    const std::string* rect = element->attribute("rect");
    const auto n = rect ? common::csv(*rect) : std::vector<double>();
    if (n.size() != 4) continue;
    // The corners may come in either order, so they are sorted before they are merged.
    const std::array<double, 4> r{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                                  std::max(n[1], n[3])};
    // The first rect seeds the box; starting from zeros would pull the origin into it.
    if (!bounds) {
      bounds = r;
      continue;
    }
    (*bounds)[0] = std::min((*bounds)[0], r[0]);
    (*bounds)[1] = std::min((*bounds)[1], r[1]);
    (*bounds)[2] = std::max((*bounds)[2], r[2]);
    (*bounds)[3] = std::max((*bounds)[3], r[3]);
  }
  return bounds;
}

// Builds the annotation dictionary for one comment element on the given page. A rect of exactly
// four numbers is required and its absence gives no annotation; other unusable attributes are
// mostly left out one by one. The inreplyto attribute is not read here, so the result carries no
// link to a parent.
std::optional<Dict> annot_from_xml(const xml::Element& element, std::string_view subtype, ObjRef page) {
  Dict out;
  out.set("Type", Object::name("Annot"));
  out.set("Subtype", Object::name(subtype));
  out.set("P", Object(page));
  const std::string* rect = element.attribute("rect");
  if (rect == nullptr) return std::nullopt;
  const auto corners = common::csv(*rect);
  if (corners.size() != 4) return std::nullopt;
  // The corners are stored in the order written; comments_bounds and ordered_rect sort them for
  // their own use.
  out.set("Rect", Object(reals(corners)));

  // A missing attribute leaves the key out, but an empty one still sets an empty string.
  auto text_attr = [&](std::string_view attr, std::string_view key) {
    if (const std::string* v = element.attribute(attr)) out.set(std::string(key), text_string(*v));
  };
  text_attr("name", "NM");
  text_attr("title", "T");
  text_attr("subject", "Subj");
  text_attr("date", "M");
  text_attr("creationdate", "CreationDate");
  text_attr("state", "State");
  text_attr("statemodel", "StateModel");
  // Any value other than "group", in whatever case, becomes R. Without the attribute there is no
  // RT entry.
  if (const std::string* v = element.attribute("replyType"))
    out.set("RT", Object::name(quarn_platform::ascii::lower(*v) == "group" ? "Group" : "R"));
  if (const std::string* v = element.attribute("icon")) out.set("Name", Object::name(*v));
  // F is set even without a flags attribute, because flags_of then supplies the print bit.
  out.set("F", Object(flags_of(element.attribute("flags"))));
  // A colour that cannot be read leaves its key out and the rest of the annotation intact.
  for (const auto& [attr, key] : {std::pair{"color", "C"}, std::pair{"interior-color", "IC"}}) {
    if (const std::string* v = element.attribute(attr))
      if (const auto rgb = common::parse_hex(*v)) out.set(key, Object(reals({(*rgb)[0], (*rgb)[1], (*rgb)[2]})));
  }
  // An infinite opacity clamps to 0 or 1; not-a-number stays out of the
  // file, as does an infinite width (no border is that wide), while
  // not-a-number and minus infinity fall to 0 like any width not above 0.
  if (const auto opacity = number(element.attribute("opacity")); opacity && !std::isnan(*opacity))
    out.set("CA", Object::real(std::clamp(*opacity, 0.0, 1.0)));
  if (const auto width = number(element.attribute("width")); width && !(std::isinf(*width) && *width > 0)) {
    Dict border;
    border.set("W", Object::real(*width > 0 ? *width : 0.0));
    border.set("S", Object::name("S"));
    out.set("BS", Object(std::move(border)));
  }
  if (const std::string* v = element.attribute("coords")) out.set("QuadPoints", Object(reals(common::csv(*v))));
  {
    const std::string *start = element.attribute("start"), *end = element.attribute("end");
    if (start && end) {
      const auto s = common::csv(*start), e = common::csv(*end);
      // A line needs both ends with two numbers each; otherwise L is left out altogether.
      if (s.size() == 2 && e.size() == 2) out.set("L", Object(reals({s[0], s[1], e[0], e[1]})));
    }
  }
  const std::string* head = element.attribute("head");
  const std::string* tail = element.attribute("tail");
  // LE is a pair with the start first, so an end that is not given has to be filled with None to
  // keep the other in its place.
  if (head || tail)
    out.set("LE", Object(Array{Object::name(head ? *head : "None"), Object::name(tail ? *tail : "None")}));
  const std::string* intent = element.attribute("intent");
  if (intent && !intent->empty()) out.set("IT", Object::name(*intent));
  if (const std::string* style = element.attribute("style"); style && *style == "cloudy") {
    Dict effect;
    effect.set("S", Object::name("C"));
    const auto intensity = number(element.attribute("intensity"));
    // Intensity is held between 0 and 2, so 5 becomes 2. A missing, unreadable or infinite value
    // becomes 1.
    effect.set("I", Object::real(intensity && std::isfinite(*intensity) ? std::clamp(*intensity, 0.0, 2.0) : 1.0));
    out.set("BE", Object(std::move(effect)));
  }
  // Handled after the line endings and the intent because a callout overrides both. Four numbers
  // make a line of two points and six add a knee; other counts leave the earlier entries
  // untouched.
  if (const std::string* callout = element.attribute("callout")) {
    const auto line = common::csv(*callout);
    if (line.size() == 4 || line.size() == 6) {
      out.set("CL", Object(reals(line)));
      // The fringe is read just for a usable callout, the same condition free_text_outlines
      // applies to its text box.
      if (const std::string* fringe = element.attribute("fringe")) {
        const auto rd = common::csv(*fringe);
        if (rd.size() == 4) out.set("RD", Object(reals(rd)));
      }
      // A callout without an intent attribute is marked FreeTextCallout.
      out.set("IT", Object::name(intent ? std::string_view(*intent) : std::string_view("FreeTextCallout")));
      // A callout has one ending, so LE becomes a single name here. Without a head, the pair that
      // a lone tail set above is removed.
      if (head)
        out.set("LE", Object::name(*head));
      else
        out.remove("LE");
    }
  }

  for (const xml::Element* child : element.elements()) {
    if (child->name == "inklist") {
      // A gesture's points are joined into one flat array: "10,10;20,20" becomes [10 10 20 20].
      // Each gesture stays a stroke of its own.
      Array strokes;
      for (const xml::Element* gesture : child->elements()) {
        if (gesture->name != "gesture") continue;
        std::vector<double> numbers;
        const std::string text = child_text(*gesture);
        std::size_t start = 0;
        // Same scan as in flags_of, with a semicolon between points.
        while (start <= text.size()) {
          std::size_t end = text.find(';', start);
          if (end == std::string::npos) end = text.size();
          const auto piece = common::csv(std::string_view(text).substr(start, end - start));
          numbers.insert(numbers.end(), piece.begin(), piece.end());
          start = end + 1;
        }
        strokes.push_back(Object(reals(numbers)));
      }
      out.set("InkList", Object(std::move(strokes)));
    } else if (child->name == "defaultappearance") {
      // The default appearance is operator text, not prose, so it skips the text conversion that
      // Contents goes through.
      out.set("DA", Object::string(child_text(*child)));
    } else if (child->name == "contents") {
      out.set("Contents", text_string(contents_text(child_text(*child))));
    } else if (child->name == "vertices") {
      auto numbers = common::csv(child_text(*child));
      // A last x without its y is dropped, so five numbers keep the first four.
      if (numbers.size() % 2 != 0) numbers.pop_back();
      if (numbers.size() >= 2) out.set("Vertices", Object(reals(numbers)));
    }
  }
  // Last, so that the entries made above win over a pasted key of the same name.
  private_keys(element, out);
  return out;
}

// Moves the entries that hold page positions. RD is not among them because it holds distances from
// the Rect edges, which stay the same when the annotation moves. An entry that is missing or
// contains something other than numbers is left as it was.
void translate(Dict& annotation, std::pair<double, double> offset) {
  const auto [dx, dy] = offset;
  for (std::string_view key : {"Rect", "QuadPoints", "Vertices", "L", "CL"}) {
    const Object* value = annotation.get(key);
    if (value == nullptr) continue;
    // shifted builds a new array before set replaces the old one, so value is not read after the
    // dictionary changes.
    if (auto moved = shifted(*value, dx, dy)) annotation.set(std::string(key), Object(std::move(*moved)));
  }
  // InkList is an array of arrays, so it needs its own loop over the strokes.
  const Object* ink = annotation.get("InkList");
  if (ink == nullptr || !ink->as_array()) return;
  Array strokes;
  for (const Object& stroke : *ink->as_array()) {
    auto moved = shifted(stroke, dx, dy);
    // A stroke that cannot be moved is kept unchanged, so the number and order of strokes hold.
    strokes.push_back(moved ? Object(std::move(*moved)) : stroke);
  }
  // Stored after the loop, which reads from the very array that this replaces.
  annotation.set("InkList", Object(std::move(strokes)));
}

// Imports the comments onto the given page through the shared importer. The count and the placed
// list are returned on success; on failure the caller gets the importer's error alone.
std::expected<PasteReport, DataError> import_comments(Document& document, std::string_view text, std::size_t page,
                                                      std::string_view seed,
                                                      std::optional<std::pair<double, double>> offset) {
  ImportOptions options{.page = page, .seed = std::string(seed), .offset = std::nullopt};
  // If either part of the offset is infinite or not a number, the whole offset is dropped and the
  // import goes on without one.
  if (offset && std::isfinite(offset->first) && std::isfinite(offset->second)) options.offset = offset;
  PasteReport out;
  auto report = import_detail::import_xfdf(document, text, options, &out.placed);
  if (!report) return std::unexpected(report.error());
  out.comments = report->comments;
  return out;
}

namespace {

// The comment elements of a readable XFDF text, with the tree that holds
// them.
struct Comments {
  std::unique_ptr<xml::Element> root;
  std::vector<const xml::Element*> elements;
};

// Replies are included, in document order. Unreadable text or a root without annots gives an empty
// list, so callers need no error path.
Comments comments_of(std::string_view text) {
  Comments out;
  auto root = parse(text);
  if (!root) return out;
  out.root = std::move(*root);
  const xml::Element* annots = annots_of(*out.root);
  if (annots == nullptr) return out;
  for (const xml::Element* element : annots->elements())
    if (subtype_of(element->name)) out.elements.push_back(element);
  return out;
}

// Sorts the corners: "100,200,50,20" becomes 50,20,100,200. A missing rect, or one without four
// numbers, gives nothing.
std::optional<std::array<double, 4>> ordered_rect(const xml::Element& element) {
  const std::string* rect = element.attribute("rect");
  if (rect == nullptr) return std::nullopt;
  const auto n = common::csv(*rect);
  if (n.size() != 4) return std::nullopt;
  return std::array<double, 4>{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                               std::max(n[1], n[3])};
}

// A missing attribute becomes an empty list, so the callers' size tests cover it too.
std::vector<double> numbers_of(const xml::Element& element, std::string_view attribute) {
  const std::string* value = element.attribute(attribute);
  return value ? common::csv(*value) : std::vector<double>();
}

// A number left without a partner is ignored: five numbers give two points.
std::vector<Point> points_of(const std::vector<double>& n) {
  std::vector<Point> out;
  for (std::size_t i = 0; i + 1 < n.size(); i += 2) out.emplace_back(n[i], n[i + 1]);
  return out;
}

// Expects sorted corners, as ordered_rect returns them: the lower left first, then the upper
// right.
outline::Frame frame(std::optional<Colour> colour, const std::array<double, 4>& r, bool oval) {
  return outline::Frame{colour, {r[0], r[1]}, {r[2], r[3]}, oval};
}

// A stamp whose icon is no fill mark, or that has no icon, shows as its plain frame. A dot becomes
// a filled-in position for one oval, and the other marks become one line per stroke.
void stamp_outlines(const xml::Element& element, std::optional<Colour> colour, const std::array<double, 4>& r,
                    std::vector<Outline>& out) {
  const std::string* icon = element.attribute("icon");
  const auto mark = icon ? quarn_annot::types::fill_mark_from_name(*icon) : std::nullopt;
  if (!mark) {
    out.emplace_back(frame(colour, r, false));
    return;
  }
  if (*mark == quarn_annot::types::FillMark::Dot) {
    const double cx = (r[0] + r[2]) / 2, cy = (r[1] + r[3]) / 2;
    // The radius is 0.3 of the shorter side, so the dot stays round in a wide box: in 0,0,20,10 it
    // reaches from 7,2 to 13,8.
    const double half = 0.3 * std::min(r[2] - r[0], r[3] - r[1]);
    out.emplace_back(outline::Frame{colour, {cx - half, cy - half}, {cx + half, cy + half}, true});
    return;
  }
  for (const auto& stroke : quarn_annot::types::strokes(*mark, r)) {
    outline::Line line{colour, {}};
    for (const auto& p : stroke) line.points.emplace_back(p[0], p[1]);
    out.emplace_back(std::move(line));
  }
}

// Adds up to three outlines in a fixed order: frame, callout line, text. The callout needs no
// rect, so it is still added when r is empty, while frame and text are not.
void free_text_outlines(const xml::Element& element, std::optional<Colour> colour,
                        const std::optional<std::array<double, 4>>& r, std::vector<Outline>& out) {
  if (r) out.emplace_back(frame(colour, *r, false));
  const auto callout = numbers_of(element, "callout");
  const bool has_callout = callout.size() == 4 || callout.size() == 6;
  if (has_callout) out.emplace_back(outline::Line{colour, points_of(callout)});
  if (!r) return;
  const xml::Element* contents = element.first_child("contents");
  if (contents == nullptr) return;
  const std::string raw = child_text(*contents);
  // Text of nothing but white space adds no text outline.
  if (common::trim_space(raw).empty()) return;
  outline::Text text;
  text.text.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    // Goes the opposite way to contents_text: a carriage return, alone or with a line feed,
    // becomes one line feed, so "a\r\nb\rc" gives three lines.
    if (raw[i] == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      text.text += '\n';
    } else {
      text.text += raw[i];
    }
  }
  // parse_da reads from an annotation dictionary, so a temporary one carries the DA. Without the
  // element it stays empty, and parse_da decides the look.
  Dict appearance;
  if (const xml::Element* da = element.first_child("defaultappearance"))
    appearance.set("DA", Object::string(child_text(*da)));
  const auto look = quarn_annot::appearance::parse_da(appearance);
  text.colour = look.colour;
  text.size = look.size;
  text.box = *r;
  // The fringe insets run left, bottom, right, top: a rect 0,0,100,50 with fringe 10,5,20,5 leaves
  // the text box 10,5,80,45.
  if (const auto fringe = numbers_of(element, "fringe"); has_callout && fringe.size() == 4)
    text.box = {(*r)[0] + fringe[0], (*r)[1] + fringe[1], (*r)[2] - fringe[2], (*r)[3] - fringe[3]};
  out.emplace_back(std::move(text));
}

}  // namespace

// Gives one node for each comment, replies included. The rect numbers are passed on as written,
// neither sorted nor checked for their count, and are empty without a rect.
std::vector<CommentNode> comment_nodes(std::string_view text) {
  const Comments comments = comments_of(text);
  std::vector<CommentNode> out;
  out.reserve(comments.elements.size());
  for (const xml::Element* element : comments.elements) {
    CommentNode node{element->name, std::nullopt, numbers_of(*element, "rect")};
    if (const std::string* parent = element->attribute("inreplyto")) node.reply_to = *parent;
    out.push_back(std::move(node));
  }
  return out;
}

// Describes how the top-level comments look, for drawing before anything is imported. The element
// name picks the shape, and a comment that lacks the data for its shape adds nothing, apart from
// text markup, which can fall back to its frame.
std::vector<Outline> comment_outlines(std::string_view text) {
  const Comments comments = comments_of(text);
  std::vector<Outline> out;
  for (const xml::Element* element : comments.elements) {
    // The attribute's presence alone marks a reply, even with an empty value, as in
    // comments_bounds.
    if (element->attribute("inreplyto")) continue;
    const std::string kind = quarn_platform::ascii::lower(element->name);
    std::optional<Colour> colour;
    if (const std::string* c = element->attribute("color")) colour = common::parse_hex(*c);
    const auto r = ordered_rect(*element);
    if (kind == "ink") {
      outline::Ink ink{colour, {}};
      if (const xml::Element* list = element->first_child("inklist"))
        for (const xml::Element* gesture : list->elements()) {
          if (gesture->name != "gesture" || gesture->children.empty() ||
              !std::holds_alternative<xml::Text>(gesture->children.front()))
            continue;
          // pairs keeps just the pieces with exactly two numbers, so a damaged point is skipped
          // and the rest of the stroke stays.
          auto points = pairs(child_text(*gesture));
          if (!points.empty()) ink.strokes.push_back(std::move(points));
        }
      if (!ink.strokes.empty()) out.emplace_back(std::move(ink));
    } else if (kind == "line") {
      const auto start = numbers_of(*element, "start"), end = numbers_of(*element, "end");
      if (start.size() == 2 && end.size() == 2)
        out.emplace_back(outline::Line{colour, {{start[0], start[1]}, {end[0], end[1]}}});
    } else if (kind == "polygon" || kind == "polyline") {
      const xml::Element* vertices = element->first_child("vertices");
      auto points = vertices ? pairs(child_text(*vertices)) : std::vector<Point>();
      // The final flag closes the path: true for a polygon, false for a polyline.
      if (points.size() >= 2) out.emplace_back(outline::Path{colour, std::move(points), kind == "polygon"});
    } else if (kind == "highlight" || kind == "underline" || kind == "squiggly" || kind == "strikeout" ||
               kind == "redact") {
      const auto coords = numbers_of(*element, "coords");
      outline::Quads quads{colour, {}};
      // Eight numbers make one quad, so twenty give two quads and the last four are ignored.
      for (std::size_t i = 0; i + 8 <= coords.size(); i += 8) {
        std::array<double, 8> quad{};
        std::copy_n(coords.begin() + static_cast<std::ptrdiff_t>(i), 8, quad.begin());
        quads.quads.push_back(quad);
      }
      // Markup without a full quad is shown as its rect, if it has one.
      if (!quads.quads.empty())
        out.emplace_back(std::move(quads));
      else if (r)
        out.emplace_back(frame(colour, *r, false));
    } else if (kind == "stamp") {
      if (r) stamp_outlines(*element, colour, *r, out);
    } else if (kind == "freetext") {
      // Called even without a rect, because the callout line can stand alone.
      free_text_outlines(*element, colour, r, out);
    } else if (r) {
      // The remaining kinds show as their rect, with an oval for a circle.
      out.emplace_back(frame(colour, *r, kind == "circle"));
    }
  }
  return out;
}

}  // namespace quarn_xfdf::xfdf
