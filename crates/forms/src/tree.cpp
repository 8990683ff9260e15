/*
 * Builds and edits the field tree of a document's interactive form: it makes sure a form
 * dictionary is there, finds fields by the parts of their names, and links or unlinks them at the
 * top level or under a parent. A full name is split by name_parts, tested by check_place and put
 * in place by attach, which creates missing parents and leaves the list edits to link.
 * Dictionaries are read as copies, changed and stored back, so an edit reaches the document only
 * with its store. The Document is the only state shared, and a copy read before another call's
 * store may be out of date.
 */
#include "quarn_forms/author/tree.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "quarn_forms/field.hpp"
#include "author/store.hpp"
#include "text.hpp"

namespace quarn_forms::author::tree {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;
using author::store::dict_of;
using author::store::store_dict;

namespace {

// Resource name first, base font second. ensure_form tests the resource name alone, so a form that
// already defines "Helv" keeps its own font under it.
constexpr std::pair<std::string_view, std::string_view> kDefaultFonts[] = {
    {"Helv", "Helvetica"}, {"TiRo", "Times-Roman"}, {"Cour", "Courier"}};

// Value keys a parent must not hold over fields put under it.
constexpr std::string_view kValueKeys[] = {"V", "DV", "MaxLen"};

// A /Parent chain longer than this is taken as broken.
constexpr std::size_t kMaxAncestors = 65;

// Widths and a descriptor are left out, which PDF has long allowed for its standard 14 fonts; a
// base outside that set would need them.
Dict default_font(std::string_view base) {
  Dict d;
  d.set("Type", Object::name("Font"));
  d.set("Subtype", Object::name("Type1"));
  d.set("BaseFont", Object::name(base));
  d.set("Encoding", Object::name("WinAnsiEncoding"));
  return d;
}

// The dictionary found under `key`, following one reference; empty otherwise.
Dict dict_under(const Document& document, const Dict& owner, std::string_view key) {
  // A missing key and a value of another type both come back as an empty dictionary, so a caller
  // can't tell them apart.
  const Object* entry = owner.get(key);
  if (!entry) return {};
  auto held = document.resolve(*entry);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return {};
}

// The result is a copy, and anything but an array reads as empty. Callers that append and store
// therefore replace a malformed list with a fresh one.
Array array_under(const Document& document, const Dict& owner, std::string_view key) {
  const Object* entry = owner.get(key);
  if (!entry) return {};
  auto held = document.resolve(*entry);
  if (const Array* a = held->as_array()) return *a;
  return {};
}

// Reverses name_parts for messages: the parts "a" and "b" give "a.b".
std::string joined(const std::vector<std::string_view>& parts) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
  return out;
}

FormError cos(CosError e) { return FormError::cos(std::move(e)); }

// Stores `object` under a reference the document knows.
std::expected<void, FormError> store_object(Document& document, ObjRef ref, Object object) {
  if (auto r = document.set_existing(ref.num, ref.generation, std::move(object)); !r) return std::unexpected(cos(r.error()));
  return {};
}

// A direct object has no reference and so matches no target.
bool is_ref_to(const Object& e, ObjRef target) {
  auto r = e.as_ref();
  return r && *r == target;
}

// Removes `child` from the array under `key` of the container, which is then
// stored with a direct array. A container without a dictionary is left as it
// is rather than replaced.
void remove_from(Document& document, ObjRef container, std::string_view key, ObjRef child) {
  auto held = document.get(container);
  // The whole object is copied, not just its dictionary, so that a stream container is stored back
  // as a stream.
  Object copy = *held;
  Dict* d = copy.dict_or_stream_dict_mut();
  if (!d) return;
  Array kept;
  // Each entry naming the child is dropped, so a child listed twice is gone after one call. The
  // others keep their order.
  for (auto& e : array_under(document, *d, key))
    if (!is_ref_to(e, child)) kept.push_back(std::move(e));
  d->set(std::string(key), Object(std::move(kept)));
  document.set(container.num, container.generation, std::move(copy));
}

// The ancestors of a field, nearest first, bounded and loop-safe.
std::vector<Dict> ancestors(const Document& document, ObjRef field) {
  std::vector<Dict> out;
  auto own = dict_of(document, field);
  if (!own) return out;
  std::optional<ObjRef> next = own->reference("Parent");
  std::unordered_set<ObjRef> visited;
  // The visited set ends a loop and its size bounds the walk. With A and B as each other's parent,
  // the walk from A gives B, then A, and stops when B comes up again. A chain that is too long is
  // cut to its nearest ancestors, not refused.
  while (next && visited.size() < kMaxAncestors && !visited.contains(*next)) {
    visited.insert(*next);
    auto d = dict_of(document, *next);
    if (!d) break;
    next = d->reference("Parent");
    out.push_back(std::move(*d));
  }
  return out;
}

}  // namespace

