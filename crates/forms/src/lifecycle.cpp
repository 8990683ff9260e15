/*
 * Removes, splits and duplicates form fields and their widgets while keeping the places that refer
 * to them in step: page /Annots, the /Kids and /Parent tree, and the calculation order /CO. The
 * public operations read the fields afresh from the document, find their target, and then edit
 * through shared helpers. Deletion runs from the pages to the field tree to /CO, then climbs to
 * remove parents left empty. Duplication first splits a field merged with its widget, so that
 * copies can hang beside the original under /Kids. Edits are written step by step with no
 * rollback, so checks that can refuse a request belong before the first write.
 */
#include "quarn_forms/author/lifecycle.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "quarn_forms/author/tree.hpp"
#include "quarn_forms/read.hpp"
#include "author/store.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/af/script.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/appearances/redraw.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::author::lifecycle {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

using store::dict_of;
using store::resolved_array;
using store::store_dict;

namespace {

// The keys of a merged dictionary that belong to its widget annotation, in
// the order a split widget receives (and the field loses) them.
constexpr std::string_view kWidgetKeyOrder[] = {"Type", "Subtype", "Rect",   "P", "AP",           "AS", "MK",
                                                "F",    "BS",      "Border", "H", "StructParent", "A"};

// Triggers of an annotation's additional actions; the others are the field's.
constexpr std::string_view kAnnotationTriggers[] = {"E", "X", "D", "U", "Fo", "Bl", "PO", "PC", "PV", "PI"};

FormError cos(CosError e) { return FormError::cos(std::move(e)); }



// Only references can match. An annotation or kid written directly into the array has no object
// number and is always kept.
bool picked(const Object& e, const RefSet& refs) {
  auto r = e.as_ref();
  return r && refs.contains(*r);
}


// Replaces the page's /Annots with `entries`: in the referenced array object
// when /Annots is a reference, otherwise directly in the page.
std::expected<void, FormError> write_annots(Document& document, ObjRef page, Dict page_dict, Array entries) {
  // Writing into the referenced array keeps the page's /Annots a reference and leaves the page
  // dictionary untouched.
  if (auto r = page_dict.reference("Annots")) {
    document.set(r->num, r->generation, Object(std::move(entries)));
    return {};
  }
  page_dict.set("Annots", Object(std::move(entries)));
  return store_dict(document, page, std::move(page_dict));
}

// The result points into the caller's vector, which must outlive it and stay unmodified. If
// several fields share a name, the first one wins.
const Field* find_named(const std::vector<Field>& fields, std::string_view name) {
  auto it = std::find_if(fields.begin(), fields.end(), [&](const Field& f) { return f.name == name; });
  return it == fields.end() ? nullptr : &*it;
}

std::expected<std::vector<Field>, FormError> fields_of(const Document& document) {
  auto form = read::enumerate(document);
  if (!form) return std::unexpected(form.error());
  return std::move(form->fields);
}

}  // namespace

// Sorts the triggers into the annotation's and the field's share. A share without entries is
// returned as no value, so that callers don't write an empty /AA.
std::pair<std::optional<Dict>, std::optional<Dict>> split_triggers(const Dict& aa) {
  Dict annotation;
  Dict field;
  for (const auto& [key, value] : aa) {
    bool annot = std::find(std::begin(kAnnotationTriggers), std::end(kAnnotationTriggers), key) !=
                 std::end(kAnnotationTriggers);
    (annot ? annotation : field).set(key, value);
  }
  return {annotation.empty() ? std::nullopt : std::optional<Dict>(std::move(annotation)),
          field.empty() ? std::nullopt : std::optional<Dict>(std::move(field))};
}

