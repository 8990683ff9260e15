/*
 * Bridges a document view to selection functions that work on plain facts instead of the view
 * itself. Each query builds a fresh set of facts, so it sees the view's current page and layout.
 */
#include "quarn_desktop/canvas/selection_view.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas::selection {

ViewFacts facts_of(const DocView& view) {
  ViewFacts facts;
  facts.continuous = view.continuous;
  facts.organize = view.organize;
  facts.page_count = view.page_count;
  facts.current_page = view.current_page;
  // The lambda refers to the view's own text cache, so the facts must not outlive the view. A page
  // not held there gives null.
  facts.texts = [&held = view.cache.page_text](std::size_t page) -> const PageText* {
    auto it = held.find(page);
    return it == held.end() ? nullptr : it->second.get();
  };
  return facts;
}

bool select_all(DocView& view) {
  // The page grid's selection: every page, anchored on the current one.
  if (view.organize) return view.select_all_pages();
  return select_all(view.selection, facts_of(view));
}

std::optional<std::string> selected_text(const DocView& view) {
  return selected_text(view.selection, facts_of(view));
}

std::optional<std::pair<std::size_t, std::vector<Quad>>> selection_quads(
    const DocView& view, const std::vector<quarn_render::inspect::model::PageInfo>& pages) {
  return selection_quads(view.selection, facts_of(view).texts, pages);
}

}  // namespace quarn_desktop::canvas::selection
