#pragma once
// The Prepare Form tool: the kind of field it draws, the selection and the
// gesture of one document view, and the operations that turn selections and
// gestures into document edits. Nothing here changes a document: each
// operation yields at most one edit, which the caller queues in the view.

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
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::xform {
struct PageXform;
}

namespace quarn_desktop::tools::prepare {

// A field's full name with the index of one of its widgets.
using FieldWidget = std::pair<std::string, std::size_t>;
// x0, y0, x1, y1 in the page's user space, normalised (y up).
using FieldRect = std::array<double, 4>;
// min x, min y, max x, max y on screen (y down).
using ScreenRect = std::array<float, 4>;

enum class FieldTool : std::uint8_t { Text, TextTable, CheckBox, Radio, Combo, List, Button, Image, Date, Signature };

inline constexpr std::array<FieldTool, 10> kFieldTools = {
    FieldTool::Text,   FieldTool::TextTable, FieldTool::CheckBox, FieldTool::Radio, FieldTool::Combo,
    FieldTool::List,   FieldTool::Button,    FieldTool::Image,    FieldTool::Date,  FieldTool::Signature};

// The command that chooses the tool ("form.add.text" …) and back; the match
// is exact.
std::string_view command_of(FieldTool tool);
std::optional<FieldTool> from_command(std::string_view command);
// The short name the tool state and the "field-{name}" option use
// ("text", "text_table", "checkbox" …) and back.
std::string_view name_of(FieldTool tool);
std::optional<FieldTool> from_name(std::string_view name);
// The field kind's name in English ("Text field", "Checkbox" …), for i18n::t.
std::string_view label_of(FieldTool tool);
// Width and height in points of a field placed by a click.
std::array<double, 2> default_size(FieldTool tool);

// The new field the tool adds; none for the table tool, whose fields the
// field-table draft adds. `group_field` is the field of the primary
// selection: a radio button joins it when it is a radio group.
std::optional<quarn_forms::author::NewField> new_field(FieldTool tool, const quarn_forms::Field* group_field);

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

// The rectangle of a widget being moved or resized, from its start.
ScreenRect dragged(const ScreenRect& start, const Drag& drag, float dx, float dy, bool keep_aspect);

// Screen and user space of one drawn page; none for a page the document
// does not have.
using DocInfo = quarn_render::inspect::DocInfo;
std::optional<std::pair<double, double>> to_user(const canvas::xform::PageXform& xf, const DocInfo& info,
                                                 std::size_t page, weft_ui::tk::Vec2 point);
std::optional<FieldRect> user_rect(const canvas::xform::PageXform& xf, const DocInfo& info, std::size_t page,
                                   const ScreenRect& rect);
ScreenRect screen_rect(const canvas::xform::PageXform& xf, const DocInfo& info, std::size_t page,
                       const FieldRect& rect);
// The view-space rectangle (x0, y0, x1, y1, y down) of a new field table
// drawn over `drawn`; a click gives a table of the default size.
std::array<float, 4> table_rect(const canvas::xform::PageXform& xf, const ScreenRect& drawn);

// Screen points per page point of a drawn page: its width on screen over
// its width as shown (page size at least 1).
float page_scale(const canvas::xform::PageXform& xf);
// The size of the name tags over the fields of a drawn page (and of the
// cell names of a field table being placed): 9 points at zoom 1, following
// the zoom between 7 and 13 points.
float tag_font_size(const canvas::xform::PageXform& xf);

// Drops selection entries that no longer resolve, and after an add-field
// edit selects the new widget. Run once a frame by the canvas.
void keep_in_step(PrepareView& view, std::span<const quarn_forms::Field> fields);

}  // namespace quarn_desktop::tools::prepare
