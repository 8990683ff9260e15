#pragma once
// Page text beside the document's store (page_text.hpp): the plain-text file
// the text exports write from it, and one page of a file read with a
// renderer of the caller's, asked for as the store asks.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_engine/page_text.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::page_text {

// Pages' texts as one plain-text file: each page's text without its
// trailing white space and ended by a newline, the pages parted by form
// feeds. The first page whose text could not be read answers "page N: why"
// (N one-based) instead. `texts` holds the text of each of `pages`, in their
// order.
std::expected<std::string, std::string> plain_text(const std::vector<std::size_t>& pages,
                                                   const std::vector<Result>& texts);

// One page's text read with a renderer that draws the file's pages too (the
// file checker); a renderer answering neither text nor a failure has not
// read the page.
Result read_with(quarn_render::raster::PageRenderer& renderer, std::size_t page, const Flag& stop = nullptr);

}  // namespace quarn_engine::page_text
