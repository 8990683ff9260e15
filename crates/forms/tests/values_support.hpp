/*
 * Turns document contents into plain strings and lists, so that a test can compare an entry in one
 * line, and stands in for the script engine. Reading goes two ways: `fields_of` and `field_named`
 * show what the form reader makes of the document, while `dict_of` and `entry` show the stored
 * dictionary without inheritance. `FakeScripts` answers through callbacks and keeps a record of
 * its calls.
 */
#pragma once
// Shared pieces of the value tests: reading back fields and entries, and a
// script host whose answers each test scripts.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/scripting/scripts.hpp"

namespace values_test {

using quarn_forms::Field;
using quarn_forms::scripting::FieldEvent;
using quarn_forms::scripting::ScriptResult;

using quarn_forms::FieldValue;
inline FieldValue text(std::string t) { return FieldValue::text(std::move(t)); }
inline FieldValue check(bool on) { return FieldValue::check(on); }
inline FieldValue radio(std::optional<std::string> option) { return FieldValue::radio(std::move(option)); }
inline FieldValue choice(std::vector<std::string> options) { return FieldValue::choice(std::move(options)); }

inline std::vector<Field> fields_of(const quarn_cos::document::Document& doc) {
  return quarn_forms::read::fields(doc);
}

// Returns a copy of the first field with that name. An unknown name gives a default-constructed
// Field, not a failure, so a misspelt name shows up as empty values.
inline Field field_named(const quarn_cos::document::Document& doc, const std::string& name) {
  for (auto& f : fields_of(doc)) {
    if (f.name == name) return f;
  }
  return {};
}

// Looks up generation 0 alone. The dictionary is copied out, so it outlives `held` and doesn't
// follow later writes; an object of another type gives an empty one.
inline quarn_cos::object::Dict dict_of(const quarn_cos::document::Document& doc, std::uint32_t num) {
  auto held = doc.get(num, 0);
  const auto* d = held->dict_or_stream_dict();
  return d ? *d : quarn_cos::object::Dict{};
}

// The entry as text: a string's text, a name's bytes, or "<absent>".
inline std::string entry(const quarn_cos::document::Document& doc, std::uint32_t num, std::string_view key) {
  auto d = dict_of(doc, num);
  const auto* v = d.get(key);
  if (!v) return "<absent>";
  if (const auto* s = v->as_string()) return s->to_text();
  if (auto n = v->as_name()) return "/" + std::string(*n);
  if (auto i = v->as_int()) return std::to_string(*i);
  if (const auto* a = v->as_array()) {
    std::string out = "[";
    for (const auto& e : *a) {
      // Adds a space once something follows the bracket: strings p and q give "[p q]", integers 0
      // and 1 give "[0 1]". Elements of other types contribute no text.
      if (out.size() > 1) out += " ";
      if (const auto* s = e.as_string()) out += s->to_text();
      if (auto i = e.as_int()) out += std::to_string(*i);
    }
    return out + "]";
  }
  // Dictionaries, such as /AP, end up here; tests can then merely tell them from "<absent>".
  return "<other>";
}

// A host whose answers the test decides; it records what it was asked.
class FakeScripts : public quarn_forms::scripting::Scripts {
 public:
  using Run = std::function<ScriptResult(FieldEvent, std::string_view script, const Field&, std::string_view value,
                                         const std::vector<Field>&)>;
  Run on_run;
  Run on_rerun;
  // Mutable because `run` and the rerun are const in the interface, yet have to record their
  // calls.
  mutable std::vector<std::pair<FieldEvent, std::string>> calls;
  mutable int reruns = 0;

  ScriptResult run(FieldEvent event, std::string_view script, const Field& field, std::string_view value,
                   const std::vector<Field>& fields) const override {
    calls.emplace_back(event, std::string(script));
    // Without a callback the value comes back unchanged, so a test sets just what it needs.
    if (on_run) return on_run(event, script, field, value, fields);
    return ScriptResult{std::string(value), {}, std::nullopt, true};
  }
  std::optional<ScriptResult> rerun_with_english_dates(FieldEvent event, std::string_view script,
                                                       const Field& field, std::string_view value,
                                                       const std::vector<Field>& fields) const override {
    // Counted before the callback is checked, so a rerun that gives none is counted as well.
    ++reruns;
    if (!on_rerun) return std::nullopt;
    return on_rerun(event, script, field, value, fields);
  }
};

}  // namespace values_test
