// What a widget's generated appearance depends on, gathered as the object
// instances the document holds, so that the cache can tell an unchanged
// widget by identity alone.

#include <array>
#include <string_view>
#include <unordered_set>

#include "quarn_forms/appearances.hpp"

namespace quarn_forms::appearances {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// Links to other parts of the tree, or the appearance being replaced: none
// of them feeds the generated stream.
constexpr std::array<std::string_view, 5> kSkipped = {"P", "AP", "Kids", "Parent", "Fields"};

// A widget with its ancestors: a deeper chain is cut, a looping one stops at
// the first repeat.
constexpr std::size_t kMaxChain = 64;

bool skipped(std::string_view key) {
  for (auto k : kSkipped) {
    if (key == k) return true;
  }
  return false;
}

// The entry as stored, fetched when it is a reference; direct values are
// used where they stand.
ObjectPtr fetch_entry(const Document& document, const Dict& dict, std::string_view key) {
  const Object* value = dict.get(key);
  if (!value) return nullptr;
  if (auto ref = value->as_ref()) return document.get(*ref);
  return std::make_shared<const Object>(*value);
}

void collect_widget_chain(const Document& document, ObjRef widget, Inputs& out) {
  std::unordered_set<ObjRef> visited;
  std::optional<ObjRef> next = widget;
  while (next) {
    const ObjRef at = *next;
    next.reset();
    if (!visited.insert(at).second || visited.size() > kMaxChain) break;
    ObjectPtr object = document.get(at);
    if (const Dict* dict = object->dict_or_stream_dict()) {
      next = dict->reference("Parent");
      appearance_inputs(document, *dict, out);
    }
    out.push_back(std::move(object));
  }
}

void collect_form(const Document& document, Inputs& out) {
  auto root = document.root();
  if (!root) return;
  ObjectPtr catalog = document.get(*root);
  const Dict* catalog_dict = catalog->dict_or_stream_dict();
  const Object* entry = catalog_dict ? catalog_dict->get("AcroForm") : nullptr;
  // An /AcroForm written inside the catalog changes with the catalog, which
  // is then the holder; its resources are still followed, so that an edited
  // font object reaches the widgets that use it.
  ObjectPtr holder = catalog;
  ObjectPtr form;
  if (entry) {
    if (auto ref = entry->as_ref()) {
      holder = document.get(*ref);
      form = holder;
    } else {
      form = std::make_shared<const Object>(*entry);
    }
  }
  if (const Dict* form_dict = form ? form->dict_or_stream_dict() : nullptr) {
    appearance_inputs(document, *form_dict, out);
    ObjectPtr resources = fetch_entry(document, *form_dict, "DR");
    if (const Dict* dr = resources ? resources->as_dict() : nullptr) {
      appearance_inputs(document, *dr, out);
      ObjectPtr fonts = fetch_entry(document, *dr, "Font");
      if (const Dict* font_dict = fonts ? fonts->as_dict() : nullptr) appearance_inputs(document, *font_dict, out);
    }
  }
  out.push_back(std::move(holder));
}

}  // namespace

void appearance_inputs(const Document& document, const Dict& dict, Inputs& out) {
  for (const auto& [key, value] : dict) {
    if (skipped(key)) continue;
    if (auto ref = value.as_ref()) out.push_back(document.get(*ref));
  }
}

Inputs widget_inputs(const Document& document, ObjRef widget) {
  Inputs out;
  collect_widget_chain(document, widget, out);
  collect_form(document, out);
  return out;
}

}  // namespace quarn_forms::appearances
