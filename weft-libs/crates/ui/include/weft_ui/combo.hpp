#pragma once
// The drop-down selector: a button showing the current choice and a
// drop-down icon that toggles a popup list in which the caller draws its
// choices. The popup keeps the side it opened on while it stays open.

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "weft_ui/rich.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::combo {

// Paints the drop-down icon: (UI, rectangle, visuals, popup open).
using IconPainter = std::function<void(tk::Ui&, tk::Rect, const tk::WidgetVisuals&, bool)>;

class ComboBox {
 public:
  static ComboBox with(tk::Id id_salt, std::optional<RichText> label = std::nullopt);

  ComboBox& selected_text(RichText text) { selected_text_ = std::move(text); return *this; }
  ComboBox& width(float w) { width_ = w; return *this; }
  ComboBox& height(float h) { height_ = h; return *this; }
  ComboBox& icon(IconPainter painter) { icon_ = std::move(painter); return *this; }
  ComboBox& popup_style(tk::StyleModifier modifier) { popup_style_ = std::move(modifier); return *this; }
  ComboBox& wrap_mode(tk::WrapMode mode) { wrap_mode_ = mode; return *this; }
  ComboBox& close_behavior(tk::PopupClose close) { close_ = close; return *this; }
  ComboBox& classes(tk::ClassSet classes) { classes_ = std::move(classes); return *this; }

  // Shows the widget; the content's value is present only when the popup
  // was shown this frame.
  template <typename F>
  auto show_ui(tk::Ui& ui, F&& content);

  // Type-erased body shared by every result type.
  struct Shown {
    bool popup_shown = false;
    tk::Response response;
  };
  Shown show_erased(tk::Ui& ui, tk::Id combo_id, const std::function<void(tk::Ui&)>& content);

  tk::Id id_salt() const { return id_salt_; }

 private:
  tk::Id id_salt_;
  RichText selected_text_;
  std::optional<RichText> label_;
  std::optional<float> width_;
  std::optional<float> height_;
  IconPainter icon_;
  tk::StyleModifier popup_style_;
  tk::ClassSet classes_;
  std::optional<tk::WrapMode> wrap_mode_;
  std::optional<tk::PopupClose> close_;
};

template <typename R>
struct InnerResponse {
  std::optional<R> inner;
  tk::Response response;
};
template <>
struct InnerResponse<void> {
  bool shown = false;
  tk::Response response;
};

// The popup's identifier: the combo identifier with a fixed salt.
tk::Id popup_id(tk::Id combo_id);

// The whole widget for one frame.
template <typename F>
auto show(tk::Ui& ui, tk::Id combo_id, ComboBox combo, F&& content) {
  using R = std::invoke_result_t<F, tk::Ui&>;
  InnerResponse<R> out;
  if constexpr (std::is_void_v<R>) {
    auto shown = combo.show_erased(ui, combo_id, [&](tk::Ui& inner) { content(inner); });
    out.shown = shown.popup_shown;
    out.response = shown.response;
  } else {
    std::optional<R> value;
    auto shown = combo.show_erased(ui, combo_id, [&](tk::Ui& inner) { value.emplace(content(inner)); });
    out.inner = shown.popup_shown ? std::move(value) : std::nullopt;
    out.response = shown.response;
  }
  return out;
}

template <typename F>
auto ComboBox::show_ui(tk::Ui& ui, F&& content) {
  tk::Id id = ui.id().with(id_salt_);
  return show(ui, id, std::move(*this), std::forward<F>(content));
}

// The popup-menu builder the combo uses for its list.
struct Menu {
  tk::Popup popup;
  tk::Context* ctx = nullptr;
  tk::Id button_id;
  tk::Rect button_rect;
  float default_max_height = 0.0f;

  // The button's response toggles the popup when clicked.
  static Menu with_popup(tk::Popup popup, tk::Ui& parent, const tk::Response& button);
};

// The popup's placement for this frame and whether it is the remembered one:
// decided on the second frame of an opening and kept while the popup stays
// open (mirrored vertically when the other side has strictly more room).
std::pair<tk::Placement, bool> side(tk::Context& ctx, const tk::Popup& popup);

// Did the user move into the area this frame (press or completed click inside
// its last rectangle, or keyboard focus in its foreground layer)?
bool moved_into(const tk::Context& ctx, tk::Id area_id);

// A filled triangle pointing down, in the middle 70 % × 45 % of `rect`.
void paint_default_icon(const tk::Painter& painter, tk::Rect rect, const tk::WidgetVisuals& visuals);

}  // namespace weft_ui::combo
