// The document object. The global object stands for the document: its
// functions and properties are globals, so top-level code may call getField
// plainly or as this.getField. Document-wide services become requests.
#include <js/Array.h>
#include <js/PropertyAndElement.h>

#include <algorithm>
#include <cmath>

#include "globals/common.hpp"
#include "globals/globals.hpp"
#include "quarn_js/host.hpp"

namespace quarn_js::document {
namespace {

using host::Js;

// Global values a script may read and delete but not overwrite.
constexpr unsigned kFixed = JSPROP_READONLY;

bool done(const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}

// The longest full name in the run's list, in bytes.
Js<std::size_t> longest_name(JSContext* cx) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return std::unexpected(cell.error());
  host::HostCell::Read state = (*cell)->read();
  std::size_t longest = 0;
  for (const model::FieldState& f : *state->fields) longest = std::max(longest, f.name.size());
  return longest;
}

bool get_field(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedValue name(cx, args.get(0));
  if (!name.isNullOrUndefined()) {
    JSString* str = JS::ToString(cx, name);
    if (str == nullptr) return false;
    name.setString(str);
    // A name with more UTF-16 units than the longest full name has bytes
    // can match no field: answered without copying it.
    Js<std::size_t> longest = longest_name(cx);
    if (!longest) return false;
    if (JS_GetStringLength(str) > *longest) {
      args.rval().setNull();
      return true;
    }
  }
  Js<std::string> wanted = host::text(name, cx);
  if (!wanted) return false;
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  std::optional<std::string> found;
  {
    host::HostCell::Read state = (*cell)->read();
    const model::Fields& fields = *state->fields;
    auto exact = std::find_if(fields.begin(), fields.end(), [&](const auto& f) { return f.name == *wanted; });
    if (exact != fields.end()) {
      found = exact->name;
    } else {
      const std::string prefix = *wanted + ".";
      auto child = std::find_if(fields.begin(), fields.end(),
                                [&](const auto& f) { return f.name.starts_with(prefix); });
      if (child != fields.end()) found = child->name;
    }
  }
  if (!found) {
    args.rval().setNull();
    return true;
  }
  JSObject* obj = field_object(cx, *found);
  if (obj == nullptr) return false;
  args.rval().setObject(*obj);
  return true;
}

// A number from script as a count from 0: NaN and negatives as 0, cut
// towards 0.
Js<double> index_arg(JSContext* cx, JS::HandleValue value) {
  double number = 0;
  if (!JS::ToNumber(cx, value, &number)) return std::unexpected(host::Thrown{});
  if (std::isnan(number) || number < 0) return 0.0;
  return std::trunc(number);
}

bool get_nth_field_name(JSContext* cx, const JS::CallArgs& args) {
  Js<double> at = index_arg(cx, args.get(0));
  if (!at) return false;
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  std::optional<std::string> name;
  {
    host::HostCell::Read state = (*cell)->read();
    if (*at < static_cast<double>(state->fields->size()))
      name = (*state->fields)[static_cast<std::size_t>(*at)].name;
  }
  if (!name) {
    args.rval().setNull();
    return true;
  }
  JSString* str = engine::new_string(cx, *name);
  if (str == nullptr) return false;
  args.rval().setString(str);
  return true;
}

bool queue(JSContext* cx, model::Request request) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  (*cell)->write()->request(std::move(request));
  return true;
}

// The names of a reset, converted as `host::strings` converts but each only
// as far as the 4096-character clip keeps it. The conversion stops once the
// names could not fit in the rest of the run's text budget: that request is
// dropped whatever the later names hold.
Js<std::vector<std::string>> reset_names(JSContext* cx, JS::HandleValue value, bool& over_budget) {
  over_budget = false;
  std::vector<std::string> out;
  if (value.isNullOrUndefined()) return out;
  bool is_array = false;
  if (!JS::IsArrayObject(cx, value, &is_array)) return std::unexpected(host::Thrown{});
  if (!is_array) {
    Js<std::string> one = host::text_line(value, cx);
    if (!one) return std::unexpected(one.error());
    out.push_back(std::move(*one));
    return out;
  }
  JS::RootedObject array(cx, &value.toObject());
  uint32_t length = 0;
  if (!JS::GetArrayLength(cx, array, &length)) return std::unexpected(host::Thrown{});
  if (length > host::kMaxArrayLength) return std::unexpected(host::error(cx, "array length exceeds 1048576"));
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return std::unexpected(cell.error());
  std::uint64_t left = 0;
  {
    host::HostCell::Read state = (*cell)->read();
    left = host::kMaxTextBytes - state->text_bytes;
  }
  std::uint64_t cost = 0;
  JS::RootedValue element(cx);
  for (uint32_t i = 0; i < length; ++i) {
    if (!JS_GetElement(cx, array, i, &element)) return std::unexpected(host::Thrown{});
    Js<std::string> name = host::text_line(element, cx);
    if (!name) return std::unexpected(name.error());
    cost += name->size() + 24;
    out.push_back(std::move(*name));
    if (cost > left) {
      over_budget = true;
      break;
    }
  }
  return out;
}

