/*
 * Turns one entry of an action's field list into a full field name: a reference is climbed through
 * /Parent while the /T parts are gathered, and anything else is read directly as text.
 */
#include <algorithm>
#include <unordered_set>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/actions.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::read {

using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// A field tree is read at most this many levels deep.
constexpr std::size_t kMaxLevels = 65;

std::optional<std::string> text_of(const Object& object) {
  if (const auto* s = object.as_string()) return s->to_text();
  if (auto n = object.as_name()) return name_text(*n);
  return std::nullopt;
}

}  // namespace

std::optional<std::string> field_list_name(const quarn_cos::document::Document& document,
                                           const Object& item) {
  auto start = item.as_ref();
  if (!start) return text_of(item);
  std::vector<std::string> partials;
  std::unordered_set<ObjRef> visited;
  bool given_up = false;
  std::optional<ObjRef> node = start;
  // The visited set ends the climb when /Parent loops back, and its size also counts the levels
  // read.
  while (node && visited.insert(*node).second) {
    auto object = document.get(*node);
    const auto* dict = object ? object->dict_or_stream_dict() : nullptr;
    if (!dict) {
      given_up = true;
      break;
    }
    // A node without a readable /T adds no part and the climb goes on.
    if (auto t = quarn_cos::held::resolve_in_place(document, dict->get("T"))) {
      if (auto partial = text_of(*t)) partials.push_back(std::move(*partial));
    }
    node = visited.size() < kMaxLevels ? dict->reference("Parent") : std::nullopt;
  }
  if (!given_up && !partials.empty()) {
    std::string name;
    // Parts were gathered from the leaf upwards, so "city" then "address" is joined as
    // "address.city".
    for (auto it = partials.rbegin(); it != partials.rend(); ++it) {
      // As the reader names fields: an empty name above adds no dot.
      name = name.empty() ? *it : name + "." + *it;
    }
    return name;
  }
  // Reached when a node was no dictionary or no part was found; the entry may still lead to plain
  // text.
  auto resolved = document.resolve(item);
  return text_of(*resolved);
}

}  // namespace quarn_forms::read
