/*
 * Reads redaction annotations out of a document's pages into Mark records, and takes them off the
 * pages again. The shared lookups (a page's annotation list, subtype, rectangle, popup, appearance
 * references) treat missing or mistyped entries as absent. marks_checked walks the pages in order,
 * builds areas from quads or else the rectangle, then fills in the overlay settings; marks keeps
 * just its usable half. clear_marks starts from those marks, spreads to the replies and popups
 * tied to them, and rewrites the page lists that held one.
 */
#include "quarn_redact/redact.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_map>

#include "quarn_annot/lookup.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_model/colour.hpp"
#include "quarn_platform/numbers.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_redact {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// The integers and reals among an array's own entries (not resolved).
std::vector<double> direct_numbers(const Document& doc, const Object* value) {
  std::vector<double> out;
  if (!value) return out;
  auto held = doc.resolve(*value);
  const auto* arr = held->as_array();
  if (!arr) return out;
  for (const auto& e : *arr)
    if (auto n = e.as_f64()) out.push_back(*n);
  return out;
}

std::vector<Area> quad_areas(const Document& doc, const Dict& annotation) {
  std::vector<Area> out;
  auto n = direct_numbers(doc, annotation.get("QuadPoints"));
  // Each full group of eight numbers is four x,y corners, reduced to the box around them; a
  // shorter tail is ignored. Corners 10 20, 110 20, 10 5, 110 5 give {10, 5, 110, 20}, whatever
  // order the corners come in.
  for (std::size_t q = 0; q + 8 <= n.size(); q += 8) {
    Area a{n[q], n[q + 1], n[q], n[q + 1]};
    for (std::size_t k = 0; k < 8; k += 2) {
      a[0] = std::min(a[0], n[q + k]);
      a[2] = std::max(a[2], n[q + k]);
      a[1] = std::min(a[1], n[q + k + 1]);
      a[3] = std::max(a[3], n[q + k + 1]);
    }
    // A box with an infinite or NaN side is dropped alone; the other quads still count.
    if (std::all_of(a.begin(), a.end(), [](double v) { return std::isfinite(v); })) out.push_back(a);
  }
  return out;
}

bool unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// Splits on Unicode white space only, so an operator is recognised later only when space separates
// it from its operands. Runs of space give no empty tokens.
std::vector<std::string> tokens(std::string_view bytes) {
  std::vector<std::string> out;
  std::string current;
  for (char32_t c : quarn_platform::utf8::decode_lossy(bytes)) {
    if (unicode_space(c)) {
      if (!current.empty()) out.push_back(std::move(current));
      // A moved-from string has an unspecified value, so it is cleared before the next token is
      // built in it.
      current.clear();
    } else {
      quarn_platform::utf8::append(current, c);
    }
  }
  if (!current.empty()) out.push_back(std::move(current));
  return out;
}

std::optional<double> number(std::string_view token) {
  // A leading '+' is a sign DA writers use; the shared reader takes '-' only.
  if (token.starts_with('+')) token.remove_prefix(1);
  return quarn_platform::numbers::parse_double(token);
}

// Operands stand before their operator, so each operator found looks back at the tokens preceding
// it. "0 0 1 rg /Helv 12 Tf" meets rg at index 3 and sets the colour {0, 0, 1}, then Tf at index 6
// and sets Helvetica at 12. A later operator overrides an earlier one, and a colour with an
// unreadable operand leaves the previous colour in place.
void read_da(const Document& doc, const Dict& annotation, Mark& mark) {
  const Object* value = annotation.get("DA");
  if (!value) return;
  auto held = doc.resolve(*value);
  const auto* da = held->as_string();
  if (!da) return;
  auto t = tokens(da->bytes);
  for (std::size_t i = 0; i < t.size(); ++i) {
    using quarn_content::OpCode;
    const OpCode code = quarn_content::op_code(t[i]);
    if (code == OpCode::g && i >= 1) {
      if (auto v = number(t[i - 1])) mark.text_color = {*v, *v, *v};
    } else if (code == OpCode::rg && i >= 3) {
      auto r = number(t[i - 3]), g = number(t[i - 2]), b = number(t[i - 1]);
      if (r && g && b) mark.text_color = {*r, *g, *b};
    } else if (code == OpCode::Tf && i >= 2) {
      std::string_view name = t[i - 2];
      while (name.starts_with('/')) name.remove_prefix(1);
      if (name == "TiRo" || name == "TimesRoman" || name == "Times-Roman")
        mark.font = OverlayFont::Times;
      else if (name == "Cour" || name == "Courier")
        mark.font = OverlayFont::Courier;
      else
        mark.font = OverlayFont::Helvetica;
      auto size = number(t[i - 1]);
      // A size that is missing, unreadable, zero or negative is stored as 0, so font_size is never
      // negative.
      mark.font_size = size && *size > 0 ? *size : 0;
    }
  }
}

