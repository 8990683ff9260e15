#include <mutex>
#include <string_view>

#include "quarn_organize/import_copy.hpp"
#include "quarn_model/name_tree.hpp"

namespace quarn_organize::import {

using quarn_cos::object::Array;
using quarn_cos::object::ObjectPtr;
namespace name_tree = quarn_model::name_tree;

namespace {

name_tree::Limits limits_from(std::uint8_t level) {
  name_tree::Limits limits;
  limits.max_depth = level > kNameTreeMaxLevel ? 0 : kNameTreeMaxLevel - level;
  return limits;
}

}  // namespace

std::optional<Object> name_tree_lookup(const Document& document, const Object& node, std::string_view key,
                                       std::uint8_t level, std::unordered_set<ObjRef>& visited) {
  if (level > kNameTreeMaxLevel) return std::nullopt;
  std::optional<Object> found;
  name_tree::DocumentSource source(document);
  name_tree::walk(
      source, node, visited,
      [&](const Object& k, const Object& value) {
        ObjectPtr held = document.resolve(k);
        const auto* s = held->as_string();
        if (!s || s->bytes != key) return true;
        found = *document.resolve(value);
        return false;
      },
      limits_from(level));
  return found;
}

void name_tree_entries(const Document& document, const Object& node, std::uint8_t level,
                       std::unordered_set<ObjRef>& visited,
                       std::vector<std::pair<std::string, Object>>& out) {
  if (level > kNameTreeMaxLevel) return;
  name_tree::DocumentSource source(document);
  name_tree::walk(
      source, node, visited,
      [&](const Object& k, const Object& value) {
        ObjectPtr held = document.resolve(k);
        if (const auto* s = held->as_string()) out.emplace_back(s->bytes, value);
        return true;
      },
      limits_from(level));
}

std::optional<Object> named_dest(const Document& document, std::string_view name) {
  // The catalog's own /Dests dictionary answers first; the /Names /Dests
  // tree only for names it does not hold.
  auto root = document.trailer.reference("Root");
  if (!root) return std::nullopt;
  auto catalog = document.dict(Object(*root));
  if (!catalog) return std::nullopt;
  if (const Object* dests_entry = catalog->get("Dests")) {
    if (auto dests = document.dict(*dests_entry))
      if (const Object* value = dests->get(name)) return *document.resolve(*value);
  }
  return name_tree::named_destination(document, name).value;
}

const std::optional<Object>& NamedDests::find(std::string_view name) {
  std::string key(name);
  {
    std::lock_guard held(mutex_);
    if (auto it = found_.find(key); it != found_.end()) return it->second;
  }
  // Looked up outside the lock, so that parts cut at once don't wait on each
  // other's reading; two threads asking the same name find the same answer,
  // and the first one stored stands. Entries are never removed, so the
  // reference stays valid as the map grows.
  auto found = named_dest(*source_, name);
  std::lock_guard held(mutex_);
  return found_.try_emplace(std::move(key), std::move(found)).first->second;
}

}  // namespace quarn_organize::import

