/*
 * Edits the pages of an open document: moves, deletes, turns, replaces, reverses and duplicates
 * them, and adds blank ones. An edit walks the page tree into a flat list of page references with
 * their attributes, and those that change the order hand a new list to rebuild, which writes it
 * back as one flat tree. Replacing imports donor pages at the end, copies their entries onto the
 * targets and deletes the donors again. Duplicating imports from a clone of the document, then
 * ties the copied form widgets back to the fields they came from. Indices count from zero and are
 * checked before anything changes.
 */
#include "quarn_organize/page_ops.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "quarn_organize/dedup.hpp"
#include "quarn_organize/import_fields.hpp"
#include "quarn_organize/import_pages.hpp"
#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/page_cleanup.hpp"
#include "quarn_organize/page_index.hpp"

namespace quarn_organize {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// In C++ the remainder takes the sign of the left operand, so a negative one is lifted by 360: -90
// gives 270, and -720 gives 0.
std::size_t euclid_360(std::int64_t value) {
  std::int64_t r = value % 360;
  return static_cast<std::size_t>(r < 0 ? r + 360 : r);
}

// A /Rotate value: an integer, or a finite real without fraction
// (saturating); anything else counts as 0. Reduced to 0 to 359.
std::int64_t rotation_value(const Document& document, const Object& value) {
  ObjectPtr resolved = document.resolve(value);
  std::int64_t degrees = 0;
  if (const auto* i = std::get_if<std::int64_t>(&resolved->value())) {
    degrees = *i;
  } else if (const auto* d = std::get_if<double>(&resolved->value())) {
    // 90.0 passes and gives 90; 90.5, infinity and NaN leave the 0 set above.
    if (std::isfinite(*d) && std::trunc(*d) == *d) {
      constexpr double kLimit = 9223372036854775808.0;  // 2^63
      // 2^63 is one more than the largest 64-bit integer, so it must saturate too, while -2^63 is
      // exactly the smallest and may be cast. Casting a double outside the range would be
      // undefined behaviour.
      if (*d >= kLimit)
        degrees = std::numeric_limits<std::int64_t>::max();
      else if (*d < -kLimit)
        degrees = std::numeric_limits<std::int64_t>::min();
      else
        degrees = static_cast<std::int64_t>(*d);
    }
  }
  return static_cast<std::int64_t>(euclid_360(degrees));
}

// Callers need both properties: binary_search relies on the order, and reversing relies on each
// page being named once. {4, 1, 4} becomes {1, 4}.
std::vector<std::size_t> sorted_selection(const std::vector<std::size_t>& indices) {
  std::vector<std::size_t> out = indices;
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// Shared first step of several edits. It changes nothing, so a bad index leaves the document as it
// was, and the returned list is the numbering that the indices refer to.
std::expected<PageList, OrganizeError> walked_and_checked(const Document& document,
                                                          const std::vector<std::size_t>& indices) {
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  if (auto checked = check_page_indices(indices, pages->size()); !checked)
    return std::unexpected(checked.error());
  return pages;
}

// Puts a complete object under an existing reference, so what points there now finds the new
// content. Callers pass an edited copy of the old object to keep the entries they don't mean to
// change.
std::expected<void, OrganizeError> store(Document& document, ObjRef ref, Object object) {
  if (auto stored = document.set_existing(ref.num, ref.generation, std::move(object)); !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// Changes single keys of a stored dictionary in place through `edit`, where store needs the
// complete object.
template <typename Edit>
std::expected<void, OrganizeError> rewrite(Document& document, ObjRef ref, Edit&& edit) {
  auto stored = document.update_dict(ref.num, ref.generation, [&](Dict& d) { edit(d); });
  if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// References held by /AcroForm /Fields (resolved), or none without a form.
std::vector<ObjRef> form_fields(const Document& document) {
  std::vector<ObjRef> out;
  auto root = document.root();
  if (!root) return out;
  ObjectPtr catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* form_entry = cd ? cd->get("AcroForm") : nullptr;
  if (!form_entry) return out;
  ObjectPtr form = document.resolve(*form_entry);
  const Dict* fd = form->dict_or_stream_dict();
  const Object* fields_entry = fd ? fd->get("Fields") : nullptr;
  if (!fields_entry) return out;
  ObjectPtr fields = document.resolve(*fields_entry);
  // Direct elements are passed over, since the list serves to recognise fields later by their
  // reference.
  if (const Array* array = fields->as_array())
    for (const Object& element : *array)
      if (auto ref = element.as_ref()) out.push_back(*ref);
  return out;
}

// Rewrites /AcroForm /Fields through `edit` (given the current array),
// wherever the form dictionary is stored.
template <typename Edit>
std::expected<void, OrganizeError> edit_form_fields(Document& document, Edit&& edit) {
  // A document without a catalog, form or field array counts as success and `edit` is not called,
  // so callers need no special case for documents without forms.
  auto root = document.root();
  if (!root) return {};
  ObjectPtr catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* form_entry = cd ? cd->get("AcroForm") : nullptr;
  if (!form_entry) return {};
  // Yields the new array, or nothing when there is none to edit. /Fields may itself be a
  // reference; the result is then stored as a direct array in the form, and the array object it
  // came from stays unchanged.
  auto edited = [&](const Dict& form) -> std::optional<Array> {
    const Object* fields_entry = form.get("Fields");
    if (!fields_entry) return std::nullopt;
    ObjectPtr fields = document.resolve(*fields_entry);
    const Array* array = fields->as_array();
    if (!array) return std::nullopt;
    return edit(*array);
  };
  // A form written directly in the catalog has no reference of its own, so an edited copy of it is
  // set in the catalog object.
  if (const Dict* direct = form_entry->as_dict()) {
    auto fields = edited(*direct);
    if (!fields) return {};
    Dict form = *direct;
    form.set("Fields", Object(std::move(*fields)));
    return rewrite(document, *root, [&](Dict& c) { c.set("AcroForm", Object(std::move(form))); });
  }
  // A form that is an object of its own is changed there, and the catalog stays untouched.
  if (auto form_ref = form_entry->as_ref()) {
    ObjectPtr form = document.get(*form_ref);
    const Dict* fd = form->dict_or_stream_dict();
    auto fields = fd ? edited(*fd) : std::nullopt;
    if (!fields) return {};
    return rewrite(document, *form_ref, [&](Dict& f) { f.set("Fields", Object(std::move(*fields))); });
  }
  return {};
}

// The array with each reference to `from` replaced by one to `to`.
Array replaced(const Array& array, ObjRef from, ObjRef to) {
  // Order and length stay the same. Direct elements yield no reference and so can't match.
  Array out = array;
  for (Object& element : out)
    if (element.as_ref() == std::optional<ObjRef>(from)) element = Object(to);
  return out;
}

// Hangs the widget `copy` (a copy of `original` made by duplicating its
// page) on the field that `original` belongs to, so that both show one
// field. A widget merged with its field dictionary is split first: the
// field entries move to a new field object that takes its place.
std::expected<void, OrganizeError> join_field(Document& document, ObjRef original, ObjRef copy,
                                              std::vector<ObjRef>& made_fields) {
  ObjectPtr original_held = document.get(original);
  const Dict* od = original_held->dict_or_stream_dict();
  if (!od) return {};
  ObjectPtr copy_held = document.get(copy);
  const Dict* cd = copy_held->dict_or_stream_dict();
  if (!cd) return {};
  // /T, the field's own name, tells a dictionary that is a field itself from a widget that merely
  // belongs to its /Parent.
  if (!od->contains("T")) {
    // A plain widget of a field: the copy becomes a further kid.
    auto field = od->reference("Parent");
    // With neither a name nor a parent there is no field to join, so the copy stays as it is.
    if (!field) return {};
    // The link is needed in both directions: the copy names the field as its /Parent, and the
    // field lists the copy among its kids.
    auto moved = rewrite(document, copy, [&](Dict& w) { w.set("Parent", Object(*field)); });
    if (!moved) return moved;
    return import::fields::add_kid(document, *field, copy.num);
  }
  // The original is both field and widget: split it in place.
  auto [field_part, widget_part] = import::fields::field_and_widget(document, *od);
  // The field part keeps the /Parent, if any, that now holds the new field.
  auto container = od->reference("Parent");
  // If widget 5 was copied as 20, the new field, say 21, gets /Kids [5 20], and both widgets then
  // name 21 as /Parent. The page still refers to 5, so its /Annots needs no change.
  field_part.set("Kids", Object(Array{Object(original), Object(copy)}));
  ObjRef field = document.add(Object(std::move(field_part)));
  // join_duplicated_fields needs to know the new fields, or its final filter would drop them from
  // the form.
  made_fields.push_back(field);
  // The widget is now a leaf below the new field and must not carry kids itself.
  widget_part.remove("Kids");
  widget_part.set("Parent", Object(field));
  // The new dictionary goes into a copy of the whole object, so that whatever the object holds
  // besides its dictionary is kept.
  Object original_rebuilt = *original_held;
  *original_rebuilt.dict_or_stream_dict_mut() = std::move(widget_part);
  if (auto stored = store(document, original, std::move(original_rebuilt)); !stored) return stored;
  // The field part split off from the copy is dropped, because the new field already got these
  // entries from the original.
  auto [unused, copy_widget] = import::fields::field_and_widget(document, *cd);
  copy_widget.remove("Kids");
  copy_widget.set("Parent", Object(field));
  Object copy_rebuilt = *copy_held;
  *copy_rebuilt.dict_or_stream_dict_mut() = std::move(copy_widget);
  if (auto stored = store(document, copy, std::move(copy_rebuilt)); !stored) return stored;
  // A field below another one is listed in that parent's /Kids, where the new field takes the
  // original's place. A field at the top is listed in /Fields instead, which the last statement
  // covers.
  if (container) {
    ObjectPtr parent = document.get(*container);
    const Dict* pd = parent->dict_or_stream_dict();
    const Object* kids_entry = pd ? pd->get("Kids") : nullptr;
    if (!kids_entry) return {};
    ObjectPtr kids = document.resolve(*kids_entry);
    const Array* array = kids->as_array();
    if (!array) return {};
    Array swapped = replaced(*array, original, field);
    return rewrite(document, *container, [&](Dict& p) { p.set("Kids", Object(std::move(swapped))); });
  }
  return edit_form_fields(document, [&](const Array& fields) { return replaced(fields, original, field); });
}

// After duplicating pages from a copy of the document itself, every widget
// on the new pages joins the field its original belongs to, and the field
// copies the import listed in the form are taken out again: a second field
// of the same name would be a separate field with its own value.
std::expected<void, OrganizeError> join_duplicated_fields(Document& document,
                                                          const import::ImportOutcome& outcome,
                                                          const std::vector<ObjRef>& fields_before) {
  // The import maps source to copy, while joining needs the opposite direction. The source was a
  // clone of this document, so a source reference also names the original here.
  std::unordered_map<ObjRef, ObjRef> originals;
  for (const auto& [source, made] : outcome.object_map) originals.emplace(made, source);
  std::unordered_set<ObjRef> seen;
  std::vector<ObjRef> made_fields;
  for (ObjRef page_ref : outcome.pages) {
    ObjectPtr page = document.get(page_ref);
    const Dict* pd = page->dict_or_stream_dict();
    const Object* annots_entry = pd ? pd->get("Annots") : nullptr;
    if (!annots_entry) continue;
    ObjectPtr annots = document.resolve(*annots_entry);
    const Array* array = annots->as_array();
    if (!array) continue;
    for (const Object& element : *array) {
      auto ref = element.as_ref();
      // An annotation is joined at most once, even if two pages or two entries list it.
      if (!ref || !seen.insert(*ref).second) continue;
      auto original = originals.find(*ref);
      if (original == originals.end()) continue;
      ObjectPtr annot = document.get(*ref);
      const Dict* ad = annot->dict_or_stream_dict();
      // Links, notes and other annotations belong to no field and stay plain copies.
      if (!ad || ad->name("Subtype") != std::optional<std::string_view>("Widget")) continue;
      if (auto joined = join_field(document, original->second, *ref, made_fields); !joined) return joined;
    }
  }
  // Every field the import listed copies one of this document's own.
  std::unordered_set<ObjRef> keep(fields_before.begin(), fields_before.end());
  // With /Fields [5] before and 20 as the copy of 5, the import lists [5 20], join_field turns
  // that into [21 20], and the filter leaves [21]: 21 is among the made fields, while 20 is in
  // neither list.
  keep.insert(made_fields.begin(), made_fields.end());
  return edit_form_fields(document, [&](const Array& fields) {
    Array kept;
    for (const Object& element : fields) {
      auto ref = element.as_ref();
      // Direct elements have no reference to judge by, so they are kept.
      if (ref && !keep.contains(*ref)) continue;
      kept.push_back(element);
    }
    return kept;
  });
}

}  // namespace

// `target` counts positions among the pages that stay, not in the old order. With pages A B C D,
// moving index 0 to target 2 first leaves B C D and then gives B C A D.
std::expected<void, OrganizeError> move_pages(Document& document, const std::vector<std::size_t>& indices,
                                              std::size_t target) {
  auto pages = walked_and_checked(document, indices);
  if (!pages) return std::unexpected(pages.error());
  std::vector<std::size_t> selection = sorted_selection(indices);
  PageList moved;
  PageList rest;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    // Both lists are filled in page order, so the moved pages keep their order in the document
    // whatever the order of `indices`.
    bool selected = std::binary_search(selection.begin(), selection.end(), i);
    (selected ? moved : rest).push_back(std::move((*pages)[i]));
  }
  // A target past the end is clamped, which appends the pages.
  auto at = rest.begin() + static_cast<std::ptrdiff_t>(std::min(target, rest.size()));
  rest.insert(at, std::make_move_iterator(moved.begin()), std::make_move_iterator(moved.end()));
  return rebuild(document, rest);
}

std::expected<void, OrganizeError> delete_pages(Document& document, const std::vector<std::size_t>& indices) {
  auto pages = walked_and_checked(document, indices);
  if (!pages) return std::unexpected(pages.error());
  std::vector<std::size_t> deleted = sorted_selection(indices);
  PageList kept;
  std::vector<ObjRef> removed;
  for (std::size_t i = 0; i < pages->size(); ++i) {
    if (std::binary_search(deleted.begin(), deleted.end(), i))
      removed.push_back((*pages)[i].first);
    else
      kept.push_back((*pages)[i]);
  }
  // Decided before the first change, so a refused deletion leaves the document intact.
  if (kept.empty()) return std::unexpected(OrganizeError::last_page());
  if (auto rebuilt = rebuild(document, kept); !rebuilt) return rebuilt;
  // Comes after the rebuild, when the tree no longer lists the removed pages. `deleted` still uses
  // the numbering from before the deletion.
  return clean_up_removed(document, deleted, removed, kept);
}

std::expected<void, OrganizeError> rotate_pages(Document& document, const std::vector<std::size_t>& indices,
                                                std::int64_t degrees) {
  if (degrees % 90 != 0) return std::unexpected(OrganizeError("rotation must be a multiple of 90 degrees"));
  auto pages = walked_and_checked(document, indices);
  if (!pages) return std::unexpected(pages.error());
  // A turn to the left becomes the matching turn to the right: -90 is added as 270.
  const std::int64_t turn = static_cast<std::int64_t>(euclid_360(degrees));
  for (std::size_t index : indices) {
    const auto& [ref, attributes] = (*pages)[index];
    ObjectPtr held = document.get(ref);
    const Dict* own = held->dict_or_stream_dict();
    // The page's own /Rotate wins over an inherited one; with neither, the turn starts from 0.
    std::int64_t current = 0;
    if (const Object* rotate = own ? own->get("Rotate") : nullptr)
      current = rotation_value(document, *rotate);
    else if (const Object* inherited = attributes.get("Rotate"))
      current = rotation_value(document, *inherited);
    Object copy = *held;
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(ref)));
    // The sum is reduced again: 270 plus 180 is 450, stored as 90. The value is set on the page
    // itself, so other pages that inherit the same /Rotate are not turned along with it.
    d->set("Rotate", Object(static_cast<std::int64_t>(euclid_360(current + turn))));
    if (auto stored = store(document, ref, std::move(copy)); !stored) return stored;
  }
  return {};
}

// Changes nothing. A missing or unusable /Rotate reads as 0, and other values are reduced to 0 to
// 359.
std::expected<std::int64_t, OrganizeError> page_rotation(const Document& document, std::size_t index) {
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  if (index >= pages->size()) return std::unexpected(OrganizeError::no_such_page(index));
  const Dict& attributes = (*pages)[index].second;
  const Object* rotate = attributes.get("Rotate");
  return rotate ? rotation_value(document, *rotate) : 0;
}

// The target page objects keep their references, so whatever points to them still finds them; just
// the entries in kTaken are exchanged. Target i receives source page i, in the order in which both
// lists are given.
std::expected<void, OrganizeError> replace_pages(Document& document, const std::vector<std::size_t>& targets,
                                                 const Document& source,
                                                 const std::vector<std::size_t>& source_indices) {
  auto pages = walked_and_checked(document, targets);
  if (!pages) return std::unexpected(pages.error());
  if (targets.empty() || targets.size() != source_indices.size())
    return std::unexpected(
        OrganizeError(fmt::format("{} pages can't replace {}", source_indices.size(), targets.size())));
  const std::size_t n = pages->size();
  // The donors go behind the last page, so the indices in `targets` still fit the list walked
  // before.
  auto imported = import::import_pages(document, source, source_indices, n);
  if (!imported) return std::unexpected(imported.error());
  // A second walk is needed because the first list knows neither the donors nor the attributes
  // they inherit.
  auto after = walk(document);
  if (!after) return std::unexpected(after.error());
  // These entries decide what a page shows, its boxes and its turn. Others, such as /Annots, stay
  // those of the target.
  static constexpr std::array<std::string_view, 8> kTaken{"Contents", "Resources", "MediaBox", "CropBox",
                                                          "BleedBox", "TrimBox",   "ArtBox",   "Rotate"};
  const std::size_t count = std::min(imported->size(), targets.size());
  for (std::size_t i = 0; i < count; ++i) {
    const ObjRef donor_ref = (*imported)[i];
    ObjectPtr donor_held = document.get(donor_ref);
    const Dict* donor_own = donor_held->dict_or_stream_dict();
    const Dict empty;
    const Dict* donor_inherited = &empty;
    for (const auto& [ref, attributes] : *after)
      if (ref == donor_ref) {
        donor_inherited = &attributes;
        break;
      }
    const ObjRef target_ref = (*pages)[targets[i]].first;
    ObjectPtr target_held = document.get(target_ref);
    Object copy = *target_held;
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d) return std::unexpected(OrganizeError::cos(CosError::not_dictionary(target_ref)));
    for (std::string_view key : kTaken) {
      const Object* value = donor_own ? donor_own->get(key) : nullptr;
      // The donor's own value wins, then the inherited one. If it has neither, the target's entry
      // is removed; an old /CropBox left behind would otherwise cut the new content.
      if (!value) value = donor_inherited->get(key);
      if (value)
        d->set(std::string(key), *value);
      else
        d->remove(key);
    }
    if (auto stored = store(document, target_ref, std::move(copy)); !stored) return stored;
  }
  // The donors sit at n and after: with 5 pages and 2 donors, indices 5 and 6 are deleted. The
  // targets remain, so this can't run into the last-page error.
  std::vector<std::size_t> added;
  for (std::size_t i = 0; i < imported->size(); ++i) added.push_back(n + i);
  return delete_pages(document, added);
}

