// Putting imported comments on their pages: namesakes replaced in place,
// redaction marks repaired, pop-ups linked both ways, replies linked, and
// the lookup of an existing comment by its name.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "quarn_annot/annot.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_xfdf/common.hpp"
#include "quarn_xfdf/import.hpp"
#include "shared.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_xfdf::import_detail {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Bit values of an annotation's /F word in PDF. The first three hide a mark in a viewer and are
// stripped from redactions; kLocked is only read, to shield an existing annotation from being
// replaced.
constexpr std::int64_t kInvisible = 1, kHidden = 2, kNoView = 32, kLocked = 128;

// The element names of the comment vocabulary and their PDF subtypes.
constexpr std::array<std::pair<std::string_view, std::string_view>, 17> kSubtypes{{
    {"text", "Text"},         {"freetext", "FreeText"},   {"line", "Line"},
    {"square", "Square"},     {"circle", "Circle"},       {"polygon", "Polygon"},
    {"polyline", "PolyLine"}, {"highlight", "Highlight"}, {"underline", "Underline"},
    {"squiggly", "Squiggly"}, {"strikeout", "StrikeOut"}, {"stamp", "Stamp"},
    {"caret", "Caret"},       {"ink", "Ink"},             {"fileattachment", "FileAttachment"},
    {"sound", "Sound"},       {"redact", "Redact"},
}};

