#pragma once
// For tests only: a document's state set up directly, for states no edit
// makes (a document that could not be read for editing, bytes that can't be
// parsed, a given list of links). The program itself never includes this.

#include "quarn_engine/document.hpp"
#include "quarn_engine/document_fields.hpp"

namespace quarn_engine::document {

struct TestHook {
  QUARN_ENGINE_DOCUMENT_FIELDS(QUARN_ENGINE_DOCUMENT_FIELD_ACCESSOR)
};

}  // namespace quarn_engine::document
