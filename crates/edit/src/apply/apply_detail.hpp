#pragma once
// Helpers the page-mark writers share.

#include <array>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_model/page.hpp"

namespace quarn_edit::apply::detail {

using Done = std::expected<void, EditError>;

// The page's view matrix: from display space to the page's own.
std::array<double, 6> view_of(const quarn_cos::document::Document& document, const quarn_model::Page& page);

// Lines split at line feeds; a carriage return before one ends the line too.
std::vector<std::string_view> lines_of(std::string_view text);

// The advance of the line's WinAnsi bytes in em, in the standard font of
// that row of the width table.
double width_em(std::string_view line, std::size_t font_row);

// Gives a page that inherits its resources a copy of them of its own, so
// that resources written for a mark keep what the page's content uses.
void own_resources(quarn_cos::document::Document& document, const quarn_model::Page& page);

// The document's pages, once every listed position is one of them.
std::expected<std::vector<quarn_model::Page>, EditError> checked_pages(const quarn_cos::document::Document& document,
                                                                       std::span<const std::size_t> pages);

}  // namespace quarn_edit::apply::detail
