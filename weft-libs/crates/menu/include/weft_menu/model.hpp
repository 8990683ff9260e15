#pragma once
// The platform-neutral menu tree. The application builds one every frame; the
// layouts arrange a copy of it for one target and the front ends show that.
// Every node owns its data, so copying a node is a deep copy and the defaulted
// comparisons give the structural equality the menu driver relies on.

#include <weft_keymap/chord.hpp>
#include <weft_keymap/command.hpp>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace weft_menu::model {

using weft_keymap::chord::Chord;
using weft_keymap::command::CommandRef;

enum class Role { About, Preferences, Quit, Hide, Minimize, Appearance, Language };

enum class MenuKind : std::uint8_t { Other, App, File, Edit, View, Window, Help };

enum class SystemAction { Services, ShowAll, Minimize, Zoom, BringAllToFront, CloseWindow };

enum class Platform { MacOs, Windows, Linux, Web };

// Bit n stands for the platform with index n in `Platform`.
struct Platforms {
  std::uint8_t bits = 15;

  static constexpr Platforms all() { return Platforms{15}; }
  static constexpr std::uint8_t bit(Platform p) { return static_cast<std::uint8_t>(1u << static_cast<int>(p)); }
  constexpr bool has(Platform p) const { return (bits & bit(p)) != 0; }
  friend bool operator==(const Platforms&, const Platforms&) = default;
};

namespace mark {
struct Plain {
  friend bool operator==(const Plain&, const Plain&) = default;
};
struct Check {
  bool on = false;
  friend bool operator==(const Check&, const Check&) = default;
};
struct Radio {
  bool on = false;
  friend bool operator==(const Radio&, const Radio&) = default;
};
}  // namespace mark

using Mark = std::variant<mark::Plain, mark::Check, mark::Radio>;

struct Item {
  CommandRef command;
  std::string label;
  Mark mark = mark::Plain{};
  bool enabled = true;
  // Set when a platform layout gave the shortcut; false for the application's own.
  bool layout_shortcut = false;
  std::optional<Chord> shortcut;
  std::optional<Role> role;
  Platforms platforms = Platforms::all();

  friend bool operator==(const Item&, const Item&) = default;
};

struct Separator {
  friend bool operator==(const Separator&, const Separator&) = default;
};

struct Node;

struct Submenu {
  std::string title;
  std::vector<Node> children;
  std::optional<Role> role;
  Platforms platforms = Platforms::all();

  friend bool operator==(const Submenu&, const Submenu&);
};

// An entry that the operating system provides and performs; only the macOS
// arrangement creates one and only native menus show it.
struct System {
  std::string title;
  SystemAction action = SystemAction::Services;

  friend bool operator==(const System&, const System&) = default;
};

struct Node : std::variant<Item, Separator, Submenu, System> {
  using variant::variant;
  using variant::operator=;

  const variant& base() const { return *this; }
  friend bool operator==(const Node& a, const Node& b) { return a.base() == b.base(); }
};

inline bool operator==(const Submenu& a, const Submenu& b) {
  return a.title == b.title && a.children == b.children && a.role == b.role && a.platforms == b.platforms;
}

struct Menu {
  std::string title;
  std::vector<Node> nodes;
  MenuKind kind = MenuKind::Other;

  friend bool operator==(const Menu&, const Menu&) = default;
};

struct Document {
  CommandRef command;
  std::string title;
  bool current = false;
  bool hidden = false;

  friend bool operator==(const Document&, const Document&) = default;
};

struct MenuBar {
  std::vector<Menu> menus;
  std::vector<Document> documents;

  // All items in walk order: menus in bar order, nodes in order, a submenu's
  // children where the submenu stands.
  std::vector<const Item*> items() const;
  void for_each_item_mut(const std::function<void(Item&)>& f);
  // Sets `role` on every item whose command equals `command`, replacing any role.
  void tag_item(const CommandRef& command, Role role);

  friend bool operator==(const MenuBar&, const MenuBar&) = default;
};

// Calls `f` on every item of `nodes`, depth first, descending into submenus.
void walk_items(std::vector<Node>& nodes, const std::function<void(Item&)>& f);
void walk_items(const std::vector<Node>& nodes, const std::function<void(const Item&)>& f);

// Drops empty submenus and leading, trailing and doubled separators, at every level.
std::vector<Node> tidy(std::vector<Node> nodes);

enum class Builtin { Hide, HideOthers, Minimize, Quit };

inline constexpr const char* kHideId = "weft-menu.hide";
inline constexpr const char* kHideOthersId = "weft-menu.hide-others";
inline constexpr const char* kMinimizeId = "weft-menu.minimize";
inline constexpr const char* kQuitId = "weft-quit.quit";

const char* builtin_id(Builtin b);
// The built-in that a command stands for: a null argument and one of the four ids exactly.
std::optional<Builtin> builtin_of(const CommandRef& command);

// A command reference with a null argument.
CommandRef command(std::string id);

}  // namespace weft_menu::model
