/*
 * Answers the questions about a view with fixed values, default facts and a render key of 0, and
 * ignores the change requests.
 */
#include "needs/ccache.hpp"

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::cache::needs {

ViewFacts view_facts(const DocView&) { return {}; }
ScaleKey render_key(const DocView&) { return 0; }
void drop_text_selection(DocView&) {}
void drop_text_selection_on(DocView&, PageIndex) {}
void apply_page_list(DocView&, const quarn_render::inspect::DocInfo&) {}

}  // namespace quarn_desktop::canvas::cache::needs
