// Taking references to removed annotations out of the structure tree: the
// elements that held them, and their ancestors, lose their text entries too,
// since that text may describe what was removed.

#include <vector>

#include "quarn_redact/tags.hpp"
#include "tree.hpp"

namespace quarn_redact::tags {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

// Walks the structure tree once without changing it, noting the indirect elements that hold a
// reference to a removed annotation and what stands above each reference it meets. After that walk
// succeeds, the noted elements are stored back without those kids and without their text entries,
// and clear_ancestors then climbs from them using the recorded parents. An element written in
// place that holds such a kid refuses the operation while the document is still unchanged.
bool refers_to(const Document& document, const Object& kid, const std::unordered_set<ObjRef>& removed) {
  if (removed.empty()) return false;
  ObjectPtr held = document.resolve(kid);
  const Dict* d = held->dict_or_stream_dict();
  if (!d || d->name("Type") != "OBJR") return false;
  auto obj = d->reference("Obj");
  return obj && removed.contains(*obj);
}

std::expected<std::size_t, RedactError> drop_object_refs(Document& document,
                                                         const std::unordered_set<ObjRef>& removed) {
  if (removed.empty()) return 0;
  auto root = tree::tree_root(document);
  if (!root) return 0;

  // `above` tells what stands over the object: the nearest indirect element, and whether an
  // in-place element with text lies between the two.
  struct Entry {
    Object object;
    Above above;
  };
  std::vector<Entry> stack;
  // ParentTree and IDTree are walked besides K, so an element reachable only through them is
  // examined too. Their empty Above adds no parent.
  for (std::string_view key : {"K", "ParentTree", "IDTree"})
    if (const Object* v = root->get(key)) stack.push_back({*v, Above{}});
  std::unordered_set<ObjRef> seen;
  Parents parents;
  std::vector<ObjRef> fix;
  auto refers = [&](const std::vector<Object>& kids) {
    for (const auto& kid : kids)
      if (refers_to(document, kid, removed)) return true;
    return false;
  };
  auto push_all = [&](const Array& items, const Above& above) {
    for (const auto& item : items) stack.push_back({item, above});
  };

  while (!stack.empty()) {
    Entry entry = std::move(stack.back());
    stack.pop_back();
    const Object& object = entry.object;
    if (const auto* arr = object.as_array()) {
      push_all(*arr, entry.above);
    } else if (const Dict* d = object.as_dict()) {
      if (!d->contains("S")) {
        push_all(tree_node_entries(*d), entry.above);
        continue;
      }
      // An element written in place can't lose a kid on its own.
      auto kids = kids_of(document, *d);
      if (refers(kids)) return std::unexpected(RedactError::tags_uncleanable());
      push_all(kids, Above{entry.above.parent, entry.above.text_in_place || tree::has_text(*d)});
    } else if (auto ref = object.as_ref()) {
      // Must come before the seen check: an element listed under two parents is walked once, but
      // the climb needs both parents.
      parents.record(*ref, entry.above);
      if (!seen.insert(*ref).second) continue;
      if (seen.size() > tree::kMaxObjects) return std::unexpected(RedactError::tags_uncleanable());
      auto held = tree::fetch(document, *ref);
      if (!held) return std::unexpected(held.error());
      if (const auto* arr = (*held)->as_array()) {
        push_all(*arr, entry.above);
        continue;
      }
      const Dict* d = (*held)->dict_or_stream_dict();
      if (!d) continue;
      if (!d->contains("S")) {
        push_all(tree_node_entries(*d), entry.above);
        continue;
      }
      auto kids = kids_of(document, *d);
      if (refers(kids)) fix.push_back(*ref);
      // This element is now the nearest indirect parent. In-place text above it was recorded
      // against it already, so the flag starts again at false.
      push_all(kids, Above{*ref, false});
    }
  }

  std::size_t dropped = 0;
  for (const auto& element : fix) {
    ObjectPtr held = document.get(element);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) continue;
    bool had_array = false;
    std::vector<Object> kids;
    if (const Object* k = d->get("K")) {
      ObjectPtr value = document.resolve(*k);
      if (const auto* arr = value->as_array()) {
        had_array = true;
        kids = *arr;
      } else {
        kids.push_back(*k);
      }
    }
    std::vector<Object> kept;
    for (auto& kid : kids) {
      // Counts kid entries, not distinct annotations: of the kids [5, A, B], with A and B both
      // naming removed annotations, [5] is kept and 2 is added.
      if (refers_to(document, kid, removed))
        ++dropped;
      else
        kept.push_back(std::move(kid));
    }
    auto stored = tree::store_changed(document, element, [&](Dict& e) {
      // K keeps its shape: an array stays an array, even when emptied, while a lone kid that is
      // dropped takes K with it.
      if (had_array)
        e.set("K", Object(Array(std::move(kept))));
      else if (kept.empty())
        e.remove("K");
      else
        e.set("K", std::move(kept.front()));
      tree::remove_text(e);
    });
    if (!stored) return std::unexpected(stored.error());
  }
  // The elements in `fix` have lost their text above; the climb handles what lies over them and
  // does not clear its starting points.
  if (auto climbed = clear_ancestors(document, fix, parents); !climbed)
    return std::unexpected(climbed.error());
  return dropped;
}

}  // namespace quarn_redact::tags
