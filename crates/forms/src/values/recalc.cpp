// One recalculation pass over the calculated fields, in run order.

#include <unordered_map>

#include "common.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/af/calc.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/scripting/changes.hpp"
#include "quarn_forms/values.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;
using namespace detail;

// Returns how many fields got a new /V. The pass runs once and does not repeat until values
// settle, so a field sees new values only from fields earlier in the order. An error ends the
// pass, and writes already made stay in the document.
std::expected<std::size_t, FormError> recalculate_with(Document& document, const scripting::Scripts& scripts) {
  std::vector<Field> fields = read::fields(document);
  bool any = false;
  for (const Field& f : fields) any = any || calc_order::is_calculated(f);
  if (!any) return 0;

  // The pass finds each field again by reference, so reading the list
  // afresh after a script does not disturb the order.
  std::vector<ObjRef> order;
  for (const auto& entry : calc_order::run_order(document, fields).entries) {
    if (entry.position < fields.size()) order.push_back(fields[entry.position].object);
  }

  // A read of a parent name sees the values of all its descendants.
  const af::calc::Lookup lookup = [&fields](std::string_view name) {
    // The dot keeps whole name parts apart: "total" takes in "total.net" but not "totals".
    const std::string prefix = std::string(name) + ".";
    std::vector<std::string> out;
    for (const Field& f : fields) {
      // A field with no value is left out of the answer and does not count as an empty string.
      if (f.values.empty()) continue;
      if (f.name == name || f.name.starts_with(prefix)) out.push_back(f.values.front());
    }
    return out;
  };

  std::size_t count = 0;
  for (const ObjRef& ref : order) {
    const Field* found = nullptr;
    for (const Field& f : fields) {
      if (f.object == ref) {
        found = &f;
        break;
      }
    }
    if (!found) continue;
    // A copy, because the list is replaced after a script makes changes and a pointer into it
    // would then dangle.
    const Field field = *found;
    const std::string current = field.values.empty() ? std::string() : field.values.front();

    std::string next;
    if (!field.actions.calculate_script) {
      auto computed = af::calc::calculate(field.actions.calculate, lookup);
      if (!computed) continue;
      next = std::move(*computed);
    } else {
      auto result = scripts.run(scripting::FieldEvent::Calculate, *field.actions.calculate_script, field, current,
                                fields);
      // Changes to other fields are applied before the accepted check, so they stay even when the
      // script refuses its own value.
      if (auto r = scripting::apply_changes(document, result.changes, field.name); !r)
        return std::unexpected(r.error());
      // The lookup holds this list by reference, so later calculations read the refreshed values
      // through it.
      if (!result.changes.empty()) fields = read::fields(document);
      if (!result.accepted) continue;
      next = std::move(result.value);
    }
    if (next == current) continue;
    // A script on another kind of field still runs and its changes count, but its result is not
    // stored.
    if (field.kind != FieldKind::Text && field.kind != FieldKind::Combo) continue;

    auto r = update(document, field.object, [&](Dict& d) { d.set("V", Object(PdfString::text(next))); });
    if (!r) return std::unexpected(r.error());
    if (auto d = redraw(document, field, {next}, scripts); !d) return std::unexpected(d.error());
    // The list in memory must follow the document: a total later in the order reads a subtotal
    // from here.
    for (Field& f : fields) {
      if (f.object == ref) {
        f.values = {next};
        break;
      }
    }
    ++count;
  }
  return count;
}

std::expected<std::size_t, FormError> recalculate(Document& document) {
  return recalculate_with(document, scripting::NoScripts{});
}

std::vector<std::string> calculations_changed(const std::vector<Field>& before, const std::vector<Field>& after) {
  std::unordered_map<ObjRef, const Field*> earlier;
  // Fields are matched by reference, so a renamed field is still compared and is reported under
  // its new name. Fields present in only one list are not reported.
  for (const Field& f : before) earlier[f.object] = &f;
  std::vector<std::string> out;
  for (const Field& f : after) {
    auto it = earlier.find(f.object);
    if (it == earlier.end()) continue;
    const Field& old = *it->second;
    if (!(old.actions.calculate == f.actions.calculate) || old.actions.calculate_script != f.actions.calculate_script)
      out.push_back(f.name);
  }
  return out;
}

}  // namespace quarn_forms::values
