/*
 * Adds layers that were copied from a source document to the target's layer list and default
 * configuration. register_layers takes pairs of source and target references, looks up in the
 * source's configuration whether each layer was shown, and records that state for the new
 * reference. The target's existing entries are kept, and the result goes back to wherever the
 * target held its layer properties.
 */
#include "quarn_organize/import.hpp"

namespace quarn_organize::import {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;

namespace {

Array array_of(const Document& document, const Dict& d, std::string_view key) {
  const Object* entry = d.get(key);
  if (!entry) return {};
  ObjectPtr resolved = document.resolve(*entry);
  if (const Array* a = resolved->as_array()) return *a;
  return {};
}

std::optional<Dict> dict_entry(const Document& document, const Dict& d, std::string_view key) {
  const Object* entry = d.get(key);
  if (!entry) return std::nullopt;
  return document.dict(*entry);
}

// Elements are compared as stored, without resolving them, so a reference matches an equal
// reference and not a copy of what it points to.
bool contains(const Array& list, const Object& value) {
  for (const Object& element : list)
    if (element == value) return true;
  return false;
}

// The source's default configuration: /ON, /OFF and whether the base state
// is OFF. Anything missing on the way reads as empty lists, base state ON.
struct DefaultConfig {
  Array on;
  Array off;
  bool base_off = false;
};

DefaultConfig default_config(const Document& source) {
  DefaultConfig config;
  auto root = source.trailer.get("Root");
  auto root_ref = root ? root->as_ref() : std::nullopt;
  if (!root_ref) return config;
  ObjectPtr catalog = source.get(*root_ref);
  const Dict* cd = catalog->dict_or_stream_dict();
  if (!cd) return config;
  auto properties = dict_entry(source, *cd, "OCProperties");
  if (!properties) return config;
  auto d = dict_entry(source, *properties, "D");
  if (!d) return config;
  config.on = array_of(source, *d, "ON");
  config.off = array_of(source, *d, "OFF");
  if (const Object* base = d->get("BaseState"))
    config.base_off = source.resolve(*base)->as_name() == std::optional<std::string_view>("OFF");
  return config;
}

}  // namespace

std::expected<void, OrganizeError> register_layers(Document& target, const Document& source,
                                                   const std::vector<std::pair<ObjRef, ObjRef>>& layers) {
  // With no layers the target is left untouched and gains no layer properties.
  if (layers.empty()) return {};
  DefaultConfig config = default_config(source);

  const Object* root = target.trailer.get("Root");
  auto catalog_ref = root ? root->as_ref() : std::nullopt;
  if (!catalog_ref) return std::unexpected(OrganizeError::no_page_tree());
  ObjectPtr catalog = target.get(*catalog_ref);
  const Dict* cd = catalog->dict_or_stream_dict();
  if (!cd) return std::unexpected(OrganizeError::no_page_tree());

  // Set only when the target keeps its layer properties in an object of their own; this decides at
  // the end where the changed dictionary is stored.
  std::optional<ObjRef> properties_ref;
  Dict properties;
  if (const Object* entry = cd->get("OCProperties")) {
    if (auto r = entry->as_ref()) {
      properties_ref = r;
      ObjectPtr held = target.get(*r);
      if (const Dict* pd = held->dict_or_stream_dict()) properties = *pd;
    } else if (const Dict* pd = entry->as_dict()) {
      properties = *pd;
    }
  }

  Array ocgs = array_of(target, properties, "OCGs");
  Dict config_dict = dict_entry(target, properties, "D").value_or(Dict());
  Array on = array_of(target, config_dict, "ON");
  Array off = array_of(target, config_dict, "OFF");
  Array order = array_of(target, config_dict, "Order");

  for (const auto& [from, to] : layers) {
    Object new_ref(to);
    // A layer already listed keeps its place and state, so registering the same pair twice adds
    // nothing.
    if (contains(ocgs, new_ref)) continue;
    ocgs.push_back(new_ref);
    order.push_back(new_ref);
    Object old_ref(from);
    // /OFF decides first; a layer in neither list follows the base state. With base state OFF and
    // only layer 5 in /ON, layer 5 is shown and layer 6 is hidden. The new reference is always put
    // in one of the two lists, so the result does not depend on the target's own base state.
    bool hidden = contains(config.off, old_ref) || (config.base_off && !contains(config.on, old_ref));
    (hidden ? off : on).push_back(new_ref);
  }

  properties.set("OCGs", Object(std::move(ocgs)));
  config_dict.set("ON", Object(std::move(on)));
  config_dict.set("OFF", Object(std::move(off)));
  config_dict.set("Order", Object(std::move(order)));
  properties.set("D", Object(std::move(config_dict)));

  // Writing to the same object keeps the catalog's reference to it valid. Otherwise the dictionary
  // is stored directly in a changed copy of the catalog.
  if (properties_ref) {
    target.set(properties_ref->num, properties_ref->generation, Object(std::move(properties)));
    return {};
  }
  Object updated = *target.get(*catalog_ref);
  Dict* ud = updated.dict_or_stream_dict_mut();
  if (!ud) return std::unexpected(OrganizeError::cos(quarn_cos::CosError::not_dictionary(*catalog_ref)));
  ud->set("OCProperties", Object(std::move(properties)));
  if (auto stored = target.set_existing(catalog_ref->num, catalog_ref->generation, std::move(updated));
      !stored)
    return std::unexpected(OrganizeError::cos(stored.error()));
  return {};
}

}  // namespace quarn_organize::import
