#pragma once
// The XFA script host of one run: a flat copy of the form tree that the
// script reads and changes, and the effects its actions leave for the XFA
// runner to apply afterwards. Everything one script can leave behind is
// capped (effects, messages, console lines, text bytes, added instances,
// nodes); what a cap refuses is counted and reported once, in `notes`. No
// operation fails: what can't be done is refused quietly, and an index that
// names no node is a missing node everywhere.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_js/xfa/model.hpp"

namespace quarn_js::xfa::host {

using model::NodeKind;

inline constexpr std::size_t kMaxEffects = 10'000;
inline constexpr std::uint64_t kMaxMessages = 100;
inline constexpr std::size_t kMaxConsoleLines = 1'000;
inline constexpr std::uint64_t kTextBudget = 33'554'432;  // 32 MiB
inline constexpr std::uint64_t kMaxAdded = 1'000;
inline constexpr std::size_t kMaxNodes = 200'000;
inline constexpr std::uint32_t kMaxDepth = 64;
inline constexpr std::uint64_t kMaxInstances = 1'000;

// One record of the host's node list, addressed by its index.
struct HNode {
  std::optional<std::uint64_t> occur_max;  // absent: unbounded
  std::optional<std::size_t> parent;       // absent for the root
  std::string name;
  std::string som;
  std::string value;
  std::string presence = "visible";
  std::string access = "open";
  std::vector<std::size_t> children;       // document order; new instances linked in
  std::optional<std::string> formatted;    // cleared by a value write
  std::uint64_t occur_min = 0;
  std::uint64_t instance_index = 0;
  bool numeric = false;
  bool repeatable = false;
  bool removed = false;                    // a removed instance stays in the list
  NodeKind kind = NodeKind::Subform;
};

// Appends the record of `node` (parent `parent`) and then, recursively, its
// children's, taking the node's texts. Returns the new record's index, or
// none when the node was left out with its subtree: deeper than 64 levels, or
// the list already holds 200,000 records. A parent lists only the children
// that were kept.
std::optional<std::size_t> flatten(model::XfaNode&& node, std::optional<std::size_t> parent,
                                   std::vector<HNode>& out, std::uint32_t depth);

struct XHost {
  // Builds the node list from a synthetic root "form" (index 0) whose only
  // child is `tree`. The current node is the first non-form node whose SOM
  // path is `target`, else node 1 when there is one, else the root.
  XHost(model::XfaNode tree, std::string_view target, model::HostInfo info);

  std::vector<HNode> nodes;
  std::vector<model::XfaEffect> effects;
  std::vector<std::string> console;
  model::HostInfo info;
  std::size_t current = 0;
  std::uint64_t added = 0;
  // Keyed changes recorded later merge only into effects at this position or
  // after it: an instance change or data reset in between starts a new one.
  std::size_t barrier = 0;
  std::uint64_t messages = 0;
  std::uint64_t dropped_changes = 0;
  std::uint64_t cut_values = 0;
  std::uint64_t dropped_messages = 0;
  std::uint64_t dropped_lines = 0;
  std::uint64_t text_bytes = 0;
  std::uint64_t dropped_text = 0;  // saturating

  // Records an effect handed in by the object model or FormCalc: cuts its
  // texts, charges its size to the budget and records it within the caps.
  void push(model::XfaEffect effect);

  // Whether the node or one of its ancestors was removed: such a node keeps
  // a path that now names a live instance's node.
  bool removed(std::size_t index) const;

  // Sets a live field's or exclusion group's value and records SetValue.
  // True when the node takes a value, whether or not a cap kept the change;
  // a node inside a removed instance takes none.
  bool set_value(std::size_t index, std::string value);

  // Sets a node's presence (SetPresence) or access (SetAccess) and records
  // the effect; any other kind of effect is not a state and is ignored, and
  // a node inside a removed instance is left alone. An index that names no
  // node still records the change for its path.
  void set_state(std::size_t index, model::XfaEffect effect);

  // Adds one instance of `name` under `parent`, copied from the first one;
  // the new node's index, or none when it was refused.
  std::optional<std::size_t> add_instance(std::size_t parent, std::string_view name);

  // Adds or removes instances of `name` under `parent` towards `wanted`
  // (at most 1,000).
  void set_instances(std::size_t parent, std::string_view name, std::uint64_t wanted);

  // Removes the instance at `position` (from 0); the last instance, or one
  // the occurrence minimum keeps, stays. True when it was removed.
  bool remove_instance(std::size_t parent, std::string_view name, std::uint64_t position);

  // The console printing rule: keeps `line` (clipped to 4096 characters)
  // unless 1,000 lines are kept or the text budget would pass; counts what
  // it refuses.
  void print_line(std::string_view line);

  // One note for each cap the run hit, in a fixed order.
  std::vector<std::string> notes() const;

  // The budget and count check for an effect about to be recorded with
  // `bytes` of text; charges the bytes when it accepts.
  bool reserve(const model::XfaEffect& effect, std::uint64_t bytes);

  // Appends an effect that passed its checks, merging a keyed change into
  // the latest one for the same path and kind since the barrier.
  void record(model::XfaEffect effect);

 private:
  struct Key {
    std::uint8_t kind = 0;  // 0 SetValue, 1 SetPresence, 2 SetAccess
    std::string path;
    bool operator==(const Key&) const = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const noexcept {
      return std::hash<std::string>{}(key.path) * 3 + key.kind;
    }
  };
  // The position in `effects` of the latest keyed change per kind and path.
  std::unordered_map<Key, std::size_t, KeyHash> latest_;

  // The position a keyed change would merge into, if any.
  std::optional<std::size_t> merge_target(const model::XfaEffect& effect) const;
  bool charge(std::uint64_t bytes);
};

}  // namespace quarn_js::xfa::host
