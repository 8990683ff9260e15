/*
 * Reads, lists, describes and rewrites the actions a form field's widgets run on mouse and focus
 * events. Stored dictionaries become FieldAction values in read() and go back through write();
 * field_actions lists those of a field's first widget, and set_field_actions applies such a list
 * to every widget. Action types the model cannot express travel as Other, which on writing means
 * "keep what is stored". Before replacing an action, set_field_actions reads the stored one again
 * and leaves it untouched when it equals the wanted one, so details the model does not hold are
 * kept.
 */
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "form_access.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_forms/actions.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_forms::actions {

using quarn_cos::budget::DecodeBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// Chains longer than this are not counted further.
constexpr std::size_t kMaxChain = 1000;

// Taken once per public call and passed to each read() in it, so all triggers and widgets of that
// call draw on one 64 MiB allowance instead of getting a new one each.
DecodeBudget script_budget() {
  return quarn_forms::read::script_allowance();
}

// PDF names are plain bytes and need not be valid UTF-8, while the model's strings are meant as
// text.
std::string lossy(std::string_view bytes) {
  return quarn_platform::utf8::lossy(bytes);
}

// The /AA key of a trigger other than MouseUp (which lives in /A first).
std::string_view aa_key(Trigger trigger) {
  switch (trigger) {
    case Trigger::MouseUp:
      return "U";
    case Trigger::MouseDown:
      return "D";
    case Trigger::MouseEnter:
      return "E";
    case Trigger::MouseExit:
      return "X";
    case Trigger::OnFocus:
      return "Fo";
    case Trigger::OnBlur:
      return "Bl";
  }
  // Reached only by a value outside the enumeration, which is then treated as MouseUp.
  return "U";
}

// Copies of a widget's dictionary and of its resolved /AA (empty when they
// are not dictionaries).
struct WidgetActions {
  Dict widget;
  Dict aa;
};

// Both dictionaries are copies, so a caller can edit them and add objects to the document before
// anything is stored. /AA is followed through a reference here; a widget or /AA that is no
// dictionary leaves its member empty, and lookups in it then find nothing.
WidgetActions widget_actions(const Document& document, ObjRef ref) {
  WidgetActions out;
  auto object = document.get(ref);
  if (const Dict* dict = object ? object->dict_or_stream_dict() : nullptr) out.widget = *dict;
  if (auto held = quarn_cos::held::dict_in_place(document, out.widget.get("AA"))) out.aa = *held;
  return out;
}

// Where the trigger's action lies: /A wins over /AA /U for MouseUp.
const Object* action_object(const Dict& widget, const Dict& aa, Trigger trigger) {
  if (trigger == Trigger::MouseUp) {
    if (const Object* a = widget.get("A")) return a;
  }
  return aa.get(aa_key(trigger));
}

std::string joined(const std::vector<std::string>& names) {
  std::string out;
  for (const auto& name : names) {
    if (!out.empty()) out += ", ";
    out += name;
  }
  return out;
}

std::expected<void, FormError> stored(std::expected<void, quarn_cos::CosError> result) {
  if (!result) return std::unexpected(FormError::cos(result.error()));
  return {};
}

}  // namespace

// These texts are the outside names of the triggers. from_id compares against them, so a changed
// text here changes what is accepted there as well.
std::string_view id(Trigger trigger) {
  switch (trigger) {
    case Trigger::MouseUp:
      return "mouse_up";
    case Trigger::MouseDown:
      return "mouse_down";
    case Trigger::MouseEnter:
      return "mouse_enter";
    case Trigger::MouseExit:
      return "mouse_exit";
    case Trigger::OnFocus:
      return "on_focus";
    case Trigger::OnBlur:
      return "on_blur";
  }
  return "mouse_up";
}

// The inverse of id(), found by trying each trigger, so there is no second table to keep in step.
// The match is exact and case-sensitive; other text gives none.
std::optional<Trigger> from_id(std::string_view text) {
  for (auto trigger : kTriggers) {
    if (id(trigger) == text) return trigger;
  }
  return std::nullopt;
}

// Pages are stored from 0 and shown from 1: page 0 reads "Go to a page view: page 1". An empty
// reset list gets the short sentence, since it names no particular fields.
std::string FieldAction::describe() const {
  struct Describe {
    std::string operator()(const JavaScript&) const { return "Run a JavaScript"; }
    std::string operator()(const Uri& a) const { return "Open a web link: " + a.url; }
    std::string operator()(const ResetForm& a) const {
      return a.fields.empty() ? "Reset a form" : "Reset a form: " + joined(a.fields);
    }
    std::string operator()(const Named& a) const { return "Execute a menu item: " + a.name; }
    std::string operator()(const GoTo& a) const {
      return fmt::format("Go to a page view: page {}", a.page + 1);
    }
    std::string operator()(const Hide& a) const {
      return fmt::format("{} a field: {}", a.hide ? "Hide" : "Show", joined(a.fields));
    }
    std::string operator()(const SubmitForm& a) const { return "Submit a form: " + a.url; }
    std::string operator()(const Other& a) const { return a.type; }
  };
  return std::visit(Describe{}, value);
}

