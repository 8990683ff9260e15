#pragma once
// Appearance streams written into the document itself: the redraw that ends
// every authoring change of a field's look, push-button appearances with
// their icon and caption, and the frame alone.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::look {

// The geometry of a generated appearance: the box it is drawn in and, for a
// turned widget, the matrix that maps the box onto the unturned rectangle.
struct FormBox {
  double width = 1;
  double height = 1;
  std::optional<std::array<double, 6>> matrix;
  bool operator==(const FormBox&) const = default;
};
// From a widget rectangle (x0, y0, x1, y1) and its /MK /R turn: turns of 90
// and 270 swap width and height; each side is at least 1.
FormBox form_box(const std::array<double, 4>& rect, int rotation);

struct Frame {
  // Background and border, one operator line each.
  std::string content;
  FormBox box;
};

struct ButtonAppearance {
  quarn_cos::object::Stream stream;
  // The first caption character the caption font could not encode; "?" was
  // drawn in its place.
  std::optional<char32_t> undrawn;
};

// Regenerates the normal appearance of every widget of the named field, or
// only of the widget at `widget` in its list (a position past the end draws
// nothing), stores it under /AP, keeps the undrawn-character mark in step
// and asks other viewers to redraw when a character could not be drawn.
std::expected<void, FormError> redraw_widgets(quarn_cos::document::Document& document, std::string_view name,
                                              std::optional<std::size_t> widget);
// The same for a field as a read of the form describes it, which must still
// be current: a caller walking every field reads the form once, not once for
// each field it redraws.
std::expected<void, FormError> redraw_widgets(quarn_cos::document::Document& document, const Field& field,
                                              std::optional<std::size_t> widget);
std::expected<void, FormError> redraw_field(quarn_cos::document::Document& document, std::string_view name);

// Frame, icon (/MK /I) and caption (/MK /CA) of a push button, in that
// order; /MK /TP 1 draws the icon alone. `da` is the field's default
// appearance, used when the widget has no /DA.
ButtonAppearance button_appearance(const quarn_cos::document::Document& document, const Widget& widget,
                                   std::string_view da);

// Makes the image the icon of every widget of the push button and redraws
// them; a widget without /TP shows the icon alone.
std::expected<void, FormError> set_button_icon(quarn_cos::document::Document& document, std::string_view name,
                                               quarn_cos::object::ObjRef image, std::uint32_t width,
                                               std::uint32_t height);

// Background and border from a direct /MK (RGB colours only), without any
// value.
Frame frame_only(const quarn_cos::document::Document& document, const Widget& widget);

// A compressed form XObject of the content in the box, with the resources.
quarn_cos::object::Stream form_stream(const FormBox& box, std::string_view content,
                                      quarn_cos::object::Dict resources);

}  // namespace quarn_forms::author::look
