#pragma once
// The Fill & Sign text field drawn over its page each frame while text is
// being typed there.

#include <optional>
#include <span>
#include <utility>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/type_box.hpp"
#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::fill_sign {

using tool_states::fill_sign::TextStyle;
using tool_states::fill_sign::TypeBox;

// The field's width in pixels: the widest line plus its margins, room for
// about eight characters at least, and between 60 and 600.
float field_width(float text_width, double size, float scale);

// Places the field at the box's anchor on its drawn page and runs it;
// Escape drops the box, losing the keyboard turns it into the pending edit
// (nothing when the text is blank).
void canvas_frame(weft_ui::tk::Context& ctx, std::optional<TypeBox>& box,
                  std::optional<quarn_engine::edit::Edit>& pending_edit,
                  std::span<const std::pair<std::size_t, canvas::xform::PageXform>> drawn,
                  const canvas::xform::DocInfo* info, weft_ui::tk::Rect viewport,
                  quarn_engine::doc_state::DocId doc);

}  // namespace quarn_desktop::tools::fill_sign
