#pragma once
// The object selection's frame on one page in Edit mode: a Ctrl-, Shift- or
// Command-click adds the object under the pointer to the selection (or takes
// it out), a drag that starts on a selected object moves them all as one
// edit, Delete or Backspace deletes them as one step, and a plain click
// lets the selection go.

#include <cstddef>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "weft_ui/tk/painter.hpp"
#include "weft_ui/tk/response.hpp"

namespace weft_ui::tk {
class Context;
}
namespace quarn_engine::document {
class Document;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::object_ui {

struct ObjectInput {
  const weft_ui::tk::Response* response = nullptr;
  canvas::xform::PageXform xf;
  const quarn_engine::document::Document* document = nullptr;
  std::size_t page = 0;
  std::optional<weft_ui::tk::Vec2> pointer;
  std::optional<weft_ui::tk::Vec2> press_origin;
  bool primary_down = false;
  bool interact = false;
};

// True when the selection used the pointer on this page.
bool object_input(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const ObjectInput& in,
                  canvas::DocView& view);

// Whether the point is inside the rectangle and inside the clip rectangle,
// edges included.
bool inside_clipped(weft_ui::tk::Rect rect, weft_ui::tk::Rect clip, weft_ui::tk::Vec2 point);

}  // namespace quarn_desktop::tools::object_ui
