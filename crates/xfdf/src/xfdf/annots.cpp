// XFDF elements of a document's annotations.

#include <array>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "quarn_cos/serialize.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_model/colour.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/xfdf.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_xfdf::xfdf {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Pairs an annotation's subtype with its XFDF element. A subtype not listed, such as Link or
// Widget, is left out of the output; a pop-up is written inside the annotation that owns it.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kElements{{
    {"Text", "text"},         {"FreeText", "freetext"},   {"Line", "line"},
    {"Square", "square"},     {"Circle", "circle"},       {"Polygon", "polygon"},
    {"PolyLine", "polyline"}, {"Highlight", "highlight"}, {"Underline", "underline"},
    {"Squiggly", "squiggly"}, {"StrikeOut", "strikeout"}, {"Stamp", "stamp"},
    {"Caret", "caret"},       {"Ink", "ink"},             {"FileAttachment", "fileattachment"},
    {"Sound", "sound"},       {"Redact", "redact"},
}};

// The position is the bit number, so the order must not change: a flag word of 6 has bits 1 and 2
// set and reads "hidden,print".
constexpr std::array<std::string_view, 9> kFlags{"invisible", "hidden", "print",    "nozoom",      "norotate",
                                                 "noview",    "readonly", "locked", "togglenoview"};

bool valid_utf8(std::string_view s) { return quarn_platform::utf8::valid(s); }

std::string name_as_text(std::string_view bytes) { return quarn_platform::utf8::lossy(bytes); }

// A name's text (with "#" escapes) or a string's text, the value resolved.
std::optional<std::string> text_value(const Document& document, const Object* value) {
  // Absent values and other kinds give nothing, and callers then leave the attribute or element
  // out. An empty string is still a value and is written as an empty one.
  if (value == nullptr) return std::nullopt;
  const auto resolved = document.resolve(*value);
  if (const auto name = resolved->as_name()) return quarn_forms::name_text(*name);
  if (const auto* s = resolved->as_string()) return s->to_text();
  return std::nullopt;
}

std::string joined(const std::vector<double>& numbers) {
  std::string out;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) out += ',';
    out += common::n(numbers[i]);
  }
  return out;
}

// Numbers are taken in twos, with a comma inside a point and a semicolon between points. A
// leftover number is dropped, so five numbers give two points.
std::string point_list(const std::vector<double>& numbers) {
  std::string out;
  for (std::size_t i = 0; i + 1 < numbers.size(); i += 2) {
    if (i > 0) out += ';';
    out += common::n(numbers[i]);
    out += ',';
    out += common::n(numbers[i + 1]);
  }
  return out;
}

// Gives "#RRGGBB", or nothing when the components do not convert to RGB.
std::optional<std::string> colour(const std::vector<double>& c) {
  const auto rgb = quarn_model::colour::to_rgb(c);
  if (!rgb) return std::nullopt;
  std::string out = "#";
  for (double v : *rgb) {
    int byte = 0;
    // NaN has to be caught first, since converting it to an integer is undefined. Other values are
    // clamped: 0.5 gives 127.5, rounds to 128 and is written as 80, while a negative value gives
    // 00.
    if (std::isnan(v)) byte = 0;
    else if (v > 1) byte = 255;
    else byte = static_cast<int>(std::clamp(std::round(std::max(v, 0.0) * 255.0), 0.0, 255.0));
    out += fmt::format("{:02X}", byte);
  }
  return out;
}

// The value is taken as it stands: a reference is not followed and gives nothing, so a caller that
// expects one must resolve it first.
std::optional<double> number(const Object* value) {
  if (value == nullptr) return std::nullopt;
  if (value->kind() != Object::Kind::Integer && value->kind() != Object::Kind::Real) return std::nullopt;
  return value->as_f64();
}

// The value is written as given, so text must be escaped by the caller before it comes here.
void attribute(std::string& out, std::string_view name, std::string_view value) {
  out += ' ';
  out += name;
  out += "=\"";
  out += value;
  out += '"';
}

std::uint64_t flag_word(const Object& f) {
  // A negative integer keeps its bit pattern when made unsigned, so its flags can still be tested
  // one by one.
  if (f.kind() == Object::Kind::Integer) return static_cast<std::uint64_t>(*f.as_int());
  if (f.kind() == Object::Kind::Real) {
    const double d = *f.as_f64();
    // A whole real such as 4.0 counts as 4, while 4.5 gives no flags. The limit lies just below
    // the largest 64-bit signed value, because converting anything beyond that is undefined.
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18) return static_cast<std::uint64_t>(static_cast<std::int64_t>(d));
  }
  return 0;
}