// Accepts a single string or an array of strings, as /T and /Fields may hold either form of
// listing. Array items that are not strings are passed over without a placeholder, so [(a) 5 0 R
// (b)] gives "a", "b" when object 5 is a dictionary. Anything else gives an empty list.
std::vector<std::string> texts(const Document& document, const Object& object) {
  std::vector<std::string> out;
  auto held = quarn_cos::held::resolve_in_place(document, object);
  if (!held) return out;
  if (const PdfString* s = held->as_string()) {
    out.push_back(s->to_text());
  } else if (const Array* array = held->as_array()) {
    for (const auto& item : *array) {
      auto element = quarn_cos::held::resolve_in_place(document, item);
      if (const PdfString* s = element ? element->as_string() : nullptr) out.push_back(s->to_text());
    }
  }
  return out;
}

// None means there is no usable action: not a dictionary, no /S name, or a go-to whose page cannot
// be determined. Unknown types are not none but Other with the type's name. `pages` must be the
// list in page-tree order, because a GoTo holds a position in it.
std::optional<FieldAction> read(const Document& document, const Object& action,
                                const std::vector<ObjRef>& pages, DecodeBudget& budget) {
  auto dict = quarn_cos::held::dict_in_place(document, action);
  if (!dict) return std::nullopt;
  auto type = dict->name("S");
  if (!type) return std::nullopt;
  const std::string_view s = *type;
  if (s == "JavaScript") {
    // A script that cannot be read (a stream beyond the budget, say) reads
    // as the empty script; written back unchanged it compares equal and is
    // kept.
    return FieldAction{FieldAction::JavaScript{read::script(document, action, budget).value_or("")}};
  }
  if (s == "URI") {
    auto uri = quarn_cos::held::resolve_in_place(document, dict->get("URI"));
    const PdfString* text = uri ? uri->as_string() : nullptr;
    return FieldAction{FieldAction::Uri{text ? text->to_text() : std::string()}};
  }
  if (s == "ResetForm") {
    // Only names given as strings are listed; /Flags is not part of this
    // model. A listing written back unchanged compares equal to the stored
    // action, so the stored one is kept as it is.
    const Object* fields = dict->get("Fields");
    return FieldAction{FieldAction::ResetForm{fields ? texts(document, *fields) : std::vector<std::string>{}}};
  }
  if (s == "Named") {
    auto n = dict->name("N");
    return FieldAction{FieldAction::Named{n ? lossy(*n) : std::string()}};
  }
  if (s == "GoTo") {
    auto page = detail::goto_page(document, *dict, pages);
    // None rather than a made-up page; field_actions turns this case into an Other so that the
    // action is not lost.
    if (!page) return std::nullopt;
    return FieldAction{FieldAction::GoTo{*page}};
  }
  if (s == "Hide") {
    const Object* t = dict->get("T");
    const Object* h = dict->get("H");
    auto hide = h ? h->as_bool() : std::nullopt;
    // A missing /H counts as true, the default the PDF standard gives it, so the action hides.
    return FieldAction{FieldAction::Hide{t ? texts(document, *t) : std::vector<std::string>{}, hide.value_or(true)}};
  }
  if (s == "SubmitForm") {
    std::string url;
    auto f = quarn_cos::held::resolve_in_place(document, dict->get("F"));
    // The target may be a plain string or a file specification dictionary with the string in its
    // own /F. Both read as the same URL, so an action stored in either form compares equal to the
    // wanted one and is not rewritten.
    if (const PdfString* text = f ? f->as_string() : nullptr) {
      url = text->to_text();
    } else if (const Dict* spec = f ? f->dict_or_stream_dict() : nullptr) {
      auto inner = quarn_cos::held::resolve_in_place(document, spec->get("F"));
      if (const PdfString* text = inner ? inner->as_string() : nullptr) url = text->to_text();
    }
    return FieldAction{FieldAction::SubmitForm{std::move(url)}};
  }
  return FieldAction{FieldAction::Other{lossy(s)}};
}

