#pragma once
// The rail: a narrow vertical strip of square icon buttons that selects
// which pane or panel is shown.

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "weft_ui/docking/chrome.hpp"
#include "weft_ui/tk/ui.hpp"

namespace weft_ui::panes::rail {

// An icon by name (from the program's icon set), by SVG bytes, or a texture.
struct IconName {
  std::string name;
};
using RailIcon = std::variant<IconName, tk::ImageSource, tk::TextureId>;

template <typename T>
struct RailItem {
  RailIcon icon;
  std::string label;
  bool badge = false;
  std::optional<std::string> badge_text;
  bool enabled = true;
  T value;
};

// What the user chose on the rail.
template <typename T>
struct RailRequest {
  T value;
};

class Rail {
 public:
  explicit Rail(tk::Id id) : id_(id) {}

  // A non-finite width becomes 48; otherwise clamped to 0 … 4096.
  Rail& width(float w);
  Rail& button(float side) { button_ = side; return *this; }
  Rail& badge_left(bool left) { badge_left_ = left; return *this; }
  float width() const { return width_; }
  float button() const { return button_; }
  tk::Id id() const { return id_; }

  // One item button, `button` × `button` points at the UI's cursor.
  tk::Response item_button(tk::Ui& ui, const RailIcon& icon, const std::string& label, bool badge,
                           const std::optional<std::string>& badge_text, tk::Id id, bool selected, bool enabled,
                           const docking::chrome::ChromeStyle& style) const;

  // The rail in its own panel at the UI's right edge: the items in a
  // scrolling column, the footer below them. Up and Down move focus between
  // items. Returns what the user chose.
  template <typename T>
  static std::optional<RailRequest<T>> show(tk::Ui& ui, const Rail& rail, const std::vector<RailItem<T>>& items,
                                            const std::optional<T>& selected,
                                            const std::function<void(tk::Ui&)>& footer);

  struct ErasedItem {
    const RailIcon* icon;
    const std::string* label;
    bool badge;
    const std::optional<std::string>* badge_text;
    bool enabled;
    std::uint64_t key;
    bool selected;
  };
  // Index of the chosen item, if any.
  std::optional<std::size_t> show_erased(tk::Ui& ui, const std::vector<ErasedItem>& items,
                                         const std::function<void(tk::Ui&)>& footer) const;

 private:
  tk::Id id_;
  float width_ = 48.0f;
  float button_ = 34.0f;
  bool badge_left_ = false;
};

// Draws an icon fitted into `rect`, tinted.
void paint_icon(tk::Ui& ui, const RailIcon& icon, tk::Rect rect, tk::Color32 tint);

template <typename T>
std::optional<RailRequest<T>> Rail::show(tk::Ui& ui, const Rail& rail, const std::vector<RailItem<T>>& items,
                                         const std::optional<T>& selected,
                                         const std::function<void(tk::Ui&)>& footer) {
  std::vector<ErasedItem> erased;
  erased.reserve(items.size());
  for (const auto& it : items)
    erased.push_back({&it.icon, &it.label, it.badge, &it.badge_text, it.enabled,
                      static_cast<std::uint64_t>(std::hash<T>{}(it.value)), selected && *selected == it.value});
  auto chosen = rail.show_erased(ui, erased, footer);
  if (!chosen) return std::nullopt;
  return RailRequest<T>{items[*chosen].value};
}

}  // namespace weft_ui::panes::rail
