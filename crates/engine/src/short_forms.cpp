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

}  // namespace quarn_engine::session

namespace quarn_engine::compare {

std::expected<doc_state::SharedBytes, EditError> compare_report(session::Session& session, doc_state::DocId older,
                                                                doc_state::DocId newer) {
  return compare_report_of(session, older, newer, {});
}

std::expected<std::size_t, EditError> mark_differences(session::Session& session, doc_state::DocId older,
                                                       doc_state::DocId newer) {
  return mark_differences_of(session, older, newer, {});
}

}  // namespace quarn_engine::compare