std::expected<void, OrganizeError> reverse_pages(Document& document, const std::vector<std::size_t>& indices) {
  auto pages = walked_and_checked(document, indices);
  if (!pages) return std::unexpected(pages.error());
  std::vector<std::size_t> selection = sorted_selection(indices);
  if (selection.size() < 2) return std::unexpected(OrganizeError("reversing needs at least two pages"));
  // Pages are read from `pages` and written to this copy, so none is overwritten before it is
  // read.
  PageList reordered = *pages;
  // Selected pages swap places among the selected slots, and the others stay. For A B C D E and
  // selection {0, 2, 3}, A goes to 3, C stays at 2 and D goes to 0, giving D B C A E.
  for (std::size_t k = 0; k < selection.size(); ++k)
    reordered[selection[selection.size() - 1 - k]] = (*pages)[selection[k]];
  return rebuild(document, reordered);
}

std::expected<void, OrganizeError> duplicate_pages(Document& document, const std::vector<std::size_t>& indices,
                                                   std::optional<std::size_t> position) {
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  if (indices.empty()) return {};
  if (auto checked = check_page_indices(indices, pages->size()); !checked) return checked;
  std::vector<std::size_t> selection = sorted_selection(indices);
  // Without a position the copies follow the last selected page: selecting 1 and 3 gives position
  // 4.
  const std::size_t at = position ? *position : selection.back() + 1;

  // As the page import with field names kept, but holding on to the object
  // map, which the fields need to find their originals.
  const Document source = document.clone();
  // The numbers in use before the import, from which the added objects are told apart later.
  std::set<std::uint32_t> before;
  for (std::uint32_t num : document.object_numbers()) before.insert(num);
  // Has to be read before the import, which adds its field copies to the same list.
  const std::vector<ObjRef> fields_before = form_fields(document);
  auto outcome = import::import_pages_mapped(document, source, selection, at, true);
  std::expected<void, OrganizeError> done;
  if (outcome)
    done = join_duplicated_fields(document, *outcome, fields_before);
  else
    done = std::unexpected(outcome.error());
  // Collected after the join, so that fields made there are included, and on failure too, so that
  // they can be freed.
  std::vector<ObjRef> added = import::added_objects(document, before);
  if (!done) {
    for (ObjRef ref : added) document.free(ref.num, ref.generation);
    return done;
  }
  // Left until the join is done, as that looks up the copied widgets by the references in the
  // object map.
  dedupe::dedupe_resources(document, added, true);
  return {};
}

