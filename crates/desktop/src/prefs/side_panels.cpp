// The "side_panels" preference record: its writer, its reader with the
// limits and defaults, and the migration from the older docking layout,
// which is only ever read.

#include "quarn_desktop/prefs/side_panels.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::prefs::side_panels {

using nlohmann::json;

namespace {

// The layout tree is read from a file: no deeper than this.
constexpr unsigned kMaxDepth = 32;

// The two words are the ones side_from_json accepts, so a side written here reads back as the same
// side.
const char* side_text(ToolsSide side) { return side == ToolsSide::Right ? "right" : "left"; }

// JSON has no form for infinity or NaN, so such a width is stored as null; on reading, width_or
// finds no number there and takes the default.
json width_json(float width) { return std::isfinite(width) ? json(width) : json(nullptr); }

// A missing member, a string, a null and a number that isn't finite all give no value, so the
// result of member can be passed straight in and the fallback is handled in one place.
std::optional<double> finite_number(const json* value) {
  if (value == nullptr || !value->is_number()) return std::nullopt;
  const double v = value->get<double>();
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

// The pointer leads into the object itself and lasts only while that JSON value stays alive and
// unchanged. A value that isn't an object gives null too, so lookups can go step by step down a
// file of unknown shape without throwing.
const json* member(const json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

float width_or(const json* value, float (*clamp)(float), float fallback) {
  if (auto v = finite_number(value)) return clamp(static_cast<float>(*v));
  return fallback;
}

// The pane names a "Tabs" or "Stack" value lists; none when the value has
// another shape.
std::optional<std::vector<std::string>> group_names(const json& node) {
  // A "Tabs" member settles the matter: without an array of panels the node is no group, and
  // "Stack" isn't tried. Entries that aren't strings are skipped.
  if (const json* tabs = member(node, "Tabs")) {
    if (const json* panels = member(*tabs, "panels"); panels && panels->is_array()) {
      std::vector<std::string> names;
      for (const auto& e : *panels)
        if (e.is_string()) names.push_back(e.get<std::string>());
      return names;
    }
    return std::nullopt;
  }
  if (const json* stack = member(node, "Stack")) {
    if (const json* entries = member(*stack, "entries"); entries && entries->is_array()) {
      std::vector<std::string> names;
      for (const auto& e : *entries)
        if (const json* panel = member(e, "panel"); panel && panel->is_string())
          names.push_back(panel->get<std::string>());
      return names;
    }
  }
  return std::nullopt;
}

}  // namespace

// The version written here has to stay equal to the one restore checks, or a fresh record would be
// read back as plain defaults. The open state comes from the caller, and restore hands it back
// beside the layout.
json SidePanels::to_json(bool tools_open) const {
  json o = json::object();
  o["version"] = 1;
  o["tools_side"] = side_text(tools_side);
  o["rail_side"] = side_text(rail_side);
  o["tools_open"] = tools_open;
  o["tools_width"] = width_json(tools_width);
  o["side_width"] = width_json(side_width);
  return o;
}

// std::clamp needs its lower limit to be no greater than the upper, so both minimum widths must
// stay at or below kMaxWidth.
float clamp_tools_width(float width) { return std::clamp(width, kToolsMinWidth, kMaxWidth); }
float clamp_side_width(float width) { return std::clamp(width, kSideMinWidth, kMaxWidth); }

// Both "right" and {"right": null} give Right; "Right" gives nothing, because case counts.
std::optional<ToolsSide> side_from_json(const json& value) {
  auto of = [](std::string_view text) -> std::optional<ToolsSide> {
    if (text == "left") return ToolsSide::Left;
    if (text == "right") return ToolsSide::Right;
    return std::nullopt;
  };
  if (value.is_string()) return of(value.get<std::string>());
  if (value.is_object() && value.size() == 1 && value.begin().value().is_null()) return of(value.begin().key());
  return std::nullopt;
}

// Searches depth first, the first half before the second, so the first place that names the pane
// wins. A pane alone in its group takes side, axis and width from the split directly above it; one
// that shares its group comes back as Group from any depth, without them. For example, a
// horizontal split of size {"FixedSecond": 300} whose second half is a Tabs group of just "tools"
// gives Split, horizontal, second, width 300.
LayoutFind find(const json& node, std::string_view pane, unsigned depth) {
  if (depth > kMaxDepth) return {};
  if (auto names = group_names(node)) {
    if (std::find(names->begin(), names->end(), pane) == names->end()) return {};
    LayoutFind found;
    found.kind = LayoutFind::Kind::Group;
    // The names are compared one by one instead of counting them, so a group that lists the same
    // pane twice still counts as alone.
    found.alone = std::all_of(names->begin(), names->end(), [&](const std::string& n) { return n == pane; });
    return found;
  }
  const json* split = member(node, "Split");
  if (split == nullptr || !split->is_object()) return {};
  bool second = false;
  LayoutFind child;
  if (const json* first = member(*split, "first")) child = find(*first, pane, depth + 1);
  if (child.kind == LayoutFind::Kind::NotFound) {
    second = true;
    if (const json* other = member(*split, "second")) child = find(*other, pane, depth + 1);
  }
  if (child.kind == LayoutFind::Kind::NotFound) return {};
  // A result that a deeper level already turned into Split passes up unchanged, so an outer split
  // can't replace the side and width of the nearest one.
  if (child.kind != LayoutFind::Kind::Group || !child.alone) return child;
  LayoutFind placed;
  placed.kind = LayoutFind::Kind::Split;
  const json* axis = member(*split, "axis");
  placed.horizontal = axis != nullptr && axis->is_string() && axis->get<std::string>() == "Horizontal";
  placed.second = second;
  if (const json* size = member(*split, "size"))
    if (auto w = finite_number(member(*size, second ? "FixedSecond" : "FixedFirst")))
      placed.width = static_cast<float>(*w);
  return placed;
}

// The docked tree, the floating windows and the hidden list are asked in this order and the first
// that names the pane decides, so a leftover hidden entry can't overrule a docked pane.
OldPanel old_panel(const json& docking, std::string_view pane) {
  const json* layout = member(docking, "layout");
  if (const json* root = layout ? member(*layout, "root") : nullptr) {
    const LayoutFind found = find(*root, pane, 0);
    if (found.kind != LayoutFind::Kind::NotFound) {
      OldPanel out;
      out.open = true;
      // Only a horizontal split tells left from right. A pane placed any other way is open but
      // keeps the default side and width.
      if (found.kind == LayoutFind::Kind::Split && found.horizontal) {
        out.right = found.second;
        out.width = found.width;
      }
      return out;
    }
  }
  if (const json* floating = layout ? member(*layout, "floating") : nullptr; floating && floating->is_array()) {
    for (const auto& window : *floating) {
      const json* panels = member(window, "panels");
      if (panels == nullptr || !panels->is_array()) continue;
      for (const auto& name : *panels)
        if (name.is_string() && name.get<std::string>() == pane) return OldPanel{false, true, std::nullopt};
    }
  }
  if (const json* hidden = member(docking, "hidden"); hidden && hidden->is_array()) {
    for (const auto& entry : *hidden) {
      // An entry is the pane's name followed by where it was: ["tools", {"placement": {"Split":
      // "Right"}, "size": {"FixedSecond": 280}}] gives the right side and a width of 280.
      if (!entry.is_array() || entry.size() < 2 || !entry[0].is_string() || entry[0].get<std::string>() != pane)
        continue;
      OldPanel out;
      const json& rest = entry[1];
      const json* placement = member(rest, "placement");
      const json* split = placement ? member(*placement, "Split") : nullptr;
      const std::string where = split && split->is_string() ? split->get<std::string>() : std::string();
      if (where == "Right" || where == "Left") {
        out.right = where == "Right";
        if (const json* size = member(rest, "size"))
          if (auto w = finite_number(member(*size, out.right ? "FixedSecond" : "FixedFirst")))
            out.width = static_cast<float>(*w);
      }
      return out;
    }
  }
  return {};
}

Restored restore(const json& prefs) {
  Restored out;
  if (!prefs.is_object()) return out;
  // Once a "side_panels" record is there it is the only source: with a missing or different
  // version the result is the defaults, and the docking layout isn't consulted.
  if (const json* record = member(prefs, "side_panels")) {
    const json* version = member(*record, "version");
    if (!record->is_object() || version == nullptr || !version->is_number_integer() ||
        version->get<std::int64_t>() != 1)
      return out;
    SidePanels& l = out.layout;
    if (const json* v = member(*record, "tools_side")) l.tools_side = side_from_json(*v).value_or(ToolsSide::Left);
    if (const json* v = member(*record, "rail_side")) l.rail_side = side_from_json(*v).value_or(ToolsSide::Right);
    l.tools_width = width_or(member(*record, "tools_width"), clamp_tools_width, kToolsDefaultWidth);
    l.side_width = width_or(member(*record, "side_width"), clamp_side_width, kSideDefaultWidth);
    if (const json* v = member(*record, "tools_open"); v && v->is_boolean()) out.tools_open = v->get<bool>();
    return out;
  }
  const json* docking = member(prefs, "docking");
  const json* layout = docking ? member(*docking, "layout") : nullptr;
  const json* root = layout && layout->is_object() ? member(*layout, "root") : nullptr;
  // The old layout is taken over only when its tree holds the "canvas" pane. A root that was found
  // also means docking was found, which the dereferences below rely on.
  if (root == nullptr || find(*root, "canvas", 0).kind == LayoutFind::Kind::NotFound) return out;
  const OldPanel tools = old_panel(*docking, "tools");
  const OldPanel inspector = old_panel(*docking, "inspector");
  auto clamped = [](std::optional<float> w, float (*clamp)(float), float fallback) {
    return w && std::isfinite(*w) ? clamp(*w) : fallback;
  };
  out.layout.tools_width = clamped(tools.width, clamp_tools_width, kToolsDefaultWidth);
  out.layout.side_width = clamped(inspector.width, clamp_side_width, kSideDefaultWidth);
  out.layout.tools_side = tools.right ? ToolsSide::Right : ToolsSide::Left;
  out.layout.rail_side = ToolsSide::Right;
  out.tools_open = tools.open;
  out.side_closed = !inspector.open;
  // This flag overrules the open state read from the layout, so it has to be applied after it.
  if (const json* v = member(prefs, "docking_left_open"); v && v->is_boolean()) out.tools_open = v->get<bool>();
  return out;
}

}  // namespace quarn_desktop::prefs::side_panels
