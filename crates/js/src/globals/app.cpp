// The "app" object: alerts become messages, everything else a request; a
// sandboxed run never asks the user anything and schedules nothing.
#include "globals/app.hpp"

#include <js/Array.h>

#include <cmath>
#include <utility>

#include "globals/globals.hpp"
#include "globals/common.hpp"

namespace quarn_js::globals {
namespace {

using host::Js;
using host::Thrown;

// Hands a request to the run's host state. False means the host cell could not be had, and the
// calling native must then return false as well. Whether the request was kept is not reported
// back.
bool admit(JSContext* cx, model::Request request) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  (*cell)->write()->request(std::move(request));
  return true;
}

}  // namespace

// An icon or type number: 0 to 3, anything else (a fraction, a negative or
// too large number, a text that is no number) reads as 0. A conversion that
// throws reads as 0 too, but a run the engine is ending stays ended.
host::Js<std::uint8_t> small_code(JSContext* cx, JS::HandleValue value) {
  if (value.isNullOrUndefined()) return std::uint8_t{0};
  double number = 0;
  if (!JS::ToNumber(cx, value, &number)) {
    // The engine signals a run being ended by failing with no exception pending. Reading that as 0
    // would let the script carry on, so it is passed up; an ordinary throw, say from a valueOf, is
    // cleared below.
    if (!JS_IsExceptionPending(cx)) return std::unexpected(host::Thrown{});
    JS_ClearPendingException(cx);
    return std::uint8_t{0};
  }
  // Everything that passes is a whole number from 0 to 3, so the cast below is well defined. The
  // text "2" reads as 2, while 2.5 fails the trunc test and becomes 0.
  if (!std::isfinite(number) || number != std::trunc(number) || number < 0 || number > 3) {
    return std::uint8_t{0};
  }
  return static_cast<std::uint8_t>(number);
}

Js<bool> named_params(JSContext* cx, JS::HandleValue value, const char* member) {
  if (!value.isObject()) return false;
  JS::RootedObject obj(cx, &value.toObject());
  if (JS::IsCallable(obj)) return false;
  bool is_array = false;
  if (!JS::IsArrayObject(cx, value, &is_array)) return std::unexpected(Thrown{});
  if (is_array) return false;
  bool found = false;
  // Presence alone counts, so {cMsg: undefined} is still a parameter object. On a proxy this
  // lookup can run script and throw, which is why the result is a Js<bool>.
  if (!JS_HasProperty(cx, obj, member, &found)) return std::unexpected(Thrown{});
  return found;
}

Js<model::Message> alert_message(JSContext* cx, const JS::CallArgs& args) {
  // Rooted because the property reads and conversions below can run script and trigger a garbage
  // collection.
  JS::RootedValue msg(cx), icon(cx), type(cx), title(cx);
  Js<bool> params = named_params(cx, args.get(0), "cMsg");
  if (!params) return std::unexpected(params.error());
  if (*params) {
    // Indexing args directly is fine here: named_params answers true only for an object, so the
    // first argument exists.
    JS::RootedObject obj(cx, &args[0].toObject());
    // Reads stop at the first getter that throws, and that error reaches the script, unlike one
    // from converting a number. A missing property reads as undefined.
    if (!JS_GetProperty(cx, obj, "cMsg", &msg) || !JS_GetProperty(cx, obj, "nIcon", &icon) ||
        !JS_GetProperty(cx, obj, "nType", &type) || !JS_GetProperty(cx, obj, "cTitle", &title)) {
      return std::unexpected(Thrown{});
    }
  } else {
    msg.set(args.get(0));
    icon.set(args.get(1));
    type.set(args.get(2));
    title.set(args.get(3));
  }
  model::Message message;
  Js<std::string> text = host::text_line(msg, cx);
  if (!text) return std::unexpected(text.error());
  message.text = std::move(*text);
  Js<std::string> heading = host::text_line(title, cx);
  if (!heading) return std::unexpected(heading.error());
  // An empty heading leaves the title at the default of model::Message.
  if (!heading->empty()) message.title = std::move(*heading);
  Js<std::uint8_t> icon_code = small_code(cx, icon);
  // The only failure small_code reports is a run being ended, so a bad icon never stops the alert.
  if (!icon_code) return std::unexpected(icon_code.error());
  message.icon = *icon_code;
  Js<std::uint8_t> type_code = small_code(cx, type);
  if (!type_code) return std::unexpected(type_code.error());
  message.type = *type_code;
  return message;
}

std::optional<model::Request> menu_item(std::string_view name) {
  using model::request::Panel;
  static constexpr std::pair<std::string_view, Panel> kPanels[] = {
      {"ShowHideBookmarks", Panel::Bookmarks},
      {"ShowHideThumbnails", Panel::Thumbnails},
      {"ShowHideFileAttachment", Panel::Attachments},
      {"ShowHideSignatures", Panel::Signatures},
      {"ShowHideOptCont", Panel::Layers},
  };
  // Names must match exactly, case included: "print" asks for nothing.
  if (name == "Save" || name == "SaveAs") return model::request::SaveAs{};
  if (name == "Print") return model::request::Print{};
  for (const auto& [item, panel] : kPanels) {
    if (name == item) return model::request::ShowPanel{panel};
  }
  return std::nullopt;
}

