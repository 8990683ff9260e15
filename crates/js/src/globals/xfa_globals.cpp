// The globals an XFA script sees: `xfa` with its host, layout, event and form
// objects, `app`, `console`, `util`, and the form objects around the script
// by their short names. None of them acts on the document, the user or the
// network: each answers from the run's facts or records an effect in the
// run's host, and the engine decides afterwards what the effects do.
#include "globals/xfa_globals.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/engine.hpp"
#include "globals/app.hpp"
#include "globals/common.hpp"
#include "globals/globals.hpp"
#include "quarn_js/xfa/globals.hpp"
#include "quarn_js/xfa/nodes.hpp"
#include "globals/xfa_objects.hpp"

namespace quarn_js::xfa::host {

// The check comes before the flag is set, so a refused second holder changes nothing: its
// constructor throws, its destructor never runs, and the first holder keeps the cell until it is
// destroyed.
XHostCell::Access::Access(XHostCell& cell) : cell_(&cell) {
  if (cell_->held_) throw std::logic_error("the XFA script host is in use");
  cell_->held_ = true;
}

// A moved-from Access has a null cell_ and releases nothing. Without that test, the temporary that
// host() moves into its result would clear held_ while the caller still relies on the hold.
XHostCell::Access::~Access() {
  if (cell_ != nullptr) cell_->held_ = false;
}

// The hold lasts as long as the returned value lives. Callers therefore finish every conversion
// that could run script code first, and keep the result in a narrow scope. A context without a
// cell gives a script error, while a cell already held makes access() throw instead.
quarn_js::host::Js<XHostCell::Access> host(JSContext* cx) {
  if (XHostCell* cell = engine::attached<XHostCell>(cx)) return cell->access();
  return std::unexpected(quarn_js::host::error(cx, "the XFA script host is not set up"));
}

}  // namespace quarn_js::xfa::host

