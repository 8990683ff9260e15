// Form access from FormCalc: names that are not variables, properties,
// indexes, descendants, methods and assignments to references. They work on
// the run's XFA host with the same SOM resolution, name lookups and host
// operations as the JavaScript object model, so both languages see one form.
// Nothing here acts on the document: changes go to the host's copy and are
// recorded as effects.
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_js/formcalc/interp.hpp"
#include "quarn_js/xfa/globals.hpp"
#include "quarn_js/xfa/host.hpp"
#include "quarn_js/xfa/model.hpp"
#include "quarn_js/xfa/nodes.hpp"
#include "quarn_platform/ascii.hpp"

namespace quarn_js::formcalc {

using value::Val;
namespace fx = xfa::model::effect;
namespace nodes = xfa::nodes;

namespace {

// Returning std::unexpected rather than a full result lets this one helper end functions whose
// success type is a Val, an index list or nothing at all.
std::unexpected<std::string> fail(std::string text) { return std::unexpected<std::string>(std::move(text)); }



// The value carries just an index and no check, so a reference can outlive the node it names. Code
// that reads through it has to test the range and the removed flag first.
Val node(std::size_t index) { return Val(value::Node{index}); }

// Order and repeats are kept as given, and an empty or one-element input still makes a list.
// Callers that want Null or a bare node for those cases decide that before calling.
Val node_list(const std::vector<std::size_t>& indexes) {
  value::List out;
  out.items.reserve(indexes.size());
  for (const std::size_t i : indexes) out.items.push_back(node(i));
  return Val(std::move(out));
}

// Void differs from Null here. member() leaves Null out of a collected list but keeps Void, and
// call_method() fails on a Null base while a Void base gives Null.
Val void_value() { return Val(value::Void{}); }

// A count or position a script hands in: none for NaN, infinities and
// negatives, else truncated.
std::optional<std::uint64_t> count_of(double number) {
  // The finite test has to come first because NaN compares false with everything and would pass
  // the sign test. So -0.5 gives none, while 2.9 goes on and becomes 2.
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  // As a double this literal rounds up to 2 to the power 64, the first value that does not fit.
  // Converting such a number to an integer is undefined in C++, so it is clamped before the cast.
  if (number >= 18446744073709551615.0) return UINT64_MAX;
  return static_cast<std::uint64_t>(number);
}

// The node indexes a value holds: a node its own, a list those of its
// elements at any depth, in order; anything else none.
std::vector<std::size_t> nodes_of(const Val& v) {
  std::vector<std::size_t> out;
  // An explicit stack replaces recursion, so deeply nested lists do not use up the call stack. The
  // pointers lead into v, which must stay unchanged while the loop runs.
  std::vector<const Val*> pending{&v};
  while (!pending.empty()) {
    const Val* at = pending.back();
    pending.pop_back();
    if (const auto* n = at->get<value::Node>()) {
      out.push_back(n->index);
    } else if (const auto* l = at->get<value::List>()) {
      // Elements are pushed last to first so that the first is popped next. For [a, [b, c], d] the
      // nodes come out as a, b, c, d.
      for (auto it = l->items.rbegin(); it != l->items.rend(); ++it) pending.push_back(&*it);
    }
  }
  return out;
}

// nodes_of with each index once, first occurrences kept; removed nodes
// and indexes past the list are absent and left out.
std::vector<std::size_t> nodes_list(const std::vector<xfa::host::HNode>& list, const Val& v) {
  // The range test must precede the removed test, which reads the node. With node 5 removed, the
  // input [3, 5, 3] gives [3].
  std::vector<std::size_t> out;
  std::unordered_set<std::size_t> seen;
  for (const std::size_t i : nodes_of(v))
    if (i < list.size() && !list[i].removed && seen.insert(i).second) out.push_back(i);
  return out;
}

// A result list of node indexes with the set that keeps it free of repeats.
struct Gathered {
  // The vector holds the order of discovery and the set answers whether an index is present. The
  // two must be updated together.
  std::vector<std::size_t> list;
  std::unordered_set<std::size_t> seen;
};

}  // namespace

namespace {

// Adds a batch of indexes to a result list, each once; one step per batch.
Res<void> gather(Interp& in, Gathered& out, const std::vector<std::size_t>& batch) {
  for (const std::size_t i : batch) {
    if (out.seen.contains(i)) continue;
    // The limit is tested after the repeat check, so a full list still accepts a batch of nodes it
    // already has. On failure the entries added so far stay in the result, and callers drop it.
    if (out.list.size() >= kListLimit) return fail("a list is too long");
    out.seen.insert(i);
    out.list.push_back(i);
  }
  // The step is charged for an empty batch too, so searching many owners that hold nothing still
  // counts against the run.
  return in.charge(1);
}

// Appends a value to a collected value list; a node already collected is
// skipped.
Res<void> list_push(Interp& in, value::List& out, std::unordered_set<std::size_t>& nodes, Val v) {
  // Only nodes are compared. Equal numbers or strings are kept, since two fields may well hold the
  // same value. A skipped repeat costs no step.
  if (const auto* n = v.get<value::Node>())
    if (!nodes.insert(n->index).second) return {};
  if (out.items.size() >= kListLimit) return fail("a list is too long");
  out.items.push_back(std::move(v));
  return in.charge(1);
}

}  // namespace

// The order of the tests decides which meaning wins: a variable first, then the special names,
// then "_name" managers, then nodes found by SOM resolution from the current node.
Res<Val> Interp::ident(const std::string& name) {
  if (auto v = lookup(name)) return std::move(*v);
  const auto& list = host_.nodes;
  // The special names are found in any letter case; SOM names only as
  // written.
  const std::string special = quarn_platform::ascii::lower(name);
  if (special == "$" || special == "this") return node(host_.current);
  if (special == "xfa" || special == "$xfa" || special == "$template") return Val(value::Xfa{});
  if (special == "$host") return Val(value::Host{});
  if (special == "$event") return Val(value::Event{});
  if (special == "$layout") return Val(value::Layout{});
  // All these names lead to node 0, so a script reaches the same tree through the form and through
  // the data.
  if (special == "$form" || special == "$data" || special == "$dataset" || special == "$datasets") return node(0);
  // Node 1 serves as the record when it exists and is live; otherwise node 0 takes its place. The
  // size is tested first because a form may hold fewer than two nodes.
  if (special == "$record") return node(list.size() < 2 || list[1].removed ? 0 : 1);
  // "_name" is the instance manager of the nearest objects of that name.
  if (!name.empty() && name.front() == '_') {
    const std::string rest = name.substr(1);
    const std::vector<std::size_t> named = nodes::resolve_som(list, host_.current, rest);
    // Only the first match counts, and it needs a parent because a manager is a name plus a parent
    // index. It points at no instance, so it stays usable while instances come and go. "_Row" with
    // Row under node 4 gives the pair (Row, 4).
    if (!named.empty() && named.front() < list.size() && !list[named.front()].removed &&
        list[named.front()].parent)
      return Val(value::InstanceManager{rest, *list[named.front()].parent});
    return fail("unknown instance manager _" + rest);
  }
  const std::vector<std::size_t> found = nodes::resolve_som(list, host_.current, name);
  // An unknown bare name is an error, while member() gives Null for a missing child of a node.
  if (found.empty()) return fail("unknown name " + name);
  if (found.size() == 1) return node(found.front());
  return node_list(found);
}

// A missing name gives Null on a node and Void on the special objects, but taking anything from
// Null is an error. So in a.b.c with no b under a, the step to b succeeds and the step to c fails.
Res<Val> Interp::member(const Val& base, std::string_view name) {
  const auto& list = host_.nodes;
  if (const auto* l = base.get<value::List>()) {
    // A property of every element, lists flattened one level, nulls left
    // out and each node once.
    value::List out;
    // The set spans all elements. Three rows of one table asked for "parent" yield the table once,
    // and the single result is then returned as a plain node.
    std::unordered_set<std::size_t> collected;
    for (const Val& item : l->items) {
      // An element that is itself a list is handled by the recursive call, which returns its
      // results already flattened. An error from one element, such as a plain number in the list,
      // fails the whole lookup.
      auto v = member(item, name);
      if (!v) return v;
      if (v->is<value::Null>()) continue;
      if (auto* inner = v->get<value::List>()) {
        for (Val& element : inner->items)
          if (auto pushed = list_push(*this, out, collected, std::move(element)); !pushed)
            return fail(std::move(pushed.error()));
      } else if (auto pushed = list_push(*this, out, collected, std::move(*v)); !pushed) {
        return fail(std::move(pushed.error()));
      }
    }
    if (out.items.empty()) return Val();
    // A lone result is unwrapped so that it can be used like the property of a single node.
    if (out.items.size() == 1) return std::move(out.items.front());
    return Val(std::move(out));
  }
  if (const auto* n = base.get<value::Node>()) {
    // A reference to a removed node reads as Null. This has to come before the reference to the
    // node is taken, as the index may be out of range.
    if (n->index >= list.size() || list[n->index].removed) return Val();
    const xfa::host::HNode& at = list[n->index];
    // Built-in properties are tested before children, so a child named "name" or "index" is hidden
    // by them here. These names are compared exactly, letter case included.
    if (name == "name") return Val::str(at.name);
    if (name == "somExpression") return Val::str(at.som);
    if (name == "className") return Val::str(std::string(xfa::model::class_name(at.kind)));
    if (name == "presence") return Val::str(at.presence);
    if (name == "access") return Val::str(at.access);
    if (name == "mandatory") return Val::str("disabled");
    if (name == "value" || name == "rawValue") return deref(base);
    // Without a formatted text the property reads the same as the raw value.
    if (name == "formattedValue") return at.formatted ? Val::str(*at.formatted) : deref(base);
    if (name == "isNull") return Val::num(at.value.empty() ? 1 : 0);
    if (name == "index" || name == "instanceIndex") return Val::num(static_cast<double>(at.instance_index));
    if (name == "parent") return at.parent ? node(*at.parent) : Val();
    if (name == "nodes") {
      // The result is a list even for no child or one child, unlike a lookup by child name, which
      // unwraps a single match.
      std::vector<std::size_t> live;
      for (const std::size_t c : at.children)
        if (c < list.size() && !list[c].removed) live.push_back(c);
      return node_list(live);
    }
    if (name == "all") {
      // Siblings of the same name are found through the parent, so the node itself is among them.
      // A node without a parent stands alone.
      return at.parent ? node_list(nodes::instances(list, *at.parent, at.name)) : node(n->index);
    }
    if (name == "instanceManager") {
      return at.parent ? Val(value::InstanceManager{at.name, *at.parent}) : Val();
    }
    // This test also precedes the child lookup, so a child with one of these names is not reached
    // by this path.
    if (nodes::is_unmodelled(name)) return void_value();
    if (!name.empty() && name.front() == '_') {
      // The manager's parent is this very node, and a child of that name has to exist. Otherwise
      // the result is Null, where the bare "_name" form in ident() fails.
      if (nodes::child_named(list, n->index, name.substr(1))) {
        return Val(value::InstanceManager{std::string(name.substr(1)), n->index});
      }
      return Val();
    }
    const std::vector<std::size_t> children = nodes::named_through(list, n->index, name);
    if (children.empty()) return Val();
    if (children.size() == 1) return node(children.front());
    return node_list(children);
  }
  // The special objects' properties are named in any letter case.
  const std::string key = quarn_platform::ascii::lower(name);
  // These properties lead to the same objects and nodes as the matching "$" names in ident(), and
  // the two must stay in step.
  if (base.is<value::Xfa>()) {
    if (key == "host") return Val(value::Host{});
    if (key == "layout") return Val(value::Layout{});
    if (key == "event") return Val(value::Event{});
    if (key == "form" || key == "data" || key == "datasets") return node(0);
    if (key == "record") return node(list.size() < 2 || list[1].removed ? 0 : 1);
    return void_value();
  }
  if (base.is<value::Host>()) {
    const auto& info = host_.info;
    if (key == "currentpage") return Val::num(static_cast<double>(info.current_page));
    if (key == "numpages") return Val::num(static_cast<double>(info.page_count));
    if (key == "title") return Val::str(info.title);
    if (key == "name") return Val::str(std::string(xfa::globals::kHostName));
    if (key == "apptype") return Val::str(std::string(xfa::globals::kAppType));
    if (key == "version") return Val::str(std::string(xfa::globals::kHostVersion));
    if (key == "variation") return Val::str(std::string(xfa::globals::kVariation));
    if (key == "language") return Val::str(std::string(xfa::globals::kHostLanguage));
    if (key == "platform") return Val::str(std::string(xfa::globals::kPlatform));
    if (key == "calculationsenabled" || key == "validationsenabled") return Val::num(1);
    return void_value();
  }
  if (base.is<value::Event>()) {
    if (key == "name") return Val::str(event_.name);
    if (key == "newtext" || key == "fulltext") return Val::str(event_.new_text);
    if (key == "prevtext") return Val::str(event_.prev_text);
    if (key == "change") return Val::str("");
    if (key == "target") return node(host_.current);
    // These fields read as the number 0 rather than Void, so a script can compare or add them.
    for (std::string_view zero :
         {"shift", "selstart", "selend", "reenter", "keydown", "modifier", "commitkey", "cancelaction"})
      if (key == zero) return Val::num(0);
    return void_value();
  }
  if (const auto* m = base.get<value::InstanceManager>()) {
    // The instances are looked up anew at each read, so the count reflects instances added or
    // removed earlier in the same script.
    const std::vector<std::size_t> found = nodes::instances(list, m->parent, m->name);
    if (key == "count") return Val::num(static_cast<double>(found.size()));
    if (key == "min") return Val::num(found.empty() ? 0 : static_cast<double>(list[found.front()].occur_min));
    if (key == "max") {
      // The bounds are taken from the first instance. The answer -1 covers both no instance and no
      // upper limit, whereas min gives 0 when there is no instance.
      if (found.empty() || !list[found.front()].occur_max) return Val::num(-1);
      return Val::num(static_cast<double>(*list[found.front()].occur_max));
    }
    if (key == "classname") return Val::str("instanceManager");
    return void_value();
  }
  if (base.is<value::Layout>() || base.is<value::Opaque>()) return void_value();
  if (base.is<value::Null>()) return fail("no object to take " + std::string(name) + " from");
  if (base.is<value::Num>() || base.is<value::Str>())
    return fail(to_str(base) + " has no property " + std::string(name));
  return Val();
}

// The object goes through all_of() and not eval(), because a position counts among all instances
// and not just the nearest one. Positions start at 0: with three rows, Row[2] is the third and
// Row[3] is Null.
Res<Val> Interp::index(const ast::Expr::Index& e) {
  const auto& list = host_.nodes;
  auto occurrences = all_of(*e.object);
  if (!occurrences) return fail(std::move(occurrences.error()));
  const std::vector<std::size_t>& candidates = *occurrences;
  // The all form gives a list whatever the number of matches, none and one included.
  if (std::holds_alternative<ast::Idx::All>(e.index.kind)) return node_list(candidates);
  std::optional<std::uint64_t> position;
  if (const auto* at = std::get_if<ast::Idx::At>(&e.index.kind)) {
    auto n = eval_value(*at->expr);
    if (!n) return n;
    // Negative positions, fractions above -1 included, name nothing.
    position = count_of(to_num(*n));
  } else if (const auto* rel = std::get_if<ast::Idx::Relative>(&e.index.kind)) {
    // Relative to the occurrence that holds the script: the first that is
    // the script node itself or one of its ancestors (63 steps up at most).
    std::vector<std::size_t> chain;
    // The climb starts at the script's own node and checks each index before reading its parent.
    // The cap also ends the loop should the parent links ever form a circle.
    for (std::optional<std::size_t> at = host_.current; at && *at < list.size() && chain.size() < 64;
         at = list[*at].parent)
      chain.push_back(*at);
    // When no candidate encloses the script, the base stays 0 and the offset counts from the first
    // occurrence.
    std::int64_t base_index = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i)
      if (std::find(chain.begin(), chain.end(), candidates[i]) != chain.end()) {
        // With rows 10, 20 and 30 and a script inside row 20, the base is 1. Offset +1 then gives
        // position 2, node 30, while offset -2 gives -1, which names nothing.
        base_index = static_cast<std::int64_t>(i);
        break;
      }
    // The offset may lie near the ends of the 64-bit range, where plain signed addition would be
    // undefined. A clamped result is either negative or past the last candidate, so both end as
    // Null.
    std::int64_t wanted = 0;
    if (__builtin_add_overflow(base_index, rel->offset, &wanted))
      wanted = rel->offset < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    if (wanted >= 0) position = static_cast<std::uint64_t>(wanted);
  }
  // No position and a position past the end are treated alike and read as Null, not as an error.
  if (!position || *position >= candidates.size()) return Val();
  return node(candidates[static_cast<std::size_t>(*position)]);
}

