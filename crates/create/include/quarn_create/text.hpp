#pragma once
// PDFs from plain text (US Letter, Helvetica) and from finished page
// contents.

#include <cstdint>
#include <expected>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_create/error.hpp"

namespace quarn_create {

// Refuses a character the standard font cannot show, naming its line.
std::expected<quarn_cos::document::Document, CreateError> from_text(std::string_view title,
                                                                    std::string_view text,
                                                                    double width, double height,
                                                                    double font_size);
// Writes such characters as "[U+XXXX]" with a note first; returns the count.
std::expected<std::pair<quarn_cos::document::Document, std::size_t>, CreateError>
from_text_escaped(std::string_view title, std::string_view text, double width, double height,
                  double font_size);
// The layout shared by both, without a character check.
std::expected<quarn_cos::document::Document, CreateError> set_text(std::string_view title,
                                                                   std::string_view text,
                                                                   double width, double height,
                                                                   double font_size);

struct PageContent {
  quarn_cos::object::Dict resources;
  double width = 0;
  double height = 0;
  std::vector<std::uint8_t> content;  // uncompressed; may be empty
};
std::expected<quarn_cos::document::Document, CreateError> from_contents(
    const std::vector<PageContent>& pages);

}  // namespace quarn_create
