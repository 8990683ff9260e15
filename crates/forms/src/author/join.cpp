/*
 * Moves the buttons of one radio group into another, leaving a single field that owns both sets.
 * Clashing on-states get new names first, so that no source button shares a state with a target
 * button. The source field then leaves the tree and the calculation order, its widgets are
 * rewritten as kids of the target, and parents left empty are pruned. Whether the two groups may
 * be joined is not tested here; rename_field tests that before it returns a group to join.
 */
#include "quarn_forms/author/join.hpp"

#include <fmt/format.h>

#include <unordered_map>
#include <unordered_set>

#include "quarn_forms/author/lifecycle.hpp"
#include "quarn_forms/author/tree.hpp"

namespace quarn_forms::author::join {

using quarn_cos::CosError;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// Keys of a field, not of a widget, in the order a moved button loses them.
constexpr std::string_view kFieldKeys[] = {"T",  "FT",     "Kids", "Ff", "V",  "DV", "Opt", "TU",
                                           "TM", "MaxLen", "Q",    "DS", "RV", "TI", "I"};

// Returns a copy, so callers can edit it without touching the object it came from. An absent value
// or one that is no dictionary gives nullopt.
std::optional<Dict> resolved_dict(const Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto held = document.resolve(*value);
  if (const Dict* d = held->dict_or_stream_dict()) return *d;
  return std::nullopt;
}

}  // namespace

std::expected<void, FormError> join_radio_group(Document& document, const Field& source, const Field& target) {
  std::unordered_set<std::string> target_states;
  for (const auto& w : target.widgets)
    if (w.on_state) target_states.insert(*w.on_state);
  // Holds the states of both groups, so a fresh name can't collide with a source button that keeps
  // its own.
  std::unordered_set<std::string> used = target_states;
  for (const auto& w : source.widgets)
    if (w.on_state) used.insert(*w.on_state);

  std::unordered_map<std::string, std::string> renamed;
  for (const auto& w : source.widgets) {
    // Source buttons that share a state get one new name between them and still turn on together.
    // With target states Yes and Choice1 and source states Yes and No, Choice1 is taken, so Yes
    // becomes Choice2 and No stays.
    if (!w.on_state || !target_states.contains(*w.on_state) || renamed.contains(*w.on_state)) continue;
    // k used names leave one of the first k + 1 candidates free.
    for (std::size_t n = 1; n <= used.size() + 1; ++n) {
      std::string candidate = fmt::format("Choice{}", n);
      if (used.contains(candidate)) continue;
      used.insert(candidate);
      renamed.emplace(*w.on_state, std::move(candidate));
      break;
    }
  }

  // A lone button can be one object with its field. It is split first, because target.object must
  // act purely as the field that holds Kids.
  if (target.widgets.size() == 1 && target.widgets.front().object == target.object) {
    if (auto split = lifecycle::split_merged(document, target, target.widgets.front().page); !split)
      return std::unexpected(split.error());
  }
  // Read before the detach and the loop below, which gives a merged source the target as its
  // Parent.
  std::optional<ObjRef> left;
  {
    auto held = document.get(source.object);
    if (const Dict* d = held->dict_or_stream_dict()) left = d->reference("Parent");
  }
  if (auto detached = tree::detach(document, source.object); !detached) return detached;
  if (auto dropped = lifecycle::drop_from_calculation_order(document, [&](ObjRef r) { return r == source.object; });
      !dropped)
    return dropped;

  for (const auto& w : source.widgets) {
    auto held = document.get(w.object);
    const Dict* current = held->dict_or_stream_dict();
    Dict d = current ? *current : Dict{};
    // Here the source field is its own widget. Left with keys such as T, it would still read as a
    // separate field beneath the target.
    if (w.object == source.object) {
      for (auto key : kFieldKeys) d.remove(key);
      if (auto aa = resolved_dict(document, d.get("AA"))) {
        auto [annotation, field_triggers] = lifecycle::split_triggers(*aa);
        if (annotation)
          d.set("AA", Object(std::move(*annotation)));
        else
          d.remove("AA");
      }
    }
    if (w.on_state) {
      if (auto it = renamed.find(*w.on_state); it != renamed.end()) {
        const std::string old_key = name_bytes(it->first);
        const std::string new_key = name_bytes(it->second);
        auto ap = resolved_dict(document, d.get("AP"));
        auto normal = ap ? resolved_dict(document, ap->get("N")) : std::nullopt;
        if (ap && normal && normal->contains(old_key)) {
          // The normal, down and rollover appearances must agree on the state name. The edited
          // copies go directly into this widget's AP, so a dictionary shared with another widget
          // keeps its old key.
          for (std::string_view sub : {"N", "D", "R"}) {
            auto states = resolved_dict(document, ap->get(sub));
            if (!states || !states->contains(old_key)) continue;
            Object moved = *states->remove(old_key);
            states->set(new_key, std::move(moved));
            ap->set(std::string(sub), Object(std::move(*states)));
          }
          d.set("AP", Object(std::move(*ap)));
        }
      }
    }
    // Moved buttons arrive switched off, so the target's current choice stands.
    d.set("AS", Object::name("Off"));
    d.set("Parent", Object(target.object));
    Object copy = *held;
    if (Dict* own = copy.dict_or_stream_dict_mut())
      *own = std::move(d);
    else
      copy = Object(std::move(d));
    document.set(w.object.num, w.object.generation, std::move(copy));
  }

  // Read after the split, so any change that made to Kids is kept; the moved buttons follow the
  // existing ones.
  Array kids = tree::list_of(document, target.object, "Kids");
  for (const auto& w : source.widgets) kids.emplace_back(w.object);
  auto held = document.get(target.object);
  if (!held->dict_or_stream_dict()) return std::unexpected(FormError::cos(CosError::not_dictionary(target.object)));
  Object copy = *held;
  copy.dict_or_stream_dict_mut()->set("Kids", Object(std::move(kids)));
  if (auto r = document.set_existing(target.object.num, target.object.generation, std::move(copy)); !r)
    return std::unexpected(FormError::cos(r.error()));
  // The parents the source left, once empty, would read as fields of their
  // own.
  return lifecycle::drop_emptied_parents(document, left);
}

}  // namespace quarn_forms::author::join