// Widens an expression to all occurrences it could mean, in order and without repeats. Names,
// members and descendants each have their own search; any other expression is evaluated and its
// live nodes are taken.
Res<std::vector<std::size_t>> Interp::all_of(const ast::Expr& e) {
  using E = ast::Expr;
  const auto& list = host_.nodes;
  Gathered out;
  if (const auto* id = std::get_if<E::Ident>(&e.kind)) {
    // Variables and these special names are not looked up as nodes. They fall through to the
    // evaluation at the end.
    const bool special = (!id->name.empty() && id->name.front() == '$') || quarn_platform::ascii::lower(id->name) == "xfa";
    if (!special && !lookup(id->name)) {
      // Every instance of each node the name finds.
      for (const std::size_t found : nodes::resolve_som(list, host_.current, id->name)) {
        if (found < list.size() && !list[found].removed && list[found].parent) {
          // If the name already resolved to three sibling rows, each of them brings in the same
          // three instances. The shared set reduces that to three entries.
          if (auto g = gather(*this, out, nodes::instances(list, *list[found].parent, list[found].name)); !g)
            return fail(std::move(g.error()));
          continue;
        }
        // A node without a parent has no siblings to gather, so it is added by itself under the
        // same limit and charge as a batch.
        if (!out.seen.contains(found)) {
          if (out.list.size() >= kListLimit) return fail("a list is too long");
          out.seen.insert(found);
          out.list.push_back(found);
        }
        if (auto c = charge(1); !c) return fail(std::move(c.error()));
      }
      return std::move(out.list);
    }
  } else if (const auto* m = std::get_if<E::Member>(&e.kind)) {
    auto base = eval(*m->object);
    if (!base) return fail(std::move(base.error()));
    // Matches are joined owner by owner into one numbering. For two tables of two rows each, Row
    // takes positions 0 to 3, and position 2 is the first row of the second table.
    for (const std::size_t owner : nodes_list(list, *base))
      if (auto g = gather(*this, out, nodes::instances(list, owner, m->name)); !g) return fail(std::move(g.error()));
    // Children are preferred to properties here, while member() tries its built-in properties
    // first.
    if (!out.list.empty()) return std::move(out.list);
    // Nothing of that name below: a property such as "nodes" names them.
    auto v = member(*base, m->name);
    if (!v) return fail(std::move(v.error()));
    return nodes_list(list, *v);
  } else if (const auto* d = std::get_if<E::Descendant>(&e.kind)) {
    auto base = eval(*d->object);
    if (!base) return fail(std::move(base.error()));
    for (const std::size_t at : nodes_list(list, *base))
      if (auto g = gather(*this, out, nodes::descendants_named(list, at, d->name)); !g)
        return fail(std::move(g.error()));
    return std::move(out.list);
  }
  auto v = eval(e);
  if (!v) return fail(std::move(v.error()));
  return nodes_list(list, *v);
}

