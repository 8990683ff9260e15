#pragma once
// Text strings and the visited state of name-tree walks.

#include <string>
#include <string_view>
#include <unordered_set>

#include "quarn_cos/object.hpp"

namespace quarn_render::inspect::navigation {

// A PDF text string's bytes as UTF-8. A byte-order mark says how to read
// them (UTF-16 big- or little-endian, or UTF-8); without one they are UTF-8
// when valid, else PDFDocEncoding. Never fails.
std::string text_string(std::string_view bytes);

// What one name-tree walk has entered: node dictionaries by the reference
// they were reached through, and other references already followed. A walk
// never enters a node twice: a direct node lies inside its parent and can be
// reached again only through a reference to that parent.
struct NameTreeSeen {
  std::unordered_set<quarn_cos::object::ObjRef> nodes;
  std::unordered_set<quarn_cos::object::ObjRef> refs;
};

}  // namespace quarn_render::inspect::navigation
