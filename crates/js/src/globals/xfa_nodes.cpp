// Node objects, sinks and bound resolvers: the script's view of the host's
// node list. A node object holds nothing but its index; every read copies
// what it needs from the host and makes fresh objects, so nothing a script
// keeps can go stale.
#include <js/CallAndConstruct.h>
#include <jsfriendapi.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "globals/common.hpp"
#include "globals/xfa_globals.hpp"
#include "quarn_js/xfa/nodes.hpp"
#include "globals/xfa_objects.hpp"

namespace quarn_js::xfa::nodes {
namespace {

using quarn_js::host::Js;
using quarn_js::host::Thrown;

// node_object defines this key on the proxy's target, node_index reads it back, and node_read must
// answer it too, because a lookup on the proxy goes through the get trap.
constexpr const char* kIndexKey = "__xfaNode";

// Methods scripts call for effects this host does not have.
constexpr std::string_view kNoopKeys[] = {
    "clone",   "execCalculate", "execEvent", "execInitialize", "execValidate", "getAttribute",
    "getElement", "isPropertySpecified", "loadXML", "saveXML", "setAttribute", "setElement",
};

template <std::size_t N>
bool listed(const std::string_view (&list)[N], std::string_view key) {
  return std::find(std::begin(list), std::end(list), key) != std::end(list);
}

// A number as a node index: NaN and negatives give 0, too large numbers the
// largest index.
std::size_t to_index(double number) {
  // Casting a NaN or out-of-range double to an integer is undefined behaviour, so both tests come
  // before the cast. In-range fractions are cut: 2.9 gives 2.
  if (std::isnan(number) || number <= 0) return 0;
  // With a 64-bit size_t the largest index has no exact double and rounds up to 2^64, so the test
  // must be >= for that value to be caught too.
  if (number >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    return std::numeric_limits<std::size_t>::max();
  }
  return static_cast<std::size_t>(number);
}

Js<void> set_string(JSContext* cx, std::string_view text, JS::MutableHandleValue out) {
  JSString* str = engine::new_string(cx, text);
  // Thrown carries no message; the exception is already pending on the context, and callers only
  // pass the failure on.
  if (str == nullptr) return std::unexpected(Thrown{});
  out.setString(str);
  return {};
}

Js<void> set_object(Js<JSObject*> made, JS::MutableHandleValue out) {
  if (!made) return std::unexpected(made.error());
  out.setObject(**made);
  return {};
}

// A fresh native function of `length` 0.
Js<void> set_function(JSContext* cx, JSNative call, const char* name, JS::MutableHandleValue out) {
  JSFunction* fun = JS_NewFunction(cx, call, 0, 0, name);
  if (fun == nullptr) return std::unexpected(Thrown{});
  out.setObject(*JS_GetFunctionObject(fun));
  return {};
}

// The proxy over `target` with the given traps (a null trap is left out).
Js<JSObject*> make_proxy(JSContext* cx, JS::HandleObject target, JSNative get, JSNative set, JSNative has) {
  JS::RootedObject handler(cx, JS_NewPlainObject(cx));
  if (!handler) return std::unexpected(Thrown{});
  // A trap that is not defined on the handler falls through to the target object, which is how a
  // sink goes without a "has" trap.
  if ((get != nullptr && !JS_DefineFunction(cx, handler, "get", get, 3, 0)) ||
      (set != nullptr && !JS_DefineFunction(cx, handler, "set", set, 4, 0)) ||
      (has != nullptr && !JS_DefineFunction(cx, handler, "has", has, 2, 0))) {
    return std::unexpected(Thrown{});
  }
  // The realm's own constructor, not whatever a script stored as Proxy.
  JS::RootedObject ctor(cx);
  if (!JS_GetClassObject(cx, JSProto_Proxy, &ctor)) return std::unexpected(Thrown{});
  JS::RootedValue ctor_value(cx, JS::ObjectValue(*ctor));
  JS::RootedValueArray<2> args(cx);
  args[0].setObject(*target);
  args[1].setObject(*handler);
  JS::RootedObject proxy(cx);
  if (!JS::Construct(cx, ctor_value, args, &proxy)) return std::unexpected(Thrown{});
  return proxy.get();
}

// What a property read needs of a node, copied out of the host.
struct NodeCopy {
  std::string name;
  std::string som;
  std::string value;
  // When there is no formatted text, formattedValue reads as the plain value.
  std::optional<std::string> formatted;
  std::string presence;
  std::string access;
  // None for a node at the top: its "parent" reads as null and its "instanceManager" as undefined.
  std::optional<std::size_t> parent;
  std::vector<std::size_t> live_children;
  std::vector<std::size_t> all;  // instances of the name under the parent
  std::uint64_t instance_index = 0;
  model::NodeKind kind = model::NodeKind::Subform;
  bool numeric = false;
};

// Child lists are copied only for the keys that read them.
NodeCopy copy_node(const std::vector<host::HNode>& list, std::size_t index, std::string_view key) {
  // The index is not checked here; node_read tests it against the list first. The result is a full
  // copy, so it stays valid after the host is released.
  const host::HNode& node = list[index];
  NodeCopy copy{.name = node.name,
                .som = node.som,
                .value = node.value,
                .formatted = node.formatted,
                .presence = node.presence,
                .access = node.access,
                .parent = node.parent,
                .live_children = {},
                .all = {},
                .instance_index = node.instance_index,
                .kind = node.kind,
                .numeric = node.numeric};
  if (key == "nodes") {
    for (const std::size_t child : node.children) {
      // Child indexes past the end of the list and children marked as removed are left out, so
      // "nodes" shows only what is still there.
      if (child < list.size() && !list[child].removed) copy.live_children.push_back(child);
    }
  }
  if (key == "all") {
    // A node without a parent has no siblings to search and counts as its own single instance.
    copy.all = node.parent ? instances(list, *node.parent, node.name) : std::vector<std::size_t>{index};
  }
  return copy;
}

// The key of a trap as text; none for a symbol.
Js<std::optional<std::string>> key_text(JSContext* cx, JS::HandleValue key) {
  // Converting a symbol to a string throws in JavaScript, so symbols are sorted out before the
  // conversion.
  if (key.isSymbol()) return std::optional<std::string>();
  Js<std::string> text = quarn_js::host::text(key, cx);
  if (!text) return std::unexpected(text.error());
  return std::optional<std::string>(std::move(*text));
}

// Serves toString, valueOf and toJSON alike. The node comes from `this`, and the result is the
// stored text even for a numeric node: a node holding "12" gives the string "12" here but the
// number 12 through rawValue. An index past the list gives an empty string.
bool node_to_string(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = node_index(args.thisv(), cx);
  if (!index) return false;
  std::string value;
  {
    // The value is copied inside this block so that the borrow has ended when set_string allocates
    // in the engine.
    auto held = host::host(cx);
    if (!held) return false;
    if (*index < (*held)->nodes.size()) value = (*held)->nodes[*index].value;
  }
  return set_string(cx, value, args.rval()).has_value();
}

// Works in two stages. Under the borrow it copies the node and looks up a possible child for the
// key; after the borrow it matches the key against the fixed names and builds the result. The
// fixed names are tested first, so a child that is called "index" or "parent" is hidden by the
// node's own property.
Js<void> node_read(JSContext* cx, std::size_t index, std::string_view key, JS::MutableHandleValue out) {
  NodeCopy node;
  std::optional<std::size_t> named_child;
  {
    auto held = host::host(cx);
    if (!held) return std::unexpected(held.error());
    const auto& list = (*held)->nodes;
    if (index >= list.size()) {
      // The target holds the index as a fixed property, which the proxy
      // must report unchanged.
      if (key == kIndexKey) {
        out.setNumber(static_cast<double>(index));
      } else {
        out.setUndefined();
      }
      return {};
    }
    node = copy_node(list, index, key);
    // Both lookups need the node list, so they run before it is known whether a fixed name will
    // match. For "_item" the child "item" is looked up; for "item" the first of the nodes found
    // through this one is taken.
    if (key.starts_with('_')) {
      named_child = child_named(list, index, key.substr(1));
    } else {
      const std::vector<std::size_t> named = named_through(list, index, key);
      if (!named.empty()) named_child = named.front();
    }
  }

  if (key == "name") return set_string(cx, node.name, out);
  if (key == "somExpression") return set_string(cx, node.som, out);
  if (key == "className") return set_string(cx, model::class_name(node.kind), out);
  if (key == "presence") return set_string(cx, node.presence, out);
  if (key == "access") return set_string(cx, node.access, out);
  if (key == "mandatory") return set_string(cx, "disabled", out);
  // Both keys go through value_js, so an empty value reads as null and a numeric node's text as a
  // number where it parses.
  if (key == "value" || key == "rawValue") return value_js(cx, node.value, node.numeric, out);
  if (key == "formattedValue") return set_string(cx, node.formatted ? *node.formatted : node.value, out);
  if (key == "isNull") {
    // Agrees with value_js, which turns the same empty text into null.
    out.setBoolean(node.value.empty());
    return {};
  }
  if (key == "index" || key == "instanceIndex") {
    out.setNumber(static_cast<double>(node.instance_index));
    return {};
  }
  if (key == kIndexKey) {
    out.setNumber(static_cast<double>(index));
    return {};
  }
  if (key == "parent") {
    if (!node.parent) {
      out.setNull();
      return {};
    }
    return set_object(node_object(cx, *node.parent), out);
  }
  if (key == "nodes") return set_object(instances::list_object(cx, node.live_children), out);
  if (key == "all") return set_object(instances::list_object(cx, node.all), out);
  if (key == "instanceManager") {
    if (!node.parent) {
      out.setUndefined();
      return {};
    }
    return set_object(instances::instance_manager(cx, *node.parent, node.name), out);
  }
  if (key == "resolveNode") return set_object(resolver(cx, index, false), out);
  if (key == "resolveNodes") return set_object(resolver(cx, index, true), out);
  if (key == "recalculate") return set_function(cx, engine::native<globals::recalculate>, "recalculate", out);
  if (key == "remerge") return set_function(cx, engine::native<globals::relayout>, "remerge", out);
  if (key == "toString" || key == "valueOf" || key == "toJSON") {
    // The key is a string_view and need not end in a null character, so it is copied into a
    // string; that temporary lives until the call has returned.
    return set_function(cx, engine::native<node_to_string>, std::string(key).c_str(), out);
  }
  // Answered before the child result is used, so a child named "length" does not show up under
  // this key.
  if (key == "length") {
    out.setUndefined();
    return {};
  }
  if (listed(kNoopKeys, key)) return set_function(cx, engine::native<quarn_js::globals::noop>, "noop", out);
  if (is_unmodelled(key)) return set_object(sink(cx), out);
  if (key.starts_with('_')) {
    // The lookup only decides whether there is a manager at all; the manager itself is made from
    // this node as parent and the name without its underscore.
    if (!named_child) {
      out.setUndefined();
      return {};
    }
    return set_object(instances::instance_manager(cx, index, key.substr(1)), out);
  }
  if (!named_child) {
    out.setUndefined();
    return {};
  }
  return set_object(node_object(cx, *named_child), out);
}

bool node_get(JSContext* cx, const JS::CallArgs& args) {
  // Argument 0 of a proxy trap is the target, a plain object, so reading the index from it does
  // not enter this trap again.
  Js<std::size_t> index = node_index(args.get(0), cx);
  if (!index) return false;
  Js<std::optional<std::string>> key = key_text(cx, args.get(1));
  if (!key) return false;
  // Symbol keys read as undefined. With Symbol.toPrimitive absent in this way, an operator such as
  // + falls back to the node's valueOf and toString.
  if (!*key) {
    args.rval().setUndefined();
    return true;
  }
  return node_read(cx, *index, **key, args.rval()).has_value();
}

// Takes assignments to value, rawValue, formattedValue, presence and access; other keys, and
// presence or access words that do not pass their check, change nothing yet still count as
// successful.
bool node_set(JSContext* cx, const JS::CallArgs& args) {
  Js<std::size_t> index = node_index(args.get(0), cx);
  if (!index) return false;
  // Set before the early returns, because a set trap that answers false makes the assignment throw
  // a TypeError in strict mode.
  args.rval().setBoolean(true);
  Js<std::optional<std::string>> key = key_text(cx, args.get(1));
  if (!key) return false;
  if (!*key) return true;
  // The conversion can run a script's own toString, which may read or write nodes, so it must
  // finish before the host is borrowed below. Null and undefined become empty text, so assigning
  // null makes the node read as null afterwards.
  Js<std::string> text = quarn_js::host::text(args.get(2), cx);
  if (!text) return false;

  auto held = host::host(cx);
  if (!held) return false;
  host::XHost& h = **held;
  // A node past the end of the list ignores the assignment without an error, matching the
  // undefined that its reads give.
  if (*index >= h.nodes.size()) return true;
  // A copy, because it is moved into the effect while the node keeps its own.
  std::string som = h.nodes[*index].som;
  const std::string& name = **key;
  if (name == "value" || name == "rawValue" || name == "formattedValue") {
    h.set_value(*index, std::move(*text));
  } else if (name == "presence" && is_presence(*text)) {
    h.set_state(*index, model::effect::SetPresence{std::move(som), std::move(*text)});
  } else if (name == "access" && is_access(*text)) {
    h.set_state(*index, model::effect::SetAccess{std::move(som), std::move(*text)});
  }
  return true;
}

// Claims every name, so `"anything" in node` is true even where the read then gives undefined.
bool node_has(JSContext*, const JS::CallArgs& args) {
  args.rval().setBoolean(true);
  return true;
}

// Each further property makes another sink, so a chain of any depth can be read without meeting
// undefined. "value" ends the chain with empty text.
bool sink_get(JSContext* cx, const JS::CallArgs& args) {
  Js<std::optional<std::string>> key = key_text(cx, args.get(1));
  if (!key) return false;
  if (!*key) {
    args.rval().setUndefined();
    return true;
  }
  if (**key == "toString" || **key == "valueOf" || **key == "value") {
    return set_string(cx, "", args.rval()).has_value();
  }
  return set_object(sink(cx), args.rval()).has_value();
}

// Answers true so that strict-mode assignments do not throw. The assigned value is neither stored
// nor converted.
bool sink_set(JSContext*, const JS::CallArgs& args) {
  args.rval().setBoolean(true);
  return true;
}

// The native behind both resolver functions. The start node and the mode come from the function's
// reserved slot and not from `this`, so a script may store the function in a variable and call it
// from there.
bool resolve(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedObject state(cx, &js::GetFunctionNativeReserved(&args.callee(), 0).toObject());
  JS::RootedValue from_value(cx), many_value(cx);
  if (!JS_GetProperty(cx, state, "from", &from_value) || !JS_GetProperty(cx, state, "many", &many_value)) {
    return false;
  }
  double from_number = 0;
  if (!JS::ToNumber(cx, from_value, &from_number)) return false;
  const std::size_t from = to_index(from_number);
  const bool many = JS::ToBoolean(many_value);
  Js<std::string> expression = quarn_js::host::text(args.get(0), cx);
  if (!expression) return false;

  std::vector<std::size_t> found;
  {
    auto held = host::host(cx);
    if (!held) return false;
    // Only indexes leave this block; the node objects are made after the borrow has ended.
    found = resolve_som((*held)->nodes, from, *expression);
  }
  // The list form answers with an empty list when nothing matches, whereas the single form below
  // answers null.
  if (many) return set_object(instances::list_object(cx, found), args.rval()).has_value();
  if (found.empty()) {
    args.rval().setNull();
    return true;
  }
  return set_object(node_object(cx, found.front()), args.rval()).has_value();
}

}  // namespace

// The index is not checked against the host: an object for an index past the list can be made, and
// its properties other than the index key read as undefined.
Js<JSObject*> node_object(JSContext* cx, std::size_t index) {
  JS::RootedObject target(cx, JS_NewPlainObject(cx));
  if (!target) return std::unexpected(Thrown{});
  // Read-only and permanent, so a script cannot redirect the object to another node. It is also
  // not enumerable, so listing the object's keys does not show it.
  if (!JS_DefineProperty(cx, target, kIndexKey, static_cast<double>(index), JSPROP_READONLY | JSPROP_PERMANENT)) {
    return std::unexpected(Thrown{});
  }
  return make_proxy(cx, target, engine::native<node_get>, engine::native<node_set>, engine::native<node_has>);
}

// Accepts both the bare target, as the traps pass it, and the proxy, where the read runs node_get
// and then node_read. An object without the property yields undefined, which converts to NaN and
// is refused below.
Js<std::size_t> node_index(JS::HandleValue value, JSContext* cx) {
  if (!value.isObject()) return std::unexpected(quarn_js::host::error(cx, "not an XFA node"));
  JS::RootedObject obj(cx, &value.toObject());
  JS::RootedValue raw(cx);
  if (!JS_GetProperty(cx, obj, kIndexKey, &raw)) return std::unexpected(Thrown{});
  double number = 0;
  if (!JS::ToNumber(cx, raw, &number)) return std::unexpected(Thrown{});
  if (!std::isfinite(number) || number < 0) return std::unexpected(quarn_js::host::error(cx, "not an XFA node"));
  return to_index(number);
}

// The target stays empty, and without a "has" trap the `in` operator looks at it directly.
Js<JSObject*> sink(JSContext* cx) {
  JS::RootedObject target(cx, JS_NewPlainObject(cx));
  if (!target) return std::unexpected(Thrown{});
  return make_proxy(cx, target, engine::native<sink_get>, engine::native<sink_set>, nullptr);
}

// Keeps its two settings on a plain object that hangs on the function's reserved slot, where the
// garbage collector finds it and scripts do not.
Js<JSObject*> resolver(JSContext* cx, std::size_t from, bool many) {
  JS::RootedObject state(cx, JS_NewPlainObject(cx));
  if (!state || !JS_DefineProperty(cx, state, "from", static_cast<double>(from), JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, state, "many", many ? JS::TrueHandleValue : JS::FalseHandleValue, JSPROP_ENUMERATE)) {
    return std::unexpected(Thrown{});
  }
  JSFunction* fun =
      js::NewFunctionWithReserved(cx, engine::native<resolve>, 0, 0, many ? "resolveNodes" : "resolveNode");
  if (fun == nullptr) return std::unexpected(Thrown{});
  JSObject* obj = JS_GetFunctionObject(fun);
  js::SetFunctionNativeReserved(obj, 0, JS::ObjectValue(*state));
  return obj;
}

// A numeric node whose text does not parse falls through to the string, so the script sees what
// was stored and not NaN.
Js<void> value_js(JSContext* cx, std::string_view value, bool numeric, JS::MutableHandleValue out) {
  if (value.empty()) {
    out.setNull();
    return {};
  }
  if (numeric) {
    if (const std::optional<double> number = numeric_value(value)) {
      out.setNumber(*number);
      return {};
    }
  }
  return set_string(cx, value, out);
}

}  // namespace quarn_js::xfa::nodes
