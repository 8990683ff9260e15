#pragma once
// Adding fields, taking fields and widgets out of a form, copying a field
// onto further pages, and separating a merged field from its widget. Each
// operation changes the document in place and stops at the first error
// without undoing earlier steps: callers run it on a copy they can drop.

#include <array>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::lifecycle {

using RefSet = std::unordered_set<quarn_cos::object::ObjRef>;

// Adds a field of `kind` with one widget on the 0-based `page` (or one more
// button to a radio group) and gives the full name of the field that got the
// widget. `rect` holds two opposite corners in the page's default user space.
std::expected<std::string, FormError> add_field(quarn_cos::document::Document& document, std::size_t page,
                                                std::array<double, 4> rect, const NewField& kind,
                                                std::optional<std::string> name);

// The widget dictionary every new field starts from, for a normalised
// rectangle (left, bottom, right, top).
quarn_cos::object::Dict widget_dict(quarn_cos::object::ObjRef page, const std::array<double, 4>& rect);

// Rewrites the form's /CO without the references `pick` selects; writes
// nothing when none is dropped.
std::expected<void, FormError> drop_from_calculation_order(
    quarn_cos::document::Document& document, const std::function<bool(quarn_cos::object::ObjRef)>& pick);

// Removes every reference in `refs` from the /Annots of every page.
std::expected<void, FormError> drop_from_pages(quarn_cos::document::Document& document, const RefSet& refs);

// Walking up from `parent`, removes each node whose /Kids is empty from the
// pages, the field tree and the calculation order, so no emptied parent
// reads as a field of its own.
std::expected<void, FormError> drop_emptied_parents(quarn_cos::document::Document& document,
                                                    std::optional<quarn_cos::object::ObjRef> parent);

// Deletes the field: its widgets leave the pages, it leaves the field tree
// and the calculation order, and so do the parents left without kids. The
// objects stay in the file, unreferenced.
std::expected<void, FormError> delete_found_field(quarn_cos::document::Document& document, const Field& field);

std::expected<void, FormError> delete_field(quarn_cos::document::Document& document, std::string_view name);

// The field whose own dictionary is `field`.
std::expected<void, FormError> delete_field_object(quarn_cos::document::Document& document,
                                                   quarn_cos::object::ObjRef field);

// Deletes the 0-based widget `index` of the field, or the whole field when
// that widget is its only one.
std::expected<void, FormError> delete_widget(quarn_cos::document::Document& document, std::string_view name,
                                             std::size_t index);

// True when the field's /DV names `state` and no widget other than `index`
// has that on state, so the default would name a state nobody provides.
bool default_names_removed_state(const quarn_cos::document::Document& document,
                                 const quarn_cos::object::Dict& field, const std::vector<Widget>& widgets,
                                 std::size_t index, std::string_view state);

// Gives the field one more widget on each listed 0-based page it has no
// widget on yet; the number of widgets created.
std::expected<std::size_t, FormError> duplicate_field(quarn_cos::document::Document& document,
                                                      std::string_view name, const std::vector<std::size_t>& pages);

// Moves the widget keys of a merged field into a new widget kid, which also
// takes the field's place in the /Annots of `page`; the new widget.
std::expected<quarn_cos::object::ObjRef, FormError> split_merged(quarn_cos::document::Document& document,
                                                                 const Field& field,
                                                                 std::optional<std::size_t> page);

// The entries of an /AA split into annotation triggers and field triggers;
// each is absent when empty.
std::pair<std::optional<quarn_cos::object::Dict>, std::optional<quarn_cos::object::Dict>> split_triggers(
    const quarn_cos::object::Dict& aa);

}  // namespace quarn_forms::author::lifecycle
