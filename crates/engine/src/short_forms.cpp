// The fixed-argument entry points the command-line program and its
// automation server use: each calls its general form with the one value it
// fixes and hands back the answer unchanged.

#include "quarn_engine/compare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/session.hpp"

namespace quarn_engine::document {

std::expected<quarn_measure::Scale, std::string> Document::measurement_scale(std::size_t page,
                                                                             quarn_measure::Point user) const {
  return measurement_scale_or(page, user, 1.0 / 72, "in");
}

}  // namespace quarn_engine::document

namespace quarn_engine::session {

std::optional<quarn_render::raster::RenderConfig> Session::render_config(DocId id) const {
  const document::Document* doc = get(id);
  if (!doc) return std::nullopt;
  return doc->render_config();
}

std::expected<SharedBytes, EditError> Session::compare_report(DocId older, DocId newer) {
  return compare::compare_report_of(*this, older, newer, {});
}

std::expected<std::size_t, EditError> Session::mark_differences(DocId older, DocId newer) {
  return compare::mark_differences_of(*this, older, newer, {});
}

}  // namespace quarn_engine::session
