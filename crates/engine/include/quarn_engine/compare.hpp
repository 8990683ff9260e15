#pragma once
// Comparing two documents open in one session, the first the older version
// and the second the newer: by words (optionally narrowed to pages of the
// newer one), by rendered pages, as a report document, and as comments
// marking the differences in the newer document (one undo step).

#include <cstddef>
#include <expected>
#include <utility>
#include <vector>

#include "quarn_compare/compare.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/error.hpp"

namespace quarn_engine {
namespace document {
class Document;
}
namespace session {
class Session;
}

namespace compare {

using error::EditError;

// The document's words in page order, rectangles in each page's user space.
// A page whose text can't be read gives none.
std::vector<quarn_compare::Word> words(const document::Document& document);

std::expected<quarn_compare::Comparison, EditError> compare(session::Session& session, doc_state::DocId older,
                                                            doc_state::DocId newer);
// The changes whose newer side lies on one of `pages` (all when empty); the
// word counts stay those of the whole documents.
std::expected<quarn_compare::Comparison, EditError> compare_pages(session::Session& session, doc_state::DocId older,
                                                                  doc_state::DocId newer,
                                                                  const std::vector<std::size_t>& pages);
// Where the rendered pages differ: (page, rectangle in the newer page's
// user space), over the pages both documents have.
std::expected<std::vector<std::pair<std::size_t, quarn_geom::Rect>>, EditError> compare_visual(
    session::Session& session, doc_state::DocId older, doc_state::DocId newer, float dpi);
// The report as the bytes of a new PDF.
std::expected<doc_state::SharedBytes, EditError> compare_report_of(session::Session& session, doc_state::DocId older,
                                                                   doc_state::DocId newer,
                                                                   const std::vector<std::size_t>& pages);
// The comments added to the newer document, in one step labelled "Mark
// differences"; 0 and no step when there is nothing to mark.
std::expected<std::size_t, EditError> mark_differences_of(session::Session& session, doc_state::DocId older,
                                                          doc_state::DocId newer,
                                                          const std::vector<std::size_t>& pages);

}  // namespace compare
}  // namespace quarn_engine
