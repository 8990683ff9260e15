#pragma once
// The view's text selection read against the view itself: Select All, the
// selected text and the markup quadrilaterals, with the view's page texts,
// layout and page count as the selection model needs them.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/selection.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::canvas::selection {

// What the whole-view operations read of this view; the text lookup holds
// a reference to the view's page-text cache.
ViewFacts facts_of(const DocView& view);

// Select All for the view: every page in organise mode, else the whole
// document in continuous scrolling with more than one page, else the
// current page's text. True when something is selected afterwards.
bool select_all(DocView& view);

std::optional<std::string> selected_text(const DocView& view);

std::optional<std::pair<std::size_t, std::vector<Quad>>> selection_quads(
    const DocView& view, const std::vector<quarn_render::inspect::model::PageInfo>& pages);

}  // namespace quarn_desktop::canvas::selection
