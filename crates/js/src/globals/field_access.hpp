#pragma once
// How a field object's accessors and methods reach their field. A field
// object keeps only the full name (in each function's reserved slot); every
// call looks the field up in the run's list and reads or changes its current
// state there, so all objects of one field always agree.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "quarn_js/host.hpp"

namespace quarn_js::document::field {

using host::Js;

inline constexpr std::uint8_t kText = 0;
inline constexpr std::uint8_t kCheckbox = 1;
inline constexpr std::uint8_t kRadio = 2;
inline constexpr std::uint8_t kCombobox = 3;
inline constexpr std::uint8_t kListbox = 4;

inline constexpr std::string_view kTextBudgetPassed = "the script passed its 32 MiB limit on text";

// The full name the called accessor or method was made for.
JS::Value name_of(const JS::CallArgs& args);

// The index of the field the call is about; "no field named {name}".
Js<std::size_t> find(JSContext* cx, const JS::CallArgs& args);

// Runs `look` on the field's current state under shared access and returns
// what it extracts; `look` must not call into the engine.
template <typename F>
auto with_field(JSContext* cx, const JS::CallArgs& args, F look)
    -> Js<decltype(look(std::declval<const model::FieldState&>()))> {
  Js<std::size_t> index = find(cx, args);
  if (!index) return std::unexpected(index.error());
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return std::unexpected(cell.error());
  host::HostCell::Read state = (*cell)->read();
  return look((*state->fields)[*index]);
}

// Changes the field at `index` under exclusive access: charges `bytes` of
// newly written text to the run's text budget (TypeError past it, nothing
// changed), makes the list the run's own and marks the field as changed.
Js<void> change(JSContext* cx, std::size_t index, std::uint64_t bytes,
                const std::function<void(model::FieldState&)>& edit);

// Texts written into a field, converted as `host::strings` converts (an
// array's elements, nothing for null and undefined, else one text). The
// conversion stops with the budget TypeError as soon as the texts could not
// fit in what is left of the run's text budget, so a huge string is refused
// before it is copied. `bytes` receives the UTF-8 size of all the texts.
Js<std::vector<std::string>> written_texts(JSContext* cx, JS::HandleValue value, std::uint64_t& bytes);

// The first argument (or undefined) as an index the way the widget methods
// read it: ToNumber, NaN and negatives as 0, cut towards 0.
Js<double> widget_index(JSContext* cx, const JS::CallArgs& args);

// Natives of field_value.cpp.
bool get_value(JSContext* cx, const JS::CallArgs& args);
bool set_value(JSContext* cx, const JS::CallArgs& args);
bool get_value_as_string(JSContext* cx, const JS::CallArgs& args);
bool get_current_value_indices(JSContext* cx, const JS::CallArgs& args);
bool get_text_color(JSContext* cx, const JS::CallArgs& args);
bool set_text_color(JSContext* cx, const JS::CallArgs& args);
bool get_fill_color(JSContext* cx, const JS::CallArgs& args);
bool set_fill_color(JSContext* cx, const JS::CallArgs& args);

}  // namespace quarn_js::document::field
