#pragma once
// Where the form's scripts are stored: the document-level JavaScript of the
// catalog's name tree, and the JavaScript a field runs for one event.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::scripting {

// A document-level script: its name in the name tree and its text.
using NamedScript = std::pair<std::string, std::string>;

struct DocumentScripts {
  // Sorted by name and then by text (as bytes).
  std::vector<NamedScript> scripts;
  // What of the tree could not be read (a node, its kids or its pairs, or
  // what lies past the node limit), one sentence each; empty when all of it
  // was read. A tree with unread parts may hold more scripts than listed.
  std::vector<std::string> unread;
};

// Every document-level script. Damaged parts of the tree are passed over
// and named; the walk takes at most 10000 nodes.
DocumentScripts document_scripts_named(const quarn_cos::document::Document& document);
// The same scripts without their names, in the same order.
std::vector<std::string> document_scripts(const DocumentScripts& read);

// Adds the script under the name, replacing every entry of that name; with
// no script, removes them. A tree whose root has kids is refused.
std::expected<void, FormError> set_document_script(quarn_cos::document::Document& document,
                                                   std::string_view name,
                                                   const std::optional<std::string>& script);

// Sets or removes (no script) the field's script for one event: "keystroke",
// "format", "validate", "calculate" (in the field's /AA) or "mouse_up" (the
// /A of every widget). A calculate script keeps the calculation order in
// step.
std::expected<void, FormError> set_field_script(quarn_cos::document::Document& document,
                                                std::string_view name, std::string_view event,
                                                const std::optional<std::string>& script);

}  // namespace quarn_forms::scripting
