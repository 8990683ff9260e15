// The live form for a script run, and the presence and access overrides that
// scripts set, kept in the interactive-form dictionary between runs and saves
// and applied to a copy of the template before it is laid out.

#include "quarn_platform/utf8.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/script/form.hpp"
#include "script/indices.hpp"
#include "text.hpp"

namespace quarn_xfa::script {

namespace {

using model::Box;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

// Sits in the interactive-form dictionary and holds up to two maps, Presence and Access, each from
// SOM path to the word a script set.
constexpr std::string_view kOverridesKey = "TQXfaOverrides";

// Reads one stored map: at most the first entries, string values held
// directly only; a later key replaces an earlier one.
void read_map(const Document& document, const Dict& stored, std::string_view key,
              std::map<std::string, std::string>& into) {
  const Object* entry = stored.get(key);
  if (!entry) return;
  auto resolved = document.resolve(*entry);
  const Dict* dict = resolved->dict_or_stream_dict();
  if (!dict) return;
  std::size_t seen = 0;
  for (const auto& [name, value] : dict->entries()) {
    // Entries that are not strings count towards the limit as well, though they are not kept.
    if (seen++ >= kMaxOverrideEntries) break;
    if (const PdfString* s = value.as_string()) into[quarn_platform::utf8::lossy(name)] = s->to_text();
  }
}

// Stops at the same limit as read_map, so what is written can be read back whole. The map is
// sorted, so beyond the limit it is the paths last in key order that are left out.
Dict write_map(const std::map<std::string, std::string>& map) {
  Dict out;
  std::size_t stored = 0;
  for (const auto& [som, text] : map) {
    if (stored++ >= kMaxOverrideEntries) break;
    out.set(som, Object(PdfString::text(text)));
  }
  return out;
}

// Trims the word but minds its case. Anything unknown, the empty string included, means Visible.
model::Presence presence_of(std::string_view stored) {
  const std::string_view word = text::trim(stored);
  if (word == "invisible") return model::Presence::Invisible;
  if (word == "hidden") return model::Presence::Hidden;
  if (word == "inactive") return model::Presence::Inactive;
  return model::Presence::Visible;
}

// Compares the word as stored, without trimming; anything unknown means Open.
model::Access access_of(std::string_view stored) {
  if (stored == "readOnly") return model::Access::ReadOnly;
  if (stored == "protected") return model::Access::Protected;
  if (stored == "nonInteractive") return model::Access::NonInteractive;
  return model::Access::Open;
}

// Without an entry the template's own presence stays. With one the entry wins, even when it turns
// a hidden node visible.
void apply_presence(model::Common& common, const std::string& som, const Overrides& overrides) {
  if (auto it = overrides.presence.find(som); it != overrides.presence.end()) common.presence = presence_of(it->second);
}

// Declared ahead because apply_node and apply_list call each other.
void apply_list(std::vector<model::Node>& nodes, std::string_view parent, std::size_t level, const Overrides& overrides);

// One node of the template copy, named or not, and its subtree.
void apply_node(model::Node& node, std::string_view parent, std::uint32_t index, std::size_t level,
                const Overrides& overrides) {
  std::optional<std::string> name = model::common_of(node).name;
  // A nameless field or group still gets a path, under "field" or "group". A nameless subform or
  // area keeps no name, so it takes no override itself, but its children are still visited.
  if (!name && std::holds_alternative<Box<model::Field>>(node)) name = "field";
  if (!name && std::holds_alternative<Box<model::ExclGroup>>(node)) name = "group";
  const std::string som = child_som(parent, name, index);
  if (name) {
    apply_presence(model::common_of(node), som, overrides);
    if (auto* f = std::get_if<Box<model::Field>>(&node)) {
      if (auto it = overrides.access.find(som); it != overrides.access.end()) (*f)->access = access_of(it->second);
    }
  }
  if (auto* s = std::get_if<Box<model::Subform>>(&node)) {
    apply_list((*s)->children, som, level + 1, overrides);
  } else if (auto* a = std::get_if<Box<model::Area>>(&node)) {
    apply_list((*a)->children, som, level + 1, overrides);
  } else if (auto* g = std::get_if<Box<model::ExclGroup>>(&node)) {
    std::vector<model::Field>& fields = (*g)->fields;
    // Fields in a group are not nodes of their own, so they are handled here, with paths built
    // below the group's path; only presence is applied to them.
    const std::vector<std::uint32_t> indices = field_indices(fields);
    for (std::size_t k = 0; k < fields.size(); ++k) {
      const std::optional<std::string> field_name =
          fields[k].common.name ? fields[k].common.name : std::optional<std::string>("field");
      apply_presence(fields[k].common, child_som(som, field_name, indices[k]), overrides);
    }
  }
}

void apply_list(std::vector<model::Node>& nodes, std::string_view parent, std::size_t level,
                const Overrides& overrides) {
  // Bounds the recursion; nodes below this level keep the template's values.
  if (level > kMaxWalkLevel) return;
  // Indices are worked out over the whole sibling list, because a node's index depends on the
  // siblings around it and not on the node alone.
  const model::SomIndices indices = model::SomIndices::of(nodes);
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    apply_node(nodes[k], parent, k < indices.indices.size() ? indices.indices[k] : 0, level, overrides);
  }
}

}  // namespace

