// The hotbar record: placing, repairing, holding it for a frame, and where
// the bar and its popup go.

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "../i18n/case_map.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"

namespace quarn_desktop::hotbar {

namespace cmd = quarn_engine::commands;

namespace {

// A stored dock counts as valid only when it is one of these four; "float" is not among them
// because a floating bar is stored as no dock at all.
constexpr std::array<std::string_view, 4> kEdges = {"top", "bottom", "left", "right"};

bool is_edge(std::string_view side) { return std::ranges::find(kEdges, side) != kEdges.end(); }

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace

std::expected<void, std::string> Hotbar::place(std::string_view side) { return hotbar::place(stored(), side); }

// Each edge puts the bar at the middle of that side. The position is a fraction of the free room,
// 0 for left or top and 1 for right or bottom. An unknown side returns the error before anything
// is written, so a failed call leaves the record as it was.
std::expected<void, std::string> place(prefs::Hotbar& h, std::string_view side) {
  auto& position = h.position;
  auto& vertical = h.vertical;
  auto& dock = h.dock;
  auto& placed = h.placed;
  if (side == "top") {
    position = {0.5f, 0.0f};
    vertical = false;
  } else if (side == "bottom") {
    position = {0.5f, 1.0f};
    vertical = false;
  } else if (side == "left") {
    position = {0.0f, 0.5f};
    vertical = true;
  } else if (side == "right") {
    position = {1.0f, 0.5f};
    vertical = true;
  } else if (side != "float") {
    return std::unexpected(std::string("hotbar-side must be float, left, right, top or bottom"));
  }
  // Floating clears the dock but keeps position and direction: a bar undocked from the right stays
  // at {1.0, 0.5}, vertical, until it is dragged.
  if (side == "float")
    dock.reset();
  else
    dock = std::string(side);
  placed = true;
  return {};
}

void normalize(prefs::Hotbar& h) {
  // NaN is tested first because std::clamp would hand it back unchanged. Infinities end at the
  // nearer limit.
  h.button_size = std::isnan(h.button_size) ? kDefaultButtonSize
                                            : std::clamp(h.button_size, kMinButtonSize, kMaxButtonSize);
  if (h.dock && !is_edge(*h.dock)) h.dock.reset();
  std::vector<std::string> kept;
  // Unknown ids are dropped and the first of several equal ids keeps its place, so a, b, a becomes
  // a, b. An id is moved out only after both tests have read it.
  for (auto& id : h.tools)
    if (cmd::command(id) && std::ranges::find(kept, id) == kept.end()) kept.push_back(std::move(id));
  h.tools = std::move(kept);
  for (float& p : h.position) p = std::isnan(p) ? 0.5f : clamp01(p);
  // A dock or a position other than the origin counts as placed, and so does a NaN coordinate,
  // which has just become 0.5. The flag is only raised here, never cleared.
  if (h.dock || h.position[0] != 0.0f || h.position[1] != 0.0f) h.placed = true;
}

void Hotbar::normalize() { hotbar::normalize(stored()); }

// Lends the stored record and run state to the body as one Hotbar. While the body runs, both
// originals hold default values, so it must read and write through the record it is given. Repairs
// made by normalize are written back even if the body changes nothing.
void with_record(prefs::Hotbar& stored, RunState& run, const std::function<void(Hotbar&)>& body) {
  Hotbar record;
  record.stored() = std::exchange(stored, prefs::Hotbar{});
  record.run() = std::exchange(run, RunState{});
  // Puts the frame's record back on every way out of the body.
  struct PutBack {
    Hotbar& record;
    prefs::Hotbar& stored;
    RunState& run;
    // Locals are destroyed in reverse order, so this runs while record is still alive. Declaring
    // put_back before record would break that.
    ~PutBack() {
      stored = std::move(record.stored());
      run = std::move(record.run());
    }
  } put_back{record, stored, run};
  record.normalize();
  body(record);
}

// ---- Placement ----

bool is_strip(const Hotbar& bar) { return bar.dock.has_value() && bar.full_side; }

// A docked bar opens its flyouts away from its edge. An empty dock equals none of the names, so a
// floating bar falls through to the last line, where its direction decides.
Flyout flyout_side(const Hotbar& bar) {
  if (bar.dock == "right") return Flyout::Left;
  if (bar.dock == "bottom") return Flyout::Above;
  if (bar.dock == "top") return Flyout::Below;
  if (bar.dock == "left") return Flyout::Right;
  return bar.vertical ? Flyout::Right : Flyout::Below;
}

tk::Placement flyout_placement(Flyout side) {
  switch (side) {
    case Flyout::Right: return tk::Placement::right_start();
    case Flyout::Below: return tk::Placement::below_start();
    case Flyout::Left: return tk::Placement::left_start();
    case Flyout::Above: return tk::Placement::above_start();
  }
  return tk::Placement::right_start();
}

tk::Rect bar_bounds(const Hotbar& bar, tk::Rect area) { return is_strip(bar) ? area : area.shrink(10); }

// The position scales the room left over, not the whole width, so fractions from 0 to 1 keep a bar
// that fits inside the bounds. With bounds 400 wide and a bar of 100, 0.5 puts it 150 from the
// left. A bar larger than the bounds has no room and starts at their top left corner.
tk::Vec2 bar_corner(const Hotbar& bar, tk::Rect area, tk::Vec2 size, std::optional<float> page_left) {
  const tk::Rect bounds = bar_bounds(bar, area);
  const tk::Vec2 room{std::max(bounds.width() - size.x, 0.0f), std::max(bounds.height() - size.y, 0.0f)};
  if (bar.dock || bar.placed)
    return {bounds.min.x + room.x * bar.position[0], bounds.min.y + room.y * bar.position[1]};
  // Never placed: centred in the margin left of the pages when it fits there.
  float g = page_left ? *page_left - area.min.x : 0.0f;
  if (!std::isfinite(g)) g = 0.0f;
  g = std::min(g, 100.0f);
  // With a margin of 80, a bar 46 wide needs 62 and is centred at 17. With a margin of 50 it
  // stands at 14. Margins above 100 count as 100, so the same bar then stands at 27 however far
  // away the pages are.
  const float x = size.x + 16 > g ? 14.0f : (g - size.x) / 2;
  return {area.min.x + x, area.min.y + 14};
}

PopupPlace popup_place(const Hotbar& bar, tk::Rect bar_rect, tk::Rect window_content) {
  const tk::Rect b = window_content.shrink(12);
  PopupPlace out;
  out.content_width = std::clamp(b.width() - 28, 180.0f, 280.0f);
  const float outer = out.content_width + 28;
  // The popup goes right of the bar if it fits there, otherwise left. In a window from 0 to 1000
  // the usable span is 12 to 988 and outer is 308: a bar ending at 60 gives x = 74, a bar from 930
  // to 976 gives 608.
  float x = bar_rect.max.x + 10 + outer < b.max.x ? bar_rect.max.x + 14 : bar_rect.min.x - outer - 14;
  // The upper limit is never allowed below the lower one, which std::clamp requires. A window too
  // narrow for the popup pins it to the left margin.
  x = std::clamp(x, b.min.x, std::max(b.min.x, b.max.x - outer));
  float y = bar.dock == "top" ? bar_rect.max.y + 10 : bar.dock == "bottom" ? bar_rect.min.y - 500 : bar_rect.min.y;
  y = std::clamp(y, b.min.y, std::max(b.min.y, b.max.y - 480));
  out.corner = {x, y};
  return out;
}

void drag_step(Hotbar& bar, tk::Rect bounds, tk::Vec2 size, tk::Vec2 corner, tk::Vec2 delta) {
  if (bar.dock) return;
  // At least 1 in each direction, since the drag is divided by it and a bar that fills its bounds
  // leaves no room.
  const tk::Vec2 room{std::max(std::max(bounds.width() - size.x, 0.0f), 1.0f),
                      std::max(std::max(bounds.height() - size.y, 0.0f), 1.0f)};
  // The stored position of a bar never placed says nothing about where it is drawn, so the first
  // step starts from the drawn corner, or the bar would jump. With room 200 and the corner 20
  // inside the bounds it starts at 0.1, and a drag of 40 takes it to 0.3.
  if (!bar.placed) {
    bar.position = {std::min(1.0f, std::max(0.0f, corner.x - bounds.min.x) / room.x),
                    std::min(1.0f, std::max(0.0f, corner.y - bounds.min.y) / room.y)};
  }
  bar.position = {clamp01(bar.position[0] + delta.x / room.x), clamp01(bar.position[1] + delta.y / room.y)};
  bar.placed = true;
}

// ---- The popup's command list ----

std::vector<std::string_view> listed_commands(std::string_view search) {
  // An id offered by a ready item anywhere is listed even when a not-ready
  // item also names it.
  static const std::set<std::string_view> excluded = [] {
    // Built on the first call and kept, so typing in the search does not walk the catalogue again.
    std::set<std::string_view> ready, waiting;
    for (const auto& group : quarn_engine::catalog::TOOL_GROUPS)
      for (const auto& section : group.sections)
        for (const auto& item : section.items) {
          auto& into = item.ready() ? ready : waiting;
          into.insert(item.command);
          for (std::string_view c : item.commands) into.insert(c);
        }
    std::set<std::string_view> out;
    for (std::string_view id : waiting)
      if (!ready.contains(id)) out.insert(id);
    return out;
  }();
  const std::string q = i18n::to_lower(search);
  std::vector<std::string_view> out;
  for (const auto& spec : cmd::COMMANDS) {
    if (excluded.contains(spec.id)) continue;
    auto has = [&](std::string_view text) { return i18n::to_lower(text).find(q) != std::string::npos; };
    // A command is found by its label in the interface language, by the label in the command table
    // or by its id, ignoring case. Results keep the table's order.
    if (q.empty() || has(i18n::menu_label(spec.id, spec.label)) || has(spec.label) || has(spec.id)) out.push_back(spec.id);
  }
  return out;
}

}  // namespace quarn_desktop::hotbar
