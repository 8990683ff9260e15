/*
 * Repairs a document's labels, form fields and destinations after pages have been deleted, then
 * frees the page objects. `clean_up_removed` runs the steps in order and stops at the first error,
 * leaving earlier writes in place. The pages are freed last because the widget step still reads
 * their /Annots. Named destinations are pruned before outline items and links are checked: pruning
 * collects the names it drops in `removed_names`, and that list is how a link by name is later
 * recognised as dead. Changes are made on copies and stored through `rewrite`, mostly only where
 * something really changed.
 */
#include "quarn_organize/page_cleanup.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "quarn_organize/import_walk.hpp"
#include "quarn_organize/labels.hpp"
#include "quarn_organize/outline.hpp"

namespace quarn_organize {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// Fetches the object anew, lets `edit` change its dictionary (a stream's
// dictionary for a stream) and stores it back under the same reference.
template <typename Edit>
std::expected<void, OrganizeError> rewrite(Document& document, ObjRef ref, Edit&& edit) {
  // Callers move their prepared values out of the captures of `edit`, so such an edit is good for
  // a single call.
  auto stored = document.update_dict(ref.num, ref.generation, [&](Dict& d) { edit(d); });
  if (!stored) return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

// The value (resolved) without the references to `ref` it holds; none when
// it is not an array or holds no such reference.
std::optional<Array> without_ref(const Document& document, const Object& value, ObjRef ref) {
  ObjectPtr resolved = document.resolve(value);
  const Array* array = resolved->as_array();
  if (!array) return std::nullopt;
  auto is_ref = [&](const Object& element) { return element.as_ref() == std::optional<ObjRef>(ref); };
  // Nullopt tells the caller that there is nothing to store, while an empty array means that the
  // last reference went. Taking 5 0 R out of [5 0 R 6 0 R 5 0 R] drops both copies and leaves [6 0
  // R].
  if (std::none_of(array->begin(), array->end(), is_ref)) return std::nullopt;
  Array out;
  out.reserve(array->size());
  for (const Object& element : *array)
    if (!is_ref(element)) out.push_back(element);
  return out;
}

// Whether a destination value leads to a removed page: a name or string by
// one of the removed names, anything else by pointing at a removed page.
bool leads_to_removed(const Document& document, const Object& value, const std::vector<ObjRef>& removed,
                      const std::vector<std::string>& removed_names) {
  ObjectPtr resolved = document.resolve(value);
  const std::string* bytes = nullptr;
  if (const auto* s = resolved->as_string()) bytes = &s->bytes;
  if (const auto* n = std::get_if<quarn_cos::object::Name>(&resolved->value())) bytes = &n->bytes;
  // A name is compared with the collected list and not looked up, because its entry has already
  // been pruned from the document. A name that never had an entry is not in the list, so its
  // holder is left alone.
  if (bytes) return std::find(removed_names.begin(), removed_names.end(), *bytes) != removed_names.end();
  return goes_to(document, *resolved, removed);
}

// Whether a GoTo action (dictionary) leads to a removed page; other actions
// never do.
bool goto_leads_to_removed(const Document& document, const Dict& action, const std::vector<ObjRef>& removed,
                           const std::vector<std::string>& removed_names) {
  if (action.name("S") != std::optional<std::string_view>("GoTo")) return false;
  const Object* target = action.get("D");
  return target && leads_to_removed(document, *target, removed, removed_names);
}

// Prunes the catalog's older /Dests dictionary and then the /Names tree, appending each string or
// key it drops to `removed_names`. Either holder may be direct or a reference, and the change has
// to be stored in the object that really contains it: the catalog for a direct dictionary, the
// referenced object otherwise.
std::expected<void, OrganizeError> drop_named_destinations(Document& document, const std::vector<ObjRef>& removed,
                                                           std::vector<std::string>& removed_names) {
  auto root = document.root();
  if (!root) return {};
  {
    ObjectPtr catalog = document.get(*root);
    const Dict* cd = catalog->dict_or_stream_dict();
    if (!cd) return {};
    if (const Object* dests = cd->get("Dests")) {
      if (const Dict* direct = dests->as_dict()) {
        Dict pruned = *direct;
        if (prune_legacy(document, pruned, removed, removed_names)) {
          auto stored = rewrite(document, *root, [&](Dict& d) { d.set("Dests", Object(std::move(pruned))); });
          if (!stored) return stored;
        }
      } else if (auto ref = dests->as_ref()) {
        ObjectPtr held = document.get(*ref);
        if (const Dict* dd = held->dict_or_stream_dict()) {
          Dict pruned = *dd;
          if (prune_legacy(document, pruned, removed, removed_names)) {
            auto stored = rewrite(document, *ref, [&](Dict& d) { d = std::move(pruned); });
            if (!stored) return stored;
          }
        }
      }
    }
  }
  // The catalog is read again: the legacy step may have stored it.
  ObjectPtr catalog = document.get(*root);
  const Dict* cd = catalog->dict_or_stream_dict();
  const Object* names = cd ? cd->get("Names") : nullptr;
  if (!names) return {};
  if (const Dict* direct = names->as_dict()) {
    const Object* slot = direct->get("Dests");
    if (!slot) return {};
    // Copied because `prune_tree_slot` stores nodes into the document while it is still using the
    // slot.
    Object slot_copy = *slot;
    auto changed = prune_tree_slot(document, slot_copy, removed, removed_names);
    if (!changed) return std::unexpected(changed.error());
    // An empty result does not mean that nothing was pruned: nodes behind references have already
    // been stored, and only a direct root has to be put back here.
    if (!*changed) return {};
    Dict names_copy = *direct;
    names_copy.set("Dests", Object(std::move(**changed)));
    return rewrite(document, *root, [&](Dict& d) { d.set("Names", Object(std::move(names_copy))); });
  }
  if (auto ref = names->as_ref()) {
    ObjectPtr held = document.get(*ref);
    const Dict* nd = held->dict_or_stream_dict();
    const Object* slot = nd ? nd->get("Dests") : nullptr;
    if (!slot) return {};
    Object slot_copy = *slot;
    auto changed = prune_tree_slot(document, slot_copy, removed, removed_names);
    if (!changed) return std::unexpected(changed.error());
    if (!*changed) return {};
    return rewrite(document, *ref, [&](Dict& d) { d.set("Dests", Object(std::move(**changed))); });
  }
  return {};
}

// Every outline item once, depth-first, then the link annotations of the
// kept pages.
std::vector<ObjRef> destination_holders(const Document& document, const PageList& kept) {
  std::vector<ObjRef> out;
  if (auto root = outline::outline_root(document)) {
    outline::VisitedSet visited{*root};
    std::vector<ObjRef> stack{*root};
    while (!stack.empty()) {
      ObjRef parent = stack.back();
      stack.pop_back();
      auto kids = outline::children_of(document, parent, visited);
      out.insert(out.end(), kids.begin(), kids.end());
      // Pushed in reverse so that the first child is popped first.
      for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
  }
  for (const auto& [page_ref, attributes] : kept) {
    ObjectPtr page = document.get(page_ref);
    const Dict* pd = page->dict_or_stream_dict();
    const Object* annots_entry = pd ? pd->get("Annots") : nullptr;
    if (!annots_entry) continue;
    ObjectPtr annots = document.resolve(*annots_entry);
    const Array* array = annots->as_array();
    if (!array) continue;
    for (const Object& element : *array) {
      auto ref = element.as_ref();
      // The result lists objects to be rewritten by reference, so an annotation written directly
      // into the array is passed over.
      if (!ref) continue;
      ObjectPtr annot = document.get(*ref);
      const Dict* ad = annot->dict_or_stream_dict();
      if (ad && ad->name("Subtype") == std::optional<std::string_view>("Link")) out.push_back(*ref);
    }
  }
  return out;
}

}  // namespace

// Moves each label range down by the number of deleted pages before its start. `deleted` must be
// sorted ascending for the binary search. With pages 2 and 3 deleted, ranges starting at 0, 3 and
// 5 move to 0, 2 and 3. Labels that cannot be read are left as they are, without an error.
std::expected<void, OrganizeError> shift_labels(Document& document, const std::vector<std::size_t>& deleted) {
  auto ranges = labels::checked_ranges(document);
  if (!ranges || ranges->empty()) return {};
  std::vector<labels::LabelRange> shifted;
  for (const labels::LabelRange& range : *ranges) {
    labels::LabelRange moved = range;
    moved.start_page -= static_cast<std::size_t>(
        std::lower_bound(deleted.begin(), deleted.end(), range.start_page) - deleted.begin());
    // Two ranges meet when all pages of the earlier one are gone: with pages 2 and 3 deleted,
    // starts 2 and 4 both become 2. The later range replaces the earlier, as it is the one that
    // labels the page now standing there.
    if (!shifted.empty() && shifted.back().start_page == moved.start_page)
      shifted.back() = std::move(moved);
    else
      shifted.push_back(std::move(moved));
  }
  if (shifted == *ranges) return {};
  return labels::set_page_label_ranges(document, shifted);
}

// Takes the widgets of the removed pages out of the form, climbing from each to its parent field.
// If field 10 has /Kids [20 0 R] and widget 20 goes, 10 is left without kids and is queued itself;
// having no parent, it then leaves /Fields. A field with another widget on a kept page stays.
std::expected<void, OrganizeError> drop_widgets(Document& document, const std::vector<ObjRef>& removed) {
  std::vector<ObjRef> work;
  for (ObjRef page_ref : removed) {
    ObjectPtr page = document.get(page_ref);
    const Dict* pd = page->dict_or_stream_dict();
    const Object* annots_entry = pd ? pd->get("Annots") : nullptr;
    if (!annots_entry) continue;
    ObjectPtr annots = document.resolve(*annots_entry);
    const Array* array = annots->as_array();
    if (!array) continue;
    for (const Object& element : *array) {
      auto ref = element.as_ref();
      if (!ref) continue;
      ObjectPtr annot = document.get(*ref);
      const Dict* ad = annot->dict_or_stream_dict();
      if (ad && ad->name("Subtype") == std::optional<std::string_view>("Widget")) work.push_back(*ref);
    }
  }
  // A field is pushed only when its /Kids was emptied, which happens once, so
  // the work ends even on a field tree with cycles.
  while (!work.empty()) {
    ObjRef item = work.back();
    work.pop_back();
    ObjectPtr held = document.get(item);
    const Dict* d = held->dict_or_stream_dict();
    auto parent = d ? d->reference("Parent") : std::nullopt;
    if (parent) {
      ObjectPtr parent_held = document.get(*parent);
      const Dict* pd = parent_held->dict_or_stream_dict();
      const Object* kids = pd ? pd->get("Kids") : nullptr;
      auto filtered = kids ? without_ref(document, *kids, item) : std::nullopt;
      // The parent does not list this item, for instance because an earlier round took it out, so
      // there is nothing to store and no reason to climb.
      if (!filtered) continue;
      // Has to be asked before the next statement moves the array away.
      if (filtered->empty()) work.push_back(*parent);
      // An array that was held by reference comes back as a direct one; the separate array object
      // is not touched.
      auto stored = rewrite(document, *parent, [&](Dict& p) { p.set("Kids", Object(std::move(*filtered))); });
      if (!stored) return stored;
      continue;
    }
    // A top-level field: out of the form's /Fields.
    auto root = document.root();
    if (!root) continue;
    ObjectPtr catalog = document.get(*root);
    const Dict* cd = catalog->dict_or_stream_dict();
    const Object* form = cd ? cd->get("AcroForm") : nullptr;
    if (!form) continue;
    if (const Dict* direct = form->as_dict()) {
      const Object* fields = direct->get("Fields");
      auto filtered = fields ? without_ref(document, *fields, item) : std::nullopt;
      if (!filtered) continue;
      Dict changed = *direct;
      changed.set("Fields", Object(std::move(*filtered)));
      auto stored = rewrite(document, *root, [&](Dict& c) { c.set("AcroForm", Object(std::move(changed))); });
      if (!stored) return stored;
    } else if (auto form_ref = form->as_ref()) {
      ObjectPtr form_held = document.get(*form_ref);
      const Dict* fd = form_held->dict_or_stream_dict();
      const Object* fields = fd ? fd->get("Fields") : nullptr;
      auto filtered = fields ? without_ref(document, *fields, item) : std::nullopt;
      if (!filtered) continue;
      auto stored = rewrite(document, *form_ref, [&](Dict& f) { f.set("Fields", Object(std::move(*filtered))); });
      if (!stored) return stored;
    }
  }
  return {};
}

// Returns whether `dests` changed, so that the caller stores it only then. Keys are noted first
// and removed afterwards, because removing them inside the loop would alter the entries being
// iterated.
bool prune_legacy(const Document& document, Dict& dests, const std::vector<ObjRef>& removed,
                  std::vector<std::string>& removed_names) {
  std::vector<std::string> noted;
  for (const auto& [key, value] : dests.entries())
    if (goes_to(document, value, removed)) noted.push_back(key);
  if (noted.empty()) return false;
  for (const std::string& key : noted) dests.remove(key);
  removed_names.insert(removed_names.end(), noted.begin(), noted.end());
  return true;
}

// Edits one name tree node in place and queues its referenced kids on `to_visit`, so the caller
// does the walking. /Names is a flat list of pairs: [(a) A (b) B] with A leading to a removed page
// becomes [(b) B], and "a" is added to `removed_names`.
bool prune_tree_node(const Document& document, Dict& node, const std::vector<ObjRef>& removed,
                     std::vector<std::string>& removed_names, std::vector<ObjRef>& to_visit) {
  bool changed = false;
  if (const Object* names_entry = node.get("Names")) {
    ObjectPtr names = document.resolve(*names_entry);
    if (const Array* array = names->as_array()) {
      Array kept;
      kept.reserve(array->size());
      std::size_t i = 0;
      for (; i + 1 < array->size(); i += 2) {
        const Object& key = (*array)[i];
        const Object& value = (*array)[i + 1];
        if (goes_to(document, value, removed)) {
          ObjectPtr key_held = document.resolve(key);
          if (const auto* s = key_held->as_string()) removed_names.push_back(s->bytes);
          changed = true;
          continue;
        }
        kept.push_back(key);
        kept.push_back(value);
      }
      // An odd element at the end has no partner to judge and is carried over as it was.
      if (i < array->size()) kept.push_back((*array)[i]);
      if (changed) node.set("Names", Object(std::move(kept)));
    }
  }
  if (const Object* kids_entry = node.get("Kids")) {
    ObjectPtr kids = document.resolve(*kids_entry);
    if (const Array* array = kids->as_array())
      for (auto it = array->rbegin(); it != array->rend(); ++it)
        if (auto ref = it->as_ref()) to_visit.push_back(*ref);
  }
  return changed;
}

// Prunes a whole name tree with a stack instead of recursion. Nodes behind references are stored
// here, one by one; a direct root has no object of its own, so its changed copy is returned for
// the caller to store. Nullopt therefore covers an untouched direct root as well as any root held
// by reference.
std::expected<std::optional<Dict>, OrganizeError> prune_tree_slot(Document& document, const Object& slot,
                                                                  const std::vector<ObjRef>& removed,
                                                                  std::vector<std::string>& removed_names) {
  std::optional<Dict> result;
  std::vector<ObjRef> stack;
  if (const Dict* direct = slot.as_dict()) {
    Dict copy = *direct;
    if (prune_tree_node(document, copy, removed, removed_names, stack)) result = std::move(copy);
  } else if (auto ref = slot.as_ref()) {
    stack.push_back(*ref);
  }
  std::unordered_set<ObjRef> visited;
  while (!stack.empty()) {
    ObjRef node_ref = stack.back();
    stack.pop_back();
    // Each node is handled once, which ends the walk on a tree whose /Kids form a cycle.
    if (!visited.insert(node_ref).second) continue;
    ObjectPtr held = document.get(node_ref);
    const Dict* nd = held->dict_or_stream_dict();
    if (!nd) continue;
    Dict copy = *nd;
    if (!prune_tree_node(document, copy, removed, removed_names, stack)) continue;
    auto stored = rewrite(document, node_ref, [&](Dict& d) { d = std::move(copy); });
    if (!stored) return std::unexpected(stored.error());
  }
  return result;
}

// Takes /Dest and /A entries off outline items and links, and /OpenAction off the catalog, when
// they lead to a removed page. The items and annotations themselves stay.
std::expected<void, OrganizeError> drop_destinations_to(Document& document, const std::vector<ObjRef>& removed,
                                                        const PageList& kept) {
  std::vector<std::string> removed_names;
  if (auto named = drop_named_destinations(document, removed, removed_names); !named) return named;

  // Gathered first and applied at the end, so each check sees the holders as they were. The views
  // point at string literals, which outlive the list. A holder with both entries dead appears
  // twice.
  std::vector<std::pair<ObjRef, std::string_view>> removals;
  for (ObjRef holder : destination_holders(document, kept)) {
    ObjectPtr held = document.get(holder);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    if (const Object* dest = d->get("Dest"); dest && leads_to_removed(document, *dest, removed, removed_names))
      removals.emplace_back(holder, "Dest");
    if (const Object* action_entry = d->get("A")) {
      ObjectPtr action = document.resolve(*action_entry);
      const Dict* ad = action->dict_or_stream_dict();
      if (ad && goto_leads_to_removed(document, *ad, removed, removed_names)) removals.emplace_back(holder, "A");
    }
  }
  if (auto root = document.root()) {
    ObjectPtr catalog = document.get(*root);
    const Dict* cd = catalog->dict_or_stream_dict();
    if (const Object* open = cd ? cd->get("OpenAction") : nullptr) {
      ObjectPtr action = document.resolve(*open);
      const Dict* ad = action->dict_or_stream_dict();
      // /OpenAction may be an action dictionary or a bare destination; a dictionary counts only as
      // a GoTo action.
      bool leads = ad ? goto_leads_to_removed(document, *ad, removed, removed_names)
                      : leads_to_removed(document, *action, removed, removed_names);
      if (leads) removals.emplace_back(*root, "OpenAction");
    }
  }
  for (const auto& [holder, key] : removals)
    if (auto stored = rewrite(document, holder, [&](Dict& d) { d.remove(key); }); !stored) return stored;
  return {};
}

// `deleted` holds page indexes, which only the labels need, while `removed` holds the page objects
// that the other steps match against. `kept` supplies the pages whose links are checked.
std::expected<void, OrganizeError> clean_up_removed(Document& document, const std::vector<std::size_t>& deleted,
                                                    const std::vector<ObjRef>& removed, const PageList& kept) {
  if (auto shifted = shift_labels(document, deleted); !shifted) return shifted;
  if (!removed.empty())
    if (auto fields = drop_widgets(document, removed); !fields) return fields;
  if (auto dests = drop_destinations_to(document, removed, kept); !dests) return dests;
  for (ObjRef page : removed) document.free(page.num, page.generation);
  return {};
}

}  // namespace quarn_organize
