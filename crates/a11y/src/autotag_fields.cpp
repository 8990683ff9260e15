/*
 * Gives each untagged form widget listed on the document's pages a Form structure element and
 * enters it in the structure parent tree. Widgets are collected first, so a document with none to
 * tag is refused before anything is written. The structure tree is then created, or the existing
 * one is checked and its keys are scanned for the first free number. One key per widget links both
 * directions: the widget stores the key, and the parent tree maps that key back to the element.
 * The Document element, parent tree, structure root and catalog are updated last, from the lists
 * built along the way.
 */
#include "quarn_a11y/autotag_fields.hpp"

#include <fmt/format.h>

#include <limits>
#include <functional>
#include <optional>
#include <unordered_set>

#include "quarn_a11y/alt.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_a11y::autotag_fields {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

using Fail = std::unexpected<std::string>;

// A missing entry (null) and a direct value give the same error, so a dictionary lookup can be
// passed in without a check first.
std::expected<ObjRef, std::string> reference(const Object* value, std::string_view what) {
  if (value)
    if (auto r = value->as_ref()) return *r;
  return Fail(fmt::format("the {} must be an indirect reference", what));
}

// A whole-number key: an integer, or a finite real without fraction.
std::optional<std::int64_t> whole(const Object& value) {
  if (value.kind() == Object::Kind::Integer) return value.as_int();
  if (value.kind() != Object::Kind::Real) return std::nullopt;
  return alt::number(value);
}

// Puts an edited dictionary back into the kind of object it came from: a stream keeps its data and
// only its dictionary is replaced, while anything else becomes a plain dictionary.
Object with_dict(const Object& object, Dict dict) {
  if (const auto* stream = object.as_stream()) {
    auto copy = *stream;
    copy.dict = std::move(dict);
    return Object(std::move(copy));
  }
  return Object(std::move(dict));
}

}  // namespace

// Returns a copy of the flat key/value list, which the caller can extend before writing it back. A
// tree that has no Nums in its top node is refused, not searched through child nodes; an empty
// array is accepted.
std::expected<std::vector<Object>, std::string> nums(const Document& doc, ObjRef tree) {
  ObjectPtr node = doc.get(tree);
  const Dict* d = node->dict_or_stream_dict();
  if (!d) return Fail("the structure parent tree is invalid");
  const Object* n = d->get("Nums");
  if (!n) return Fail("the structure parent tree must use a direct Nums array");
  ObjectPtr value = doc.resolve(*n);
  const auto* array = value->as_array();
  if (!array) return Fail("the structure parent tree must use a direct Nums array");
  return *array;
}

