#pragma once
// Notices an edit leaves about appearances that lack a character their font
// can't draw.

#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_engine::detail {

// Compares the working copy with the document before the edit: only
// appearances this edit changed or created are reported, one notice per
// field and one per comment.
std::vector<document::EditNotice> glyph_notices(const quarn_cos::document::Document& working,
                                                const quarn_cos::document::Document& before);

}  // namespace quarn_engine::detail
