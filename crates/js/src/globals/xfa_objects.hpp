#pragma once
// The script objects of the XFA object model over the run's host: node
// objects, sinks, bound resolvers, node lists and instance managers. Each
// native borrows the host only for the span of one read or change and lets
// it go before it makes objects or converts values, so the engine may call
// back into any of them.

#include <cstddef>
#include <string_view>
#include <vector>

#include "engine/engine.hpp"
#include "quarn_js/host.hpp"

namespace quarn_js::xfa::nodes {

// A node object: a proxy over a plain object whose one fixed property
// "__xfaNode" holds the index; every call makes a new one.
quarn_js::host::Js<JSObject*> node_object(JSContext* cx, std::size_t index);

// The index a node object stands for; "not an XFA node" for anything else.
quarn_js::host::Js<std::size_t> node_index(JS::HandleValue value, JSContext* cx);

// A proxy that reads as further sinks and takes every assignment without
// effect: what scripts may name of fonts, borders, captions and the like.
quarn_js::host::Js<JSObject*> sink(JSContext* cx);

// resolveNode (`many` false: the first node or null) and resolveNodes (a
// node list) from node `from`.
quarn_js::host::Js<JSObject*> resolver(JSContext* cx, std::size_t from, bool many);

// A value text as a script reads it: null when empty, a number for a numeric
// node whose text is plainly a number, else the text as stored.
quarn_js::host::Js<void> value_js(JSContext* cx, std::string_view value, bool numeric, JS::MutableHandleValue out);

}  // namespace quarn_js::xfa::nodes

namespace quarn_js::xfa::instances {

// An object with "length" and "item(i)" over a list of node indexes.
quarn_js::host::Js<JSObject*> list_object(JSContext* cx, const std::vector<std::size_t>& indexes);

// The instance manager of `name` under `parent`.
quarn_js::host::Js<JSObject*> instance_manager(JSContext* cx, std::size_t parent, std::string_view name);

}  // namespace quarn_js::xfa::instances

namespace quarn_js::xfa::globals {

// Record a Recalculate or Relayout effect; return undefined.
bool recalculate(JSContext* cx, const JS::CallArgs& args);
bool relayout(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::xfa::globals