// Removes the entries that `pick` selects from the form's /CO. A document without a catalog, form
// or matching entry is a success and is not written to.
std::expected<void, FormError> drop_from_calculation_order(Document& document,
                                                           const std::function<bool(ObjRef)>& pick) {
  auto root = document.root();
  if (!root) return {};
  auto catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* entry = cd ? cd->get("AcroForm") : nullptr;
  if (!entry) return {};
  auto form_held = document.resolve(*entry);
  const Dict* form = form_held->dict_or_stream_dict();
  if (!form) return {};
  const Object* co = form->get("CO");
  Array entries = resolved_array(document, co);
  Array kept;
  for (auto& e : entries) {
    auto r = e.as_ref();
    if (!(r && pick(*r))) kept.push_back(std::move(e));
  }
  // Nothing was dropped, so nothing is written. Past this point at least one entry was removed, so
  // `co` points to a real entry.
  if (kept.size() == entries.size()) return {};
  // The shortened list goes back to the innermost object that holds it: the array's own object if
  // /CO is a reference, else the form's object, else the catalog with the form inside it. Writing
  // it elsewhere would leave the old list in force.
  if (auto r = co->as_ref()) {
    auto target = document.get(*r);
    if (target->as_array()) {
      document.set(r->num, r->generation, Object(std::move(kept)));
      return {};
    }
  }
  if (auto form_ref = entry->as_ref()) {
    Dict changed = *form;
    changed.set("CO", Object(std::move(kept)));
    return store_dict(document, *form_ref, std::move(changed));
  }
  // Neither /CO nor /AcroForm is an object of its own here, so the form is rebuilt inside a copy
  // of the catalog.
  Dict changed_catalog = *cd;
  Dict changed_form = *form;
  changed_form.set("CO", Object(std::move(kept)));
  changed_catalog.set("AcroForm", Object(std::move(changed_form)));
  return store_dict(document, *root, std::move(changed_catalog));
}

// Walks all pages instead of trusting a widget's own idea of its page, so an annotation listed on
// several pages is removed from each of them.
std::expected<void, FormError> drop_from_pages(Document& document, const RefSet& refs) {
  if (refs.empty()) return {};
  for (ObjRef page : read::page_refs(document)) {
    auto d = dict_of(document, page);
    if (!d || !d->contains("Annots")) continue;
    Array all = resolved_array(document, d->get("Annots"));
    Array kept;
    for (auto& e : all)
      if (!picked(e, refs)) kept.push_back(std::move(e));
    // A page that lost nothing is not rewritten.
    if (kept.size() == all.size()) continue;
    if (auto w = write_annots(document, page, std::move(*d), std::move(kept)); !w) return w;
  }
  return {};
}

// Takes out the field together with its widgets. `field` is a snapshot read before the edits, so
// its widget list remains usable while the document changes.
std::expected<void, FormError> delete_found_field(Document& document, const Field& field) {
  RefSet widgets;
  for (const auto& w : field.widgets) widgets.insert(w.object);
  if (auto dropped = drop_from_pages(document, widgets); !dropped) return dropped;
  std::optional<ObjRef> parent;
  // Read while the field is still attached, because the climb at the end starts from this parent.
  if (auto d = dict_of(document, field.object)) parent = d->reference("Parent");
  if (auto detached = tree::detach(document, field.object); !detached) return detached;
  if (auto dropped = drop_from_calculation_order(
          document, [&](ObjRef r) { return r == field.object || widgets.contains(r); });
      !dropped)
    return dropped;
  return drop_emptied_parents(document, parent);
}

// Climbs from `parent` and removes each ancestor whose /Kids is an empty array, stopping at the
// first that still has kids. After deleting a.b.c, b goes if c was its only kid, and then a goes
// if b was its only one.
std::expected<void, FormError> drop_emptied_parents(Document& document, std::optional<ObjRef> parent) {
  // Parents left without kids would read as fields of their own.
  RefSet removed;
  // The set of removed objects also ends the loop if the /Parent links form a circle.
  while (parent && !removed.contains(*parent)) {
    auto d = dict_of(document, *parent);
    if (!d) break;
    const Object* kids = d->get("Kids");
    // A missing /Kids is not the same as an empty one: such an object may be a field in its own
    // right and is left alone.
    if (!kids) break;
    auto held = document.resolve(*kids);
    const Array* arr = held->as_array();
    if (!arr || !arr->empty()) break;
    // Taken before the detach, so that the climb doesn't depend on what the detached object still
    // holds.
    auto next = d->reference("Parent");
    removed.insert(*parent);
    if (auto dropped = drop_from_pages(document, RefSet{*parent}); !dropped) return dropped;
    if (auto detached = tree::detach(document, *parent); !detached) return detached;
    parent = next;
  }
  if (removed.empty()) return {};
  // One pass for all removed ancestors, instead of rewriting /CO at each level.
  return drop_from_calculation_order(document, [&](ObjRef r) { return removed.contains(r); });
}