void read_overlay(const Document& doc, const Dict& annotation, Mark& mark) {
  if (const Object* text = annotation.get("OverlayText")) {
    auto held = doc.resolve(*text);
    if (const auto* s = held->as_string()) mark.overlay_text = s->to_text();
  }
  if (annotation.get("IC")) {
    auto n = direct_numbers(doc, annotation.get("IC"));
    // When the numbers make no colour, the mark keeps the fill it was created with.
    if (auto rgb = quarn_model::colour::to_rgb(n)) mark.fill = *rgb;
  }
  read_da(doc, annotation, mark);
  if (const Object* q = annotation.get("Q")) {
    // A real is accepted only if it is whole: 1.0 becomes 1, while 1.5 leaves the alignment alone.
    // The magnitude limit keeps the cast within 64 bits, since converting a larger double is
    // undefined. The result is clamped, so 7 becomes 2 and -1 becomes 0.
    std::optional<std::int64_t> v = q->as_int();
    if (!v)
      if (auto r = q->as_f64(); r && std::trunc(*r) == *r && std::abs(*r) < 9.0e18) v = static_cast<std::int64_t>(*r);
    if (v) mark.align = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*v, 0, 2));
  }
  if (const Object* repeat = annotation.get("Repeat"))
    if (auto b = repeat->as_bool()) mark.repeat = *b;
}

}  // namespace

std::vector<Object> annots_of(const Document& document, const quarn_model::Page& page) {
  const auto* annots = page.dict.get("Annots");
  if (!annots) return {};
  auto held = document.resolve(*annots);
  const auto* arr = held->as_array();
  if (!arr) return {};
  // The entries are copied as they stand, references unresolved, because callers need the
  // reference to identify an annotation.
  return *arr;
}

std::optional<std::string> subtype(const Document& document, const Dict& annotation) {
  const Object* value = annotation.get("Subtype");
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  auto name = held->as_name();
  if (!name) return std::nullopt;
  return std::string(*name);
}

std::optional<Area> rect_of(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  const auto* arr = held->as_array();
  if (!arr) return std::nullopt;
  std::vector<double> n;
  for (const auto& e : *arr)
    if (auto v = document.resolve(e)->as_f64()) n.push_back(*v);
  if (n.size() != 4 || !std::all_of(n.begin(), n.end(), [](double v) { return std::isfinite(v); }))
    return std::nullopt;
  // Any two opposite corners will do: [100 50 10 20] becomes {10, 20, 100, 50}.
  return Area{std::min(n[0], n[2]), std::min(n[1], n[3]), std::max(n[0], n[2]), std::max(n[1], n[3])};
}

std::optional<ObjRef> named_popup(const Document& document, const Dict& annotation) {
  auto ref = annotation.reference("Popup");
  if (!ref) return std::nullopt;
  auto object = document.get(*ref);
  const Dict* d = object->dict_or_stream_dict();
  // The reference is returned only if its target really is a popup, so a caller can't be led to
  // some other object by a wrong Popup entry.
  if (!d || d->name("Subtype") != "Popup") return std::nullopt;
  return ref;
}

std::unordered_set<ObjRef> listed_annotations(const Document& document) {
  // Annotations written in place have no reference and are left out; one listed on several pages
  // appears once.
  std::unordered_set<ObjRef> out;
  for (const auto& page : quarn_model::pages(document))
    for (const auto& entry : annots_of(document, page))
      if (auto r = entry.as_ref()) out.insert(*r);
  return out;
}

// Collects the references to the AP dictionary itself, to its N, R and D entries, and to the
// streams one level down when such an entry is a dictionary of states. An empty set means no
// references were found; nullopt means the state streams pushed the count past the limit, so the
// two must not be treated alike.
std::optional<std::unordered_set<ObjRef>> appearance_refs(const Document& document, const Dict& annotation) {
  std::unordered_set<ObjRef> out;
  const Object* ap = annotation.get("AP");
  if (!ap) return out;
  if (auto r = ap->as_ref()) out.insert(*r);
  auto held = document.resolve(*ap);
  const Dict* dict = held->dict_or_stream_dict();
  if (!dict) return out;
  for (std::string_view key : {"N", "R", "D"}) {
    const Object* value = dict->get(key);
    if (!value) continue;
    if (auto r = value->as_ref()) out.insert(*r);
    auto states = document.resolve(*value);
    const Dict* d = states->as_dict();
    if (!d) continue;
    for (const auto& [state, stream] : *d) {
      if (auto r = stream.as_ref()) {
        out.insert(*r);
        if (out.size() > kMaxAppearanceRefs) return std::nullopt;
      }
    }
  }
  return out;
}

