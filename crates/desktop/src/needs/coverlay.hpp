#pragma once
// The view's form-filling state, which the view will hold as a member of its
// own; a stand-in until it does.

#include "quarn_desktop/canvas/field_editors.hpp"

namespace quarn_desktop::canvas {

struct DocView;

namespace needs_coverlay {

// view.field_editors
field_editors::FieldEditors& field_editors(DocView& view);

}  // namespace needs_coverlay
}  // namespace quarn_desktop::canvas