std::expected<void, FormError> delete_field(Document& document, std::string_view name) {
  auto fields = fields_of(document);
  if (!fields) return std::unexpected(fields.error());
  const Field* found = find_named(*fields, name);
  if (!found) return std::unexpected(FormError::no_field(std::string(name)));
  return delete_found_field(document, *found);
}

// Finds the field by its object instead of its name, which tells apart fields that share a name.
std::expected<void, FormError> delete_field_object(Document& document, ObjRef field) {
  auto fields = fields_of(document);
  if (!fields) return std::unexpected(fields.error());
  auto it = std::find_if(fields->begin(), fields->end(), [&](const Field& f) { return f.object == field; });
  if (it == fields->end())
    return std::unexpected(
        FormError::no_field(fmt::format("ObjRef {{ num: {}, gen: {} }}", field.num, field.generation)));
  return delete_found_field(document, *it);
}

// Tells whether /DV names a state that vanishes with the widget at `index`. `widgets` must be the
// list from before the removal, because `index` counts in it and the widget itself has to be
// passed over. A state that another widget also offers is still valid.
bool default_names_removed_state(const Document& document, const Dict& field, const std::vector<Widget>& widgets,
                                 std::size_t index, std::string_view state) {
  const Object* dv = field.get("DV");
  if (!dv) return false;
  auto held = document.resolve(*dv);
  auto name = held->as_name();
  if (!name || name_text(*name) != state) return false;
  for (std::size_t i = 0; i < widgets.size(); ++i)
    if (i != index && widgets[i].on_state == state) return false;
  return true;
}

// `index` counts from zero in the field's widget list, while the error message counts from one.
std::expected<void, FormError> delete_widget(Document& document, std::string_view name, std::size_t index) {
  auto fields = fields_of(document);
  if (!fields) return std::unexpected(fields.error());
  const Field* found = find_named(*fields, name);
  if (!found) return std::unexpected(FormError::no_field(std::string(name)));
  const Field& field = *found;
  if (index >= field.widgets.size())
    return std::unexpected(FormError::invalid(fmt::format("{} has no widget {}", name, index + 1)));
  const Widget& w = field.widgets[index];
  // A field's last widget takes the field with it. So does a widget that shares its object with
  // the field, since the one can't be removed without the other.
  if (field.widgets.size() < 2 || w.object == field.object) return delete_found_field(document, field);
  // The field itself is rewritten below: one that can't be read is refused
  // before anything is taken off the pages.
  if (!dict_of(document, field.object)) return std::unexpected(cos(CosError::not_dictionary(field.object)));

  const bool toggles = field.kind == FieldKind::CheckBox || field.kind == FieldKind::Radio;
  // /Opt can be matched to widgets by position only when both have the same length. Otherwise it
  // is left as it is.
  const bool options_per_widget = toggles && field.options.size() == field.widgets.size();
  auto shares_state = [&](const std::string& state) {
    for (std::size_t i = 0; i < field.widgets.size(); ++i)
      if (i != index && field.widgets[i].on_state == state) return true;
    return false;
  };
  // Decided before anything is removed. The value is reset only if it names this widget's state
  // and no other widget has it: with states A, B, B and value B, deleting one B leaves the value
  // valid.
  const bool reset_value = w.on_state &&
                           std::find(field.values.begin(), field.values.end(), *w.on_state) != field.values.end() &&
                           !shares_state(*w.on_state);

  if (auto dropped = drop_from_pages(document, RefSet{w.object}); !dropped) return dropped;
  if (auto detached = tree::detach(document, w.object); !detached) return detached;
  if (auto dropped = drop_from_calculation_order(document, [&](ObjRef r) { return r == w.object; }); !dropped)
    return dropped;

  // Read again because the detach above may already have changed this dictionary; an older copy
  // would undo that when stored.
  auto read = dict_of(document, field.object);
  if (!read) return std::unexpected(cos(CosError::not_dictionary(field.object)));
  Dict d = std::move(*read);
  const Dict original = d;
  // Drops the widget from /Kids if it is still listed there. If the detach already removed it,
  // /Kids stays as it stands.
  if (const Object* kids = d.get("Kids")) {
    auto held = document.resolve(*kids);
    if (const Array* all = held->as_array();
        all && std::any_of(all->begin(), all->end(), [&](const Object& e) { return picked(e, RefSet{w.object}); })) {
      Array kept;
      for (const auto& e : *all)
        if (!picked(e, RefSet{w.object})) kept.push_back(e);
      d.set("Kids", Object(std::move(kept)));
    }
  }
  if (options_per_widget) {
    if (const Object* opt = d.get("Opt")) {
      auto held = document.resolve(*opt);
      // Checked again on the stored array, since field.options is the reader's view and the erase
      // below needs `index` to be within this one.
      if (const Array* a = held->as_array(); a && a->size() == field.widgets.size()) {
        Array shorter = *a;
        shorter.erase(shorter.begin() + static_cast<std::ptrdiff_t>(index));
        d.set("Opt", Object(std::move(shorter)));
      }
    }
  }
  // Only a /V held by the field itself is replaced; an inherited one is not overridden here.
  if (reset_value && d.contains("V")) d.set("V", Object::name("Off"));
  if (w.on_state && default_names_removed_state(document, d, field.widgets, index, *w.on_state))
    d.set("DV", Object::name("Off"));
  if (d == original) return {};
  return store_dict(document, field.object, std::move(d));
}

