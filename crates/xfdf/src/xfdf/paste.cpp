// Pasting a comment copy text: recognition, bounds, and the import of its
// comments onto one page under fresh names.

#include "quarn_xfdf/paste.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>

#include <fmt/format.h>

#include "quarn_cos/parser.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace quarn_xfdf::xfdf {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// The element names of the comment vocabulary and their PDF subtypes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kSubtypes{{
    {"text", "Text"},         {"freetext", "FreeText"},   {"line", "Line"},
    {"square", "Square"},     {"circle", "Circle"},       {"polygon", "Polygon"},
    {"polyline", "PolyLine"}, {"highlight", "Highlight"}, {"underline", "Underline"},
    {"squiggly", "Squiggly"}, {"strikeout", "StrikeOut"}, {"stamp", "Stamp"},
    {"caret", "Caret"},       {"ink", "Ink"},             {"fileattachment", "FileAttachment"},
    {"sound", "Sound"},       {"redact", "Redact"},
}};

// Flag names by bit, as the writer spells them.
constexpr std::array<std::string_view, 9> kFlags{"invisible", "hidden", "print",    "nozoom",      "norotate",
                                                 "noview",    "readonly", "locked", "togglenoview"};

// The longest private-key attribute read; a longer one is ignored whole.
constexpr std::size_t kMaxKeysText = 65536;

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::string_view> subtype_of(std::string_view element) {
  const std::string name = lower(element);
  for (const auto& [tag, subtype] : kSubtypes)
    if (tag == name) return subtype;
  return std::nullopt;
}

// The whole value as one decimal number, untrimmed; a value too large is
// infinite, and callers keep non-finite numbers out of the document.
std::optional<double> number(const std::string* value) {
  if (value == nullptr) return std::nullopt;
  return quarn_platform::numbers::parse_double_saturating(*value);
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

std::int64_t flags_of(const std::string* value) {
  const std::string_view text = value ? std::string_view(*value) : std::string_view("print");
  std::int64_t word = 0;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(',', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string piece = lower(common::trim_space(text.substr(start, end - start)));
    for (std::size_t bit = 0; bit < kFlags.size(); ++bit)
      if (piece == kFlags[bit]) word |= std::int64_t{1} << bit;
    start = end + 1;
  }
  return word;
}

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

void private_keys(const xml::Element& element, Dict& annotation) {
  // The tree keeps attributes by local name only, so any `keys` attribute is
  // read; what it can bring in is limited to portable TQ entries that do not
  // replace anything the reader made.
  const std::string* keys = element.attribute("keys");
  if (keys == nullptr || keys->size() > kMaxKeysText) return;
  quarn_cos::parser::Lexer lexer(std::string_view(*keys), 0);
  auto parsed = lexer.object_depth(0);
  if (!parsed) return;
  const Dict* dict = parsed->as_dict();
  if (dict == nullptr) return;
  for (const auto& [key, value] : *dict) {
    const std::string_view k(key);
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
    out.push_back(Object::real(*item.as_f64() + (i % 2 == 0 ? dx : dy)));
  }
  return out;
}

// Four corners on one straight line (or fewer distinct points) cover nothing.
bool degenerate(const double* q) {
  const double x1 = q[0], y1 = q[1], x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5], x4 = q[6], y4 = q[7];
  return (x2 - x1) * (y3 - y1) == (y2 - y1) * (x3 - x1) && (y4 - y2) * (x3 - x2) == (x4 - x2) * (y3 - y2) &&
         (x2 - x1) * (y4 - y1) == (y2 - y1) * (x4 - x1) && (x3 - x1) * (y4 - y1) == (y3 - y1) * (x4 - x1);
}

bool quads_usable(const Dict& annotation) {
  const Object* value = annotation.get("QuadPoints");
  const Array* array = value ? value->as_array() : nullptr;
  if (array == nullptr || array->size() < 8 || array->size() % 8 != 0) return false;
  std::vector<double> numbers;
  for (const Object& item : *array) {
    if (item.kind() != Object::Kind::Integer && item.kind() != Object::Kind::Real) return false;
    const double v = *item.as_f64();
    if (!std::isfinite(v)) return false;
    numbers.push_back(v);
  }
  for (std::size_t i = 0; i < numbers.size(); i += 8)
    if (degenerate(&numbers[i])) return false;
  return true;
}