// Evaluates the base, flattens it to nodes and searches below each. The result is Null, a single
// node or a list, in the same way as a child lookup in member().
Res<Val> Interp::descendant(const ast::Expr::Descendant& e) {
  auto base = eval(*e.object);
  if (!base) return base;
  // The nodes the base holds, each once, in order.
  std::vector<std::size_t> bases;
  std::unordered_set<std::size_t> listed;
  // The pointers lead into the evaluated base, which lives until the function returns. Reversed
  // pushing keeps the list order, as in nodes_of().
  std::vector<const Val*> pending{&*base};
  while (!pending.empty()) {
    const Val* v = pending.back();
    pending.pop_back();
    if (const auto* n = v->get<value::Node>()) {
      if (listed.insert(n->index).second) bases.push_back(n->index);
    } else if (const auto* l = v->get<value::List>()) {
      for (auto it = l->items.rbegin(); it != l->items.rend(); ++it) pending.push_back(&*it);
    }
  }
  // The nearest descendants of that name of every one of them, each once.
  std::vector<std::size_t> found;
  // Bases can overlap, for example a node and its own ancestor, and then both may reach the same
  // descendant.
  std::unordered_set<std::size_t> taken;
  for (const std::size_t at : bases) {
    for (const std::size_t d : nodes::descendants_named(host_.nodes, at, e.name)) {
      if (taken.contains(d)) continue;
      if (found.size() >= kListLimit) return fail("a list is too long");
      taken.insert(d);
      found.push_back(d);
    }
    // Each base costs a step even when nothing is found below it, which keeps a long list of bases
    // within the run's budget.
    if (auto c = charge(1); !c) return fail(std::move(c.error()));
  }
  if (found.empty()) return Val();
  if (found.size() == 1) return node(found.front());
  return node_list(found);
}

