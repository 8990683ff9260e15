/*
 * Declares the parts that widget appearances are put together from, and the helpers that fit them
 * into a document. Functions taking a const Document hand their result back for the caller to
 * store, while check_box_states and ask_viewers_to_redraw change the document themselves.
 */
#pragma once
// Generators and value helpers built elsewhere in this library, declared
// here until they arrive.

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::appearance {

// The box of a form stream, with its lower left corner at the origin, so a width and a height
// describe it.
struct FormBox {
  // The matrix is written only when this is set; otherwise its zeros are ignored and the form has
  // no /Matrix entry.
  bool has_matrix = false;
  std::array<double, 6> matrix{};
  double width = 1;
  double height = 1;
};
void set_form_box(quarn_cos::object::Dict& form, const FormBox& box);

// Background and border for a box of this size, and the inset of the border.
std::pair<std::string, double> frame(const quarn_cos::document::Document& document,
                                     const quarn_cos::object::Dict& widget, double width, double height);

struct ButtonCaption {
  std::string ops;
  std::string font;
  // The ops select the font by the name in font, so this object has to stand under that name in
  // the stream's /Resources /Font.
  quarn_cos::object::Object font_object;
  std::optional<char32_t> missing;
};
ButtonCaption button_caption(const quarn_cos::document::Document& document, std::string_view da,
                             std::string_view caption, double width, double height, double fallback_size);

struct FittedAppearance {
  quarn_cos::object::Stream stream;
  // Set when a character of the value has no code in the font used; empty when there is nothing to
  // report.
  std::optional<char32_t> missing;
};
FittedAppearance field_appearance_fit(const quarn_cos::document::Document& document, const Field& field,
                                      const Widget& widget, const std::vector<std::string>& values,
                                      bool formatted);

quarn_cos::object::Dict check_box_states(quarn_cos::document::Document& document, const Widget& widget,
                                         FieldKind kind, std::string_view on_state, std::string_view da);

}  // namespace quarn_forms::appearance

namespace quarn_forms::values {

// Reads the widget but does not write to it: the result is a whole /AP dictionary that the caller
// stores.
quarn_cos::object::Dict merged_appearance(const quarn_cos::document::Document& document,
                                          quarn_cos::object::ObjRef widget, const quarn_cos::object::Dict& appearance);
std::expected<void, FormError> ask_viewers_to_redraw(quarn_cos::document::Document& document);

}  // namespace quarn_forms::values
