#pragma once
// The interactive form dictionary and its default fonts.

#include <expected>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::author::tree {

// The reference of the form dictionary, created or completed with /Fields,
// /DA and the three default fonts Helv, TiRo and Cour.
std::expected<quarn_cos::object::ObjRef, FormError> ensure_form(quarn_cos::document::Document& document);

// Copies of the form's /DR and of its /Font dictionary (empty when absent).
std::pair<quarn_cos::object::Dict, quarn_cos::object::Dict> form_fonts(
    const quarn_cos::document::Document& document, const quarn_cos::object::Dict& form);

// Moves direct font dictionaries into objects of their own; true when any moved.
bool inline_fonts_as_objects(quarn_cos::document::Document& document, quarn_cos::object::Dict& fonts);

// Writes the fonts into the resources and the resources into the form, each
// back where it came from (under its reference, or directly).
void store_form_fonts(quarn_cos::document::Document& document, quarn_cos::object::Dict& form,
                      quarn_cos::object::Dict& resources, const quarn_cos::object::Dict& fonts);

}  // namespace quarn_forms::author::tree
