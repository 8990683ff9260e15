// Reading a field's trigger actions from the document's object layer.

#include "quarn_engine/field_actions.hpp"

#include "document_access.hpp"

namespace quarn_engine::field_actions {

std::expected<std::vector<quarn_forms::actions::TriggerAction>, quarn_forms::FormError> list(
    const document::Document& document, std::string_view name) {
  const auto& editor = DocumentAccess::editor(document);
  // A document without an editor has no objects to read here, so the answer is an empty vector as
  // a success, not an error.
  if (!editor) return std::vector<quarn_forms::actions::TriggerAction>{};
  return quarn_forms::actions::field_actions(editor->doc, name);
}

std::expected<std::vector<quarn_forms::actions::ChainCount>, quarn_forms::FormError> chains(
    const document::Document& document, std::string_view name) {
  const auto& editor = DocumentAccess::editor(document);
  // Same rule as in list: without an editor the name is never looked up, so even an unknown one
  // gives an empty success.
  if (!editor) return std::vector<quarn_forms::actions::ChainCount>{};
  return quarn_forms::actions::field_action_chains(editor->doc, name);
}

}  // namespace quarn_engine::field_actions
