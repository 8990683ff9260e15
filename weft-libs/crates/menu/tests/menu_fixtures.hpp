/*
 * Builds menu trees in a few words and flattens them into strings, so a test can compare a level
 * in one line. Submenus are written with a leading ">", system entries with "#", and separators as
 * "-".
 */
#pragma once
// Small builders for menu trees in tests.

#include "weft_menu/model.hpp"

#include <optional>
#include <string>

namespace menu_test {

using namespace weft_menu::model;
using weft_keymap::chord::Key;
using weft_keymap::chord::Mods;

inline Chord ch(Key key, bool cmd = false, bool ctrl = false, bool alt = false, bool shift = false) {
  return Chord{Mods{cmd, ctrl, alt, shift}, key};
}

// The id doubles as the label, so flattened lists show command ids.
inline Item item(std::string id, std::optional<Chord> shortcut = std::nullopt) {
  Item it;
  it.command = command(id);
  it.label = id;
  it.shortcut = shortcut;
  return it;
}

inline Submenu sub(std::string title, std::vector<Node> children) {
  Submenu s;
  s.title = std::move(title);
  s.children = std::move(children);
  return s;
}

inline std::string label_of(const Node& n) {
  if (const auto* i = std::get_if<Item>(&n)) return i->label;
  if (const auto* s = std::get_if<Submenu>(&n)) return ">" + s->title;
  if (const auto* s = std::get_if<System>(&n)) return "#" + s->title;
  return "-";
}

// Lists one level only; a submenu's children need a call of their own.
inline std::string labels(const std::vector<Node>& nodes) {
  std::string out;
  for (const Node& n : nodes) {
    if (!out.empty()) out += ",";
    out += label_of(n);
  }
  return out;
}

}  // namespace menu_test