// A pasted redaction mark must stay visible and cover what its rectangle
// says, whatever the copied text claims.
void repair_redaction(Dict& annotation) {
  if (annotation.name("Subtype") != std::optional<std::string_view>("Redact")) return;
  if (const Object* f = annotation.get("F")) {
    std::optional<std::int64_t> word;
    if (f->kind() == Object::Kind::Integer) word = *f->as_int();
    if (f->kind() == Object::Kind::Real) {
      const double d = *f->as_f64();
      if (std::isfinite(d) && d == std::trunc(d)) word = static_cast<std::int64_t>(std::clamp(d, -9.2e18, 9.2e18));
    }
    if (word && (*word & (1 | 2 | 32))) annotation.set("F", Object(*word & ~std::int64_t{1 | 2 | 32}));
  }
  annotation.remove("CA");
  annotation.remove("ca");
  if (quads_usable(annotation)) return;
  const Object* rect = annotation.get("Rect");
  const Array* r = rect ? rect->as_array() : nullptr;
  std::vector<double> n;
  if (r != nullptr && r->size() == 4)
    for (const Object& item : *r)
      if (item.kind() == Object::Kind::Integer || item.kind() == Object::Kind::Real)
        if (std::isfinite(*item.as_f64())) n.push_back(*item.as_f64());
  if (n.size() != 4) {
    annotation.remove("QuadPoints");
    return;
  }
  const double l = std::min(n[0], n[2]), rr = std::max(n[0], n[2]), b = std::min(n[1], n[3]),
               t = std::max(n[1], n[3]);
  annotation.set("QuadPoints", Object(reals({l, t, rr, t, l, b, rr, b})));
}

// The page's annotation references with `added` appended, as a direct array.
std::expected<void, CosError> list_on_page(Document& document, ObjRef page, ObjRef added, bool only_direct) {
  Array list;
  bool listed = true;
  {
    const auto object = document.get(page);  // held while its Annots is read
    const Dict* dict = object->dict_or_stream_dict();
    if (dict == nullptr) return std::unexpected(CosError::not_dictionary(page));
    if (const Object* annots = dict->get("Annots")) {
      if (only_direct && !annots->as_array()) listed = false;
      const auto resolved = document.resolve(*annots);
      if (const Array* array = resolved->as_array()) list = *array;
    } else if (only_direct) {
      listed = false;
    }
  }
  if (!listed) return {};
  list.push_back(Object(added));
  return document.update_dict(page.num, page.generation,
                              [&](Dict& dict) { dict.set("Annots", Object(std::move(list))); });
}

// Stores the annotation as a new object and lists it last on its page.
std::expected<ObjRef, CosError> place(Document& document, ObjRef page, Dict annotation) {
  repair_redaction(annotation);
  const ObjRef ref = document.add(Object(std::move(annotation)));
  if (auto listed = list_on_page(document, page, ref, false); !listed) return std::unexpected(listed.error());
  return ref;
}

std::expected<void, CosError> add_popup(Document& document, ObjRef page, ObjRef parent,
                                        const std::vector<double>& rect, bool open) {
  Dict popup;
  popup.set("Type", Object::name("Annot"));
  popup.set("Subtype", Object::name("Popup"));
  popup.set("Rect", Object(reals(rect)));
  popup.set("Parent", Object(parent));
  popup.set("Open", Object(open));
  const ObjRef ref = document.add(Object(std::move(popup)));
  if (auto linked = document.update_dict(parent.num, parent.generation,
                                         [&](Dict& dict) { dict.set("Popup", Object(ref)); });
      !linked)
    return linked;
  return list_on_page(document, page, ref, true);
}

// The first `annots` child of a readable XFDF root, with the root kept
// alive by the caller.
const xml::Element* annots_of(const xml::Element& root) {
  if (root.name != "xfdf") return nullptr;
  return root.first_child("annots");
}

std::expected<std::unique_ptr<xml::Element>, DataError> parse(std::string_view text) {
  if (auto depth = common::check_form_xml_depth(text); !depth) return std::unexpected(depth.error());
  auto root = xml::parse(text, common::kMaxXmlNodes);
  if (!root) return std::unexpected(DataError::unreadable(root.error()));
  return std::move(*root);
}

}  // namespace