namespace quarn_js::xfa::globals {
namespace {

using quarn_js::host::Js;
using quarn_js::host::Thrown;
namespace fx = model::effect;

// Takes the host only for the push and releases it on return, so it must not be called while the
// caller holds the host; set_focus pushes directly for that reason. True means the effect was
// handed to push, not that the host kept it.
bool record(JSContext* cx, model::XfaEffect effect) {
  auto held = host::host(cx);
  if (!held) return false;
  (*held)->push(std::move(effect));
  return true;
}

// Meant to follow record() in an && chain: when recording fails, the chain stops with false and
// the return value is left alone.
bool done(const JS::CallArgs& args) {
  args.rval().setUndefined();
  return true;
}

// Reads text, title, icon and buttons in that order and records only after all four have
// converted. An argument whose conversion throws therefore leaves no half-filled message behind,
// and conversions that run script code find the host free.
bool message_box(JSContext* cx, const JS::CallArgs& args) {
  model::effect::Message message;
  Js<std::string> text = quarn_js::host::text_line(args.get(0), cx);
  if (!text) return false;
  message.text = std::move(*text);
  Js<std::string> title = quarn_js::host::text_line(args.get(1), cx);
  if (!title) return false;
  // An empty title is not stored, so message.title keeps the value a fresh Message has.
  if (!title->empty()) message.title = std::move(*title);
  Js<std::uint8_t> icon = quarn_js::globals::small_code(cx, args.get(2));
  if (!icon) return false;
  Js<std::uint8_t> buttons = quarn_js::globals::small_code(cx, args.get(3));
  if (!buttons) return false;
  message.icon = *icon;
  message.type = *buttons;
  if (!record(cx, std::move(message))) return false;
  // The first button, whether or not a cap kept the message: no dialog is
  // shown while the script runs.
  args.rval().setInt32(1);
  return true;
}

// The argument reading is left to alert_message, which runs to its end before record() takes the
// host. The answer is 1, as for message_box, since no button is ever really pressed.
bool app_alert(JSContext* cx, const JS::CallArgs& args) {
  Js<model::effect::Message> message = quarn_js::globals::alert_message(cx, args);
  if (!message) return false;
  if (!record(cx, std::move(*message))) return false;
  args.rval().setInt32(1);
  return true;
}

// The argument is converted to text before record() takes the host, and model::reset_names turns
// that text into the names the effect carries.
bool reset_data(JSContext* cx, const JS::CallArgs& args) {
  Js<std::string> text = quarn_js::host::text(args.get(0), cx);
  if (!text) return false;
  return record(cx, fx::ResetData{model::reset_names(*text)}) && done(args);
}

bool print(JSContext* cx, const JS::CallArgs& args) { return record(cx, fx::Print{}) && done(args); }

bool beep(JSContext* cx, const JS::CallArgs& args) { return record(cx, fx::Beep{}) && done(args); }

// Serves both xfa.host.gotoURL and app.launchURL. Only the first argument is read; a second one is
// accepted and ignored. The text is recorded as given, with no check of its form here.
bool goto_url(JSContext* cx, const JS::CallArgs& args) {
  Js<std::string> url = quarn_js::host::text(args.get(0), cx);
  if (!url) return false;
  return record(cx, fx::GotoUrl{std::move(*url)}) && done(args);
}

// Accepts a node object or a text path. The first part settles which of the two it is and does all
// conversions without the host; the second part takes the host once and turns the result into the
// som text of a node.
bool set_focus(JSContext* cx, const JS::CallArgs& args) {
  JS::RootedValue arg(cx, args.get(0));
  std::optional<std::size_t> node;
  if (arg.isObject()) {
    // A node object answers its index; any other object reads as text.
    JS::RootedObject obj(cx, &arg.toObject());
    JS::RootedValue raw(cx);
    // The property read can run a getter of the script's own, so it has to happen before the host
    // is taken.
    if (!JS_GetProperty(cx, obj, "__xfaNode", &raw)) return false;
    // Filters out what cannot be an index before node_index is asked. An object without the
    // property reads undefined here and falls through to the text path, and so does one whose
    // value is NaN or -1.
    if (raw.isNumber() && std::isfinite(raw.toNumber()) && raw.toNumber() >= 0) {
      Js<std::size_t> index = nodes::node_index(arg, cx);
      if (!index) return false;
      node = *index;
    }
  }
  std::string text;
  if (!node) {
    Js<std::string> converted = quarn_js::host::text(arg, cx);
    if (!converted) return false;
    text = std::move(*converted);
  }
  {
    // Resolving the path and pushing the effect share this one hold, so the node list cannot
    // change between them. Nothing inside the block may call record() or run script code, as both
    // could ask for the host again.
    auto held = host::host(cx);
    if (!held) return false;
    host::XHost& h = **held;
    std::string target;
    if (node) {
      // An index past the end of the list leaves target empty, and the focus effect is still
      // pushed with that empty target.
      if (*node < h.nodes.size()) target = h.nodes[*node].som;
    } else {
      // The path is resolved relative to the current node and the first match wins: for matches 7
      // and 9 the target is the som of node 7. Without a match the script's own text goes into the
      // effect unchanged.
      const std::vector<std::size_t> found = nodes::resolve_som(h.nodes, h.current, text);
      target = found.empty() || found.front() >= h.nodes.size() ? std::move(text) : h.nodes[found.front()].som;
    }
    h.push(fx::SetFocus{std::move(target)});
  }
  return done(args);
}

bool exec_menu_item(JSContext* cx, const JS::CallArgs& args) {
  // Every known item name is far shorter than a clipped line.
  Js<std::string> name = quarn_js::host::text_line(args.get(0), cx);
  if (!name) return false;
  const std::optional<quarn_js::model::Request> request = quarn_js::globals::menu_item(*name);
  namespace rq = quarn_js::model::request;
  // Only printing, saving and showing a panel have an XFA effect here. An unknown name, or a
  // request of another kind, records nothing and the script still gets undefined rather than an
  // error.
  if (request) {
    if (std::holds_alternative<rq::Print>(*request)) {
      if (!record(cx, fx::Print{})) return false;
    } else if (std::holds_alternative<rq::SaveAs>(*request)) {
      if (!record(cx, fx::Save{})) return false;
    } else if (const auto* panel = std::get_if<rq::ShowPanel>(&*request)) {
      if (!record(cx, fx::ShowPanel{static_cast<std::uint8_t>(panel->panel)})) return false;
    }
  }
  return done(args);
}

// Selects at compile time which page figure layout_page answers, so that each choice becomes a
// separate native function.
enum class Page { Number, Index, Count };

// Arguments are ignored, so a node passed by the script does not change the answer. The figures
// come from the host's info at each call. With current_page 2 and page_count 5, Number answers 3,
// Index answers 2 and Count answers 5.
template <Page P>
bool layout_page(JSContext* cx, const JS::CallArgs& args) {
  auto held = host::host(cx);
  if (!held) return false;
  const model::HostInfo& info = (*held)->info;
  const std::uint64_t n = P == Page::Number ? info.current_page + 1
                          : P == Page::Index ? info.current_page
                                             : info.page_count;
  args.rval().setNumber(static_cast<double>(n));
  return true;
}

// Stands behind the layout measurements h, w, x, y and pageSpan, which answer 0 whatever node or
// unit is passed.
bool zero(JSContext*, const JS::CallArgs& args) {
  args.rval().setInt32(0);
  return true;
}

bool no_op(JSContext* cx, const JS::CallArgs& args) { return quarn_js::globals::noop(cx, args); }

// One row of a table given to methods(). The length becomes the function's visible length
// property; it does not limit how many arguments a script may pass.
struct Method {
  const char* name;
  JSNative call;
  unsigned length;
};

// Stops at the first definition that fails and leaves the earlier ones on the object. With
// attributes 0 the functions do not show up in for-in loops, but a script can still overwrite
// them.
bool methods(JSContext* cx, JS::HandleObject obj, std::initializer_list<Method> list) {
  return std::all_of(list.begin(), list.end(), [&](const Method& m) {
    return JS_DefineFunction(cx, obj, m.name, m.call, m.length, 0) != nullptr;
  });
}

// Without JSPROP_ENUMERATE and JSPROP_PERMANENT, such a property ignores or rejects plain
// assignment and is hidden from for-in loops, yet it can still be deleted or redefined.
constexpr unsigned kReadOnly = JSPROP_READONLY;

// The new string is rooted before the property is defined, because the definition may allocate and
// so collect garbage. A null string counts as a failure.
bool text_prop(JSContext* cx, JS::HandleObject obj, const char* name, std::string_view value, unsigned attrs) {
  JS::RootedString str(cx, engine::new_string(cx, value));
  return str && JS_DefineProperty(cx, obj, name, str, attrs);
}

// Takes the maker's result unopened, so a call that failed can be passed straight in and ends the
// chain with false. The object is rooted at once, since a raw pointer might not survive a
// collection during the definition.
bool object_prop(JSContext* cx, JS::HandleObject obj, const char* name, Js<JSObject*> value, unsigned attrs) {
  if (!value) return false;
  JS::RootedObject held(cx, *value);
  return JS_DefineProperty(cx, obj, name, held, attrs);
}

// The names no form object may take as a global.
constexpr std::string_view kReserved[] = {
    "xfa", "event", "app", "console", "util", "this", "__xfa_this", "__xfa_src", "eval", "arguments",
    "globalThis", "window", "undefined", "NaN", "Infinity", "Object", "Function", "Array", "Number",
    "String", "Boolean", "Symbol", "Date", "RegExp", "Error", "TypeError", "RangeError", "SyntaxError",
    "Math", "JSON", "Map", "Set", "WeakMap", "WeakSet", "Promise", "Proxy", "Reflect", "parseInt",
    "parseFloat", "isNaN", "isFinite", "encodeURIComponent", "decodeURIComponent", "encodeURI",
    "decodeURI", "escape", "unescape", "BigInt", "ArrayBuffer", "DataView", "Intl",
};

// Words is_identifier refuses outright. The comparison is exact, so "for" is refused and "For" is
// accepted. Names that are valid identifiers but already used as globals belong in kReserved,
// which named_objects consults.
constexpr std::string_view kKeywords[] = {
    "if", "var", "let", "for", "new", "else", "null", "true", "const", "while", "false", "return",
    "typeof", "function", "undefined",
};

// Builds the whole object first and hangs it on `xfa` last, so a failure part-way leaves no
// incomplete `host` there. The native functions act through the context's host, while the
// properties are fixed from info.
bool host_object(JSContext* cx, JS::HandleObject xfa, const model::HostInfo& info) {
  JS::RootedObject h(cx, JS_NewPlainObject(cx));
  if (!h || !methods(cx, h,
                     {{"messageBox", engine::native<message_box>, 4},
                      {"resetData", engine::native<reset_data>, 1},
                      {"print", engine::native<print>, 8},
                      {"beep", engine::native<beep>, 1},
                      {"gotoURL", engine::native<goto_url>, 2},
                      {"setFocus", engine::native<set_focus>, 1},
                      {"response", engine::native<quarn_js::globals::response>, 4},
                      {"openList", engine::native<no_op>, 1},
                      {"exportData", engine::native<no_op>, 2},
                      {"importData", engine::native<no_op>, 1},
                      {"pageDown", engine::native<no_op>, 0},
                      {"pageUp", engine::native<no_op>, 0},
                      {"getFocus", engine::native<no_op>, 0}})) {
    return false;
  }
  // currentPage is the zero-based page index, the same figure layout.absPage answers, and not the
  // one-based number of layout.page. It is copied once here, whereas the layout functions read the
  // host at every call.
  return JS_DefineProperty(cx, h, "currentPage", static_cast<double>(info.current_page), kReadOnly) &&
         JS_DefineProperty(cx, h, "numPages", static_cast<double>(info.page_count), kReadOnly) &&
         text_prop(cx, h, "name", kHostName, kReadOnly) && text_prop(cx, h, "appType", kAppType, kReadOnly) &&
         text_prop(cx, h, "version", kHostVersion, kReadOnly) && text_prop(cx, h, "variation", kVariation, kReadOnly) &&
         text_prop(cx, h, "language", kHostLanguage, kReadOnly) && text_prop(cx, h, "platform", kPlatform, kReadOnly) &&
         JS_DefineProperty(cx, h, "calculationsEnabled", JS::TrueHandleValue, kReadOnly) &&
         JS_DefineProperty(cx, h, "validationsEnabled", JS::TrueHandleValue, kReadOnly) &&
         text_prop(cx, h, "title", info.title, kReadOnly) &&
         JS_DefineProperty(cx, xfa, "host", h, JSPROP_ENUMERATE);
}

// Several names share one function: pageCount and absPageCount give the same count, and
// relayoutPageArea records the same whole relayout as relayout does, whatever area is meant.
bool layout_object(JSContext* cx, JS::HandleObject xfa) {
  JS::RootedObject layout(cx, JS_NewPlainObject(cx));
  return layout &&
         methods(cx, layout,
                 {{"page", engine::native<layout_page<Page::Number>>, 1},
                  {"absPage", engine::native<layout_page<Page::Index>>, 1},
                  {"pageCount", engine::native<layout_page<Page::Count>>, 0},
                  {"absPageCount", engine::native<layout_page<Page::Count>>, 0},
                  {"relayout", engine::native<relayout>, 0},
                  {"relayoutPageArea", engine::native<relayout>, 0},
                  {"h", engine::native<zero>, 2},
                  {"w", engine::native<zero>, 2},
                  {"x", engine::native<zero>, 2},
                  {"y", engine::native<zero>, 2},
                  {"pageSpan", engine::native<zero>, 1}}) &&
         JS_DefineProperty(cx, layout, "ready", JS::TrueHandleValue, kReadOnly) &&
         JS_DefineProperty(cx, xfa, "layout", layout, JSPROP_ENUMERATE);
}

// Returns null when any step fails, and otherwise a raw pointer that the caller must root before
// its next engine call. The data properties are writable, so a script may assign to them. newText
// and fullText both start as event.new_text, and change starts empty.
JSObject* event_object(JSContext* cx, const model::XfaEvent& event, JS::HandleObject self) {
  JS::RootedObject ev(cx, JS_NewPlainObject(cx));
  constexpr unsigned kOpen = JSPROP_ENUMERATE;
  if (!ev || !text_prop(cx, ev, "name", event.activity, kOpen) ||
      !text_prop(cx, ev, "newText", event.new_text, kOpen) ||
      !text_prop(cx, ev, "prevText", event.prev_text, kOpen) ||
      !text_prop(cx, ev, "fullText", event.new_text, kOpen) || !text_prop(cx, ev, "change", "", kOpen) ||
      !JS_DefineProperty(cx, ev, "target", self, kOpen) || !JS_DefineProperty(cx, ev, "selStart", 0, kOpen) ||
      !JS_DefineProperty(cx, ev, "selEnd", 0, kOpen)) {
    return nullptr;
  }
  // These flags start out false in every event, whatever the activity, because XfaEvent is not
  // consulted for them.
  for (const char* flag : {"cancelAction", "reenter", "shift", "modifier", "keyDown"}) {
    if (!JS_DefineProperty(cx, ev, flag, JS::FalseHandleValue, kOpen)) return nullptr;
  }
  if (!JS_DefineProperty(cx, ev, "commitKey", 0, kOpen) ||
      !methods(cx, ev, {{"emit", engine::native<no_op>, 0}, {"reset", engine::native<no_op>, 0}})) {
    return nullptr;
  }
  return ev;
}

// beep and launchURL use the same functions as xfa.host, so either route records the same effect.
// alert differs from messageBox only in how its arguments are read.
bool app_object(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject app(cx, JS_NewPlainObject(cx));
  return app &&
         methods(cx, app,
                 {{"alert", engine::native<app_alert>, 4},
                  {"beep", engine::native<beep>, 1},
                  {"response", engine::native<quarn_js::globals::response>, 1},
                  {"launchURL", engine::native<goto_url>, 2},
                  {"execMenuItem", engine::native<exec_menu_item>, 1},
                  {"setTimeOut", engine::native<no_op>, 2},
                  {"setInterval", engine::native<no_op>, 2},
                  {"clearTimeOut", engine::native<no_op>, 1},
                  {"clearInterval", engine::native<no_op>, 1}}) &&
         text_prop(cx, app, "viewerType", kAppType, kReadOnly) &&
         text_prop(cx, app, "viewerVariation", kVariation, kReadOnly) &&
         JS_DefineProperty(cx, app, "viewerVersion", 24, kReadOnly) &&
         text_prop(cx, app, "platform", kPlatform, kReadOnly) && text_prop(cx, app, "language", "ENU", kReadOnly) &&
         JS_DefineProperty(cx, global, "app", app, kReadOnly);
}

// Only println reaches the host's console; show, hide and clear exist so that scripts calling them
// do not fail on a missing function.
bool console_object(JSContext* cx, JS::HandleObject global) {
  JS::RootedObject console(cx, JS_NewPlainObject(cx));
  return console &&
         methods(cx, console,
                 {{"println", engine::native<console_println>, 1},
                  {"show", engine::native<no_op>, 0},
                  {"hide", engine::native<no_op>, 0},
                  {"clear", engine::native<no_op>, 0}}) &&
         JS_DefineProperty(cx, global, "console", console, kReadOnly);
}

// The form objects around the script node by their names: its children,
// then its parent's, and so on up the chain; the first of a name wins.
bool named_objects(JSContext* cx, JS::HandleObject global, std::size_t current) {
  // Holds copies of everything the second loop needs, so that the host's node list need not stay
  // held while the script objects are made.
  struct Named {
    std::size_t node;
    std::size_t owner;  // the chain node whose child it is
    std::string name;
    bool manager;
  };
  std::vector<Named> wanted;
  {
    auto held = host::host(cx);
    if (!held) return false;
    const auto& list = (*held)->nodes;
    // The views point into kReserved and into the node names in the host's list. They stay valid
    // only while the hold lasts and the list is unchanged, which is why this vector lives inside
    // the block.
    std::vector<std::string_view> taken(std::begin(kReserved), std::end(kReserved));
    std::optional<std::size_t> at = current;
    // Starts at the script node itself and visits at most 65 nodes, link 0 to 64. The bound also
    // ends the walk if parent links ever form a circle.
    for (std::size_t link = 0; at && *at < list.size() && link <= 64; ++link) {
      for (const std::size_t child : list[*at].children) {
        if (child >= list.size()) continue;
        const host::HNode& node = list[child];
        // Skips names a script could not write as a bare word and names already taken. If the
        // script node and its parent each have a child Total, only the nearer one becomes the
        // global.
        if (!is_identifier(node.name) ||
            std::find(taken.begin(), taken.end(), std::string_view(node.name)) != taken.end()) {
          continue;
        }
        // The owner is recorded because an instance manager is addressed by parent and name, not
        // by the node's own index. A removed node still gets its object, but no manager.
        wanted.push_back(Named{child, *at, node.name, node.repeatable && !node.removed});
        taken.push_back(node.name);
      }
      at = list[*at].parent;
    }
  }
  // Runs after the hold has ended: instance_manager takes the host itself and would throw if it
  // were still held here.
  for (const Named& n : wanted) {
    if (!object_prop(cx, global, n.name.c_str(), nodes::node_object(cx, n.node), JSPROP_ENUMERATE)) return false;
    // A repeatable child Row of node 4 gives two globals: Row, the node's object, and _Row, the
    // manager for parent 4 and name Row.
    if (n.manager && !object_prop(cx, global, ("_" + n.name).c_str(),
                                  instances::instance_manager(cx, n.owner, n.name), JSPROP_ENUMERATE)) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Spells out the ASCII ranges, so neither the locale nor bytes above 127 can let another character
// in. "Row1" and "_x" pass; "1Row", "a.b" and the empty name do not.
bool is_identifier(std::string_view name) {
  if (name.empty()) return false;
  auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$'; };
  if (!letter(name.front())) return false;
  for (const char c : name) {
    if (!letter(c) && !(c >= '0' && c <= '9')) return false;
  }
  return std::find(std::begin(kKeywords), std::end(kKeywords), name) == std::end(kKeywords);
}

// Arguments are ignored. The recalculation is only recorded, so the calling script sees no changed
// values when this returns.
bool recalculate(JSContext* cx, const JS::CallArgs& args) {
  return record(cx, fx::Recalculate{}) && done(args);
}

// Also serves xfa.remerge, which therefore records a relayout and nothing more specific.
bool relayout(JSContext* cx, const JS::CallArgs& args) { return record(cx, fx::Relayout{}) && done(args); }

bool console_println(JSContext* cx, const JS::CallArgs& args) {
  // Converted before the host is taken: a toString of the script's own may
  // run script code, which must not find the host held.
  auto line = quarn_js::host::text_line(args.get(0), cx);
  if (!line) return false;
  auto held = host::host(cx);
  if (!held) return false;
  (*held)->print_line(*line);
  args.rval().setUndefined();
  return true;
}

// The node objects come first because `xfa` and the event refer to them, and the named form
// objects come last, when the fixed globals are in place. The context must already have its XFA
// host attached, since named_objects takes it.
bool install(JSContext* cx, const model::XfaEvent& event, const model::HostInfo& info, std::size_t current) {
  // Null when the context has entered no realm; there is then no object to define anything on.
  JS::RootedObject global(cx, JS::CurrentGlobalOrNull(cx));
  if (!global) return false;
  Js<JSObject*> root_made = nodes::node_object(cx, 0);
  if (!root_made) return false;
  JS::RootedObject root(cx, *root_made);
  Js<JSObject*> self_made = nodes::node_object(cx, current);
  if (!self_made) return false;
  JS::RootedObject self(cx, *self_made);

  JS::RootedObject xfa(cx, JS_NewPlainObject(cx));
  // Node 0 is the root. The same object serves as xfa.form, xfa.record and xfa.datasets.data, so a
  // change made through one of them is seen through the others.
  if (!xfa || !JS_DefineProperty(cx, xfa, "form", root, kReadOnly) || !host_object(cx, xfa, info) ||
      !layout_object(cx, xfa)) {
    return false;
  }
  JS::RootedObject ev(cx, event_object(cx, event, self));
  JS::RootedObject datasets(cx, JS_NewPlainObject(cx));
  if (!ev || !datasets || !JS_DefineProperty(cx, xfa, "event", ev, JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, datasets, "data", root, kReadOnly) ||
      !JS_DefineProperty(cx, xfa, "datasets", datasets, JSPROP_ENUMERATE) ||
      !JS_DefineProperty(cx, xfa, "record", root, kReadOnly) ||
      !object_prop(cx, xfa, "template", nodes::sink(cx), kReadOnly) ||
      !object_prop(cx, xfa, "resolveNode", nodes::resolver(cx, current, false), kReadOnly) ||
      !object_prop(cx, xfa, "resolveNodes", nodes::resolver(cx, current, true), kReadOnly) ||
      !methods(cx, xfa,
               {{"recalculate", engine::native<recalculate>, 1}, {"remerge", engine::native<relayout>, 0}})) {
    return false;
  }
  // `xfa` and `event` can still be redefined, but __xfa_this is also permanent, so a script can
  // neither delete it nor give it another value.
  if (!JS_DefineProperty(cx, global, "xfa", xfa, kReadOnly) || !JS_DefineProperty(cx, global, "event", ev, kReadOnly) ||
      !JS_DefineProperty(cx, global, "__xfa_this", self, JSPROP_READONLY | JSPROP_PERMANENT)) {
    return false;
  }
  if (!app_object(cx, global) || !console_object(cx, global) || !quarn_js::globals::install_util(cx, global)) {
    return false;
  }
  return named_objects(cx, global, current);
}

}  // namespace quarn_js::xfa::globals
