#pragma once
// The in-window menu bar: a row of titles that open menus drawn as stacked
// levels, driven by the pointer and, Windows-style, by the keyboard with Alt,
// F10, access letters and arrows. Built every frame over the laid-out model;
// `show` returns the command the user chose in this frame.

#include "weft_menu/bar/ctx.hpp"
#include "weft_menu/bar/keys.hpp"
#include "weft_menu/bar/nav.hpp"
#include "weft_menu/driver.hpp"
#include "weft_menu/model.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft_menu::bar {

using Translate = std::function<std::string(std::string_view)>;

// The default translate function: the English text unchanged.
std::string english(std::string_view text);

// What an access letter is looked up by: a title text or a row's command.
struct Labeled {
  std::string title;
  std::optional<model::CommandRef> command;

  // The preferred-letter table's key: the command's id, or the title text.
  const std::string& lookup_key() const { return command ? command->id : title; }
};

// One row of a level (or one bar title) for access letters.
struct MnemonicSource {
  std::string display;
  std::optional<Labeled> labeled;
  // An English text given directly; such a row has no table preference.
  std::optional<std::string> english;
};

struct BarStyle {
  std::string check = "✓";
  std::string radio = "●";
  Vec2 padding{4.0f, 1.0f};
  tk::Color32 text_color = tk::Color32::white();
  float min_menu_width = 0.0f;
  float separator_spacing = 9.0f;

  static BarStyle from_style(const tk::Style& style);
};

enum class MenuConvention { Mac = 0, Windows = 1, Other = 2, Auto = 3 };

// A level entry: a borrowed view of one model node.
struct Entry {
  enum class Kind { Item, Separator, Submenu } kind = Kind::Separator;
  const model::Item* item = nullptr;
  std::string_view title;
  const std::vector<model::Node>* children = nullptr;
};

// Level entries of model nodes, in order; system entries yield none.
std::vector<Entry> entries(const std::vector<model::Node>& nodes);

// Whether a node can be activated: an enabled item the gate allows, or a submenu with such a node.
bool any_enabled(const driver::Gate& gate, const model::Node& node);

struct Marks {
  float gutter = 0.0f;

  // The mark at the start of the gutter, then the label where the gutter ends,
  // its access letter underlined.
  RichText text(std::optional<std::string_view> mark, std::string_view label, std::optional<char32_t> letter,
                const std::function<float(std::string_view)>& measure) const;
};

// Fills the accessibility node of a row.
void access(Ctx& ctx, Id id, tk::Role role, std::string_view label, std::optional<char32_t> letter,
            std::optional<bool> toggled, std::optional<std::string_view> shortcut);

// Whether the pointer is inside `rect` (edges included) and the layer of `ui` is the topmost there.
bool pointer_on(const tk::Ui& ui, const Rect& rect);

// The height limit of a level's scroll region (before the arrow strips are taken off).
struct LevelLimit {
  float max_height = 64.0f;
  bool arrows = false;
};
LevelLimit level_limit(float content_top, float content_bottom, std::optional<float> top_limit, float chrome,
                       std::size_t depth, std::optional<Rect> anchor, std::optional<float> remembered_height);

class MenuBarUi;

// The context of one pass of the bar, handed to titles and levels.
struct Draw {
  Ctx& ctx;
  std::optional<model::CommandRef> clicked;
  const BarStyle& style;
  Translate translate;
  const std::vector<std::pair<std::string, char32_t>>& mnemonic_presets;
  std::function<std::optional<std::string>(const Labeled&)> english;
  driver::Gate gate;
  Id armed_id;
  bool mnemonics = true;
  bool shortcut_words = true;
  bool close_all = false;
  // Told each frame the pointer rests on a greyed command row.
  std::function<void(const tk::Response&, const model::CommandRef&)> on_disabled_hover;
  // Rows and rectangles of the levels as the last pass left them, taken when
  // the first level starts: a level judges its hold from them before its rows
  // are drawn again.
  std::vector<std::vector<nav::Row>> last_rows;
  std::vector<Rect> last_rects;

  // Display texts and access letters of one level.
  std::pair<std::vector<std::string>, std::vector<std::optional<char32_t>>> mnemonics_of(
      const std::vector<MnemonicSource>& rows) const;
  // Draws one level as its own layer at `pos`; `parent` is the layer of the level that opened it.
  void level(Id level_id, std::size_t depth, const std::vector<Entry>& items, nav::Nav& nav, Vec2 pos,
             float min_width);
};

class MenuBarUi {
 public:
  explicit MenuBarUi(const model::MenuBar& menus) : menus_(&menus) {}

  std::optional<BarStyle> style;
  std::optional<float> max_width;
  Translate translate = english;
  std::vector<std::pair<std::string, char32_t>> mnemonic_presets;
  Id id = Id::from("weft-menu-bar");
  std::function<std::optional<std::string>(const Labeled&)> english_lookup;
  driver::Gate gate;
  MenuConvention convention = MenuConvention::Windows;
  // Told each frame the pointer rests on a greyed command row, so the
  // application can say why it cannot run.
  std::function<void(const tk::Response&, const model::CommandRef&)> on_disabled_hover;

  // Draws the bar into `ui` for one frame; the chosen command, if any,
  // after the built-in window commands were carried out.
  std::vector<model::CommandRef> show(tk::Ui& ui);

  // The width of every top-level title if all were shown, letters added in parentheses included.
  static std::vector<float> title_widths(const model::MenuBar& bar, const Ctx& ctx, const tk::Style& style,
                                         const Draw& draw, float padding);

  Id nav_key() const { return id.with("nav"); }
  Id keys_key() const { return id.with("keys"); }
  Id armed_key() const { return id.with("armed"); }
  // The window's one open popup (a title's menu).
  static Id popup_key() { return keys::fixed_key("open-title-popup"); }

 private:
  const model::MenuBar* menus_;
};

}  // namespace weft_menu::bar
