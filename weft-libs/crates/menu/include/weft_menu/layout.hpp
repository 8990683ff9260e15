#pragma once
// Arranging the menu tree for one target: what the target shows, where the
// standard entries go, and (for macOS and the web) which shortcuts clash with
// the ones the system or the browser keeps.

#include "weft_menu/model.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace weft_menu::layout {

using model::Chord;
using model::CommandRef;

struct LayoutOptions {
  std::string app;
  // English text to shown text; the identity when empty.
  std::function<std::string(std::string_view)> translate;
  // Shortcuts the application uses outside its menus; only the macOS arrangement reads them.
  std::vector<std::pair<Chord, CommandRef>> bindings;

  // `translate`, then every "{app}" replaced by `app`.
  std::string text(std::string_view english) const;
};

struct Clash {
  CommandRef command;
  std::string name;
  std::string note;
  Chord chord;

  friend bool operator==(const Clash&, const Clash&) = default;
};

struct Layout {
  model::MenuBar bar;
  std::vector<Clash> clashes;
};

Layout layout(const model::MenuBar& bar, model::Platform platform, const LayoutOptions& options);
model::MenuBar desktop_bar(const model::MenuBar& bar, model::Platform platform,
                           std::optional<std::string_view> quit_text, const LayoutOptions& options);
Layout web_layout(const model::MenuBar& bar, const LayoutOptions& options);
Layout mac_layout(const model::MenuBar& bar, const LayoutOptions& options);

model::MenuBar shown_on(const model::MenuBar& bar, model::Platform platform);
model::Menu& ensure_menu(std::vector<model::Menu>& menus, model::MenuKind kind, std::string_view english_title,
                         const LayoutOptions& options);
std::vector<model::Node> document_items(const std::vector<model::Document>& documents);
std::vector<CommandRef> node_commands(const model::Node& node);

// Removes and returns the first node satisfying `pred`: menus in bar order;
// within a list its own nodes first, then its submenus in order, recursively.
std::optional<model::Node> take(std::vector<model::Menu>& menus, const std::function<bool(const model::Node&)>& pred);
std::optional<model::Node> take_walk(std::vector<model::Node>& nodes,
                                     const std::function<bool(const model::Node&)>& pred);

}  // namespace weft_menu::layout