// Builds a fresh dictionary holding only what the model knows. It never sets /Next;
// set_field_actions carries an existing chain over.
std::expected<Dict, FormError> write(const FieldAction& action, const std::vector<ObjRef>& pages) {
  Dict out;
  out.set("Type", Object::name("Action"));
  auto text_array = [](const std::vector<std::string>& names) {
    Array array;
    for (const auto& name : names) array.emplace_back(PdfString::text(name));
    return Object(std::move(array));
  };
  if (auto a = std::get_if<FieldAction::JavaScript>(&action.value)) {
    out.set("S", Object::name("JavaScript"));
    out.set("JS", Object(PdfString::text(a->script)));
  } else if (auto a = std::get_if<FieldAction::Uri>(&action.value)) {
    out.set("S", Object::name("URI"));
    out.set("URI", Object::string(a->url));
  } else if (auto a = std::get_if<FieldAction::ResetForm>(&action.value)) {
    out.set("S", Object::name("ResetForm"));
    // With no names /Fields is left out, which in PDF means that the whole form is reset.
    if (!a->fields.empty()) out.set("Fields", text_array(a->fields));
  } else if (auto a = std::get_if<FieldAction::Named>(&action.value)) {
    out.set("S", Object::name("Named"));
    out.set("N", Object::name(a->name));
  } else if (auto a = std::get_if<FieldAction::GoTo>(&action.value)) {
    // Page positions start at 0: with four pages, 3 is the last valid one, and 4 is refused with
    // "the document has no page 5".
    if (a->page >= pages.size()) {
      return std::unexpected(FormError::invalid(fmt::format("the document has no page {}", a->page + 1)));
    }
    out.set("S", Object::name("GoTo"));
    out.set("D", Object(Array{Object(pages[a->page]), Object::name("Fit")}));
  } else if (auto a = std::get_if<FieldAction::Hide>(&action.value)) {
    out.set("S", Object::name("Hide"));
    out.set("T", text_array(a->fields));
    out.set("H", Object(a->hide));
  } else if (auto a = std::get_if<FieldAction::SubmitForm>(&action.value)) {
    out.set("S", Object::name("SubmitForm"));
    Dict spec;
    spec.set("FS", Object::name("URL"));
    spec.set("F", Object::string(a->url));
    out.set("F", Object(std::move(spec)));
    // read() does not look at /Flags, so a stored submit action with an unchanged URL keeps its
    // own flags; this value goes into newly written ones.
    out.set("Flags", Object(4));
  } else {
    // An action of another type is only ever kept, never made.
    return std::unexpected(FormError::invalid("an action of another type cannot be written"));
  }
  return out;
}

// The first widget speaks for the whole field. A field without widgets gives an empty list, not an
// error; only a failed field lookup is an error.
std::expected<std::vector<TriggerAction>, FormError> field_actions(const Document& document,
                                                                   std::string_view name) {
  auto field = detail::find_field(document, name);
  if (!field) return std::unexpected(field.error());
  auto pages = read::page_refs(document);
  auto widgets = field->widget_refs();
  std::vector<TriggerAction> out;
  if (widgets.empty()) return out;
  auto [widget, aa] = widget_actions(document, widgets.front());
  auto budget = script_budget();
  for (auto trigger : kTriggers) {
    const Object* object = action_object(widget, aa, trigger);
    if (!object) continue;
    if (auto action = read(document, *object, pages, budget)) {
      out.emplace_back(trigger, std::move(*action));
      continue;
    }
    // An action dictionary that cannot be read (a go-to a named
    // destination, say) is still an action: listed as another type, it is
    // kept when the listing is written back, where leaving it out would
    // delete it.
    auto dict = quarn_cos::held::dict_in_place(document, *object);
    if (!dict) continue;
    auto type = dict->name("S");
    out.emplace_back(trigger, FieldAction{FieldAction::Other{type ? lossy(*type) : std::string()}});
  }
  return out;
}

// Counts the actions that follow each trigger's first one through /Next. The first action itself
// is not counted, and triggers with nothing behind them are left out of the result.
std::expected<std::vector<ChainCount>, FormError> field_action_chains(const Document& document,
                                                                      std::string_view name) {
  auto field = detail::find_field(document, name);
  if (!field) return std::unexpected(field.error());
  auto widgets = field->widget_refs();
  std::vector<ChainCount> out;
  if (widgets.empty()) return out;
  auto [widget, aa] = widget_actions(document, widgets.front());
  for (auto trigger : kTriggers) {
    const Object* object = action_object(widget, aa, trigger);
    if (!object) continue;
    std::unordered_set<ObjRef> visited;
    // Marking the first action as seen keeps a chain that leads back to it from counting it.
    if (auto ref = object->as_ref()) visited.insert(*ref);
    std::vector<Object> stack;
    if (auto first = quarn_cos::held::dict_in_place(document, *object)) {
      if (const Object* next = first->get("Next")) stack.push_back(*next);
    }
    std::size_t count = 0;
    // /Next may be one action or an array, so the chain is a tree walked with a stack. If the
    // first action has /Next [B C] and B has /Next D, the array is unpacked, then C, B and D are
    // counted: 3. Arrays add nothing themselves. A reference is followed once, which ends loops,
    // and the count stops at kMaxChain.
    while (!stack.empty() && count < kMaxChain) {
      Object entry = std::move(stack.back());
      stack.pop_back();
      if (auto ref = entry.as_ref(); ref && !visited.insert(*ref).second) continue;
      auto held = document.resolve(entry);
      if (const Array* array = held->as_array()) {
        stack.insert(stack.end(), array->begin(), array->end());
      } else if (const Dict* dict = held->as_dict()) {
        ++count;
        if (const Object* next = dict->get("Next")) stack.push_back(*next);
      }
    }
    if (count > 0) out.emplace_back(trigger, count);
  }
  return out;
}

