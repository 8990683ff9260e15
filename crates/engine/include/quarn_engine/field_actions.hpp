#pragma once
// The actions a form field runs on its mouse and focus triggers, read from
// the document as it stands.

#include <expected>
#include <string_view>
#include <vector>

#include "quarn_forms/actions.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_engine::field_actions {

// The field's trigger actions (of its first widget) in trigger order; none
// for a document held without its object layer. A field that does not
// exist is the form reader's error.
std::expected<std::vector<quarn_forms::actions::TriggerAction>, quarn_forms::FormError> list(
    const document::Document& document, std::string_view name);

// Per trigger, how many further actions follow the listed one in its chain;
// none for a document held without its object layer.
std::expected<std::vector<quarn_forms::actions::ChainCount>, quarn_forms::FormError> chains(
    const document::Document& document, std::string_view name);

}  // namespace quarn_engine::field_actions
