// The fixed-argument entry points the command-line program and its
// automation server use: each calls its general form with the one value it
// fixes and hands back the answer unchanged.

#include "quarn_engine/compare.hpp"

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
