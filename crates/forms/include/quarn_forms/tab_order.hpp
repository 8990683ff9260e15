#pragma once
// The order in which keyboard focus moves through a form's widgets: each
// page's rule (its /Tabs entry), the ranking of every widget into the
// document's tab order, and the edits that change it.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::tab_order {

enum class TabOrder : std::uint8_t { Rows, Columns, Structure };

// The page's rule; none when the page sets no rule this program knows
// (including the annotation-order and widget-order letters A and W).
std::optional<TabOrder> of_page(const quarn_cos::document::Document& document,
                                quarn_cos::object::ObjRef page);

// Each annotation's position in the /Annots array of the first page that
// lists it.
using AnnotPositions = std::unordered_map<quarn_cos::object::ObjRef, std::uint64_t>;

// Sets every widget's tab_index: page by page, each page's widgets in the
// order of its rule (rows, columns, or annotation order for structure and
// for no rule), mirrored for right-to-left documents. Widgets on no page
// keep kNoTabIndex. Called by the field reader at the end of every read.
void rank_tabs(const quarn_cos::document::Document& document,
               const std::vector<quarn_cos::object::ObjRef>& pages, std::vector<Field>& fields,
               const AnnotPositions& positions);

// Sets the rule of the listed pages (0-based), or removes it with none.
// Pages before a failing one stay changed: callers work on a copy.
std::expected<void, FormError> set_tab_order(quarn_cos::document::Document& document,
                                             const std::vector<std::size_t>& pages,
                                             std::optional<TabOrder> order);

// One rule per page, in page order.
std::vector<std::optional<TabOrder>> tab_orders(const quarn_cos::document::Document& document);

// Moves the field one step earlier or later in the tab order of its first
// page: the page's widgets trade places in /Annots (other annotations keep
// theirs) and the page's rule is removed, so the annotation order is the
// tab order. The first field moved earlier, or the last moved later,
// changes nothing.
std::expected<void, FormError> move_in_tab_order(quarn_cos::document::Document& document,
                                                 std::string_view name, bool earlier);

// Whether that move would change nothing: the field is on a page and
// already first (earlier) or last (later) there. A move that would be
// refused is not one that stays in place.
bool stays_in_place(const std::vector<Field>& fields, std::string_view name, bool earlier);

}  // namespace quarn_forms::tab_order