// Returns the number of widgets tagged. Widgets tagged by one call carry StructParent afterwards,
// so a second call passes over them.
std::expected<std::size_t, std::string> tag_form_fields(Document& doc) {
  const Object* root_value = doc.trailer.get("Root");
  if (!root_value || !root_value->is_ref()) return Fail("the PDF has no catalog");
  ObjRef catalog_ref = *root_value->as_ref();
  ObjectPtr catalog_object = doc.get(catalog_ref);
  const Dict* catalog = catalog_object->dict_or_stream_dict();
  if (!catalog) return Fail("the PDF catalog is invalid");
  if (!catalog->contains("AcroForm")) return Fail("the PDF has no AcroForm fields");
  std::optional<Object> tree_entry;
  if (const Object* t = catalog->get("StructTreeRoot")) tree_entry = *t;
  // Starts from the existing MarkInfo so that its other entries survive when the dictionary is
  // written back.
  Dict mark_info;
  if (const Object* m = catalog->get("MarkInfo")) {
    ObjectPtr v = doc.resolve(*m);
    if (const Dict* d = v->dict_or_stream_dict()) mark_info = *d;
  }

  std::vector<std::pair<ObjRef, ObjRef>> widgets;
  std::unordered_set<ObjRef> seen;
  for (const auto& page : quarn_model::pages(doc)) {
    const Object* annots = page.dict.get("Annots");
    if (!annots) continue;
    ObjectPtr list = doc.resolve(*annots);
    const auto* array = list->as_array();
    if (!array) continue;
    for (const auto& item : *array) {
      auto ref = item.as_ref();
      // A widget written directly in the array has no object number for the element to point at or
      // for the update to address, so it is passed over.
      if (!ref) continue;
      ObjectPtr annot = doc.get(*ref);
      const Dict* d = annot->dict_or_stream_dict();
      if (!d || d->name("Subtype") != "Widget" || d->contains("StructParent")) continue;
      // A widget listed twice gets one element and one key, tied to the page where it was met
      // first.
      if (seen.insert(*ref).second) widgets.emplace_back(page.id, *ref);
    }
  }
  if (widgets.empty()) return Fail("the AcroForm has no untagged page widgets");

  // Both branches below must fill all three references, as the later steps dereference them
  // unchecked.
  std::optional<ObjRef> root_ref, document_ref, tree_ref;
  std::vector<Object> entries;
  std::int64_t first = 0;
  // The root's promised next key, as found; keys are taken from the parent
  // tree itself, so this is only looked at to keep it from going stale.
  std::optional<std::int64_t> next_key;
  const bool fresh = !tree_entry;
  if (fresh) {
    Dict root;
    root.set("Type", Object::name("StructTreeRoot"));
    // The root is added before its K and ParentTree exist because the Document element needs its
    // reference as parent; those two entries are filled in near the end.
    root_ref = doc.add(Object(std::move(root)));
    Dict element;
    element.set("S", Object::name("Document"));
    element.set("P", Object(*root_ref));
    document_ref = doc.add(Object(std::move(element)));
    tree_ref = doc.add(Object(Dict{}));
  } else {
    auto r = reference(&*tree_entry, "structure tree root");
    if (!r) return Fail(r.error());
    root_ref = *r;
    ObjectPtr root_object = doc.get(*root_ref);
    const Dict* root = root_object->dict_or_stream_dict();
    if (!root) return Fail("the structure tree root is invalid");
    auto k = reference(root->get("K"), "structure tree root K");
    if (!k) return Fail(k.error());
    ObjectPtr element = doc.get(*k);
    const Dict* ed = element->dict_or_stream_dict();
    if (!ed || ed->name("S") != "Document") return Fail("the structure tree root must point directly to a Document element");
    document_ref = *k;
    auto t = reference(root->get("ParentTree"), "structure parent tree");
    if (!t) return Fail(t.error());
    tree_ref = *t;
    auto existing = nums(doc, *tree_ref);
    if (!existing) return Fail(existing.error());
    entries = std::move(*existing);
    // Keys sit at even positions with their values after them, so an odd count would leave a key
    // without a value.
    if (entries.size() % 2 != 0) return Fail("the structure parent tree has an odd number of entries");
    std::optional<std::int64_t> largest;
    // Scans every key, in whatever order they appear: keys 0, 4 and 2 give a largest of 4 and a
    // first new key of 5. An empty list leaves the first key at 0.
    for (std::size_t i = 0; i < entries.size(); i += 2) {
      auto key = whole(entries[i]);
      if (!key) return Fail("the structure parent tree has a non-integer key");
      if (*key < 0) return Fail("the structure parent tree has a negative key");
      if (!largest || *key > *largest) largest = *key;
    }
    if (largest) {
      if (*largest == std::numeric_limits<std::int64_t>::max())
        return Fail("the structure parent tree has no available key");
      first = *largest + 1;
    }
    if (const Object* next = root->get("ParentTreeNextKey")) {
      ObjectPtr value = doc.resolve(*next);
      next_key = whole(*value);
    }
  }

  Array kids;
  std::int64_t key = first;
  for (std::size_t i = 0; i < widgets.size(); ++i) {
    const auto& [page, widget] = widgets[i];
    if (i > 0 && key == std::numeric_limits<std::int64_t>::max()) return Fail("too many form widgets");
    // Advancing at the start of each later round leaves the key at the last number used, not the
    // next free one. Starting at 5, three widgets take 5, 6 and 7, and it ends at 7; the
    // ParentTreeNextKey update relies on this.
    if (i > 0) ++key;
    Dict element;
    element.set("S", Object::name("Form"));
    element.set("P", Object(*document_ref));
    element.set("Pg", Object(page));
    Dict objr;
    objr.set("Type", Object::name("OBJR"));
    objr.set("Obj", Object(widget));
    objr.set("Pg", Object(page));
    element.set("K", Object(std::move(objr)));
    ObjRef element_ref = doc.add(Object(std::move(element)));
    ObjectPtr annot = doc.get(widget);
    const Dict* d = annot->dict_or_stream_dict();
    if (!d) return Fail(quarn_cos::CosError::not_dictionary(widget).message());
    Dict updated = *d;
    // StructParent leads to a single element reference in the parent tree, unlike a page's
    // StructParents, whose key leads to an array indexed by MCID.
    updated.set("StructParent", Object(key));
    if (auto r = doc.set_existing(widget.num, widget.generation, with_dict(*annot, std::move(updated))); !r)
      return Fail(r.error().message());
    // New keys are larger than all existing ones and rise by one, so appending them keeps an
    // ascending list ascending, as number tree lookup requires.
    entries.push_back(Object(key));
    entries.push_back(Object(element_ref));
    kids.push_back(Object(element_ref));
  }

  auto write = [&](ObjRef ref, const std::function<void(Dict&)>& edit) -> std::expected<void, std::string> {
    if (auto r = doc.update_dict(ref.num, ref.generation, edit); !r) return Fail(r.error().message());
    return {};
  };
  auto r = write(*document_ref, [&](Dict& d) {
    Array k;
    // Existing children stay in front of the new Form elements; a lone child becomes the first
    // item of a new array.
    if (auto old = d.remove("K")) {
      if (const auto* a = old->as_array()) {
        k = *a;
      } else {
        k.push_back(std::move(*old));
      }
    }
    for (auto& kid : kids) k.push_back(std::move(kid));
    d.set("K", Object(std::move(k)));
  });
  if (!r) return Fail(r.error());
  // The list holds the old pairs as well as the new ones, so replacing Nums whole drops no earlier
  // entry.
  if (r = write(*tree_ref, [&](Dict& d) { d.set("Nums", Object(Array(entries))); }); !r) return Fail(r.error());
  if (fresh) {
    if (r = write(*root_ref,
                  [&](Dict& d) {
                    d.set("K", Object(*document_ref));
                    d.set("ParentTree", Object(*tree_ref));
                  });
        !r)
      return Fail(r.error());
  } else if (next_key && *next_key <= key) {
    // A next key the new keys have caught up with would make the next writer
    // hand out a key already in use; it is raised past them (or dropped when
    // the last key taken leaves none to promise), never lowered.
    if (r = write(*root_ref,
                  [&](Dict& d) {
                    // With 7 as the last key taken, a stored next key of 6 becomes 8, while a
                    // stored 20 never reaches this point and stays.
                    if (key < std::numeric_limits<std::int64_t>::max())
                      d.set("ParentTreeNextKey", Object(key + 1));
                    else
                      d.remove("ParentTreeNextKey");
                  });
        !r)
      return Fail(r.error());
  }
  mark_info.set("Marked", Object(true));
  // A new structure tree is linked from the catalog only after its root, Document element and
  // parent tree have been completed.
  if (r = write(catalog_ref,
                [&](Dict& d) {
                  d.set("MarkInfo", Object(std::move(mark_info)));
                  if (fresh) d.set("StructTreeRoot", Object(*root_ref));
                });
      !r)
    return Fail(r.error());
  return widgets.size();
}

}  // namespace quarn_a11y::autotag_fields
