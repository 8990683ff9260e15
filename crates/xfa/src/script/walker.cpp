// The script walk: one depth-first pass over the template that yields the
// form's objects as scripts see them and its script events, bounded so that
// a hostile template costs a fixed amount of work.

#include <algorithm>
#include <limits>
#include <map>

#include "quarn_xfa/data/dates.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/script/form.hpp"
#include "script/indices.hpp"
#include "text.hpp"

namespace quarn_xfa::script {

namespace {

using model::Box;

// The switch has no default; the return after it covers a value outside the enumerators.
std::string_view presence_word(model::Presence presence) {
  switch (presence) {
    case model::Presence::Visible: return "visible";
    case model::Presence::Invisible: return "invisible";
    case model::Presence::Hidden: return "hidden";
    case model::Presence::Inactive: return "inactive";
  }
  return "visible";
}

std::string_view access_word(model::Access access) {
  switch (access) {
    case model::Access::Open: return "open";
    case model::Access::ReadOnly: return "readOnly";
    case model::Access::Protected: return "protected";
    case model::Access::NonInteractive: return "nonInteractive";
  }
  return "open";
}

// The text a content value shows: a text's, or a rich text's plain text.
std::string content_text(const model::Value& value) {
  if (const auto* t = std::get_if<model::value::Text>(&value)) return t->text;
  if (const auto* r = std::get_if<model::value::Rich>(&value)) return r->rich.plain();
  return {};
}

// A script of white space alone counts as no script, the same test push_events applies before it
// records one.
bool has_text(const model::Script& script) { return !text::trim(script.source).empty(); }
bool any_text(const std::vector<model::Script>& scripts) { return std::ranges::any_of(scripts, has_text); }
bool field_has_scripts(const model::Field& f) {
  return any_text(f.events) || (f.calculate && has_text(*f.calculate)) || (f.validate && has_text(*f.validate));
}

// Stops at the first script found. The level check matches Walker::children, which yields nothing
// past kMaxWalkLevel, so scripts nested deeper than the walk goes are not reported here either.
bool list_has_scripts(const std::vector<model::Node>& nodes, std::size_t level) {
  for (const model::Node& node : nodes) {
    if (const auto* s = std::get_if<Box<model::Subform>>(&node)) {
      if (any_text((*s)->events)) return true;
      if (level + 1 <= kMaxWalkLevel && list_has_scripts((*s)->children, level + 1)) return true;
    } else if (const auto* a = std::get_if<Box<model::Area>>(&node)) {
      if (level + 1 <= kMaxWalkLevel && list_has_scripts((*a)->children, level + 1)) return true;
    } else if (const auto* f = std::get_if<Box<model::Field>>(&node)) {
      if (field_has_scripts(**f)) return true;
    } else if (const auto* g = std::get_if<Box<model::ExclGroup>>(&node)) {
      if (any_text((*g)->events) || std::ranges::any_of((*g)->fields, field_has_scripts)) return true;
    }
  }
  return false;
}

}  // namespace

// An unnamed node adds no step: its path is its parent's, and its children are addressed as if
// they sat directly under that parent. With parent "form[0]", name "row" and index 2 the result is
// "form[0].row[2]"; with an empty parent it is "row[2]".
std::string child_som(std::string_view parent, const std::optional<std::string>& name, std::uint32_t index) {
  if (!name) return std::string(parent);
  std::string out;
  if (!parent.empty()) {
    out.append(parent);
    out += '.';
  }
  out += *name;
  out += '[';
  out += std::to_string(index);
  out += ']';
  return out;
}

// Each field's index among the earlier fields of its name; unnamed ones 0.
std::vector<std::uint32_t> field_indices(const std::vector<model::Field>& fields) {
  std::vector<std::uint32_t> out;
  out.reserve(fields.size());
  // The keys are views into the fields' own names, which stay put while the map lives. Fields
  // named a, b, a, unnamed, a give 0, 0, 1, 0, 2.
  std::map<std::string_view, std::uint32_t> seen;
  for (const model::Field& f : fields) {
    if (!f.common.name) {
      out.push_back(0);
      continue;
    }
    std::uint32_t& n = seen[*f.common.name];
    out.push_back(n);
    // The count stays at the 32-bit maximum instead of wrapping to 0, which would repeat the first
    // field's index.
    if (n < std::numeric_limits<std::uint32_t>::max()) ++n;
  }
  return out;
}

// The data's value wins over the template's, but blank data counts as no data and falls through to
// the template's content. Whichever is used is trimmed and passes through the field's saved_value;
// a field with neither gives an empty string.
std::string field_value(const model::Template& form, const model::Field& field, const data::DataNode* data,
                        std::string_view som) {
  if (data) {
    if (auto text = data->value_at(data::path::data_path(form, som))) {
      const std::string_view trimmed = text::trim(*text);
      if (!trimmed.empty()) return field.saved_value(Walker::as_scripts_read(field, trimmed));
    }
  }
  if (const auto* t = std::get_if<model::value::Text>(&field.value)) return field.saved_value(text::trim(t->text));
  if (const auto* r = std::get_if<model::value::Rich>(&field.value)) {
    // The plain text is held in a local because trim returns a view into it.
    const std::string plain = r->rich.plain();
    return field.saved_value(text::trim(plain));
  }
  return {};
}

// Turns a date written in the field's data pattern into ISO form. Text that does not fit the
// pattern, or a field without such a pattern, keeps its text unchanged.
std::string Walker::as_scripts_read(const model::Field& field, std::string_view text) {
  if (auto letters = data::dates::data_date_letters(field)) {
    if (auto iso = data::dates::pattern_to_iso(text, *letters)) return *iso;
  }
  return std::string(text);
}

std::string Walker::presence(const std::optional<std::string>& name, std::string_view som,
                             model::Presence presence) const {
  // The stored override is looked up for named nodes alone. An unnamed subform, area or draw
  // carries its parent's path, so a lookup would give it the override meant for the parent.
  if (name) {
    if (auto it = overrides.presence.find(std::string(som)); it != overrides.presence.end()) return it->second;
  }
  return std::string(presence_word(presence));
}

// Records a node's scripts in a fixed order: its events, then calculate, then validate. A script
// over the byte limit sets capped and drops the rest of this node's scripts too, but adds nothing
// to script_bytes, so a later node with shorter scripts may still be recorded.
void Walker::push_events(std::string_view som, const std::vector<model::Script>& scripts,
                         const std::optional<model::Script>& calculate, const std::optional<model::Script>& validate,
                         const std::optional<std::string>& message) {
  // Tested once per node, so a node may take the list a few events past the cap.
  if (events.size() >= kMaxEvents) {
    capped = true;
    return;
  }
  auto add = [&](const model::Script& script, std::string_view activity, bool validating) {
    if (text::trim(script.source).empty()) return true;
    const std::uint64_t length = script.source.size();
    // The length is tested first so that the subtraction cannot wrap below zero, and the sum is
    // never formed, so it cannot overflow.
    if (length > kMaxScriptBytes || script_bytes > kMaxScriptBytes - length) {
      capped = true;
      return false;
    }
    script_bytes += length;
    events.push_back(ScriptEvent{.som = std::string(som),
                                 .activity = std::string(activity),
                                 .source = script.source,
                                 .message = validating ? message : std::nullopt,
                                 .formcalc = script.formcalc});
    return true;
  };
  for (const model::Script& script : scripts) {
    if (!add(script, script.activity, false)) return;
  }
  if (calculate && !add(*calculate, "calculate", false)) return;
  if (validate) add(*validate, "validate", true);
}

// Builds the node for a field, alone or inside an exclusion group. An unnamed field takes the name
// "field" and so gets a path step of its own, unlike an unnamed subform or area. A present
// group_value, even an empty one, means the field is a member of a group.
FormNode Walker::field(const model::Field& f, std::string_view parent, std::uint32_t index,
                       const std::optional<std::string>& group_value) {
  const std::optional<std::string> name = f.common.name ? f.common.name : std::optional<std::string>("field");
  FormNode node;
  node.kind = FormNodeKind::Field;
  node.name = *name;
  node.som = child_som(parent, name, index);
  if (group_value) {
    // A member's first item is its on value. If the group holds "2", the member whose first item
    // is "2" reads "2" and a member whose first item is "1" reads empty.
    const std::string on = f.items.empty() ? std::string() : f.items.front();
    node.value = on == *group_value ? on : std::string();
  } else {
    node.value = field_value(form, f, data, node.som);
  }
  push_events(node.som, f.events, f.calculate, f.validate, f.validate_message);
  node.presence = presence(name, node.som, f.common.presence);
  // No test for a name is needed as in presence(), since the path always has this field's own
  // step.
  if (auto it = overrides.access.find(node.som); it != overrides.access.end()) {
    node.access = it->second;
  } else {
    node.access = std::string(access_word(f.access));
  }
  node.display_picture = f.display_picture;
  node.numeric = f.numeric;
  node.index = index;
  return node;
}

// Appends one node for each instance of the subform. The caller has already counted the first
// instance in nodes; later ones are counted here. False means the node limit was reached:
// instances built so far stay in out, and the caller must stop.
bool Walker::subform(const model::Subform& sub, std::string_view parent, std::uint32_t index, std::size_t level,
                     std::vector<FormNode>& out) {
  const std::optional<std::string>& name = sub.common.name;
  // An absent maximum also compares unequal to 1, so an unbounded subform is repeatable.
  const bool repeatable = sub.max != std::optional<std::uint32_t>(1);
  // Counted as the layout counts: data without rows of this subform leaves
  // the instances the form starts with, so that scripts see (and add to)
  // the instances shown on the page.
  std::uint64_t n = sub.initial;
  if (data && name && repeatable) {
    const std::uint64_t found = data->count(data::path::data_path(form, parent), *name);
    if (found > 0) n = found;
  }
  // The template's maximum applies first, then the walk's own limit, and the floor of one comes
  // last. Five data rows with a maximum of 3 give 3 instances; an initial count of 0 without rows
  // still gives one, so scripts can reach the subform.
  if (sub.max) n = std::min<std::uint64_t>(n, *sub.max);
  n = std::min<std::uint64_t>(n, kMaxInstances);
  if (n == 0) n = 1;
  for (std::uint32_t k = 0; k < n; ++k) {
    if (k > 0) {
      if (nodes > kMaxWalkNodes - 1) {
        capped = true;
        return false;
      }
      ++nodes;
    }
    // Instances take consecutive indices from the subform's own: index 2 with three instances
    // gives 2, 3 and 4. Where the sum would pass 32 bits the starting index is used again.
    const std::uint32_t i = index > std::numeric_limits<std::uint32_t>::max() - k ? index : index + k;
    FormNode node;
    node.kind = FormNodeKind::Subform;
    node.name = name ? *name : std::string("#subform");
    node.som = child_som(parent, name, i);
    node.presence = presence(name, node.som, sub.common.presence);
    node.access = "open";
    node.max = sub.max;
    node.min = sub.min;
    node.index = i;
    node.repeatable = repeatable;
    // Recorded before the children are walked, so a subform's events precede those of its
    // descendants, and each instance gets its own copies under its own path.
    push_events(node.som, sub.events, std::nullopt, std::nullopt, std::nullopt);
    node.children = children(sub.children, node.som, level + 1);
    out.push_back(std::move(node));
  }
  return true;
}

// Walks one list of siblings in template order. Past the level limit the list is empty and capped
// is left as it was; at the node limit capped is set and the siblings built so far are returned.
std::vector<FormNode> Walker::children(const std::vector<model::Node>& siblings, std::string_view parent,
                                       std::size_t level) {
  std::vector<FormNode> out;
  if (level > kMaxWalkLevel) return out;
  const model::SomIndices indices = model::SomIndices::of(siblings);
  for (std::size_t s = 0; s < siblings.size(); ++s) {
    if (nodes > kMaxWalkNodes - 1) {
      capped = true;
      return out;
    }
    ++nodes;
    const model::Node& sibling = siblings[s];
    const std::uint32_t index = s < indices.indices.size() ? indices.indices[s] : 0;
    if (const auto* sub = std::get_if<Box<model::Subform>>(&sibling)) {
      // A false result leaves the later siblings out as well, since the node limit is used up.
      if (!subform(**sub, parent, index, level, out)) return out;
    } else if (const auto* area = std::get_if<Box<model::Area>>(&sibling)) {
      const std::optional<std::string>& name = (*area)->common.name;
      FormNode node;
      node.kind = FormNodeKind::Area;
      node.name = name ? *name : std::string("#area");
      node.som = child_som(parent, name, index);
      node.presence = presence(name, node.som, (*area)->common.presence);
      node.access = "open";
      node.index = index;
      node.children = children((*area)->children, node.som, level + 1);
      out.push_back(std::move(node));
    } else if (const auto* f = std::get_if<Box<model::Field>>(&sibling)) {
      out.push_back(field(**f, parent, index, std::nullopt));
    } else if (const auto* draw = std::get_if<Box<model::Draw>>(&sibling)) {
      const std::optional<std::string>& name = (*draw)->common.name;
      FormNode node;
      node.kind = FormNodeKind::Draw;
      node.name = name ? *name : std::string("draw");
      // The path is built from the real name, not from the "draw" fallback, so an unnamed draw
      // shares its parent's path.
      node.som = child_som(parent, name, index);
      node.value = content_text((*draw)->value);
      node.presence = presence(name, node.som, (*draw)->common.presence);
      node.access = "open";
      node.index = index;
      out.push_back(std::move(node));
    } else if (const auto* g = std::get_if<Box<model::ExclGroup>>(&sibling)) {
      const model::ExclGroup& group = **g;
      // Named like an unnamed field, so that the group has its own path for its data, its
      // overrides and its members.
      const std::optional<std::string> name =
          group.common.name ? group.common.name : std::optional<std::string>("group");
      FormNode node;
      node.kind = FormNodeKind::ExclGroup;
      node.name = *name;
      node.som = child_som(parent, name, index);
      std::optional<std::string> value;
      if (data) {
        if (auto text = data->text_at(data::path::data_path(form, node.som))) {
          const std::string_view trimmed = text::trim(*text);
          if (!trimmed.empty()) value = std::string(trimmed);
        }
      }
      node.value = value.value_or("");
      node.presence = presence(name, node.som, group.common.presence);
      node.access = "open";
      node.index = index;
      push_events(node.som, group.events, std::nullopt, std::nullopt, std::nullopt);
      const std::vector<std::uint32_t> field_index = field_indices(group.fields);
      // Always holds a value, empty when nothing is selected. Passing nullopt would make field()
      // read each member as a field standing alone, with its own data or template value.
      const std::optional<std::string> group_value = value.value_or("");
      for (std::size_t k = 0; k < group.fields.size(); ++k) {
        if (nodes > kMaxWalkNodes - 1) {
          // Leaves the member loop only, so the group is still added with the members built so
          // far.
          capped = true;
          break;
        }
        ++nodes;
        node.children.push_back(field(group.fields[k], node.som, field_index[k], group_value));
      }
      out.push_back(std::move(node));
    }
  }
  return out;
}

// Looks for scripts without building nodes or reading data. The search also covers the nodes of
// the page areas, which lie outside the root's children; both start at level 1, one below the
// root.
bool has_scripts(const model::Subform& root) {
  if (any_text(root.events)) return true;
  if (list_has_scripts(root.children, 1)) return true;
  if (root.page_set) {
    for (const model::PageArea& area : root.page_set->page_areas) {
      if (list_has_scripts(area.nodes, 1)) return true;
    }
  }
  return false;
}

}  // namespace quarn_xfa::script
