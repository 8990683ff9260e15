#pragma once
// The context menu of the image the image tool selected: quick actions,
// clipboard, crop removal, flips, stacking order, replacing and saving, and
// hand-overs to other tools. It only records: an entry queues one edit on
// the view, or leaves one image request, or changes the image selection.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/tools/edit_text_ui/image.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::edit_text_ui::image {

// `point` is the remembered menu point; `rotation` the page as displayed
// (the view's turn plus the page's own), in degrees.
void image_context_menu(weft_ui::tk::Ui& ui, canvas::DocView& view, std::span<const PageImage> images,
                        std::size_t page, std::size_t index, bool can_paste,
                        std::optional<canvas::CanvasAction>& request, std::optional<canvas::PagePoint> point,
                        std::uint16_t rotation, weft_ui::tk::Id popup);

}  // namespace quarn_desktop::tools::edit_text_ui::image