// The list is the complete wanted state: a trigger missing from it loses its action on every
// widget, so callers pass back the whole listing with their edits. A field without widgets has no
// place for these actions, and the call succeeds without storing anything.
std::expected<void, FormError> set_field_actions(Document& document, std::string_view name,
                                                 const std::vector<TriggerAction>& actions) {
  auto field = detail::find_field(document, name);
  if (!field) return std::unexpected(field.error());
  auto pages = read::page_refs(document);
  auto widgets = field->widget_refs();
  if (widgets.empty()) return {};

  // Null means the trigger is not listed, which later removes its action. If a trigger is listed
  // twice, the first entry counts.
  auto wanted_for = [&](Trigger trigger) -> const FieldAction* {
    for (const auto& [t, action] : actions) {
      if (t == trigger) return &action;
    }
    return nullptr;
  };
  // A refused action is refused before any widget changes.
  for (auto trigger : kTriggers) {
    const FieldAction* wanted = wanted_for(trigger);
    if (!wanted || std::holds_alternative<FieldAction::Other>(wanted->value)) continue;
    if (auto written = write(*wanted, pages); !written) return std::unexpected(written.error());
  }

  auto budget = script_budget();
  for (auto ref : widgets) {
    auto [widget, aa] = widget_actions(document, ref);
    std::optional<Object> a;
    if (const Object* stored_a = widget.get("A")) a = *stored_a;
    for (auto trigger : kTriggers) {
      const FieldAction* wanted = wanted_for(trigger);
      // Each widget keeps its own stored action here, whatever its type, because an Other carries
      // only a type name and cannot be rebuilt.
      if (wanted && std::holds_alternative<FieldAction::Other>(wanted->value)) continue;
      // The same preference as action_object, but on the working copy `a`.
      const Object* current_ptr = trigger == Trigger::MouseUp && a ? &*a : aa.get(aa_key(trigger));
      std::optional<Object> current;
      if (current_ptr) current = *current_ptr;
      // An equal action stays as the same object, with its chain and any entries the model does
      // not read. One that read() cannot express never equals the wanted action and is replaced.
      if (wanted && current && read(document, *current, pages, budget) == *wanted) continue;
      if (!wanted) {
        // Both places are emptied: with only /A gone, an action under /U would become the mouse-up
        // action. The chain goes too, since it hangs on the removed action.
        if (trigger == Trigger::MouseUp) a.reset();
        aa.remove(aa_key(trigger));
        continue;
      }
      auto written = write(*wanted, pages);
      if (!written) return std::unexpected(written.error());
      // The chain behind the replaced action stays behind the new one.
      if (current) {
        auto old = quarn_cos::held::dict_in_place(document, *current);
        if (const Object* next = old ? old->get("Next") : nullptr) written->set("Next", *next);
      }
      // The action is built and added per widget, because the chain taken over can differ from one
      // widget to the next.
      ObjRef added = document.add(Object(std::move(*written)));
      if (trigger == Trigger::MouseUp) {
        a = Object(added);
        // The new mouse-up action lives in /A, even if the old one was found under /U, so no
        // second one may remain there.
        aa.remove("U");
      } else {
        aa.set(std::string(aa_key(trigger)), Object(added));
      }
    }
    auto object = document.get(ref);
    if (!object || !object->dict_or_stream_dict()) {
      return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(ref)));
    }
    Object copy = *object;
    Dict* dict = copy.dict_or_stream_dict_mut();
    if (a)
      dict->set("A", std::move(*a));
    else
      dict->remove("A");
    // /AA is stored directly in the widget even if it was a reference before, so another holder of
    // that shared object is not changed. Keys other than the triggers' own, such as a field's
    // keystroke or format scripts, were copied along and stay.
    if (!aa.empty())
      dict->set("AA", Object(std::move(aa)));
    else
      dict->remove("AA");
    // The widget is replaced under its own number and generation, so references to it from pages
    // and fields still lead to it.
    if (auto r = stored(document.set_existing(ref.num, ref.generation, std::move(copy))); !r) return r;
  }
  return {};
}

}  // namespace quarn_forms::actions
