// Reading the structure tree: kids, tree nodes, inherited pages, the content
// a kid names, and the climb that takes text off an element's ancestors.

#include "quarn_redact/tags.hpp"

#include <algorithm>

#include "tree.hpp"

namespace quarn_redact::tags {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace tree {

// Supplies the steps that walks of the structure tree are built from: finding the root, listing
// kids, matching a kid to marked content, and looking up a page through the P chain. A walk
// records what stands over each reference in Parents, and clear_ancestors later follows those
// records together with the P entries to strip text upwards. Objects that can't be loaded, looping
// or overlong P chains and text on in-place elements end in an error, not in a partial answer.
bool has_text(const Dict& dict) {
  return std::any_of(std::begin(kTextKeys), std::end(kTextKeys),
                     [&](std::string_view k) { return dict.contains(k); });
}

void remove_text(Dict& dict) {
  for (std::string_view key : kTextKeys) dict.remove(key);
}

std::expected<ObjectPtr, RedactError> fetch(const Document& document, ObjRef ref) {
  auto held = document.try_get_reference(ref.num, ref.generation);
  if (!held) return std::unexpected(RedactError::tags_uncleanable());
  return *held;
}

std::optional<Dict> tree_root(const Document& document) {
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  ObjectPtr catalog = document.get(*root);
  const Dict* cat = catalog->dict_or_stream_dict();
  const Object* value = cat ? cat->get("StructTreeRoot") : nullptr;
  if (!value) return std::nullopt;
  ObjectPtr held = document.resolve(*value);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

}  // namespace tree

// A child with nothing above it gets no entry. Repeated calls for one child add up, since it may
// be listed under several parents.
void Parents::record(ObjRef child, const Above& above) {
  if (!above.parent && !above.text_in_place) return;
  by_child[child].push_back(above);
}

// Gives the MCID only when the kid names content of `target`, or of the form `stream` when one is
// given. With no stream, a plain 7 under page `target` gives 7; with a stream it gives nothing,
// since a bare integer can't name a form.
std::optional<std::int64_t> mcid_of(const Document& document, const Object& kid, std::optional<ObjRef> page,
                                    ObjRef target, const std::optional<FormStream>& stream) {
  ObjectPtr held = document.resolve(kid);
  if (held->kind() == Object::Kind::Integer) {
    if (page == target && !stream) return held->as_int();
    return std::nullopt;
  }
  const Dict* d = held->as_dict();
  if (!d || d->name("Type") != "MCR") return std::nullopt;
  if (auto own = d->reference("Pg")) page = own;
  if (page != target) return std::nullopt;
  auto stm = d->reference("Stm");
  // Both directions matter: a kid with Stm is not page content, and one without it is not the
  // form's, though their MCID numbers may be equal.
  if (stream ? stm != stream->old_ref : stm.has_value()) return std::nullopt;
  return d->integer("MCID");
}

std::vector<Object> kids_of(const Document& document, const Dict& element) {
  const Object* k = element.get("K");
  if (!k) return {};
  ObjectPtr held = document.resolve(*k);
  if (const auto* arr = held->as_array()) return *arr;
  // Returns K as stored, not the resolved object, so a caller still sees the reference and can
  // record or rewrite the element under its number.
  return {*k};
}

std::vector<Object> tree_node_entries(const Dict& node) {
  std::vector<Object> out;
  for (std::string_view key : {"Nums", "Names", "Kids"})
    if (const Object* v = node.get(key)) out.push_back(*v);
  return out;
}

// The search starts at the parent; the element's own Pg is not looked at here. No value means that
// the chain ended without a page, which is a result and not an error.
std::expected<std::optional<ObjRef>, RedactError> inherited_page(const Document& document,
                                                                 const Dict& element, PageCache& cache) {
  // Deep enough for any real tree; a chain past it is more likely a
  // generated loop than structure, and its page can't be told.
  constexpr std::size_t kMaxChain = 256;
  auto current = element.reference("P");
  if (!current) return std::nullopt;
  std::vector<ObjRef> visited;
  std::optional<ObjRef> found;
  while (true) {
    // Checked before the length and loop limits, so a chain that meets a known element ends there
    // without further fetches.
    if (auto it = cache.find(*current); it != cache.end()) {
      found = it->second;
      break;
    }
    if (visited.size() >= kMaxChain) return std::unexpected(RedactError::tags_uncleanable());
    if (std::find(visited.begin(), visited.end(), *current) != visited.end())
      return std::unexpected(RedactError::tags_uncleanable());
    visited.push_back(*current);
    auto held = tree::fetch(document, *current);
    if (!held) return std::unexpected(held.error());
    const Dict* d = (*held)->dict_or_stream_dict();
    if (!d) break;
    if (auto pg = d->reference("Pg")) {
      found = pg;
      break;
    }
    current = d->reference("P");
    if (!current) break;
  }
  // The elements passed on the way had no Pg of their own, so they share the answer, even when it
  // is "none". Error returns skip this and cache nothing.
  for (const auto& ref : visited) cache[ref] = found;
  return found;
}

// Returns how many ancestors lost text. P and the recorded parents are both followed, because P
// may be absent or disagree with the K entries that actually list the element.
std::expected<std::size_t, RedactError> clear_ancestors(Document& document, const std::vector<ObjRef>& start,
                                                        const Parents& parents) {
  std::vector<ObjRef> stack = start;
  // Seeding with the start elements keeps them from being counted or stacked again when one is an
  // ancestor of another; it also ends loops.
  std::unordered_set<ObjRef> seen(start.begin(), start.end());
  std::size_t count = 0;
  while (!stack.empty()) {
    const ObjRef element = stack.back();
    stack.pop_back();
    std::vector<ObjRef> ancestors;
    {
      auto held = tree::fetch(document, element);
      if (!held) return std::unexpected(held.error());
      if (const Dict* d = (*held)->dict_or_stream_dict())
        if (auto p = d->reference("P")) ancestors.push_back(*p);
    }
    if (auto it = parents.by_child.find(element); it != parents.by_child.end())
      for (const auto& above : it->second) {
        // An element written in place can't be changed on its own.
        if (above.text_in_place) return std::unexpected(RedactError::tags_uncleanable());
        if (above.parent) ancestors.push_back(*above.parent);
      }
    for (const auto& ancestor : ancestors) {
      if (!seen.insert(ancestor).second) continue;
      if (seen.size() > tree::kMaxObjects) return std::unexpected(RedactError::tags_uncleanable());
      auto held = tree::fetch(document, ancestor);
      if (!held) return std::unexpected(held.error());
      const Dict* d = (*held)->dict_or_stream_dict();
      // The tree root, or something that is no element: the climb ends.
      if (!d || !d->contains("S")) continue;
      if (tree::has_text(*d)) {
        if (auto stored = tree::store_changed(document, ancestor, tree::remove_text); !stored)
          return std::unexpected(stored.error());
        ++count;
      }
      // Pushed even when it had no text, since an element further up may still have some.
      stack.push_back(ancestor);
    }
  }
  return count;
}

}  // namespace quarn_redact::tags
