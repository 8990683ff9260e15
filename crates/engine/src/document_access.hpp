#pragma once
// The engine's own hold on a document's state. Only the session and the
// helpers it runs change a document; they reach its fields through this,
// everyone else through the document's queries.

#include <vector>

#include "quarn_engine/document.hpp"
#include "quarn_engine/document_fields.hpp"

namespace quarn_engine::document {

struct DocumentAccess {
  QUARN_ENGINE_DOCUMENT_FIELDS(QUARN_ENGINE_DOCUMENT_FIELD_ACCESSOR)
};

// Every layer of the document with the visibility the viewer shows it in,
// changed or not: what rendering and printing are handed.
std::vector<quarn_render::raster::LayerChoice> layer_choices(const Document& doc);

}  // namespace quarn_engine::document

namespace quarn_engine {
using document::DocumentAccess;
}