// The object is evaluated before the arguments, and an argument is evaluated only when the
// matching branch asks for it. A method name without a branch on a node, manager, xfa or host
// gives Null, with its arguments left unevaluated.
Res<Val> Interp::call_method(const ast::Expr::Member& callee, std::span<const ast::Expr> args) {
  auto base_made = eval(*callee.object);
  if (!base_made) return base_made;
  const Val base = std::move(*base_made);
  // Method names are matched in any letter case; the failures quote them
  // as written.
  const std::string& written = callee.name;
  const std::string name = quarn_platform::ascii::lower(written);
  auto resolve_from = [&](std::size_t from, bool many) -> Res<Val> {
    auto text = arg_str(args, 0);
    if (!text) return fail(std::move(text.error()));
    const std::vector<std::size_t> found = nodes::resolve_som(host_.nodes, from, *text);
    // The flag matters for zero or one match: resolveNodes then gives a list, resolveNode a Null
    // or a bare node. Several matches give a list for both.
    if (many || found.size() > 1) return node_list(found);
    return found.empty() ? Val() : node(found.front());
  };
  auto effect = [&](xfa::model::XfaEffect e) -> Res<Val> {
    // The effect is queued on the host and the script goes on at once with Null as the result.
    host_.push(std::move(e));
    return Val();
  };

  if (const auto* m = base.get<value::InstanceManager>()) {
    if (name == "addinstance" || name == "insertinstance") {
      const auto made = host_.add_instance(m->parent, m->name);
      return made ? node(*made) : Val();
    }
    if (name == "removeinstance" || name == "setinstances") {
      auto n = arg_num(args, 0);
      if (!n) return fail(std::move(n.error()));
      // A negative or non-finite number changes nothing. The same number is a position for
      // removeInstance and a total for setInstances, so setInstances(2.7) asks for 2.
      if (const auto count = count_of(*n)) {
        if (name == "removeinstance") {
          host_.remove_instance(m->parent, m->name, *count);
        } else {
          host_.set_instances(m->parent, m->name, *count);
        }
      }
      return Val();
    }
    return Val();
  }
  if (const auto* n = base.get<value::Node>()) {
    // The path is resolved from this node, while the same method on xfa starts from the node that
    // holds the script.
    if (name == "resolvenode") return resolve_from(n->index, false);
    if (name == "resolvenodes") return resolve_from(n->index, true);
    if (name == "recalculate") return effect(fx::Recalculate{});
    if (name == "remerge") return effect(fx::Relayout{});
    return Val();
  }
  if (base.is<value::Xfa>()) {
    if (name == "resolvenode") return resolve_from(host_.current, false);
    if (name == "resolvenodes") return resolve_from(host_.current, true);
    if (name == "recalculate") return effect(fx::Recalculate{});
    if (name == "remerge") return effect(fx::Relayout{});
    return Val();
  }
  if (base.is<value::Host>()) {
    if (name == "messagebox") {
      fx::Message message;
      auto text = arg_str(args, 0);
      if (!text) return fail(std::move(text.error()));
      auto title = arg_str(args, 1);
      if (!title) return fail(std::move(title.error()));
      message.text = xfa::model::clip(*text);
      if (!title->empty()) message.title = xfa::model::clip(*title);
      // Argument 2 is the icon and argument 3 the type; a Null for either counts as 0.
      for (std::size_t i : {std::size_t{2}, std::size_t{3}}) {
        auto code = arg(args, i);
        if (!code) return fail(std::move(code.error()));
        const double x = code->is<value::Null>() ? 0 : to_num(*code);
        // Only the whole numbers 0 to 3 pass; 2.5, 4 and NaN become 0. The range is tested before
        // the cast because converting a double that does not fit is undefined.
        const std::uint8_t small = x >= 0 && x <= 3 && x == std::trunc(x) ? static_cast<std::uint8_t>(x) : 0;
        (i == 2 ? message.icon : message.type) = small;
      }
      host_.push(std::move(message));
      // The box is only queued, so no reply exists yet and the script gets the fixed answer 1.
      return Val::num(1);
    }
    if (name == "resetdata") {
      auto text = arg_str(args, 0);
      if (!text) return fail(std::move(text.error()));
      return effect(fx::ResetData{xfa::model::reset_names(*text)});
    }
    if (name == "print") return effect(fx::Print{});
    if (name == "beep") return effect(fx::Beep{});
    if (name == "gotourl") {
      auto url = arg_str(args, 0);
      if (!url) return fail(std::move(url.error()));
      return effect(fx::GotoUrl{*url});
    }
    if (name == "setfocus") {
      if (args.empty()) return effect(fx::SetFocus{""});
      // The argument is evaluated as a value and not as text, so a node argument keeps its
      // identity and its path can be used.
      auto target = eval(args[0]);
      if (!target) return target;
      std::string path;
      if (const auto held = nodes_of(*target); !held.empty()) {
        const std::size_t first = held.front();
        // Only the first node held is considered. If it has been removed the path stays empty, and
        // the effect is still queued.
        if (first < host_.nodes.size() && !host_.nodes[first].removed) path = host_.nodes[first].som;
      } else {
        const std::string text = to_str(*target);
        const auto found = nodes::resolve_som(host_.nodes, host_.current, text);
        // Text is tried as a SOM expression from the current node. If nothing matches, it is
        // passed on as written.
        path = found.empty() ? text : host_.nodes[found.front()].som;
      }
      return effect(fx::SetFocus{std::move(path)});
    }
    return Val();
  }
  if (base.is<value::Layout>()) {
    const auto& info = host_.info;
    // The stored page counts from 0, so on the first page page() gives 1 and absPage() gives 0.
    if (name == "page") return Val::num(static_cast<double>(info.current_page + 1));
    if (name == "abspage") return Val::num(static_cast<double>(info.current_page));
    if (name == "pagecount" || name == "abspagecount") return Val::num(static_cast<double>(info.page_count));
    if (name == "relayout" || name == "relayoutpagearea") return effect(fx::Relayout{});
    // Other layout calls give the number 0, where the other special objects give Null, so a script
    // can calculate with the result.
    return Val::num(0);
  }
  // Calling a method on a missing object is reported, although an unknown method on an existing
  // node quietly gives Null.
  if (base.is<value::Null>()) return fail("no object to call " + written + " on");
  if (base.is<value::Num>() || base.is<value::Str>()) return fail(to_str(base) + " has no method " + written);
  // Lists, events and objects the model does not keep have no methods.
  return Val();
}

