// The state a previous viewer saved for the form's objects (presence, access,
// caption text), carried into the template model while it is parsed.

#include <map>

#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"

namespace quarn_xfa::parse {

using detail::attr;

namespace {

bool is_container(std::string_view name) {
  return name == "subform" || name == "subformSet" || name == "field" || name == "exclGroup" || name == "draw" ||
         name == "area";
}

// The saved caption text: caption/value/text whose first child is text.
const std::string* caption_text(const Element& e) {
  const Element* text = nullptr;
  if (const Element* caption = child(e, "caption")) {
    if (const Element* value = child(*caption, "value")) text = child(*value, "text");
  }
  if (!text || text->children.empty()) return nullptr;
  if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&text->children.front())) return &t->text;
  return nullptr;
}

}  // namespace

void apply_saved_state(std::vector<model::Node>& nodes, const Element& element, std::size_t depth) {
  if (depth > kMaxContainerDepth) return;
  std::map<std::string, std::size_t, std::less<>> seen;
  for (const Element* e : element.elements()) {
    if (!is_container(e->name)) continue;
    const auto name = attr(*e, "name");
    if (!name || name->empty()) continue;
    const std::size_t k = seen[std::string(*name)]++;
    // The (k+1)-th template node of that name, of whatever kind: the n-th
    // saved object of a name restores the n-th template object of it.
    model::Node* target = nullptr;
    std::size_t found = 0;
    for (auto& node : nodes) {
      const auto& node_name = model::common_of(node).name;
      if (node_name && *node_name == *name && found++ == k) {
        target = &node;
        break;
      }
    }
    if (!target) continue;
    if (auto presence = attr(*e, "presence")) model::common_of(*target).presence = detail::presence_of(presence);
    if (auto* subform = std::get_if<model::Box<model::Subform>>(target)) {
      apply_saved_state((*subform)->children, *e, depth + 1);
    } else if (auto* area = std::get_if<model::Box<model::Area>>(target)) {
      apply_saved_state((*area)->children, *e, depth + 1);
    } else if (auto* boxed = std::get_if<model::Box<model::Field>>(target)) {
      model::Field& field = **boxed;
      const auto access = attr(*e, "access");
      if (access == "open") field.access = model::Access::Open;
      else if (access == "readOnly") field.access = model::Access::ReadOnly;
      else if (access == "protected") field.access = model::Access::Protected;
      else if (access == "nonInteractive") field.access = model::Access::NonInteractive;
      if (const std::string* text = caption_text(*e); text && field.caption) field.caption->value = model::value::Text{*text};
    }
  }
}

}  // namespace quarn_xfa::parse
