/*
 * Draws annotations and form fields into their pages' content and then takes them out of the page
 * lists. The public calls reach flatten_which, which works on a clone and replaces the caller's
 * document only when flatten_in succeeds. flatten_in checks all requested pages before it changes
 * one, then flattens page by page while collecting the references of removed widgets, and at the
 * end prunes the form's field tree by that set. Pruning has to come last, because it may ask which
 * annotations are still listed on some page.
 */
#include "quarn_edit/flatten.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_edit/marks.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_fonts/undrawn.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/quote.hpp"

namespace quarn_edit::flatten {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using RefSet = std::unordered_set<ObjRef>;

namespace {

constexpr std::int64_t kHidden = 2;
constexpr std::int64_t kNoRotate = 16;
constexpr std::int64_t kNoView = 32;
// Steps up a widget's /Parent chain in search of a value; past them the
// widget counts as having one, so that it is kept rather than lost.
constexpr std::size_t kMaxParentSteps = 64;
constexpr std::string_view kDrawnName = "TQFl";

EditError from_cos(const quarn_cos::CosError& error) { return EditError(error.message()); }

// Shows the index counted from 1, so 4 is reported as page 5; the largest index is shown as it is,
// since adding 1 would wrap to 0.
EditError no_page(std::size_t index) {
  std::size_t shown = index == std::numeric_limits<std::size_t>::max() ? index : index + 1;
  return EditError(fmt::format("page {} does not exist", shown));
}

std::int64_t flags(const Dict& annotation) { return annotation.integer("F").value_or(0); }

bool shown(const Dict& annotation) { return (flags(annotation) & (kHidden | kNoView)) == 0; }

std::string_view subtype(const Dict& annotation) { return annotation.name("Subtype").value_or(""); }

bool is_widget(const Dict& annotation) { return subtype(annotation) == "Widget"; }

EditError undrawable(const Dict& annotation, std::size_t page, char32_t ch) {
  return EditError(fmt::format(
      "can't flatten {} on page {}: it shows ? in place of \"{}\" (U+{:04X}), which its font can't draw, and "
      "flattening would make that permanent (nothing was flattened); change or remove that text first",
      is_widget(annotation) ? "a form field" : "a comment", page + 1, quarn_platform::quote::character(ch),
      static_cast<std::uint32_t>(ch)));
}

// The annotation dictionaries of an /Annots entry, held while read.
struct Entry {
  // Keeps alive the object that dict points into, so dict may not be used after the Entry has
  // gone.
  ObjectPtr object;
  const Dict* dict = nullptr;
  // Empty when the dictionary stands directly in the array; such an item is tracked by its
  // position instead.
  std::optional<ObjRef> ref;
};

Entry entry_of(const Document& document, const Object& item) {
  Entry e;
  e.object = document.resolve(item);
  e.dict = e.object->dict_or_stream_dict();
  e.ref = item.as_ref();
  return e;
}

// Returns a copy, so a caller can go on walking the list while it changes the document. An absent
// entry or one that is not an array gives an empty optional.
std::optional<Array> annots_of(const Document& document, const Dict& page) {
  const Object* annots = page.get("Annots");
  if (!annots) return std::nullopt;
  auto resolved = document.resolve(*annots);
  if (const Array* list = resolved->as_array()) return *list;
  return std::nullopt;
}

// The page object as it stands now (an earlier page of the same call may
// have changed it), with the resources it inherits filled in.
std::optional<Dict> current_page(const Document& document, const quarn_model::Page& page) {
  auto object = document.get(page.id);
  const Dict* d = object->dict_or_stream_dict();
  if (!d) return std::nullopt;
  Dict copy = *d;
  if (!copy.contains("Resources")) {
    // Without this, writing a /Resources entry to the page would hide the inherited fonts and
    // images from its existing content.
    if (const Object* inherited = page.dict.get("Resources")) copy.set("Resources", *inherited);
  }
  return copy;
}

Dict resolved_dict(const Document& document, const Object* object) {
  if (!object) return {};
  auto resolved = document.resolve(*object);
  if (const Dict* d = resolved->dict_or_stream_dict()) return *d;
  return {};
}

// The remainder keeps the sign of the dividend, so -90 stays -90 and then becomes 270; 450 gives
// 90.
int rotation_of(const Dict& page) {
  auto r = page.integer("Rotate").value_or(0) % 360;
  if (r < 0) r += 360;
  return static_cast<int>(r);
}

// Looks for the nearest /V, on the widget or up its parents. A null, an empty array and an empty
// string count as no value; other kinds, a name or a number for instance, count as one. A /Parent
// chain that ends or loops back without a /V gives false.
bool has_value(const Document& document, const Dict& widget) {
  const Dict* node = &widget;
  ObjectPtr holder;
  RefSet seen;
  for (std::size_t step = 0;; ++step) {
    if (const Object* v = node->get("V")) {
      auto value = document.resolve(*v);
      if (value->is_null()) return false;
      if (const Array* a = value->as_array()) return !a->empty();
      if (const auto* s = value->as_string()) return !s->to_text().empty();
      return true;
    }
    if (step >= kMaxParentSteps) return true;
    auto parent = node->reference("Parent");
    if (!parent || !seen.insert(*parent).second) return false;
    holder = document.get(*parent);
    node = holder->as_dict();
    if (!node) return false;
  }
}

struct Placement {
  double m[6];
};

// Finds the scale and shift that bring the appearance's box, after its own /Matrix, onto /Rect.
// With a /BBox of 0 0 100 50, no /Matrix and a /Rect of 200 300 400 400, sx is 200 / 100 = 2, sy
// is 100 / 50 = 2, and the result is 2 0 0 2 200 300. A /Rect or /BBox without four numbers, a box
// without area or a result that is not finite gives an empty optional.
std::optional<Placement> placement(const Document& document, const Dict& annotation, ObjRef stream_ref,
                                   int rotation) {
  auto rect = nums(document, annotation.get("Rect"));
  if (!rect || rect->size() != 4) return std::nullopt;
  auto stream = document.get(stream_ref);
  const Dict* sd = stream->dict_or_stream_dict();
  if (!sd) return std::nullopt;
  auto bbox = nums(document, sd->get("BBox"));
  if (!bbox || bbox->size() != 4) return std::nullopt;
  // The identity stands when /Matrix is absent or does not hold six numbers. The matrix itself
  // stays out of the result, because Do applies it when the form is drawn.
  double mm[6] = {1, 0, 0, 1, 0, 0};
  if (auto matrix = nums(document, sd->get("Matrix")); matrix && matrix->size() == 6) {
    std::copy(matrix->begin(), matrix->end(), mm);
  }
  const double x0 = std::min((*rect)[0], (*rect)[2]), x1 = std::max((*rect)[0], (*rect)[2]);
  const double y0 = std::min((*rect)[1], (*rect)[3]), y1 = std::max((*rect)[1], (*rect)[3]);
  double bx0 = std::numeric_limits<double>::infinity(), by0 = bx0;
  double bx1 = -bx0, by1 = -bx0;
  // All four corners are mapped, since under a rotation or skew the extremes need not come from
  // the two that /BBox names.
  for (int cx : {0, 2}) {
    for (int cy : {1, 3}) {
      const double x = (*bbox)[cx], y = (*bbox)[cy];
      const double u = mm[0] * x + mm[2] * y + mm[4], v = mm[1] * x + mm[3] * y + mm[5];
      bx0 = std::min(bx0, u), bx1 = std::max(bx1, u);
      by0 = std::min(by0, v), by1 = std::max(by1, v);
    }
  }
  const double w = bx1 - bx0, h = by1 - by0;
  // Written with ! so that a NaN, for which these comparisons are false, is refused too.
  if (!(w >= 1e-9) || !(h >= 1e-9)) return std::nullopt;
  const double sx = (x1 - x0) / w, sy = (y1 - y0) / h;
  const double tx = x0 - bx0 * sx, ty = y0 - by0 * sy;
  Placement p{{sx, 0, 0, sy, tx, ty}};
  // With a /Rect of 200 300 400 400, a scale of 2 and a page turned by 90, x0 = 200, y1 = 400, tx
  // = 200 and ty = 300 give 0 2 -2 0 300 400. The upper-left corner (0, 50) of a 100 by 50 box
  // still lands on (200, 400).
  if (flags(annotation) & kNoRotate) {
    // Turned back about the rectangle's upper-left corner, so that the
    // appearance reads upright on the rotated page.
    if (rotation == 90) p = {{0, sx, -sy, 0, x0 + y1 - ty, tx + y1 - x0}};
    if (rotation == 180) p = {{-sx, 0, 0, -sy, 2 * x0 - tx, 2 * y1 - ty}};
    if (rotation == 270) p = {{0, -sx, sy, 0, x0 - y1 + ty, x0 + y1 - tx}};
  }
  for (double v : p.m) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  return p;
}

// The check made before anything changes: an item whose drawing would lose
// characters, or that needs an appearance this build can't make, refuses
// the whole call.
std::expected<void, EditError> check(const Document& document, const std::vector<quarn_model::Page>& all,
                                     std::span<const std::size_t> pages, std::uint8_t selector, bool fields) {
  for (std::size_t index : pages) {
    auto page = current_page(document, all[index]);
    if (!page) continue;
    auto annots = annots_of(document, *page);
    if (!annots) continue;
    for (const Object& item : *annots) {
      Entry e = entry_of(document, item);
      // Items are chosen by the same three tests as in flatten_page, so the two have to change
      // together.
      if (!e.dict || !shown(*e.dict) || !selected(document, *e.dict, selector, fields)) continue;
      if (auto ch = quarn_fonts::undrawn_mark(*e.dict)) return std::unexpected(undrawable(*e.dict, index, *ch));
      // A comment drawn from a generated appearance must not lose text the
      // standard fonts can't show.
      if (!is_widget(*e.dict) && !appearance(document, *e.dict)) {
        if (auto culprit = quarn_annot::appearance::undrawable_text(*e.dict))
          return std::unexpected(undrawable(*e.dict, index, culprit->character));
      }
    }
  }
  return {};
}

// Below the counter's limit, tries names in turn until one is neither in the page's /XObject
// dictionary nor already given out. If TQFl0 is taken and counter is 0, the result is TQFl1 and
// counter ends at 2. added is searched as well because its names reach the dictionary only after
// the last item.
std::string next_name(const Dict& existing, const std::vector<std::pair<std::string, ObjRef>>& added,
                      std::uint32_t& counter) {
  auto taken = [&](const std::string& name) {
    return existing.contains(name) ||
           std::any_of(added.begin(), added.end(), [&](const auto& a) { return a.first == name; });
  };
  while (true) {
    std::string name;
    if (counter == std::numeric_limits<std::uint32_t>::max()) {
      name = fmt::format("{}{}", kDrawnName, existing.size() + added.size());
    } else {
      name = fmt::format("{}{}", kDrawnName, counter++);
    }
    if (!taken(name) || counter == std::numeric_limits<std::uint32_t>::max()) return name;
  }
}

std::expected<std::size_t, EditError> flatten_page(Document& document, const quarn_model::Page& record,
                                                   std::uint8_t selector, bool fields, RefSet& flattened_widgets) {
  auto page = current_page(document, record);
  if (!page) return 0;
  auto annots = annots_of(document, *page);
  if (!annots) return 0;

  Dict resources = resolved_dict(document, page->get("Resources"));
  Dict xobjects = resolved_dict(document, resources.get("XObject"));
  const int rotation = rotation_of(record.dict);

  // kept holds the selected items that have no appearance and are not empty fields; they stay even
  // when the item they reply to goes.
  RefSet removed, kept;
  std::unordered_set<std::size_t> removed_positions;
  std::vector<std::pair<std::string, ObjRef>> added;
  std::uint32_t counter = 0;
  std::string text;
  std::size_t drawn = 0;

  auto remove = [&](const Entry& e, std::size_t position) {
    if (e.ref) {
      removed.insert(*e.ref);
      if (is_widget(*e.dict)) flattened_widgets.insert(*e.ref);
    } else {
      removed_positions.insert(position);
    }
  };
  auto keep = [&](const Entry& e) {
    if (e.ref) kept.insert(*e.ref);
  };

  // Comments without an appearance get a generated one first, so they are
  // drawn like the rest; one the generator can't draw stays on the page.
  for (const Object& item : *annots) {
    // The generator is called by object number, so a comment written directly in the list is
    // passed over. The outcome is ignored: if no appearance was made, the next loop finds none and
    // keeps the item.
    Entry e = entry_of(document, item);
    if (!e.ref || !e.dict || is_widget(*e.dict) || !shown(*e.dict) ||
        !selected(document, *e.dict, selector, fields))
      continue;
    if (appearance(document, *e.dict)) continue;
    (void)quarn_annot::draw::set_appearance(document, e.ref->num, e.ref->generation);
  }

  for (std::size_t i = 0; i < annots->size(); ++i) {
    Entry e = entry_of(document, (*annots)[i]);
    if (!e.dict || !shown(*e.dict) || !selected(document, *e.dict, selector, fields)) continue;
    auto stream = appearance(document, *e.dict);
    if (stream) {
      if (auto p = placement(document, *e.dict, *stream, rotation)) {
        std::string name = next_name(xobjects, added, counter);
        text += fmt::format("q {} {} {} {} {} {} cm /{} Do Q\n", marks::n(p->m[0]), marks::n(p->m[1]),
                            marks::n(p->m[2]), marks::n(p->m[3]), marks::n(p->m[4]),
                            marks::n(p->m[5]), name);
        added.emplace_back(std::move(name), *stream);
        ++drawn;
        remove(e, i);
      } else if (is_widget(*e.dict)) {
        // A field whose appearance can't be placed (no area, say) leaves
        // the page undrawn.
        remove(e, i);
      }
      // Any other item whose appearance can't be placed is not drawn and
      // stays on the page.
    } else if (is_widget(*e.dict) && !has_value(document, *e.dict)) {
      // An empty field shows nothing: it goes without a drawing.
      remove(e, i);
    } else {
      keep(e);
    }
  }

  // Pop-ups and replies follow the item they belong to, in one visit in
  // list order: a reply to a reply removed earlier in the list goes too.
  if (!removed.empty() || !removed_positions.empty()) {
    for (const Object& item : *annots) {
      auto ref = item.as_ref();
      if (!ref || kept.contains(*ref)) continue;
      auto object = document.get(*ref);
      const Dict* d = object->as_dict();
      if (!d) continue;
      auto goes_with = [&](std::string_view key) {
        auto owner = d->reference(key);
        return owner && removed.contains(*owner);
      };
      if ((subtype(*d) == "Popup" && goes_with("Parent")) || goes_with("IRT")) removed.insert(*ref);
    }
  }

  Array remaining;
  for (std::size_t i = 0; i < annots->size(); ++i) {
    const Object& item = (*annots)[i];
    if (auto ref = item.as_ref(); ref && removed.contains(*ref)) continue;
    if (!item.is_ref() && removed_positions.contains(i)) continue;
    remaining.push_back(item);
  }

  // When items went without a drawing, the page's content and resources stay as they are.
  if (!text.empty()) {
    for (auto& [name, ref] : added) xobjects.set(name, Object(ref));
    resources.set("XObject", Object(std::move(xobjects)));
    // The merged copy becomes the page's own entry, so a resource dictionary that other pages
    // share is not altered. It is written before the content that uses its names.
    auto written = document.update_dict(record.id.num, record.id.generation,
                                        [&](Dict& d) { d.set("Resources", Object(resources)); });
    if (!written) return std::unexpected(from_cos(written.error()));
    page->set("Resources", Object(std::move(resources)));
    if (auto placed = place::place_tagged(document, record.id, "Flattened", text, false); !placed) {
      return std::unexpected(placed.error());
    }
  }

  // A list held as its own object is replaced there, and stays as an empty array when nothing
  // remains; a list held in the page is removed when empty.
  if (auto list = page->reference("Annots")) {
    if (auto set = document.set_existing(list->num, list->generation, Object(std::move(remaining))); !set) {
      return std::unexpected(from_cos(set.error()));
    }
  } else {
    auto written = document.update_dict(record.id.num, record.id.generation, [&](Dict& d) {
      if (remaining.empty()) {
        d.remove("Annots");
      } else {
        d.set("Annots", Object(std::move(remaining)));
      }
    });
    if (!written) return std::unexpected(from_cos(written.error()));
  }
  return drawn;
}

// Reads the pages as they stand after flattening. An annotation written directly in a list has no
// reference and is not in the set.
RefSet still_on_pages(const Document& document) {
  RefSet on;
  for (const auto& record : quarn_model::pages(document)) {
    auto page = current_page(document, record);
    if (!page) continue;
    auto annots = annots_of(document, *page);
    if (!annots) continue;
    for (const Object& item : *annots) {
      if (auto ref = item.as_ref()) on.insert(*ref);
    }
  }
  return on;
}

// With a null on_pages a leaf field goes only if it is in flattened_widgets; otherwise it also
// goes when no page lists it. A document without an /AcroForm is left alone.
std::expected<void, EditError> prune(Document& document, const RefSet& flattened_widgets, const RefSet* on_pages) {
  auto root = document.root();
  if (!root) return {};
  // Held to the end, because form_entry points into it and is read again after keep may have
  // changed the document.
  auto catalog = document.get(*root);
  const Dict* cat = catalog->dict_or_stream_dict();
  if (!cat) return {};
  const Object* form_entry = cat->get("AcroForm");
  if (!form_entry) return {};
  Dict form = resolved_dict(document, form_entry);
  Array fields;
  if (const Object* f = form.get("Fields")) {
    auto resolved = document.resolve(*f);
    if (const Array* a = resolved->as_array()) fields = *a;
  }
  prune_fields::MemoMap memo;
  Array remaining;
  for (const Object& field : fields) {
    auto ref = field.as_ref();
    if (ref && !prune_fields::keep(document, *ref, flattened_widgets, on_pages, memo, 0).stays) continue;
    remaining.push_back(field);
  }
  if (remaining.size() == fields.size() && flattened_widgets.empty()) return {};

  // A form that is its own object needs just its /Fields changed; a form inside the catalog has to
  // be written back whole.
  if (auto form_ref = form_entry->as_ref()) {
    auto written = document.update_dict(form_ref->num, form_ref->generation,
                                        [&](Dict& d) { d.set("Fields", Object(std::move(remaining))); });
    if (!written) return std::unexpected(from_cos(written.error()));
    return {};
  }
  form.set("Fields", Object(std::move(remaining)));
  auto written =
      document.update_dict(root->num, root->generation, [&](Dict& d) { d.set("AcroForm", Object(std::move(form))); });
  if (!written) return std::unexpected(from_cos(written.error()));
  return {};
}

}  // namespace

// All or nothing: one element that is not a number empties the result. An empty array gives an
// empty vector, so callers test the size before they index. Elements may be references, as each is
// resolved.
std::optional<std::vector<double>> nums(const Document& document, const Object* object) {
  if (!object) return std::nullopt;
  auto resolved = document.resolve(*object);
  const Array* array = resolved->as_array();
  if (!array) return std::nullopt;
  std::vector<double> out;
  out.reserve(array->size());
  for (const Object& element : *array) {
    auto value = document.resolve(element);
    auto number = value->as_f64();
    if (!number) return std::nullopt;
    out.push_back(*number);
  }
  return out;
}

// kFillSign leaves widgets out whatever fields says. With the other selectors, fields alone
// decides on widgets and the selector on the rest, so kNoComments takes nothing but widgets.
bool selected(const Document& document, const Dict& annotation, std::uint8_t selector, bool fields) {
  std::string_view type = subtype(annotation);
  if (selector == kFillSign) {
    if (type == "Link" || type == "Popup" || type == "Widget") return false;
    return quarn_annot::lookup::is_fill_sign(document, annotation);
  }
  if (type == "Widget") return fields;
  if (selector == kComments) return quarn_annot::info::is_comment_subtype(type);
  return false;
}

// Gives the reference of the stream to draw: /N itself, or, when /N is a dictionary of states, the
// entry that /AS names. If /N holds Yes as 12 0 R and Off as 13 0 R, an /AS of Yes gives 12 0 R.
// The stream has to be reached by reference, since the page's /XObject entry will point to it.
std::optional<ObjRef> appearance(const Document& document, const Dict& annotation) {
  const Object* ap_entry = annotation.get("AP");
  if (!ap_entry) return std::nullopt;
  auto ap = document.resolve(*ap_entry);
  const Dict* ap_dict = ap->dict_or_stream_dict();
  if (!ap_dict) return std::nullopt;
  const Object* normal = ap_dict->get("N");
  if (!normal) return std::nullopt;
  auto is_stream = [&](ObjRef ref) {
    auto target = document.get(ref);
    return target->is_stream();
  };
  if (auto ref = normal->as_ref(); ref && is_stream(*ref)) return ref;
  auto states_object = document.resolve(*normal);
  const Dict* states = states_object->as_dict();
  if (!states) return std::nullopt;
  auto state = annotation.name("AS");
  if (!state) return std::nullopt;
  const Object* chosen = states->get(*state);
  if (!chosen) return std::nullopt;
  if (auto ref = chosen->as_ref(); ref && is_stream(*ref)) return ref;
  return std::nullopt;
}

namespace prune_fields {

// Decides from the leaves upward whether a field stays, and rewrites /Kids where some went. A leaf
// stays if it is not flattened and, given on_pages, is listed on a page; a parent stays while one
// kid does, so an empty /Kids array makes it go. depth_limited says that the answer rests on the
// depth cap and might differ from a shallower start.
Answer keep(Document& document, ObjRef field, const RefSet& flattened_widgets, const RefSet* on_pages, MemoMap& memo,
            std::size_t depth) {
  if (flattened_widgets.contains(field)) return {false, false};
  if (depth > kMaxDepth) return {true, true};
  if (auto found = memo.find(field); found != memo.end()) {
    const Memo& m = found->second;
    if (!m.limited_at) return {m.stays, false};
    // A limited answer is good from the same depth or deeper, where no more of the tree can be
    // reached: one found at depth 5 serves at 7, but at 3 the field is walked again.
    if (depth >= *m.limited_at) return {m.stays, true};
  }
  // A provisional answer, set before the kids are visited: a field that is its own descendant
  // finds it and stops instead of descending to the cap.
  memo[field] = Memo{true, std::nullopt};

  Answer answer{true, false};
  auto object = document.get(field);
  const Dict* d = object->dict_or_stream_dict();
  if (d) {
    auto kids_object = d->get("Kids") ? document.resolve(*d->get("Kids")) : nullptr;
    const Array* kids = kids_object ? kids_object->as_array() : nullptr;
    if (kids) {
      Array remaining;
      bool limited = false;
      for (const Object& kid : *kids) {
        auto ref = kid.as_ref();
        if (!ref) {
          remaining.push_back(kid);
          continue;
        }
        Answer a = keep(document, *ref, flattened_widgets, on_pages, memo, depth + 1);
        limited = limited || a.depth_limited;
        if (a.stays) remaining.push_back(kid);
      }
      answer = {!remaining.empty(), limited};
      if (remaining.size() != kids->size()) {
        // The parent loses only the kids that went; a failure to write that
        // leaves the tree as it was, which still reads correctly.
        (void)document.update_dict(field.num, field.generation,
                                   [&](Dict& dd) { dd.set("Kids", Object(std::move(remaining))); });
      }
    } else {
      answer = {on_pages ? on_pages->contains(field) : true, false};
    }
  }
  memo[field] = Memo{answer.stays, answer.depth_limited ? std::optional<std::size_t>(depth) : std::nullopt};
  return answer;
}

}  // namespace prune_fields

std::expected<std::size_t, EditError> flatten_in(Document& document, std::span<const std::size_t> pages,
                                                 std::uint8_t selector, bool fields) {
  auto all = quarn_model::pages(document);
  // All indexes are tested before the first change, since all[index] is used unchecked from here
  // on.
  for (std::size_t index : pages) {
    if (index >= all.size()) return std::unexpected(no_page(index));
  }
  if (auto checked = check(document, all, pages, selector, fields); !checked) return std::unexpected(checked.error());

  RefSet flattened_widgets;
  std::size_t drawn = 0;
  for (std::size_t index : pages) {
    auto count = flatten_page(document, all[index], selector, fields, flattened_widgets);
    if (!count) return std::unexpected(count.error());
    drawn += *count;
  }

  bool every_page = true;
  for (std::size_t i = 0; i < all.size() && every_page; ++i) {
    every_page = std::find(pages.begin(), pages.end(), i) != pages.end();
  }
  // With every page flattened, a leaf field that no page lists has nothing left to show and goes
  // as well. After a partial run such a leaf is left alone, and just the flattened widgets and the
  // parents they leave empty go.
  if (fields && selector != kFillSign && every_page) {
    RefSet on = still_on_pages(document);
    if (auto pruned = prune(document, flattened_widgets, &on); !pruned) return std::unexpected(pruned.error());
  } else if (!flattened_widgets.empty()) {
    if (auto pruned = prune(document, flattened_widgets, nullptr); !pruned) return std::unexpected(pruned.error());
  }
  return drawn;
}

std::expected<std::size_t, EditError> flatten_which(Document& document, std::span<const std::size_t> pages,
                                                    std::uint8_t selector, bool fields) {
  Document copy = document.clone();
  auto drawn = flatten_in(copy, pages, selector, fields);
  if (!drawn) return drawn;
  document = std::move(copy);
  return drawn;
}

std::expected<std::size_t, EditError> flatten(Document& document, std::span<const std::size_t> pages, bool comments,
                                              bool fields) {
  return flatten_which(document, pages, comments ? kComments : kNoComments, fields);
}

std::expected<std::size_t, EditError> flatten_fill_sign(Document& document, std::span<const std::size_t> pages) {
  return flatten_which(document, pages, kFillSign, false);
}

}  // namespace quarn_edit::flatten
