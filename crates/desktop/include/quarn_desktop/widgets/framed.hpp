#pragma once
// A group of controls in a filled, rounded frame.

#include <functional>
#include <optional>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

// The controls `add` draws (under `id`) in a frame filled with `fill`,
// corner radius 6, `margin` inside it on every side. The fill is painted
// first, at the height the group took last frame, so that it lies under the
// controls; another frame is asked for when that height changed.
// `content_width`: the width inside the margins; none takes what is left.
void framed(tk::Ui& ui, tk::Id id, tk::Color32 fill, float margin, const std::function<void(tk::Ui&)>& add,
            std::optional<float> content_width = std::nullopt);

}  // namespace quarn_desktop::widgets