// Gathers the entries whose key has the private prefix into one dictionary and returns it
// serialized and already escaped, or nothing when no entry qualifies.
std::optional<std::string> private_keys(const Dict& dict) {
  Dict travelling;
  for (const auto& [key, value] : dict) {
    // Each value is tested by itself, so one that cannot travel is left behind without costing the
    // others.
    if (!std::string_view(key).starts_with(quarn_cos::private_keys::kPrefix) || !portable(value, 0)) continue;
    quarn_cos::Buffer written;
    quarn_cos::writer::serialize(value, written);
    if (!valid_utf8({reinterpret_cast<const char*>(written.data()), written.size()})) continue;
    travelling.set(key, value);
  }
  if (travelling.empty()) return std::nullopt;
  quarn_cos::Buffer written;
  quarn_cos::writer::serialize(Object(std::move(travelling)), written);
  std::string_view text(reinterpret_cast<const char*>(written.data()), written.size());
  // The keys are part of this text too, and they were not covered by the tests on single values;
  // if the whole is not UTF-8, nothing is written.
  if (!valid_utf8(text)) return std::nullopt;
  return common::esc(text);
}

// An annotation waiting for a made-up name: its zero-based page, its position in that page's array
// and its reference.
struct Slot {
  std::size_t page;
  std::size_t index;
  ObjRef ref;
};

}  // namespace

// Tells whether a value still means the same outside its document. References and streams depend
// on the document's objects, so one of them at any level refuses the whole value.
bool portable(const Object& value, std::size_t depth) {
  switch (value.kind()) {
    case Object::Kind::Reference:
    case Object::Kind::Stream:
      return false;
    case Object::Kind::Array:
      // Called with depth 0, this allows four containers inside one another and refuses a fifth,
      // even an empty one. The limit also bounds the recursion.
      if (depth >= 4) return false;
      for (const Object& item : *value.as_array()) {
        if (!portable(item, depth + 1)) return false;
      }
      return true;
    case Object::Kind::Dictionary:
      if (depth >= 4) return false;
      for (const auto& [key, item] : *value.as_dict()) {
        if (!portable(item, depth + 1)) return false;
      }
      return true;
    default:
      return true;
  }
}

// Reads "1,2;3,4" as two points, the form that `point_list` writes. A piece without exactly two
// numbers is dropped and the rest are kept.
std::vector<std::pair<double, double>> pairs(std::string_view text) {
  std::vector<std::pair<double, double>> out;
  std::size_t start = 0;
  // The last piece ends at the text's size, which sets `start` one past it and ends the loop;
  // empty text still makes one round.
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    const auto numbers = common::csv(text.substr(start, end - start));
    if (numbers.size() == 2) out.emplace_back(numbers[0], numbers[1]);
    start = end + 1;
  }
  return out;
}

