// Marked pages that inherit their resources get a Resources entry of their
// own before their content is cut. The entry always names the dictionary by
// reference, so no second direct copy of it stays in the page tree: the
// ancestor then names the same object while other pages still inherit from
// it, or loses its entry when none does. Pages with their own Resources are
// left exactly as they are, and no resource is copied.
#include "localize.hpp"

#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"

namespace quarn_redact {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

struct NodeEntry {
  ObjRef value{};        // what the marked pages now name
  bool created = false;  // a new object took over a direct dictionary
};

// The page object's own dictionary, or none.
std::optional<Dict> own_dict(const Document& document, ObjRef ref) {
  auto held = document.get(ref);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

// Rewrites the dictionary stored under `ref` (a stream keeps its data).
std::expected<void, CosError> store(Document& document, ObjRef ref, const std::function<void(Dict&)>& edit) {
  auto held = document.get(ref);
  if (!held->dict_or_stream_dict()) return std::unexpected(CosError::not_dictionary(ref));
  Object copy = *held;
  edit(*copy.dict_or_stream_dict_mut());
  return document.set_existing(ref.num, ref.generation, std::move(copy));
}

ObjRef as_reference(Document& document, const Object& value) {
  if (auto r = value.as_ref()) return *r;
  return document.add(value);
}

}  // namespace

ResourceSource resource_source(const Document& document, ObjRef page) {
  auto start = own_dict(document, page);
  if (!start) return resource::NotFound{};
  auto parent = start->reference("Parent");
  if (!parent) return resource::NotFound{};
  std::unordered_set<ObjRef> visited;
  ObjRef node = *parent;
  while (true) {
    if (!visited.insert(node).second || visited.size() > resource::kMaxChain) return resource::Failed{};
    auto held = document.get(node);
    const Dict* d = held->dict_or_stream_dict();
    if (!d) return resource::Failed{};
    if (d->contains("Resources")) return resource::Found{node};
    auto next = d->reference("Parent");
    if (!next) return resource::NotFound{};
    node = *next;
  }
}

std::expected<void, CosError> localize_resources(Document& document, const std::vector<std::size_t>& pages) {
  const auto all = quarn_model::pages(document);
  std::unordered_map<ObjRef, NodeEntry> table;

  for (std::size_t index : pages) {
    if (index >= all.size()) continue;
    const auto& page = all[index];
    const Object* inherited = page.dict.get("Resources");
    if (!inherited) continue;
    const Object r = *inherited;
    auto own = own_dict(document, page.id);
    if (!own || own->contains("Resources")) continue;

    std::optional<ObjRef> value;
    auto source = resource_source(document, page.id);
    if (const auto* found = std::get_if<resource::Found>(&source)) {
      auto node = own_dict(document, found->node);
      const Object* held_value = node ? node->get("Resources") : nullptr;
      if (held_value && *held_value == r) {
        auto [at, fresh] = table.try_emplace(found->node);
        if (fresh) at->second = NodeEntry{as_reference(document, r), !r.is_ref()};
        value = at->second.value;
      }
    }
    // The ancestor can't be matched to what the page inherits: it stays as
    // it is, and the page names the dictionary on its own.
    if (!value) value = as_reference(document, r);
    if (auto stored = store(document, page.id, [&](Dict& d) { d.set("Resources", Object(*value)); }); !stored)
      return stored;
  }
  if (table.empty()) return {};

  // The nodes some page still inherits from keep their entry.
  std::unordered_set<ObjRef> keep;
  for (const auto& page : all) {
    if (keep.size() == table.size()) break;
    if (!page.dict.contains("Resources")) continue;
    auto own = own_dict(document, page.id);
    if (!own || own->contains("Resources")) continue;
    auto source = resource_source(document, page.id);
    if (const auto* found = std::get_if<resource::Found>(&source)) {
      if (table.contains(found->node)) keep.insert(found->node);
    } else {
      // Where this page inherits from can't be told: every node keeps its
      // entry rather than leave the page without resources.
      for (const auto& [node, entry] : table) keep.insert(node);
    }
  }

  for (const auto& [node, entry] : table) {
    if (keep.contains(node)) {
      if (!entry.created) continue;
      const ObjRef value = entry.value;
      if (auto stored = store(document, node, [&](Dict& d) { d.set("Resources", Object(value)); }); !stored)
        return stored;
    } else {
      if (auto stored = store(document, node, [](Dict& d) { d.remove("Resources"); }); !stored) return stored;
    }
  }
  return {};
}

}  // namespace quarn_redact
