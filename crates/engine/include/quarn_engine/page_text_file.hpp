#pragma once
// Page text beside the document's store (page_text.hpp): one page of a file
// read with a renderer of the caller's, asked for as the store asks. The
// plain-text file of the text exports is the exporter's (export.hpp).

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_engine/page_text.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_engine::page_text {

// One page's text read with a renderer that draws the file's pages too (the
// file checker); a renderer answering neither text nor a failure has not
// read the page.
Result read_with(quarn_render::raster::PageRenderer& renderer, std::size_t page, const Flag& stop = nullptr);

}  // namespace quarn_engine::page_text