// Builds the live form from the template, the data and the overrides. One Walker serves the body
// and the page areas, so its node count, events and capped flag cover both.
LiveForm form_tree(const model::Template& form, const data::DataNode* data, const Overrides& overrides) {
  Walker walker(form, overrides, data);
  std::vector<FormNode> top;
  // The root is a one-node list: it counts as a visited node like any other.
  walker.nodes = 1;
  walker.subform(form.root, "", 0, 0, top);
  LiveForm live;
  // When the walk yields no root node, the form still gets an empty root, with min 0 and max
  // unset, to which page areas can be added.
  if (top.empty()) {
    live.root.max = std::nullopt;
    live.root.min = 0;
  } else {
    live.root = std::move(top.back());
  }
  if (form.root.page_set) {
    const auto& areas = form.root.page_set->page_areas;
    for (std::size_t i = 0; i < areas.size(); ++i) {
      const model::PageArea& area = areas[i];
      // A named area always takes index 0, while a nameless one takes its position: the third
      // becomes "#pageArea[2]".
      const std::string som = area.name ? *area.name + "[0]" : "#pageArea[" + std::to_string(i) + "]";
      std::vector<FormNode> nodes = walker.children(area.nodes, som, 1);
      if (nodes.empty()) continue;
      FormNode node;
      // The Area kind lets the search in refresh_value() pass through this node without using up a
      // step of the data path.
      node.kind = FormNodeKind::Area;
      node.name = area.name ? *area.name : std::string("#pageArea");
      node.som = som;
      node.presence = "visible";
      node.access = "open";
      node.children = std::move(nodes);
      live.root.children.push_back(std::move(node));
    }
  }
  // The events are moved out last, because walking the page areas can still add to them.
  live.events = std::move(walker.events);
  live.capped = walker.capped;
  return live;
}

// Gives a copy of the form dictionary along with its reference, which is empty when the dictionary
// sits directly in the catalog. Changes to the copy are lost unless the caller stores it back,
// through the reference or through the catalog.
std::optional<AcroForm> acroform(const Document& document) {
  auto root = document.root();
  if (!root) return std::nullopt;
  auto catalog = document.get(*root);
  const Dict* cat = catalog ? catalog->dict_or_stream_dict() : nullptr;
  if (!cat) return std::nullopt;
  const Object* entry = cat->get("AcroForm");
  if (!entry) return std::nullopt;
  auto resolved = document.resolve(*entry);
  const Dict* dict = resolved->dict_or_stream_dict();
  if (!dict) return std::nullopt;
  return AcroForm{.dict = *dict, .ref = entry->as_ref()};
}

// A missing or malformed entry is not an error; it reads as no overrides.
Overrides overrides(const Document& document) {
  Overrides out;
  auto form = acroform(document);
  if (!form) return out;
  const Object* entry = form->dict.get(kOverridesKey);
  if (!entry) return out;
  auto resolved = document.resolve(*entry);
  const Dict* stored = resolved->dict_or_stream_dict();
  if (!stored) return out;
  read_map(document, *stored, "Presence", out.presence);
  read_map(document, *stored, "Access", out.access);
  return out;
}

// Replaces the whole stored set rather than merging into it, so the caller must pass every
// override that should last. Without a root or a form nothing is stored, and the call still
// succeeds.
std::expected<void, quarn_cos::CosError> set_overrides(Document& document, const Overrides& overrides) {
  auto root = document.root();
  if (!root) return {};
  auto form = acroform(document);
  if (!form) return {};
  Dict dict = std::move(form->dict);
  // An empty set removes the key, so no empty dictionary is left behind.
  if (overrides.empty()) {
    dict.remove(kOverridesKey);
  } else {
    Dict stored;
    if (!overrides.presence.empty()) stored.set("Presence", Object(write_map(overrides.presence)));
    if (!overrides.access.empty()) stored.set("Access", Object(write_map(overrides.access)));
    dict.set(std::string(kOverridesKey), Object(std::move(stored)));
  }
  if (form->ref) return document.set_existing(form->ref->num, form->ref->generation, Object(std::move(dict)));
  // The form sits inside the catalog here, so the whole catalog is copied, changed and stored
  // back. acroform() has already read the catalog through this reference, which is why the result
  // is used without a test.
  auto catalog = document.get(*root);
  Object changed = *catalog;
  Dict* cat = changed.dict_or_stream_dict_mut();
  if (!cat) return std::unexpected(quarn_cos::CosError::not_dictionary(*root));
  cat->set("AcroForm", Object(std::move(dict)));
  return document.set_existing(root->num, root->generation, std::move(changed));
}

model::Template apply_overrides(const model::Template& form, const Overrides& overrides) {
  model::Template copy = form;
  if (overrides.empty()) return copy;
  // The root is moved into a Node so that apply_node can treat it like any other subform, with
  // index 0 and no parent, and is then moved back into the copy.
  model::Node root = Box<model::Subform>(std::move(copy.root));
  apply_node(root, "", 0, 0, overrides);
  copy.root = std::move(*std::get<Box<model::Subform>>(root));
  return copy;
}

// True for a multi-line text field with no height set in the template; false as well when the path
// names no field.
bool field_grows_with_text(const model::Template& form, std::string_view som) {
  const model::Field* field = data::path::template_field(form, som);
  return field && field->ui == model::UiKind::TextEdit && field->multi_line && !field->common.h;
}

}  // namespace quarn_xfa::script