// The second list holds the zero-based page index of each mark that can't be used, so a page with
// two such marks appears twice.
std::pair<std::vector<Mark>, std::vector<std::size_t>> marks_checked(const Document& document) {
  std::vector<Mark> marks;
  std::vector<std::size_t> unusable;
  auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    for (const auto& entry : annots_of(document, pages[i])) {
      auto ref = entry.as_ref();
      // Declared outside the branch because the object and dictionary used below point into it for
      // the rest of the iteration.
      ObjectPtr held;
      if (ref) {
        auto got = document.try_get_reference(ref->num, ref->generation);
        if (!got) continue;
        held = std::move(*got);
      }
      const Object& object = ref ? *held : entry;
      const Dict* d = object.dict_or_stream_dict();
      if (!d) continue;
      auto kind = subtype(document, *d);
      if (kind != "Redact") continue;
      // Written straight into Annots, it can't be named, so it can't be
      // applied or cleared reliably.
      if (!ref) {
        unusable.push_back(i);
        continue;
      }
      Mark mark;
      mark.page = i;
      mark.annot = *ref;
      mark.areas = quad_areas(document, *d);
      // The rectangle is only a fallback: when at least one quad is usable, Rect is not consulted.
      if (mark.areas.empty())
        if (auto r = rect_of(document, d->get("Rect"))) mark.areas.push_back(*r);
      if (mark.areas.empty()) {
        unusable.push_back(i);
        continue;
      }
      read_overlay(document, *d, mark);
      marks.push_back(std::move(mark));
    }
  }
  return {std::move(marks), std::move(unusable)};
}

std::vector<Mark> marks(const Document& document) { return marks_checked(document).first; }

std::expected<void, RedactError> clear_marks(Document& document) {
  std::unordered_set<ObjRef> mark_set;
  for (const auto& m : marks(document)) mark_set.insert(m.annot);
  if (mark_set.empty()) return std::unexpected(RedactError::no_marks());

  // Popups point to their owner with Parent, replies to what they answer
  // with IRT: who points at whom, over every page.
  auto pages = quarn_model::pages(document);
  std::unordered_map<ObjRef, std::vector<ObjRef>> children;
  for (const auto& page : pages) {
    for (const auto& entry : annots_of(document, page)) {
      auto held = document.resolve(entry);
      const Dict* d = held->dict_or_stream_dict();
      if (!d) continue;
      auto identity = entry.as_ref();
      // An annotation written in place has no reference of its own, so its popup's reference
      // stands in for it as the child.
      if (!identity) identity = d->reference("Popup");
      if (!identity) continue;
      if (auto irt = d->reference("IRT")) children[*irt].push_back(*identity);
      if (auto parent = d->reference("Parent")) children[*parent].push_back(*identity);
    }
  }

  // Follows the links from the marks until nothing new turns up. With mark 5, its popup 6, a reply
  // 7 whose IRT is 5 and a popup 8 whose Parent is 7, all four end up here.
  std::unordered_set<ObjRef> doomed;
  std::vector<ObjRef> work(mark_set.begin(), mark_set.end());
  while (!work.empty()) {
    ObjRef ref = work.back();
    work.pop_back();
    // Expanding each reference once is what ends the loop when annotations point at each other in
    // a circle, as a mark and its popup normally do.
    if (!doomed.insert(ref).second) continue;
    if (auto found = children.find(ref); found != children.end())
      work.insert(work.end(), found->second.begin(), found->second.end());
    // Covers a popup that the owner names but that has no Parent pointing back, which the child
    // map alone would miss.
    if (auto object = document.try_get_reference(ref.num, ref.generation))
      if (const Dict* d = (*object)->dict_or_stream_dict())
        if (auto popup = d->reference("Popup")) work.push_back(*popup);
  }

  for (const auto& page : pages) {
    auto entries = annots_of(document, page);
    std::vector<Object> kept;
    for (auto& entry : entries)
      if (!quarn_annot::modify::goes_with(entry, doomed)) kept.push_back(std::move(entry));
    // Pages that lose nothing are not written. The comparison still holds after the moves, since
    // moving an element out doesn't shorten the vector.
    if (kept.size() == entries.size()) continue;
    auto written = quarn_annot::lookup::set_annots(document, page.id, std::move(kept));
    if (!written) {
      const auto& cause = written.error().cos_error();
      // When the failure carries no underlying cause, it is reported as the page not being a
      // dictionary.
      return std::unexpected(RedactError::cos(cause ? *cause : quarn_cos::CosError::not_dictionary(page.id)));
    }
  }
  return {};
}

}  // namespace quarn_redact