bool is_xfdf_comments(std::string_view text) {
  // 400 characters, not bytes: count the bytes that start a UTF-8 sequence.
  std::size_t end = 0, characters = 0;
  while (end < text.size()) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) != 0x80) {
      if (characters == 400) break;
      ++characters;
    }
    ++end;
  }
  return text.substr(0, end).find("<xfdf") != std::string_view::npos &&
         text.find("<annots") != std::string_view::npos;
}

std::optional<std::array<double, 4>> comments_bounds(std::string_view text) {
  auto root = parse(text);
  if (!root) return std::nullopt;
  const xml::Element* annots = annots_of(**root);
  if (annots == nullptr) return std::nullopt;
  std::optional<std::array<double, 4>> bounds;
  for (const xml::Element* element : annots->elements()) {
    if (!subtype_of(element->name) || element->attribute("inreplyto")) continue;
    const std::string* rect = element->attribute("rect");
    const auto n = rect ? common::csv(*rect) : std::vector<double>();
    if (n.size() != 4) continue;
    const std::array<double, 4> r{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]),
                                  std::max(n[1], n[3])};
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

std::optional<Dict> annot_from_xml(const xml::Element& element, std::string_view subtype, ObjRef page) {
  Dict out;
  out.set("Type", Object::name("Annot"));
  out.set("Subtype", Object::name(subtype));
  out.set("P", Object(page));
  const std::string* rect = element.attribute("rect");
  if (rect == nullptr) return std::nullopt;
  const auto corners = common::csv(*rect);
  if (corners.size() != 4) return std::nullopt;
  out.set("Rect", Object(reals(corners)));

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
  if (const std::string* v = element.attribute("replyType"))
    out.set("RT", Object::name(lower(*v) == "group" ? "Group" : "R"));
  if (const std::string* v = element.attribute("icon")) out.set("Name", Object::name(*v));
  out.set("F", Object(flags_of(element.attribute("flags"))));
  for (const auto& [attr, key] : {std::pair{"color", "C"}, std::pair{"interior-color", "IC"}}) {
    if (const std::string* v = element.attribute(attr))
      if (const auto rgb = common::parse_hex(*v)) out.set(key, Object(reals({(*rgb)[0], (*rgb)[1], (*rgb)[2]})));
  }
  if (const auto opacity = number(element.attribute("opacity")))
    out.set("CA", Object::real(std::clamp(*opacity, 0.0, 1.0)));
  if (const auto width = number(element.attribute("width")); width && std::isfinite(*width)) {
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
      if (s.size() == 2 && e.size() == 2) out.set("L", Object(reals({s[0], s[1], e[0], e[1]})));
    }
  }
  const std::string* head = element.attribute("head");
  const std::string* tail = element.attribute("tail");
  if (head || tail)
    out.set("LE", Object(Array{Object::name(head ? *head : "None"), Object::name(tail ? *tail : "None")}));
  const std::string* intent = element.attribute("intent");
  if (intent && !intent->empty()) out.set("IT", Object::name(*intent));
  if (const std::string* style = element.attribute("style"); style && *style == "cloudy") {
    Dict effect;
    effect.set("S", Object::name("C"));
    const auto intensity = number(element.attribute("intensity"));
    effect.set("I", Object::real(intensity && std::isfinite(*intensity) ? std::clamp(*intensity, 0.0, 2.0) : 1.0));
    out.set("BE", Object(std::move(effect)));
  }
  if (const std::string* callout = element.attribute("callout")) {
    const auto line = common::csv(*callout);
    if (line.size() == 4 || line.size() == 6) {
      out.set("CL", Object(reals(line)));
      if (const std::string* fringe = element.attribute("fringe")) {
        const auto rd = common::csv(*fringe);
        if (rd.size() == 4) out.set("RD", Object(reals(rd)));
      }
      out.set("IT", Object::name(intent ? std::string_view(*intent) : std::string_view("FreeTextCallout")));
      if (head)
        out.set("LE", Object::name(*head));
      else
        out.remove("LE");
    }
  }

  for (const xml::Element* child : element.elements()) {
    if (child->name == "inklist") {
      Array strokes;
      for (const xml::Element* gesture : child->elements()) {
        if (gesture->name != "gesture") continue;
        std::vector<double> numbers;
        const std::string text = child_text(*gesture);
        std::size_t start = 0;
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
      out.set("DA", Object::string(child_text(*child)));
    } else if (child->name == "contents") {
      out.set("Contents", text_string(contents_text(child_text(*child))));
    } else if (child->name == "vertices") {
      auto numbers = common::csv(child_text(*child));
      if (numbers.size() % 2 != 0) numbers.pop_back();
      if (numbers.size() >= 2) out.set("Vertices", Object(reals(numbers)));
    }
  }
  private_keys(element, out);
  return out;
}

