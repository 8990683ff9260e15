/*
 * Leads a script's call to the field's entry in the run's list: the callee's reserved slot gives
 * the name, and the name gives the index. A text write takes two stages. First written_texts
 * converts the script's value with no access to the state held, since a conversion can run script
 * code; then change charges the bytes and runs the edit under exclusive access. Both stages test
 * the text budget, because a script run by the first may have spent some of it.
 */
#include "globals/field_access.hpp"

#include <js/Array.h>
#include <jsfriendapi.h>

#include <cmath>

namespace quarn_js::document::field {

JS::Value name_of(const JS::CallArgs& args) {
  return js::GetFunctionNativeReserved(&args.callee(), 0);
}

Js<std::size_t> find(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedValue name(cx, name_of(args));
  return host::field_index(cx, name);
}

Js<void> change(JSContext* cx, std::size_t index, std::uint64_t bytes,
                const std::function<void(model::FieldState&)>& edit) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return std::unexpected(cell.error());
  // A failure is kept as text and raised after the block, so the exception is built once the
  // exclusive access has ended.
  std::string failure;
  {
    host::HostCell::Write state = (*cell)->write();
    // Subtracting from the limit avoids a sum that could overflow. With 10 bytes left, 10 pass and
    // 11 are refused.
    if (bytes > host::kMaxTextBytes - state->text_bytes) {
      failure = kTextBudgetPassed;
    } else {
      std::expected<model::FieldState*, std::string> field = state->change(index);
      if (field) {
        // Charged once the field is at hand, so a failed change costs nothing.
        state->text_bytes += bytes;
        edit(**field);
        return {};
      }
      failure = field.error();
    }
  }
  return std::unexpected(host::error(cx, failure));
}

namespace {

// What is left of the run's text budget.
Js<std::uint64_t> budget_left(JSContext* cx) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return std::unexpected(cell.error());
  host::HostCell::Read state = (*cell)->read();
  return host::kMaxTextBytes - state->text_bytes;
}

// One value as text within `left` bytes. A UTF-8 text never has fewer bytes
// than its UTF-16 code units, so a string longer than the rest of the budget
// is refused on its length alone.
Js<std::string> budgeted_text(JSContext* cx, JS::HandleValue value, std::uint64_t left) {
  if (value.isNullOrUndefined()) return std::string();
  JS::RootedString str(cx, JS::ToString(cx, value));
  if (!str) return std::unexpected(host::Thrown{});
  if (JS_GetStringLength(str) > left) return std::unexpected(host::error(cx, kTextBudgetPassed));
  std::optional<std::u16string> units = engine::units(cx, str);
  if (!units) return std::unexpected(host::Thrown{});
  std::string out = engine::utf8(*units, true);
  // The length test counted UTF-16 units, and one unit can take up to three bytes: "é" is one unit
  // but two bytes, so with 1 byte left it is refused here.
  if (out.size() > left) return std::unexpected(host::error(cx, kTextBudgetPassed));
  return out;
}

}  // namespace

Js<std::vector<std::string>> written_texts(JSContext* cx, JS::HandleValue value, std::uint64_t& bytes) {
  bytes = 0;
  std::vector<std::string> out;
  if (value.isNullOrUndefined()) return out;
  Js<std::uint64_t> left = budget_left(cx);
  if (!left) return std::unexpected(left.error());
  bool is_array = false;
  if (!JS::IsArrayObject(cx, value, &is_array)) return std::unexpected(host::Thrown{});
  if (!is_array) {
    Js<std::string> one = budgeted_text(cx, value, *left);
    if (!one) return std::unexpected(one.error());
    bytes = one->size();
    out.push_back(std::move(*one));
    return out;
  }
  JS::RootedObject array(cx, &value.toObject());
  uint32_t length = 0;
  if (!JS::GetArrayLength(cx, array, &length)) return std::unexpected(host::Thrown{});
  // Empty elements cost no budget, so the length needs a limit of its own to bound the loop.
  if (length > host::kMaxArrayLength) return std::unexpected(host::error(cx, "array length exceeds 1048576"));
  JS::RootedValue element(cx);
  for (uint32_t i = 0; i < length; ++i) {
    if (!JS_GetElement(cx, array, i, &element)) return std::unexpected(host::Thrown{});
    // Earlier items were each held to the remainder, so this cannot wrap. A null element becomes
    // an empty text, while null as the whole value gives no texts.
    Js<std::string> item = budgeted_text(cx, element, *left - bytes);
    if (!item) return std::unexpected(item.error());
    bytes += item->size();
    out.push_back(std::move(*item));
  }
  return out;
}

Js<double> widget_index(JSContext* cx, const JS::CallArgs& args) {
  double number = 0;
  if (!JS::ToNumber(cx, args.get(0), &number)) return std::unexpected(host::Thrown{});
  // Infinity passes through unchanged, so callers compare the result with the item count before
  // casting it.
  if (std::isnan(number) || number < 0) return 0.0;
  return std::trunc(number);
}

}  // namespace quarn_js::document::field