// A name object is accepted beside the usual string. Any other type counts as no name, and the
// lookups pass over such a node.
std::optional<std::string> partial_name(const Object& t) {
  if (auto s = t.as_string()) return s->to_text();
  if (auto n = t.as_name()) return name_text(*n);
  return std::nullopt;
}

// Both results are separate copies: a change to the fonts shows up neither in the resources nor in
// the document until store_form_fonts writes them back.
std::pair<Dict, Dict> form_fonts(const Document& document, const Dict& form) {
  Dict resources = dict_under(document, form, "DR");
  Dict fonts = dict_under(document, resources, "Font");
  return {std::move(resources), std::move(fonts)};
}

bool inline_fonts_as_objects(Document& document, Dict& fonts) {
  // Collected first, because setting entries during the loop would change the dictionary being
  // iterated.
  std::vector<std::pair<std::string, Object>> moved;
  for (const auto& [key, value] : fonts)
    if (value.is_dict()) moved.emplace_back(key, value);
  // The new objects are in the document at once, but `fonts` is still the caller's copy. When this
  // returns true the caller has to store it, or nothing refers to them.
  for (auto& [key, value] : moved) fonts.set(key, Object(document.add(std::move(value))));
  return !moved.empty();
}

void store_form_fonts(Document& document, Dict& form, Dict& resources, const Dict& fonts) {
  // Works from the inside out: the fonts go into the resources before the resources are copied on,
  // or the stored resources would lack them. Where an entry is a reference, its object is
  // overwritten and the reference stays. `form` itself may change here, so the caller stores it
  // afterwards.
  if (auto r = resources.reference("Font"))
    document.set(r->num, r->generation, Object(fonts));
  else
    resources.set("Font", Object(fonts));
  if (auto r = form.reference("DR"))
    document.set(r->num, r->generation, Object(resources));
  else
    form.set("DR", Object(resources));
}

std::expected<ObjRef, FormError> ensure_form(Document& document) {
  auto root = document.root();
  if (!root) return std::unexpected(FormError::no_form());
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  std::optional<ObjRef> form_ref;
  const Object* entry = cd ? cd->get("AcroForm") : nullptr;
  // A form is used in place only when it is a reference that leads to a dictionary. One written
  // directly in the catalog, or a reference to something else, gets a new object below.
  if (entry && entry->as_ref()) {
    auto target = document.get(*entry->as_ref());
    if (target->dict_or_stream_dict()) form_ref = *entry->as_ref();
  }
  if (!form_ref) {
    if (!cd) return std::unexpected(cos(CosError::not_dictionary(*root)));
    // A form written directly in the catalog moves to the new object with its entries; in the
    // other cases the new form starts empty.
    Dict seed;
    if (entry && entry->as_dict()) seed = *entry->as_dict();
    auto added = document.add(Object(std::move(seed)));
    Object new_catalog = *catalog;
    new_catalog.dict_or_stream_dict_mut()->set("AcroForm", Object(added));
    if (auto r = store_object(document, *root, std::move(new_catalog)); !r) return std::unexpected(r.error());
    form_ref = added;
  }
  auto current = document.get(*form_ref);
  Object form_object = *current;
  Dict* form = form_object.dict_or_stream_dict_mut();
  if (!form) {
    form_object = Object(Dict{});
    form = form_object.as_dict_mut();
  }
  // Here and below only what is missing gets filled in, so existing fields, default appearance and
  // fonts survive repeated calls.
  if (!form->contains("Fields")) form->set("Fields", Object(Array{}));
  if (!form->contains("DA")) form->set("DA", Object(PdfString{std::string(kDefaultDa), false}));
  auto [resources, fonts] = form_fonts(document, *form);
  bool changed = inline_fonts_as_objects(document, fonts);
  for (const auto& [name, base] : kDefaultFonts) {
    if (fonts.contains(name)) continue;
    // Added as a reference from the start, so these fonts need no pass through
    // inline_fonts_as_objects.
    fonts.set(std::string(name), Object(document.add(Object(default_font(base)))));
    changed = true;
  }
  // Has to come before the form is stored: `form` points into form_object, which the next step
  // moves away, and storing the fonts may still change it.
  if (changed) store_form_fonts(document, *form, resources, fonts);
  document.set(form_ref->num, form_ref->generation, std::move(form_object));
  return *form_ref;
}

