// The "util" object: the script side of the formatting cores. Each binding
// converts its arguments in the order and number the core asks for, so a
// script's own conversions (toString, valueOf, replaced Date methods) run
// exactly as often as the function reads them.
#include "globals/util.hpp"

#include <js/Date.h>

#include <array>
#include <cmath>
#include <utility>

#include "globals/globals.hpp"
#include "quarn_js/host.hpp"

namespace quarn_js::format {
namespace {

using host::Js;
using host::Thrown;

bool fail(JSContext* cx, const UtilError& error) {
  // A conversion that threw has its exception pending already.
  if (error.kind() == UtilErrorKind::TypeError) host::error(cx, error.message());
  return false;
}

bool return_text(JSContext* cx, const JS::CallArgs& args, std::string_view text) {
  JSString* str = engine::new_string(cx, text);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

// Calls `method` of `obj` without arguments and gives the result's number.
// Returns none with an exception pending on failure; `missing` says the
// method was absent or not callable.
Js<double> call_number(JSContext* cx, JS::HandleObject obj, const char* method, bool& missing) {
  JS::RootedValue fn(cx);
  if (!JS_GetProperty(cx, obj, method, &fn)) return std::unexpected(Thrown{});
  if (!fn.isObject() || !JS::IsCallable(&fn.toObject())) {
    missing = true;
    return std::unexpected(Thrown{});
  }
  JS::RootedValue result(cx);
  JS::RootedValue self(cx, JS::ObjectValue(*obj));
  if (!JS::Call(cx, self, fn, JS::HandleValueArray::empty(), &result)) return std::unexpected(Thrown{});
  double number = 0;
  if (!JS::ToNumber(cx, result, &number)) return std::unexpected(Thrown{});
  return number;
}

class ScriptArguments final : public PrintfArguments {
 public:
  ScriptArguments(JSContext* cx, const JS::CallArgs& args) : cx_(cx), args_(args) {}

  std::optional<double> number(std::size_t index) override {
    JS::RootedValue value(cx_, argument(index));
    double out = 0;
    if (!JS::ToNumber(cx_, value, &out)) return std::nullopt;
    return out;
  }

  // A text's UTF-8 takes at least a byte per UTF-16 unit, so a text longer
  // than the output limit fails that limit whatever follows its first
  // units, and a precision never keeps more than 4096 characters: only that
  // much of a long string is converted.
  std::optional<std::string> text(std::size_t index) override {
    JS::RootedValue value(cx_, argument(index));
    if (value.isNullOrUndefined()) return std::string();
    JS::RootedString str(cx_, JS::ToString(cx_, value));
    if (!str) return std::nullopt;
    std::optional<std::u16string> units = engine::units(cx_, str, kPrintfMaxOutput + 1);
    if (!units) return std::nullopt;
    return engine::utf8(*units, true);
  }

 private:
  JS::Value argument(std::size_t index) const {
    return index + 1 < args_.length() ? args_[index + 1] : JS::UndefinedValue();
  }

  JSContext* cx_;
  const JS::CallArgs& args_;
};

// Calls a Date method on the result object with numeric arguments.
bool call_date(JSContext* cx, JS::HandleObject date, const char* method,
               std::initializer_list<double> numbers) {
  JS::RootedValueVector values(cx);
  for (double n : numbers) {
    if (!values.append(JS::NumberValue(n))) return false;
  }
  JS::RootedValue ignored(cx);
  return JS_CallFunctionName(cx, date, method, values, &ignored);
}

}  // namespace

bool printd(JSContext* cx, const JS::CallArgs& args) {
  std::string format_text;
  if (args.get(0).isNumber()) {
    format_text = printd_format(args[0].toNumber());
  } else {
    Js<std::string> text = host::text(args.get(0), cx);
    if (!text) return false;
    format_text = std::move(*text);
  }

  if (!args.get(1).isObject()) return (host::error(cx, kPrintdNeedsDate), false);
  JS::RootedObject date(cx, &args[1].toObject());
  static constexpr const char* kMethods[] = {"getFullYear", "getMonth",   "getDate",   "getDay",
                                             "getHours",    "getMinutes", "getSeconds"};
  std::array<double, 7> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    bool missing = false;
    Js<double> value = call_number(cx, date, kMethods[i], missing);
    if (!value) {
      if (missing) host::error(cx, kPrintdNeedsDate);
      return false;
    }
    // Each method is checked as it answers: a NaN ends the call before the
    // next method runs.
    if (std::isnan(*value)) return (host::error(cx, kInvalidDate), false);
    values[i] = *value;
  }
  std::expected<PrintdDate, UtilError> fields = printd_date(values);
  if (!fields) return fail(cx, fields.error());
  return return_text(cx, args, printd(format_text, *fields));
}

bool printf(JSContext* cx, const JS::CallArgs& args) {
  Js<std::string> format_text = host::text(args.get(0), cx);
  if (!format_text) return false;
  ScriptArguments arguments(cx, args);
  std::expected<std::string, UtilError> out = printf(*format_text, arguments);
  if (!out) return fail(cx, out.error());
  return return_text(cx, args, *out);
}

bool printx(JSContext* cx, const JS::CallArgs& args) {
  Js<std::string> mask = host::text(args.get(0), cx);
  if (!mask) return false;
  Js<std::string> value = host::text(args.get(1), cx);
  if (!value) return false;
  return return_text(cx, args, printx(*mask, *value));
}

bool scand(JSContext* cx, const JS::CallArgs& args) {
  if (!args.get(1).isString()) {
    args.rval().setNull();
    return true;
  }
  Js<std::string> text = host::text(args[1], cx);
  if (!text) return false;
  Js<std::string> format_text = host::text(args.get(0), cx);
  if (!format_text) return false;

  // The reference date: now, and the result once the text has been read.
  JS::RootedObject date(cx, JS::NewDateObject(cx, JS::TimeClip(static_cast<double>(JS_Now() / 1000))));
  if (!date) return false;
  JS::RootedValue year(cx);
  if (!JS_CallFunctionName(cx, date, "getFullYear", JS::HandleValueArray::empty(), &year)) return false;
  double current_year = 0;
  if (!JS::ToNumber(cx, year, &current_year)) return false;
  if (!std::isfinite(current_year)) current_year = 2000;

  std::optional<Scanned> scanned = scand(*format_text, *text, current_year);
  if (!scanned) {
    args.rval().setNull();
    return true;
  }
  if (std::holds_alternative<TodayAtNoon>(*scanned)) {
    if (!call_date(cx, date, "setHours", {12, 0, 0, 0})) return false;
  } else {
    const ScannedDate& got = std::get<ScannedDate>(*scanned);
    if (!call_date(cx, date, "setFullYear",
                   {static_cast<double>(got.year), static_cast<double>(got.month) - 1,
                    static_cast<double>(got.day)}) ||
        !call_date(cx, date, "setHours",
                   {static_cast<double>(got.hour), static_cast<double>(got.minute),
                    static_cast<double>(got.second), 0})) {
      return false;
    }
  }
  args.rval().setObject(*date);
  return true;
}

}  // namespace quarn_js::format

namespace quarn_js::globals {

bool install_util(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject util(cx, JS_NewPlainObject(cx));
  if (!util) return false;
  if (!JS_DefineFunction(cx, util, "printf", engine::native<format::printf>, 1, 0) ||
      !JS_DefineFunction(cx, util, "printd", engine::native<format::printd>, 2, 0) ||
      !JS_DefineFunction(cx, util, "printx", engine::native<format::printx>, 2, 0) ||
      !JS_DefineFunction(cx, util, "scand", engine::native<format::scand>, 2, 0)) {
    return false;
  }
  return JS_DefineProperty(cx, global, "util", util, JSPROP_READONLY);
}

}  // namespace quarn_js::globals
