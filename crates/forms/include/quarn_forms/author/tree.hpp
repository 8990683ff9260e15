#pragma once
// The field tree of a document's interactive form while fields are
// authored: the form dictionary and its default fonts, full names and their
// parts, and attaching fields to (and detaching them from) the tree and
// pages. Nothing is kept between calls; every step that succeeded before a
// later one fails stays applied.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::author::tree {

// A full name has at most this many parts.
inline constexpr std::size_t kMaxNameParts = 32;

// Entries a field takes from its ancestors, in the order they are copied.
inline constexpr std::string_view kInheritable[] = {"FT", "Ff", "V", "DV", "DA", "Q", "MaxLen"};

using Entries = std::vector<std::pair<std::string, quarn_cos::object::Object>>;

// The reference of the form dictionary, created or completed with /Fields,
// /DA and the three default fonts Helv, TiRo and Cour. The form dictionary is
// always stored again, so it is among the edited objects afterwards.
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

// The parts of a full name, as views into `full_name`.
std::expected<std::vector<std::string_view>, FormError> name_parts(std::string_view full_name);

// The elements of the array under `key` of the object's dictionary (one
// reference followed); empty when there is none. Elements stay as stored.
quarn_cos::object::Array list_of(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef object,
                                 std::string_view key);

// The first kid of `parent` (a top-level field when there is no parent)
// whose /T is `part`.
std::optional<quarn_cos::object::ObjRef> child_named(const quarn_cos::document::Document& document,
                                                     quarn_cos::object::ObjRef form,
                                                     std::optional<quarn_cos::object::ObjRef> parent,
                                                     std::string_view part);

// Whether `field`, given the `extra` entries as well, may take the full name
// made of `parts`.
std::expected<void, FormError> check_place(const quarn_cos::document::Document& document,
                                           quarn_cos::object::ObjRef form, quarn_cos::object::ObjRef field,
                                           const std::vector<std::string_view>& parts, const Entries& extra);

// The message that forbids `new_name` beside a field named `existing`.
std::optional<std::string> clash(std::string_view new_name, std::string_view existing);

// Places `field` under the full name made of `parts`, creating the parents
// that do not exist yet.
std::expected<void, FormError> attach(quarn_cos::document::Document& document, quarn_cos::object::ObjRef form,
                                      quarn_cos::object::ObjRef field, const std::vector<std::string_view>& parts);

// Appends `child` to the /Kids of `parent`, or to the form's /Fields.
std::expected<void, FormError> link(quarn_cos::document::Document& document, quarn_cos::object::ObjRef form,
                                    std::optional<quarn_cos::object::ObjRef> parent,
                                    quarn_cos::object::ObjRef child);

// Removes every reference to `field` from its parent's /Kids, or from the
// form's /Fields when it has no parent.
std::expected<void, FormError> detach(quarn_cos::document::Document& document, quarn_cos::object::ObjRef field);

// Appends `widget_number` (generation 0) to the page's /Annots.
std::expected<void, FormError> add_to_page(quarn_cos::document::Document& document, quarn_cos::object::ObjRef page,
                                           std::uint32_t widget_number);

// The inheritable entries the field takes from its ancestors and lacks
// itself; the nearest ancestor wins.
quarn_cos::object::Dict inherited(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef field);

// Writes the entries into the field's own dictionary.
std::expected<void, FormError> own_inherited(quarn_cos::document::Document& document,
                                             quarn_cos::object::ObjRef field, const quarn_cos::object::Dict& entries);

// Whether an ancestor (not the field itself) has `key` in its own dictionary.
bool ancestor_sets(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef field,
                   std::string_view key);

// The /T texts of the form's top-level fields.
std::vector<std::string> top_names(const quarn_cos::document::Document& document);

// `base` followed by the first counter from 1 that neither a top-level name
// nor a full name in `taken` uses, and that no full name has as a parent.
std::string free_name(std::string_view base, const std::vector<std::string>& top,
                      const std::vector<std::string>& taken);

// A /T as text: a string decoded as a text string, a name through
// name_text; nothing for other values.
std::optional<std::string> partial_name(const quarn_cos::object::Object& t);

}  // namespace quarn_forms::author::tree