// Turns a field that is its own widget into a field with one separate kid and returns the new
// widget's reference. The field keeps its object number, so references to it from its parent or
// from /CO stay valid; the widget gets the new number.
std::expected<ObjRef, FormError> split_merged(Document& document, const Field& field,
                                              std::optional<std::size_t> page) {
  auto pages = read::page_refs(document);
  // The widget is built from the field's keys: a field that can't be read
  // gives no widget at all, rather than an empty one.
  const auto read = dict_of(document, field.object);
  if (!read) return std::unexpected(cos(CosError::not_dictionary(field.object)));
  const Dict& copy = *read;
  Dict widget;
  for (auto key : kWidgetKeyOrder)
    if (const Object* v = copy.get(key)) widget.set(std::string(key), *v);
  std::optional<Dict> field_triggers;
  bool had_aa = false;
  if (const Object* aa = copy.get("AA")) {
    auto held = document.resolve(*aa);
    if (const Dict* aad = held->dict_or_stream_dict()) {
      had_aa = true;
      // The triggers follow their owner: "E" or "U" moves to the widget, while one not in
      // kAnnotationTriggers, such as "K", remains with the field.
      auto [annotation, rest] = split_triggers(*aad);
      if (annotation) widget.set("AA", Object(std::move(*annotation)));
      field_triggers = std::move(rest);
    }
  }
  widget.set("Parent", Object(field.object));
  ObjRef widget_ref = document.add(Object(std::move(widget)));

  auto again = dict_of(document, field.object);
  if (!again) return std::unexpected(cos(CosError::not_dictionary(field.object)));
  for (auto key : kWidgetKeyOrder) again->remove(key);
  // /AA is not in kWidgetKeyOrder, so the loop above leaves it. It is replaced only if it was
  // readable as a dictionary; with no field triggers left it is removed.
  if (had_aa) {
    if (field_triggers)
      again->set("AA", Object(std::move(*field_triggers)));
    else
      again->remove("AA");
  }
  again->set("Kids", Object(Array{Object(widget_ref)}));
  if (auto stored = store_dict(document, field.object, std::move(*again)); !stored)
    return std::unexpected(stored.error());

  if (page && *page < pages.size()) {
    ObjRef p = pages[*page];
    if (auto pd = dict_of(document, p); pd && pd->contains("Annots")) {
      Array annots = resolved_array(document, pd->get("Annots"));
      // The new widget takes the field's place in the array, so the order of the page's
      // annotations doesn't change.
      for (auto& e : annots)
        if (auto r = e.as_ref(); r && *r == field.object) e = Object(widget_ref);
      if (auto w = write_annots(document, p, std::move(*pd), std::move(annots)); !w)
        return std::unexpected(w.error());
    }
  }
  return widget_ref;
}

