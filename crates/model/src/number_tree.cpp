/*
 * Walks a number tree depth first and hands the pairs in each node's /Nums array to a visitor.
 * `walk` starts at `enter`, which admits and reaches one node, and `read_node` visits that node's
 * pairs and then goes down into its /Kids. The Walk passed along carries the entry budget, the
 * depth limit, the order of kids and the references already met, so these apply to the tree as a
 * whole. A result of true means carry on, false means the visitor asked to stop, and a Fault ends
 * the walk.
 */
#include "quarn_model/number_tree.hpp"

namespace quarn_model::number_tree {

using quarn_cos::object::Array;
using quarn_cos::object::Dict;

std::string Fault::message() const {
  switch (kind) {
    case Kind::TooDeep:
      return "the number tree is too deep";
    case Kind::Repeated:
      return "the number tree repeats a node or contains a cycle";
    case Kind::TooManyEntries:
      return "the number tree has too many entries";
    case Kind::Unreadable:
      // The one kind that passes on the text given by the source; an empty text falls back to a
      // general sentence.
      return reason.empty() ? "part of the number tree could not be read" : reason;
  }
  return "the number tree could not be read";
}

namespace {

std::unexpected<Fault> fault(Fault::Kind kind, std::optional<ObjRef> object = std::nullopt,
                             std::string reason = {}) {
  return std::unexpected(Fault{kind, object, std::move(reason)});
}

std::expected<void, Fault> take(Walk& state, std::size_t units) {
  // A charge that doesn't fit leaves the budget as it was: with 5 left, a charge of 6 fails and 5
  // remain.
  if (state.budget < units) return fault(Fault::Kind::TooManyEntries);
  state.budget -= units;
  return {};
}

// The array a node's entry holds, reached into `held`; none when the entry
// is absent or holds something else.
std::expected<const Array*, Fault> array_entry(const Source& source, const Dict& node, std::string_view key,
                                               Reached& held) {
  const Object* entry = node.get(key);
  if (!entry) return nullptr;
  auto reached = source.reach(*entry);
  if (!reached) return fault(Fault::Kind::Unreadable, entry->as_ref(), std::move(reached.error()));
  // The pointer returned below leads into what `held` keeps, so the caller's holder must outlive
  // its use of the array.
  held = std::move(*reached);
  return held.object->as_array();
}

std::expected<bool, Fault> read_node(const Source& source, const Dict& node, std::optional<ObjRef> ref,
                                     std::uint32_t depth, Walk& state, const Visit& visit);

// Charges a node, then refuses it past the depth limit or when met before.
std::expected<void, Fault> admit(Walk& state, std::uint32_t depth, std::optional<ObjRef> ref) {
  if (auto ok = take(state, 1); !ok) return ok;
  // Tested before the insert below, so a node refused for its depth isn't recorded as visited.
  // Nodes written directly have no reference and are bounded by budget and depth alone.
  if (depth > state.max_depth) return fault(Fault::Kind::TooDeep, ref);
  if (ref && !state.visited.insert(*ref).second) return fault(Fault::Kind::Repeated, ref);
  return {};
}

// The reference a value led to, when it is not the one it was written as.
std::expected<void, Fault> admit_followed(Walk& state, const Reached& reached, std::optional<ObjRef> ref) {
  // Without the comparison with `ref`, a plainly referenced node would be reported as repeated,
  // because `admit` has just inserted that same reference.
  if (reached.id && reached.id != ref && !state.visited.insert(*reached.id).second)
    return fault(Fault::Kind::Repeated, reached.id);
  return {};
}

std::expected<bool, Fault> enter(const Source& source, const Object& value, std::uint32_t depth, Walk& state,
                                 const Visit& visit) {
  const auto ref = value.as_ref();
  if (auto ok = admit(state, depth, ref); !ok) return std::unexpected(ok.error());
  auto reached = source.reach(value);
  if (!reached) return fault(Fault::Kind::Unreadable, ref, std::move(reached.error()));
  if (auto ok = admit_followed(state, *reached, ref); !ok) return std::unexpected(ok.error());
  const Dict* node = reached->object->dict_or_stream_dict();
  // A kid that isn't a dictionary is passed over, but its charge and its visited mark stay.
  if (!node) return true;
  return read_node(source, *node, ref, depth, state, visit);
}

// A kid already reached and known to be a dictionary.
std::expected<bool, Fault> enter_reached(const Source& source, const Reached& reached, std::optional<ObjRef> ref,
                                         std::uint32_t depth, Walk& state, const Visit& visit) {
  if (auto ok = admit(state, depth, ref); !ok) return std::unexpected(ok.error());
  if (auto ok = admit_followed(state, reached, ref); !ok) return std::unexpected(ok.error());
  // Dereferenced without a test: `read_node` queues only kids that have a dictionary.
  return read_node(source, *reached.object->dict_or_stream_dict(), ref, depth, state, visit);
}

std::expected<bool, Fault> read_node(const Source& source, const Dict& node, std::optional<ObjRef> ref,
                                     std::uint32_t depth, Walk& state, const Visit& visit) {
  Reached nums_held;
  auto pairs = array_entry(source, node, "Nums", nums_held);
  if (!pairs) return std::unexpected(pairs.error());
  if (*pairs) {
    const Array& nums = **pairs;
    // Half the size, rounded up: 5 elements cost 3, although the loop visits only the pairs (0, 1)
    // and (2, 3) and drops the last key. The charge comes before any visit, so an array over
    // budget yields no pairs at all.
    if (auto ok = take(state, nums.size() - nums.size() / 2); !ok) return std::unexpected(ok.error());
    for (std::size_t i = 0; i + 1 < nums.size(); i += 2)
      if (!visit(nums[i], nums[i + 1])) return false;
  }
  Reached kids_held;
  auto kids = array_entry(source, node, "Kids", kids_held);
  if (!kids) return std::unexpected(kids.error());
  if (!*kids) return true;
  const Array& list = **kids;
  // The list is paid for by length here, and each kid that is entered pays one more unit in
  // `admit`.
  if (auto ok = take(state, list.size()); !ok) return std::unexpected(ok.error());
  // Stops before any kid is reached. With a limit of 2, a node at depth 2 may hold /Nums but not a
  // non-empty /Kids.
  if (!list.empty() && depth >= state.max_depth) return fault(Fault::Kind::TooDeep, ref);
  if (state.order == Walk::Order::Document) {
    for (const Object& kid : list) {
      auto more = enter(source, kid, depth + 1, state, visit);
      if (!more || !*more) return more;
    }
    return true;
  }
  // Held here while their subtrees are walked: a direct kid lives in this
  // node's /Kids array.
  std::vector<std::pair<Reached, std::optional<ObjRef>>> pending;
  // In this order all kids are reached before the first is entered, so one unreadable kid fails
  // the node before any subtree is visited.
  for (const Object& kid : list) {
    auto reached = source.reach(kid);
    if (!reached) return fault(Fault::Kind::Unreadable, kid.as_ref(), std::move(reached.error()));
    if (reached->object->dict_or_stream_dict()) pending.emplace_back(std::move(*reached), kid.as_ref());
  }
  // Kids go last to first, while the pairs inside each /Nums keep their written order.
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    auto more = enter_reached(source, it->first, it->second, depth + 1, state, visit);
    if (!more || !*more) return more;
  }
  return true;
}

}  // namespace

std::expected<void, Fault> walk(const Source& source, const Object& node, std::uint32_t depth, Walk& state,
                                const Visit& visit) {
  // A stop requested by the visitor is reported as success. Budget and visited references stay in
  // `state`, so a second walk with the same state continues from them.
  auto walked = enter(source, node, depth, state, visit);
  if (!walked) return std::unexpected(walked.error());
  return {};
}

std::expected<std::vector<std::pair<std::int64_t, Object>>, Fault> entries(const Document& document,
                                                                           const Object& root) {
  std::vector<std::pair<std::int64_t, Object>> out;
  DocumentSource source(document);
  Walk state;
  auto walked = walk(source, root, 0, state, [&](const Object& key, const Object& value) {
    // Keys are resolved and skipped when they aren't integers; values are stored as written, so a
    // reference stays a reference.
    if (auto n = document.resolve(key)->as_int()) out.emplace_back(*n, value);
    return true;
  });
  // A fault discards the pairs gathered so far.
  if (!walked) return std::unexpected(walked.error());
  return out;
}

}  // namespace quarn_model::number_tree
