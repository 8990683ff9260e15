#pragma once
// Facts about a document's pages that printing needs before sheets are laid
// out.

#include <cstddef>

#include "quarn_cos/document.hpp"

namespace quarn_print::sheets {

// Whether the page's text, as the page is displayed (/Rotate included),
// mostly runs upwards (bottom to top): each text-showing operator votes up,
// down or not at all, and more up than down votes answer true. A page index
// past the last page answers false.
bool text_reads_up(const quarn_cos::document::Document& document, std::size_t page);

}  // namespace quarn_print::sheets