bool alert(JSContext* cx, const JS::CallArgs& args) {
  // The message is finished before the host cell is taken, because reading the arguments may run
  // script that calls back into these natives.
  Js<model::Message> message = alert_message(cx, args);
  if (!message) return false;
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  (*cell)->write()->message(std::move(*message));
  // 1 whether or not the message was kept: a dropped alert only counts.
  args.rval().setInt32(1);
  return true;
}

bool beep(JSContext* cx, const JS::CallArgs& args) {
  if (!admit(cx, model::request::Beep{})) return false;
  args.rval().setUndefined();
  return true;
}

bool response(JSContext*, const JS::CallArgs& args) {
  // Null is what a cancelled prompt answers, so a script that handles cancelling takes that path.
  args.rval().setNull();
  return true;
}

bool launch_url(JSContext* cx, const JS::CallArgs& args) {
  // Starts as the plain first argument and is replaced by cURL when a parameter object was passed.
  // A second argument is never read.
  JS::RootedValue url(cx, args.get(0));
  Js<bool> params = named_params(cx, url, "cURL");
  if (!params) return false;
  if (*params) {
    JS::RootedObject obj(cx, &args[0].toObject());
    if (!JS_GetProperty(cx, obj, "cURL", &url)) return false;
  }
  Js<std::string> address = host::text_line(url, cx);
  if (!address) return false;
  if (!admit(cx, model::request::LaunchUrl{std::move(*address)})) return false;
  args.rval().setUndefined();
  return true;
}

bool exec_menu_item(JSContext* cx, const JS::CallArgs& args) {
  // The clipped line answers the same as the whole text (every known name
  // is far shorter than the clip) without converting a huge string.
  Js<std::string> name = host::text_line(args.get(0), cx);
  if (!name) return false;
  // An unknown name is ignored without an error, and the script gets undefined either way.
  if (std::optional<model::Request> request = menu_item(*name)) {
    if (!admit(cx, std::move(*request))) return false;
  }
  args.rval().setUndefined();
  return true;
}

bool timer(JSContext* cx, const JS::CallArgs& args) {
  // The handle is a fresh empty object, so handles from two calls compare unequal. The code or
  // delay passed in is never read, and the clearing members have nothing to undo.
  JSObject* handle = JS_NewPlainObject(cx);
  if (handle == nullptr) return false;
  args.rval().setObject(*handle);
  return true;
}

// Builds the whole object first and puts it on the global last, so a failure on the way leaves no
// half-filled app behind.
bool install_app(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject app(cx, JS_NewPlainObject(cx));
  if (!app) return false;
  struct Member {
    const char* name;
    JSNative call;
    // Becomes the function's length property. It enforces no minimum, since the natives read
    // missing arguments as undefined.
    unsigned length;
  };
  static constexpr Member kMembers[] = {
      {"alert", engine::native<alert>, 1},
      {"beep", engine::native<beep>, 0},
      {"response", engine::native<response>, 1},
      {"launchURL", engine::native<launch_url>, 2},
      {"execMenuItem", engine::native<exec_menu_item>, 1},
      {"setTimeOut", engine::native<timer>, 2},
      {"setInterval", engine::native<timer>, 2},
      {"clearTimeOut", engine::native<globals::noop>, 1},
      {"clearInterval", engine::native<globals::noop>, 1},
  };
  for (const Member& member : kMembers) {
    // With no attributes set, a script may replace or delete these functions, unlike the viewer
    // values below.
    if (!JS_DefineFunction(cx, app, member.name, member.call, member.length, 0)) return false;
  }

  // What scripts test to decide which viewer they run in: fixed, and no
  // script can change them.
  constexpr unsigned kFixed = JSPROP_READONLY | JSPROP_PERMANENT;
  auto text = [&](const char* name, std::string_view value) {
    // Rooted because defining the property can allocate and so start a collection.
    JS::RootedString str(cx, engine::new_string(cx, value));
    return str && JS_DefineProperty(cx, app, name, str, kFixed);
  };
  if (!text("viewerType", "Exchange-Pro") || !text("viewerVariation", "Full") ||
      !JS_DefineProperty(cx, app, "viewerVersion", 24, kFixed) ||
      !JS_DefineProperty(cx, app, "formsVersion", 24, kFixed) || !text("platform", "WIN") ||
      !text("language", "ENU")) {
    return false;
  }
  // Read-only and hidden from enumeration, but a script may delete it.
  return JS_DefineProperty(cx, global, "app", app, JSPROP_READONLY);
}

}  // namespace quarn_js::globals
