#pragma once
// Removing a field from a document's interactive form.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::author::lifecycle {

// Deletes the terminal field stored as `field`: it leaves the field tree
// (a parent node left without kids leaves with it), the references to its
// widgets leave every page's Annots, and it leaves the calculation order.
// A field that also holds child fields stays as their parent and loses only
// its widgets. Widgets written straight into a page's Annots (not by
// reference) are left to the caller. The objects themselves are not freed;
// nothing refers to them any more.
std::expected<void, FormError> delete_field_object(quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef field);

}  // namespace quarn_forms::author::lifecycle