// The parts are views into `full_name`, whose text must outlive them. On success there is at least
// one part.
std::expected<std::vector<std::string_view>, FormError> name_parts(std::string_view full_name) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  // Stops once there is one part more than allowed, which is enough to refuse the name without
  // splitting the rest of a very long one.
  while (parts.size() <= kMaxNameParts) {
    auto dot = full_name.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(full_name.substr(start));
      break;
    }
    parts.push_back(full_name.substr(start, dot - start));
    start = dot + 1;
  }
  if (parts.size() > kMaxNameParts)
    return std::unexpected(
        FormError::invalid(fmt::format("field names can have at most {} parts", kMaxNameParts)));
  // "a..b" splits into "a", an empty part and "b", and "a." ends with an empty part, so both are
  // refused. An empty name gives one empty part and fails here too.
  for (auto p : parts)
    if (detail::is_blank(p))
      return std::unexpected(
          FormError::invalid("field names can't be empty, or have an empty part between periods"));
  return parts;
}

Array list_of(const Document& document, ObjRef object, std::string_view key) {
  auto d = dict_of(document, object);
  return d ? array_under(document, *d, key) : Array{};
}

// Without a parent the search covers the form's top-level /Fields. The first match in list order
// wins, and direct entries are skipped because they have no reference to return.
std::optional<ObjRef> child_named(const Document& document, ObjRef form, std::optional<ObjRef> parent,
                                  std::string_view part) {
  for (const auto& e : parent ? list_of(document, *parent, "Kids") : list_of(document, form, "Fields")) {
    auto r = e.as_ref();
    if (!r) continue;
    auto d = dict_of(document, *r);
    if (!d) continue;
    const Object* t = d->get("T");
    // Kids without /T, such as the plain widgets of a field, have no name of their own to compare.
    if (!t) continue;
    auto held = document.resolve(*t);
    if (auto text = partial_name(*held); text && *text == part) return *r;
  }
  return std::nullopt;
}

std::expected<void, FormError> check_place(const Document& document, ObjRef form, ObjRef field,
                                           const std::vector<std::string_view>& parts, const Entries& extra) {
  if (parts.empty()) return std::unexpected(FormError::invalid("field names can't be empty"));
  // Judges the field as it will be once `extra` is applied, with those entries overriding the ones
  // it holds now. A field not yet stored counts as empty.
  Dict merged = dict_of(document, field).value_or(Dict{});
  for (const auto& [key, value] : extra) merged.set(key, value);
  std::optional<ObjRef> parent;
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    auto found = child_named(document, form, parent, parts[i]);
    // A missing parent ends the check with success: nothing can exist below it, and attach will
    // create it without a value.
    if (!found) return {};
    if (auto d = dict_of(document, *found)) {
      for (auto key : kValueKeys) {
        // Only a key the field lacks would be inherited. With /V on "a", a field going to "a.b" is
        // refused unless it has its own /V.
        if (d->contains(key) && !merged.contains(key))
          return std::unexpected(FormError::invalid(fmt::format("{} holds a value for the fields under it, so {} can't be put there",
                                                                quoted(parts[i]), quoted(joined(parts)))));
      }
    }
    parent = found;
  }
  if (child_named(document, form, parent, parts.back()))
    return std::unexpected(FormError::invalid(fmt::format("a field named {} already exists", quoted(joined(parts)))));
  return {};
}

// Returns the message for a conflict, or none when both names can stand side by side.
std::optional<std::string> clash(std::string_view new_name, std::string_view existing) {
  if (new_name == existing) return fmt::format("a field named {} already exists", quoted(new_name));
  auto parent_of = [](std::string_view a, std::string_view b) {
    // The size test keeps the index in range, and the period keeps whole parts apart: "a" is a
    // parent of "a.b" but not of "ab".
    return b.size() > a.size() && b.starts_with(a) && b[a.size()] == '.';
  };
  // Tested both ways, since either name could turn the other into a parent.
  if (parent_of(new_name, existing) || parent_of(existing, new_name))
    return fmt::format("{} can't be used beside the field {}", quoted(new_name), quoted(existing));
  return std::nullopt;
}