// Appends one element per exported annotation to `out`, in page order and then array order. It
// first collects names over the whole document and then writes, because a reply can come before
// its parent or sit on another page. A selection holds pairs of page and array position, both
// zero-based; without one, each annotation of a listed subtype is written.
void xfdf_annots(const Document& document, std::string& out, const std::optional<Selection>& selection,
                 bool with_private_keys) {
  const auto pages = quarn_model::pages(document);
  // The /Annots array of each page, resolved once.
  std::vector<quarn_cos::object::ObjectPtr> lists;
  lists.reserve(pages.size());
  for (const auto& page : pages) {
    const Object* annots = page.dict.get("Annots");
    // One entry is pushed per page, a null object where there is no array, so that an index into
    // `lists` is also the page index.
    lists.push_back(annots ? document.resolve(*annots) : quarn_cos::object::null_ptr());
  }

  std::unordered_set<std::string> used;
  std::unordered_map<ObjRef, std::string> names;
  std::vector<Slot> queue;
  for (std::size_t p = 0; p < lists.size(); ++p) {
    const auto* array = lists[p]->as_array();
    if (array == nullptr) continue;
    for (std::size_t i = 0; i < array->size(); ++i) {
      const Object& element = (*array)[i];
      const auto target = document.resolve(element);
      const Dict* dict = target->dict_or_stream_dict();
      std::optional<std::string> name = dict ? text_value(document, dict->get("NM")) : std::nullopt;
      if (name) {
        used.insert(*name);
        // Reply links point to references, so an annotation stored directly in the array has
        // nothing to be looked up by. Its name is still recorded as used.
        if (element.is_ref()) names[*element.as_ref()] = *name;
      } else if (element.is_ref() && selection && selection->contains({p, i})) {
        queue.push_back(Slot{p, i, *element.as_ref()});
      }
    }
  }
  for (const Slot& slot : queue) {
    // The third annotation of the first page becomes "quarn-0-2"; if that is taken, an "x" is
    // added until the name is free.
    std::string candidate = fmt::format("quarn-{}-{}", slot.page, slot.index);
    while (used.contains(candidate)) candidate += 'x';
    // The copy for `used` has to be made before the string is moved into `names`.
    used.insert(candidate);
    names[slot.ref] = std::move(candidate);
  }

  for (std::size_t p = 0; p < lists.size(); ++p) {
    const auto* array = lists[p]->as_array();
    if (array == nullptr) continue;
    for (std::size_t i = 0; i < array->size(); ++i) {
      // The selection limits what is written but not the names collected above, so a reply can
      // still point to a named parent that was not selected.
      if (selection && !selection->contains({p, i})) continue;
      const Object& element = (*array)[i];
      const auto target = document.resolve(element);
      const Dict* dict = target->dict_or_stream_dict();
      if (dict == nullptr) continue;
      const Object* subtype = dict->get("Subtype");
      const auto kind = subtype ? subtype->as_name() : std::nullopt;
      if (!kind) continue;
      std::string_view tag;
      for (const auto& [pdf, xfdf] : kElements) {
        if (pdf == *kind) tag = xfdf;
      }
      if (tag.empty()) continue;

      std::string attrs;
      attribute(attrs, "page", std::to_string(p));
      if (const auto r = common::nums_of(document, dict->get("Rect")); r.size() == 4) {
        // The corners are put in order, smallest x and y first: 100,50,20,10 is written as
        // 20,10,100,50.
        attribute(attrs, "rect",
                  joined({std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])}));
      }
      std::optional<std::string> name = text_value(document, dict->get("NM"));
      // The annotation's own name comes first; the lookup supplies a made-up one.
      if (!name && element.is_ref()) {
        if (const auto found = names.find(*element.as_ref()); found != names.end()) name = found->second;
      }
      if (name) attribute(attrs, "name", common::esc(*name));
      for (const auto& [attr, key] : std::array<std::pair<std::string_view, std::string_view>, 8>{{
               {"title", "T"},
               {"subject", "Subj"},
               {"date", "M"},
               {"creationdate", "CreationDate"},
               {"replyType", "RT"},
               {"state", "State"},
               {"statemodel", "StateModel"},
               {"icon", "Name"},
           }}) {
        if (const auto text = text_value(document, dict->get(key))) attribute(attrs, attr, common::esc(*text));
      }
      {
        // A missing entry counts as no flags, and the attribute is then still written, with an
        // empty value.
        const std::uint64_t word = dict->get("F") ? flag_word(*document.resolve(*dict->get("F"))) : 0;
        std::string flags;
        for (std::size_t bit = 0; bit < kFlags.size(); ++bit) {
          if ((word >> bit) & 1) {
            if (!flags.empty()) flags += ',';
            flags += kFlags[bit];
          }
        }
        attribute(attrs, "flags", flags);
      }
      if (const auto c = colour(common::nums_of(document, dict->get("C")))) attribute(attrs, "color", *c);
      if (const auto c = colour(common::nums_of(document, dict->get("IC")))) attribute(attrs, "interior-color", *c);
      if (const Object* ca = dict->get("CA")) {
        // The number is taken out while the resolved object is still held by the temporary.
        if (const auto v = number(document.resolve(*ca).get())) attribute(attrs, "opacity", common::n(*v));
      }
      if (const Object* bs = dict->get("BS")) {
        const auto resolved = document.resolve(*bs);
        if (const Dict* bsd = resolved->dict_or_stream_dict()) {
          if (const auto w = number(bsd->get("W"))) attribute(attrs, "width", common::n(*w));
        }
      }
      if (const auto q = common::nums_of(document, dict->get("QuadPoints")); !q.empty()) attribute(attrs, "coords", joined(q));
      // A line is written when there are exactly four numbers, split into its start and end
      // points.
      if (const auto l = common::nums_of(document, dict->get("L")); l.size() == 4) {
        attribute(attrs, "start", joined({l[0], l[1]}));
        attribute(attrs, "end", joined({l[2], l[3]}));
      }
      quarn_cos::object::ObjectPtr le;
      // Line endings have two forms: an array of two gives head and tail here, and a single name
      // gives only the head further down. One value cannot be both, so "head" is never written
      // twice, which XML forbids.
      if (const Object* le_entry = dict->get("LE")) le = document.resolve(*le_entry);
      if (le) {
        if (const auto* ends = le->as_array(); ends != nullptr && ends->size() == 2) {
          const auto end_name = [](const Object& o) {
            const auto n = o.as_name();
            // An entry that is not a name is written as "None", which keeps the other end in its
            // place.
            return n ? name_as_text(*n) : std::string("None");
          };
          attribute(attrs, "head", common::esc(end_name((*ends)[0])));
          attribute(attrs, "tail", common::esc(end_name((*ends)[1])));
        }
      }
      // Four numbers make a straight callout of two points, and six make a bent one of three.
      if (const auto cl = common::nums_of(document, dict->get("CL")); cl.size() == 4 || cl.size() == 6) {
        attribute(attrs, "callout", joined(cl));
      }
      if (const auto rd = common::nums_of(document, dict->get("RD")); rd.size() == 4) attribute(attrs, "fringe", joined(rd));
      if (le) {
        if (const auto head = le->as_name()) attribute(attrs, "head", common::esc(name_as_text(*head)));
      }
      if (const Object* it = dict->get("IT")) {
        const auto intent_object = document.resolve(*it);
        if (const auto intent = intent_object->as_name()) attribute(attrs, "intent", common::esc(name_as_text(*intent)));
      }
      if (const Object* be = dict->get("BE")) {
        const auto resolved = document.resolve(*be);
        if (const Dict* bed = resolved->dict_or_stream_dict()) {
          const Object* s = bed->get("S");
          // Only the cloudy effect is written, and its intensity only along with it; any other
          // border effect leaves both attributes out.
          if (s != nullptr && s->as_name() == std::optional<std::string_view>("C")) {
            attribute(attrs, "style", "cloudy");
            if (const auto intensity = number(bed->get("I"))) attribute(attrs, "intensity", common::n(*intensity));
          }
        }
      }
      // The reference itself is the key into `names`, so it must not be resolved first. A parent
      // without a name there leaves the reply without a link.
      if (const Object* irt = dict->get("IRT"); irt != nullptr && irt->is_ref()) {
        if (const auto found = names.find(*irt->as_ref()); found != names.end()) {
          attribute(attrs, "inreplyto", common::esc(found->second));
        }
      }
      if (with_private_keys) {
        // The text comes back escaped, so escaping it again here would alter it.
        if (const auto keys = private_keys(*dict)) attribute(attrs, "quarn:keys", *keys);
      }

      // Nothing has gone to `out` for this annotation before this point, so one skipped above
      // leaves no trace. Attributes must be finished here, as child elements follow.
      out += '<';
      out += tag;
      out += attrs;
      out += '>';
      if (const auto contents = text_value(document, dict->get("Contents"))) {
        out += "<contents>" + common::esc(*contents) + "</contents>";
      }
      if (const auto da = text_value(document, dict->get("DA"))) {
        out += "<defaultappearance>" + common::esc(*da) + "</defaultappearance>";
      }
      if (const Object* ink = dict->get("InkList")) {
        const auto resolved = document.resolve(*ink);
        // An empty stroke list writes no element, while an empty stroke inside a list still writes
        // an empty gesture.
        if (const auto* strokes = resolved->as_array(); strokes != nullptr && !strokes->empty()) {
          out += "<inklist>";
          for (const Object& stroke : *strokes) {
            out += "<gesture>" + point_list(common::nums_of(document, &stroke)) + "</gesture>";
          }
          out += "</inklist>";
        }
      }
      // Two numbers make the smallest list that holds a point.
      if (const auto v = common::nums_of(document, dict->get("Vertices")); v.size() >= 2) {
        out += "<vertices>" + point_list(v) + "</vertices>";
      }
      if (const Object* popup = dict->get("Popup")) {
        const auto resolved = document.resolve(*popup);
        if (const Dict* pd = resolved->dict_or_stream_dict()) {
          // A pop-up without a four-number box is left out. Its box is written in the stored
          // order, unlike the annotation's own.
          if (const auto r = common::nums_of(document, pd->get("Rect")); r.size() == 4) {
            const Object* open = pd->get("Open");
            // An absent entry or anything but a true boolean reads as closed.
            const bool is_open = open != nullptr && open->as_bool() == std::optional<bool>(true);
            std::string popup_attrs;
            // The page is that of the annotation being written; the pop-up's own page entry is not
            // consulted.
            attribute(popup_attrs, "page", std::to_string(p));
            attribute(popup_attrs, "rect", joined(r));
            attribute(popup_attrs, "open", is_open ? "yes" : "no");
            out += "<popup" + popup_attrs + "/>";
          }
        }
      }
      out += "</";
      out += tag;
      out += ">\n";
    }
  }
}

}  // namespace quarn_xfdf::xfdf
