#pragma once
// The form as scripts see it: one depth-first walk over the template gives
// the tree of objects (SOM paths, values, presence, access) and the list of
// script events, and the presence and access that earlier script runs set
// are kept in the document and applied to the template before layout.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::script {

// Limits of one walk.
inline constexpr std::uint64_t kMaxWalkNodes = 200000;
inline constexpr std::size_t kMaxEvents = 20000;
inline constexpr std::uint64_t kMaxScriptBytes = 67108864;
inline constexpr std::size_t kMaxWalkLevel = 64;
inline constexpr std::uint32_t kMaxInstances = 50;
// Entries read or stored per override map.
inline constexpr std::size_t kMaxOverrideEntries = 10000;

// One script to run.
struct ScriptEvent {
  std::string som;       // the object whose script it is
  std::string activity;  // "click", "initialize", ..., "calculate", "validate"
  std::string source;    // as the template holds it
  std::optional<std::string> message;  // a "validate" event's message only
  bool formcalc = true;
  bool operator==(const ScriptEvent&) const = default;
};

enum class FormNodeKind : std::uint8_t { Subform, Field, ExclGroup, Draw, Area };

// One object of the form as scripts see it.
struct FormNode {
  std::optional<FormNodeKind> kind;  // none: an empty placeholder
  std::string name;
  std::string som;
  std::string value;
  std::string presence;
  std::string access;
  std::vector<FormNode> children;
  std::optional<std::string> display_picture;
  std::optional<std::uint32_t> max = 1;  // none: unlimited
  std::uint32_t min = 1;
  std::uint32_t index = 0;
  bool numeric = false;
  bool repeatable = false;
  bool operator==(const FormNode&) const = default;
};

// Presence and access set by scripts, by SOM path.
struct Overrides {
  std::map<std::string, std::string> presence;
  std::map<std::string, std::string> access;
  bool empty() const { return presence.empty() && access.empty(); }
  bool operator==(const Overrides&) const = default;
};

// The result of one walk.
struct LiveForm {
  FormNode root;
  std::vector<ScriptEvent> events;
  bool capped = false;  // a limit cut the tree or the event list short
};

// The state of one walk. The template, overrides and data are only read and
// must outlive the walker.
struct Walker {
  std::vector<ScriptEvent> events;
  const model::Template& form;
  const Overrides& overrides;
  const data::DataNode* data = nullptr;
  std::uint64_t script_bytes = 0;
  std::uint64_t nodes = 0;
  bool capped = false;

  Walker(const model::Template& form, const Overrides& overrides, const data::DataNode* data)
      : form(form), overrides(overrides), data(data) {}

  // The nodes of `siblings` and their subtrees; their events are appended.
  std::vector<FormNode> children(const std::vector<model::Node>& siblings, std::string_view parent, std::size_t level);
  // A field's node; `group_value` is set only for the fields of an exclusion group.
  FormNode field(const model::Field& field, std::string_view parent, std::uint32_t index,
                 const std::optional<std::string>& group_value);
  // Appends the node's events: its scripts, then calculate, then validate.
  void push_events(std::string_view som, const std::vector<model::Script>& scripts,
                   const std::optional<model::Script>& calculate, const std::optional<model::Script>& validate,
                   const std::optional<std::string>& message);
  // The presence word; an override is looked up only for a named node.
  std::string presence(const std::optional<std::string>& name, std::string_view som, model::Presence presence) const;
  // A data date in the field's numeric data picture becomes ISO text.
  static std::string as_scripts_read(const model::Field& field, std::string_view text);

  // Walks one subform with SOM index `index`: its instances go to `out`.
  // False when the node limit stopped the sibling list.
  bool subform(const model::Subform& sub, std::string_view parent, std::uint32_t index, std::size_t level,
               std::vector<FormNode>& out);
};

// The child SOM path: `parent` itself for an unnamed node.
std::string child_som(std::string_view parent, const std::optional<std::string>& name, std::uint32_t index);

// A field's value as the walk reads it from the data (trimmed, dates made
// ISO, normalised as the field keeps values), else from the template.
std::string field_value(const model::Template& form, const model::Field& field, const data::DataNode* data,
                        std::string_view som);

// True when any script of the form has text.
bool has_scripts(const model::Subform& root);

// The live form: the root subform's node with the page areas that hold
// something appended to its children, and every script event. Never fails.
LiveForm form_tree(const model::Template& form, const data::DataNode* data, const Overrides& overrides);

// An owned copy of the interactive-form dictionary and where it lives: the
// reference when the catalog's AcroForm is indirect, none when it is held in
// the catalog.
struct AcroForm {
  quarn_cos::object::Dict dict;
  std::optional<quarn_cos::object::ObjRef> ref;
};
std::optional<AcroForm> acroform(const quarn_cos::document::Document& document);

// The stored overrides; empty maps when there are none or they don't read.
Overrides overrides(const quarn_cos::document::Document& document);
// Stores the overrides, or removes the stored ones when both maps are empty.
std::expected<void, quarn_cos::CosError> set_overrides(quarn_cos::document::Document& document, const Overrides& overrides);
// A deep copy of the template with the overrides applied.
model::Template apply_overrides(const model::Template& form, const Overrides& overrides);
// True when `som` names a multi-line text field without a fixed height.
bool field_grows_with_text(const model::Template& form, std::string_view som);

}  // namespace quarn_xfa::script