// Only extends the list. It neither looks for a duplicate nor writes /Parent into the child;
// attach deals with both before calling it.
std::expected<void, FormError> link(Document& document, ObjRef form, std::optional<ObjRef> parent, ObjRef child) {
  if (parent) {
    auto d = dict_of(document, *parent);
    if (!d) return std::unexpected(cos(CosError::not_dictionary(*parent)));
    Array kids = array_under(document, *d, "Kids");
    kids.emplace_back(child);
    d->set("Kids", Object(std::move(kids)));
    return store_dict(document, *parent, std::move(*d));
  }
  Dict d = dict_of(document, form).value_or(Dict{});
  Array fields = array_under(document, d, "Fields");
  fields.emplace_back(child);
  d.set("Fields", Object(std::move(fields)));
  auto held = document.get(form);
  Object copy = *held;
  // Replaces the dictionary inside the copied object, so the object keeps its type; one without a
  // dictionary becomes a plain dictionary.
  if (Dict* own = copy.dict_or_stream_dict_mut())
    *own = std::move(d);
  else
    copy = Object(std::move(d));
  document.set(form.num, form.generation, std::move(copy));
  return {};
}

std::expected<void, FormError> attach(Document& document, ObjRef form, ObjRef field,
                                      const std::vector<std::string_view>& parts) {
  if (parts.empty()) return std::unexpected(FormError::invalid("field names can't be empty"));
  // Comes before any parent is created, so that a refused name leaves the tree untouched.
  if (auto placed = check_place(document, form, field, parts, {}); !placed) return placed;
  std::optional<ObjRef> parent;
  bool inherits_flags = false;
  // The last part is the field's own. For "a.b.c" with only "a" present, "a" is reused, "b" is
  // created under it, and the field becomes "c".
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (auto found = child_named(document, form, parent, parts[i])) {
      parent = found;
      if (auto d = dict_of(document, *found); d && (d->contains("Ff") || d->contains("Q"))) inherits_flags = true;
      continue;
    }
    Dict node;
    node.set("T", Object(PdfString::text(parts[i])));
    node.set("Kids", Object(Array{}));
    if (parent) node.set("Parent", Object(*parent));
    ObjRef created = document.add(Object(std::move(node)));
    // Linked at once, so the next missing part can be added to this node's /Kids.
    if (auto linked = link(document, form, parent, created); !linked) return linked;
    parent = created;
  }
  auto d = dict_of(document, field);
  if (!d) return std::unexpected(cos(CosError::not_dictionary(field)));
  d->set("T", Object(PdfString::text(parts.back())));
  // A top-level field must lose an old /Parent, because detach would follow it and search that
  // parent's /Kids instead of /Fields.
  if (parent)
    d->set("Parent", Object(*parent));
  else
    d->remove("Parent");
  if (inherits_flags) {
    // Parents the field joins would otherwise lend it their flags and
    // alignment.
    if (!d->contains("Ff")) d->set("Ff", Object(0));
    // Zero is the PDF default for both keys, and an entry of the field's own ends the inheritance.
    if (!d->contains("Q")) d->set("Q", Object(0));
  }
  // Stored before it is linked, so a field that can't be written never appears in a list.
  if (auto stored = store_dict(document, field, std::move(*d)); !stored) return stored;
  return link(document, form, parent, field);
}

// Takes the field out of its list and no more: its dictionary, its /Parent and its place on a page
// stay.
std::expected<void, FormError> detach(Document& document, ObjRef field) {
  if (auto d = dict_of(document, field)) {
    if (auto parent = d->reference("Parent")) {
      remove_from(document, *parent, "Kids", field);
      return {};
    }
  }
  auto root = document.root();
  if (!root) return std::unexpected(FormError::no_form());
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* entry = cd ? cd->get("AcroForm") : nullptr;
  // Without a form there is no list to leave, which counts as success.
  if (!entry) return {};
  if (auto r = entry->as_ref()) {
    remove_from(document, *r, "Fields", field);
    return {};
  }
  if (const Dict* direct = entry->as_dict()) {
    // This form lives inside the catalog, so the change has to be stored with the catalog.
    Dict form = *direct;
    Array kept;
    for (auto& e : array_under(document, form, "Fields"))
      if (!is_ref_to(e, field)) kept.push_back(std::move(e));
    form.set("Fields", Object(std::move(kept)));
    Object new_catalog = *catalog;
    new_catalog.dict_or_stream_dict_mut()->set("AcroForm", Object(std::move(form)));
    return store_object(document, *root, std::move(new_catalog));
  }
  return {};
}

