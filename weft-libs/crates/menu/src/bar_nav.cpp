/*
 * Keeps the highlight and the chain of open submenus of a menu bar in step with keys and pointer.
 * Levels count from 0, and the submenu shown at level n is recorded in slot n - 1, by the level
 * that opened it. Each slot carries the pass in which it was last set or renewed and lapses when
 * that stamp grows old. Keyboard moves go through step, row responses through after_row and hold,
 * and heading tells hold whether the pointer is on its way to the submenu.
 */
#include "weft_menu/bar/nav.hpp"

#include <algorithm>

#include "weft_menu/bar/keys.hpp"

namespace weft_menu::bar::nav {

Id submenu_id(Id row_id) { return row_id.with("submenu"); }

Nav Nav::reset_keeping_titles() const {
  Nav fresh;
  fresh.title_ids = title_ids;
  return fresh;
}

bool Nav::on_open_level(const Ctx& ctx, Vec2 p) const {
  const auto top = ctx.layer_at(p);
  return top && std::any_of(level_ids.begin(), level_ids.end(),
                            [&](Id level) { return *top == tk::LayerId{tk::Order::Foreground, level}; });
}

// Wraps at both ends and skips rows that cannot be selected. With selectable rows 0, 2 and 3,
// forward from 3 gives 0 and backward from 2 gives 0; from row 1, which is not in the list,
// forward gives 2.
void Nav::step(std::size_t level, bool forward) {
  if (level >= rows.size() || rows[level].empty()) return;
  std::vector<std::size_t> selectable;
  for (std::size_t i = 0; i < rows[level].size(); ++i)
    if (rows[level][i].selectable) selectable.push_back(i);
  if (selectable.empty()) return;
  const std::optional<std::size_t> c = level < cursor.size() ? cursor[level] : std::nullopt;
  std::size_t pick;
  if (c) {
    if (forward) {
      auto it = std::upper_bound(selectable.begin(), selectable.end(), *c);
      pick = it == selectable.end() ? selectable.front() : *it;
    } else {
      auto it = std::lower_bound(selectable.begin(), selectable.end(), *c);
      pick = it == selectable.begin() ? selectable.back() : *(it - 1);
    }
  } else {
    pick = forward ? selectable.front() : selectable.back();
  }
  if (cursor.size() <= level) cursor.resize(level + 1);
  cursor[level] = pick;
  // Drops the cursors of deeper levels, which belonged to the row just left.
  cursor.resize(level + 1);
  focus_level = level;
  reveal = true;
  if (level < holds.size()) holds[level].state = HoldState::Off;
}

std::optional<Id> Nav::open_sub_of(const Ctx& ctx, std::size_t level) const {
  if (level >= open_sub_ids.size() || !open_sub_ids[level]) return std::nullopt;
  // A popup state counts only while its level was shown this pass or the one before.
  if (sub_renewed[level] + 1 < ctx.pass()) return std::nullopt;
  // A submenu stamped in pass 10 still counts in pass 11 and is gone in pass 12.
  return open_sub_ids[level];
}

void Nav::set_open_sub(const Ctx& ctx, std::size_t level, std::optional<Id> sub) {
  // Both vectors grow together, because open_sub_of checks the size of one and then indexes the
  // other.
  if (open_sub_ids.size() <= level) {
    open_sub_ids.resize(level + 1);
    sub_renewed.resize(level + 1, 0);
  }
  open_sub_ids[level] = sub;
  sub_renewed[level] = ctx.pass();
}

void Nav::renew(const Ctx& ctx, std::size_t level) {
  if (level < sub_renewed.size()) sub_renewed[level] = ctx.pass();
}

void Nav::close_from(std::size_t level) {
  // Level 0 has no parent slot, and level - 1 would wrap round. For level 2, slots 1 and up are
  // cleared.
  if (level == 0) return;
  if (level - 1 < open_sub_ids.size()) open_sub_ids[level - 1].reset();
  for (std::size_t l = level; l < open_sub_ids.size(); ++l) open_sub_ids[l].reset();
}

void Nav::open_sub(Ctx& ctx, std::size_t level, Id row_id) {
  if (level >= level_ids.size()) return;
  set_open_sub(ctx, level, submenu_id(row_id));
  focus_level = level + 1;
  cursor.resize(std::min(cursor.size(), level + 1));
  enter_level = level + 1;
  ctx.request_repaint();
}

void Nav::after_row(Ctx& ctx, std::size_t level, std::size_t row, bool highlighted, const RowResponse& response,
                    bool pointer_moved) {
  bool take = false;
  if (hover_level) {
    const std::size_t h = *hover_level;
    // With hover_level set, a resting pointer may still take a row, but only on that level.
    if ((!pointer_moved && h != level) || !response.hovered) {
      take = false;
    } else if (highlighted) {
      take = false;
    } else {
      if (h == level) hover_level.reset();
      take = true;
    }
  } else {
    take = pointer_moved && response.hovered && !highlighted;
  }
  if (take) {
    if (cursor.size() <= level) cursor.resize(level + 1);
    cursor[level] = row;
    focus_level = level;
    if (held_level == level) held_level.reset();
    ctx.request_repaint();
    return;
  }
  // Scrolling the highlighted row into view is the drawing's business; it reads `reveal`.
}

bool Nav::hold(Ctx& ctx, std::size_t level, std::size_t row, const RowResponse& response, const Rect& sub_rect) {
  if (level >= holds.size()) return false;
  const Id sub = submenu_id(response.id);
  Hold& h = holds[level];
  if (open_sub_of(ctx, level) != sub) {
    if (h.state != HoldState::Off && h.row_id == response.id) h.state = HoldState::Off;
    return false;
  }
  const auto& pointer = ctx.input().pointer_pos;
  if (!pointer) return false;
  if (response.rect.contains(*pointer)) {
    // While the pointer is on the row, its latest position is kept as the starting point for
    // heading.
    h = Hold{response.id, row, *pointer, HoldState::Armed};
    return false;
  }
  if (h.state == HoldState::Off || h.row_id != response.id) return false;
  h.state = HoldState::Holding;
  // Stamped before the checks below, so the submenu survives this pass even when false is
  // returned.
  renew(ctx, level);
  const tk::InputState& in = ctx.input();
  bool key_held = false;
  for (int k = 0; k < tk::key_count && !key_held; ++k) key_held = in.key_down(static_cast<tk::Key>(k));
  const bool quiet = !in.any_pressed() && !in.released(tk::PointerButton::Primary) && !key_held;
  const float still = since_pointer_moved(ctx);
  const bool recent = still < 0.3f;
  if (quiet && recent && heading(h.pos, *pointer, sub_rect)) {
    set_open_sub(ctx, level, sub);
    // Wakes up when the grace time ends: 0.1 s after the last move, the repaint is due in 0.2 s.
    ctx.request_repaint_after(0.3 - still);
    return true;
  }
  return false;
}

bool heading(Vec2 from, Vec2 to, const Rect& rect) {
  if (!(rect.min.x < rect.max.x) || !(rect.min.y < rect.max.y)) return false;
  const float cx = (rect.min.x + rect.max.x) * 0.5f;
  // The triangle runs from the starting point to the submenu's nearer side, widened by 24 at both
  // ends. From (100, 50) to a side at x 200 spanning y 40 to 140, the corners are (200, 16) and
  // (200, 164), so at x 150 it covers y 33 to 107.
  const float x = from.x > cx ? rect.max.x : rect.min.x;
  const Vec2 top{x, rect.min.y - 24.0f};
  const Vec2 bottom{x, rect.max.y + 24.0f};
  auto cross = [](Vec2 a, Vec2 b, Vec2 p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); };
  const float d1 = cross(bottom, from, to);
  const float d2 = cross(from, top, to);
  const float d3 = cross(top, bottom, to);
  const bool neg = d1 < 0 || d2 < 0 || d3 < 0;
  const bool pos = d1 > 0 || d2 > 0 || d3 > 0;
  // Mixed signs mean outside; a zero counts as inside, so points on an edge pass.
  return !(neg && pos);
}

bool is_open(const Ctx& ctx) { return marker_live(ctx, keys::open_marker_key()); }

}  // namespace weft_menu::bar::nav
