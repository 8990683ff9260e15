// PDF/A and the standards a document claims, over the object layer.
#include "quarn_engine/document.hpp"

namespace quarn_engine::document {

quarn_preflight::Declared Document::standards() const {
  if (!editor_) return {};
  return quarn_preflight::declared(editor_->doc);
}

std::vector<quarn_preflight::Issue> Document::pdfa_verify(quarn_preflight::Level level) const {
  if (!editor_) return {};
  return quarn_preflight::verify(editor_->doc, level);
}

}  // namespace quarn_engine::document
