#pragma once
// Runs FormCalc source through the parser and the interpreter against a
// small host, and shows the result so a table of cases reads like the
// scripts: a number as its number text, a text in double quotes, "null",
// or "!" and the error.

#include <string>
#include <string_view>

#include "quarn_js/formcalc/interp.hpp"
#include "quarn_js/formcalc/parser.hpp"
#include "quarn_js/xfa/host.hpp"

namespace fc_run {

using quarn_js::formcalc::Interp;
using quarn_js::formcalc::value::Val;
using quarn_js::xfa::host::HNode;
using quarn_js::xfa::host::XHost;
using quarn_js::xfa::model::NodeKind;

// A root, a field "qty" holding 3, an empty field, a removed field and a
// subform without a value.
inline XHost small_host() {
  XHost h(quarn_js::xfa::model::XfaNode{}, "", {});
  const auto node = [](std::string name, std::string value, NodeKind kind, bool removed) {
    HNode n;
    n.name = std::move(name);
    n.value = std::move(value);
    n.kind = kind;
    n.numeric = true;
    n.removed = removed;
    return n;
  };
  h.nodes = {node("form", "", NodeKind::Form, false), node("qty", "3", NodeKind::Field, false),
             node("blank", "", NodeKind::Field, false), node("gone", "9", NodeKind::Field, true),
             node("sub", "", NodeKind::Subform, false)};
  h.current = 1;
  return h;
}

inline std::string shown(const Interp& in, const Val& v) {
  if (v.is<quarn_js::formcalc::value::Null>()) return "null";
  if (const auto* n = v.get<quarn_js::formcalc::value::Num>())
    return quarn_js::formcalc::value::num_text(n->value);
  if (const auto* s = v.get<quarn_js::formcalc::value::Str>()) return "\"" + s->text + "\"";
  return "<" + in.to_str(v) + ">";
}

struct Runner {
  XHost host = small_host();
  Interp::Limits limits{};

  // Runs a script with the variables `n1`, `n2`, `n3`, `nb`, `ng` and `ns`
  // bound to the host's nodes, and shows the value of its last statement.
  std::string run(std::string_view source) {
    auto tree = quarn_js::formcalc::parser::parse(source);
    if (!tree) return "!" + tree.error();
    Interp in(host, {"calculate", "", ""}, limits);
    in.declare("n1", Val(quarn_js::formcalc::value::Node{1}));
    in.declare("nb", Val(quarn_js::formcalc::value::Node{2}));
    in.declare("ng", Val(quarn_js::formcalc::value::Node{3}));
    in.declare("ns", Val(quarn_js::formcalc::value::Node{4}));
    auto r = in.block(*tree);
    if (!r) return "!" + r.error();
    return shown(in, in.deref(r->value));
  }
};

inline std::string run(std::string_view source) {
  Runner r;
  return r.run(source);
}

}  // namespace fc_run
