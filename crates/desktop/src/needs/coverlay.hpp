#pragma once
// View members and operations the overlay pass needs that other parts of
// the canvas provide; stand-ins until they exist.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::canvas {

struct DocView;

namespace needs_coverlay {

// view.requests.pending_edit
std::optional<quarn_engine::edit::Edit>& pending_edit(DocView& view);
// view.current_page
std::optional<std::size_t> current_page(const DocView& view);
// view.viewport
xform::Rect viewport(const DocView& view);
// view.pages_on_screen
std::span<const std::pair<std::size_t, xform::PageXform>> pages_on_screen(const DocView& view);
// view.field_editors (the form-filling group, added to the view at merge)
field_editors::FieldEditors& field_editors(DocView& view);
// DocView::go_to_page
void go_to_page(DocView& view, std::size_t page);

}  // namespace needs_coverlay
}  // namespace quarn_desktop::canvas
