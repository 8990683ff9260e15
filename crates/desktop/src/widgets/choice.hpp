#pragma once
// A drop-down over a value with a fixed list of (value, English text)
// choices, for the dialogs' small option lists.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "quarn_desktop/i18n/text.hpp"
#include "weft_ui/combo.hpp"

namespace quarn_desktop::widgets {

// The closed box shows the current value's text, or `fallback` when the list
// lacks the value; picking a row sets `value`. The box's response, for its
// accessibility label.
template <typename T>
weft_ui::tk::Response choice(weft_ui::tk::Ui& ui, std::string_view salt, float width, T& value,
                             std::span<const std::pair<T, std::string_view>> choices,
                             std::string_view fallback = {}) {
  std::string shown = fallback.empty() ? std::string{} : i18n::t(fallback);
  for (const auto& [v, text] : choices)
    if (v == value) shown = i18n::t(text);
  const weft_ui::tk::Id id = ui.make_id(salt);
  std::optional<T> picked;
  auto out = weft_ui::combo::show(ui, id, weft_ui::combo::ComboBox::with(id).width(width).selected_text(shown),
                                  [&](weft_ui::tk::Ui& list) {
                                    for (const auto& [v, text] : choices)
                                      if (list.selectable(v == value, i18n::t(text)).clicked) picked = v;
                                  });
  if (picked) value = *picked;
  return out.response;
}

}  // namespace quarn_desktop::widgets
