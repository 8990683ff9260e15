#pragma once
// The Prepare Form tool: the kind of field it draws and the operations that
// turn gestures into document edits; the selection and the gesture of one
// document view, with the operations on them, are tool_states/prepare's.
// Nothing here changes a document: each operation yields at most one edit,
// which the caller queues in the view.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/tool_states/prepare.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::xform {
struct PageXform;
}

namespace quarn_desktop::tools::prepare {

using tool_states::prepare::Arrange;
using tool_states::prepare::Drag;
using tool_states::prepare::DragKind;
using tool_states::prepare::FieldRect;
using tool_states::prepare::FieldWidget;
using tool_states::prepare::PrepareView;
using tool_states::prepare::ScreenRect;
using tool_states::prepare::arrange;
using tool_states::prepare::cancel_marquee;
using tool_states::prepare::delete_selected;
using tool_states::prepare::find_field;
using tool_states::prepare::find_widget;
using tool_states::prepare::keep_in_step;
using tool_states::prepare::names;
using tool_states::prepare::rect_edit;
using tool_states::prepare::select;
using tool_states::prepare::select_all;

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



// The corner of a widget's screen box within 6 points of the point, as
// (left, top): the first in the order top-left, top-right, bottom-left,
// bottom-right.
std::optional<std::pair<bool, bool>> corner_at(const ScreenRect& r, weft_ui::tk::Vec2 p);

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


}  // namespace quarn_desktop::tools::prepare
