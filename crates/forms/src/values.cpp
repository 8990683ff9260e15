// Setting field values by full name: the one field written, its namesakes
// in other objects brought to the same state, the form's inline default
// fonts made objects of their own, and the form recalculated.

#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"

#include <unordered_set>

#include "quarn_forms/author/tree.hpp"
#include "values/common.hpp"

namespace quarn_forms::values {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using namespace detail;

namespace {

// A signature field counts as signed when it or one of its ancestors holds /V.
bool signed_signature(const Document& document, const std::vector<Field>& fields) {
  for (const Field& field : fields) {
    if (field.kind != FieldKind::Signature) continue;
    ObjRef at = field.object;
    // The count alone ends a /Parent loop. Running out, like a break, ends the search for this
    // field only, and the next one is still looked at.
    for (int looked = 0; looked < 65; ++looked) {
      auto held = document.get(at);
      const Dict* dict = held->dict_or_stream_dict();
      if (!dict) break;
      if (dict->contains("V")) return true;
      auto parent = dict->reference("Parent");
      if (!parent) break;
      at = *parent;
    }
  }
  return false;
}

// Fonts written inline in the form's default resources become objects of
// their own, so that appearance streams can refer to them.
std::expected<void, FormError> refresh_form_fonts(Document& document) {
  auto root = document.root();
  if (!root) return {};
  // Copied out of the block so that no pointer into the catalog is in use when the document is
  // changed below.
  Object form_entry;
  {
    auto catalog = document.get(*root);
    const Dict* dict = catalog->dict_or_stream_dict();
    if (!dict) return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(*root)));
    const Object* form = dict->get("AcroForm");
    if (!form) return {};
    form_entry = *form;
  }

  if (const Dict* inline_form = form_entry.as_dict()) {
    Dict form = *inline_form;
    auto [resources, fonts] = author::tree::form_fonts(document, form);
    // False means each font is already an object of its own, and the document is left unwritten.
    if (!author::tree::inline_fonts_as_objects(document, fonts)) return {};
    author::tree::store_form_fonts(document, form, resources, fonts);
    // An inline form is part of the catalog, so the catalog has to be rewritten to keep the
    // change.
    return update(document, *root, [&](Dict& catalog) { catalog.set("AcroForm", Object(std::move(form))); });
  }
  if (auto ref = form_entry.as_ref()) {
    Object copy = *document.get(*ref);
    Dict* form = copy.dict_or_stream_dict_mut();
    if (!form) return {};
    auto [resources, fonts] = author::tree::form_fonts(document, *form);
    if (!author::tree::inline_fonts_as_objects(document, fonts)) return {};
    // Changes `copy` through `form`, so it must run before the copy is moved into the document.
    author::tree::store_form_fonts(document, *form, resources, fonts);
    document.set(ref->num, ref->generation, std::move(copy));
  }
  return {};
}

// Gives a namesake the state the target field has after its write.
std::expected<void, FormError> follow(Document& document, const Field& target, const Field& namesake,
                                      const std::vector<std::string>& values, const scripting::Scripts& scripts) {
  switch (namesake.kind) {
    case FieldKind::CheckBox: {
      // No values after the write means that the target is off, and the namesake goes off with it.
      if (values.empty()) return set_states(document, namesake, std::nullopt);
      // The namesake's first on state, as a write into it would choose.
      std::string on = "Yes";
      // On states can differ between objects: if the target is on as "Yes" and the namesake's
      // widget calls it "1", the namesake is set to "1".
      for (const Widget& w : namesake.widgets) {
        if (w.on_state) {
          on = *w.on_state;
          break;
        }
      }
      return set_states(document, namesake, on);
    }
    case FieldKind::Radio: {
      // Unlike a check box, a radio namesake needs a widget with the very same on state. If none
      // has it, the namesake is switched off.
      if (!values.empty()) {
        for (const Widget& w : namesake.widgets) {
          if (w.on_state == values.front()) return set_states(document, namesake, *w.on_state);
        }
      }
      return set_states(document, namesake, std::nullopt);
    }
    case FieldKind::PushButton:
    case FieldKind::Signature: return {};
    case FieldKind::Text:
    case FieldKind::Combo:
    case FieldKind::List: break;
  }

  // Read from the document and not from the Field, which was read before the write and still
  // describes the old state.
  Dict written;
  {
    auto held = document.get(target.object);
    if (const Dict* d = held->dict_or_stream_dict()) written = *d;
  }
  auto r = update(document, namesake.object, [&](Dict& d) {
    // A key the target lacks is removed as well, or the namesake would keep an old value or
    // selection.
    for (std::string_view key : {"V", "I"}) {
      if (const Object* v = written.get(key))
        d.set(std::string(key), *v);
      else
        d.remove(key);
    }
    // The rich text would still carry the namesake's old value beside the new /V.
    d.remove("RV");
  });
  if (!r) return r;
  // Each object has its own appearance, so copying the value alone would leave the old one on the
  // page.
  return redraw(document, namesake, values, scripts);
}

}  // namespace

