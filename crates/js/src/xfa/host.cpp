/*
 * Keeps the form tree as a flat vector of nodes linked by index and collects the script's changes
 * as an ordered list of effects. A change to a node passes reserve, which checks the effect count
 * and text budget, then alters the tree, then goes to record, so tree and list stay in step. push
 * takes effects without touching the tree. Refused changes are counted, and notes turns the
 * counters into sentences. Repeated keyed changes to one path share an entry until an instance
 * change or data reset comes between them.
 */
#include "quarn_js/xfa/host.hpp"

#include <algorithm>
#include <limits>
#include <type_traits>

#include "quarn_js/xfa/instances.hpp"
#include "quarn_js/xfa/nodes.hpp"

namespace quarn_js::xfa::host {

namespace {

constexpr std::uint64_t kMax64 = std::numeric_limits<std::uint64_t>::max();

// Saturates instead of wrapping, so a huge size still compares as over budget: kMax64 - 1 plus 5
// gives kMax64, not 3.
std::uint64_t add_sat(std::uint64_t a, std::uint64_t b) { return a > kMax64 - b ? kMax64 : a + b; }

void bump(std::uint64_t& counter) {
  if (counter != kMax64) ++counter;
}

// The kinds whose changes collapse per path: SetValue, SetPresence,
// SetAccess are the first three alternatives.
bool keyed(const model::XfaEffect& effect) { return effect.index() <= 2; }

// Instance changes and data resets: the tree under later keyed changes may
// differ, so those must not merge into changes made before them.
bool barrier_kind(const model::XfaEffect& effect) {
  return std::holds_alternative<model::effect::AddInstance>(effect) ||
         std::holds_alternative<model::effect::RemoveInstance>(effect) ||
         std::holds_alternative<model::effect::ResetData>(effect);
}

// The effect must satisfy keyed(); for other kinds the last std::get throws
// std::bad_variant_access.
const std::string& keyed_path(const model::XfaEffect& effect) {
  if (const auto* v = std::get_if<model::effect::SetValue>(&effect)) return v->path;
  if (const auto* p = std::get_if<model::effect::SetPresence>(&effect)) return p->path;
  return std::get<model::effect::SetAccess>(effect).path;
}

std::string note(std::string_view head, std::uint64_t limit, std::string_view middle,
                 std::uint64_t count, std::string_view tail) {
  std::string out(head);
  out += std::to_string(limit);
  out += middle;
  out += std::to_string(count);
  out += tail;
  return out;
}

// A node inside a removed instance keeps the SOM path the instance had,
// which after the renumbering names a live instance's node: a change made
// through it would land on that other node. So a node counts as removed when
// it or any ancestor is.
bool in_removed(const std::vector<HNode>& nodes, std::size_t index) {
  for (std::size_t steps = 0; index < nodes.size() && steps <= nodes.size(); ++steps) {
    if (nodes[index].removed) return true;
    if (!nodes[index].parent) return false;
    index = *nodes[index].parent;
  }
  return false;
}

}  // namespace

// Stores the subtree in pre-order, so a node's index is lower than those of its descendants. A
// node past the depth or node limit gives nullopt; its parent leaves it out of the child list and
// still tries the siblings.
std::optional<std::size_t> flatten(model::XfaNode&& node, std::optional<std::size_t> parent,
                                   std::vector<HNode>& out, std::uint32_t depth) {
  if (depth > kMaxDepth || out.size() >= kMaxNodes) return std::nullopt;
  HNode record;
  record.occur_max = node.occur_max;
  record.parent = parent;
  record.name = std::move(node.name);
  record.som = std::move(node.som);
  record.value = std::move(node.value);
  if (!node.presence.empty()) record.presence = std::move(node.presence);
  if (!node.access.empty()) record.access = std::move(node.access);
  record.formatted = std::move(node.formatted);
  record.occur_min = node.occur_min;
  record.instance_index = node.instance_index;
  record.numeric = node.numeric;
  record.repeatable = node.repeatable;
  record.kind = node.kind.value_or(NodeKind::Subform);
  const std::size_t index = out.size();
  out.push_back(std::move(record));

  std::vector<std::size_t> kept;
  kept.reserve(node.children.size());
  for (auto& child : node.children) {
    if (const auto sub = flatten(std::move(child), index, out, depth + 1)) kept.push_back(*sub);
  }
  // Reached by index again, because the pushes made for the descendants may have moved the
  // vector's storage.
  out[index].children = std::move(kept);
  return index;
}

// Wraps the given tree in a Form node at index 0, which nodes::resolve_som relies on for prefixes
// such as $form. With no node at the target path, the current node falls back to index 1, the top
// of the given tree.
XHost::XHost(model::XfaNode tree, std::string_view target, model::HostInfo host_info)
    : info(std::move(host_info)) {
  model::XfaNode root;
  root.name = "form";
  root.kind = NodeKind::Form;
  root.children.push_back(std::move(tree));
  flatten(std::move(root), std::nullopt, nodes, 0);

  const auto match = std::find_if(nodes.begin(), nodes.end(), [&](const HNode& node) {
    return node.kind != NodeKind::Form && node.som == target;
  });
  if (match != nodes.end()) {
    current = static_cast<std::size_t>(match - nodes.begin());
  } else {
    current = nodes.size() >= 2 ? 1 : 0;
  }
}

// Finds the earlier entry a keyed effect may overwrite. With three effects recorded, an
// AddInstance takes index 3 and sets barrier to 4, so a value set at index 1 stays as it is and a
// later set of the same path gets a new entry.
std::optional<std::size_t> XHost::merge_target(const model::XfaEffect& effect) const {
  if (!keyed(effect)) return std::nullopt;
  const auto it = latest_.find(Key{static_cast<std::uint8_t>(effect.index()), keyed_path(effect)});
  if (it == latest_.end()) return std::nullopt;
  if (it->second < barrier || it->second >= effects.size()) return std::nullopt;
  return it->second;
}

// The first test keeps kTextBudget - bytes from wrapping. Charges add up: replacing an entry
// doesn't give back the old one's bytes, so setting one field in a loop still uses up the budget.
bool XHost::charge(std::uint64_t bytes) {
  if (bytes > kTextBudget || text_bytes > kTextBudget - bytes) {
    bump(dropped_text);
    return false;
  }
  text_bytes += bytes;
  return true;
}

// Call this before touching the tree. After it returns true, record() accepts the same keyed or
// instance effect, provided nothing else is recorded in between. The count is tested first, so a
// change refused for it uses no text budget; a merge passes even when the list is full.
bool XHost::reserve(const model::XfaEffect& effect, std::uint64_t bytes) {
  if (!merge_target(effect) && effects.size() >= kMaxEffects) {
    bump(dropped_changes);
    return false;
  }
  return charge(bytes);
}

void XHost::record(model::XfaEffect effect) {
  if (keyed(effect)) {
    if (const auto at = merge_target(effect)) {
      // The newest change takes over the old entry's place in the order: setting a path to 1, then
      // to 2, leaves one effect holding 2.
      effects[*at] = std::move(effect);
      return;
    }
    if (effects.size() >= kMaxEffects) {
      bump(dropped_changes);
      return;
    }
    // The key may still hold an index from before the barrier, which the new position must
    // replace; a plain insert would keep the old one.
    latest_.insert_or_assign(Key{static_cast<std::uint8_t>(effect.index()), keyed_path(effect)},
                             effects.size());
    effects.push_back(std::move(effect));
    return;
  }
  if (std::holds_alternative<model::effect::Message>(effect)) {
    if (messages >= kMaxMessages) {
      bump(dropped_messages);
      return;
    }
    ++messages;
  }
  if (effects.size() >= kMaxEffects) {
    bump(dropped_changes);
    return;
  }
  // The effect itself will sit at effects.size(), so the barrier is the first index after it.
  // Computed after push_back, it would be one too high.
  if (barrier_kind(effect)) barrier = effects.size() + 1;
  effects.push_back(std::move(effect));
}

// Clips text in place before charging, so the budget pays for the shortened text. A SetValue sent
// here doesn't change the node; set_value does that.
void XHost::push(model::XfaEffect effect) {
  namespace fx = model::effect;
  std::visit(
      [&](auto& e) {
        using T = std::decay_t<decltype(e)>;
        if constexpr (std::is_same_v<T, fx::SetValue>) {
          auto [value, cut] = model::clip_value(std::move(e.value));
          e.value = std::move(value);
          if (cut) bump(cut_values);
        } else if constexpr (std::is_same_v<T, fx::Message>) {
          e.text = model::clip(e.text);
          if (e.title) e.title = model::clip(*e.title);
        } else if constexpr (std::is_same_v<T, fx::ResetData>) {
          for (auto& name : e.names) name = model::clip(name);
        } else if constexpr (std::is_same_v<T, fx::GotoUrl>) {
          e.url = model::clip(e.url);
        } else if constexpr (std::is_same_v<T, fx::SetFocus>) {
          e.path = model::clip(e.path);
        }
      },
      effect);
  if (!charge(model::text_size(effect))) return;
  record(std::move(effect));
}

bool XHost::removed(std::size_t index) const { return index < nodes.size() && in_removed(nodes, index); }

// Returns false when the node can't take a value: out of range, removed, or neither Field nor
// ExclGroup. Hitting a limit still returns true, with the node's value and the effect list left as
// they were, and shows up in notes() instead.
bool XHost::set_value(std::size_t index, std::string value) {
  if (index >= nodes.size() || in_removed(nodes, index) ||
      (nodes[index].kind != NodeKind::Field && nodes[index].kind != NodeKind::ExclGroup)) {
    return false;
  }
  auto [cut_value, cut] = model::clip_value(std::move(value));
  if (cut) bump(cut_values);
  model::XfaEffect effect = model::effect::SetValue{nodes[index].som, cut_value};
  // The value is held twice: in the node and in the effect.
  const std::uint64_t bytes = add_sat(nodes[index].som.size(), add_sat(cut_value.size(), cut_value.size()));
  // A 10-byte path with a 5-byte value asks for 20 bytes.
  if (!reserve(effect, bytes)) return true;
  nodes[index].value = std::move(cut_value);
  nodes[index].formatted.reset();
  record(std::move(effect));
  return true;
}

// Ignores kinds other than SetPresence and SetAccess. An index past the end has no node to update,
// yet the effect is still recorded under the path it carries.
void XHost::set_state(std::size_t index, model::XfaEffect effect) {
  namespace fx = model::effect;
  if (!std::holds_alternative<fx::SetPresence>(effect) && !std::holds_alternative<fx::SetAccess>(effect)) {
    return;
  }
  if (index < nodes.size() && in_removed(nodes, index)) return;
  if (!reserve(effect, model::text_size(effect))) return;
  if (index < nodes.size()) {
    if (const auto* p = std::get_if<fx::SetPresence>(&effect)) {
      nodes[index].presence = p->presence;
    } else {
      nodes[index].access = std::get<fx::SetAccess>(effect).access;
    }
  }
  record(std::move(effect));
}

// Adds one instance after the last live one and returns its index, or nullopt when refused. The
// first live instance is the model, so one must exist; remove_instance keeps that true by refusing
// to remove the last.
std::optional<std::size_t> XHost::add_instance(std::size_t parent, std::string_view name) {
  const std::vector<std::size_t> found = nodes::instances(nodes, parent, name);
  const std::uint64_t count = found.size();
  if (found.empty()) return std::nullopt;
  const std::size_t model_index = found.front();
  if (model_index >= nodes.size()) return std::nullopt;
  const HNode& model_node = nodes[model_index];
  if (!model_node.repeatable) return std::nullopt;
  if (model_node.occur_max && count >= *model_node.occur_max) return std::nullopt;
  if (added >= kMaxAdded || nodes.size() >= kMaxNodes) return std::nullopt;

  const std::string_view parent_som = parent < nodes.size() ? std::string_view(nodes[parent].som) : "";
  // Positions count from 0, so the new one equals the current count: with row[0] and row[1] live,
  // the path ends in row[2].
  std::string path = instances::child_som(parent_som, model_node.name, count);
  model::XfaEffect effect = model::effect::AddInstance{path};
  if (!reserve(effect, path.size())) return std::nullopt;

  // Cloning may grow the vector and leave model_node dangling, so nothing below may use it.
  const auto made = instances::clone_subtree(nodes, model_index, parent, 0);
  if (!made) return std::nullopt;
  // The copy still has the model's instance_index and no SOM path. The index must be right, and
  // the parent set, before renumber builds the paths.
  nodes[*made].instance_index = count;
  if (parent < nodes.size()) {
    auto& children = nodes[parent].children;
    const auto last = std::find(children.begin(), children.end(), found.back());
    if (last == children.end()) {
      children.push_back(*made);
    } else {
      children.insert(last + 1, *made);
    }
  }
  instances::renumber(nodes, *made, 0);
  ++added;
  record(std::move(effect));
  return made;
}

// Position counts live instances from 0. The node is flagged rather than erased, because parent
// and child links are indices that erasing would shift.
bool XHost::remove_instance(std::size_t parent, std::string_view name, std::uint64_t position) {
  const std::vector<std::size_t> found = nodes::instances(nodes, parent, name);
  const std::uint64_t count = found.size();
  if (position >= count) return false;
  const std::size_t removed_index = found[position];
  std::string path;
  if (removed_index < nodes.size()) {
    // A minimum of 0 counts as 1: the last instance always stays.
    if (count <= std::max<std::uint64_t>(nodes[removed_index].occur_min, 1)) return false;
    path = nodes[removed_index].som;
  } else if (count < 2) {
    return false;
  }
  model::XfaEffect effect = model::effect::RemoveInstance{path};
  if (!reserve(effect, path.size())) return false;
  if (removed_index < nodes.size()) nodes[removed_index].removed = true;
  // Later instances move down by one: removing position 1 of 4 turns 2 into 1 and 3 into 2, and
  // renumber rewrites the paths below each.
  for (std::uint64_t j = position + 1; j < count; ++j) {
    const std::size_t later = found[j];
    if (later >= nodes.size()) continue;
    nodes[later].instance_index = j - 1;
    instances::renumber(nodes, later, 0);
  }
  record(std::move(effect));
  return true;
}

// Moves the live count toward the target one instance per round, recounting each time, and stops
// at the first refusal, such as at occur_max or the minimum. Each step records its own effect.
void XHost::set_instances(std::size_t parent, std::string_view name, std::uint64_t wanted) {
  const std::uint64_t target = std::min(wanted, kMaxInstances);
  for (int round = 0; round < 1'001; ++round) {
    const std::uint64_t count = nodes::instances(nodes, parent, name).size();
    if (count < target) {
      if (!add_instance(parent, name)) return;
    } else if (count == target) {
      return;
    } else {
      // Taking the last instance leaves no later one to renumber. An unchanged count means the
      // removal was refused, and another try would end the same way.
      remove_instance(parent, name, count - 1);
      if (nodes::instances(nodes, parent, name).size() == count) return;
    }
  }
}

// The line count is tested before charge(), so a line refused for it uses no text budget.
void XHost::print_line(std::string_view line) {
  std::string kept = model::clip(line);
  if (console.size() >= kMaxConsoleLines) {
    bump(dropped_lines);
    return;
  }
  if (!charge(kept.size())) return;
  console.push_back(std::move(kept));
}

// Gives one sentence for each counter that moved, in a fixed order, and an empty list when none
// did.
std::vector<std::string> XHost::notes() const {
  std::vector<std::string> out;
  if (dropped_changes != 0) {
    out.push_back(note("the script made more than ", kMaxEffects, " changes; ", dropped_changes,
                       " more were left out"));
  }
  if (dropped_messages != 0) {
    out.push_back(note("the script showed more than ", kMaxMessages, " messages; ", dropped_messages,
                       " more were left out"));
  }
  if (dropped_lines != 0) {
    out.push_back(note("the script printed more than ", kMaxConsoleLines, " console lines; ", dropped_lines,
                       " more were left out"));
  }
  if (dropped_text != 0) {
    out.push_back(note("the script's changes and output passed ", kTextBudget / (1024 * 1024),
                       " MiB of text; ", dropped_text, " more were left out"));
  }
  if (cut_values != 0) {
    out.push_back("the script set " + std::to_string(cut_values) + " value(s) longer than " +
                  std::to_string(model::kValueChars) + " characters; they were cut");
  }
  return out;
}

}  // namespace quarn_js::xfa::host
