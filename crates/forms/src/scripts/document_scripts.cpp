#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "../actions/form_access.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_forms/actions.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/calc_order.hpp"
#include "quarn_forms/scripts.hpp"
#include "quarn_model/read.hpp"

namespace quarn_forms::scripting {

using quarn_cos::budget::DecodeBudget;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

namespace {

// A hostile name tree is cut off after this many nodes.
constexpr std::size_t kMaxNodes = 10000;

// A JavaScript action as its own object: /S then /JS.
ObjRef add_script_action(Document& document, const std::string& script) {
  Dict action;
  action.set("S", Object::name("JavaScript"));
  action.set("JS", Object(PdfString::text(script)));
  return document.add(Object(std::move(action)));
}

std::expected<void, FormError> store(Document& document, ObjRef ref, Object object) {
  if (auto r = document.set_existing(ref.num, ref.generation, std::move(object)); !r) {
    return std::unexpected(FormError::cos(r.error()));
  }
  return {};
}

// A copy of the object stored under `ref` when it is a dictionary or a
// stream; the object layer's not-a-dictionary error otherwise.
std::expected<Object, FormError> dict_copy(const Document& document, ObjRef ref) {
  auto object = document.get(ref);
  if (!object || !object->dict_or_stream_dict()) {
    return std::unexpected(FormError::cos(quarn_cos::CosError::not_dictionary(ref)));
  }
  return *object;
}

// A copy of what `entry` resolves to when it is a dictionary (or a stream's
// dictionary); an empty dictionary otherwise. A referenced object that
// can't be read is an error: the edit would write a dictionary holding only
// the new script over the scripts it could not read.
std::expected<Dict, FormError> dict_or_empty(const Document& document, const Object* entry) {
  if (!entry) return Dict{};
  auto held = quarn_model::read(document, *entry);
  if (!held) return std::unexpected(FormError::cos(std::move(held.error())));
  if (const Dict* dict = *held ? (*held)->dict_or_stream_dict() : nullptr) return *dict;
  return Dict{};
}

}  // namespace

DocumentScripts document_scripts_named(const Document& document) {
  DocumentScripts out;
  auto unread = [&](const std::string& why) {
    out.unread.push_back(fmt::format("part of the document's script tree could not be read: {}", why));
  };
  // A value read as the walk needs it: what can't be read is named, where
  // the object layer's resolve would give null as if nothing were there.
  auto read_value = [&](const Object* value) -> ObjectPtr {
    if (!value) return nullptr;
    auto held = quarn_model::read(document, *value);
    if (!held) {
      unread(held.error().message());
      return nullptr;
    }
    return *held;
  };
  auto root = document.root();
  if (!root) return out;
  const Object root_ref(*root);
  auto catalog = read_value(&root_ref);
  const Dict* cd = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cd) return out;
  auto names_held = read_value(cd->get("Names"));
  const Dict* names = names_held ? names_held->dict_or_stream_dict() : nullptr;
  if (!names) return out;
  const Object* tree = names->get("JavaScript");
  if (!tree) return out;

  auto budget = quarn_forms::read::script_allowance();
  std::vector<Object> stack{*tree};
  std::unordered_set<ObjRef> visited;
  std::size_t taken = 0;
  while (!stack.empty()) {
    Object node = std::move(stack.back());
    stack.pop_back();
    if (auto ref = node.as_ref(); ref && !visited.insert(*ref).second) continue;
    if (++taken > kMaxNodes) {
      out.unread.push_back(
          fmt::format("the document's script tree has more than {} nodes; the rest was not read", kMaxNodes));
      break;
    }
    auto held = read_value(&node);
    const Dict* dict = held ? held->dict_or_stream_dict() : nullptr;
    if (!dict) continue;
    if (auto kids = read_value(dict->get("Kids"))) {
      if (const Array* array = kids->as_array()) stack.insert(stack.end(), array->begin(), array->end());
    }
    auto pairs = read_value(dict->get("Names"));
    const Array* array = pairs ? pairs->as_array() : nullptr;
    if (!array) continue;
    for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
      auto key = quarn_cos::held::resolve_in_place(document, (*array)[i]);
      const PdfString* name = key ? key->as_string() : nullptr;
      if (!name) continue;
      // An action that can't be read is named by read_value; one whose
      // script can't be read (its stream won't decode, or the allowance is
      // spent) is named here: neither is a name without a script.
      auto action = read_value(&(*array)[i + 1]);
      const Dict* action_dict = action ? action->dict_or_stream_dict() : nullptr;
      if (!action_dict) continue;
      auto script = read::script(document, (*array)[i + 1], budget);
      if (!script) {
        if (action_dict->get("JS"))
          out.unread.push_back(fmt::format("the script {} could not be read", quoted(name->to_text())));
        continue;
      }
      out.scripts.emplace_back(name->to_text(), std::move(*script));
    }
  }
  std::stable_sort(out.scripts.begin(), out.scripts.end());
  return out;
}