namespace quarn_organize::import::copy {

namespace {

bool is_annotation(const Dict& d) {
  if (auto type = d.name("Type")) return *type == "Annot";
  return !d.contains("Type") && d.contains("Subtype") && d.contains("Rect");
}

bool is_field(const Dict& d) {
  return d.contains("FT") || (d.contains("T") && d.contains("Kids"));
}

// Whether a /Parent entry of `d` points into the source's page tree. Copying
// it would pull the whole page tree, and with it every page of the source,
// into the target.
bool page_tree_parent(const Document& source, const Dict& d, const Object& parent) {
  auto own_type = d.name("Type");
  if (own_type == std::optional<std::string_view>("Page") ||
      own_type == std::optional<std::string_view>("Pages"))
    return true;
  ObjectPtr resolved = source.resolve(parent);
  const Dict* pd = resolved->dict_or_stream_dict();
  return pd && pd->name("Type") == std::optional<std::string_view>("Pages");
}

bool is_page(const Document& source, ObjRef ref) {
  ObjectPtr held = source.get(ref);
  const Dict* d = held->dict_or_stream_dict();
  return d && d->name("Type") == std::optional<std::string_view>("Page");
}

bool is_action(const Dict& d) {
  if (!d.name("S")) return false;
  auto type = d.name("Type");
  return !type || *type == "Action";
}

// The /D of an action whose destination starts with a page, aimed at the
// page standing for it (imported, or copied before), or at null. The page is
// never copied for its own sake: that copy would stand outside the page tree
// and drag its content and annotations along. None when the destination does
// not start with a page.
std::optional<Object> action_page_dest(const Document& source, const RefMap& pages, const RefMap& map,
                                       const Object& destination) {
  ObjectPtr held = source.resolve(destination);
  const Array* array = held->as_array();
  if (!array || array->empty()) return std::nullopt;
  auto first = array->front().as_ref();
  if (!first) return std::nullopt;
  Array out;
  out.reserve(array->size());
  if (auto page = pages.find(*first); page != pages.end())
    out.push_back(Object(page->second));
  else if (auto copied = map.find(*first); copied != map.end())
    out.push_back(Object(copied->second));
  else if (is_page(source, *first))
    out.push_back(Object());
  else
    return std::nullopt;
  // The view's numbers, taken as values: source numbers mean nothing here.
  for (std::size_t i = 1; i < array->size(); ++i) {
    ObjectPtr value = source.resolve((*array)[i]);
    const bool scalar = !value->is_ref() && !value->as_array() && !value->dict_or_stream_dict();
    out.push_back(scalar ? *value : Object());
  }
  return Object(std::move(out));
}

// Whether a value holds a reference anywhere inside; values nested too deep
// to look at count as holding one.
bool holds_reference(const Object& value, std::size_t level) {
  if (value.is_ref()) return true;
  if (level >= kCopyDepthLimit) return true;
  if (const auto* array = value.as_array()) {
    for (const Object& element : *array)
      if (holds_reference(element, level + 1)) return true;
  } else if (const Dict* d = value.dict_or_stream_dict()) {
    for (const auto& entry : *d)
      if (holds_reference(entry.second, level + 1)) return true;
  }
  return false;
}

}  // namespace

std::expected<Object, OrganizeError> Copier::copy_value(Document& target, const Object& value,
                                                        std::optional<ObjRef> own) {
  switch (value.kind()) {
    case Object::Kind::Array:
    case Object::Kind::Dictionary:
    case Object::Kind::Stream:
    case Object::Kind::Reference:
      break;
    default:
      return value;
  }
  if (depth >= kCopyDepthLimit) {
    return std::unexpected(OrganizeError(
        fmt::format("the pages refer to objects nested more than {} levels deep", kCopyDepthLimit)));
  }
  ++depth;
  std::expected<Object, OrganizeError> result = Object();
  if (const Array* array = value.as_array()) {
    Array out;
    out.reserve(array->size());
    for (const Object& element : *array) {
      auto copy = copy_value(target, element, std::nullopt);
      if (!copy) {
        result = std::unexpected(copy.error());
        break;
      }
      out.push_back(std::move(*copy));
    }
    if (result) result = Object(std::move(out));
  } else if (const Dict* dict = value.as_dict()) {
    auto copy = copy_dict(target, *dict, own);
    if (copy)
      result = Object(std::move(*copy));
    else
      result = std::unexpected(copy.error());
  } else if (const auto* stream = value.as_stream()) {
    auto copy = copy_dict(target, stream->dict, std::nullopt);
    // The encoded bytes are shared, never decoded: the filters travel with
    // the dictionary.
    if (copy)
      result = Object(quarn_cos::object::Stream(std::move(*copy), stream->data));
    else
      result = std::unexpected(copy.error());
  } else {
    auto ref = copy_ref(target, *value.as_ref());
    if (ref)
      result = Object(*ref);
    else
      result = std::unexpected(ref.error());
  }
  if (depth > 0) --depth;
  return result;
}

std::expected<ObjRef, OrganizeError> Copier::copy_ref(Document& target, ObjRef source_ref) {
  if (auto found = map.find(source_ref); found != map.end()) return found->second;
  // The number is taken before the content is copied, so that a cycle back
  // to this object finds it in the map.
  ObjRef placeholder = target.add(Object());
  map.emplace(source_ref, placeholder);
  ObjectPtr object = quarn_cos::object::null_ptr();
  if (auto read = source_->try_get_reference(source_ref.num, source_ref.generation); read && *read)
    object = *read;
  if (const Dict* d = object->dict_or_stream_dict();
      d && d->name("Type") == std::optional<std::string_view>("OCG"))
    layers.emplace_back(source_ref, placeholder);
  auto copy = copy_value(target, *object, placeholder);
  if (!copy) return std::unexpected(copy.error());
  target.set(placeholder.num, placeholder.generation, std::move(*copy));
  return placeholder;
}

std::expected<Dict, OrganizeError> Copier::copy_dict(Document& target, const Dict& dict,
                                                     std::optional<ObjRef> own) {
  const bool annotation = is_annotation(dict);
  const bool field = is_field(dict);
  const bool action = is_action(dict);
  Dict out;
  out.reserve(dict.size());
  for (const auto& [key, value] : dict) {
    if (annotation && (key == "P" || key == "StructParent")) continue;
    if (annotation && (key == "A" || key == "Dest")) {
      // Still in source numbers: fix_annotations aims them at the imported
      // pages. An annotation nested as a direct value is never fixed up, so
      // a link of its that holds source numbers would name unrelated
      // objects of the target: it is left out.
      if (own || !holds_reference(value, 0)) out.set(key, value);
      continue;
    }
    if (key == "Parent" && page_tree_parent(*source_, dict, value)) continue;
    if (action && key == "D") {
      if (auto aimed = action_page_dest(*source_, pages, map, value)) {
        out.set(key, std::move(*aimed));
        continue;
      }
    }
    auto copy = copy_value(target, value, std::nullopt);
    if (!copy) return std::unexpected(copy.error());
    out.set(key, std::move(*copy));
  }
  if (own) {
    if (annotation) annotations.push_back(*own);
    if (field && !dict.contains("Parent")) fields.push_back(*own);
  }
  return out;
}

std::optional<Object> Copier::map_dest_depth(const Object& destination, std::uint8_t level) const {
  if (level >= kDestLevels) return std::nullopt;
  const auto deeper = static_cast<std::uint8_t>(level + 1);
  if (const Dict* d = destination.dict_or_stream_dict()) {
    const Object* inner = d->get("D");
    if (!inner) return std::nullopt;
    return map_dest_depth(*inner, deeper);
  }
  auto named = [&](std::string_view name) -> std::optional<Object> {
    if (names) {
      const auto& found = names->find(name);
      return found ? map_dest_depth(*found, deeper) : std::nullopt;
    }
    auto found = named_dest(*source_, name);
    return found ? map_dest_depth(*found, deeper) : std::nullopt;
  };
  if (const auto* s = destination.as_string()) return named(s->bytes);
  if (auto name = destination.as_name()) return named(*name);
  if (destination.is_ref()) return map_dest_depth(*source_->resolve(destination), deeper);
  if (const Array* array = destination.as_array()) {
    if (array->empty()) return std::nullopt;
    auto first = array->front().as_ref();
    if (!first) return std::nullopt;
    auto page = pages.find(*first);
    if (page == pages.end()) return std::nullopt;
    Array out = *array;
    out.front() = Object(page->second);
    return Object(std::move(out));
  }
  return std::nullopt;
}

std::expected<void, OrganizeError> Copier::fix_annotations(Document& target, const RefMap& annotation_pages) {
  std::vector<ObjRef> list = std::move(annotations);
  annotations.clear();
  for (const ObjRef& ref : list) {
    Object copy = *target.get(ref);
    Dict* d = copy.dict_or_stream_dict_mut();
    if (!d) continue;
    if (auto page = annotation_pages.find(ref); page != annotation_pages.end())
      d->set("P", Object(page->second));
    if (const Object* dest = d->get("Dest")) {
      auto mapped = map_dest_depth(*source_->resolve(*dest), 0);
      if (mapped)
        d->set("Dest", std::move(*mapped));
      else
        d->remove("Dest");
    }
    if (const Object* action_entry = d->get("A")) {
      ObjectPtr action = source_->resolve(*action_entry);
      const Dict* ad = action->dict_or_stream_dict();
      if (!ad) {
        // Source numbers would name unrelated objects of the target.
        d->remove("A");
      } else if (ad->name("S") == std::optional<std::string_view>("GoTo")) {
        const Object* inner = ad->get("D");
        auto mapped = inner ? map_dest_depth(*source_->resolve(*inner), 0) : std::nullopt;
        if (mapped) {
          Dict go;
          go.set("S", Object::name("GoTo"));
          go.set("D", std::move(*mapped));
          d->set("A", Object(std::move(go)));
        } else {
          d->remove("A");
        }
      } else {
        // Shares what is already copied; what it meets is not recorded as
        // annotations, fields or layers of this run.
        Copier actions(*source_, std::move(map));
        actions.pages = pages;
        auto copied = actions.copy_dict(target, *ad, std::nullopt);
        map = std::move(actions.map);
        if (!copied) return std::unexpected(copied.error());
        d->set("A", Object(std::move(*copied)));
      }
    }
    target.set(ref.num, ref.generation, std::move(copy));
  }
  return {};
}

}  // namespace quarn_organize::import::copy
