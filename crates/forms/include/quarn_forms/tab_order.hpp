#pragma once
// The rule by which a viewer moves keyboard focus through a page's fields
// (the page's /Tabs entry).

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"

namespace quarn_forms::tab_order {

enum class TabOrder : std::uint8_t { Rows, Columns, Structure };

// The page's rule; none when the page sets no rule this program knows
// (including the annotation-order and widget-order letters A and W).
std::optional<TabOrder> of_page(const quarn_cos::document::Document& document,
                                quarn_cos::object::ObjRef page);

// Sets the rule of the listed pages (0-based), or removes it with none.
// Pages before a failing one stay changed: callers work on a copy.
std::expected<void, FormError> set_tab_order(quarn_cos::document::Document& document,
                                             const std::vector<std::size_t>& pages,
                                             std::optional<TabOrder> order);

// One rule per page, in page order.
std::vector<std::optional<TabOrder>> tab_orders(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::tab_order
