// Node lists and instance managers. A manager keeps no instance list of its
// own: its functions share one small object naming the parent and the name,
// and every call works on the host's node list as it is now.
#include <js/Array.h>
#include <jsfriendapi.h>

#include <cmath>
#include <limits>
#include <string>

#include "globals/common.hpp"
#include "globals/xfa_globals.hpp"
#include "quarn_js/xfa/nodes.hpp"
#include "globals/xfa_objects.hpp"

namespace quarn_js::xfa::instances {
namespace {

using quarn_js::host::Js;
using quarn_js::host::Thrown;

// Keeps the state object in reserved slot 0 of the function, where the collector sees it, so the
// state lives as long as the function does. The native must be one that reads its state with
// state_of, or ignores it. The result is a raw pointer for the caller to root.
JSObject* closure(JSContext* cx, JSNative call, unsigned length, const char* name, JS::HandleObject state) {
  JSFunction* fun = js::NewFunctionWithReserved(cx, call, length, 0, name);
  if (fun == nullptr) return nullptr;
  JSObject* obj = JS_GetFunctionObject(fun);
  js::SetFunctionNativeReserved(obj, 0, JS::ObjectValue(*state));
  return obj;
}

// Valid only in natives created through closure(), because it takes for granted that slot 0 of the
// callee holds an object. Callers root the result straight away.
JSObject* state_of(const JS::CallArgs& args) {
  return &js::GetFunctionNativeReserved(&args.callee(), 0).toObject();
}

// A count a script hands in: none for NaN, infinities and negatives (-0
// counts as 0), else the number truncated.
std::optional<std::uint64_t> count_of(double number) {
  // The test is made on the untruncated number, so -0.5 gives none rather than 0, while 2.9 goes
  // on to become 2.
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  // As a double this literal is 2^64, one more than the largest uint64. Converting a number that
  // large would be undefined behaviour, so it is capped before the cast.
  if (number >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(number);
}

// Plain copies of the state, so that a caller can use them under the host hold without any further
// engine call.
struct Target {
  std::size_t parent = 0;
  std::string name;
};

// The manager's parent and name, read afresh at every call.
Js<Target> target_of(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedObject state(cx, state_of(args));
  JS::RootedValue parent(cx), name(cx);
  if (!JS_GetProperty(cx, state, "parent", &parent) || !JS_GetProperty(cx, state, "name", &name)) {
    return std::unexpected(Thrown{});
  }
  double number = 0;
  if (!JS::ToNumber(cx, parent, &number)) return std::unexpected(Thrown{});
  Target target;
  // Brings the number into the range of size_t before the cast, which would be undefined outside
  // it. NaN and negatives become 0, and very large values become the maximum.
  if (std::isnan(number) || number <= 0) {
    target.parent = 0;
  } else if (number >= static_cast<double>(std::numeric_limits<std::size_t>::max())) {
    target.parent = std::numeric_limits<std::size_t>::max();
  } else {
    target.parent = static_cast<std::size_t>(number);
  }
  Js<std::string> text = quarn_js::host::text(name, cx);
  if (!text) return std::unexpected(text.error());
  target.name = std::move(*text);
  return target;
}

// Answers the new instance's node object. When the host makes none, the script gets null rather
// than an error.
bool add_instance(JSContext* cx, const JS::CallArgs& args) {
  Js<Target> target = target_of(cx, args);
  if (!target) return false;
  std::optional<std::size_t> made;
  {
    // The block ends the hold before node_object is called below, so that call finds the host
    // free.
    auto held = host::host(cx);
    if (!held) return false;
    made = (*held)->add_instance(target->parent, target->name);
  }
  if (!made) {
    args.rval().setNull();
    return true;
  }
  Js<JSObject*> node = nodes::node_object(cx, *made);
  if (!node) return false;
  args.rval().setObject(**node);
  return true;
}

bool remove_instance(JSContext* cx, const JS::CallArgs& args) {
  Js<Target> target = target_of(cx, args);
  if (!target) return false;
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  args.rval().setUndefined();
  const std::optional<std::uint64_t> position = count_of(number);
  if (!position) return true;
  auto held = host::host(cx);
  if (!held) return false;
  (*held)->remove_instance(target->parent, target->name, *position);
  return true;
}

// Serves the setInstances function as well as assignment to count. The wanted number goes to the
// host as asked: the manager's min and max are not compared here. NaN, infinities and negatives
// are ignored without an error.
bool set_instances(JSContext* cx, const JS::CallArgs& args) {
  Js<Target> target = target_of(cx, args);
  if (!target) return false;
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  args.rval().setUndefined();
  const std::optional<std::uint64_t> wanted = count_of(number);
  if (!wanted) return true;
  auto held = host::host(cx);
  if (!held) return false;
  (*held)->set_instances(target->parent, target->name, *wanted);
  return true;
}

// Counts the matching instances at every read, so the value follows additions and removals made
// since the manager was created.
bool count_get(JSContext* cx, const JS::CallArgs& args) {
  Js<Target> target = target_of(cx, args);
  if (!target) return false;
  auto held = host::host(cx);
  if (!held) return false;
  args.rval().setNumber(static_cast<double>(nodes::instances((*held)->nodes, target->parent, target->name).size()));
  return true;
}

// Unlike the manager functions, this one has the list's array of node indexes as its state. The
// positions are those of the moment the list was made, and only the node object is made afresh at
// each call.
bool item(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedObject array(cx, state_of(args));
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return false;
  // Null is set early so that a bad position can simply return. In a list of 3, item(3) and
  // item(-1) answer null, and item(1.9) answers the second entry.
  args.rval().setNull();
  const std::optional<std::uint64_t> position = count_of(number);
  std::uint32_t length = 0;
  if (!JS::GetArrayLength(cx, array, &length)) return false;
  // Compares in 64 bits before the narrowing cast below. Otherwise position 4294967296 would wrap
  // to 0 and answer the first entry.
  if (!position || *position >= length) return true;
  JS::RootedValue element(cx);
  if (!JS_GetElement(cx, array, static_cast<std::uint32_t>(*position), &element)) return false;
  double index = 0;
  if (!JS::ToNumber(cx, element, &index)) return false;
  Js<JSObject*> node = nodes::node_object(cx, static_cast<std::size_t>(index));
  if (!node) return false;
  args.rval().setObject(**node);
  return true;
}

}  // namespace

// The array stays behind the item function and is not a property of the list. item checks against
// the array's own length, so assigning to the list's length does not affect it. An empty vector
// gives length 0 and an item that answers null.
Js<JSObject*> list_object(JSContext* cx, const std::vector<std::size_t>& indexes) {
  JS::RootedObject array(cx, JS::NewArrayObject(cx, indexes.size()));
  if (!array) return std::unexpected(Thrown{});
  for (std::size_t i = 0; i < indexes.size(); ++i) {
    if (!JS_DefineElement(cx, array, static_cast<std::uint32_t>(i), static_cast<double>(indexes[i]),
                          JSPROP_ENUMERATE)) {
      return std::unexpected(Thrown{});
    }
  }
  JS::RootedObject list(cx, JS_NewPlainObject(cx));
  if (!list) return std::unexpected(Thrown{});
  JS::RootedObject fun(cx, closure(cx, engine::native<item>, 1, "item", array));
  if (!fun || !JS_DefineProperty(cx, list, "length", static_cast<double>(indexes.size()), JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, list, "item", fun, 0)) {
    return std::unexpected(Thrown{});
  }
  return list.get();
}

// min and max are read once, from the first instance found, and stay as they were when the manager
// was made. A max of -1 stands for no upper limit, and is also the answer when there is no
// instance yet.
Js<JSObject*> instance_manager(JSContext* cx, std::size_t parent, std::string_view name) {
  double min = 0;
  double max = -1;
  {
    // The hold covers only the reading of the limits and ends before any script object is built.
    auto held = host::host(cx);
    if (!held) return std::unexpected(held.error());
    const auto& list = (*held)->nodes;
    const std::vector<std::size_t> found = nodes::instances(list, parent, name);
    if (!found.empty()) {
      const host::HNode& first = list[found.front()];
      min = static_cast<double>(first.occur_min);
      if (first.occur_max) max = static_cast<double>(*first.occur_max);
    }
  }
  // One state object is shared by all the functions below. It names the parent and the name rather
  // than node indexes, so the manager still works after instances come and go.
  JS::RootedObject state(cx, JS_NewPlainObject(cx));
  JS::RootedString name_string(cx, engine::new_string(cx, name));
  if (!state || !name_string ||
      !JS_DefineProperty(cx, state, "parent", static_cast<double>(parent), JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, state, "name", name_string, JSPROP_ENUMERATE)) {
    return std::unexpected(Thrown{});
  }
  JS::RootedObject manager(cx, JS_NewPlainObject(cx));
  if (!manager || !JS_DefineProperty(cx, manager, "min", min, JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, manager, "max", max, JSPROP_ENUMERATE)) {
    return std::unexpected(Thrown{});
  }
  // insertInstance is the very function of addInstance: where to insert is
  // not modelled, new instances go last.
  JS::RootedObject add(cx, closure(cx, engine::native<add_instance>, 0, "addInstance", state));
  JS::RootedObject remove(cx, closure(cx, engine::native<remove_instance>, 1, "removeInstance", state));
  JS::RootedObject set(cx, closure(cx, engine::native<set_instances>, 1, "setInstances", state));
  JS::RootedObject move(cx, closure(cx, engine::native<quarn_js::globals::noop>, 2, "moveInstance", state));
  JS::RootedObject getter(cx, closure(cx, engine::native<count_get>, 0, "count", state));
  // The same native as setInstances, so count = 3 does exactly what setInstances(3) does.
  JS::RootedObject setter(cx, closure(cx, engine::native<set_instances>, 1, "count", state));
  JS::RootedString class_name(cx, engine::new_string(cx, "instanceManager"));
  if (!add || !remove || !set || !move || !getter || !setter || !class_name ||
      !JS_DefineProperty(cx, manager, "addInstance", add, 0) ||
      !JS_DefineProperty(cx, manager, "insertInstance", add, 0) ||
      !JS_DefineProperty(cx, manager, "removeInstance", remove, 0) ||
      !JS_DefineProperty(cx, manager, "setInstances", set, 0) ||
      !JS_DefineProperty(cx, manager, "moveInstance", move, 0) ||
      !JS_DefineProperty(cx, manager, "className", class_name, JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, manager, "count", getter, setter, JSPROP_ENUMERATE)) {
    return std::unexpected(Thrown{});
  }
  return manager.get();
}

}  // namespace quarn_js::xfa::instances
