/*
 * Rearranges an application's menu bar into the form each platform expects. layout picks the
 * platform's path, and every path starts from shown_on, which copies the bar without the nodes
 * meant for other platforms. Items with a role, such as About or Quit, are then taken out of
 * wherever they stand, relabelled and put in their usual place, with menus created as needed.
 * Shortcuts that collide with a platform's standard ones are settled on the way and reported as
 * clashes. Tidying comes last, since the earlier steps add separators freely.
 */
#include "weft_menu/layout.hpp"

#include <algorithm>
#include <unordered_map>

namespace weft_menu::layout {

using namespace model;
using weft_keymap::chord::Key;
using weft_keymap::chord::Mods;

namespace {

Chord chord(bool cmd, bool ctrl, bool alt, bool shift, Key key) {
  Chord c;
  c.mods.cmd = cmd;
  c.mods.ctrl = ctrl;
  c.mods.alt = alt;
  c.mods.shift = shift;
  c.key = key;
  return c;
}

struct ChordHash {
  std::size_t operator()(const Chord& c) const {
    // The four modifiers fill the low bits and the key sits above them, so Cmd+Alt contributes 1 +
    // 4 = 5 and different chords do not overlap.
    const std::size_t bits = (c.mods.cmd ? 1u : 0u) | (c.mods.ctrl ? 2u : 0u) | (c.mods.alt ? 4u : 0u) |
                             (c.mods.shift ? 8u : 0u);
    return (static_cast<std::size_t>(c.key) << 4) | bits;
  }
};

using Holders = std::unordered_map<Chord, CommandRef, ChordHash>;

const CommandRef* holder(const Holders& holders, const Chord& c) {
  auto it = holders.find(c);
  return it == holders.end() ? nullptr : &it->second;
}

// Builds new nodes and leaves the input untouched. A submenu that does not fit the platform goes
// with all its children, whatever their own platforms say. System entries survive only on macOS.
std::vector<Node> filter_nodes(const std::vector<Node>& nodes, Platform platform) {
  std::vector<Node> out;
  for (const Node& node : nodes) {
    if (const auto* item = std::get_if<Item>(&node)) {
      if (item->platforms.has(platform)) out.push_back(*item);
    } else if (std::holds_alternative<Separator>(node)) {
      out.push_back(Separator{});
    } else if (const auto* sub = std::get_if<Submenu>(&node)) {
      if (sub->platforms.has(platform)) {
        Submenu copy;
        copy.title = sub->title;
        copy.role = sub->role;
        copy.platforms = sub->platforms;
        copy.children = filter_nodes(sub->children, platform);
        out.push_back(std::move(copy));
      }
    } else if (const auto* sys = std::get_if<System>(&node)) {
      if (platform == Platform::MacOs) out.push_back(*sys);
    }
  }
  return tidy(std::move(out));
}

// Returns nothing both for other node types and for items without a role. An empty optional never
// equals a Role, so the predicates below cannot match such nodes by accident.
std::optional<Role> item_role(const Node& n) {
  if (const auto* item = std::get_if<Item>(&n)) return item->role;
  return std::nullopt;
}
std::optional<Role> submenu_role(const Node& n) {
  if (const auto* sub = std::get_if<Submenu>(&n)) return sub->role;
  return std::nullopt;
}

auto item_with(Role role) {
  return [role](const Node& n) { return item_role(n) == role; };
}
auto item_or_submenu_with(Role role) {
  return [role](const Node& n) { return item_role(n) == role || submenu_role(n) == role; };
}
auto submenu_with(Role role) {
  return [role](const Node& n) { return submenu_role(n) == role; };
}

Item new_builtin_item(const char* id, std::string label, std::optional<Role> role) {
  Item item;
  item.command = model::command(id);
  item.label = std::move(label);
  item.role = role;
  return item;
}

// The node must hold an Item, or std::get throws. Callers get it with item_with(Role::Quit), which
// matches items only. The built-in's empty label is filled in by the caller.
Item quit_item(std::optional<Node> taken) {
  if (taken) return std::get<Item>(std::move(*taken));
  return new_builtin_item(kQuitId, "", Role::Quit);
}

// With keep_help set, a Help menu stays even when it has no nodes; other empty menus are removed.
void tidy_and_drop(MenuBar& bar, bool keep_help) {
  for (Menu& menu : bar.menus) menu.nodes = tidy(std::move(menu.nodes));
  std::erase_if(bar.menus,
                [&](const Menu& m) { return m.nodes.empty() && !(keep_help && m.kind == MenuKind::Help); });
}

// Adds the separator even to an empty menu; both layouts run tidy_and_drop afterwards.
void append(Menu& menu, Node node) {
  menu.nodes.push_back(Separator{});
  menu.nodes.push_back(std::move(node));
}

// Gives `item` the standard chord, the fallback or nothing, recording a clash
// whenever the standard chord is held by someone else.
void shortcut_rule(Item& item, const Holders& holders, const Chord& standard, std::optional<Chord> fallback,
                   const char* name, const char* note_fallback, const char* note_none,
                   std::vector<Clash>& clashes) {
  // For example, if another command holds Cmd+H, Hide gets Ctrl+Cmd+H, or no shortcut if that is
  // held as well. One clash is recorded in either case, naming the holder of the standard chord.
  const CommandRef* held = holder(holders, standard);
  if (!held) {
    item.shortcut = standard;
    return;
  }
  if (fallback && !holder(holders, *fallback)) {
    item.shortcut = *fallback;
    clashes.push_back(Clash{*held, name, note_fallback, standard});
  } else {
    item.shortcut.reset();
    clashes.push_back(Clash{*held, name, note_none, standard});
  }
}

}  // namespace

std::string LayoutOptions::text(std::string_view english) const {
  // The translation comes first and the name is filled in afterwards, so a translator can place
  // {app} anywhere in the sentence.
  std::string shown = translate ? translate(english) : std::string(english);
  static constexpr std::string_view kPlaceholder = "{app}";
  std::string out;
  out.reserve(shown.size());
  std::size_t pos = 0;
  for (;;) {
    const std::size_t hit = shown.find(kPlaceholder, pos);
    if (hit == std::string::npos) break;
    out.append(shown, pos, hit - pos);
    out += app;
    // Continues behind the placeholder in the source text, so an application name that itself
    // contains {app} is not expanded again. With the name Demo, "About {app}" becomes "About
    // Demo".
    pos = hit + kPlaceholder.size();
  }
  out.append(shown, pos, std::string::npos);
  return out;
}

MenuBar shown_on(const MenuBar& bar, Platform platform) {
  MenuBar out;
  for (const Menu& menu : bar.menus) out.menus.push_back(Menu{menu.title, filter_nodes(menu.nodes, platform), menu.kind});
  // Documents have no platform filter and are carried over whole; document_items turns them into
  // menu items later.
  out.documents = bar.documents;
  return out;
}

Menu& ensure_menu(std::vector<Menu>& menus, MenuKind kind, std::string_view english_title,
                  const LayoutOptions& options) {
  // An existing menu of this kind is returned as it is, with its own title; the English title is
  // used only for a new one. The returned reference points into the vector and is valid only until
  // menus are added or removed.
  for (Menu& m : menus)
    if (m.kind == kind) return m;
  auto first_of = [&](MenuKind k) {
    return std::find_if(menus.begin(), menus.end(), [k](const Menu& m) { return m.kind == k; });
  };
  auto at = menus.end();
  switch (kind) {
    case MenuKind::File: at = menus.begin(); break;
    case MenuKind::Edit: {
      auto file = first_of(MenuKind::File);
      at = file == menus.end() ? menus.begin() : file + 1;
      break;
    }
    case MenuKind::Help: at = menus.end(); break;
    // Other kinds go just before Help, or at the end when there is no Help menu, because first_of
    // then returns end().
    default: at = first_of(MenuKind::Help); break;
  }
  return *menus.insert(at, Menu{options.text(english_title), {}, kind});
}

std::vector<Node> document_items(const std::vector<Document>& documents) {
  std::vector<Node> out;
  for (const Document& doc : documents) {
    if (doc.hidden) continue;
    Item item;
    item.command = doc.command;
    item.label = doc.title;
    item.mark = mark::Radio{doc.current};
    out.push_back(std::move(item));
  }
  // The leading separator is added only if some document is visible: three documents with one
  // hidden give a separator and two items, and no visible documents give an empty list.
  if (!out.empty()) out.insert(out.begin(), Separator{});
  return out;
}

// Collects commands from nested submenus too. mac_layout uses this to tell whether a chord's
// holder belongs to the settings entry itself.
std::vector<CommandRef> node_commands(const Node& node) {
  std::vector<CommandRef> out;
  if (const auto* item = std::get_if<Item>(&node)) {
    out.push_back(item->command);
  } else if (const auto* sub = std::get_if<Submenu>(&node)) {
    for (const Node& child : sub->children) {
      auto inner = node_commands(child);
      out.insert(out.end(), inner.begin(), inner.end());
    }
  }
  return out;
}

// Looks through the whole level before entering any submenu, so a direct match wins over a nested
// one that stands earlier. The node is moved out and erased, and the function returns at once, so
// the invalidated iterator is not used again.
std::optional<Node> take_walk(std::vector<Node>& nodes, const std::function<bool(const Node&)>& pred) {
  for (auto it = nodes.begin(); it != nodes.end(); ++it) {
    if (pred(*it)) {
      Node found = std::move(*it);
      nodes.erase(it);
      return found;
    }
  }
  for (Node& node : nodes) {
    if (auto* sub = std::get_if<Submenu>(&node)) {
      if (auto found = take_walk(sub->children, pred)) return found;
    }
  }
  return std::nullopt;
}

// Goes menu by menu, so a nested match in the first menu wins over a direct one in the second. One
// node is removed per call.
std::optional<Node> take(std::vector<Menu>& menus, const std::function<bool(const Node&)>& pred) {
  for (Menu& menu : menus) {
    if (auto found = take_walk(menu.nodes, pred)) return found;
  }
  return std::nullopt;
}

MenuBar desktop_bar(const MenuBar& input, Platform platform, std::optional<std::string_view> quit_text,
                    const LayoutOptions& options) {
  MenuBar bar = shown_on(input, platform);
  auto about = take(bar.menus, item_with(Role::About));
  auto prefs = take(bar.menus, item_or_submenu_with(Role::Preferences));
  // Taken out even when quit_text is empty. That is how the web bar ends up without a Quit item.
  auto quit = take(bar.menus, item_with(Role::Quit));

  if (quit_text) {
    // Reuses the application's own Quit item with its command, or creates the built-in one if
    // there was none; the label is replaced in both cases.
    Item item = quit_item(std::move(quit));
    item.label = options.text(*quit_text);
    append(ensure_menu(bar.menus, MenuKind::File, "File", options), std::move(item));
  }
  if (prefs) {
    // An item opens something further and gets the ellipsis, while a submenu's title does without
    // it.
    if (auto* item = std::get_if<Item>(&*prefs)) item->label = options.text("Preferences…");
    if (auto* sub = std::get_if<Submenu>(&*prefs)) sub->title = options.text("Preferences");
    append(ensure_menu(bar.menus, MenuKind::Edit, "Edit", options), std::move(*prefs));
  }
  auto docs = document_items(bar.documents);
  if (!docs.empty()) {
    Menu& window = ensure_menu(bar.menus, MenuKind::Window, "Window", options);
    window.nodes.push_back(Separator{});
    window.nodes.insert(window.nodes.end(), docs.begin(), docs.end());
  }
  if (about) {
    if (auto* item = std::get_if<Item>(&*about)) item->label = options.text("About {app}");
    append(ensure_menu(bar.menus, MenuKind::Help, "Help", options), std::move(*about));
  }
  tidy_and_drop(bar, false);
  return bar;
}

Layout web_layout(const MenuBar& input, const LayoutOptions& options) {
  Layout out;
  out.bar = desktop_bar(input, Platform::Web, std::nullopt, options);
  out.bar.for_each_item_mut([&](Item& item) {
    if (!item.shortcut) return;
    const Mods& m = item.shortcut->mods;
    // Goes on only when exactly one of Cmd and Ctrl is held and Alt is not. Ctrl+Shift+T is
    // reported as "Reopen Closed Tab" and removed, while Ctrl+Alt+T stays.
    if (m.alt || m.cmd == m.ctrl) return;
    const char* name = nullptr;
    switch (item.shortcut->key) {
      case Key::W: name = m.shift ? "Close Window" : "Close Tab"; break;
      case Key::T: name = m.shift ? "Reopen Closed Tab" : "New Tab"; break;
      case Key::N: name = m.shift ? "New Private Window" : "New Window"; break;
      // With Shift there is no name, so such a chord on Q is left alone.
      case Key::Q: name = m.shift ? nullptr : "Quit"; break;
      default: break;
    }
    if (!name) return;
    // The clash copies the chord, so it has to be recorded before the reset below.
    out.clashes.push_back(Clash{item.command, name, "not shown: the browser keeps it", *item.shortcut});
    item.shortcut.reset();
  });
  return out;
}

Layout mac_layout(const MenuBar& input, const LayoutOptions& options) {
  Layout out;
  MenuBar bar = shown_on(input, Platform::MacOs);
  std::vector<Clash>& clashes = out.clashes;

  // Filled before anything is taken out of the bar, so shortcuts on About, Settings or Quit count
  // as held too. emplace keeps the first entry, so a menu item's shortcut wins over a binding for
  // the same chord.
  Holders holders;
  for (const Item* item : bar.items())
    if (item->shortcut) holders.emplace(*item->shortcut, item->command);
  for (const auto& [c, cmd] : options.bindings) holders.emplace(c, cmd);

  auto about = take(bar.menus, item_with(Role::About));
  auto prefs = take(bar.menus, item_or_submenu_with(Role::Preferences));
  auto language = take(bar.menus, item_or_submenu_with(Role::Language));
  auto quit = take(bar.menus, item_with(Role::Quit));
  // The submenu comes out before the loose items are gathered; otherwise the loop below would pull
  // its own children out of it.
  auto appearance_sub = take(bar.menus, submenu_with(Role::Appearance));
  std::vector<Node> loose;
  while (auto n = take(bar.menus, item_with(Role::Appearance))) loose.push_back(std::move(*n));

  std::vector<Node> appearance;
  if (appearance_sub) {
    auto& sub = std::get<Submenu>(*appearance_sub);
    if (!loose.empty()) {
      sub.children.push_back(Separator{});
      sub.children.insert(sub.children.end(), loose.begin(), loose.end());
    }
    sub.title = options.text("Appearance");
    appearance.push_back(std::move(*appearance_sub));
  } else {
    appearance = std::move(loose);
  }

  std::vector<Node> extras;
  auto app_menu = std::find_if(bar.menus.begin(), bar.menus.end(), [](const Menu& m) { return m.kind == MenuKind::App; });
  if (app_menu != bar.menus.end()) {
    // What is left in an existing App menu is kept for the new one built below. The role items
    // were taken out earlier and so do not appear twice.
    extras = std::move(app_menu->nodes);
    bar.menus.erase(app_menu);
  }

  std::vector<Node> app;
  if (about) {
    if (auto* item = std::get_if<Item>(&*about)) item->label = options.text("About {app}");
    app.push_back(std::move(*about));
    app.push_back(Separator{});
  }
  if (prefs) {
    const Chord comma = chord(true, false, false, false, Key::Comma);
    const CommandRef* held = holder(holders, comma);
    // The chord also counts as free when its holder is the settings entry or one of its children,
    // since that is no conflict.
    bool free = !held;
    if (held) {
      const auto own = node_commands(*prefs);
      free = std::find(own.begin(), own.end(), *held) != own.end();
    }
    if (!free) clashes.push_back(Clash{*held, "Settings", "Settings has no shortcut", comma});
    if (auto* item = std::get_if<Item>(&*prefs)) {
      item->label = options.text("Settings…");
      // A shortcut the item already has is kept. layout_shortcut marks the ones that were added
      // here.
      if (free && !item->shortcut) {
        item->shortcut = comma;
        item->layout_shortcut = true;
      }
    } else if (auto* sub = std::get_if<Submenu>(&*prefs)) {
      sub->title = options.text("Settings");
      if (free) {
        // Only the first enabled direct child is considered. If it already has a shortcut, the
        // search still ends there and no other child gets the comma chord.
        for (Node& child : sub->children) {
          auto* item = std::get_if<Item>(&child);
          if (!item || !item->enabled) continue;
          if (!item->shortcut) {
            item->shortcut = comma;
            item->layout_shortcut = true;
          }
          break;
        }
      }
    }
    app.push_back(std::move(*prefs));
  }
  if (language) {
    if (auto* sub = std::get_if<Submenu>(&*language)) sub->title = options.text("Language");
    app.push_back(std::move(*language));
  }
  for (Node& n : appearance) app.push_back(std::move(n));
  if (!extras.empty()) {
    app.push_back(Separator{});
    for (Node& n : extras) app.push_back(std::move(n));
  }
  // About already brings a separator, so one is added only when the list ends in something else.
  if (!app.empty() && !std::holds_alternative<Separator>(app.back())) app.push_back(Separator{});
  app.push_back(System{options.text("Services"), SystemAction::Services});
  app.push_back(Separator{});

  Item hide = new_builtin_item(kHideId, options.text("Hide {app}"), Role::Hide);
  hide.layout_shortcut = true;
  shortcut_rule(hide, holders, chord(true, false, false, false, Key::H), chord(true, true, false, false, Key::H),
                "Hide", "Hide moves to ⌃⌘H", "Hide has no shortcut", clashes);
  app.push_back(std::move(hide));

  // There is no fallback chord, so the empty fallback note is not used: the item gets Cmd+Alt+H or
  // nothing.
  Item hide_others = new_builtin_item(kHideOthersId, options.text("Hide Others"), std::nullopt);
  hide_others.layout_shortcut = true;
  shortcut_rule(hide_others, holders, chord(true, false, true, false, Key::H), std::nullopt, "Hide Others", "",
                "Hide Others has no shortcut", clashes);
  app.push_back(std::move(hide_others));

  app.push_back(System{options.text("Show All"), SystemAction::ShowAll});
  app.push_back(Separator{});

  Item quit_entry = quit_item(std::move(quit));
  quit_entry.label = options.text("Quit {app}");
  const Chord cmd_q = chord(true, false, false, false, Key::Q);
  // Quit's own command holding Cmd+Q is not a clash; only a different command takes the chord
  // away.
  if (const CommandRef* held = holder(holders, cmd_q); held && !(*held == quit_entry.command)) {
    quit_entry.shortcut.reset();
    clashes.push_back(Clash{*held, "Quit", "Quit has no shortcut", cmd_q});
  } else {
    // Worked out before the next line overwrites the shortcut: false if the item already came with
    // Cmd+Q, true if the chord is supplied here.
    quit_entry.layout_shortcut = !(quit_entry.shortcut && *quit_entry.shortcut == cmd_q);
    quit_entry.shortcut = cmd_q;
  }
  app.push_back(std::move(quit_entry));

  // Goes in before ensure_menu adds a Window menu further down, and at the front, since the App
  // menu leads the bar on macOS.
  bar.menus.insert(bar.menus.begin(), Menu{options.app, std::move(app), MenuKind::App});

  const Chord cmd_w = chord(true, false, false, false, Key::W);
  if (const CommandRef* held = holder(holders, cmd_w)) {
    clashes.push_back(Clash{*held, "Close Window", "no system Close Window item", cmd_w});
  } else {
    // Close Window is added only to an existing File menu; none is created for it.
    auto file = std::find_if(bar.menus.begin(), bar.menus.end(), [](const Menu& m) { return m.kind == MenuKind::File; });
    if (file != bar.menus.end()) append(*file, System{options.text("Close Window"), SystemAction::CloseWindow});
  }

  const Chord cmd_m = chord(true, false, false, false, Key::M);
  Node minimize;
  // The system entry is used while Cmd+M is free. Otherwise an own item replaces it, and
  // shortcut_rule can then only give Ctrl+Cmd+M or no shortcut, because the standard chord is
  // known to be held.
  if (!holder(holders, cmd_m)) {
    minimize = System{options.text("Minimize"), SystemAction::Minimize};
  } else {
    Item item = new_builtin_item(kMinimizeId, options.text("Minimize"), Role::Minimize);
    item.layout_shortcut = true;
    shortcut_rule(item, holders, cmd_m, chord(true, true, false, false, Key::M), "Minimize",
                  "Minimize moves to ⌃⌘M", "Minimize has no shortcut", clashes);
    minimize = std::move(item);
  }

  // The reference stays valid to the assignment below because no menu is added or removed in
  // between.
  Menu& window = ensure_menu(bar.menus, MenuKind::Window, "Window", options);
  std::vector<Node> nodes;
  nodes.push_back(std::move(minimize));
  nodes.push_back(System{options.text("Zoom"), SystemAction::Zoom});
  nodes.push_back(Separator{});
  // The application's own Window entries are placed between the standard window commands and Bring
  // All to Front, with the documents last.
  for (Node& n : window.nodes) nodes.push_back(std::move(n));
  nodes.push_back(Separator{});
  nodes.push_back(System{options.text("Bring All to Front"), SystemAction::BringAllToFront});
  nodes.push_back(Separator{});
  for (Node& n : document_items(bar.documents)) nodes.push_back(std::move(n));
  window.nodes = std::move(nodes);

  // Runs after the last use of window, since dropping menus would invalidate that reference.
  tidy_and_drop(bar, true);
  out.bar = std::move(bar);
  return out;
}

// Windows and Linux differ only in the word for quitting and report no clashes. The empty layout
// at the end covers a value outside the listed platforms.
Layout layout(const MenuBar& bar, Platform platform, const LayoutOptions& options) {
  switch (platform) {
    case Platform::MacOs: return mac_layout(bar, options);
    case Platform::Windows: return Layout{desktop_bar(bar, platform, "Exit", options), {}};
    case Platform::Linux: return Layout{desktop_bar(bar, platform, "Quit", options), {}};
    case Platform::Web: return web_layout(bar, options);
  }
  return {};
}

}  // namespace weft_menu::layout
