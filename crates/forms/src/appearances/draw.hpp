#pragma once
// The pieces the display pass and the widget redraw share when they draw
// button widgets.

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::appearances::detail {

// /MK resolved, when it is a dictionary or a stream's dictionary.
std::optional<quarn_cos::object::Dict> mk_of(const quarn_cos::document::Document& document,
                                             const quarn_cos::object::Dict& widget);
// The text of /MK /CA when it resolves to a string whose text is not empty.
std::optional<std::string> caption_of(const quarn_cos::document::Document& document,
                                      const quarn_cos::object::Dict& mk);
// /MK /TP resolves to the number 1: the icon without the caption.
bool icon_only(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& mk);
// The widget's own /DA when it resolves to a string, else the field's.
std::string widget_da(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& widget,
                      std::string_view field_da);
// The caption size that fits a box this high: 60 % of the room inside a
// 2-point margin, between 4 and 14.
double caption_size(double box_height);

// The one display stream of a check box or radio button in `state`: the
// frame, and for any state but "Off" the ZapfDingbats mark.
quarn_cos::object::Stream check_stream(const quarn_cos::document::Document& document,
                                       const quarn_cos::object::Dict& widget, const std::array<double, 4>& rect,
                                       FieldKind kind, std::string_view state, std::string_view field_da);
// The display stream of a push button without an icon: the frame and the
// /MK /CA caption (none when /MK /TP is 1).
quarn_cos::object::Stream caption_stream(const quarn_cos::document::Document& document,
                                         const quarn_cos::object::Dict& widget, const std::array<double, 4>& rect,
                                         std::string_view field_da);

}  // namespace quarn_forms::appearances::detail
