#pragma once
// What the Prepare Form tool keeps per document view: the selection of
// field widgets and the pointer gesture under way, with the operations on
// the selection that the canvas and its field menu run (select, arrange,
// delete, keeping it in step with the fields). Nothing here changes a
// document: each operation yields at most one edit, which the caller queues
// in the view. The tool itself (the kinds of field it draws, page input,
// its screen geometry) lives in tools/prepare.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_forms/field.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tool_states::prepare {

// A field's full name with the index of one of its widgets.
using FieldWidget = std::pair<std::string, std::size_t>;
// x0, y0, x1, y1 in the page's user space, normalised (y up).
using FieldRect = std::array<double, 4>;
// min x, min y, max x, max y on screen (y down).
using ScreenRect = std::array<float, 4>;

enum class DragKind : std::uint8_t { None, Draw, Marquee, Move, Resize };

struct Drag {
  DragKind kind = DragKind::None;
  bool left = false;  // Resize: the handle is on the left edge, else the right
  bool top = false;   // Resize: the handle is on the top edge on screen
  bool operator==(const Drag&) const = default;
};

struct PrepareView {
  // The field count just before an add-field edit was queued; the canvas
  // consumes it once the edit is applied and selects the new widget.
  std::optional<std::size_t> pending_count;
  std::vector<FieldWidget> others;  // besides the primary, in the order added
  std::optional<FieldWidget> primary;
  // While a marquee is dragged: the selection when it began, primary first.
  std::optional<std::vector<FieldWidget>> marquee_saved;
  std::size_t drag_page = 0;
  Drag drag;
  weft_ui::tk::Vec2 drag_point;  // press point (Draw, Marquee) or grab point
  bool ignore_until_release = false;
};

// A click on a widget; `toggle` with Shift or Ctrl held.
void select(PrepareView& view, const FieldWidget& item, bool toggle);
// The distinct full names of the selection, the primary's first.
std::vector<std::string> names(const PrepareView& view);
// Every widget of `page`, in field then widget order.
void select_all(PrepareView& view, std::span<const quarn_forms::Field> fields, std::size_t page);
// Abandons a marquee, restoring the selection it began with, and ignores
// the rest of the pointer drag.
void cancel_marquee(PrepareView& view);
// Deletes the selected widgets (highest widget index first) and empties
// the selection.
std::optional<quarn_engine::edit::Edit> delete_selected(PrepareView& view);

enum class Arrange : std::uint8_t {
  AlignLeft,
  AlignRight,
  AlignTop,
  AlignBottom,
  CentreHorizontally,
  CentreVertically,
  DistributeHorizontally,
  DistributeVertically,
  SameWidth,
  SameHeight,
  SameSize,
};

// Aligns, distributes or equalises the others against the primary.
std::optional<quarn_engine::edit::Edit> arrange(std::span<const quarn_forms::Field> fields,
                                                const std::optional<FieldWidget>& primary,
                                                std::span<const FieldWidget> others, Arrange mode);

// The first field with the full name, and its widget at the index.
const quarn_forms::Field* find_field(std::span<const quarn_forms::Field> fields, std::string_view name);
const quarn_forms::Widget* find_widget(std::span<const quarn_forms::Field> fields, const FieldWidget& item);

// The field-properties edit that sets one widget's rectangle alone.
quarn_engine::edit::Edit rect_edit(const FieldWidget& item, const FieldRect& rect);

// Drops selection entries that no longer resolve, and after an add-field
// edit selects the new widget. Run once a frame by the canvas.
void keep_in_step(PrepareView& view, std::span<const quarn_forms::Field> fields);

}  // namespace quarn_desktop::tool_states::prepare