std::expected<ObjRef, OrganizeError> insert_blank_page(Document& document, std::size_t position, double width,
                                                       double height) {
  // Both limits are themselves allowed; NaN and infinity are refused.
  auto side_ok = [](double v) { return std::isfinite(v) && v >= kMinBlankSide && v <= kMaxBlankSide; };
  if (!side_ok(width) || !side_ok(height))
    return std::unexpected(OrganizeError("a blank page must be 1 to 14400 points wide and high"));
  auto pages = walk(document);
  if (!pages) return std::unexpected(pages.error());
  auto root = pages_root(document);
  if (!root) return std::unexpected(root.error());
  Dict page;
  page.set("Type", Object::name("Page"));
  // Naming the current root here and passing empty attributes below lets rebuild leave the new
  // page as it is, unless the root is itself a page and has to be replaced.
  page.set("Parent", Object(*root));
  page.set("MediaBox", Object(Array{Object(0), Object(0), Object::real(width), Object::real(height)}));
  page.set("Resources", Object(Dict()));
  ObjRef ref = document.add(Object(std::move(page)));
  // A position past the end is clamped, so the page is appended.
  auto at = pages->begin() + static_cast<std::ptrdiff_t>(std::min(position, pages->size()));
  pages->insert(at, {ref, Dict()});
  if (auto rebuilt = rebuild(document, *pages); !rebuilt) return std::unexpected(rebuilt.error());
  return ref;
}

}  // namespace quarn_organize
