// The "color" object: named colours in the array form that a field's
// textColor and fillColor take and give. No conversion between spaces.
#include <js/Array.h>

#include <initializer_list>

#include "globals/app.hpp"
#include "globals/globals.hpp"

namespace quarn_js::globals {
namespace {

struct Named {
  const char* name;
  const char* space;
  std::initializer_list<double> components;
};

const Named kColours[] = {
    {"transparent", "T", {}},
    {"black", "G", {0}},
    {"white", "G", {1}},
    {"red", "RGB", {1, 0, 0}},
    {"green", "RGB", {0, 1, 0}},
    {"blue", "RGB", {0, 0, 1}},
    {"cyan", "CMYK", {1, 0, 0, 0}},
    {"magenta", "CMYK", {0, 1, 0, 0}},
    {"yellow", "CMYK", {0, 0, 1, 0}},
    {"dkGray", "G", {0.25}},
    {"gray", "G", {0.5}},
    {"ltGray", "G", {0.75}},
};

}  // namespace

JSObject* color_object(JSContext* cx) {
  JS::RootedObject color(cx, JS_NewPlainObject(cx));
  if (!color) return nullptr;
  for (const Named& colour : kColours) {
    JS::RootedValueVector items(cx);
    JS::RootedString space(cx, engine::new_string(cx, colour.space));
    if (!space || !items.append(JS::StringValue(space))) return nullptr;
    for (double component : colour.components) {
      if (!items.append(JS::NumberValue(component))) return nullptr;
    }
    JS::RootedObject array(cx, JS::NewArrayObject(cx, items));
    // A script may repaint a named colour for the rest of its run.
    if (!array || !JS_DefineProperty(cx, color, colour.name, array, JSPROP_ENUMERATE)) return nullptr;
  }
  return color;
}

bool install_color(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject color(cx, color_object(cx));
  return color && JS_DefineProperty(cx, global, "color", color, JSPROP_READONLY);
}

}  // namespace quarn_js::globals