std::vector<std::string> document_scripts(const DocumentScripts& read) {
  std::vector<std::string> out;
  out.reserve(read.scripts.size());
  for (const auto& [name, script] : read.scripts) out.push_back(script);
  return out;
}

std::expected<void, FormError> set_document_script(Document& document, std::string_view name,
                                                   const std::optional<std::string>& script) {
  auto root = document.root();
  if (!root) return std::unexpected(FormError::no_form());
  auto catalog = dict_copy(document, *root);
  if (!catalog) return std::unexpected(catalog.error());
  Dict* catalog_dict = catalog->dict_or_stream_dict_mut();
  auto names_read = dict_or_empty(document, catalog_dict->get("Names"));
  if (!names_read) return std::unexpected(names_read.error());
  Dict names = std::move(*names_read);
  auto tree_read = dict_or_empty(document, names.get("JavaScript"));
  if (!tree_read) return std::unexpected(tree_read.error());
  Dict tree = std::move(*tree_read);
  if (tree.contains("Kids")) {
    return std::unexpected(
        FormError::invalid("the document's JavaScript name tree has kids; edit it with a full editor"));
  }

  std::vector<std::pair<Object, Object>> pairs;
  if (const Object* listed = tree.get("Names")) {
    auto held = quarn_model::read(document, *listed);
    if (!held) return std::unexpected(FormError::cos(std::move(held.error())));
    if (const Array* array = *held ? (*held)->as_array() : nullptr) {
      for (std::size_t i = 0; i + 1 < array->size(); i += 2) {
        auto key = quarn_cos::held::resolve_in_place(document, (*array)[i]);
        const PdfString* text = key ? key->as_string() : nullptr;
        if (text && text->to_text() == name) continue;
        pairs.emplace_back((*array)[i], (*array)[i + 1]);
      }
    }
  }
  if (script) pairs.emplace_back(Object(PdfString::text(name)), Object(add_script_action(document, *script)));

  // Entries are ordered by the text of their keys, so a key stored as
  // UTF-16 sorts among the others by what it says (a key that is not a
  // direct string sorts as the empty text).
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const PdfString* s = pairs[i].first.as_string();
    order.emplace_back(s ? s->to_text() : std::string(), i);
  }
  std::stable_sort(order.begin(), order.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  Array flat;
  flat.reserve(pairs.size() * 2);
  for (const auto& [text, i] : order) {
    flat.push_back(std::move(pairs[i].first));
    flat.push_back(std::move(pairs[i].second));
  }
  tree.set("Names", Object(std::move(flat)));
  names.set("JavaScript", Object(std::move(tree)));
  catalog_dict->set("Names", Object(std::move(names)));
  return store(document, *root, std::move(*catalog));
}

std::expected<void, FormError> set_field_script(Document& document, std::string_view name,
                                                std::string_view event,
                                                const std::optional<std::string>& script) {
  auto field = detail::find_field(document, name);
  if (!field) return std::unexpected(field.error());

  if (event == "mouse_up") {
    for (auto ref : field->widget_refs()) {
      auto widget = dict_copy(document, ref);
      if (!widget) return std::unexpected(widget.error());
      Dict* dict = widget->dict_or_stream_dict_mut();
      if (script)
        dict->set("A", Object(add_script_action(document, *script)));
      else
        dict->remove("A");
      if (auto r = store(document, ref, std::move(*widget)); !r) return r;
    }
    return {};
  }

  std::string_view key;
  if (event == "keystroke")
    key = "K";
  else if (event == "format")
    key = "F";
  else if (event == "validate")
    key = "V";
  else if (event == "calculate")
    key = "C";
  else
    return std::unexpected(FormError::invalid(fmt::format(
        "unknown field event {} (keystroke, format, validate, calculate, mouse_up)", quoted(event))));

  auto object = dict_copy(document, field->object);
  if (!object) return std::unexpected(object.error());
  Dict* dict = object->dict_or_stream_dict_mut();
  auto aa_read = dict_or_empty(document, dict->get("AA"));
  if (!aa_read) return std::unexpected(aa_read.error());
  Dict aa = std::move(*aa_read);
  if (script)
    aa.set(std::string(key), Object(add_script_action(document, *script)));
  else
    aa.remove(key);
  if (!aa.empty())
    dict->set("AA", Object(std::move(aa)));
  else
    dict->remove("AA");
  if (auto r = store(document, field->object, std::move(*object)); !r) return r;
  if (event == "calculate") {
    if (auto r = calc_order::keep_listed(document, field->object, script.has_value()); !r) return r;
  }
  return {};
}

}  // namespace quarn_forms::scripting