bool reset_form(JSContext* cx, const JS::CallArgs& args) {
  bool over_budget = false;
  Js<std::vector<std::string>> names = reset_names(cx, args.get(0), over_budget);
  if (!names) return false;
  // A request over the budget is handed on all the same: admission drops and
  // counts it like any other.
  if (!queue(cx, model::request::ResetForm{std::move(*names)})) return false;
  return done(args);
}

bool print(JSContext* cx, const JS::CallArgs& args) {
  if (!queue(cx, model::request::Print{})) return false;
  return done(args);
}

bool submit_form(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedValue address(cx, args.get(0));
  if (address.isObject()) {
    bool is_array = false;
    if (!JS::IsArrayObject(cx, address, &is_array)) return false;
    if (!is_array) {
      JS::RootedObject options(cx, &address.toObject());
      if (!JS_GetProperty(cx, options, "cURL", &address)) return false;
    }
  }
  Js<std::string> url = host::text_line(address, cx);
  if (!url) return false;
  if (!queue(cx, model::request::SubmitForm{std::move(*url)})) return false;
  return done(args);
}

bool num_fields(JSContext* cx, const JS::CallArgs& args) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  args.rval().setNumber(static_cast<double>((*cell)->read()->fields->size()));
  return true;
}

bool page_num_get(JSContext* cx, const JS::CallArgs& args) {
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  args.rval().setNumber(static_cast<double>((*cell)->read()->doc.page));
  return true;
}

// The page is limited to the document's last one, and the request is queued
// even when the page does not change: the application may have scrolled.
bool page_num_set(JSContext* cx, const JS::CallArgs& args) {
  Js<double> at = index_arg(cx, args.get(0));
  if (!at) return false;
  Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  {
    host::HostCell::Write state = (*cell)->write();
    const std::uint64_t count = state->doc.page_count;
    const std::uint64_t last = count == 0 ? 0 : count - 1;
    const std::uint64_t page = *at >= static_cast<double>(last) ? last : static_cast<std::uint64_t>(*at);
    state->doc.page = page;
    state->request(model::request::GoToPage{page});
  }
  return done(args);
}

struct Function {
  const char* name;
  JSNative call;
  unsigned nargs;
};

const Function kFunctions[] = {
    {"getField", engine::native<get_field>, 1},
    {"getNthFieldName", engine::native<get_nth_field_name>, 1},
    {"resetForm", engine::native<reset_form>, 1},
    {"print", engine::native<print>, 1},
    {"submitForm", engine::native<submit_form>, 1},
    {"mailDoc", engine::native<globals::noop>, 1},
    {"calculateNow", engine::native<globals::noop>, 0},
    {"syncAnnotScan", engine::native<globals::noop>, 0},
    {"dirty", engine::native<globals::noop>, 0},
};

bool define_text(JSContext* cx, JS::HandleObject obj, const char* name, std::string_view text,
                 unsigned attrs) {
  JS::RootedString str(cx, engine::new_string(cx, text));
  return str && JS_DefineProperty(cx, obj, name, str, attrs);
}

// One string property per information entry, keyed by the entry's own name
// (which may hold any character, so it goes in as a string key).
JSObject* info_object(JSContext* cx, const model::DocInfo& doc) {
  JS::RootedObject info(cx, JS_NewPlainObject(cx));
  if (!info) return nullptr;
  JS::RootedString key(cx);
  JS::RootedId id(cx);
  JS::RootedValue value(cx);
  for (const auto& [name, text] : doc.info) {
    key = engine::new_string(cx, name);
    if (!key || !JS_StringToId(cx, key, &id)) return nullptr;
    JSString* str = engine::new_string(cx, text);
    if (str == nullptr) return nullptr;
    value.setString(str);
    if (!JS_DefinePropertyById(cx, info, id, value, JSPROP_ENUMERATE)) return nullptr;
  }
  return info;
}

}  // namespace
}  // namespace quarn_js::document

namespace quarn_js::globals {

bool install_document(JSContext* cx, JS::Handle<JSObject*> global) {
  for (const document::Function& f : document::kFunctions) {
    if (!JS_DefineFunction(cx, global, f.name, f.call, f.nargs, 0)) return false;
  }
  if (!JS_DefineProperty(cx, global, "numFields", engine::native<document::num_fields>, nullptr, 0) ||
      !JS_DefineProperty(cx, global, "pageNum", engine::native<document::page_num_get>,
                         engine::native<document::page_num_set>, 0)) {
    return false;
  }
  host::Js<host::HostCell*> cell = host::host(cx);
  if (!cell) return false;
  model::DocInfo doc;
  {
    host::HostCell::Read state = (*cell)->read();
    doc = state->doc;
  }
  if (!JS_DefineProperty(cx, global, "numPages", static_cast<double>(doc.page_count), document::kFixed) ||
      !document::define_text(cx, global, "documentFileName", doc.file_name, document::kFixed)) {
    return false;
  }
  JS::RootedObject info(cx, document::info_object(cx, doc));
  if (!info || !JS_DefineProperty(cx, global, "info", info, document::kFixed)) return false;
  if (!JS_DefineProperty(cx, global, "xfa_version", 3.5, document::kFixed)) return false;
  if (doc.xfa && !JS_DefineProperty(cx, global, "xfa_installed", JS::TrueHandleValue, document::kFixed)) {
    return false;
  }
  return true;
}

}  // namespace quarn_js::globals