NamedFields NamedFields::read(const Document& document) {
  NamedFields out;
  out.fields = read::fields(document);
  // Fields sharing a name collect their positions in reading order, and fill takes the first as
  // its target. The positions fit only this snapshot's `fields`.
  for (std::size_t i = 0; i < out.fields.size(); ++i) out.by_name[out.fields[i].name].push_back(i);
  return out;
}

std::expected<void, FormError> fill(Document& document, const std::vector<Field>& fields,
                                    const std::vector<std::size_t>& positions, std::string_view name,
                                    const FieldValue& value, const scripting::Scripts& scripts) {
  // `positions` must index `fields`: the first is the field to write, the rest are possible
  // namesakes.
  if (positions.empty() || positions.front() >= fields.size())
    return std::unexpected(FormError::no_field(std::string(name)));
  const Field& target = fields[positions.front()];
  if (target.flags & kFlagReadOnly) return std::unexpected(FormError::read_only(std::string(name)));
  if (auto r = write_value(document, target, value, scripts); !r) return r;

  // With a signature present the form's font resources aren't rewritten here; the field writes go
  // ahead.
  if (!signed_signature(document, fields)) {
    if (auto r = refresh_form_fonts(document); !r) return r;
  }

  std::vector<const Field*> namesakes;
  for (std::size_t i = 1; i < positions.size(); ++i) {
    if (positions[i] >= fields.size()) continue;
    const Field& other = fields[positions[i]];
    // An object can turn up under several positions and needs no second write, and a field of
    // another kind can't take this value.
    if (other.object == target.object || other.kind != target.kind) continue;
    // A password reaches only fields that keep it hidden and off disk as
    // well: a plain field of the same name would show it and save it.
    if (target.password() && !other.password()) continue;
    namesakes.push_back(&other);
  }
  if (namesakes.empty()) return {};

  std::vector<std::string> values;
  // `fields` predates the write, so the values the namesakes should follow are read again from the
  // document.
  for (const Field& f : read::fields(document)) {
    if (f.object == target.object) {
      values = f.values;
      break;
    }
  }
  for (const Field* namesake : namesakes) {
    // The first failure ends the loop, and what was written before it stays written.
    if (auto r = follow(document, target, *namesake, values, scripts); !r) return r;
  }
  return {};
}

std::expected<void, FormError> set_value_with(Document& document, std::string_view name, const FieldValue& value,
                                              const scripting::Scripts& scripts) {
  const std::vector<Field> fields = read::fields(document);
  // A document without fields reports a missing form; an unknown name among existing fields is
  // reported by fill.
  if (fields.empty()) return std::unexpected(FormError::no_form());
  std::vector<std::size_t> positions;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == name) positions.push_back(i);
  }
  if (auto r = fill(document, fields, positions, name, value, scripts); !r) return r;
  // Runs after the namesakes are written, so calculations start from the finished state.
  if (auto r = recalculate_with(document, scripts); !r) return std::unexpected(r.error());
  return {};
}

std::expected<void, FormError> set_value(Document& document, std::string_view name, const FieldValue& value) {
  return set_value_with(document, name, value, scripting::NoScripts{});
}

// The inner results answer the entries one by one and in order. The outer error is for a failed
// recalculation, which belongs to no single entry.
std::expected<std::vector<std::expected<void, FormError>>, FormError> set_values(
    Document& document, const std::vector<std::pair<std::string, FieldValue>>& entries) {
  const scripting::NoScripts none;
  // One reading serves several entries, and is repeated only when an entry reaches an object
  // already written.
  NamedFields named = NamedFields::read(document);
  std::unordered_set<ObjRef> written;
  std::vector<std::expected<void, FormError>> results;
  results.reserve(entries.size());
  bool any = false;
  // Gives the lambda below something lasting to refer to when a name isn't found.
  const std::vector<std::size_t> unknown;

  for (const auto& [name, value] : entries) {
    if (named.fields.empty()) {
      while (results.size() < entries.size()) results.push_back(std::unexpected(FormError::no_form()));
      break;
    }
    auto positions_of = [&]() -> const std::vector<std::size_t>& {
      auto it = named.by_name.find(name);
      return it == named.by_name.end() ? unknown : it->second;
    };
    // An earlier entry wrote an object this name reaches: read afresh.
    bool stale = false;
    // For the entries "a", "b", "a" the third finds its object in `written` and causes a new
    // reading; the second doesn't if "b" has other objects.
    for (std::size_t p : positions_of()) stale = stale || written.contains(named.fields[p].object);
    if (stale) {
      named = NamedFields::read(document);
      // The new snapshot already includes the earlier writes, so tracking starts over.
      written.clear();
    }
    // Looked up again, since a fresh reading replaces the map the earlier reference pointed into.
    const auto& positions = positions_of();
    auto r = fill(document, named.fields, positions, name, value, none);
    // Recorded after a failure too, because fill may have written some of the objects before it
    // stopped.
    for (std::size_t p : positions) written.insert(named.fields[p].object);
    any = any || r.has_value();
    results.push_back(std::move(r));
  }

  // One recalculation covers the whole batch, and none is needed if no entry succeeded.
  if (any) {
    if (auto r = recalculate_with(document, none); !r) return std::unexpected(r.error());
  }
  return results;
}

}  // namespace quarn_forms::values
