#pragma once
// The page-mark writers (watermarks, backgrounds, headers and footers) and
// their single removal path. Each mark is one tagged content stream per page,
// so it can be found, replaced and removed again as a whole. The writers work
// on a copy of the document and put it in place only when every page
// succeeded.

#include <cstddef>
#include <expected>
#include <span>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/mark_settings.hpp"

namespace quarn_edit::apply {

std::expected<void, EditError> add_watermark(quarn_cos::document::Document& document,
                                             std::span<const std::size_t> pages, const marks::Watermark& settings,
                                             bool replace);

std::expected<void, EditError> add_background(quarn_cos::document::Document& document,
                                              std::span<const std::size_t> pages, const marks::Background& settings,
                                              bool replace);

std::expected<void, EditError> add_header_footer(quarn_cos::document::Document& document,
                                                 std::span<const std::size_t> pages,
                                                 const marks::HeaderFooter& settings, bool replace,
                                                 const marks::Date& date);
// The same on the document given, which is left part-changed on failure.
std::expected<void, EditError> add_header_footer_in_place(quarn_cos::document::Document& document,
                                                          std::span<const std::size_t> pages,
                                                          const marks::HeaderFooter& settings, bool replace,
                                                          const marks::Date& date);

// Takes every mark of the kind off the listed pages, with the wrappers that
// only kept them apart from the page's content, and for backgrounds switches
// the page's own white backdrop back on. Gives the number of mark streams
// taken off; changes the document directly.
std::expected<std::size_t, EditError> remove_marks(quarn_cos::document::Document& document,
                                                   std::span<const std::size_t> pages, marks::MarkKind kind);

}  // namespace quarn_edit::apply