// Adds a copy of the field's first widget to each listed page that has none yet, and returns how
// many were made.
std::expected<std::size_t, FormError> duplicate_field(Document& document, std::string_view name,
                                                      const std::vector<std::size_t>& pages) {
  auto fields = fields_of(document);
  if (!fields) return std::unexpected(fields.error());
  const Field* found = find_named(*fields, name);
  if (!found) return std::unexpected(FormError::no_field(std::string(name)));
  const Field& field = *found;
  if (field.widgets.empty()) return std::unexpected(FormError::invalid(fmt::format("{} has no widget", name)));
  auto refs = read::page_refs(document);
  // All page indexes are checked before the first change, so one bad index leaves the document as
  // it was.
  for (auto p : pages)
    if (p >= refs.size()) return std::unexpected(FormError::invalid(fmt::format("page {} does not exist", p + 1)));

  // Pages are judged by the widgets the field had before this call: a page
  // listed twice gets a copy each time.
  std::vector<std::size_t> targets;
  for (auto p : pages) {
    bool present = std::any_of(field.widgets.begin(), field.widgets.end(),
                               [&](const Widget& w) { return w.page && *w.page == p; });
    if (!present) targets.push_back(p);
  }
  if (targets.empty()) return 0;

  ObjRef template_ref = field.widgets.front().object;
  // A merged field can't be listed among its own kids, so its widget has to become a separate
  // object before copies can join it.
  if (template_ref == field.object) {
    auto split = split_merged(document, field, field.widgets.front().page);
    if (!split) return std::unexpected(split.error());
    template_ref = *split;
  }
  const auto read = dict_of(document, template_ref);
  if (!read) return std::unexpected(cos(CosError::not_dictionary(template_ref)));
  const Dict& templ = *read;

  std::vector<ObjRef> created;
  for (auto p : targets) {
    const ObjRef page = refs[p];
    Dict copy = templ;
    copy.set("P", Object(page));
    copy.set("Parent", Object(field.object));
    // This number ties one annotation to its entry in the structure tree, so a copy must not carry
    // the original's.
    copy.remove("StructParent");
    ObjRef added = document.add(Object(std::move(copy)));
    created.push_back(added);
    // Read inside the loop: for a page listed twice, the second round has to see the annotation
    // added by the first or it would overwrite it.
    auto pd = dict_of(document, page);
    if (!pd) return std::unexpected(cos(CosError::not_dictionary(page)));
    Array annots = resolved_array(document, pd->get("Annots"));
    annots.emplace_back(added);
    if (auto w = write_annots(document, page, std::move(*pd), std::move(annots)); !w)
      return std::unexpected(w.error());
  }

  // Read after the split, so /Kids already contains the widget that was separated from the field
  // and the copies are appended behind it.
  auto fd = dict_of(document, field.object);
  if (!fd) return std::unexpected(cos(CosError::not_dictionary(field.object)));
  Array kids = resolved_array(document, fd->get("Kids"));
  for (auto r : created) kids.emplace_back(r);
  fd->set("Kids", Object(std::move(kids)));
  if (auto stored = store_dict(document, field.object, std::move(*fd)); !stored)
    return std::unexpected(stored.error());

  // Comes last, once the copies are linked into the field, because the widgets to redraw are
  // looked up by the field's name.
  if (auto drawn = look::redraw_widgets(document, field.name, std::nullopt); !drawn)
    return std::unexpected(drawn.error());
  return created.size();
}

}  // namespace quarn_forms::author::lifecycle