// Works by the target's type and calls itself for lists, child names and "_name" counts, so these
// forms end in the same node and manager branches.
Res<void> Interp::assign_to(const Val& target, std::string_view property, const Val& v) {
  const auto& list = host_.nodes;
  if (const auto* l = target.get<value::List>()) {
    for (const Val& item : l->items) {
      // The cost of the value is charged for each element, so writing a long text to many nodes is
      // paid for in full. If an element fails, the ones before it keep their new value.
      if (auto c = charge(cost(v)); !c) return c;
      if (auto a = assign_to(item, property, v); !a) return a;
    }
    return {};
  }
  if (const auto* n = target.get<value::Node>()) {
    // A node of a removed instance takes nothing, as its reading gives Null.
    if (n->index >= list.size() || host_.removed(n->index)) return {};
    // The path is copied first, so the message and the effects below do not depend on the node
    // list after a host call.
    const std::string som = list[n->index].som;
    if (property == "rawValue" || property == "value" || property == "formattedValue") {
      // The host's refusal becomes the error. A node with an empty path is called "the form" in
      // the message.
      if (!host_.set_value(n->index, to_str(v))) return fail((som.empty() ? "the form" : som) + " is not a field");
      return {};
    }
    if (property == "presence" || property == "access") {
      const std::string text = to_str(v);
      // A word that is not a known state is ignored without an error, and the node keeps its
      // present state.
      if (property == "presence" && nodes::is_presence(text)) {
        host_.set_state(n->index, fx::SetPresence{som, text});
      } else if (property == "access" && nodes::is_access(text)) {
        host_.set_state(n->index, fx::SetAccess{som, text});
      }
      return {};
    }
    if (!property.empty() && property.front() == '_') {
      const std::string rest(property.substr(1));
      // Assigning 3 to _Row on a node acts like setting the count of that node's Row manager to 3.
      // Without such a child the assignment does nothing.
      if (nodes::child_named(list, n->index, rest))
        return assign_to(Val(value::InstanceManager{rest, n->index}), "count", v);
      return {};
    }
    // Any other name is a child's value.
    const std::vector<std::size_t> children = nodes::instances(list, n->index, property);
    // A missing child is an error here, although reading the same name gives Null.
    if (children.empty()) return fail(som + " has no " + std::string(property) + " to assign to");
    // Every instance with the name takes the value, each charged separately. The raw value is what
    // gets set, so a child that is not a field makes the assignment fail.
    for (const std::size_t child : children) {
      if (auto c = charge(cost(v)); !c) return c;
      if (auto a = assign_to(node(child), "rawValue", v); !a) return a;
    }
    return {};
  }
  if (const auto* m = target.get<value::InstanceManager>()) {
    // Only the count can be set; other properties of a manager are left as they are.
    if (quarn_platform::ascii::lower(property) == "count") {
      // NaN, infinite and negative numbers leave the instances untouched, and fractions are cut,
      // so 2.9 asks for two.
      if (const auto count = count_of(to_num(v))) host_.set_instances(m->parent, m->name, *count);
    }
    return {};
  }
  // Any other target takes the value without effect.
  return {};
}

}  // namespace quarn_js::formcalc
