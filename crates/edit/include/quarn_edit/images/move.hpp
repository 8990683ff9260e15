#pragma once
// Moving several images of one page by one offset in page space, with one
// parse and one splice of the page content. A moved image keeps its size,
// turn and clipping: only cm operators change or are added, and a clip that
// belongs to the image (the editor's crop, or a clip rectangle of its own)
// moves with it.

#include <cstddef>
#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::images {

// `images` are indices into page_images(document, page); (dx, dy) is the
// offset in page space. Callers run this on a working copy: a failure may
// come after nothing was written, but the copy is theirs to discard.
std::expected<void, EditError> translate_images(quarn_cos::document::Document& document, std::size_t page,
                                                const std::vector<std::size_t>& images, double dx, double dy);

}  // namespace quarn_edit::images
