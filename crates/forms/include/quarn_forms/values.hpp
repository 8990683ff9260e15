#pragma once
// Giving form fields new values: setting them by full name, writing one value
// into a field and its widgets, redrawing changed fields, resetting to the
// defaults, recalculating the calculated fields, and keeping password values
// off disk.
//
// Every operation reads the fields afresh and changes the document in place;
// on an error it returns at once and earlier changes stay, so callers that
// need all-or-nothing work on a copy.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_forms/field_value.hpp"
#include "quarn_forms/scripting/scripts.hpp"

namespace quarn_forms::values {

// ---- Setting values by name ----

// The fields of a document indexed by full name (exact, case-sensitive).
struct NamedFields {
  std::vector<Field> fields;
  // Positions in `fields` of every record bearing the name, in reader order.
  std::unordered_map<std::string, std::vector<std::size_t>> by_name;

  static NamedFields read(const quarn_cos::document::Document& document);
};

// Sets one value, letting `scripts` run the field's keystroke, validate and
// format scripts, then recalculates the form with the same host.
std::expected<void, FormError> set_value_with(quarn_cos::document::Document& document, std::string_view name,
                                              const FieldValue& value, const scripting::Scripts& scripts);
std::expected<void, FormError> set_value(quarn_cos::document::Document& document, std::string_view name,
                                         const FieldValue& value);

// One result per entry, in order; the single error only when the final
// recalculation fails (the writes stay).
std::expected<std::vector<std::expected<void, FormError>>, FormError> set_values(
    quarn_cos::document::Document& document, const std::vector<std::pair<std::string, FieldValue>>& entries);

// The shared core: writes `value` into the record at the first position and
// carries the result over to the namesakes in other objects.
std::expected<void, FormError> fill(quarn_cos::document::Document& document, const std::vector<Field>& fields,
                                    const std::vector<std::size_t>& positions, std::string_view name,
                                    const FieldValue& value, const scripting::Scripts& scripts);

// ---- Writing one value ----

// Checks `value` against the field's kind and rules and writes it; does not
// look at the read-only flag.
std::expected<void, FormError> write_value(quarn_cos::document::Document& document, const Field& field,
                                           const FieldValue& value, const scripting::Scripts& scripts);

// Switches a check box or radio group to `state` (none: off).
std::expected<void, FormError> set_states(quarn_cos::document::Document& document, const Field& field,
                                          const std::optional<std::string>& state);

// (current first shown row, new first shown row) of a list-box widget that
// keeps the selection in view; none without list rows.
std::optional<std::pair<std::uint64_t, std::uint64_t>> widget_scroll(const Widget& widget,
                                                                    std::span<const std::size_t> selected,
                                                                    std::size_t option_count);
std::expected<void, FormError> scroll_widgets(quarn_cos::document::Document& document, const Field& field,
                                              std::span<const std::size_t> selected, std::size_t option_count);

// ---- Redrawing ----

// New normal appearances for every widget of a text or choice field showing
// `values`, through the field's format script when it has one.
std::expected<void, FormError> redraw(quarn_cos::document::Document& document, const Field& field,
                                      const std::vector<std::string>& values, const scripting::Scripts& scripts);

// The widget's /AP with `fresh` merged in: down and rollover appearances go
// unless their states still exist in the new normal appearance.
quarn_cos::object::Dict merged_appearance(const quarn_cos::document::Document& document,
                                          quarn_cos::object::ObjRef widget, const quarn_cos::object::Dict& fresh);

// Sets /NeedAppearances, unless already set or the document declares PDF/A.
std::expected<void, FormError> ask_viewers_to_redraw(quarn_cos::document::Document& document);

// ---- Resetting ----

// Puts the named fields (all when none) back to their defaults, without
// scripts; the number of fields written.
std::expected<std::size_t, FormError> reset(quarn_cos::document::Document& document,
                                            const std::optional<std::vector<std::string>>& names);

// ---- Recalculation ----

// One pass over the calculated fields in run order; the number of values
// written.
std::expected<std::size_t, FormError> recalculate_with(quarn_cos::document::Document& document,
                                                       const scripting::Scripts& scripts);
std::expected<std::size_t, FormError> recalculate(quarn_cos::document::Document& document);

// Full names, in `after` order, of the fields whose calculation differs.
std::vector<std::string> calculations_changed(const std::vector<Field>& before, const std::vector<Field>& after);

// ---- Password values ----

// Password text fields that hold a value, in reader order.
std::vector<Field> password_fields(const quarn_cos::document::Document& document);
bool has_password_values(const quarn_cos::document::Document& document);
// (full name, first value) of each listed password field with a value text.
std::vector<std::pair<std::string, std::string>> password_values(const quarn_cos::document::Document& document);
// Blanks the values of password fields; the number of fields blanked.
std::expected<std::size_t, FormError> clear_password_values(quarn_cos::document::Document& document);
// Sets the values again; fields that are gone or read-only are skipped.
std::expected<void, FormError> restore_password_values(
    quarn_cos::document::Document& document, const std::vector<std::pair<std::string, std::string>>& values);

// The field's object, then its ancestors through /Parent, at most 64.
std::vector<quarn_cos::object::ObjRef> field_chain(const quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef field);

}  // namespace quarn_forms::values
