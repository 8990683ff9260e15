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

// Every document-level script, sorted by name and then by text (as bytes).
// Damaged parts of the tree are skipped; the walk takes at most 10000 nodes.
std::vector<NamedScript> document_scripts_named(const quarn_cos::document::Document& document);
// The same scripts without their names, in the same order.
std::vector<std::string> document_scripts(const quarn_cos::document::Document& document);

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