std::expected<void, FormError> add_to_page(Document& document, ObjRef page, std::uint32_t widget_number) {
  // Generation 0 is assumed, so the number must belong to an object of that generation.
  const ObjRef widget{widget_number, 0};
  auto d = dict_of(document, page);
  const Object* annots = d ? d->get("Annots") : nullptr;
  Array list;
  if (annots) {
    if (auto r = annots->as_ref()) {
      auto held = document.get(*r);
      if (const Array* a = held->as_array()) {
        // An array held by reference grows in its own object and the page stays unchanged. If the
        // reference leads to something else, a new direct list takes its place below.
        Array grown = *a;
        grown.emplace_back(widget);
        document.set(r->num, r->generation, Object(std::move(grown)));
        return {};
      }
    } else if (const Array* a = annots->as_array()) {
      list = *a;
    }
  }
  list.emplace_back(widget);
  // Without a page dictionary `annots` is null, so control arrives here before anything was
  // written.
  if (!d) return std::unexpected(cos(CosError::not_dictionary(page)));
  d->set("Annots", Object(std::move(list)));
  return store_dict(document, page, std::move(*d));
}

// Depends on the current /Parent chain, so it has to be read before a move changes that entry.
Dict inherited(const Document& document, ObjRef field) {
  Dict out;
  Dict own = dict_of(document, field).value_or(Dict{});
  for (const auto& a : ancestors(document, field)) {
    for (auto key : kInheritable) {
      // Ancestors come nearest first, so the first value found wins: with /Q on both parent and
      // grandparent, the parent's is taken. Keys the field holds itself are left out.
      if (out.contains(key) || own.contains(key)) continue;
      if (const Object* v = a.get(key)) out.set(std::string(key), *v);
    }
  }
  return out;
}

std::expected<void, FormError> own_inherited(Document& document, ObjRef field, const Dict& entries) {
  if (entries.empty()) return {};
  auto d = dict_of(document, field);
  if (!d) return std::unexpected(cos(CosError::not_dictionary(field)));
  // Overwrites entries of the same key. The result of inherited has none the field held when it
  // was read.
  for (const auto& [key, value] : entries) d->set(key, value);
  return store_dict(document, field, std::move(*d));
}

// Asks for the key alone, whatever its value, starting from the parent and not the field.
bool ancestor_sets(const Document& document, ObjRef field, std::string_view key) {
  auto chain = ancestors(document, field);
  return std::any_of(chain.begin(), chain.end(), [&](const Dict& d) { return d.contains(key); });
}

// Reads without creating a form: a document that has none gives an empty list. Entries without a
// usable /T are left out, so positions here needn't match those in /Fields.
std::vector<std::string> top_names(const Document& document) {
  std::vector<std::string> out;
  auto root = document.root();
  if (!root) return out;
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  if (!cd) return out;
  Dict form = dict_under(document, *cd, "AcroForm");
  for (const auto& e : array_under(document, form, "Fields")) {
    auto held = document.resolve(e);
    const Dict* d = held->dict_or_stream_dict();
    const Object* t = d ? d->get("T") : nullptr;
    if (!t) continue;
    if (auto text = partial_name(*t)) out.push_back(std::move(*text));
  }
  return out;
}

std::string free_name(std::string_view base, const std::vector<std::string>& top,
                      const std::vector<std::string>& taken) {
  for (std::uint64_t n = 1;; ++n) {
    std::string candidate = fmt::format("{}{}", base, n);
    auto used = [&](const std::string& name) {
      // A longer name blocks the candidate only if it lies under it. With base "Text", "Text1" in
      // `top` and "Text2.a" in `taken`, the result is "Text3"; "Text10" alone would not block
      // "Text1".
      return name == candidate ||
             (name.size() > candidate.size() && name.starts_with(candidate) && name[candidate.size()] == '.');
    };
    if (std::find(top.begin(), top.end(), candidate) != top.end()) continue;
    if (std::any_of(taken.begin(), taken.end(), used)) continue;
    return candidate;
  }
}

}  // namespace quarn_forms::author::tree
