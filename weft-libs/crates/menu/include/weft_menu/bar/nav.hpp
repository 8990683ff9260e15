#pragma once
// The navigation state of the bar's open menus: which title is open, the
// highlighted row of each level, the rows and rectangles laid out this frame,
// and the pointer hold that keeps a submenu open while the pointer travels
// toward it. The bar copies it out of temporary memory every frame and
// stores it back.

#include "weft_menu/bar/ctx.hpp"
#include "weft_menu/model.hpp"

#include <optional>
#include <vector>

namespace weft_menu::bar::nav {

struct Row {
  std::optional<model::CommandRef> command;  // none for a row that opens a submenu
  Id id;
  Rect rect;
  std::optional<char32_t> mnemonic;
  bool selectable = false;  // enabled; only such rows take the highlight from keys or letters

  friend bool operator==(const Row&, const Row&) = default;
};

enum class HoldState { Off, Armed, Holding };

struct Hold {
  Id row_id;
  std::size_t row = 0;
  Vec2 pos;
  HoldState state = HoldState::Off;

  friend bool operator==(const Hold&, const Hold&) = default;
};

// Response of one drawn row, as `after_row` and `hold` read it.
struct RowResponse {
  Id id;
  Rect rect;
  bool hovered = false;  // the pointer is on the row and its layer is topmost there
};

struct Nav {
  // Bar fields.
  std::optional<std::size_t> open_title;
  std::vector<Id> title_ids;
  std::optional<float> top_limit;

  std::optional<std::size_t> enter_level;
  std::optional<std::size_t> hover_level;
  // The level whose submenu is being kept open for a pointer heading toward it;
  // cleared when a row of that level takes the highlight.
  std::optional<std::size_t> held_level;
  std::vector<std::optional<std::size_t>> cursor;
  std::vector<std::vector<Row>> rows;
  std::vector<Id> level_ids;
  std::vector<Rect> level_rects;
  std::vector<float> level_heights;
  std::vector<std::optional<Rect>> anchors;
  std::vector<Hold> holds;
  std::size_t focus_level = 0;
  bool underline = false;
  bool reveal = false;

  // Popup state of each level: the submenu open from it and the pass in which it was last renewed.
  std::vector<std::optional<Id>> open_sub_ids;
  std::vector<std::uint64_t> sub_renewed;

  friend bool operator==(const Nav&, const Nav&) = default;

  // A closed state that keeps only the title popup identifiers.
  Nav reset_keeping_titles() const;
  // Whether the layer on top at `p` is the menu of one of the open levels.
  bool on_open_level(const Ctx& ctx, Vec2 p) const;

  void step(std::size_t level, bool forward);
  void open_sub(Ctx& ctx, std::size_t level, Id row_id);
  void after_row(Ctx& ctx, std::size_t level, std::size_t row, bool highlighted, const RowResponse& response,
                 bool pointer_moved);
  // `sub_rect` is where the row's submenu lies (empty while unknown).
  bool hold(Ctx& ctx, std::size_t level, std::size_t row, const RowResponse& response, const Rect& sub_rect);

  // Popup state helpers.
  std::optional<Id> open_sub_of(const Ctx& ctx, std::size_t level) const;
  void set_open_sub(const Ctx& ctx, std::size_t level, std::optional<Id> sub);
  void renew(const Ctx& ctx, std::size_t level);
  // Closes level `level` (and deeper): its parent forgets the open submenu.
  void close_from(std::size_t level);
};

// The identifier of the submenu popup opened by a row.
Id submenu_id(Id row_id);

bool heading(Vec2 from, Vec2 to, const Rect& rect);
bool is_open(const Ctx& ctx);

}  // namespace weft_menu::bar::nav