// An integer, or a real that is a finite whole number (saturating).
std::optional<std::int64_t> whole(const Object& value) {
  // Kinds other than integer and real, references included, give no value, so a caller that may
  // hold a reference resolves it first. A real 4.0 reads as 4, while 4.5 reads as nothing.
  if (value.kind() == Object::Kind::Integer) return *value.as_int();
  if (value.kind() != Object::Kind::Real) return std::nullopt;
  const double d = *value.as_f64();
  if (!std::isfinite(d) || d != std::trunc(d)) return std::nullopt;
  // The bound is 2^63, one more than an int64 can hold. The cast below is undefined from there on,
  // so the range has to be tested first.
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

Array reals(std::initializer_list<double> numbers) {
  Array out;
  for (double v : numbers) out.push_back(Object::real(v));
  return out;
}

// Four corners on one straight line (or fewer distinct points) cover nothing.
bool degenerate(const double* q) {
  const double x1 = q[0], y1 = q[1], x2 = q[2], y2 = q[3], x3 = q[4], y3 = q[5], x4 = q[6], y4 = q[7];
  // Each comparison is a cross product of one triple of corners: 123, 234, 124 and 134. All four
  // must vanish, since three corners on a line still leave area if the fourth lies off it. Corners
  // (0,10) (10,10) (0,0) (10,0) give -100 against 0 in the first test, so they count as a real
  // quad. The comparison is exact, with no tolerance.
  return (x2 - x1) * (y3 - y1) == (y2 - y1) * (x3 - x1) && (y4 - y2) * (x3 - x2) == (x4 - x2) * (y3 - y2) &&
         (x2 - x1) * (y4 - y1) == (y2 - y1) * (x4 - x1) && (x3 - x1) * (y4 - y1) == (y3 - y1) * (x4 - x1);
}

// All or nothing: one bad number or one flat quad rejects the whole list, and the caller then
// falls back to the rectangle.
bool quads_usable(const Dict& annotation) {
  const Object* value = annotation.get("QuadPoints");
  const Array* array = value ? value->as_array() : nullptr;
  // A whole number of eights is what lets the loop at the end hand eight readable numbers to each
  // call of degenerate.
  if (array == nullptr || array->size() < 8 || array->size() % 8 != 0) return false;
  std::vector<double> numbers;
  numbers.reserve(array->size());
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

// An imported redaction mark must stay visible and cover what its rectangle
// says, whatever the file claims: a hidden mark would be applied unseen.
void repair_redaction(const Document& document, Dict& annotation) {
  if (annotation.name("Subtype") != std::optional<std::string_view>("Redact")) return;
  if (const Object* f = annotation.get("F")) {
    const auto word = whole(*f);
    // Only the hiding bits go and the rest of the word survives: 38 (32 + 4 + 2) becomes 4. A word
    // without those bits is not rewritten.
    if (word && (*word & (kInvisible | kHidden | kNoView)))
      annotation.set("F", Object(*word & ~(kInvisible | kHidden | kNoView)));
  }
  // These are opacity entries; without them the file cannot make the mark transparent.
  annotation.remove("CA");
  annotation.remove("ca");
  if (quads_usable(annotation)) return;
  const auto rect = common::rect_strict(document, annotation.get("Rect"));
  // With no rectangle to rebuild from, the quads already found unusable are dropped rather than
  // kept.
  if (!rect) {
    annotation.remove("QuadPoints");
    return;
  }
  // The corners may come in either order, so they are sorted first. The quad is written top left,
  // top right, bottom left, bottom right: /Rect [100 200 50 250] gives 50 250 100 250 50 200 100
  // 200.
  const auto& a = *rect;
  const double l = std::min(a[0], a[2]), r = std::max(a[0], a[2]), b = std::min(a[1], a[3]),
               t = std::max(a[1], a[3]);
  annotation.set("QuadPoints", Object(reals({l, t, r, t, l, b, r, b})));
}

// Anything that is not a dictionary or stream yields the default record, whose `dict` stays false,
// and place then never takes it for a namesake.
AnnotInfo read_info(const Document& document, ObjRef ref) {
  AnnotInfo info;
  const auto object = document.get(ref);  // held while the dictionary is read
  const Dict* dict = object->dict_or_stream_dict();
  if (dict == nullptr) return info;
  info.dict = true;
  // Only a string fills nm_string, the field place compares. An /NM written as a name can
  // therefore be found through nm_text but is not replaced.
  if (const Object* nm = dict->get("NM")) {
    const auto resolved = document.resolve(*nm);
    if (const auto* s = resolved->as_string()) info.nm_string = s->to_text();
  }
  info.nm_text = common::text_of(document, *dict);
  const auto subtype = dict->name("Subtype");
  bool locked = false;
  if (const Object* f = dict->get("F")) {
    const auto resolved = document.resolve(*f);
    const auto word = whole(*resolved);
    locked = word && (*word & kLocked);
  }
  info.protected_ = locked || subtype == std::optional<std::string_view>("Widget") ||
                    subtype == std::optional<std::string_view>("Redact") || dict->contains("FT");
  if (subtype == std::optional<std::string_view>("Popup"))
    if (const Object* parent = dict->get("Parent"); parent && parent->is_ref()) info.popup_parent = *parent->as_ref();
  return info;
}

}  // namespace

std::optional<std::string_view> subtype_for_element(std::string_view element) {
  // The longest tag, "fileattachment", has 14 letters, so a longer name cannot match and is not
  // copied to lower case.
  if (element.size() > 14) return std::nullopt;
  const std::string lower = quarn_platform::ascii::lower(element);
  for (const auto& [tag, subtype] : kSubtypes)
    if (tag == lower) return subtype;
  return std::nullopt;
}

bool is_comment_subtype(std::string_view subtype) {
  return std::any_of(kSubtypes.begin(), kSubtypes.end(), [&](const auto& row) { return row.second == subtype; });
}

// The returned reference survives later insertions into the map, but not a forget of the same
// annotation. What it shows is the state at the first read, until forget is called.
const AnnotInfo& AnnotMemo::info(const Document& document, ObjRef ref) {
  auto it = seen_.find(ref);
  if (it == seen_.end()) it = seen_.emplace(ref, read_info(document, ref)).first;
  return it->second;
}

// Only the per-annotation record goes. The name index, once built, is kept, so names written after
// the first by_name call do not show up in it.
void AnnotMemo::forget(ObjRef ref) { seen_.erase(ref); }

std::optional<ObjRef> AnnotMemo::by_name(const Document& document, std::string_view name) {
  if (!names_) {
    names_.emplace();
    for (const auto& page : quarn_model::pages(document)) {
      const Object* annots = page.dict.get("Annots");
      if (annots == nullptr) continue;
      const auto resolved = document.resolve(*annots);
      const Array* array = resolved->as_array();
      if (array == nullptr) continue;
      for (const Object& entry : *array) {
        const auto ref = entry.as_ref();
        // An annotation written directly in the list has no reference to return, so it is passed
        // over.
        if (!ref) continue;
        const auto& text = info(document, *ref).nm_text;
        // try_emplace keeps the entry already there, which makes the first of several namesakes
        // win.
        if (text) names_->try_emplace(*text, *ref);
      }
    }
  }
  const auto it = names_->find(std::string(name));
  if (it == names_->end()) return std::nullopt;
  return it->second;
}

// Stores the annotation and rewrites the page's list. The name is taken before the dictionary is
// moved into the document, and the old list is copied so that no hold on the page remains during
// the writes.
std::expected<ObjRef, CosError> place(Document& document, ObjRef page, Dict annotation, AnnotMemo& memo) {
  repair_redaction(document, annotation);
  std::optional<std::string> new_name;
  if (const Object* nm = annotation.get("NM"); nm != nullptr && nm->as_string() != nullptr)
    new_name = nm->as_string()->to_text();

  Array working;
  {
    const auto page_object = document.get(page);  // held while /Annots is read
    if (const Dict* dict = page_object->dict_or_stream_dict())
      if (const Object* annots = dict->get("Annots")) {
        const auto resolved = document.resolve(*annots);
        if (const Array* array = resolved->as_array()) working = *array;
      }
  }

  // Without a name nothing can be replaced, so the list stays as it is.
  Array list;
  std::vector<ObjRef> replaced;
  bool clash = false;
  if (new_name) {
    list.reserve(working.size() + 1);
    for (Object& element : working) {
      const auto ref = element.as_ref();
      if (ref) {
        const AnnotInfo& info = memo.info(document, *ref);
        if (info.dict && info.nm_string == new_name) {
          // A protected namesake keeps its place and its name, and the newcomer loses its /NM
          // instead. Other namesakes are still replaced: with a locked 5 and a plain 8 both named
          // "a", 5 stays and the new comment takes over 8 without a name.
          if (info.protected_) {
            clash = true;
          } else {
            replaced.push_back(*ref);
            continue;
          }
        }
      }
      list.push_back(std::move(element));
    }
  } else {
    list = std::move(working);
  }
  if (clash) annotation.remove("NM");
  if (!replaced.empty()) {
    // Pop-ups of the replaced comments leave the list too, or they would hang on a parent whose
    // content has changed. With 5 replaced and 6 its pop-up, [4 5 6 7] becomes [4 7], and then [4
    // 7 5].
    std::erase_if(list, [&](const Object& element) {
      const auto ref = element.as_ref();
      if (!ref) return false;
      const auto& parent = memo.info(document, *ref).popup_parent;
      return parent && std::find(replaced.begin(), replaced.end(), *parent) != replaced.end();
    });
  }

  ObjRef ref;
  if (replaced.empty()) {
    ref = document.add(Object(std::move(annotation)));
  } else {
    // Reusing the first namesake's object number keeps references to it from elsewhere, such as
    // replies, pointing at a live comment. Further namesakes only drop out of the list.
    ref = replaced.front();
    document.set(ref.num, ref.generation, Object(std::move(annotation)));
  }
  // A kind the drawing service cannot draw keeps the look a viewer gives it.
  (void)quarn_annot::draw::set_appearance(document, ref.num, ref.generation);
  // The search above may have cached the old content under this number. A later comment of the
  // same import would otherwise be compared with the old name.
  memo.forget(ref);
  list.push_back(Object(ref));
  // The list is stored directly in the page, even if it was a separate object before. That object
  // is left unchanged, and add_popup can then append to the page's own list.
  if (auto stored = document.update_dict(page.num, page.generation,
                                         [&](Dict& dict) { dict.set("Annots", Object(std::move(list))); });
      !stored)
    return std::unexpected(stored.error());
  return ref;
}

// The pop-up object is added first because both links need its reference: the parent's /Popup,
// then the page's list. If the parent cannot be updated, the page is not touched.
std::expected<void, CosError> add_popup(Document& document, ObjRef page, ObjRef parent,
                                        const std::array<double, 4>& rect, bool open, AnnotMemo& memo) {
  Dict popup;
  popup.set("Type", Object::name("Annot"));
  popup.set("Subtype", Object::name("Popup"));
  popup.set("Rect", Object(reals({rect[0], rect[1], rect[2], rect[3]})));
  popup.set("Parent", Object(parent));
  popup.set("Open", Object(open));
  const ObjRef ref = document.add(Object(std::move(popup)));
  memo.forget(parent);
  if (auto linked = document.update_dict(parent.num, parent.generation,
                                         [&](Dict& dict) { dict.set("Popup", Object(ref)); });
      !linked)
    return linked;
  return document.update_dict(page.num, page.generation, [&](Dict& dict) {
    // A shared (indirect) list is left alone: the pop-up is reached from
    // its parent.
    if (Object* annots = dict.get_mut("Annots"))
      if (Array* array = annots->as_array_mut()) array->push_back(Object(ref));
  });
}

// The link runs one way, from reply to parent, so only the reply is written and forgotten.
std::expected<void, DataError> link_reply(Document& document, ObjRef reply, ObjRef parent, AnnotMemo& memo) {
  memo.forget(reply);
  if (auto linked =
          document.update_dict(reply.num, reply.generation, [&](Dict& dict) { dict.set("IRT", Object(parent)); });
      !linked)
    return std::unexpected(DataError::cos(linked.error()));
  return {};
}

}  // namespace quarn_xfdf::import_detail

namespace quarn_xfdf::xfdf {

std::optional<quarn_cos::object::ObjRef> find_by_name(const quarn_cos::document::Document& document,
                                                      std::string_view name) {
  // The memo lives for this one call, so each lookup reads the pages' annotations afresh. Repeated
  // lookups are cheaper through one shared AnnotMemo.
  import_detail::AnnotMemo memo;
  return memo.by_name(document, name);
}

std::expected<quarn_cos::object::ObjRef, quarn_cos::CosError> place(quarn_cos::document::Document& document,
                                                                    quarn_cos::object::ObjRef page,
                                                                    quarn_cos::object::Dict annotation) {
  // A fresh memo cannot hold records from before the caller's own edits to the document.
  import_detail::AnnotMemo memo;
  return import_detail::place(document, page, std::move(annotation), memo);
}

std::expected<void, quarn_cos::CosError> add_popup(quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef page, quarn_cos::object::ObjRef parent,
                                                   const std::array<double, 4>& rect, bool open) {
  import_detail::AnnotMemo memo;
  return import_detail::add_popup(document, page, parent, rect, open, memo);
}

}  // namespace quarn_xfdf::xfdf