void translate(Dict& annotation, std::pair<double, double> offset) {
  const auto [dx, dy] = offset;
  for (std::string_view key : {"Rect", "QuadPoints", "Vertices", "L", "CL"}) {
    const Object* value = annotation.get(key);
    if (value == nullptr) continue;
    if (auto moved = shifted(*value, dx, dy)) annotation.set(std::string(key), Object(std::move(*moved)));
  }
  const Object* ink = annotation.get("InkList");
  if (ink == nullptr || !ink->as_array()) return;
  Array strokes;
  for (const Object& stroke : *ink->as_array()) {
    auto moved = shifted(stroke, dx, dy);
    strokes.push_back(moved ? Object(std::move(*moved)) : stroke);
  }
  annotation.set("InkList", Object(std::move(strokes)));
}

std::expected<PasteReport, DataError> import_comments(Document& document, std::string_view text,
                                                      std::size_t page, std::string_view seed,
                                                      std::optional<std::pair<double, double>> offset) {
  if (offset && !(std::isfinite(offset->first) && std::isfinite(offset->second))) offset.reset();
  auto root = parse(text);
  if (!root) return std::unexpected(root.error());
  if ((*root)->name != "xfdf") return std::unexpected(DataError::not_form_data());
  const auto pages = quarn_model::pages(document);
  if (page >= pages.size())
    return std::unexpected(DataError::unreadable(fmt::format("page {} is not in the document", page + 1)));
  const ObjRef page_ref = pages[page].id;

  PasteReport report;
  const xml::Element* annots = (*root)->first_child("annots");
  if (annots == nullptr) return report;
  const auto children = annots->elements();
  auto new_name = [&](std::size_t number) { return fmt::format("{}-{}", seed, number); };

  // A reply names its parent by the copied name; the first element of a
  // name decides what it becomes.
  std::map<std::string, std::string, std::less<>> renamed;
  for (std::size_t i = 0; i < children.size(); ++i)
    if (const std::string* name = children[i]->attribute("name")) renamed.try_emplace(*name, new_name(i + 1));

  std::map<std::string, ObjRef, std::less<>> placed;
  std::vector<std::pair<ObjRef, std::string>> replies;
  for (std::size_t i = 0; i < children.size(); ++i) {
    const xml::Element& element = *children[i];
    const auto subtype = subtype_of(element.name);
    if (!subtype) continue;
    auto annotation = annot_from_xml(element, *subtype, page_ref);
    if (!annotation) continue;
    const std::string name = new_name(i + 1);
    annotation->set("NM", text_string(name));
    if (offset) translate(*annotation, *offset);
    auto ref = place(document, page_ref, std::move(*annotation));
    if (!ref) return std::unexpected(DataError::cos(ref.error()));
    placed.insert_or_assign(name, *ref);
    report.placed.push_back(*ref);
    if (const std::string* parent = element.attribute("inreplyto"))
      if (auto it = renamed.find(*parent); it != renamed.end()) replies.emplace_back(*ref, it->second);
    if (const xml::Element* popup = element.first_child("popup")) {
      const std::string* rect = popup->attribute("rect");
      auto r = rect ? common::csv(*rect) : std::vector<double>();
      if (r.size() == 4) {
        if (offset) {
          r[0] += offset->first;
          r[2] += offset->first;
          r[1] += offset->second;
          r[3] += offset->second;
        }
        const std::string* open = popup->attribute("open");
        if (auto added = add_popup(document, page_ref, *ref, r, open && *open == "yes"); !added)
          return std::unexpected(DataError::cos(added.error()));
      }
    }
    ++report.comments;
  }

  for (const auto& [reply, parent_name] : replies) {
    const auto parent = placed.find(parent_name);
    if (parent == placed.end()) continue;
    const ObjRef target = parent->second;
    if (auto linked =
            document.update_dict(reply.num, reply.generation, [&](Dict& dict) { dict.set("IRT", Object(target)); });
        !linked)
      return std::unexpected(DataError::cos(linked.error()));
  }
  return report;
}

}  // namespace quarn_xfdf::xfdf
