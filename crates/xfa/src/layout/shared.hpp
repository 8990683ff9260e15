#pragma once
// Small rules the layout's parts share.

#include <algorithm>
#include <string>
#include <string_view>

#include "../text.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/model.hpp"

namespace quarn_xfa::layout::shared {

inline bool placeable(model::Presence p) {
  return p == model::Presence::Visible || p == model::Presence::Invisible;
}
// Visible and invisible nodes take their place; hidden and inactive ones don't.
inline bool visible(const model::Node& node) { return placeable(model::common_of(node).presence); }

inline model::Rect inset(const model::Rect& box, const model::Margin& m) {
  return {box.x + m.left, box.y + m.top, std::max(box.w - m.left - m.right, 0.0),
          std::max(box.h - m.top - m.bottom, 0.0)};
}

inline std::size_t som_index(const model::SomIndices& indices, std::size_t i) {
  return i < indices.indices.size() ? indices.indices[i] : 0;
}

inline XfaError too_deep() { return XfaError(std::string("the form is nested too deeply to lay out")); }

// The plain text of a text or rich-text value; empty for any other.
inline std::string plain_of(const model::Value& value) {
  if (const auto* rich = std::get_if<model::value::Rich>(&value)) return rich->rich.plain();
  if (const auto* plain = std::get_if<model::value::Text>(&value)) return plain->text;
  return {};
}

inline std::string trim_end(std::string_view s) {
  const std::string_view t = text::trim(s);
  return std::string(s.substr(0, static_cast<std::size_t>(t.data() + t.size() - s.data())));
}

}  // namespace quarn_xfa::layout::shared
