#pragma once
// The application, console and colour objects of a form-script run. None of
// them touches the document or the user interface: alerts become messages,
// console output becomes console lines and everything else a request that
// the application decides on after the run.

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/engine.hpp"
#include "quarn_js/host.hpp"
#include "quarn_js/model.hpp"

namespace quarn_js::globals {

// Whether `value` is a parameter object for `member`: an object that is
// neither an Array nor callable and has that property, own or inherited.
host::Js<bool> named_params(JSContext* cx, JS::HandleValue value, const char* member);

// An icon or button-type number: 0 to 3; anything else (a fraction, a
// negative or too large number, a text that is no number, null, undefined)
// reads as 0. A conversion that throws reads as 0 too, but a run the engine
// is ending stays ended.
host::Js<std::uint8_t> small_code(JSContext* cx, JS::HandleValue value);

// The message an alert call describes (cMsg, nIcon, nType, cTitle, taken
// from a parameter object or positionally). Bad icon and type numbers read
// as 0; errors converting the texts pass on. Shared with the XFA alert.
host::Js<model::Message> alert_message(JSContext* cx, const JS::CallArgs& args);

// The request a menu item name asks for; nothing for a name we don't know.
std::optional<model::Request> menu_item(std::string_view name);

// app.*
bool alert(JSContext* cx, const JS::CallArgs& args);
bool beep(JSContext* cx, const JS::CallArgs& args);
bool response(JSContext* cx, const JS::CallArgs& args);
bool launch_url(JSContext* cx, const JS::CallArgs& args);
bool exec_menu_item(JSContext* cx, const JS::CallArgs& args);
bool timer(JSContext* cx, const JS::CallArgs& args);

// console.*
bool println(JSContext* cx, const JS::CallArgs& args);
bool console_clear(JSContext* cx, const JS::CallArgs& args);

// A fresh colour object: twelve named colours, each a fresh array.
JSObject* color_object(JSContext* cx);

}  // namespace quarn_js::globals
